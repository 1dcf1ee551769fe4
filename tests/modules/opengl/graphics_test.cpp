// The graphics object "~/Output/Graphics": its members before and while the output window is
// open, the window's close box and focus, the module's start-up failures and its records.
#include <cstring>
#include <string>

#include "display_test.h"
#include "modules/objsys/classes/classes.h"
#include "support/objsys_setup.h"

namespace display_test {
namespace {

std::string Pair(int32_t a, int32_t b) { return "List[" + std::to_string(a) + "," + std::to_string(b) + "]"; }

TEST_F(DisplayTest, ResolutionIsTheDefaultBeforeTheWindowAndTheClientSizeWhileItIsOpen) {
  EXPECT_EQ(InGraphics("GetResolution[]"), "List[800,600]");
  const std::string size = InGraphics("GetSize[]");
  ASSERT_TRUE(Open()) << capture.text();
  PLAT_DesktopMode desktop;
  ASSERT_EQ(PLAT_GlGetDesktopMode(&desktop), 1u);
  EXPECT_EQ(InGraphics("GetResolution[]"), Pair(desktop.Width, desktop.Height));

  // Writing it resizes the client area; the size message stores what the window got.
  EXPECT_EQ(InGraphics("SetResolution[{640, 480}]"), "List[640,480]");
  int32_t width = 0, height = 0;
  EXPECT_TRUE(WaitFor([&] {
    return PLAT_GlGetDrawableSize(GFX_GetDeviceContext(), &width, &height) && width == 640 && height == 480;
  })) << width
      << " x " << height;
  // The setter stores the values at once; the size message then brings the physical size.
  EXPECT_EQ(InGraphics("GetResolution[]"), "List[640,480]");
  GFX_ModeInfo mode{};
  const double sizeX = 640 * (desktop.WidthMm * 0.001) / desktop.Width;
  EXPECT_TRUE(WaitFor([&] { return GFX_GetModeInfo(&mode) && mode.sizeX == sizeX; })) << mode.sizeX;
  EXPECT_EQ(mode.width, 640);
  EXPECT_EQ(mode.height, 480);

  // "Size" takes anything and keeps what the window says.
  const std::string physical = InGraphics("GetSize[]");
  EXPECT_NE(physical, size);
  EXPECT_EQ(InGraphics("SetSize[\"x\"]"), "\"x\"");
  EXPECT_EQ(InGraphics("SetSize[{1, 2}]"), "List[1,2]");
  EXPECT_EQ(InGraphics("GetSize[]"), physical);
}

TEST_F(DisplayTest, NameAndMaximizedOnlyStoreWithoutAWindowAndReachAnOpenOne) {
  EXPECT_EQ(InGraphics("SetMaximized[True]"), "True");
  EXPECT_EQ(InGraphics("SetViewPortName[\"First\"]"), "\"First\"");
  ASSERT_TRUE(Open()) << capture.text();
  EXPECT_TRUE(capture.contains("Outputwindow \"First\" opened\n")) << capture.text();
  const PLAT_Window window = GFX_State.Window;
  char title[64];
  PLAT_GetWindowText(window, title, sizeof title);
  EXPECT_STREQ(title, "First");
  EXPECT_EQ(InGraphics("SetViewPortName[\"Renamed\"]"), "\"Renamed\"");
  PLAT_GetWindowText(window, title, sizeof title);
  EXPECT_STREQ(title, "Renamed");
  uint32_t style = 0;
  EXPECT_EQ(InGraphics("SetMaximized[False]"), "False");
  ASSERT_EQ(PLAT_GetWindowStyle(window, &style), 1u);
  EXPECT_EQ(style & WS_MAXIMIZE, 0u);
  EXPECT_EQ(InGraphics("SetMaximized[True]"), "True");
  ASSERT_EQ(PLAT_GetWindowStyle(window, &style), 1u);
  EXPECT_NE(style & WS_MAXIMIZE, 0u);
  EXPECT_EQ(InGraphics("GetMaximized[]"), "True");
}

// Events pushed as the window system would deliver them: the close box changes nothing, the
// keyboard focus makes "Graphics" the current input context and its loss leaves none.
TEST_F(DisplayTest, TheCloseBoxIsIgnoredAndTheFocusSetsTheGraphicsContext) {
  const INP_Context graphics = INP_GetContext("Graphics");
  ASSERT_NE(graphics, INP_NoContext);
  INP_SetCurrentContext(INP_NoContext);
  ASSERT_TRUE(Open()) << capture.text();
  const PLAT_Window window = GFX_State.Window;
  EXPECT_TRUE(WaitFor([&] { return INP_GetCurrentContext() == graphics; })) << "focused when made";
  ASSERT_EQ(PLAT_PushWindowEvent(window, PLAT_EventClose, 0), 1u);
  ASSERT_EQ(PLAT_PushWindowEvent(window, PLAT_EventFocusLost, 0), 1u);
  EXPECT_TRUE(WaitFor([] { return INP_GetCurrentContext() == INP_NoContext; }));
  // The close request was handled before the focus change that followed it.
  EXPECT_TRUE(PLAT_IsWindow(window));
  GFX_ModeInfo mode{};
  EXPECT_EQ(GFX_GetModeInfo(&mode), 1u);
  ASSERT_EQ(PLAT_PushWindowEvent(window, PLAT_EventFocusGained, 0), 1u);
  EXPECT_TRUE(WaitFor([&] { return INP_GetCurrentContext() == graphics; }));
  EXPECT_TRUE(PLAT_IsWindow(window));
}

// A start-up that fails leaves neither the object nor the class behind.
TEST_F(DisplayTest, AFailedStartupLeavesNothingBehind) {
  struct Case {
    const char *name;
    bool withoutOutput;
    const char *message;
  } cases[] = {
      {"no output object", true, "Critical error, Administrator, GFX_Startup, Failed to get output object.\n"},
      {"context refused", false, "Error, Administrator, GFX_Startup, Failed to install input context.\n"},
  };
  ASSERT_EQ(Del("opengl"), 1u) << capture.text();
  GFX_SetInputCalls(&FakeInput::Calls);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withoutOutput) {
      ASSERT_EQ(Del("audio"), 1u);
      ASSERT_EQ(Del("output"), 1u);
    }
    FakeInput::Reset();
    FakeInput::refuseInstall = !c.withoutOutput;
    capture.clear();
    EXPECT_EQ(Add("opengl"), 0u);
    EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(Graphics()));
    EXPECT_EQ(ObjsysClass("GraphicsClass"), nullptr);
    EXPECT_EQ(FakeInput::installs, 0) << "no context stays installed";
    FakeInput::refuseInstall = false;
    KRN_SetKernelExit(0);
    if (c.withoutOutput) {
      ASSERT_EQ(Add("output"), 1u);
      ASSERT_EQ(Add("audio"), 1u);
    }
    // The next start-up installs the context once and its clean-up removes it.
    ASSERT_EQ(Add("opengl"), 1u) << capture.text();
    ASSERT_EQ(Del("opengl"), 1u) << capture.text();
    EXPECT_EQ(FakeInput::installs, 1);
    EXPECT_EQ(FakeInput::removes, 1);
  }
  GFX_SetInputCalls(nullptr);
  ASSERT_EQ(Add("opengl"), 1u) << capture.text();
}

TEST_F(DisplayTest, TheModuleRegistersItsClassMethodsAndExportsInTableOrder) {
  const MODULE_ClassGlueRecord *tables = GFX_GetModuleTables();
  const char *exports[] = {"GFX_Update",      "GFX_SetGfxMode",  "GFX_RestoreGfxMode", "GFX_TestScreen",
                           "GFX_SwapBuffers", "GFX_GetModeInfo", "GFX_ErrorReport",    "GFX_GetDeviceContext"};
  ASSERT_EQ(tables->exportCount, std::size(exports));
  for (uint32_t i = 0; i < tables->exportCount; i++) {
    EXPECT_STREQ(tables->exports[i].name, exports[i]);
    EXPECT_EQ(EXT_GetSymbol(exports[i]), tables->exports[i].address) << exports[i];
    EXT_FreeSymbol(exports[i]);
  }
  OBJSYS_ClassRecord *record = ObjsysClass("GraphicsClass");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->parent, nullptr);
  EXPECT_STREQ(record->parent->name, "IspInterfaceClass");
  const struct {
    const char *name;
    uint32_t level;
  } methods[] = {{"Create", 0},         {"Remove", 0},      {"MethodList", 1}, {"Startup", 0},     {"SetGfxMode", 1},
                 {"RestoreGfxMode", 1}, {"SwapBuffers", 1}, {"TestScreen", 1}, {"GetModeInfo", 1}, {"GlGet", 1}};
  EXPECT_EQ(record->methodCount, std::size(methods));
  for (const auto &m : methods) {
    OBJSYS_MethodPair *pair = nullptr;
    ASSERT_EQ(OBJSYS_GetMethod(record, m.name, &pair), 1u) << m.name;
    EXPECT_EQ(pair->level, m.level) << m.name;
  }
  EXPECT_EQ(GFX_Update(), 1u);
}

}  // namespace
}  // namespace display_test
