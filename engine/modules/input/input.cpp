// The "input" module: its classes, methods and exports, the start-up that makes "~/Input", the Global context and the
// lists and runs "Bind.script", the update that runs the repeaters, and the clean-up.
#include "modules/input/input.h"

#include "kernel/error/error.h"
#include "modules/input/input_internal.h"
#include "modules/isp/isp.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"

namespace {

const char INP_InputObjectPath[] = "~/Input";

// The id of "~/Input", zero until the start-up has found it.
OBJSYS_ObjectIdClass INP_InputObjectId = {0, 0, 0, 0};

uint32_t INP_DeleteInputObject() { return MODULE_DelServiceObject(INP_InputObjectPath, SHL_CallMessageDefine); }

// Everything the start-up made, in the reverse order: the repeaters first, so that the Cleanup
// of an object below "~/Input" that deletes its repeater finds nothing freed; then the objects;
// then the contexts still installed, names and all. 1, or 0 when "~/Input" could not be deleted.
uint32_t INP_TakeDown() {
  INP_FreeRepeaters();
  uint32_t result = 1;
  if (!INP_DeleteInputObject()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del object.\n");
    result = 0;
  }
  INP_InputObjectId = OBJSYS_ClearObjectId();
  INP_DestroyContextList();
  INP_DestroyRepeaterList();
  INP_FreeEventExpressions();
  return result;
}

uint32_t INP_UpdateEntry() { return INP_Update(); }

}  // namespace

// A start-up that fails takes down what it made, so that the glue can remove the classes again.
uint32_t INP_Startup() {
  if (!INP_CreateRepeaterList() || !INP_CreateContextList()) {
    INP_TakeDown();
    return 0;
  }
  if (!SHL_CallMessageDefine("~/AddObject Input InputRootClass;")) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add object.\n");
    INP_TakeDown();
    return 0;
  }
  if (!SHL_GetObjectDefine(&INP_InputObjectId, INP_InputObjectPath)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get input object.\n");
    INP_TakeDown();
    return 0;
  }
  if (!INP_InstallGlobalContext()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to install global context.\n");
    INP_TakeDown();
    return 0;
  }
  if (!INP_CreateEventExpressions()) {
    INP_TakeDown();
    return 0;
  }
  // Its result is not looked at: a missing or failing script has been reported by Get.
  ISP_EvaluateStringVoid("Get[\"Bind.script\"]", ISP_GetGlobal());
  return 1;
}

uint32_t INP_Cleanup() {
  if (INP_ContextPtr && !INP_RemoveContext(INP_GetGlobalContext()))
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to remove global context.\n");
  return INP_TakeDown();
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(InputClass, "IspInterfaceClass")
MODULE_CLASS(InputRootClass, "InputClass")
MODULE_CLASS(InputKeyClass, "InputClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(InputClass, "Create", InputClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputClass, "Startup", InputClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputClass, "Cleanup", InputClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(InputClass, "Event", InputClass_Event, OBJSYS_LevelSystem)
MODULE_METHOD(InputClass, "BindList", InputClass_BindList, OBJSYS_LevelUser)
MODULE_METHOD(InputRootClass, "Create", InputClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputRootClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputRootClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputRootClass, "Startup", InputRootClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputRootClass, "Cleanup", InputClass_ParentCleanup, OBJSYS_LevelSystem)
MODULE_METHOD(InputRootClass, "Event", InputRootClass_Event, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "Create", InputKeyClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputKeyClass, "Startup", InputKeyClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "Cleanup", InputClass_ParentCleanup, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "GetLayout", InputKeyClass_GetLayout, OBJSYS_LevelSystem)
MODULE_METHOD(InputKeyClass, "Info", InputKeyClass_Info, OBJSYS_LevelUser)
MODULE_METHOD(InputKeyClass, "SetLayout", InputKeyClass_SetLayout, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT_AS("INP_ContextPtr", &INP_ContextPtr)
MODULE_EXPORT(INP_InstallContext)
MODULE_EXPORT(INP_RemoveContext)
MODULE_EXPORT(INP_GetContext)
MODULE_EXPORT(INP_IsActiveContext)
MODULE_EXPORT(INP_SetCurrentContext)
MODULE_EXPORT(INP_SetCurrentContextByName)
MODULE_EXPORT(INP_GetCurrentContext)
MODULE_EXPORT(INP_GetGlobalContext)
MODULE_EXPORT(INP_AddRepeater)
MODULE_EXPORT(INP_DelRepeater)
MODULE_END_EXPORTS
// What the module and its glue call of the object system, the shell and the language.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CreateObjectPath)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_CreateWords)
MODULE_IMPORT(OBJSYS_FreeWords)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_GetGlobal)
MODULE_IMPORT(ISP_CreateSymbol)
MODULE_IMPORT(ISP_CreateExpression)
MODULE_IMPORT(ISP_CreateString)
MODULE_IMPORT(ISP_CreateDouble)
MODULE_IMPORT(ISP_CreateObject)
MODULE_IMPORT(ISP_StaticExpression)
MODULE_IMPORT(ISP_DupExpressionDefine)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_FreeFullExpressionDefine)
MODULE_IMPORT(ISP_Evaluate)
MODULE_IMPORT(ISP_EvaluateStringVoid)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("input", INP_Startup, INP_UpdateEntry, INP_Cleanup)
MODULE_PUBLISH_TABLES(INP_GetModuleTables)
