// The whole program on an X server of its own, with keys typed into its window by another client through the X
// server's test extension, as a user types them: the shipped default project with the keyboard bound to an object
// whose Pressed and Released print their source; a tap and a key held for a second each print one Pressed and one
// Released, the server's auto-repeat left out.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/x_server.h"

namespace {

using xtest::Environment;
using xtest::PrivateXServer;
using xtest::WaitFor;

// The test's own connection: it finds the engine's frame, gives it the input focus as a window
// manager would, and types keys through the test extension.
class Typist : public xtest::Client {
 public:
  explicit Typist(const std::string &name) : Client(name) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    // Held keys repeat on the server, as on a user's desktop.
    if (display_) XAutoRepeatOn(display_);
  }
  bool Ready() const { return display_ != nullptr; }

  void Focus(Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // Presses the key, holds it for the time, and lets it go.
  void Type(KeySym key, std::chrono::milliseconds held = std::chrono::milliseconds(0)) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(held);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }
};

class TypedKeys : public ProgramRun {
 protected:
  TypedKeys() : ProgramRun("typed_keys_test", "MSGFILE_CYCLE") {}

  // The keyboard bound to "~/Typist", whose Pressed and Released print the key and the binding's
  // parameter; a release of Escape ends the engine.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
    Write("Layout.script",
          Read("Layout.script") +
              ";\n"
              "CallMethod[GetObject[\"~\"], \"AddObject\", \"Typist IspClass\"];\n"
              "Context[GetObject[\"~/Typist\"], Pressed = Function[Print[Hold[Pressed[#1, #2]]]];\n"
              "  Released = Function[Print[Hold[Released[#1, #2]]]]];\n"
              "Context[GetObject[\"~/Input/Keyboard1\"],\n"
              "  SetBindList[{InputBind[GetObject[\"~/Typist\"], \"Global\", typed]}]];\n"
              "CallMethod[GetObject[\"~\"], \"AddObject\", \"Stopper IspClass\"];\n"
              "Context[GetObject[\"~/Stopper\"], Released = Function[CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]]];\n"
              "Context[GetObject[\"~/Input/Keyboard1/Escape\"],\n"
              "  SetBindList[{InputBind[GetObject[\"~/Stopper\"], \"Global\"]}]]\n");
  }
  bool LogHas(const std::string &text) { return Log().find(text) != std::string::npos; }
  static std::string Event(const char *what, const char *key) {
    return std::string("Hold[") + what + "[GetObject[\"Root/Machine/Input/Keyboard1/" + key + "\"],typed]]\n";
  }
};

TEST_F(TypedKeys, EachKeyTypedIntoTheWindowIsPressedAndReleasedOnce) {
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
  Typist typist(server.Display());
  ASSERT_TRUE(typist.Ready()) << "the X server has no test extension";

  // The engine on the display, SDL choosing its driver; the environment is put back after the run.
  const Environment environment({{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", ""}});
  int exitCode = -1;
  std::thread engine([&] { exitCode = Run(); });

  // Once the frame shows, it gets the focus; the keyboard is acquired by the engine's next frame,
  // so Space is typed until its binding runs: from then on the keyboard is read.
  Window frame = 0;
  bool live = WaitFor([&] { return (frame = typist.Find("Tolvane Engine")) != 0; });
  if (live) {
    typist.Focus(frame);
    auto lastTap = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    live = WaitFor([&] {
      if (LogHas(Event("Pressed", "Space"))) return true;
      if (std::chrono::steady_clock::now() - lastTap > std::chrono::milliseconds(100)) {
        typist.Type(XK_space);
        lastTap = std::chrono::steady_clock::now();
      }
      return false;
    });
  }
  if (live) {
    typist.Type(XK_a);
    EXPECT_TRUE(WaitFor([&] { return LogHas(Event("Released", "A")); })) << Log();
    typist.Type(XK_b, std::chrono::seconds(1));
    EXPECT_TRUE(WaitFor([&] { return LogHas(Event("Released", "B")); })) << Log();
    // Escape ends the engine; otherwise the run ends at its own time limit.
    typist.Type(XK_Escape);
  }
  engine.join();
  ASSERT_TRUE(live) << "the engine's window never showed or its keyboard was never read\n" << Log();
  EXPECT_EQ(exitCode, 1) << Log();
  EXPECT_TRUE(InOrder({"Focus Change in.\n", Event("Pressed", "A"), Event("Released", "A"), Event("Pressed", "B"),
                       Event("Released", "B"), "[inpdx] cleanup ...\n"}));
  EXPECT_EQ(Count(Event("Pressed", "A")), 1u) << Log();
  EXPECT_EQ(Count(Event("Pressed", "B")), 1u) << "the held key's repeats are left out\n" << Log();
  EXPECT_EQ(Count(Event("Released", "B")), 1u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
