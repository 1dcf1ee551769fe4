// HydroDynamicClass, the rigid body that media push, and HydroConstantCurrentClass, a constant current for scripts.
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/physics/physics_internal.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

PHYSICS_DEFINE_FAMILY(HydroDynamicClass, HydroDynamicClass_Record)

// The rigid body starts first (its step registered, its fixed values set); then the defaults of
// all three levels at once, and the pose they give is the one a first contact rewinds to.
PHYSICS_HANDLER(HydroDynamicClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ISP_StartupObject(object, "HydroDynamicClass");
  RIGIDBODY_KeepPose(reinterpret_cast<RigidBodyClass_Record *>(object));
  return 1;
}

PHYSICS_HANDLER(HydroDynamicClass_Cleanup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

PHYSICS_DEFINE_FAMILY(HydroConstantCurrentClass, HydroConstantCurrentClass_Record)

// Binding the current sets it to its default.
PHYSICS_HANDLER(HydroConstantCurrentClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  HydroConstantCurrentClass_Record *record = reinterpret_cast<HydroConstantCurrentClass_Record *>(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "Current", &record->Current, "{ 0.0, 0.0, 0.0 }", ISP_GetVector3d, PHYSICS_SetVector3d,
                      ISP_CompGetVector3d, ISP_CompSetVector3d, ISP_CompVector3d());
  return 1;
}
