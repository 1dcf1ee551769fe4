// The whole program on an X server of its own, used through the server's test extension as a
// person uses it: the shipped default project with its text window clicked on and typed into.
// The mouse is held by the input devices all the while (the window has the focus), yet clicks on
// the scroll bar's arrows, trough and thumb move the window's pixels; the Enter of a command that
// replaces the window leaves no key repeating once it is up; and the window's script functions
// typed at the console act.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/x_server.h"

namespace {

using xtest::Environment;
using xtest::PrivateXServer;
using xtest::WaitFor;

const char *const TextWindowTitle = "Drovik - Standard Window - Instance #0";
// The platform's scroll bar is this wide, at the right edge of the window.
constexpr int BarWidth = 16;

// The test's own connection: it gives a window the input focus as a window manager would, moves
// and clicks the pointer, types keys and reads a window's pixels.
class User : public xtest::Client {
 public:
  explicit User(const std::string &name) : Client(name) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }
  bool Ready() const { return display_ != nullptr; }

  void Focus(Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // The window's size, {0, 0} once it is gone.
  std::pair<int, int> Size(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }
  void MoveTo(Window window, int x, int y) {
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(display_, -1, sx, sy, CurrentTime);
    XSync(display_, False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Click(Window window, int x, int y) {
    MoveTo(window, x, y);
    Button(true);
    Button(false);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // A key pressed and let go again, held and followed by a pause as a typist's are.
  void Tap(KeySym key) {
    Key(key, true);
    std::this_thread::sleep_for(KeyTime);
    Key(key, false);
    std::this_thread::sleep_for(KeyTime);
  }
  static constexpr std::chrono::milliseconds KeyTime{25};
  // Types the text, with Shift for the characters that need it.
  void Type(const std::string &text) {
    for (char c : text) {
      const KeySym key = (KeySym)(unsigned char)c;
      const KeyCode code = XKeysymToKeycode(display_, key);
      const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != key;
      if (shifted) {
        Key(XK_Shift_L, true);
        std::this_thread::sleep_for(KeyTime);
      }
      Tap(key);
      if (shifted) {
        Key(XK_Shift_L, false);
        std::this_thread::sleep_for(KeyTime);
      }
    }
  }
  // The window's pixels, row by row (0xRRGGBB), empty when they cannot be read.
  std::vector<uint32_t> Pixels(Window window, int width, int height) {
    std::vector<uint32_t> pixels;
    XImage *image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) pixels.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }
};

// A picture of the text area (the window left of its scroll bar) at one moment.
struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  bool operator==(const Picture &other) const { return Pixels == other.Pixels; }
  const uint32_t *Row(int y) const { return Pixels.data() + (size_t)y * Width; }
  bool HasText() const {
    for (uint32_t pixel : Pixels)
      if (pixel != 0xFFFFFF) return true;
    return false;
  }
  // Whether this picture shows the other one moved down by the rows (the view moved toward the
  // first line).
  bool MovedDown(const Picture &before, int rows) const {
    if (rows <= 0 || rows >= Height || before.Height != Height) return false;
    for (int y = rows; y < Height; y++)
      if (!std::equal(Row(y), Row(y) + Width, before.Row(y - rows))) return false;
    return true;
  }
  // The rows by which this picture shows the other one moved down, within half its height; 0
  // when it shows no such move.
  int ShiftDownFrom(const Picture &before) const {
    for (int rows = 1; rows < Height / 2; rows++)
      if (MovedDown(before, rows)) return rows;
    return 0;
  }
};

class TextWindowUser : public ProgramRun {
 protected:
  TextWindowUser() : ProgramRun("text_window_user_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
  bool LogHas(const std::string &text) { return Log().find(text) != std::string::npos; }

  // Starts the engine on the server and finds its text window.
  bool Start(User &user, const std::string &display) {
    environment_ = std::make_unique<Environment>(
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}});
    engine_ = std::thread([this] { exitCode_ = Run(); });
    return WaitFor([&] { return (window_ = user.Find(TextWindowTitle)) != 0; });
  }
  // Gives the text window the focus and types a command line into the console until its answer
  // shows: from then on the keyboard is read (the devices are acquired one frame after the
  // focus comes). The line is cleared with Escape before each try.
  bool TypeUntilAnswered(User &user, const std::string &line, const std::string &answer) {
    const size_t before = Count(answer);
    user.Focus(window_);
    auto lastTry = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    return WaitFor([&] {
      if (Count(answer) > before) return true;
      if (std::chrono::steady_clock::now() - lastTry > std::chrono::seconds(2)) {
        user.Tap(XK_Escape);
        user.Type(line);
        user.Tap(XK_Return);
        lastTry = std::chrono::steady_clock::now();
      }
      return false;
    });
  }
  // Whether the console has echoed a line other than this one since the log's size was from. With
  // the console's repeater on, a key the engine sees held for longer than the repeat period (a
  // loaded machine delays its release) is typed twice, and the line runs mistyped.
  bool MistypedSince(size_t from, const std::string &line) {
    const std::string log = Log();
    size_t at = from > 0 ? log.rfind('\n', from - 1) + 1 : 0;
    for (size_t end; at < log.size() && (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      const size_t prompt = log.find('>', at);
      if (prompt == std::string::npos || prompt >= end) continue;
      const std::string shown = log.substr(prompt + 1, end - prompt - 1);
      if (!shown.empty() && shown != line) return true;
    }
    return false;
  }
  // Types the line into the focused window, holding Enter until the answer comes when asked to,
  // and waits for its answer. A line that ran mistyped did not act, so it is typed again.
  bool TypeOnce(User &user, const std::string &line, const std::string &answer, bool holdEnter = false) {
    const size_t before = Count(answer);
    for (int attempt = 0; attempt < 5; attempt++) {
      const size_t from = Log().size();
      user.Tap(XK_Escape);
      user.Type(line);
      bool mistyped = false;
      if (holdEnter)
        user.Key(XK_Return, true);
      else
        user.Tap(XK_Return);
      const bool answered = WaitFor([&] { return Count(answer) > before || (mistyped = MistypedSince(from, line)); });
      if (holdEnter) user.Key(XK_Return, false);
      if (!mistyped || Count(answer) > before) return answered;
    }
    return false;
  }
  // The rows of the scroll bar's thumb, {0, 0} when none shows.
  std::pair<int, int> Thumb(User &user) {
    const auto [width, height] = user.Size(window_);
    const std::vector<uint32_t> bar = user.Pixels(window_, width, height);
    int top = 0, bottom = 0;
    for (int y = 0; y < height && !bar.empty(); y++)
      if (bar[(size_t)y * width + width - BarWidth / 2] == ThumbColour) {
        if (!bottom) top = y;
        bottom = y + 1;
      }
    return {top, bottom};
  }
  static constexpr uint32_t ThumbColour = 0x909090;
  // The text area as shown once it holds still: two reads in a row that agree.
  Picture Settled(User &user) {
    const auto [width, height] = user.Size(window_);
    Picture picture{width - BarWidth, height, {}}, again = picture;
    WaitFor([&] {
      picture.Pixels = user.Pixels(window_, picture.Width, picture.Height);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      again.Pixels = user.Pixels(window_, again.Width, again.Height);
      return picture.HasText() && picture == again;
    });
    return picture;
  }
  // Ends the engine by closing its text window, as a user does, and waits for it.
  void Stop(User &user) {
    if (Window window = user.Find(TextWindowTitle)) {
      XEvent event{};
      ::Display *display = user.Connection();
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      XSync(display, False);
    }
    if (engine_.joinable()) engine_.join();
    environment_.reset();
  }
  void TearDown() override {
    if (engine_.joinable()) engine_.join();
    ProgramRun::TearDown();
  }

  Window window_ = 0;
  int exitCode_ = -1;
  std::thread engine_;
  std::unique_ptr<Environment> environment_;
};

TEST_F(TextWindowUser, ClicksOnTheScrollBarsArrowsTroughAndThumbScrollThePixels) {
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
  User user(server.Display());
  ASSERT_TRUE(user.Ready()) << "the X server has no test extension";
  ASSERT_TRUE(Start(user, server.Display())) << Log();
  // The console's answer shows that the devices, the mouse among them, are acquired.
  const bool typed = TypeUntilAnswered(user, "~/Console/Repeater status;", "Repeater is disabled.\n");
  const auto [width, height] = user.Size(window_);
  const int barX = width - BarWidth / 2;
  Picture atEnd, lineUp, pageUp, dragged;
  if (typed) {
    atEnd = Settled(user);
    // The up arrow: one line toward the first line, every line moved down by its height.
    user.Click(window_, barX, 4);
    WaitFor([&] { return !((lineUp = Settled(user)) == atEnd); });
    // The trough above the thumb (which stands at the bottom): a page up.
    user.Click(window_, barX, height - BarWidth - BarWidth - 4);
    WaitFor([&] { return !((pageUp = Settled(user)) == lineUp); });
    // The thumb dragged from where it stands now to the bottom: the end again.
    const auto [top, bottom] = Thumb(user);
    user.MoveTo(window_, barX, (top + bottom) / 2);
    user.Button(true);
    user.MoveTo(window_, barX, (top + bottom) / 2 + 1);
    user.MoveTo(window_, barX, height - 1);
    user.Button(false);
    WaitFor([&] { return (dragged = Settled(user)) == atEnd; });
  }
  Stop(user);
  ASSERT_TRUE(typed) << "the console never answered a typed line\n" << Log();
  EXPECT_TRUE(LogHas("Focus Change in.\n")) << Log();
  const int line = lineUp.ShiftDownFrom(atEnd);
  EXPECT_GT(line, 8) << "the up arrow moved no line";
  EXPECT_FALSE(pageUp == lineUp) << "a click in the trough moved nothing";
  // A page is as many whole lines as the window shows.
  if (line > 0) {
    EXPECT_TRUE(pageUp.MovedDown(lineUp, height / line * line)) << "not a page: " << line;
  }
  EXPECT_TRUE(dragged == atEnd) << "the thumb dragged to the bottom did not bring the end back";
  EXPECT_EQ(exitCode_, 1) << Log();
}

TEST_F(TextWindowUser, TypedAtTheConsoleFastDrawLeavesNoRepeatAndToggleActs) {
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
  User user(server.Display());
  ASSERT_TRUE(user.Ready()) << "the X server has no test extension";
  ASSERT_TRUE(Start(user, server.Display())) << Log();
  bool typed = TypeUntilAnswered(user, "~/Console/Repeater on;", "Repeater enabled.\n");
  // Enter runs the line that replaces the window whose keyboard focus the Enter came through;
  // its release goes to no window of the engine.
  size_t afterKeyUp = 0;
  std::string repeats, emptyPrompt;
  if (typed) {
    // Enter is held until the line has run, as a person's key is down longer than the engine
    // takes to replace the window.
    typed = TypeOnce(user, "~/Output/Text/FastDraw status;", "Fast draw is enabled.\n", true);
  }
  if (typed) {
    // The line as the console showed it, then an empty prompt: what a repeated Enter prints.
    const std::string log = Log();
    const size_t shown = log.rfind(">~/Output/Text/FastDraw status;\n");
    const size_t start = log.rfind('\n', shown) + 1;
    emptyPrompt = "\n" + log.substr(start, shown - start) + ">\n";
    afterKeyUp = log.size();
  }
  // The new window takes the keyboard; Toggle maximises it over the main window and restores it.
  std::pair<int, int> before{0, 0}, maximised{0, 0}, restored{0, 0};
  if (typed) {
    window_ = 0;
    typed = WaitFor([&] { return (window_ = user.Find(TextWindowTitle)) != 0; });
    before = user.Size(window_);
    typed = typed && TypeUntilAnswered(user, "~/Console/Repeater status;", "Repeater is enabled.\n");
    // Typing that line took many periods of the repeat: a repeat running meanwhile would have
    // printed an empty prompt each time.
    if (typed) {
      repeats = Log().substr(afterKeyUp);
      EXPECT_EQ(repeats.find(emptyPrompt), std::string::npos) << "Enter repeated:\n" << repeats;
      EXPECT_EQ(Count("Fast draw is enabled.\n"), 1u) << Log();
    }
    typed = typed && TypeOnce(user, "~/Output/Text/ConEvaluate Toggle[];", "\n Null\n");
    WaitFor([&] { return (maximised = user.Size(window_)) != before; });
    typed = typed && TypeOnce(user, "~/Output/Text/ConEvaluate Toggle[];", "\n Null\n");
    WaitFor([&] { return (restored = user.Size(window_)) == before; });
  }
  const Window frame = user.Find("Tolvane Engine");
  const std::pair<int, int> frameSize = frame ? user.Size(frame) : std::pair<int, int>{0, 0};
  Stop(user);
  ASSERT_TRUE(typed) << "the console never answered a typed line\n" << Log();
  EXPECT_EQ(maximised, frameSize) << Log();
  EXPECT_EQ(restored, before);
  EXPECT_EQ(Count("CFunction["), 0u) << Log();
  EXPECT_EQ(exitCode_, 1) << Log();
}

}  // namespace
