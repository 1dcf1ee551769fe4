// The "client" module: the client classes and their method records, the client root "~/Vr/Client" made at start-up, the module state and the module's exports.
#include "modules/vr/client/client.h"

#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"
#include "modules/vr/client/client_internal.h"

namespace {

OBJSYS_ObjectIdClass CLN_RootId{};
OBJSYS_ClassRecord *CLN_RootClass = nullptr;

}  // namespace

const OBJSYS_ObjectIdClass &CLN_GetRootId() { return CLN_RootId; }
OBJSYS_ClassRecord *CLN_GetRootClass() { return CLN_RootClass; }
void CLN_SetRootClass(OBJSYS_ClassRecord *record) { CLN_RootClass = record; }

MSR_Measurement CLN_GetMeasurement() { return nullptr; }

uint32_t CLN_Startup() {
  return MODULE_AddServiceObject("~/Vr/AddObject Client ClientRootClass;", "~/Vr/Client", SHL_CallMessageDefine,
                                 SHL_GetObjectDefine, &CLN_RootId, "CLN_Startup, Failed to add server object.\n",
                                 "CLN_Startup, Failed to get server object.\n");
}

// "~/Vr/Client" goes with its class, which the glue removes next (or with ~/Vr, when that went
// first).
uint32_t CLN_Cleanup() {
  CLN_RootId = OBJSYS_ClearObjectId();
  CLN_RootClass = nullptr;
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(ClientClass, "IspInterfaceClass")
MODULE_CLASS(ClientRootClass, "ClientClass")
MODULE_CLASS(EntityClientClass, "ClientClass")
MODULE_CLASS(ControlClientClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(ClientClass, "Create", ClientClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ClientClass, "Remove", ClientClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ClientClass, "MethodList", ClientClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ClientClass, "Startup", ClientClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ClientClass, "Cleanup", ClientClass_Cleanup, OBJSYS_LevelSystem)
// These carry the level of the evaluation that sent them, a user's too: the text runs at that
// level, and only the object's own server may send it.
MODULE_METHOD(ClientClass, "RequestUpdate", ClientClass_RequestUpdate, OBJSYS_LevelUser)
MODULE_METHOD(ClientClass, "ClientLoad", ClientClass_ClientLoad, OBJSYS_LevelUser)
MODULE_METHOD(ClientClass, "ClientEvaluate", ClientClass_ClientEvaluate, OBJSYS_LevelUser)
// BaseClass's, run on the frame thread; a mirror that is being deleted drops the requests of
// its server's children to delete their mirrors in it.
MODULE_METHOD(ClientClass, "AddObject", ClientClass_AddObject, OBJSYS_LevelUser)
MODULE_METHOD(ClientClass, "DelObject", ClientClass_DelObject, OBJSYS_LevelUser)
MODULE_METHOD(ClientRootClass, "Create", ClientRootClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ClientRootClass, "Remove", ClientRootClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ClientRootClass, "MethodList", ClientClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ClientRootClass, "Startup", ClientRootClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ClientRootClass, "Cleanup", ClientRootClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ClientRootClass, "TimeStamp", ClientRootClass_TimeStamp, OBJSYS_LevelSystem)
MODULE_METHOD(ClientRootClass, "Connect", ClientRootClass_Connect, OBJSYS_LevelUser)
MODULE_METHOD(ClientRootClass, "Disconnect", ClientRootClass_Disconnect, OBJSYS_LevelUser)
MODULE_METHOD(ClientRootClass, "ClassUsage", ClientRootClass_ClassUsage, OBJSYS_LevelUser)
MODULE_METHOD(ClientRootClass, "RequestUpdate", ClientRootClass_RequestUpdate, OBJSYS_LevelUser)
MODULE_METHOD(EntityClientClass, "Create", EntityClientClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(EntityClientClass, "Remove", EntityClientClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(EntityClientClass, "MethodList", ClientClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(EntityClientClass, "AddObject", EntityClientClass_AddObject, OBJSYS_LevelSystem)
MODULE_METHOD(ControlClientClass, "Create", ControlClientClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ControlClientClass, "Remove", ControlClientClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ControlClientClass, "MethodList", ClientClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ControlClientClass, "AddObject", ControlClientClass_AddObject, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(CLN_CallServerMethod)
MODULE_EXPORT(CLN_CallServerStringMethod)
MODULE_EXPORT(CLN_GetTimeStamp)
MODULE_EXPORT(CLN_GetMeasurement)
MODULE_END_EXPORTS
// What the module calls of the shell, the language and the object system.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_EvaluateStringVoid)
MODULE_IMPORT(OBJSYS_CallMethodAsync)
MODULE_IMPORT(OBJSYS_CallStringMethodAsync)
MODULE_IMPORT(OBJSYS_CallLocalClassMethod)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("client", CLN_Startup, nullptr, CLN_Cleanup)
MODULE_PUBLISH_TABLES(CLN_GetModuleTables)
