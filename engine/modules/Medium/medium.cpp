// The "Medium" module: MediumClass with its parent link and linked media, VacuumMediumClass with the per-frame medium pass, start-up and clean-up.
#include "modules/Medium/medium.h"

#include <new>

#include "kernel/error/error.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/measure/measure.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/physics.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace {

// The module's state between its start-up and its clean-up.
struct MEDIUM_ModuleState {
  OBJSYS_ClassRecord *HydroDynamicClass;  // the class whose bodies the media push
  MSR_Measurement Measurement;            // "Medium Dynamics"
};
MEDIUM_ModuleState MEDIUM_State{};

MediumClass_Record *MEDIUM_Record(OBJSYS_ObjectRecord *object) { return reinterpret_cast<MediumClass_Record *>(object); }

// Sends the method, without payload, from the medium to the one it names.
void MEDIUM_Tell(OBJSYS_ObjectRecord *medium, OBJSYS_ObjectIdClass target, const char *method) {
  OBJSYS_MethodBlock block{};
  OBJSYS_InitBlock(&block, method, OBJSYS_BlockHeaderSize, 0, 0, OBJSYS_LevelSystem);
  OBJSYS_CallMethodAsync(&target, medium, &block);
}

// The set accessor of ParentMedium: the old parent is told "Unlink", the new one "Link"; a
// value that is no object id is refused after the "Unlink" has gone out.
uint32_t MediumClass_SetParentMedium(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  OBJSYS_ObjectRecord *object = context ? OBJSYS_GetObjectIdObject(*context) : nullptr;
  OBJSYS_ObjectIdClass *parent = static_cast<OBJSYS_ObjectIdClass *>(value);
  if (object && OBJSYS_IsObjectIdValid(*parent)) MEDIUM_Tell(object, *parent, "Unlink");
  if (!ISP_SetObject(call, context, depth, value)) return 0;
  if (object && OBJSYS_IsObjectIdValid(*parent)) MEDIUM_Tell(object, *parent, "Link");
  return 1;
}

// The per-body claim of a pass: set once for the whole pass, read by nothing afterwards.
struct MEDIUM_Claim {
  MTH_Vector3d Centre{{0.0, 0.0, 0.0}};
  double Volume = 0.0;
};

}  // namespace

MediumClass_Record *MEDIUM_Medium(OBJSYS_ObjectRecord *object) {
  return object && OBJSYS_IsObjectOf(object, "MediumClass") ? MEDIUM_Record(object) : nullptr;
}

uint32_t MEDIUM_Apply(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre, double *volume) {
  MEDIUM_Claim local;
  OBJSYS_ChildList children;
  if (OBJSYS_CopyChildren(&medium->Interface.Isp.Object, &children))
    for (uint32_t i = 0; i < children.Count; i++)
      if (MediumClass_Record *child = MEDIUM_Medium(OBJSYS_GetObjectIdObject(children.Data[i])))
        MEDIUM_Apply(child, body, &local.Centre, &local.Volume);
  if (medium->ForceRoutine) medium->ForceRoutine(medium, body, &local.Centre, &local.Volume);
  for (int k = 0; k < 3; k++) centre->v[k] += local.Centre.v[k];
  *volume += local.Volume;
  return 1;
}

MEDIUM_DEFINE_FAMILY(MediumClass, MediumClass_Record)
MEDIUM_DEFINE_FAMILY(VacuumMediumClass, MediumClass_Record)

// No parent medium, no force routine, no linked media yet; binding ParentMedium stores its
// default through the setter, which sends nothing while no valid parent is set.
MEDIUM_HANDLER(MediumClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  MediumClass_Record *medium = MEDIUM_Record(object);
  medium->ParentMedium = OBJSYS_ClearObjectId();
  medium->ForceRoutine = nullptr;
  medium->Linked = new (std::nothrow) MEM_SArrayClass<OBJSYS_ObjectIdClass>();
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "ParentMedium", &medium->ParentMedium, "InvalidObject", ISP_GetObject,
                      MediumClass_SetParentMedium, nullptr, nullptr, nullptr);
  return 1;
}

// The parent medium is not told: its list keeps the entry.
MEDIUM_HANDLER(MediumClass_Cleanup) {
  MediumClass_Record *medium = MEDIUM_Record(object);
  delete medium->Linked;
  medium->Linked = nullptr;
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// The caller links itself, once per call.
MEDIUM_HANDLER(MediumClass_Link) {
  (void)classRecord, (void)block;
  MediumClass_Record *medium = MEDIUM_Record(object);
  if (source && OBJSYS_IsObjectIdValid(*source) && medium->Linked) medium->Linked->Append(*source);
  return 1;
}

// The caller's first entry goes.
MEDIUM_HANDLER(MediumClass_Unlink) {
  (void)classRecord, (void)block;
  MediumClass_Record *medium = MEDIUM_Record(object);
  if (source && medium->Linked) medium->Linked->DeleteElement(*source);
  return 1;
}

MEDIUM_HANDLER(VacuumMediumClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

MEDIUM_HANDLER(VacuumMediumClass_Cleanup) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// The medium pass: every hydrodynamic body of the collidable list, in list order, takes the
// vacuum medium's tree; the list stays locked for the whole pass.
MEDIUM_HANDLER(VacuumMediumClass_Update) {
  (void)source, (void)classRecord, (void)block;
  MSR_BeginMeasurement(MEDIUM_State.Measurement);
  PHYSICS_ObjectList *list = PHYSICS_ObjectPtr ? *PHYSICS_ObjectPtr : nullptr;
  if (list) {
    MEM_ReadAccessArrayClass<uint32_t> guard(list, "VacuumMediumClass_Update");
    MEDIUM_Claim claim;
    for (uint32_t i = 0; i < guard.GetCount(); i++) {
      PhysicsClass_Record *element = PHYSICS_ListObject(guard[i]);
      if (!element || !OBJSYS_IsBasedOn(element->Interface.Isp.Object.classRecord, MEDIUM_State.HydroDynamicClass))
        continue;
      MEDIUM_Apply(MEDIUM_Record(object), reinterpret_cast<HydroDynamicClass_Record *>(element), &claim.Centre,
                   &claim.Volume);
    }
  }
  MSR_EndMeasurement(MEDIUM_State.Measurement);
  return 1;
}

namespace {

// Fails without a message of its own when the physics module has not registered its
// hydrodynamic bodies' class.
uint32_t MEDIUM_Startup() {
  {
    if (!OBJSYS_ClassPtr || !*OBJSYS_ClassPtr) return 0;
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    if (!OBJSYS_GetClass(&guard, "HydroDynamicClass", &MEDIUM_State.HydroDynamicClass)) {
      MEDIUM_State.HydroDynamicClass = nullptr;
      return 0;
    }
  }
  MEDIUM_State.Measurement = MSR_NewMeasurement(nullptr);
  if (MEDIUM_State.Measurement) MSR_MeasurementName(MEDIUM_State.Measurement, "Medium Dynamics");
  return 1;
}

uint32_t MEDIUM_Cleanup() {
  if (MEDIUM_State.Measurement) MSR_DelMeasurement(MEDIUM_State.Measurement);
  MEDIUM_State = MEDIUM_ModuleState{};
  return 1;
}

}  // namespace

MODULE_BEGIN_CLASSES
MODULE_CLASS(MediumClass, "IspInterfaceClass")
MODULE_CLASS(VacuumMediumClass, "MediumClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(MediumClass, "Create", MediumClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(MediumClass, "Remove", MediumClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(MediumClass, "MethodList", MediumClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(VacuumMediumClass, "Create", VacuumMediumClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(VacuumMediumClass, "Remove", VacuumMediumClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(VacuumMediumClass, "MethodList", VacuumMediumClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(MediumClass, "Startup", MediumClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(MediumClass, "Cleanup", MediumClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(MediumClass, "Link", MediumClass_Link, OBJSYS_LevelSystem)
MODULE_METHOD(MediumClass, "Unlink", MediumClass_Unlink, OBJSYS_LevelSystem)
MODULE_METHOD(VacuumMediumClass, "Startup", VacuumMediumClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(VacuumMediumClass, "Cleanup", VacuumMediumClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(VacuumMediumClass, "Update", VacuumMediumClass_Update, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language, the measurements and the physics
// module's list.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_IsBasedOn)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodAsync)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_GetObject)
MODULE_IMPORT(ISP_SetObject)
MODULE_IMPORT(MSR_NewMeasurement)
MODULE_IMPORT(MSR_MeasurementName)
MODULE_IMPORT(MSR_BeginMeasurement)
MODULE_IMPORT(MSR_EndMeasurement)
MODULE_IMPORT(MSR_DelMeasurement)
MODULE_IMPORT(PHYSICS_ObjectPtr)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("Medium", MEDIUM_Startup, nullptr, MEDIUM_Cleanup)
MODULE_PUBLISH_TABLES(MEDIUM_GetModuleTables)
