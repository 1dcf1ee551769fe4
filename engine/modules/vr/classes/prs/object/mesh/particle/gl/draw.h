// The draw of a particle emitter: its live particles as points sized by their distance, or as copies of its mesh that face the eye.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;

// Draws the live particles of a Particles client object for the view (the draw table's
// ParticlesDraw), newest first: with "DrawPoints" one point each, 5 pixels wide at
// "PointDistance" from the eye where the point parameters are offered; otherwise one copy of the
// mesh each at the particle's eye-space position with the eye's axes, every material group once per
// pass. The states it sets stay set for the draws after it. 1.
uint32_t PARTICLES_Draw(OBJSYS_ObjectRecord *particles, GLCLN_RenderView *view);
