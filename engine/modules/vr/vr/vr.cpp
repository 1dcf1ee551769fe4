// The "vr" module: the object ~/Vr, made at start-up and deleted at clean-up, and the exports of the String value type.
#include "modules/vr/vr/vr.h"

#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"

namespace {

const char VR_ObjectName[] = "Vr";
OBJSYS_ObjectIdClass VR_ObjectId{};

}  // namespace

uint32_t VR_Startup() {
  if (!SHL_CallMessageDefine("~/AddObject Vr BaseClass;")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "VR_Startup, Failed to add vr object.\n");
    return 0;
  }
  if (!SHL_GetObjectDefine(&VR_ObjectId, "~/Vr")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "VR_Startup, Failed to get vr object.\n");
    return 0;
  }
  return 1;
}

// A ~/Vr that a user deleted already counts as deleted.
uint32_t VR_Cleanup() {
  const uint32_t deleted = MODULE_DelServiceObject((std::string("~/") + VR_ObjectName).c_str(), SHL_CallMessageDefine);
  VR_ObjectId = OBJSYS_ClearObjectId();
  if (deleted) return 1;
  ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "VR_Cleanup, Failed to delete vr object.\n");
  return 0;
}

const OBJSYS_ObjectIdClass *VR_GetObjectId() { return &VR_ObjectId; }

MODULE_BEGIN_CLASSES
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(ISP_GetString)
MODULE_EXPORT(ISP_SetString)
MODULE_EXPORT(ISP_CompGetString)
MODULE_EXPORT(ISP_CompSetString)
MODULE_EXPORT(ISP_CompString)
MODULE_END_EXPORTS
// What the module calls of the shell and the language.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_StaticExpression)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_FreeFullExpressionDefine)
MODULE_IMPORT(ISP_StringDup)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("vr", VR_Startup, nullptr, VR_Cleanup)
MODULE_PUBLISH_TABLES(VR_GetModuleTables)
