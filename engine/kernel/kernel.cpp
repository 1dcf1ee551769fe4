// The kernel process: the cycles of start-up, update loop and clean-up, the exit and restart
// requests, the update nesting limit, the banner and the start record.
#include "kernel/kernel.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include "kernel/script/script.h"
#include "kernel/sysinfo/sysinfo.h"
#include "platform/system/files.h"
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// Written by the main window thread too, when its window closes.
std::atomic<uint32_t> KRN_ExitFlag{0};
std::atomic<uint32_t> KRN_RestartFlag{0};  // set by the Kernel object, possibly from another thread
uint32_t KRN_UpdateDepth = 0;
uint32_t KRN_FirstUpdate = 0;
KRN_ExecuteInfo KRN_Info = {};
volatile std::sig_atomic_t KRN_StopSignal = 0;

// The signals that ask the engine to stop.
const int KRN_StopSignals[] = {SIGINT, SIGTERM};

void KRN_OnStopSignal(int) {
  KRN_StopSignal = 1;
  // A second stop signal, of either kind, ends the process at once, should the stop sequence
  // itself hang.
  for (int stop : KRN_StopSignals) std::signal(stop, SIG_DFL);
}

void KRN_PrintBanner() {
  GUI_PrintColorDefine(3, "\n");
  GUI_PrintColorDefine(3, "Drovik, DVK v5.0\n");
  GUI_PrintColorDefine(3, __DATE__ " " __TIME__ "\n");
  GUI_PrintColorDefine(3, "\n");
  if (char *program = PLAT_GetExecutablePath()) {
    std::string path(program);
    PLAT_FreeBuffer(program);
    if (path.size() > 1023) path.resize(1023);
    GUI_PrintColorDefine(4, path.c_str());
  }
  GUI_PrintColorDefine(4, "\n");
  GUI_PrintColorDefine(4, "Running ");
  GUI_PrintColorDefine(4, "EXE");
  GUI_PrintColorDefine(4, " version for ");
  GUI_PrintColorDefine(4, KRN_GetOsString());
  GUI_PrintColorDefine(4, "\n");
  GUI_PrintColorDefine(0, "[kernel] startup...\n");
}

// Creates or empties the text log of instance 0.
uint32_t KRN_StartInstance() {
  KRN_Info.instanceNr = 0;
  GUI_CloseLog();
  if (FILE_Handle *log = FILE_OpenFile("guilog0.txt", FILE_ModeWrite | FILE_ModeText)) FILE_CloseFile(log);
  return 1;
}

uint32_t KRN_StartBanner() {
  KRN_FirstUpdate = 1;
  KRN_PrintBanner();
  return 1;
}

uint32_t KRN_ClearContext() { return MEM_SetCurrentContext(nullptr); }
uint32_t KRN_PrintCleanup() {
  GUI_PrintColorDefine(0, "\n[kernel] cleanup...\n");
  return 1;
}
// Whether the main window thread of this cycle has been started and not yet told to quit.
uint32_t KRN_MainWindowRunning = 0;
uint32_t KRN_MainWindowUp() {
  KRN_MainWindowRunning = 1;
  return WIN_StartupMainWindow();
}
uint32_t KRN_MainWindowDown() {
  KRN_MainWindowRunning = 0;
  return WIN_CleanupMainWindow();
}

// The steps between the logo window's showing and closing, in order.
uint32_t (*const KRN_StartupSteps[])() = {KRN_ClearContext, FILE_Startup,     KRN_StartInstance,
                                          KRN_StartBanner,  SYSINFO_Startup,  EXT_Startup,
                                          ERR_Startup,      KRN_MainWindowUp, SCRIPT_Startup};
uint32_t (*const KRN_CleanupSteps[])() = {KRN_PrintCleanup, SCRIPT_Cleanup, KRN_MainWindowDown, ERR_Cleanup,
                                          EXT_Cleanup,      GUI_Cleanup,    FILE_Cleanup,       MEM_Cleanup};
}  // namespace

// A printed critical error fails the start-up: the steps after it do not run.
uint32_t KRN_Startup() {
  WIN_CreateStartupPic();
  uint32_t criticals = ERR_GetCriticalCount();
  uint32_t result = 1;
  for (uint32_t (*step)() : KRN_StartupSteps)
    if (!step() || ERR_GetCriticalCount() != criticals) {
      result = 0;
      break;
    }
  WIN_CloseStartupPic();
  return result;
}

uint32_t KRN_Cleanup() {
  WIN_ShowCleanupPic();
  uint32_t result = 1;
  for (uint32_t (*step)() : KRN_CleanupSteps)
    if (!step()) {
      result = 0;
      break;
    }
  // A clean-up that stopped before the main window step leaves the window thread running;
  // it is told to quit and waited for all the same, so that neither a restart, which starts
  // a thread of its own, nor the end of the process finds it still at work.
  if (KRN_MainWindowRunning) KRN_MainWindowDown();
  WIN_CleanupStartupPic();
  return result;
}

uint32_t KRN_Update() {
  if (KRN_StopSignal && !KRN_ExitFlag) KRN_SetKernelExit(1);
  if (KRN_ExitFlag) return 0;
  if (KRN_UpdateDepth >= KRN_MaxUpdateDepth) {
    ERR_PushMessageDefine(
        __FILE__, (uint16_t)__LINE__, "KRN_Update", ERR_Warning, ERR_Administrator,
        ("KRN_Update, Max update rekursion depth " + std::to_string(KRN_MaxUpdateDepth) + " reached.\n").c_str());
    return 0;
  }
  KRN_UpdateDepth++;
  if (KRN_FirstUpdate) {
    GUI_PrintColorDefine(0, "[kernel] update...\n");
    KRN_FirstUpdate = 0;
  }
  EXT_Update();
  KRN_UpdateDepth--;
  return 1;
}

uint32_t KRN_Process() {
  uint32_t result;
  do {
    result = 1;
    KRN_ExitFlag = 0;
    KRN_RestartFlag = 0;
    if (!KRN_Startup()) {
      result = 0;
    } else {
      // The outermost loop runs at most one pass a millisecond: a pass that finished sooner
      // rests for the remainder, so an engine whose modules have little to do does not spin
      // a core, while a pass that paces itself (a frame that waits for the display) never rests.
      const auto minimumPass = std::chrono::milliseconds(1);
      auto passStart = std::chrono::steady_clock::now();
      while (KRN_Update()) {
        auto passEnd = std::chrono::steady_clock::now();
        if (passEnd - passStart < minimumPass) {
          std::this_thread::sleep_until(passStart + minimumPass);
          passStart += minimumPass;
        } else {
          passStart = passEnd;
        }
      }
    }
    if (!KRN_Cleanup()) result = 0;
  } while (KRN_RestartFlag && !KRN_StopSignal);
  // Sound still playing stops, and its thread ends, while the sound library is whole.
  OS_StopWave();
  // The video system ends while the process is still whole, not in its exit handlers, which
  // tear down the libraries below it first.
  PLAT_ShutdownWindowSystem();
  return result;
}

uint32_t KRN_SetKernelExit(uint32_t flag) {
  if (flag) GUI_PrintColorDefine(0, "Shutting down kernel...\n");
  KRN_ExitFlag = flag;
  return 1;
}
uint32_t KRN_GetKernelExit() { return KRN_ExitFlag; }
void KRN_SetKernelExitQuiet() { KRN_ExitFlag = 1; }
uint32_t KRN_SetKernelRestart(uint32_t flag) {
  KRN_RestartFlag = flag;
  return 1;
}
void TOOL_Exit(int32_t exitCode) {
  OS_StopWave();
  std::exit(exitCode);
}
KRN_ExecuteInfo *KRN_GetExecuteInfo() { return &KRN_Info; }
uint32_t KRN_GetInstanceNr() { return KRN_Info.instanceNr; }
uint32_t KRN_IsFirstInstance() { return KRN_Info.previousInstance == nullptr; }
void *KRN_GetProcessInstance() { return KRN_Info.processInstance; }

void KRN_InstallStopSignals() {
  for (int stop : KRN_StopSignals) std::signal(stop, KRN_OnStopSignal);
}

uint32_t KRN_GetMonotonicTime(uint64_t *microseconds) {
  if (microseconds == nullptr) return 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  *microseconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  return 1;
}

uint32_t KRN_IsStopRequested() { return KRN_StopSignal || KRN_ExitFlag ? 1 : 0; }

uint32_t KRN_IsMainThread() { return MEM_IsMainThread() ? 1 : 0; }
