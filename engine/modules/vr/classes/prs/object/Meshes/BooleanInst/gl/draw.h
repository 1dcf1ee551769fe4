// The draw of a Boolean instance: the surfaces of the mesh resource it names cut into the cuttable objects drawn before
// it, as a Boolean mesh cuts.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;

// Draws a BooleanInstance client object for the view (the draw table's BooleanInstanceDraw): the
// marking pass over its resource's surfaces, then each surface once per pass of its material where
// the count is odd. Nothing for an object that the view test drops, one without a resource (no
// buffer is bound then) or without stencil bits. It leaves the stencil test off, the depth
// function GL_LEQUAL and the front face GL_CCW, as the Boolean mesh draw does. 1.
uint32_t BOOLEANINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view);
