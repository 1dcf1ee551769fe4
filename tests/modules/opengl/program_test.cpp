// The whole program on the shipped default project, headless on SDL's offscreen driver, with the
// message-file module added after its modules to open, report on and close the output window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
