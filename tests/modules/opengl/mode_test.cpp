// The graphics mode on the offscreen driver: the pixel-format search over the requests, the
// calls that need the window before it opens and after it closes, the test picture read back,
// a second opening, the mode report and copies of the record while the window is resized.
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display_test.h"

namespace display_test {
namespace {

// The rows the search asked about, and those it may take.
std::vector<uint32_t> askedRows;
uint32_t takeFrom = 0;
uint32_t TakeFromRow(uint32_t row, const PLAT_PixelFormat *) {
  askedRows.push_back(row);
  return row >= takeFrom;
}

// The one OpenGL window of the process is gone and every call that needs it says so.
void ExpectNothingOpen(PrintCapture &capture) {
  capture.clear();
  GFX_ModeInfo mode{};
  std::memset(&mode, 0x5A, sizeof mode);
  EXPECT_EQ(GFX_GetModeInfo(&mode), 0u);
  EXPECT_EQ((uint8_t)mode.description[0], 0x5Au) << "the record stays untouched";
  EXPECT_EQ(GFX_SwapBuffers(), 0u);
  EXPECT_EQ(GFX_TestScreen(), 0u);
  EXPECT_EQ(countOf(capture.text(), "Error, User, OpenGL output window not created.\n"), 3) << capture.text();
  EXPECT_EQ(GFX_GetDeviceContext(), 0u);
  EXPECT_EQ(GFX_State.WindowCreated, 0u);
}

// On llvmpipe the first five requests (a 32-bit depth buffer with a stencil buffer) give no
// context; the sixth (24-bit colour, 16-bit depth, stencil) does.
TEST_F(DisplayTest, ThePixelFormatSearchTakesTheFirstRowThatIsTaken) {
  struct Case {
    uint32_t takeFrom;
    const char *printed;
  } cases[] = {
      {0, " Pixelformat:\n  24/0 Bits Color/Alpha (8880)\n  24 Bits Depth\n  8 Bits Stencil\n  0 Bits Accum\n"},
      {7, " Pixelformat:\n  32/8 Bits Color/Alpha (8888)\n  32 Bits Depth\n  0 Bits Stencil\n  0 Bits Accum\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.takeFrom);
    askedRows.clear();
    takeFrom = c.takeFrom;
    GFX_SetPixelFormatFilter(TakeFromRow);
    ASSERT_TRUE(Open()) << capture.text();
    EXPECT_TRUE(capture.contains(c.printed)) << capture.text();
    EXPECT_EQ(askedRows.back(), std::max(5u, c.takeFrom)) << "the search ends at the first row taken";
    EXPECT_EQ(askedRows.front(), 5u) << "rows without a context are never offered";
    EXPECT_EQ(GFX_RestoreGfxMode(), 1u) << capture.text();
  }

  // No row taken: nothing stays open, and the message names the renderer that was refused.
  askedRows.clear();
  takeFrom = 99;
  EXPECT_FALSE(Open());
  EXPECT_EQ(askedRows.size(), 8u);
  EXPECT_TRUE(capture.contains("Error, User, No pixel format of the requests is taken for the renderer \"llvmpipe"))
      << capture.text();
  EXPECT_TRUE(capture.contains("Outputwindow \"Graphics\" opened\n"));
  ExpectNothingOpen(capture);
  GFX_SetPixelFormatFilter(nullptr);
  ASSERT_TRUE(Open()) << "the next opening starts afresh";
}

TEST_F(DisplayTest, WithNothingOpenTheWindowCallsSaySoAndRestoreOnlyWarns) {
  ExpectNothingOpen(capture);
  capture.clear();
  EXPECT_EQ(GFX_RestoreGfxMode(), 1u);
  EXPECT_EQ(capture.text(),
            "Warning, User, No rendering context to delete.\n"
            "Warning, User, No OpenGL output window to destory.\n");
  ASSERT_TRUE(Open()) << capture.text();
  EXPECT_NE(GFX_GetDeviceContext(), 0u);
  capture.clear();
  EXPECT_EQ(GFX_RestoreGfxMode(), 1u);
  EXPECT_EQ(capture.text(), "Destroying \"Graphics\" window\n");
  ExpectNothingOpen(capture);
}

// The picture read back from the back buffer at the four corners of the viewport; OpenGL's rows
// count from the bottom.
TEST_F(DisplayTest, TheTestScreenIsAGradientBetweenItsFourCornerColours) {
  ASSERT_TRUE(Open()) << capture.text();
  EXPECT_EQ(InGraphics("SetResolution[{320, 200}]"), "List[320,200]");
  ASSERT_TRUE(WaitFor([] { return InGraphics("GetResolution[]") == "List[320,200]"; }));
  EXPECT_EQ(Run("~/Output/Graphics/TestScreen;", 1), "");
  glReadBuffer(GL_BACK);
  struct Corner {
    const char *name;
    int32_t x, y;
    uint8_t r, g, b;
  } corners[] = {
      {"top left", 0, 199, 255, 255, 255},
      {"bottom left", 0, 0, 255, 0, 0},
      {"bottom right", 319, 0, 0, 255, 0},
      {"top right", 319, 199, 0, 0, 255},
  };
  for (const Corner &c : corners) {
    uint8_t pixel[4] = {};
    glReadPixels(c.x, c.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(pixel[0], c.r, 4);
    EXPECT_NEAR(pixel[1], c.g, 4);
    EXPECT_NEAR(pixel[2], c.b, 4);
    EXPECT_EQ(pixel[3], 255);
  }
  // The middle of the window mixes all four.
  uint8_t middle[4] = {};
  glReadPixels(160, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
  for (int i = 0; i < 3; i++) EXPECT_GT(middle[i], 40) << i;
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(DisplayTest, ASecondOpeningIsRefusedAndChangesNothing) {
  ASSERT_TRUE(Open("First")) << capture.text();
  const PLAT_Window window = GFX_State.Window;
  const PLAT_GlContext context = GFX_State.Context;
  EXPECT_FALSE(Open("Second"));
  EXPECT_EQ(capture.text(), "Warning, User, OpenGL output window is open already.\n");
  EXPECT_EQ(GFX_State.Window, window);
  EXPECT_EQ(GFX_State.Context, context);
  EXPECT_STREQ(GFX_State.ViewPortName, "First");
  // The method answers 1 whatever the opening gave.
  EXPECT_EQ(Run("~/Output/Graphics/SetGfxMode Third;", 1), "Warning, User, OpenGL output window is open already.\n");
}

// The main window thread can take the output window with its frame before the graphics mode is
// closed (the engine stops, the user closes the frame): the context still goes cleanly after
// its window, and the OpenGL library stays loaded for it until then.
TEST_F(DisplayTest, TheContextOutlivesItsWindowTakenByItsOwner) {
  ASSERT_TRUE(Open("Graphics")) << capture.text();
  const PLAT_Window window = GFX_State.Window;
  ASSERT_EQ(PLAT_DestroyWindow(window), 1u);
  ASSERT_EQ(PLAT_IsWindow(window), 0u);
  capture.clear();
  EXPECT_EQ(GFX_RestoreGfxMode(), 1u) << capture.text();
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
  ExpectNothingOpen(capture);
  // A new mode opens on the same library.
  ASSERT_TRUE(Open("Graphics")) << capture.text();
  EXPECT_GE(GFX_State.PixelFormat.depthBits, 16u);
  EXPECT_EQ(GFX_RestoreGfxMode(), 1u);
}

TEST_F(DisplayTest, TheModeReportNeedsTheWindowAndPrintsThreeLines) {
  EXPECT_EQ(Run("~/Output/Graphics/GetModeInfo;", 1)
                .find("Error, User, OpenGL output window not created.\n"
                      "Information, Administrator, Mode Info retrieving failed\n"),
            0u)
      << capture.text();
  EXPECT_EQ(Run("~/Output/Graphics/SetGfxMode;", 1).find("Outputwindow \"OpenGL Output\" opened\n"), 0u);
  EXPECT_STREQ(GFX_State.ViewPortName, "OpenGL Output");
  GFX_ModeInfo mode{};
  ASSERT_EQ(GFX_GetModeInfo(&mode), 1u);
  const std::string resolution = std::to_string(mode.width) + "x" + std::to_string(mode.height);
  EXPECT_EQ(Run("~/Output/Graphics/GetModeInfo;", 1), std::string("Information, Administrator, \n Mode: ") +
                                                          mode.description + "  Windowed\n" +
                                                          "Information, Administrator,    Resolution: " + resolution +
                                                          "\n" + "Information, Administrator,    Color bits: 0000\n\n");
  EXPECT_STREQ(mode.modeName, "Windowed");
  EXPECT_EQ(std::string(mode.description).find("x32 0Hz"), resolution.size()) << mode.description;
}

// Size messages write the record on the window thread while this thread copies it.
TEST_F(DisplayTest, CopiesOfTheModeRecordAreNeverHalfUpdated) {
  ASSERT_TRUE(Open()) << capture.text();
  const PLAT_Window window = GFX_State.Window;
  std::atomic<bool> stop{false};
  std::thread resizer([&] {
    for (int i = 0; !stop; i++) PLAT_SetWindowSize(window, i % 2 ? 640 : 320, i % 2 ? 480 : 240);
  });
  const GFX_ModeInfo desktop = GFX_State.FullScreen;
  int changes = 0, last = 0;
  for (int i = 0; i < 20000 && changes < 50; i++) {
    GFX_ModeInfo mode{};
    ASSERT_EQ(GFX_GetModeInfo(&mode), 1u);
    ASSERT_TRUE((mode.width == 640 && mode.height == 480) || (mode.width == 320 && mode.height == 240) ||
                (mode.width == desktop.width && mode.height == desktop.height))
        << mode.width << " x " << mode.height;
    ASSERT_EQ(mode.sizeX, mode.width * desktop.sizeX / desktop.width);
    ASSERT_EQ(mode.sizeY, mode.height * desktop.sizeY / desktop.height);
    if (mode.width != last) changes++;
    last = mode.width;
  }
  stop = true;
  resizer.join();
}

// Method calls that reach the graphics object on another thread (a peer's, through a driver or
// the pipe) are answered at once and run on the frame thread at the module's next update, in
// order: the context that a peer's SetGfxMode makes is current where the frames run, and a peer's
// report and test picture are made with it.
TEST_F(DisplayTest, MethodsCalledOnAnotherThreadRunOnTheFrameThreadAtTheNextUpdate) {
  const auto fromPeer = [](const char *method, const char *text) {
    uint32_t ok = 0;
    std::thread peer([&] { ok = Call(Graphics(), method, text, 1).ok; });
    peer.join();
    return ok;
  };
  capture.clear();
  EXPECT_EQ(fromPeer("SetGfxMode", "From a peer"), 1u);
  EXPECT_EQ(GFX_State.WindowCreated, 0u);
  EXPECT_EQ(GFX_Update(), 1u);
  ASSERT_EQ(GFX_State.WindowCreated, 1u) << capture.text();
  ASSERT_NE(glGetString(GL_RENDERER), nullptr) << "no context current on the frame thread";
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  ASSERT_GT(depth, 0);
  EXPECT_EQ(InGraphics("SetResolution[{320, 200}]"), "List[320,200]");
  ASSERT_TRUE(WaitFor([] { return InGraphics("GetResolution[]") == "List[320,200]"; }));
  capture.clear();
  EXPECT_EQ(fromPeer("GlGet", "GL_DEPTH_BITS"), 1u);
  EXPECT_EQ(fromPeer("TestScreen", ""), 1u);
  EXPECT_FALSE(capture.contains("GL_DEPTH_BITS")) << capture.text();
  EXPECT_EQ(GFX_Update(), 1u);
  EXPECT_EQ(capture.text(), "GL_DEPTH_BITS= " + std::to_string(depth) + ";\n");
  glReadBuffer(GL_BACK);
  uint8_t topLeft[4] = {}, bottomLeft[4] = {};
  glReadPixels(0, 199, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, topLeft);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottomLeft);
  EXPECT_GT(topLeft[1], 250);
  EXPECT_GT(bottomLeft[0], 250);
  EXPECT_LT(bottomLeft[1], 5);
  EXPECT_EQ(fromPeer("RestoreGfxMode", ""), 1u);
  EXPECT_EQ(GFX_State.WindowCreated, 1u);
  EXPECT_EQ(GFX_Update(), 1u);
  ExpectNothingOpen(capture);
}

}  // namespace
}  // namespace display_test
