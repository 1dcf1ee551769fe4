// The kernel process: life cycle, exit and restart requests, the update loop and the instance.
#pragma once
#include <cstdint>

// The start record, one per process, filled by the process entry.
struct KRN_ExecuteInfo {
  uint32_t instanceNr;
  void *processInstance;
  void *previousInstance;
  const char *commandLine;
  int32_t showFlag;
};

// Nested KRN_Update calls accepted at one time.
enum : uint32_t { KRN_MaxUpdateDepth = 1024 };

uint32_t KRN_Process();
uint32_t KRN_Startup();
uint32_t KRN_Update();
uint32_t KRN_Cleanup();
uint32_t KRN_SetKernelExit(uint32_t flag);
uint32_t KRN_GetKernelExit();
// Sets the exit flag without the exit line: the main window thread's request when its window
// closes or its loop ends, whose cause the user sees already.
void KRN_SetKernelExitQuiet();
uint32_t KRN_SetKernelRestart(uint32_t flag);
[[noreturn]] void TOOL_Exit(int32_t exitCode);
KRN_ExecuteInfo *KRN_GetExecuteInfo();
uint32_t KRN_GetInstanceNr();
uint32_t KRN_IsFirstInstance();
void *KRN_GetProcessInstance();
uint32_t TOOL_ResetInstance();

// SIGINT and SIGTERM end the run the way closing the main window does: the handler only
// notes the request, the next KRN_Update sets the exit flag and the stop sequence runs.
void KRN_InstallStopSignals();

// A monotonic clock of the kernel's own, in microseconds from an arbitrary origin; it runs
// from process start whatever modules are loaded. 1.
uint32_t KRN_GetMonotonicTime(uint64_t *microseconds);
// 1 once the kernel has been asked to stop (its exit flag, or a stop signal not yet seen by
// KRN_Update), so that code which waits can give up.
uint32_t KRN_IsStopRequested();
// 1 on the main thread, the one that starts the kernel and runs its frames; code that runs
// frames of its own (KRN_Update) while it waits does so only there.
uint32_t KRN_IsMainThread();
