// The display modules started in-process as the default project starts them, on SDL's offscreen
// driver: the main window thread, the language with its typed values, "input", "output", "audio"
// and "opengl"; and a stand-in for the input module's context calls that can refuse.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "kernel/extern/extern.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "modules/input/input.h"
#include "modules/isp/module_test.h"
#include "modules/opengl/opengl.h"
#include "modules/opengl/opengl_internal.h"

namespace display_test {

// Context calls that count what the graphics module asks for: one context, "Graphics", with the
// id 7, and a refusal to install it when asked.
struct FakeInput {
  static constexpr uint32_t GraphicsId = 7;
  static inline std::atomic<uint32_t> current{0};
  static inline std::atomic<int> installs{0}, removes{0};
  static inline bool refuseInstall = false;
  static uint32_t Install(const char *name, uint32_t *context) {
    if (refuseInstall || std::string(name) != "Graphics") return 0;
    installs++;
    *context = GraphicsId;
    current = GraphicsId;
    return 1;
  }
  static uint32_t Remove(uint32_t context) {
    removes++;
    return context == GraphicsId;
  }
  static uint32_t SetCurrent(uint32_t context) {
    current = context;
    return 1;
  }
  static void Reset() {
    current = 0;
    installs = removes = 0;
    refuseInstall = false;
  }
  static inline const GFX_InputCalls Calls = {Install, Remove, SetCurrent};
};

// Polls the condition every few milliseconds, for at most the given time.
inline bool WaitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class DisplayTest : public isp_module::IspModuleTest {
 protected:
  void SetUp() override {
    // Every test renders off screen, also where a display is present.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    FakeInput::Reset();
    GFX_SetInputCalls(nullptr);
    GFX_SetPixelFormatFilter(nullptr);
    KRN_SetKernelExit(0);
    ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    ASSERT_NO_FATAL_FAILURE(isp_module::IspModuleTest::SetUp());
    for (const char *name : {"isputil", "input", "output", "audio", "opengl"})
      ASSERT_EQ(Add(name), 1u) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
      EXPECT_EQ(EXT_DelModule(it->c_str(), EXT_ModeStrict), 1u) << *it << capture.text();
    loaded.clear();
    isp_module::IspModuleTest::TearDown();
    WIN_CleanupMainWindow();
    KRN_SetKernelExit(0);
    GFX_SetInputCalls(nullptr);
    GFX_SetPixelFormatFilter(nullptr);
  }
  uint32_t Add(const char *name) {
    const uint32_t added = EXT_AddModule(name, EXT_ModeStrict);
    if (added) loaded.push_back(name);
    return added;
  }
  uint32_t Del(const char *name) {
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
      if (*it == name) {
        loaded.erase(it);
        break;
      }
    return EXT_DelModule(name, EXT_ModeStrict);
  }
  static OBJSYS_ObjectIdClass Graphics() { return Id("~/Output/Graphics"); }
  // The full form of the text evaluated in the graphics object's context.
  static std::string InGraphics(const char *text) { return Eval(text, Graphics()); }
  // A command line from the Root at the level, as a console runs it; what it printed.
  std::string Run(const char *text, uint32_t level = 0) {
    capture.clear();
    SHL_ExecBuffer buffer = nullptr;
    EXPECT_EQ(SHL_CreateExecBuffer(&buffer), 1u);
    SHL_AddExecBufferSimulate(&buffer, nullptr, nullptr, text, 0, 0, level);
    SHL_RemoveExecBuffer(&buffer);
    return capture.text();
  }
  // Opens the output window; its message text when it could not be opened.
  ::testing::AssertionResult Open(const char *name = nullptr) {
    capture.clear();
    if (GFX_SetGfxMode(name)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << capture.text();
  }

  std::vector<std::string> loaded;
};

}  // namespace display_test
