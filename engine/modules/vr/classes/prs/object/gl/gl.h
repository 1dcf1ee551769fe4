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

