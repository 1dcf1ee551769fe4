// The "krnlco" module: KernelClass and its methods, the object "~/Kernel" and the two exports.
#include "modules/krnlco/krnlco.h"
#include "modules/krnlco/krnlco_internal.h"

#include "kernel/error/error.h"
#include "modules/shell/shell.h"
#include "modules/objsys/classes/classes.h"

namespace {

// The id of "~/Kernel", stored by each start-up and kept after clean-up.
OBJSYS_ObjectIdClass KCO_KernelObjectId = {0, 0, 0, 0};
// The kernel class slot that KCO_GetKernelClass hands out; nothing fills it.
OBJSYS_ClassRecord *KCO_KernelClass = nullptr;

}  // namespace

uint32_t KCO_GetKernelObjectId(OBJSYS_ObjectIdClass *id) {
  if (id == nullptr) return 0;
  *id = KCO_KernelObjectId;
  return 1;
}

uint32_t KCO_GetKernelClass(OBJSYS_ClassRecord **classRecord) {
  if (classRecord == nullptr) return 0;
  *classRecord = KCO_KernelClass;
  return 1;
}

uint32_t KCO_Startup() {
  if (!SHL_CallMessageDefine("~/AddObject Kernel KernelClass;")) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to add kernel object.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass id = {0, 0, 0, 0};
  if (!SHL_GetObjectDefine(&id, "~/Kernel")) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to get kernel object.\n");
    return 0;
  }
  KCO_KernelObjectId = id;
  return 1;
}

uint32_t KCO_Cleanup() {
  if (!MODULE_DelServiceObject("~/Kernel", SHL_CallMessageDefine)) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to del kernel object.\n");
    return 0;
  }
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(KernelClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(KernelClass, "Create", KernelClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(KernelClass, "Remove", KernelClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(KernelClass, "MethodList", KernelClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Startup", KernelClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(KernelClass, "Cleanup", KernelClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(KernelClass, "FastExit", KernelClass_FastExit, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Exit", KernelClass_Exit, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "SetLogoText", KernelClass_SetLogoText, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "SetLogoBitmap", KernelClass_SetLogoBitmap, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "PlayWave", KernelClass_PlayWave, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "StopWave", KernelClass_StopWave, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "AddModule", KernelClass_AddModule, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "DelModule", KernelClass_DelModule, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Exec", KernelClass_Exec, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Echo", KernelClass_Echo, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Restart", KernelClass_Restart, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Shell", KernelClass_Shell, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Rem", KernelClass_Rem, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Dos", KernelClass_Dos, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Win", KernelClass_Win, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "W9x", KernelClass_W9x, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Wnt", KernelClass_Wnt, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "ModuleDrvList", KernelClass_ModuleDrvList, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "ModuleList", KernelClass_ModuleList, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "ObjectCount", KernelClass_ObjectCount, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "ClassList", KernelClass_ClassList, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Error", KernelClass_Error, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "Type", KernelClass_Type, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "MessageStack", KernelClass_MessageStack, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "MessageLevel", KernelClass_MessageLevel, OBJSYS_LevelUser)
MODULE_METHOD(KernelClass, "MemoryInfo", KernelClass_MemoryInfo, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(KCO_GetKernelClass)
MODULE_EXPORT(KCO_GetKernelObjectId)
MODULE_END_EXPORTS
// The exports of the object system and of the shell that the Kernel object and its glue call.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CreateWords)
MODULE_IMPORT(OBJSYS_FreeWords)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(OBJSYS_GetNumberOfObjects)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(SHL_CreateExecBufferDefine)
MODULE_IMPORT(SHL_AddExecBufferSimulate)
MODULE_IMPORT(SHL_RemoveExecBuffer)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("krnlco", KCO_Startup, nullptr, KCO_Cleanup)
MODULE_PUBLISH_TABLES(KCO_GetModuleTables)
