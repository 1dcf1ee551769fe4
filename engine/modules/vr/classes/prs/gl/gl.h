// The GL client of a placed scene object: its placement, the object in whose space it is given, and the world matrix that the draws and the view-cone test build from the chain of parent spaces.
#pragma once
#include <cstdint>

#include "modules/math/matrix.h"

struct OBJSYS_ObjectRecord;

// The ParentSpace hook: resolves the path that "ParentSpace" holds, from the object itself, to
// the parent-space object. The empty text means none. A path that names no object is warned of
// ("Failed to find object <path>.\n"); one that names an object without a placement, the object
// itself, an object of another machine or one whose parent spaces lead back to this object is
// refused with a warning naming the path. Either way the object then has no parent space. 1.
uint32_t PRS_ParentSpaceUpdate(uint32_t clientHandle);

// The object's world matrix: its own TMatrix with the TMatrix of each parent space multiplied on
// from the left, the outermost last. The parent spaces are looked up by handle at each step (a
// removed one ends the chain), and the walk stops at the first object it meets twice. A level
// without a block to read counts as the identity. 1, or 0 when the object has no placement.
uint32_t PRS_WorldMatrix(OBJSYS_ObjectRecord *object, MTH_Matrix4f *world);

