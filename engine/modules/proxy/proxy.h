// The "proxy" module: ProximityBrickClass (a sphere) and BoxProximityClass (a box on the world axes), whose script function GetObjectList lists the physics objects inside that move fast enough.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/math/vector.h"
#include "modules/objsys/classes/classes.h"

struct MODULE_ClassGlueRecord;

// TargetClass null: no class was set (the physics classes were not registered when the object
// started), and no object is listed.
struct ProximityBrickClass_Record {
  IspInterfaceClass_Record Interface;
  MTH_Vector3d Position;
  double SpeedThreshold;
  double RadiusThreshold;
  OBJSYS_ClassRecord *TargetClass;
};
struct BoxProximityClass_Record {
  IspInterfaceClass_Record Interface;
  MTH_Vector3d Position;
  MTH_Vector3d Box;  // half-extents along the world axes
  double SpeedThreshold;
  OBJSYS_ClassRecord *TargetClass;
};

OBJSYS_HANDLER(ProximityBrickClass_Create);
OBJSYS_HANDLER(ProximityBrickClass_Remove);
OBJSYS_HANDLER(ProximityBrickClass_MethodList);
OBJSYS_HANDLER(ProximityBrickClass_Startup);
OBJSYS_HANDLER(ProximityBrickClass_TMatrix);
OBJSYS_HANDLER(ProximityBrickClass_Position);
OBJSYS_HANDLER(ProximityBrickClass_RadiusThresh);
OBJSYS_HANDLER(ProximityBrickClass_SpeedThresh);
OBJSYS_HANDLER(BoxProximityClass_Create);
OBJSYS_HANDLER(BoxProximityClass_Remove);
OBJSYS_HANDLER(BoxProximityClass_MethodList);
OBJSYS_HANDLER(BoxProximityClass_Startup);
OBJSYS_HANDLER(BoxProximityClass_TMatrix);
OBJSYS_HANDLER(BoxProximityClass_Position);

// GetObjectList[] or GetObjectList[groupBits]: the call becomes the List of the listed objects in
// the collidable list's order; 0 after "GetObjectList, Integer expected.\n" for a first argument
// that is no Integer (the call unchanged).
uint32_t PROXIMITY_GetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t BOXPROXY_GetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

const MODULE_ClassGlueRecord *PROXY_GetModuleTables();
