// The Kernel object's commands: object life cycle, exit and restart, logo, wave, modules, command
// files, echo, the command interpreter, operating-system lines and user messages.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/listing/listing.h"
#include "kernel/extern/extern.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include "kernel/script/script.h"
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/tool/tool.h"
#include "modules/krnlco/call.h"
#include "modules/krnlco/krnlco.h"
#include "modules/krnlco/krnlco_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/method/method.h"
#include "modules/shell/shell.h"

namespace {

std::string Quoted(const char *text) { return std::string("\"") + text + "\""; }

// Runs the text and a final ";" as shell command lines from the Root object, as the Shell object,
// at the caller's own level, so that the line reaches only what the caller may call itself.
uint32_t RunCommandLine(const KCO_Call &call) {
  const std::string line = std::string(call.Text()) + ";";
  SHL_ExecBuffer buffer = nullptr;
  if (!SHL_CreateExecBufferDefine(&buffer, __FILE__, (uint16_t)__LINE__)) return 1;
  OBJSYS_ObjectIdClass shell = SHL_ShellObjectId;
  SHL_AddExecBufferSimulate(&buffer, nullptr, &shell, line.c_str(), 0, 0, OBJSYS_GetBlockLevel(call.block));
  SHL_RemoveExecBuffer(&buffer);
  return 1;
}

// The operating-system commands run their line only when the kernel's code is one of theirs.
uint32_t RunOnOs(const KCO_Call &call, const char *method, uint32_t first, uint32_t second) {
  if (!call.RefuseRemote(method)) return 0;
  const uint32_t os = KRN_GetOs();
  if (os != first && os != second) return 1;
  return RunCommandLine(call);
}

}  // namespace

uint32_t KernelClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord),
                             "KernelClass_Create, Insufficient memory for object.\n");
}

uint32_t KernelClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t KernelClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t KernelClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

uint32_t KernelClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

uint32_t KernelClass_FastExit(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("FastExit")) return 0;
  // Ends at once without the stop sequence. The process's static objects are not destroyed:
  // the main window thread may still be drawing with them. The text log is closed after every
  // print, so only the standard streams need flushing.
  std::fflush(nullptr);
  std::_Exit(0);
}

uint32_t KernelClass_Exit(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("Exit")) return 0;
  KRN_SetKernelExit(1);
  return 1;
}

uint32_t KernelClass_SetLogoText(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  OS_SetLogoText(call.Text());
  return 1;
}

uint32_t KernelClass_SetLogoBitmap(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  OS_SetLogoBitmap(call.Text());
  return 1;
}

uint32_t KernelClass_PlayWave(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  const OBJSYS_Words words(call.block);
  if (!words.IsValid()) return 0;
  if (words.Count() < 1 || words.Count() > 2) {
    call.Reply("Usage: PlayWave WaveFile.wav [Loop]\n");
    return 1;
  }
  const uint32_t loop = words.Count() == 2 && std::string(words[1]) == "True" ? 1 : 0;
  OS_PlayWave(words[0], loop);
  return 1;
}

uint32_t KernelClass_StopWave(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *) {
  OS_StopWave();
  return 1;
}

uint32_t KernelClass_AddModule(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("AddModule")) return 0;
  const OBJSYS_Words words(call.block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    call.Reply("Usage: AddModule ModuleName\n");
    return 1;
  }
  if (!EXT_AddModule(words[0], EXT_ModeStrict)) {
    ERR_PushMessage(ERR_Error, ERR_User, ("Failed to add module " + Quoted(words[0]) + ".\n").c_str());
    return 0;
  }
  return 1;
}

uint32_t KernelClass_DelModule(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("DelModule")) return 0;
  const OBJSYS_Words words(call.block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    call.Reply("Usage: DelModule ModuleName\n");
    return 1;
  }
  if (!EXT_DelModule(words[0], EXT_ModeStrict)) {
    ERR_PushMessage(ERR_Error, ERR_User, ("Failed to del module " + Quoted(words[0]) + ".\n").c_str());
    return 0;
  }
  return 1;
}

uint32_t KernelClass_Exec(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("Exec")) return 0;
  const OBJSYS_Words words(call.block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    call.Reply("usage: Exec ScriptFile\n");
    return 1;
  }
  if (!SCRIPT_ExecMessageFile(words[0])) {
    ERR_PushMessage(ERR_Error, ERR_User, ("Failed to exec " + Quoted(words[0]) + ".\n").c_str());
    return 0;
  }
  return 1;
}

uint32_t KernelClass_Echo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  GUI_PrintColorDefine(0, (std::string(call.Text()) + "\n").c_str());
  return 1;
}

uint32_t KernelClass_Restart(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("Restart")) return 0;
  KRN_SetKernelRestart(1);
  KRN_SetKernelExit(1);
  return 1;
}

// Starts the user's command interpreter and waits until it ends.
uint32_t KernelClass_Shell(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  if (!call.RefuseRemote("Shell")) return 0;
  const char *program = TOOL_GetEnv("SHELL");
  if (program == nullptr || program[0] == 0) program = "/bin/sh";
  if (!TOOL_SysExec(program, program)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to spawn shell.\n");
    return 0;
  }
  return 1;
}

uint32_t KernelClass_Rem(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}

uint32_t KernelClass_Dos(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return RunOnOs(KCO_Call{object, source, classRecord, block}, "Dos", KRN_OsDos, KRN_OsDos);
}

uint32_t KernelClass_Win(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return RunOnOs(KCO_Call{object, source, classRecord, block}, "Win", KRN_OsWin9x, KRN_OsWinNt);
}

uint32_t KernelClass_W9x(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return RunOnOs(KCO_Call{object, source, classRecord, block}, "W9x", KRN_OsWin9x, KRN_OsWin9x);
}

uint32_t KernelClass_Wnt(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return RunOnOs(KCO_Call{object, source, classRecord, block}, "Wnt", KRN_OsWinNt, KRN_OsWinNt);
}

uint32_t KernelClass_Error(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  ERR_PushMessage(ERR_Error, ERR_User, (std::string(call.Text()) + "\n").c_str());
  return 1;
}
