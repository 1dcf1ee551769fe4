// The main window thread: start and stop, module windows, Ctrl+Tab, activation callbacks
// and the kernel's exit flag.
#include "os_test.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include <atomic>

using namespace ostest;

namespace {

// Starts the window thread with a cleared exit flag and stops it at the end.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The end of an earlier window thread leaves the flag at 1, so it is cleared before each start
    // and again after the clean-up.
    KRN_SetKernelExit(0);
    ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    ASSERT_NE(WIN_GetMainWindow(), 0u);
  }
  void TearDown() override {
    WIN_CleanupMainWindow();
    KRN_SetKernelExit(0);
  }
};

// Filled by ModuleProc and read by the test. The counters and the flag are atomic because the
// procedure runs on the window thread; testThread is set before a window is created, and
// createParams is read after the creating call has returned.
struct ModuleWindowLog {
  std::atomic<int> creates{0};
  std::atomic<int> userMessages{0};
  std::atomic<bool> onOtherThread{false};
  std::thread::id testThread;
  void *createParams = nullptr;
};
ModuleWindowLog moduleLog;

intptr_t ModuleProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_CREATE) {
    moduleLog.creates++;
    // For WM_CREATE, lParam points to the creation record; its CreateParams leads on to the MDI
    // record that the test examines. Returning 0 lets the creation go on.
    moduleLog.createParams = reinterpret_cast<PLAT_CreateRecord *>(lParam)->CreateParams;
    return 0;
  }
  if (message == WM_USER + 1) {
    moduleLog.userMessages++;
    moduleLog.onOtherThread = std::this_thread::get_id() != moduleLog.testThread;
    // The doubled value travels back to the sender, which proves that this procedure answered and
    // not a default one.
    return (intptr_t)wParam * 2;
  }
  return WIN_ChildWindowProc(window, message, wParam, lParam);
}

// Global and never reset by the callback, so a test sets them to zero itself before counting.
std::atomic<int> activeCalls{0}, inactiveCalls{0};
uint32_t CountActivation(uint32_t active) {
  (active ? activeCalls : inactiveCalls)++;
  return 0;
}

}  // namespace

TEST(MainWindowCycle, StartsAndStopsTwiceInOneProcess) {
  // Has to come before the first start: a module window needs the client window as its parent.
  EXPECT_EQ(WIN_CreateChildWindow("early", WS_CHILD, ModuleProc, 0, 0, 0, 0), 0u) << "no client window yet";
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    // The first pass ends with the flag at 1, which would otherwise still be set when the second
    // one checks it after the start.
    KRN_SetKernelExit(0);
    ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    PLAT_Window frame = WIN_GetMainWindow();
    ASSERT_NE(frame, 0u) << "the start-up waits for the frame";
    EXPECT_NE(WIN_GetClientWindow(), 0u);
    char title[64];
    PLAT_GetWindowText(frame, title, sizeof title);
    EXPECT_STREQ(title, "Tolvane Engine");
    int32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    // Only the size is wanted, so the position pointers are null.
    PLAT_GetWindowRect(frame, nullptr, nullptr, &width, &height);
    PLAT_GetScreenSize(&screenWidth, &screenHeight);
    EXPECT_EQ(width, screenWidth);
    EXPECT_EQ(height, screenHeight);
    EXPECT_EQ(KRN_GetKernelExit(), 0u);

    EXPECT_EQ(WIN_CleanupMainWindow(), 1u);
    EXPECT_EQ(WIN_GetMainWindow(), 0u);
    EXPECT_FALSE(PLAT_IsWindow(frame));
    EXPECT_EQ(KRN_GetKernelExit(), 1u) << "the thread's end asks the kernel to exit";
    // The classes are gone: their names can be taken again.
    EXPECT_EQ(PLAT_UnregisterClass("TolvaneMainClass"), 0u);
    EXPECT_EQ(PLAT_UnregisterClass("TolvaneChildClass"), 0u);
  }
  KRN_SetKernelExit(0);
}

TEST_F(MainWindowTest, ChildWindowRunsModuleProcedureOnWindowThread) {
  // Must be set before messages are sent, as ModuleProc compares its own thread with this one.
  moduleLog.testThread = std::this_thread::get_id();
  struct Case {
    const char *title;
    uint32_t style;
    int32_t x, y, width, height;
  } cases[] = {
      {"Text Window", WS_CHILD | WS_VISIBLE, 10, 20, 160, 120},
      {"WinSock TCP/IP Menu Name", WS_CHILD, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    // The log is global and other tests create windows too, so only the increase is checked.
    int before = moduleLog.creates;
    PLAT_Window child = WIN_CreateChildWindow(c.title, c.style, ModuleProc, c.x, c.y, c.width, c.height);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(moduleLog.creates, before + 1) << "the module's procedure sees its creation message";
    // The module's procedure is passed through two records: the creation record points to this MDI
    // record, whose Param holds the procedure.
    auto *mdi = static_cast<PLAT_MdiCreateRecord *>(moduleLog.createParams);
    ASSERT_NE(mdi, nullptr);
    EXPECT_EQ((PLAT_WindowProc)mdi->Param, (PLAT_WindowProc)ModuleProc);
    EXPECT_EQ(PLAT_GetParent(child), WIN_GetClientWindow());
    // Holds for both cases, so even the window created without WS_VISIBLE gets the focus.
    EXPECT_EQ(PLAT_GetFocus(), child);
    // Sending waits for the answer, 21 * 2 = 42, so onOtherThread is already written when the next
    // line reads it.
    EXPECT_EQ(PLAT_SendMessage(child, WM_USER + 1, 21, 0), 42) << "later messages reach the module's procedure";
    EXPECT_TRUE(moduleLog.onOtherThread);
    char title[64];
    PLAT_GetWindowText(child, title, sizeof title);
    EXPECT_STREQ(title, c.title);
    EXPECT_EQ(PLAT_DestroyWindow(child), 1u) << "a module destroys its window from its own thread";
    EXPECT_FALSE(PLAT_IsWindow(child));
  }
}

TEST_F(MainWindowTest, CtrlTabCyclesModuleWindowsWhileBothKeysAreHeld) {
  PLAT_Window first = WIN_CreateChildWindow("first", WS_CHILD | WS_VISIBLE, ModuleProc, 0, 0, 64, 64);
  PLAT_Window second = WIN_CreateChildWindow("second", WS_CHILD | WS_VISIBLE, ModuleProc, 70, 0, 64, 64);
  ASSERT_TRUE(first && second);
  // The window created last has the focus, which fixes the starting point of the cycle: second,
  // first, second.
  ASSERT_EQ(PLAT_GetFocus(), second);
  PLAT_PushWindowEvent(second, PLAT_EventKeyDown, VK_CONTROL);
  PLAT_PushWindowEvent(second, PLAT_EventKeyDown, VK_TAB);
  // Pushed events are handled on the window thread, so the change of focus is waited for and not
  // read at once.
  EXPECT_TRUE(WaitFor([&] { return PLAT_GetFocus() == first; }));
  PLAT_PushWindowEvent(first, PLAT_EventKeyDown, VK_TAB);  // key repeat while both are held
  EXPECT_TRUE(WaitFor([&] { return PLAT_GetFocus() == second; }));
  // Both keys are released before Tab is pressed again, so the next press tests Tab without Ctrl.
  PLAT_PushWindowEvent(second, PLAT_EventKeyUp, VK_TAB);
  PLAT_PushWindowEvent(second, PLAT_EventKeyUp, VK_CONTROL);
  PLAT_PushWindowEvent(second, PLAT_EventKeyDown, VK_TAB);
  // Here the wait is expected to run out: the focus has to stay on the second window for the full
  // 300 ms.
  EXPECT_FALSE(WaitFor([&] { return PLAT_GetFocus() != second; }, std::chrono::milliseconds(300)))
      << "Tab alone does not cycle";
  PLAT_PushWindowEvent(second, PLAT_EventKeyUp, VK_TAB);
  PLAT_DestroyWindow(first);
  PLAT_DestroyWindow(second);
}

TEST_F(MainWindowTest, ActivationCallbacksFollowTheFramesFocus) {
  PLAT_Window frame = WIN_GetMainWindow();
  // The frame is moved out of the foreground first, since installing a callback while it is in
  // front calls it immediately.
  PLAT_PushWindowEvent(frame, PLAT_EventFocusLost, 0);
  ASSERT_TRUE(WaitFor([] { return PLAT_GetForegroundWindow() == 0; }));
  // Reset only once the loss of focus has been seen, so that the counts start from a settled
  // state.
  activeCalls = inactiveCalls = 0;

  // Installed twice while another window is in front: nothing is called yet.
  ASSERT_EQ(WIN_InstallActivationCallback(CountActivation), 1u);
  ASSERT_EQ(WIN_InstallActivationCallback(CountActivation), 1u);
  EXPECT_EQ(activeCalls, 0);
  PLAT_PushWindowEvent(frame, PLAT_EventFocusGained, 0);
  EXPECT_TRUE(WaitFor([] { return activeCalls == 2; })) << "called once per installation";

  // Installing while the frame is in front calls the new callback at once.
  ASSERT_EQ(WIN_InstallActivationCallback(CountActivation), 1u);
  // Only the new entry is called, giving 2 + 1 = 3; calling all three entries would give 5.
  EXPECT_EQ(activeCalls, 3);

  // One removal takes out one entry.
  EXPECT_EQ(WIN_RemoveActivationCallback(CountActivation), 1u);
  EXPECT_EQ(WIN_RemoveActivationCallback(CountActivation), 1u);
  PLAT_PushWindowEvent(frame, PLAT_EventFocusLost, 0);
  // Three installations less two removals leave one entry, hence one call.
  EXPECT_TRUE(WaitFor([] { return inactiveCalls == 1; }));
  // Takes out the last entry, so the next removal finds nothing and has to report it.
  EXPECT_EQ(WIN_RemoveActivationCallback(CountActivation), 1u);

  Capture capture;
  EXPECT_EQ(WIN_RemoveActivationCallback(CountActivation), 0u);
  EXPECT_TRUE(capture.Contains("Error, Developer, Callback not found.\n")) << capture.Text();
  EXPECT_EQ(WIN_InstallActivationCallback(nullptr), 0u);
  EXPECT_TRUE(capture.Contains("Failed to add callback.\n"));
}

TEST(MainWindowClose, ClosingTheFrameEndsTheKernelLoop) {
  struct Case {
    const char *name;
    uint32_t event;
  } cases[] = {{"close button", PLAT_EventClose}, {"session quit", PLAT_EventQuit}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KRN_SetKernelExit(0);
    ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    PLAT_Window frame = WIN_GetMainWindow();
    ASSERT_NE(frame, 0u);
    ASSERT_EQ(PLAT_PushWindowEvent(frame, c.event, 0), 1u);
    // The window thread ends on its own here, without WIN_CleanupMainWindow, so both the exit flag
    // and the frame are polled before the handle is checked.
    EXPECT_TRUE(WaitFor([] { return KRN_GetKernelExit() == 1 && WIN_GetMainWindow() == 0; }));
    EXPECT_FALSE(PLAT_IsWindow(frame));
    // The clean-up is still called after the thread has ended by itself, and succeeds; the next
    // pass then starts afresh.
    EXPECT_EQ(WIN_CleanupMainWindow(), 1u);
  }
  KRN_SetKernelExit(0);
}
