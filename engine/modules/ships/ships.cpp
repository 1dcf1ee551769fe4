// The "ships" module: its classes and methods, its script events and its own start-up and clean-up.
#include "modules/ships/ships_internal.h"

#include <string>

#include "kernel/sync/sync.h"
#include "modules/isp/isp.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/ships/ship/tracker/tracker.h"

namespace {

// The event expressions, parsed at start-up from these texts.
const char *const SHIP_EventText[SHIP_EventCount] = {"Explosion[]", "EnterHeading[]", "LeaveHeading[]"};
ISP_Expression *SHIP_Events[SHIP_EventCount] = {};

void SHIP_FreeEvents() {
  for (ISP_Expression *&event : SHIP_Events) {
    if (event) ISP_FreeExpressionDefine(event);
    event = nullptr;
  }
}

uint32_t SHIP_Startup() {
  for (uint32_t i = 0; i < SHIP_EventCount; i++)
    if (!SHIP_Events[i]) ISP_ToExpression(SHIP_EventText[i], &SHIP_Events[i], nullptr, nullptr);
  SHIP_InstallHydroShipMembers();
  SHIP_InstallTrackerMembers();
  return 1;
}

// The expressions stay while objects of the module's classes may still raise them: a refused
// removal of the classes keeps them for the ships that are left, and the next start-up or clean-up
// takes them over.
uint32_t SHIP_Cleanup() { return 1; }
uint32_t SHIP_LastStep() {
  if (!*OBJSYS_ClassPtr) return SHIP_FreeEvents(), 1;
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  OBJSYS_ClassRecord *left = nullptr;
  if (!OBJSYS_GetClass(&guard, "HydroShipClass", &left)) SHIP_FreeEvents();
  return 1;
}

}  // namespace

uint32_t SHIP_RaiseEvent(OBJSYS_ObjectRecord *object, SHIP_Event event) {
  if (event >= SHIP_EventCount || !SHIP_Events[event]) return 0;
  ISP_Expression *copy = ISP_DupExpressionDefine(SHIP_Events[event]);
  if (!copy) return 0;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_Evaluate(copy, &self);
  ISP_FreeExpressionDefine(copy);
  return 1;
}

void SHIP_DeclareMembers(const char *className, const SHIP_Member *members, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const SHIP_Member &m = members[i];
    const char *type = m.Type ? m.Type() : nullptr;
    ISP_DefStrDataMethod(className, (std::string("Get") + m.Name).c_str(), m.Offset, m.Get, nullptr, type, m.CompGet);
    ISP_DefStrDataMethod(className, (std::string("Set") + m.Name).c_str(), m.Offset, m.Set, m.Default, type,
                         m.CompSet);
  }
}

SHIP_ObjectGuard::SHIP_ObjectGuard(OBJSYS_ObjectRecord *object) : handle(object->handle) {
  SYNC_EnterCriticalSectionDefine(&object->lock, "SHIP_ObjectGuard");
}
// An event of the update may have deleted the object, and its lock with it.
SHIP_ObjectGuard::~SHIP_ObjectGuard() {
  if (OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(handle)))
    SYNC_LeaveCriticalSectionDefine(&object->lock, "SHIP_ObjectGuard");
}

bool SHIP_Alive(uint32_t handle) { return OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(handle)) != nullptr; }

// Every ship keeps its calls serialised on its lock after start-up.
void SHIP_KeepSerialised(OBJSYS_ObjectRecord *object) { object->keepSerialize = 1; }

// The tracker's class stands apart from the ships' chain and is installed first, so that it is
// removed last, after the ships' classes: a clean-up that an autopilot ship left in the tree
// refuses at once removes nothing, and runs whole once the ship is gone.
MODULE_BEGIN_CLASSES
MODULE_CLASS(TrackerClass, "IspInterfaceClass")
MODULE_CLASS(HydroShipClass, "HydroDynamicClass")
MODULE_CLASS(HydroHomingClass, "HydroShipClass")
MODULE_CLASS(AutoPilotShipClass, "HydroShipClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(HydroShipClass, "Create", HydroShipClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Remove", HydroShipClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "MethodList", HydroShipClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroShipClass, "Startup", HydroShipClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Cleanup", HydroShipClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Strength", HydroShipClass_Strength, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Health", HydroShipClass_Health, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Shield", HydroShipClass_Shield, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "ExplosionImpact", HydroShipClass_ExplosionImpact, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "ExplosionCore", HydroShipClass_ExplosionCore, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "ExplosionRadius", HydroShipClass_ExplosionRadius, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Update", HydroShipClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(HydroShipClass, "Collision", HydroShipClass_Collision, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "Create", HydroHomingClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "Remove", HydroHomingClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "MethodList", HydroHomingClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroHomingClass, "Startup", HydroHomingClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "Cleanup", HydroShipClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "TargetPosition", HydroHomingClass_TargetPosition, OBJSYS_LevelSystem)
MODULE_METHOD(HydroHomingClass, "Update", HydroHomingClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(AutoPilotShipClass, "Create", AutoPilotShipClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(AutoPilotShipClass, "Remove", AutoPilotShipClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(AutoPilotShipClass, "MethodList", AutoPilotShipClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(AutoPilotShipClass, "Startup", AutoPilotShipClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(AutoPilotShipClass, "Cleanup", AutoPilotShipClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(AutoPilotShipClass, "Update", AutoPilotShipClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(TrackerClass, "Create", TrackerClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(TrackerClass, "Remove", TrackerClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(TrackerClass, "MethodList", TrackerClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(TrackerClass, "Startup", TrackerClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(TrackerClass, "Cleanup", TrackerClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(TrackerClass, "Update", TrackerClass_Update, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language and its value types.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodSync)
MODULE_IMPORT(OBJSYS_CallMethodSyncId)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_ToExpression)
MODULE_IMPORT(ISP_DupExpressionDefine)
MODULE_IMPORT(ISP_Evaluate)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_DefStrDataMethod)
MODULE_IMPORT(ISP_StartupObject)
MODULE_IMPORT(ISP_GetDouble)
MODULE_IMPORT(ISP_SetDouble)
MODULE_IMPORT(ISP_GetVector3d)
MODULE_IMPORT(ISP_SetVector3d)
MODULE_IMPORT(ISP_EvaluateStringVoid)
MODULE_IMPORT(ISP_GetVector3f)
MODULE_IMPORT(ISP_SetVector3f)
MODULE_IMPORT(ISP_GetFloat)
MODULE_IMPORT(ISP_SetFloat)
MODULE_IMPORT(ISP_GetObject)
MODULE_IMPORT(ISP_SetObject)
MODULE_IMPORT(ISP_CreateObject)
MODULE_IMPORT(SRV_GetTimeStamp)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES_STEPS("ships", nullptr, SHIP_Startup, nullptr, SHIP_Cleanup, SHIP_LastStep)
MODULE_PUBLISH_TABLES(SHIP_GetModuleTables)
