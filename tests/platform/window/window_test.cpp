// The window layer's message rules: handles that outlive their windows, sends across threads
// (also to a thread that ends), class lifetimes and the order of fetched messages.
#include "platform/window/window.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> seen;
intptr_t Recorder(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == WM_CREATE || message == WM_DESTROY || message >= WM_USER) seen.push_back(message);
  if (message == WM_USER + 7) return (intptr_t)wParam + 1;
  return PLAT_DefWindowProc(window, message, wParam, lParam);
}

const PLAT_WindowClass RecorderClass = {"RecorderClass", 0, Recorder, nullptr, PLAT_CursorArrow, PLAT_NoBackground};

// A hidden child of a hidden top-level window: no screen needed for either's messages.
struct Pair {
  PLAT_Window top = PLAT_CreateWindow(0, "RecorderClass", "top", 0, 0, 0, 8, 8, 0, 0, nullptr);
  PLAT_Window child = PLAT_CreateWindow(0, "RecorderClass", "child", WS_CHILD, 0, 0, 0, 0, top, 0, nullptr);
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PLAT_RegisterClass(&RecorderClass), 1u);
    seen.clear();
  }
  void TearDown() override { PLAT_UnregisterClass("RecorderClass"); }
};

}  // namespace

TEST_F(WindowTest, DestroyedWindowsFailCleanlyAndClassesOutliveTheirWindows) {
  EXPECT_EQ(PLAT_RegisterClass(&RecorderClass), 0u) << "a name is registered once";
  Pair pair;
  ASSERT_TRUE(pair.top && pair.child);
  EXPECT_EQ(PLAT_UnregisterClass("RecorderClass"), 0u) << "windows of the class still exist";
  EXPECT_EQ(PLAT_DestroyWindow(pair.top), 1u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_CREATE, WM_CREATE, WM_DESTROY, WM_DESTROY}))
      << "the parent hears of its end before its children";
  for (PLAT_Window stale : {pair.top, pair.child, (PLAT_Window)0x12345678u}) {
    SCOPED_TRACE(stale);
    EXPECT_FALSE(PLAT_IsWindow(stale));
    EXPECT_EQ(PLAT_SendMessage(stale, WM_USER + 7, 1, 0), 0);
    EXPECT_EQ(PLAT_PostMessage(stale, WM_USER, 0, 0), 0u);
    EXPECT_EQ(PLAT_DestroyWindow(stale), 0u);
  }
  // A new window in the old slot does not answer to the old handle.
  PLAT_Window again = PLAT_CreateWindow(0, "RecorderClass", "again", 0, 0, 0, 8, 8, 0, 0, nullptr);
  EXPECT_NE(again, pair.top);
  EXPECT_FALSE(PLAT_IsWindow(pair.top));
  PLAT_DestroyWindow(again);
}

TEST_F(WindowTest, PostedMessagesComeInOrderAndTheFilterTakesChildren) {
  Pair pair;
  PLAT_Window other = PLAT_CreateWindow(0, "RecorderClass", "other", 0, 0, 0, 8, 8, 0, 0, nullptr);
  PLAT_PostMessage(other, WM_USER + 3, 0, 0);
  PLAT_PostMessage(pair.child, WM_USER + 1, 0, 0);
  PLAT_PostMessage(pair.top, WM_USER + 2, 0, 0);
  PLAT_Message message;
  std::vector<uint32_t> fetched;
  while (PLAT_PeekMessage(&message, pair.top, 1)) fetched.push_back(message.Message);
  EXPECT_EQ(fetched, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
  ASSERT_EQ(PLAT_PeekMessage(&message, 0, 1), 1u);
  EXPECT_EQ(message.Message, WM_USER + 3u) << "the other window's message waited";
  PLAT_PostQuitMessage(5);
  EXPECT_EQ(PLAT_GetMessage(&message, pair.top), 0) << "the quit message ends any fetch";
  EXPECT_EQ(message.WParam, 5u);
  PLAT_DestroyWindow(other);
  PLAT_DestroyWindow(pair.top);
  EXPECT_EQ(PLAT_GetMessage(&message, pair.top), -1) << "a fetch for a window that is gone fails";
}

TEST_F(WindowTest, SendsAcrossThreadsWaitForTheOwnerAndEndWithIt) {
  std::promise<PLAT_Window> made;
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    PLAT_Window window = PLAT_CreateWindow(0, "RecorderClass", "owned", 0, 0, 0, 8, 8, 0, 0, nullptr);
    made.set_value(window);
    PLAT_Message message;
    while (!stop && PLAT_GetMessage(&message, 0) > 0) PLAT_DispatchMessage(&message);
  });
  PLAT_Window window = made.get_future().get();
  EXPECT_EQ(PLAT_SendMessage(window, WM_USER + 7, 41, 0), 42) << "answered by the owning thread";

  // The window goes with its thread.
  stop = true;
  PLAT_PostMessage(window, WM_USER, 0, 0);
  owner.join();
  EXPECT_FALSE(PLAT_IsWindow(window));

  // A send that waits on a thread which ends without fetching returns 0 instead of hanging.
  std::promise<PLAT_Window> made2;
  std::thread silent([&] {
    made2.set_value(PLAT_CreateWindow(0, "RecorderClass", "silent", 0, 0, 0, 8, 8, 0, 0, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ends without fetching
  });
  PLAT_Window quiet = made2.get_future().get();
  auto answer = std::async(std::launch::async, [&] { return PLAT_SendMessage(quiet, WM_USER + 7, 1, 0); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), 0);
  silent.join();
}

// Shutting the video system down with a window still open on the screen (run in a child
// process, which the rest of this program's windows do not share): the thread ends, later
// calls that need video fail instead of touching it, and the process ends without a crash.
TEST(WindowSystemTest, ShutdownWithAWindowOpenEndsVideoAndLaterCallsFail) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PLAT_RegisterClass(&RecorderClass);
        PLAT_Window window = PLAT_CreateWindow(0, "RecorderClass", "open", WS_VISIBLE, 0, 0, 32, 16, 0, 0, nullptr);
        bool before = window && PLAT_WindowSystemAvailable() &&
                      PLAT_DrawTextLine(window, 0, 0, 32, 16, "A", 0xFFFFFF, 0x000000, 0);
        PLAT_ShutdownWindowSystem();
        uint32_t colour = 0;
        bool after = !PLAT_WindowSystemAvailable() &&
                     !PLAT_DrawTextLine(window, 0, 0, 32, 16, "A", 0xFFFFFF, 0x000000, 0) &&
                     !PLAT_ReadWindowPixel(window, 1, 1, &colour) &&
                     !PLAT_CreateWindow(0, "RecorderClass", "late", WS_VISIBLE, 0, 0, 8, 8, 0, 0, nullptr);
        bool destroyed = PLAT_DestroyWindow(window) == 1;
        std::exit(before && after && destroyed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
