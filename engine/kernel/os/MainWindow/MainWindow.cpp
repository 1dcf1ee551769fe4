// The main window thread: the frame "Tolvane Engine" with its MDI client and the module
// windows, the activation callbacks, and the window side of the kernel's end.
#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/os/os.h"
#include "kernel/sync/sync.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<PLAT_Window> WIN_MainWindow{0};
std::atomic<PLAT_Window> WIN_ClientWindow{0};
uint32_t WIN_MainMenu = 0;
PLAT_Icon WIN_MainIcon = nullptr;
PLAT_Icon WIN_ChildIcon = nullptr;
std::atomic<uint32_t> WIN_CtrlHeld{0};
std::atomic<uint32_t> WIN_TabHeld{0};

SYNC_ThreadRecord WIN_Thread = {nullptr, 0};

// How far the window thread has come, so that the start-up can wait for the frame and the
// clean-up for the thread's end.
enum : uint32_t { WIN_ThreadNone, WIN_ThreadStarting, WIN_ThreadRunning, WIN_ThreadEnded };
std::mutex WIN_StateLock;
std::condition_variable WIN_StateWake;
uint32_t WIN_ThreadState = WIN_ThreadNone;
// Set once the kernel has told the thread to quit: the kernel stops (or starts its next cycle)
// already, and the thread's end must not set the exit flag, which a thread that ends late would
// otherwise set for the next cycle.
std::atomic<uint32_t> WIN_QuitAsked{0};

// A frame that does not appear within this time is not waited for any longer. A machine loaded
// at several times its core count can take tens of seconds to reach its display, and a module
// that asks for its window before the frame is there goes without one.
constexpr auto WIN_StartupTimeOut = std::chrono::seconds(60);
constexpr auto WIN_CleanupTimeOut = std::chrono::seconds(5);

const char *const WIN_MainClassName = "TolvaneMainClass";
const char *const WIN_ChildClassName = "TolvaneChildClass";

MEM_ArrayClass<WIN_ActivationCallback> &WIN_Callbacks() {
  static MEM_ArrayClass<WIN_ActivationCallback> callbacks;
  return callbacks;
}

void WIN_SetThreadState(uint32_t state) {
  std::lock_guard<std::mutex> lock(WIN_StateLock);
  WIN_ThreadState = state;
  WIN_StateWake.notify_all();
}

// Joins an ended window thread and forgets its record.
void WIN_JoinThread() {
  if (!WIN_Thread.Handle) return;
  uint32_t exitCode = 0;
  SYNC_WaitThread(&WIN_Thread, &exitCode);
  SYNC_RemoveThread(&WIN_Thread);
  WIN_Thread = {nullptr, 0};
  std::lock_guard<std::mutex> lock(WIN_StateLock);
  WIN_ThreadState = WIN_ThreadNone;
}

// Sets the kernel exit flag without the kernel's exit line: the window was closed, or the
// kernel itself told the thread to end (after its stop, or after a failed start-up whose own
// messages say why), so the line would only come after the clean-up's own lines.
// A thread that outlived the clean-up's wait is left behind: the kernel is past its stop, and a
// late end must not stop the next cycle, so such a thread asks nothing.
std::atomic<uint32_t> WIN_LeftBehind{0};
void WIN_AskKernelExit() {
  if (!WIN_LeftBehind) KRN_SetKernelExitQuiet();
}

uint32_t WIN_OnMainCreate(PLAT_Window frame) {
  PLAT_ClientCreateRecord clientCreate = {0, 1};
  PLAT_Window client =
      PLAT_CreateWindow(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES, 0, 0,
                        100, 100, frame, 0, &clientCreate);
  if (!client) {
    ERR_PushMessage(ERR_CriticalError, ERR_Developer, "Failed to create child window.\n");
    return 0;
  }
  WIN_ClientWindow = client;
  PLAT_SetClassBackground(client, 0x000000);
  return 1;
}

intptr_t WIN_MainWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
      return WIN_OnMainCreate(window) ? 0 : -1;
    case WM_ACTIVATE: {
      uint32_t active = (wParam & 0xFFFF) != 0;
      MEM_ReadAccessArrayClass<WIN_ActivationCallback> guard(&WIN_Callbacks(), "WIN_MainWindowProc");
      for (uint32_t i = 0; i < guard.GetCount(); i++) guard[i](active);
      return 0;
    }
    case WM_DESTROY:
      PLAT_PostQuitMessage(0);
      PLAT_DestroyWindow(WIN_ClientWindow);
      WIN_AskKernelExit();
      return 0;
    default:
      return PLAT_DefFrameProc(window, WIN_ClientWindow, message, wParam, lParam);
  }
}

uint32_t WIN_RegisterWindowClass() {
  if (!KRN_IsFirstInstance()) return 1;
  WIN_MainIcon = PLAT_LoadIconFromFile("TolvMain.bmp", 16, 16);
  PLAT_WindowClass mainClass = {WIN_MainClassName, CS_HREDRAW | CS_VREDRAW, WIN_MainWindowProc,
                                WIN_MainIcon,      PLAT_CursorCross,        0x000000};
  if (!PLAT_RegisterClass(&mainClass)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to register main window class.\n");
    return 0;
  }
  WIN_ChildIcon = PLAT_LoadIconFromFile("TolvChild.bmp", 16, 16);
  PLAT_WindowClass childClass = {WIN_ChildClassName, CS_HREDRAW | CS_VREDRAW, WIN_ChildWindowProc,
                                 WIN_ChildIcon,      PLAT_CursorCross,        0x000000};
  if (!PLAT_RegisterClass(&childClass)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to register child window class.\n");
    return 0;
  }
  return 1;
}

uint32_t WIN_CreateWindow() {
  int32_t width = 0, height = 0;
  PLAT_GetScreenSize(&width, &height);
  WIN_MainMenu = PLAT_CreateMenu();
  PLAT_Window frame = PLAT_CreateWindow(WS_EX_CONTROLPARENT, WIN_MainClassName, "Tolvane Engine",
                                        WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_MAXIMIZE | WS_BORDER | WS_SYSMENU,
                                        0, 0, width, height, 0, WIN_MainMenu, nullptr);
  if (!frame) {
    PLAT_DestroyMenu(WIN_MainMenu);
    WIN_MainMenu = 0;
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create main window.\n");
    return 0;
  }
  WIN_MainWindow = frame;
  PLAT_SetFocus(frame);
  return 1;
}

void WIN_UnregisterWindowClass() {
  if (!KRN_IsFirstInstance()) return;
  if (!PLAT_UnregisterClass(WIN_MainClassName)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to unregister main window class.\n");
    return;
  }
  if (WIN_MainIcon) PLAT_DestroyIcon(WIN_MainIcon);
  WIN_MainIcon = nullptr;
  if (!PLAT_UnregisterClass(WIN_ChildClassName)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to unregister child window class.\n");
    return;
  }
  if (WIN_ChildIcon) PLAT_DestroyIcon(WIN_ChildIcon);
  WIN_ChildIcon = nullptr;
}

uint32_t WIN_MainWindowThreadProc(void *) {
  if (!WIN_RegisterWindowClass()) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to register window class.\n");
    WIN_SetThreadState(WIN_ThreadEnded);
    return 0;
  }
  if (!WIN_CreateWindow()) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to create main window.\n");
    WIN_SetThreadState(WIN_ThreadEnded);
    return 0;
  }
  WIN_SetThreadState(WIN_ThreadRunning);
  PLAT_ShowCursor(0);
  // A fetch fails (-1) once the frame is gone, which ends the loop as the quit message does.
  PLAT_Message message;
  while (PLAT_GetMessage(&message, WIN_MainWindow) > 0) {
    if (KRN_GetKernelExit()) break;
    PLAT_TranslateMessage(&message);
    PLAT_DispatchMessage(&message);
  }
  PLAT_DestroyWindow(WIN_MainWindow);
  PLAT_DestroyMenu(WIN_MainMenu);
  WIN_MainMenu = 0;
  WIN_MainWindow = 0;
  WIN_ClientWindow = 0;
  WIN_UnregisterWindowClass();
  if (!WIN_QuitAsked) WIN_AskKernelExit();
  WIN_SetThreadState(WIN_ThreadEnded);
  return 1;
}

// Tells the window thread to quit and waits, at most the given time, for its end; an ended
// thread is joined. The quit is asked for again while the thread waits, since a thread still
// starting has no frame to take it yet. 1 when no thread is left.
uint32_t WIN_StopThread(std::chrono::milliseconds timeOut) {
  if (!WIN_Thread.Handle) return 1;
  WIN_QuitAsked = 1;
  const auto deadline = std::chrono::steady_clock::now() + timeOut;
  auto ended = [] { return WIN_ThreadState == WIN_ThreadEnded || WIN_ThreadState == WIN_ThreadNone; };
  for (;;) {
    // A post to no window would land in the caller's own queue: only a frame is told.
    if (PLAT_Window frame = WIN_MainWindow) PLAT_PostMessage(frame, WM_QUIT, 0, 0);
    std::unique_lock<std::mutex> lock(WIN_StateLock);
    if (WIN_StateWake.wait_for(lock, std::chrono::milliseconds(100), ended)) break;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
  }
  WIN_JoinThread();
  return 1;
}

}  // namespace

uint32_t WIN_StartupMainWindow() {
  // A thread of an earlier cycle is told to quit (again) and ends before the new one starts,
  // so that there is never more than one, and it neither holds the class names nor sets the
  // new cycle's exit flag.
  if (!WIN_StopThread(WIN_CleanupTimeOut)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Main window thread of the last cycle did not end.\n");
    return 0;
  }
  WIN_SetThreadState(WIN_ThreadStarting);
  WIN_QuitAsked = 0;
  WIN_LeftBehind = 0;
  if (!SYNC_CreateThread(&WIN_Thread, WIN_MainWindowThreadProc, 0, nullptr) || !WIN_Thread.Handle) {
    WIN_Thread = {nullptr, 0};
    WIN_SetThreadState(WIN_ThreadNone);
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create thread for main window.\n");
    return 0;
  }
  // The modules that "startup.cmd" loads next ask for their windows at once: wait until the
  // frame is there (or has failed).
  std::unique_lock<std::mutex> lock(WIN_StateLock);
  if (!WIN_StateWake.wait_for(lock, WIN_StartupTimeOut, [] { return WIN_ThreadState != WIN_ThreadStarting; })) {
    lock.unlock();
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Main window not ready, the modules start without it.\n");
  }
  return 1;
}

uint32_t WIN_CleanupMainWindow() {
  if (!WIN_StopThread(WIN_CleanupTimeOut)) WIN_LeftBehind = 1;
  return 1;
}

PLAT_Window WIN_CreateChildWindow(const char *title, uint32_t style, PLAT_WindowProc proc, int32_t x, int32_t y,
                                  int32_t width, int32_t height) {
  PLAT_Window client = WIN_ClientWindow;
  if (!client) return 0;
  PLAT_MdiCreateRecord create = {WIN_ChildClassName, title, KRN_GetProcessInstance(), x, y, width, height, style,
                                 (intptr_t)proc};
  PLAT_Window child = (PLAT_Window)PLAT_SendMessage(client, WM_MDICREATE, 0, (intptr_t)&create);
  if (child) PLAT_SetFocus(child);
  return child;
}

intptr_t WIN_ChildWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE: {
      auto *create = reinterpret_cast<const PLAT_CreateRecord *>(lParam);
      auto *mdi = create ? static_cast<const PLAT_MdiCreateRecord *>(create->CreateParams) : nullptr;
      PLAT_WindowProc proc = mdi ? (PLAT_WindowProc)mdi->Param : nullptr;
      if (proc && proc != WIN_ChildWindowProc) {
        PLAT_SetWindowProc(window, proc);
        PLAT_CallWindowProc(proc, window, message, wParam, lParam);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      if (wParam == VK_CONTROL) WIN_CtrlHeld = 1;
      if (wParam == VK_TAB) WIN_TabHeld = 1;
      if (WIN_CtrlHeld && WIN_TabHeld) PLAT_SendMessage(WIN_ClientWindow, WM_MDINEXT, 0, 0);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_CONTROL) WIN_CtrlHeld = 0;
      if (wParam == VK_TAB) WIN_TabHeld = 0;
      return 0;
    default:
      return PLAT_DefMDIChildProc(window, message, wParam, lParam);
  }
}

PLAT_Window WIN_GetMainWindow() { return WIN_MainWindow; }
PLAT_Window WIN_GetClientWindow() { return WIN_ClientWindow; }

uint32_t WIN_InstallActivationCallback(WIN_ActivationCallback callback) {
  MEM_WriteAccessArrayClass<WIN_ActivationCallback> guard(&WIN_Callbacks(), "WIN_InstallActivationCallback");
  // A null entry could never be called; it is refused like a list that cannot grow.
  if (!callback || !guard.Append(callback)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add callback.\n");
    return 0;
  }
  PLAT_Window frame = WIN_MainWindow;
  if (frame && PLAT_GetForegroundWindow() == frame) callback(1);
  return 1;
}

uint32_t WIN_RemoveActivationCallback(WIN_ActivationCallback callback) {
  MEM_WriteAccessArrayClass<WIN_ActivationCallback> guard(&WIN_Callbacks(), "WIN_RemoveActivationCallback");
  uint32_t index = guard.Find(callback);
  if (index == MEM_NotFound) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Callback not found.\n");
    return 0;
  }
  if (!guard.Delete(index)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to remove activation callback.\n");
    return 0;
  }
  return 1;
}
