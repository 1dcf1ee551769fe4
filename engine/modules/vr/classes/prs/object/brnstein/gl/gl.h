// The GL client of a Bernstein surface: its matrix of control vertices, set through the script attribute "Surface" and
// checked there, and the texture evaluator of its patch. No render pass draws it.
#pragma once
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ObjectIdClass;

// The getter of "Surface": reads nothing, the call stays as it is. 1.
uint32_t BERNSTEIN_GetSurface(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);
// The setter of "Surface" (the bound value is the client object): the call's argument is a list
// whose first element is the matrix, a list of rows of equal length, each control vertex a list
// of at least three numbers (Real, Integer, or Rational of two Integers over its signed
// denominator; more numbers are ignored), stored as floats. The new matrix replaces the held one
// only once every vertex has converted; the empty list {} clears it (the call then stays as it
// is). 1; 0 after one "SetBernsteinSurface, ..." report (or BERNSTEIN_WrongArgument's) with the
// held matrix kept.
uint32_t ISP_SetBernsteinSurface(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);
// Reports "BernsteinSurface, A matrix of control vertices exected as argument.\n". 0.
uint32_t BERNSTEIN_WrongArgument();
// The texture evaluator for that many texture maps, with a current OpenGL context: 0 switches
// GL_MAP2_TEXTURE_COORD_2 off; 1 switches it on, loaded so that the evaluated coordinate is
// (u, v); any other count is reported and refused, the evaluator as it was. 1 or 0.
uint32_t BERNSTEIN_SetTextureEval(uint32_t maps);
