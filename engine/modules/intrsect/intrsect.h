// The "intrsect" module: IntersectRayClass, a ray in world coordinates whose script function GetFirstIntersection answers the nearest physics face it passes through.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/math/vector.h"
#include "modules/objsys/classes/classes.h"

struct MODULE_ClassGlueRecord;

// The record of a ray object. Direction has unit length whenever it was set through the member;
// a "TMatrix" stores the matrix's -z axis as it is. TargetClass null: no class was set (the
// physics classes were not registered when the object started), and no object is tested.
struct IntersectRayClass_Record {
  IspInterfaceClass_Record Interface;
  MTH_Vector3d Position;
  MTH_Vector3d Direction;
  OBJSYS_ClassRecord *TargetClass;
};

OBJSYS_HANDLER(IntersectRayClass_Create);
OBJSYS_HANDLER(IntersectRayClass_Remove);
OBJSYS_HANDLER(IntersectRayClass_MethodList);
// Binds Position, Direction, TargetClass and GetFirstIntersection in the object's context. 1.
OBJSYS_HANDLER(IntersectRayClass_Startup);
// Origin := the matrix's translation, Direction := its -z axis, unscaled. 1, or 0 for a payload
// shorter than the matrix.
OBJSYS_HANDLER(IntersectRayClass_TMatrix);
// Origin := three floats. 1, or 0 for a short payload.
OBJSYS_HANDLER(IntersectRayClass_Position);

// The setter of Direction: the vector stored, then scaled to unit length.
uint32_t IntersectRayClass_SetDirection(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                        void *value);
// GetFirstIntersection[] or GetFirstIntersection[{groups...}]: the call becomes {object, distance,
// point, normal} of the nearest face hit; without a hit {unset object, Infinity, P + Infinity D,
// {0.0, 0.0, 0.0}}. 0 when the group list is refused (nothing else done).
uint32_t IntersectRayClass_GetFirstIntersection(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                                void *data);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *INTERSECT_GetModuleTables();
