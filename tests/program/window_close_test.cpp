// The whole program on an X server of its own, its main window taken away from outside while it
// runs: closed by the window manager's request, destroyed by another client, or gone with the
// display when the server ends. Each time the engine stops through its normal sequence: the
// clean-up runs whole, the log is complete and the exit code is the designed one.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <optional>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/x_server.h"

namespace {

using xtest::Environment;
using xtest::PrivateXServer;
using xtest::WaitFor;

class WindowClose : public ProgramRun {
 protected:
  WindowClose() : ProgramRun("window_close_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
};

// What a window manager sends when the user closes a window.
void AskToClose(Display *display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

TEST_F(WindowClose, AMainWindowTakenAwayFromOutsideStopsTheEngineThroughItsCleanup) {
  enum How { CloseRequest, Destroy, ServerEnds };
  const struct {
    How how;
    const char *label;
  } cases[] = {{CloseRequest, "the window manager's close request"},
               {Destroy, "the window destroyed by another client"},
               {ServerEnds, "the display gone with its server"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    PrivateXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
    std::optional<xtest::Client> client(std::in_place, server.Display());
    ASSERT_NE(client->Connection(), nullptr);

    const Environment environment({{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", ""}});
    int exitCode = -1;
    std::thread engine([&] { exitCode = Run(); });
    Window frame = 0;
    const bool live = WaitFor([&] {
      return Log().find("[kernel] update...\n") != std::string::npos &&
             (frame = client->Find("Tolvane Engine")) != 0;
    });
    if (live) {
      if (c.how == CloseRequest) AskToClose(client->Connection(), frame);
      if (c.how == Destroy) {
        XDestroyWindow(client->Connection(), frame);
        XSync(client->Connection(), False);
      }
      if (c.how == ServerEnds) {
        client.reset();  // this process's own connection must not outlive the server
        server.End();
      }
    } else {
      server.End();  // the engine, without its display, ends one way or another
    }
    engine.join();
    ASSERT_TRUE(live) << "the engine's window never showed\n" << Log();
    EXPECT_EQ(exitCode, 1) << Log();
    EXPECT_TRUE(InOrder({"[kernel] update...\n", "\n[kernel] cleanup...\n", "[kernel] Running cleanup.cmd,...\n",
                         "[opengl] cleanup ...\n", "[isp] cleanup ...\n", "[objsys] cleanup ...\n",
                         "[time] cleanup ...\n"}));
  }
}

}  // namespace
