// The draw of a Boolean mesh, a closed mesh that cuts into the cuttable objects drawn before it: a marking pass that
// counts in the stencil the mesh's faces behind what is seen, then its material groups drawn where the count is odd;
// and the stencil states that the Boolean instances share.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;

// Draws a Boolean client object for the view (the draw table's BooleanDraw): where the point seen
// lies inside its volume, its faces behind that point in its materials. Nothing without a loaded
// mesh, for an object that the view test drops, or without stencil bits. It leaves the stencil
// test off, the depth function GL_LEQUAL and the front face GL_CCW. 1.
uint32_t BOOLEAN_Draw(OBJSYS_ObjectRecord *boolean, GLCLN_RenderView *view);

// The marking pass's state: the stencil counts up (mask 1) where a face lies behind the depth
// stored; face culling, alpha test, colour and depth writes off.
void BOOLEAN_BeginMarking();
// The cut pass's state: drawn where the count is odd, the stencil cleared under every fragment
// that reaches its test; colour and depth writes on, the depth function still GL_GREATER, the
// front face GL_CCW.
void BOOLEAN_BeginCut();
// The scene pass's state again: stencil test off, depth function GL_LEQUAL, front face GL_CCW.
void BOOLEAN_EndCut();
