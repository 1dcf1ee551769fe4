// The GL client of a drawable scene object: its display flags and colour, the client-only members of its scripts (visibility groups, fogging, radius) and its material list, built from its link children.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// The object's i-th material: the target of its i-th link child, when that target is still a
// local object of the class ("MaterialGlClientClass" for geometry, "BitmapGlClientClass" for map
// stages); null for an unresolved link, a target that is gone, of another class or of another
// machine, and past the end of the list.
OBJSYS_ObjectRecord *OBJECT_GetMaterial(OBJSYS_ObjectRecord *object, uint32_t index, const char *className);
// The number of entries of the material list (0 without one).
uint32_t OBJECT_MaterialCount(OBJSYS_ObjectRecord *object);


// The placement of an object's draw: the model-view matrix pushed and the object placed by its
// world matrix (row-major, as the view test gives it), or, for a sprite, at its eye-space position
// with its own rotation and scale, facing the eye. OBJECT_PopPlacement pops the matrix again.
void OBJECT_PushPlacement(OBJSYS_ObjectRecord *object, const float *world);
void OBJECT_PopPlacement();
// The frame of an object's draw: its placement, then the enable flags pushed and fog off for an
// object whose "Fogging" is off. OBJECT_EndDraw pops both.
void OBJECT_BeginDraw(OBJSYS_ObjectRecord *object, const float *world);
void OBJECT_EndDraw();
