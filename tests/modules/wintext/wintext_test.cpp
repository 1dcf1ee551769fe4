// The text window: its scroll model and colours as plain functions, and the modules "text" and
// "wintext" started in-process on SDL's offscreen driver, with the window's pixels read back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "modules/opengl/display_test.h"
#include "modules/wintext/scroll.h"
#include "modules/wintext/wintext.h"
#include "modules/wintext/wintext_internal.h"

namespace {

using display_test::WaitFor;

// Where the view stands after new text: the end, unless it lies between the end and one window
// past it.
TEST(TextScrollModel, PrintsRangesStepsWheelAndDrops) {
  // Fewer lines than fit: maximum 0, the lines from the top.
  EXPECT_EQ(WINTEXT_VisibleLines(153, 17), 9);
  EXPECT_EQ(WINTEXT_ScrollMaximum(0, 9), 0);
  EXPECT_EQ(WINTEXT_ScrollMaximum(5, 9), 0);
  EXPECT_EQ(WINTEXT_PositionAfterPrint(0, 0, 9), 0);
  EXPECT_EQ(WINTEXT_ScrollMaximum(100, 9), 91);
  struct PrintCase {
    int32_t position, maximum, visible, expected;
  };
  const PrintCase prints[] = {
      {10, 91, 9, 91},   // scrolled up: back to the newest line
      {91, 91, 9, 91},   // at the end: stays
      {95, 91, 9, 95},   // past the end by less than a window (a smaller font): stays
      {100, 91, 9, 100}, // by exactly one window: stays
      {101, 91, 9, 91},  // by more: back to the end
  };
  for (const PrintCase &c : prints)
    EXPECT_EQ(WINTEXT_PositionAfterPrint(c.position, c.maximum, c.visible), c.expected) << c.position;

  struct StepCase {
    uint32_t request;
    int32_t thumb, position, clientHeight, lineHeight, expected;
  };
  const StepCase steps[] = {
      {0, 0, 5, 153, 17, -1},     {1, 0, 5, 153, 17, 1},        {2, 0, 40, 153, 17, -9},
      {3, 0, 40, 153, 17, 9},     {2, 0, 40, 10, 17, -1},       {3, 0, 40, 10, 17, 1},  // lower than a line
      {5, 70000, 40, 153, 17, 69960}, {4, 3, 40, 153, 17, -37}, {8, 0, 40, 153, 17, 0},
      {3, 0, 40, 153, 0, 9},  // no measured line height: the default one
  };
  for (const StepCase &c : steps)
    EXPECT_EQ(WINTEXT_ScrollStep(c.request, c.thumb, c.position, c.clientHeight, c.lineHeight), c.expected)
        << c.request << " at " << c.position;
  // "Up" at the first line and "Down" at the end move nothing; a thumb past the end stops there.
  EXPECT_EQ(WINTEXT_ScrollMove(-1, 0, 91), 0);
  EXPECT_EQ(WINTEXT_ScrollMove(1, 91, 91), 0);
  EXPECT_EQ(WINTEXT_ScrollMove(9, 88, 91), 3);
  EXPECT_EQ(WINTEXT_ScrollMove(69960, 40, 91), 51);
  // Positions beyond 32,767 lines.
  EXPECT_EQ(WINTEXT_ScrollMove(WINTEXT_ScrollStep(5, 40000, 0, 153, 17), 0, 50000), 40000);

  // One notch (120) moves a line toward the first line when turned away, 119 nothing.
  EXPECT_EQ(WINTEXT_WheelTarget(40, 120), 39);
  EXPECT_EQ(WINTEXT_WheelTarget(40, 119), 40);
  EXPECT_EQ(WINTEXT_WheelTarget(40, -120), 41);
  EXPECT_EQ(WINTEXT_WheelTarget(40, -360), 43);
  EXPECT_EQ(WINTEXT_WheelTarget(40, -119), 40);

  // A drop of 1,000 lines moves the view with its lines, never before the first one left.
  EXPECT_EQ(WINTEXT_PositionAfterDrop(8991, 1000), 7991);
  EXPECT_EQ(WINTEXT_PositionAfterDrop(400, 1000), 0);
  EXPECT_EQ(WINTEXT_ScrollMaximum(9000, 9), 8991);

  // No font measured: the default height, never 0.
  EXPECT_EQ(WINTEXT_LineHeight(0, 0, 0), WINTEXT_DefaultLineHeight);
  EXPECT_EQ(WINTEXT_LineHeight(1, 0, -1), WINTEXT_DefaultLineHeight);
  EXPECT_EQ(WINTEXT_LineHeight(1, 19, 0), 20);
  EXPECT_EQ(WINTEXT_VisibleLines(153, 0), 153 / WINTEXT_DefaultLineHeight);
}

TEST(TextColours, ThirteenEntriesAndBlackBeyond) {
  const uint32_t expected[] = {0x000000, 0x000000, 0xFFFFFF, 0x0000FF, 0x0000A0, 0xFF0000, 0xA00000,
                               0x00FF00, 0x00A000, 0xFFFF00, 0xA0A000, 0xFF00FF, 0xA000A0};
  for (uint32_t i = 0; i < 13; i++) EXPECT_EQ(WINTEXT_Colour(i), expected[i]) << i;
  EXPECT_EQ(WINTEXT_Colour(13), 0x000000u);
  EXPECT_EQ(WINTEXT_Colour(0xFFFFFFFF), 0x000000u);
}

class TextWindow : public display_test::DisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
    ASSERT_EQ(Add("text"), 1u) << capture.text();
    ASSERT_EQ(Add("wintext"), 1u) << capture.text();
    ASSERT_TRUE(WaitFor([] { return WINTEXT_GetView().LineHeight > 0; }));
    // The methods' replies go to their caller, a script object that prints what it is sent.
    ASSERT_EQ(Shell("~/AddObject Caller IspClass;"), 1u);
    capture.clear();
  }
  void TearDown() override {
    Shell("~/DelObject Caller;");
    DisplayTest::TearDown();
  }
  static OBJSYS_ObjectIdClass Text() { return Id("~/Output/Text"); }
  // The method's reply (printed to the calling Root) and its result.
  std::pair<std::string, uint32_t> Method(const char *method, const char *text) {
    capture.clear();
    OBJSYS_ObjectIdClass to = Text(), from = Id("~/Caller");
    OBJSYS_MethodBlock *block = nullptr;
    const uint32_t ok = OBJSYS_CallStringMethodSyncId(&to, &from, method, text, 1, &block);
    if (block) OBJSYS_ReleaseBlock(block);
    WaitFor([&] { return !capture.text().empty(); }, std::chrono::milliseconds(500));
    return {capture.text(), ok};
  }
  // Waits until the window thread has taken in every print so far and painted.
  static WINTEXT_View Settled() {
    WINTEXT_View view{};
    uint32_t count = 0;
    WaitFor([&] {
      {
        MEM_ReadAccessArrayClass<GUI_TextLine> lines(GUI_TextBufferPtr, "Settled");
        count = lines.GetCount();
      }
      view = WINTEXT_GetView();
      const int32_t visible = WINTEXT_VisibleLines(view.ClientHeight, view.LineHeight);
      return view.Maximum == WINTEXT_ScrollMaximum(count, visible);
    });
    return view;
  }
};

TEST_F(TextWindow, StartsWithItsObjectTitleAndContext) {
  const WINTEXT_View view = WINTEXT_GetView();
  ASSERT_NE(view.Window, 0u);
  char title[128];
  PLAT_GetWindowText(view.Window, title, sizeof title);
  EXPECT_EQ(std::string(title), "Drovik - Standard Window - Instance #0");
  int32_t mainWidth = 0, mainHeight = 0, width = 0, height = 0;
  PLAT_GetClientSize(WIN_GetMainWindow(), &mainWidth, &mainHeight);
  PLAT_GetWindowRect(view.Window, nullptr, nullptr, &width, &height);
  EXPECT_EQ(width, mainWidth);
  EXPECT_EQ(height, mainHeight / 5);
  EXPECT_EQ(view.FastDraw, 1u);
  EXPECT_EQ(view.CloseEndsEngine, 1u);
  EXPECT_TRUE(WaitFor([] { return INP_GetCurrentContext() == INP_GetContext("Standard"); }));
  EXPECT_NE(INP_GetContext("Standard"), INP_NoContext);
  // The five functions are bound in the object's context, also in a second object's, whose
  // functions act on the one window; the global context has none of them.
  ASSERT_EQ(Shell("~/Output/AddObject Second WinTextClass;"), 1u);
  for (const char *object : {"~/Output/Text", "~/Output/Second"})
    for (const char *name : {"Toggle", "Up", "Down", "PageUp", "PageDown"})
      EXPECT_EQ(Eval(name, Id(object)).rfind("CFunction[", 0), 0u) << object << " " << name;
  EXPECT_EQ(Global("Toggle"), "Toggle");
  Eval("Toggle[]", Id("~/Output/Second"));
  EXPECT_EQ(WINTEXT_GetView().Maximised, 1u);
  Eval("Toggle[]", Id("~/Output/Text"));
  EXPECT_EQ(WINTEXT_GetView().Maximised, 0u);
  ASSERT_EQ(Shell("~/Output/DelObject Second;"), 1u);
}

TEST_F(TextWindow, FastDrawRepliesAndReplacesTheWindowForEveryWord) {
  struct Case {
    const char *words, *reply;
    uint32_t result, fastDraw;
  };
  const Case cases[] = {
      {"", "Usage: FastDraw on|off|status\n", 0, 1},
      {"on off", "Usage: FastDraw on|off|status\n", 0, 1},
      {"ON", "Invalid option.\n", 1, 1},
      {"status", "Fast draw is enabled.\n", 1, 1},
      {"off", "Fast draw disabled.\n", 1, 0},
      {"status", "Fast draw is disabled.\n", 1, 0},
      {"on", "Fast draw enabled.\n", 1, 1},
  };
  for (const Case &c : cases) {
    const PLAT_Window before = WINTEXT_GetView().Window;
    const auto [reply, result] = Method("FastDraw", c.words);
    // A result of 0 adds the object system's own report after the reply.
    EXPECT_EQ(reply.find(c.reply), 0u) << c.words << ": " << reply;
    EXPECT_EQ(result, c.result) << c.words;
    const WINTEXT_View view = WINTEXT_GetView();
    EXPECT_NE(view.Window, before) << c.words;
    EXPECT_FALSE(PLAT_IsWindow(before)) << c.words;
    EXPECT_EQ(view.FastDraw, c.fastDraw) << c.words;
    EXPECT_EQ(view.HasSurface, c.fastDraw ? 0u : 1u) << c.words;
    EXPECT_EQ(view.CloseEndsEngine, 1u) << c.words;
  }
  // Replacing the window never asked the engine to stop.
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
}

TEST_F(TextWindow, SetFontWorksOnlyOffScreenAndMeasuresTheNewFace) {
  const auto refused = Method("SetFont", "\"DejaVu Sans\" 12");
  EXPECT_EQ(refused.first.find("Can not set font during fast draw mode.\n"), 0u) << refused.first;
  EXPECT_EQ(refused.second, 0u);
  Method("FastDraw", "off");
  const int32_t systemHeight = WINTEXT_GetView().LineHeight;
  EXPECT_GT(systemHeight, 20);  // 16 points at 96 per inch: a 21-pixel em
  struct Case {
    const char *words, *reply;
    uint32_t result;
  };
  const Case cases[] = {
      {"\"DejaVu Sans\"", "Usage: SetFont \"FontName\" Height\n", 0},
      {"DejaVu Sans 12", "Usage: SetFont \"FontName\" Height\n", 0},
      {"\"DejaVu Sans\" 12", "", 1},
      {"\"DejaVu Sans\" big", "", 1},  // height 0: the platform's size
      {"\"DejaVu Sans\" 99999", "Failed to create specified font.\n", 0},
  };
  for (const Case &c : cases) {
    const auto [reply, result] = Method("SetFont", c.words);
    EXPECT_NE(reply.find(c.reply), std::string::npos) << c.words << ": " << reply;
    EXPECT_EQ(result, c.result) << c.words;
  }
  const WINTEXT_View view = WINTEXT_GetView();
  EXPECT_FALSE(view.HasFont);  // the failed font left the surface's default in use
  EXPECT_GT(view.LineHeight, 0);
  ASSERT_EQ(Method("SetFont", "\"DejaVu Sans\" 12").second, 1u);
  const int32_t twelve = WINTEXT_GetView().LineHeight;
  EXPECT_LT(twelve, systemHeight);
  EXPECT_GE(twelve, 16);
  // A new window in the off-screen mode starts with "System" at 16 points again.
  Method("FastDraw", "off");
  EXPECT_EQ(WINTEXT_GetView().LineHeight, systemHeight);
}

// Dark text in colour 0, red in 5 and white on white in 2, in both drawing modes.
TEST_F(TextWindow, LinesShowInTheirColoursOnWhite) {
  for (const char *mode : {"on", "off"}) {
    Method("FastDraw", mode);
    GUI_PrintColorDefine(0, "HHHHHHHHHHHHHHHH\n");
    GUI_PrintColorDefine(5, "HHHHHHHHHHHHHHHH\n");
    GUI_PrintColorDefine(2, "HHHHHHHHHHHHHHHH\n");
    const WINTEXT_View view = Settled();
    const int32_t visible = WINTEXT_VisibleLines(view.ClientHeight, view.LineHeight);
    ASSERT_GE(visible, 4);
    // The last line (0 from the end) is the empty one after the final line feed; the three above
    // it are ours.
    auto band = [&](int32_t fromEnd, uint32_t *dark, uint32_t *red, uint32_t *white) {
      *dark = *red = *white = 0;
      const int32_t top = (visible - 1 - fromEnd) * view.LineHeight + 1;
      for (int32_t y = top; y < top + view.LineHeight - 1; y++)
        for (int32_t x = 1; x < 100; x++) {
          uint32_t colour = 0;
          if (!PLAT_ReadWindowPixel(view.Window, x, y, &colour)) continue;
          const uint32_t r = colour >> 16, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
          if (colour == 0xFFFFFF) ++*white;
          if (r < 0x40 && g < 0x40 && b < 0x40) ++*dark;
          if (r > 0xC0 && g < 0x40 && b < 0x40) ++*red;
        }
    };
    uint32_t dark, red, white;
    ASSERT_TRUE(WaitFor([&] {
      band(3, &dark, &red, &white);
      return dark > 20;
    })) << mode;
    EXPECT_EQ(red, 0u) << mode;
    EXPECT_GT(white, 100u) << mode;
    band(2, &dark, &red, &white);
    EXPECT_GT(red, 20u) << mode;
    EXPECT_EQ(dark, 0u) << mode;
    band(1, &dark, &red, &white);
    EXPECT_EQ(dark + red, 0u) << mode;
    EXPECT_EQ(white, 99u * (uint32_t)(view.LineHeight - 1)) << mode;
  }
}

TEST_F(TextWindow, ScrollFunctionsWheelAndBarMoveTheView) {
  for (int i = 0; i < 60; i++) GUI_PrintColorDefine(0, ("line " + std::to_string(i) + "\n").c_str());
  WINTEXT_View view = Settled();
  const int32_t end = view.Maximum;
  ASSERT_GT(end, 20);
  EXPECT_EQ(view.Position, end);
  const int32_t page = WINTEXT_VisibleLines(view.ClientHeight, view.LineHeight);
  auto position = [] { return WINTEXT_GetView().Position; };
  const OBJSYS_ObjectIdClass text = Text();
  Eval("Down[]", text);
  EXPECT_EQ(position(), end);  // at the end already
  Eval("Up[]", text);
  EXPECT_EQ(position(), end - 1);
  Eval("PageUp[]", text);
  EXPECT_EQ(position(), end - 1 - page);
  Eval("PageDown[]", text);
  EXPECT_EQ(position(), end - 1);
  // A wheel notch away from the user: one line toward the first one.
  ASSERT_EQ(PLAT_PushWindowEvent(view.Window, PLAT_EventWheel, 1), 1u);
  EXPECT_TRUE(WaitFor([&] { return position() == end - 2; })) << position();
  ASSERT_EQ(PLAT_PushWindowEvent(view.Window, PLAT_EventWheel, (uint32_t)-3), 1u);
  EXPECT_TRUE(WaitFor([&] { return position() == end; })) << position();
  // The bar's up arrow, and its thumb dragged to the top.
  const int32_t barX = view.ClientWidth + PLAT_ScrollBarWidth / 2;
  PLAT_PushWindowEvent(view.Window, PLAT_EventButtonDown, (uint32_t)barX | (4u << 16));
  PLAT_PushWindowEvent(view.Window, PLAT_EventButtonUp, (uint32_t)barX | (4u << 16));
  EXPECT_TRUE(WaitFor([&] { return position() == end - 1; })) << position();
  const uint32_t thumb = (uint32_t)(view.ClientHeight - PLAT_ScrollBarWidth - 4);
  PLAT_PushWindowEvent(view.Window, PLAT_EventButtonDown, (uint32_t)barX | (thumb << 16));
  PLAT_PushWindowEvent(view.Window, PLAT_EventMouseMove, (uint32_t)barX | (0u << 16));
  PLAT_PushWindowEvent(view.Window, PLAT_EventButtonUp, (uint32_t)barX | (0u << 16));
  EXPECT_TRUE(WaitFor([&] { return position() == 0; })) << position();
  int32_t minimum = -1, maximum = -1, shown = -1;
  PLAT_GetScrollInfo(view.Window, &minimum, &maximum, &shown);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, end);
  EXPECT_EQ(shown, 0);
  // Scrolled up, the next print brings the view back to the newest line.
  GUI_PrintColorDefine(0, "newest\n");
  view = Settled();
  EXPECT_EQ(view.Position, view.Maximum);
  // Toggle twice: maximised, then restored; the view at the end after each.
  // (The size change that follows each recomputes the range: the view follows it to the end.)
  auto atEnd = [] {
    const WINTEXT_View now = WINTEXT_GetView();
    return now.Position == now.Maximum;
  };
  Eval("Toggle[]", text);
  EXPECT_EQ(WINTEXT_GetView().Maximised, 1u);
  EXPECT_TRUE(WaitFor(atEnd));
  Eval("Toggle[]", text);
  EXPECT_EQ(WINTEXT_GetView().Maximised, 0u);
  EXPECT_TRUE(WaitFor(atEnd));
}

// A line up moves what is drawn down by one line and paints the new first line, in both modes:
// every line shows where it would after a full repaint.
TEST_F(TextWindow, ScrollingMovesThePixelsByWholeLines) {
  for (const char *mode : {"on", "off"}) {
    Method("FastDraw", mode);
    for (int i = 0; i < 40; i++) GUI_PrintColorDefine(0, (std::string(i % 3 + 1, 'W') + std::to_string(i) + "\n").c_str());
    const WINTEXT_View view = Settled();
    // The pixels of one line's band, as a text of dark and light marks, read as the window's
    // thread has drawn them: never halfway through a paint (a late exposure repaints the window
    // while the test reads).
    auto band = [&](int32_t row) {
      std::vector<uint32_t> pixels((size_t)47 * view.LineHeight, 0xFFFFFF);
      EXPECT_EQ(WINTEXT_ReadPixels(1, row * view.LineHeight + 1, 47, view.LineHeight, pixels.data()), 1u);
      std::string marks;
      for (uint32_t colour : pixels) marks += (colour & 0xFF) < 0x80 ? '#' : '.';
      return marks;
    };
    const int32_t visible = WINTEXT_VisibleLines(view.ClientHeight, view.LineHeight);
    ASSERT_GE(visible, 3);
    std::string before;
    ASSERT_TRUE(WaitFor([&] { return (before = band(0)).find('#') != std::string::npos; })) << mode;
    const std::string second = band(1);
    Eval("Up[]", Text());
    ASSERT_EQ(WINTEXT_GetView().Position, view.Maximum - 1) << mode;
    EXPECT_EQ(band(1), before) << mode;
    EXPECT_EQ(band(2), second) << mode;
    // The uncovered first line shows the line before, which differs from the old first line.
    EXPECT_NE(band(0), before) << mode;
    EXPECT_NE(band(0).find('#'), std::string::npos) << mode;
  }
}

// FastDraw and SetFont called on another thread (a peer's, through a driver or the pipe) are
// answered at once and run on the frame thread at the module's next update, in order.
TEST_F(TextWindow, MethodsCalledOnAnotherThreadRunOnTheFrameThreadAtTheNextUpdate) {
  const auto fromPeer = [](const char *method, const char *text) {
    uint32_t ok = 0;
    std::thread peer([&] { ok = Call(Text(), method, text, 1).ok; });
    peer.join();
    return ok;
  };
  const PLAT_Window before = WINTEXT_GetView().Window;
  EXPECT_EQ(fromPeer("FastDraw", "off"), 1u);
  EXPECT_EQ(fromPeer("SetFont", "\"DejaVu Sans\" 12"), 1u);
  EXPECT_EQ(WINTEXT_GetView().Window, before);
  EXPECT_EQ(WINTEXT_GetView().FastDraw, 1u);
  EXPECT_EQ(WINTEXT_Update(), 1u);
  const WINTEXT_View view = WINTEXT_GetView();
  EXPECT_NE(view.Window, before);
  EXPECT_EQ(view.FastDraw, 0u);
  EXPECT_TRUE(view.HasFont) << "the queued SetFont ran after the queued FastDraw";
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
}

// Past the kernel's buffer, from two threads at once while the window is replaced: the view
// follows the line count down at every drop and nothing breaks.
TEST_F(TextWindow, PrintsFromTwoThreadsPastTheBufferWhileTheWindowIsReplaced) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < 6000; i++) GUI_PrintColorDefine(12, "from the other thread\n");
    done = true;
  });
  for (int i = 0; i < 6000; i++) {
    GUI_PrintColorDefine(0, "from the main thread\n");
    if (i % 2000 == 0) Call(Text(), "FastDraw", i % 4000 ? "on" : "off", 1);
  }
  other.join();
  const WINTEXT_View view = Settled();
  uint32_t count = 0;
  {
    MEM_ReadAccessArrayClass<GUI_TextLine> lines(GUI_TextBufferPtr, "test");
    count = lines.GetCount();
  }
  EXPECT_LE(count, (uint32_t)GUI_MaxTextLines);
  EXPECT_EQ(view.Position, view.Maximum);
  EXPECT_EQ(view.Maximum, WINTEXT_ScrollMaximum(count, WINTEXT_VisibleLines(view.ClientHeight, view.LineHeight)));
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
}

// Typed at the console, the functions run at the user level from a command line: they act and
// answer Null; Toggle maximises the window over the main window's client area and restores it
// to where it stood. Without a window they say so.
TEST_F(TextWindow, ScriptFunctionsTypedAtTheConsoleActAndAnswerNull) {
  const WINTEXT_View view = WINTEXT_GetView();
  int32_t width = 0, height = 0, mainWidth = 0, mainHeight = 0;
  PLAT_GetClientSize(WIN_GetMainWindow(), &mainWidth, &mainHeight);
  PLAT_GetWindowRect(view.Window, nullptr, nullptr, &width, &height);
  ASSERT_LT(height, mainHeight);
  auto size = [&] {
    int32_t w = 0, h = 0;
    PLAT_GetWindowRect(view.Window, nullptr, nullptr, &w, &h);
    return std::make_pair(w, h);
  };
  const std::string toggled = Run("~/Output/Text/ConEvaluate Toggle[];", OBJSYS_LevelUser);
  EXPECT_EQ(toggled, "\n Null\n");
  EXPECT_EQ(WINTEXT_GetView().Maximised, 1u);
  EXPECT_TRUE(WaitFor([&] { return size() == std::make_pair(mainWidth, mainHeight); }, std::chrono::seconds(3)))
      << size().first << "x" << size().second << " in " << mainWidth << "x" << mainHeight;
  EXPECT_TRUE(WaitFor([&] { return WINTEXT_GetView().ClientHeight == mainHeight; }));
  Run("~/Output/Text/ConEvaluate Toggle[];", OBJSYS_LevelUser);
  EXPECT_EQ(WINTEXT_GetView().Maximised, 0u);
  EXPECT_TRUE(WaitFor([&] { return size() == std::make_pair(width, height); })) << size().second;
  for (const char *function : {"Up[]", "Down[]", "PageUp[]", "PageDown[]"})
    EXPECT_EQ(Run(("~/Output/Text/ConEvaluate " + std::string(function) + ";").c_str(), OBJSYS_LevelUser),
              "\n Null\n")
        << function;
  // A failed re-creation leaves no window until the next FastDraw.
  WINTEXT_State.CloseEndsEngine = 0;
  ASSERT_EQ(WINTEXT_DestroyWindow(), 1u);
  const std::string refused = Run("~/Output/Text/ConEvaluate Toggle[];", OBJSYS_LevelUser);
  EXPECT_NE(refused.find("Toggle, The text window is not open.\n"), std::string::npos) << refused;
  EXPECT_NE(Run("~/Output/Text/ConEvaluate Up[];", OBJSYS_LevelUser).find("Up, The text window is not open.\n"),
            std::string::npos);
  Method("FastDraw", "on");
  EXPECT_NE(WINTEXT_GetView().Window, 0u);
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
}

TEST_F(TextWindow, ClosingTheWindowAsksTheEngineToStop) {
  const WINTEXT_View view = WINTEXT_GetView();
  ASSERT_EQ(KRN_GetKernelExit(), 0u);
  ASSERT_EQ(PLAT_PushWindowEvent(view.Window, PLAT_EventClose, 0), 1u);
  EXPECT_TRUE(WaitFor([] { return KRN_GetKernelExit() != 0; }));
  EXPECT_TRUE(WaitFor([&] { return !PLAT_IsWindow(view.Window); }));
  EXPECT_TRUE(capture.contains("Shutting down kernel...\n")) << capture.text();
}

TEST_F(TextWindow, CleanupRemovesTheWindowTheObjectAndTheContext) {
  const WINTEXT_View view = WINTEXT_GetView();
  ASSERT_EQ(Del("wintext"), 1u) << capture.text();
  EXPECT_FALSE(PLAT_IsWindow(view.Window));
  EXPECT_EQ(Id("~/Output/Text").handle, OBJSYS_ClearObjectId().handle);
  EXPECT_EQ(INP_GetContext("Standard"), INP_NoContext);
  EXPECT_TRUE(capture.contains("[wintext] cleanup ...\n")) << capture.text();
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
  // Prints after the clean-up reach no window.
  GUI_PrintColorDefine(0, "after\n");
}

// A start-up whose last step fails (the print callback cannot be installed) says why and takes
// back the object, the context and the window it made; the next start-up works.
class TextWindowStartup : public display_test::DisplayTest {
 protected:
  void TearDown() override {
    WINTEXT_SetCallbackInstaller(nullptr);
    DisplayTest::TearDown();
  }
  static uint32_t Refuse(GUI_OutputCallback) { return 0; }
};

TEST_F(TextWindowStartup, AFailedStartupSaysWhyAndTakesBackWhatItMade) {
  ASSERT_EQ(Add("text"), 1u) << capture.text();
  const INP_Context before = INP_GetCurrentContext();
  WINTEXT_SetCallbackInstaller(Refuse);
  capture.clear();
  EXPECT_EQ(Add("wintext"), 0u);
  EXPECT_TRUE(capture.contains("Failed to install print callback.\n")) << capture.text();
  EXPECT_EQ(WINTEXT_GetView().Window, 0u);
  EXPECT_EQ(Id("~/Output/Text").handle, OBJSYS_ClearObjectId().handle);
  EXPECT_EQ(INP_GetContext("Standard"), INP_NoContext);
  EXPECT_EQ(INP_GetCurrentContext(), before);
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
  WINTEXT_SetCallbackInstaller(nullptr);
  ASSERT_EQ(Add("wintext"), 1u) << capture.text();
  EXPECT_NE(WINTEXT_GetView().Window, 0u);
  EXPECT_NE(INP_GetContext("Standard"), INP_NoContext);
}

}  // namespace
