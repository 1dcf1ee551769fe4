// The whole program on an X server of its own, with command lines typed into its window through the X server's test
// extension, as a user types them on the shipped default project, whose keyboard types into the console: a password
// given on a line of its own behind its method shows as "<password>" in the echo, the log and the recalled line,
// and still reaches the method whole.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "support/program_run.h"
#include "support/x_server.h"

namespace {

using xtest::Environment;
using xtest::PrivateXServer;
using xtest::WaitFor;

// The test's own connection: it gives the engine's frame the input focus, as a window manager
// would, and types keys and text through the test extension. After each key event it waits until
// the engine has taken it (taken counts the presses, "Down", or the releases, "Up", that the
// engine has taken so far), so that every event reaches the engine on its own, as a person's do.
class Typist : public xtest::Client {
 public:
  Typist(const std::string &name, std::function<size_t(const char *)> taken) : Client(name), taken_(std::move(taken)) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }
  bool Ready() const { return display_ != nullptr; }

  // Gives the window the focus and taps the key until the engine takes a press, which it does
  // once its next frame has acquired the keyboard; then waits for the last tap's release.
  bool Start(Window window, KeySym key) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
    const KeyCode code = XKeysymToKeycode(display_, key);
    auto lastTap = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const bool taken = WaitFor([&] {
      if (taken_("Down") > 0) return true;
      if (std::chrono::steady_clock::now() - lastTap > std::chrono::milliseconds(200)) {
        Send(code, true);
        Send(code, false);
        lastTap = std::chrono::steady_clock::now();
      }
      return false;
    });
    return taken && WaitFor([&] { return taken_("Up") >= taken_("Down"); });
  }
  // A key pressed and released; false when the engine did not take it.
  bool Key(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    return Event(code, true) && Event(code, false);
  }
  // The key that ends the engine: its release comes when the engine no longer takes keys.
  bool LastKey(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    const bool taken = Event(code, true);
    Send(code, false);
    return taken;
  }
  // Each character on the key that carries it, with Shift held where the key's plain level
  // carries another one.
  bool Type(const std::string &text) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (const char c : text) {
      const KeySym key = (KeySym)(unsigned char)c;
      const KeyCode code = XKeysymToKeycode(display_, key);
      const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != key;
      if ((shifted && !Event(shift, true)) || !Event(code, true) || !Event(code, false) ||
          (shifted && !Event(shift, false)))
        return false;
    }
    return true;
  }

 private:
  void Send(KeyCode code, bool down) {
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  bool Event(KeyCode code, bool down) {
    const char *kind = down ? "Down" : "Up";
    const size_t before = taken_(kind);
    Send(code, down);
    return WaitFor([&] { return taken_(kind) > before; });
  }

  std::function<size_t(const char *)> taken_;
};

class TypedConsole : public ProgramRun {
 protected:
  TypedConsole() : ProgramRun("typed_console_test", "MSGFILE_CYCLE") {}
  // The keyboard types into the console, as shipped, and also reaches "~/Typist", whose Pressed
  // and Released print that the engine took a key event.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
    Write("Layout.script",
          Read("Layout.script") +
              ";\n"
              "CallMethod[GetObject[\"~\"], \"AddObject\", \"Typist IspClass\"];\n"
              "Context[GetObject[\"~/Typist\"], Pressed = Function[Print[Hold[Down[#2]]]];\n"
              "  Released = Function[Print[Hold[Up[#2]]]]];\n"
              "Context[GetObject[\"~/Input/Keyboard1\"], SetBindList[{InputBind[GetObject[\"~/Console\"], "
              "\"Global\"], InputBind[GetObject[\"~/Typist\"], \"Global\", key]}]]\n");
  }
  bool LogHas(const std::string &text) { return Log().find(text) != std::string::npos; }
};

TEST_F(TypedConsole, APasswordOnALineOfItsOwnIsMaskedInTheEchoTheLogAndTheRecall) {
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
  Typist typist(server.Display(), [&](const char *kind) { return Count(std::string("Hold[") + kind + "[key]]"); });
  ASSERT_TRUE(typist.Ready()) << "the X server has no test extension";

  const Environment environment({{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", ""}});
  int exitCode = -1;
  std::thread engine([&] { exitCode = Run(); });

  // Once the frame shows, it gets the focus; the keyboard is acquired by the engine's next frame,
  // so the first key is sent until the engine takes it.
  Window frame = 0;
  bool live = WaitFor([&] { return (frame = typist.Find("Tolvane Engine")) != 0; });
  if (live) live = typist.Start(frame, XK_Return);
  if (live) {
    // The method on one line, the password on the next: the exec buffer joins them. Then F1 and
    // F3 bring the previous line back, and Enter runs what they brought.
    live = typist.Type("~/Network/SetPassword") && typist.Key(XK_Return) && typist.Type(" secret2;") &&
           typist.Key(XK_Return) && typist.Key(XK_F1) && typist.Key(XK_F3) && typist.Key(XK_Return) &&
           typist.Type("~/Kernel/Exit;") && typist.LastKey(XK_Return);
  }
  engine.join();
  ASSERT_TRUE(live) << "the engine's window never showed or it did not take a key\n" << Log();
  EXPECT_EQ(exitCode, 1) << Log();
  EXPECT_EQ(Log().find("secret"), std::string::npos) << Log();
  EXPECT_TRUE(InOrder({"Root/Machine>~/Network/SetPassword\n", "Root/Machine> <password>;\n",
                       "Password protection enabled\n", "Root/Machine> <password>;\n",
                       "Failed to execute method \"<password>\".\n", "Root/Machine>~/Kernel/Exit;\n"}));
  EXPECT_EQ(Count("Root/Machine> <password>;\n"), 2u) << Log();
}

}  // namespace
