// The "inpdx" module: its classes and methods, the start-up that makes every attached device an object below
// "~/Input" and runs "Layout.script", and the clean-up.
#include "modules/inpdx/inpdx.h"

#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/input/object/object.h"
#include "modules/isp/isp.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"

INPDX_ModuleState INPDX_State;

namespace {

// What a failed start-up made goes again, so that the glue can remove the classes.
void INPDX_TakeDown() {
  INPDX_DeleteDevices();
  if (INPDX_State.Input) PLAT_InputRelease(INPDX_State.Input);
  INPDX_State.Input = 0;
}

}  // namespace

// The devices are numbered from 1 at every start, so that a kernel restart gives the paths that
// scripts use ("~/Input/Keyboard1") again.
uint32_t INPDX_Startup() {
  for (uint32_t &counter : INPDX_State.Counters) counter = 0;
  INPDX_State.Focus.store(0);
  INPDX_State.LastPoll = 0;
  INPDX_State.Input = 0;
  if (!SHL_GetObjectDefine(&INPDX_State.InputObject, "~/Input")) return 0;
  if (!INPDX_PrintResult("DirectInputCreate()",
                         PLAT_InputCreate(KRN_GetProcessInstance(), PLAT_InputVersion, &INPDX_State.Input)))
    return 0;
  OBJSYS_ObjectIdClass input = INPDX_State.InputObject;
  if (!INPDX_PrintResult(
          "IDirectInput::EnumDevices()",
          PLAT_InputEnumDevices(INPDX_State.Input, 0, INPDX_EnumDeviceCallback, &input, DIEDFL_ATTACHEDONLY))) {
    INPDX_TakeDown();
    return 0;
  }
  if (!WIN_InstallActivationCallback(INPDX_FocusChange)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add activation callback\n");
    INPDX_TakeDown();
    return 0;
  }
  // Its result is not looked at: a missing or failing script has been reported by Get.
  ISP_EvaluateStringVoid("Get[\"Layout.script\"]", ISP_GetGlobal());
  return 1;
}

uint32_t INPDX_Cleanup() {
  if (!WIN_RemoveActivationCallback(INPDX_FocusChange))
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to delete activation callback\n");
  uint32_t result = 1;
  if (!INPDX_DeleteDevices()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to delete input devices.\n");
    result = 0;
  }
  if (INPDX_State.Input) PLAT_InputRelease(INPDX_State.Input);
  INPDX_State.Input = 0;
  INPDX_State.Focus.store(0);
  return result;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(InputAtomDiClass, "InputKeyClass")
MODULE_CLASS(InputAtomForceDiClass, "InputAtomDiClass")
MODULE_CLASS(InputDeviceDiClass, "InputClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(InputAtomDiClass, "Create", InputAtomDiClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomDiClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomDiClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputAtomDiClass, "Startup", InputAtomDiClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomForceDiClass, "Create", InputAtomForceDiClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomForceDiClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomForceDiClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputAtomForceDiClass, "Startup", InputAtomForceDiClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputAtomForceDiClass, "Cleanup", InputAtomForceDiClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(InputDeviceDiClass, "Create", InputDeviceDiClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InputDeviceDiClass, "Remove", InputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InputDeviceDiClass, "MethodList", InputClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InputDeviceDiClass, "Startup", InputDeviceDiClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InputDeviceDiClass, "Cleanup", InputDeviceDiClass_Cleanup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module and its glue call of the object system, the shell and the language.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallStringMethodAsyncId)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_GetGlobal)
MODULE_IMPORT(ISP_EvaluateStringVoid)
MODULE_IMPORT(ISP_StartupObject)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("inpdx", INPDX_Startup, nullptr, INPDX_Cleanup)
MODULE_PUBLISH_TABLES(INPDX_GetModuleTables)
