// The "physics" module: its class records, its state with the collidable list, start-up, update, clean-up, exports.
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/isp.h"
#include "modules/objsys/classes/classes.h"
#include "modules/physics/physics_internal.h"

// Owns what the physics module keeps between its start-up and its clean-up: the list of collidable
// objects, the intersection edge array, a measurement and a parsed collision expression.
// PHYSICS_Startup makes them and then declares the class members; PHYSICS_ReleaseState undoes this
// both at clean-up and when a start-up fails halfway. The list can outlive the clean-up: physics
// objects report their start and end here, and the last one to end deletes a list that was left to
// it. The tables at the end give the module system the classes, methods, exports and imports, and
// name the start-up, update and clean-up functions.
PHYSICS_ModuleState PHYSICS_State{};
// At 0 PHYSICS_Update tests no pairs but still writes targets and clears the frame's flags. Each
// start-up sets it back to 1.
uint8_t PHYSICS_CollisionSwitch = 1;

namespace {

// Holds object handles, not pointers, so a reader has to look each one up and cope with an object
// that is gone. Null before the first start-up and after the deletion.
PHYSICS_ObjectList *PHYSICS_List = nullptr;

// The life of the list: the number of physics objects between their Startup and their Cleanup,
// and whether the module's clean-up has passed the list's deletion on to the last of them.
std::mutex PHYSICS_LifeLock;
// Guarded by PHYSICS_LifeLock. It counts started objects whether or not they are in the list,
// since a culled object may still join it later.
uint32_t PHYSICS_LiveObjects = 0;
// True only from a clean-up that found live objects until the last of them ends or the module
// starts again.
bool PHYSICS_ListOrphaned = false;
bool PHYSICS_GrowthRefused = false;

// Frees what the start-up made, in the reverse order; the list goes now only when no physics
// object is left to reach it.
void PHYSICS_ReleaseState() {
  {
    // The count is read and acted on under one lock, so no object can start or end between the
    // test and the deletion.
    std::lock_guard<std::mutex> guard(PHYSICS_LifeLock);
    if (PHYSICS_LiveObjects == 0) {
      delete PHYSICS_List;
      PHYSICS_List = nullptr;
      PHYSICS_ListOrphaned = false;
    } else {
      // With two objects alive the list stays: the first PHYSICS_ObjectCleaned brings the count to
      // 1, the second to 0 and deletes it.
      PHYSICS_ListOrphaned = true;
    }
  }
  // Each member is tested before it is freed and cleared afterwards, so this also works after a
  // start-up that stopped early, and a second call frees nothing twice.
  if (PHYSICS_State.Edges) MEM_FreeMem(&PHYSICS_State.Edges);
  PHYSICS_State.Edges = nullptr;
  PHYSICS_State.EdgeCapacity = 0;
  if (PHYSICS_State.CollisionTemplate) ISP_FreeExpressionDefine(PHYSICS_State.CollisionTemplate);
  PHYSICS_State.CollisionTemplate = nullptr;
  if (PHYSICS_State.Measurement) MSR_DelMeasurement(PHYSICS_State.Measurement);
  PHYSICS_State.Measurement = nullptr;
}

}  // namespace

// The pointer itself is fixed, but what it points to changes as the list is made and deleted, so
// users read it anew and test for null.
PHYSICS_ObjectList **const PHYSICS_ObjectPtr = &PHYSICS_List;

// Returns 1 when the module is ready, or 0 after releasing what was made so far. A missing
// measurement is no failure, as PHYSICS_Update then simply runs unmeasured.
uint32_t PHYSICS_Startup() {
  PHYSICS_CollisionSwitch = 1;
  PHYSICS_State.Measurement = MSR_NewMeasurement(nullptr);
  if (PHYSICS_State.Measurement) MSR_MeasurementName(PHYSICS_State.Measurement, "Collision Detection");
  {
    // A list that objects of an earlier start-up still hold is taken over.
    std::lock_guard<std::mutex> guard(PHYSICS_LifeLock);
    // Cleared under the lock before the list is reused; otherwise the last object of the earlier
    // run would delete the list while the new run works with it.
    PHYSICS_ListOrphaned = false;
    if (!PHYSICS_List) PHYSICS_List = new (std::nothrow) PHYSICS_ObjectList();
  }
  if (!PHYSICS_List) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "PHYSICS_Startup, Failed to create the collidable list.\n");
    PHYSICS_ReleaseState();
    return 0;
  }
  PHYSICS_State.Edges = (PHYSICS_IntersectionEdge *)MEM_GetMem(
      (uint32_t)(PHYSICS_IntersectionEdgeCount * sizeof(PHYSICS_IntersectionEdge)));
  if (!PHYSICS_State.Edges) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "PHYSICS_Startup, Failed to allocate intersection edge array.\n");
    PHYSICS_ReleaseState();
    return 0;
  }
  // Counted in edges, not bytes, and set only once the array exists, because
  // PHYSICS_CollectSegments writes up to this limit.
  PHYSICS_State.EdgeCapacity = PHYSICS_IntersectionEdgeCount;
  ISP_ToExpression("Collision[]", &PHYSICS_State.CollisionTemplate, nullptr, nullptr);
  // Comes after the steps that can fail, so a refused start-up has declared no members.
  PHYSICS_DeclareMembers();
  return 1;
}

uint32_t PHYSICS_Cleanup() {
  PHYSICS_ReleaseState();
  return 1;
}

// Returns 1 when the object is in the list afterwards, whether added now or earlier. SetCulling
// calls this while it already holds write access to the same list, so the access taken here nests
// on one thread.
uint32_t PHYSICS_AddToList(PhysicsClass_Record *object) {
  PHYSICS_ObjectList *list = PHYSICS_List;
  if (!list) return 0;
  MEM_WriteAccessArrayClass<uint32_t> guard(list, "PHYSICS_AddToList");
  const uint32_t handle = object->Interface.Isp.Object.handle;
  // A second entry for one handle would make PHYSICS_Update walk the object twice and test it
  // against itself.
  if (guard.Find(handle) < guard.GetCount()) return 1;
  // Stands after the search, so an object already listed still succeeds while growth is refused.
  if (PHYSICS_GrowthRefused) return 0;
  return guard.Append(handle);
}

// Entries behind the removed one move down, which is why the collision walk finds its place again
// by handle after every pair.
void PHYSICS_RemoveFromList(PhysicsClass_Record *object) {
  PHYSICS_ObjectList *list = PHYSICS_List;
  if (!list) return;
  MEM_WriteAccessArrayClass<uint32_t> guard(list, "PHYSICS_RemoveFromList");
  guard.DeleteElement(object->Interface.Isp.Object.handle);
}

// Needs exactly one matching PHYSICS_ObjectCleaned; without it the count never returns to 0 and an
// orphaned list is never deleted.
void PHYSICS_ObjectStarted() {
  std::lock_guard<std::mutex> guard(PHYSICS_LifeLock);
  PHYSICS_LiveObjects++;
}

// The caller must be done with the list before this call, since the call may delete it.
void PHYSICS_ObjectCleaned() {
  std::lock_guard<std::mutex> guard(PHYSICS_LifeLock);
  // The count is unsigned: taking 1 from 0 would give 4294967295 and keep an orphaned list alive.
  if (PHYSICS_LiveObjects > 0) PHYSICS_LiveObjects--;
  // While the module is running the flag is false, so the list stays even when no object is left.
  if (PHYSICS_LiveObjects == 0 && PHYSICS_ListOrphaned) {
    delete PHYSICS_List;
    PHYSICS_List = nullptr;
    PHYSICS_ListOrphaned = false;
  }
}

// Puts the caller's array in place of the module's own until a call with null brings that back.
// The capacity must not exceed the array's length, and the array must last as long as it is in
// use.
void PHYSICS_SetIntersectionEdges(PHYSICS_IntersectionEdge *edges, uint32_t capacity) {
  static PHYSICS_IntersectionEdge *own = nullptr;
  static uint32_t ownCapacity = 0;
  if (edges) {
    // Saved only on the first replacement: after calls with one array and then another, null still
    // restores the module's own. The comma puts both assignments under the condition.
    if (!own) own = PHYSICS_State.Edges, ownCapacity = PHYSICS_State.EdgeCapacity;
    PHYSICS_State.Edges = edges;
    PHYSICS_State.EdgeCapacity = capacity;
  } else if (own) {
    PHYSICS_State.Edges = own;
    PHYSICS_State.EdgeCapacity = ownCapacity;
    // Forgetting the saved array makes another null call do nothing and lets the next replacement
    // save afresh.
    own = nullptr;
  }
}

// Any nonzero value refuses. The setting outlasts a restart, as PHYSICS_Startup does not reset it.
void PHYSICS_RefuseListGrowth(uint32_t refuse) { PHYSICS_GrowthRefused = refuse != 0; }

// Each class row names its parent, and a parent from this module stands before the classes based
// on it. A method row ties a class and a method name to its handler and access level, so a new
// method needs its own row. The exported PHYSICS_ObjectPtr is the address of PHYSICS_List, the
// same value the constant of that name holds.
MODULE_BEGIN_CLASSES
MODULE_CLASS(PhysicsClass, "IspInterfaceClass")
MODULE_CLASS(PhysicsControlClass, "IspInterfaceClass")
MODULE_CLASS(RigidBodyClass, "PhysicsClass")
MODULE_CLASS(HydroConstantCurrentClass, "IspInterfaceClass")
MODULE_CLASS(HydroDynamicClass, "RigidBodyClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(PhysicsClass, "Create", PhysicsClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Remove", PhysicsClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "MethodList", PhysicsClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(PhysicsClass, "Startup", PhysicsClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Cleanup", PhysicsClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Position", PhysicsClass_Position, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Force", PhysicsClass_Force, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Attitude", PhysicsClass_Attitude, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "TMatrix", PhysicsClass_TMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "GetTMatrix", PhysicsClass_GetTMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "InheritTM", PhysicsClass_InheritTM, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "TMFrom", PhysicsClass_TMFrom, OBJSYS_LevelUser)
MODULE_METHOD(PhysicsClass, "Velocity", PhysicsClass_Velocity, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "AngularVel", PhysicsClass_AngularVel, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "GetVelocity", PhysicsClass_GetVelocity, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "GetAngularVel", PhysicsClass_GetAngularVel, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "VelocityFrom", PhysicsClass_VelocityFrom, OBJSYS_LevelUser)
MODULE_METHOD(PhysicsClass, "GetCollData", PhysicsClass_GetCollData, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsClass, "Collision", PhysicsClass_Collision, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsControlClass, "Create", PhysicsControlClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsControlClass, "Remove", PhysicsControlClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(PhysicsControlClass, "MethodList", PhysicsControlClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(PhysicsControlClass, "Startup", PhysicsControlClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Create", RigidBodyClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Remove", RigidBodyClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "MethodList", RigidBodyClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(RigidBodyClass, "Startup", RigidBodyClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Cleanup", RigidBodyClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Position", RigidBodyClass_Position, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Velocity", RigidBodyClass_Velocity, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "AngularVel", RigidBodyClass_AngularVel, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "SetAngularVel", RigidBodyClass_SetAngularVel, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Update", RigidBodyClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "GetCollData", RigidBodyClass_GetCollData, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "Collision", RigidBodyClass_Collision, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "SetForce", RigidBodyClass_SetForce, OBJSYS_LevelSystem)
MODULE_METHOD(RigidBodyClass, "VelocityFrom", RigidBodyClass_VelocityFrom, OBJSYS_LevelUser)
MODULE_METHOD(HydroConstantCurrentClass, "Create", HydroConstantCurrentClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroConstantCurrentClass, "Remove", HydroConstantCurrentClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroConstantCurrentClass, "MethodList", HydroConstantCurrentClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroConstantCurrentClass, "Startup", HydroConstantCurrentClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroDynamicClass, "Create", HydroDynamicClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroDynamicClass, "Remove", HydroDynamicClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroDynamicClass, "MethodList", HydroDynamicClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroDynamicClass, "Startup", HydroDynamicClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroDynamicClass, "Cleanup", HydroDynamicClass_Cleanup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT_AS("PHYSICS_ObjectPtr", &PHYSICS_List)
MODULE_EXPORT(PHYSICS_TransformObject)
MODULE_EXPORT(PHYSICS_PrepareObject)
MODULE_END_EXPORTS
// What the module calls of the language, its value types, the shell, the object system, the
// measurements, the scene's simulation time and the maths.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(ISP_DefStrDataMethod)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_StartupObject)
MODULE_IMPORT(ISP_ToExpression)
MODULE_IMPORT(ISP_Evaluate)
MODULE_IMPORT(ISP_DupExpressionDefine)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_AppendSubExpression)
MODULE_IMPORT(ISP_CreateObject)
MODULE_IMPORT(ISP_SetBoolean)
MODULE_IMPORT(ISP_GetBoolean)
MODULE_IMPORT(ISP_SetDouble)
MODULE_IMPORT(ISP_GetDouble)
MODULE_IMPORT(ISP_SetObject)
MODULE_IMPORT(ISP_GetObject)
MODULE_IMPORT(ISP_SetDynString)
MODULE_IMPORT(ISP_GetDynString)
MODULE_IMPORT(ISP_CreateVector3d)
MODULE_IMPORT(ISP_SetVector3d)
MODULE_IMPORT(ISP_GetVector3d)
MODULE_IMPORT(ISP_SetMatrix3d)
MODULE_IMPORT(ISP_GetMatrix3d)
MODULE_IMPORT(ISP_SetULongGroup)
MODULE_IMPORT(ISP_GetULongGroup)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(OBJSYS_CallMethodSyncId)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(MSR_NewMeasurement)
MODULE_IMPORT(MSR_MeasurementName)
MODULE_IMPORT(MSR_BeginMeasurement)
MODULE_IMPORT(MSR_EndMeasurement)
MODULE_IMPORT(MSR_DelMeasurement)
MODULE_IMPORT(SRV_GetTimeStamp)
MODULE_IMPORT(MTH_UnitVector3fv)
MODULE_IMPORT(MTH_RotationMatrix3d)
MODULE_IMPORT(MTH_Inverse3d)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("physics", PHYSICS_Startup, PHYSICS_Update, PHYSICS_Cleanup)
MODULE_PUBLISH_TABLES(PHYSICS_GetModuleTables)
