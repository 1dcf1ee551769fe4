// The whole program on the shipped default project, headless on SDL's offscreen driver, with the
// message-file module added after its modules to open, report on and close the output window.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "modules/objsys/block/block.h"
#include "support/pipe_client.h"
#include "support/program_run.h"

namespace {

class DisplayProgram : public ProgramRun {
 protected:
  DisplayProgram() : ProgramRun("display_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    // The window is the command lines' to open and close: the GL client, which opens it at its
    // start-up, stays out.
    DropModules({"glclient"});
  }
};

TEST_F(DisplayProgram, TheOutputWindowOpensReportsAndClosesByCommandLines) {
  Write("cycle1.msg",
        "~/Output/Graphics/SetGfxMode;\n"
        "~/Output/Graphics/GetModeInfo;\n"
        "~/Output/Graphics/RestoreGfxMode;\n"
        "~/Output/Graphics/RestoreGfxMode;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[output] startup ...\n", "[audio] startup ...\n", "[opengl] startup ...\n",
                       "Outputwindow \"OpenGL Output\" opened\n", " Pixelformat:\n  24/0 Bits Color/Alpha (8880)\n",
                       "\nOpenGL:\n", " Renderer: llvmpipe", " Extensions:\n  ", "\n Mode: ", "  Windowed\n",
                       "   Resolution: ", "   Color bits: 0000\n", "Destroying \"OpenGL Output\" window\n",
                       "Warning, User, No rendering context to delete.\n",
                       "Warning, User, No OpenGL output window to destory.\n", "[opengl] cleanup ...\n",
                       "[audio] cleanup ...\n", "[output] cleanup ...\n"}));
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("Destroying"), 1u) << Log();
}

// "GlGet" from a command line reports on the rendering context that "SetGfxMode" made.
TEST_F(DisplayProgram, GlGetReportsTheStateOfTheOpenWindow) {
  Write("cycle1.msg",
        "~/Output/Graphics/SetGfxMode;\n"
        "~/Output/Graphics/GlGet GL_DEPTH_BITS;\n"
        "~/Output/Graphics/GlGet GL_BLEND_DST;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"Outputwindow \"OpenGL Output\" opened\n", "GL_DEPTH_BITS= 24;\n", "GL_BLEND_DST= GL_POINTS;\n",
                       "[opengl] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error, "), 0u) << Log();
}

// The window left open is closed by the module's clean-up.
TEST_F(DisplayProgram, AWindowLeftOpenIsClosedAtCleanup) {
  Write("cycle1.msg", "~/Output/Graphics/SetGfxMode Left open;\n~/Output/Graphics/TestScreen;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"Outputwindow \"Left open\" opened\n", "[opengl] cleanup ...\n",
                       "Destroying \"Left open\" window\n", "[output] cleanup ...\n"}));
  EXPECT_EQ(Count("Error, "), 0u) << Log();
}

// The project with the interface module, whose clients are peers at the user level.
class DisplayPipeProgram : public DisplayProgram {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayProgram::SetUp());
    AddInterfaceModule();
  }
};

// Sends the text to the interface object as a ConEvaluate at the user level and waits for the
// block that answers it; 1 when one came.
bool Evaluate(int fd, const std::string &text) { return pipe_client::Call(fd, "ConEvaluate", text, nullptr, nullptr, 64); }

// A pipe client's calls of the graphics object run on the frame thread, where the window's
// rendering context is current: its GlGet reports the open window's state, its TestScreen and
// SwapBuffers draw without an OpenGL error, and its RestoreGfxMode closes the window.
TEST_F(DisplayPipeProgram, APeersDisplayCallsRunWhereTheContextIsCurrent) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n~/Output/Graphics/SetGfxMode;\n");
  bool served = false;
  std::thread client([&] {
    const int fd = pipe_client::Open(600);
    if (fd < 0) return;
    const char *const calls[] = {
        "CallMethod[GetObject[\"~/Output/Graphics\"], \"GlGet\", \"GL_DEPTH_BITS\"]",
        "CallMethod[GetObject[\"~/Output/Graphics\"], \"TestScreen\"]",
        "CallMethod[GetObject[\"~/Output/Graphics\"], \"SwapBuffers\"]",
        "CallMethod[GetObject[\"~/Output/Graphics\"], \"RestoreGfxMode\"]",
    };
    served = true;
    for (const char *call : calls) served = served && Evaluate(fd, call);
    // The calls were answered at once; they run at the next frames, the last one closing the window.
    for (int i = 0; i < 6000 && Log().find("Destroying") == std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(fd);
  });
  EXPECT_EQ(RunAndStop("\nInterface connection terminated.\n"), 1) << Log();
  client.join();
  EXPECT_TRUE(served) << Log();
  EXPECT_TRUE(InOrder({"Outputwindow \"OpenGL Output\" opened\n", "GL_DEPTH_BITS= 24;\n",
                       "Destroying \"OpenGL Output\" window\n", "\nInterface connection terminated.\n",
                       "[opengl] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error, "), 0u) << Log();
  EXPECT_EQ(Count("Destroying"), 1u) << Log();
}

}  // namespace
