// The "exec" module: the two command lines that have "~/Console" run the resource command files.
#include "modules/exec/exec.h"

#include "kernel/error/error.h"
#include "modules/objsys/root/root.h"
#include "modules/shell/shell.h"
#include "shared/module.h"

namespace {

// Runs the line at the system level from the Root, as the Shell object, through an exec buffer
// of its own: the shell's answer for the line as a whole also says whether its command failed,
// which is the console's and the shell's to report, so only the buffer decides the result.
uint32_t EXEC_RunLine(const char *line) {
  SHL_ExecBuffer buffer = nullptr;
  if (!SHL_CreateExecBuffer(&buffer)) return 0;
  OBJSYS_ObjectIdClass root = OBJSYS_ClearObjectId();
  OBJSYS_GetRootObjectId(&root);
  OBJSYS_ObjectIdClass caller = OBJSYS_IsObjectIdValid(SHL_ShellObjectId) ? SHL_ShellObjectId : root;
  SHL_AddExecBufferSimulate(&buffer, &root, &caller, line, 0, 0, OBJSYS_LevelSystem);
  return SHL_RemoveExecBuffer(&buffer);
}

}  // namespace

uint32_t EXEC_Startup() {
  if (EXEC_RunLine("~/Console/Exec ../../../resource/startup.cmd;")) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to startup file \"../../../resource/startup.cmd\".\n");
  return 0;
}

uint32_t EXEC_Cleanup() {
  if (EXEC_RunLine("~/Console/Exec ../../../resource/cleanup.cmd;")) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to cleanup file \"../../../resource/cleanup.cmd\".\n");
  return 0;
}

namespace {
uint32_t EXEC_ModuleStartup() {
  MODULE_PrintBanner("exec", "startup");
  return EXEC_Startup();
}
uint32_t EXEC_ModuleCleanup() {
  MODULE_PrintBanner("exec", "cleanup");
  return EXEC_Cleanup();
}
}  // namespace

MODULE_NO_EXPORTS
// What the module calls of the object system and the shell.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_GetRootObjectId)
MODULE_IMPORT(SHL_CreateExecBufferDefine)
MODULE_IMPORT(SHL_AddExecBufferSimulate)
MODULE_IMPORT(SHL_RemoveExecBuffer)
MODULE_END_IMPORTS
MODULE_DEFINE("exec", EXEC_ModuleStartup, nullptr, EXEC_ModuleCleanup)
