// The whole program on the shipped default project, headless on SDL's offscreen driver, with the
// message-file module added after its modules to call the text object and to print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_run.h"

namespace {

class TextWindowProgram : public ProgramRun {
 protected:
  TextWindowProgram() : ProgramRun("text_window_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
  }
};

TEST_F(TextWindowProgram, TheTextObjectAnswersFastDrawAndSetFont) {
  Write("update1.msg",
        "~/Output/Text/FastDraw ON;\n"
        "~/Output/Text/FastDraw status;\n"
        "~/Output/Text/SetFont \"DejaVu Sans\" 12;\n"
        "~/Output/Text/FastDraw off;\n"
        "~/Output/Text/SetFont \"DejaVu Sans\" 12;\n"
        "~/Output/Text/FastDraw status;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[opengl] startup ...\n", "[text] startup ...\n", "[wintext] startup ...\n",
                       "Invalid option.\n", "Fast draw is enabled.\n", "Can not set font during fast draw mode.\n",
                       "Fast draw disabled.\n", "Fast draw is disabled.\n", "[wintext] cleanup ...\n",
                       "[text] cleanup ...\n", "[opengl] cleanup ...\n"}));
  EXPECT_EQ(Count("Failed to create specified font"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// Past the kernel's buffer of lines, the window follows and the engine stops as asked.
TEST_F(TextWindowProgram, TwelveThousandLinesLeaveTheEngineRunning) {
  std::string lines;
  for (int i = 0; i < 12000; i++) lines += "~/Kernel/Echo printed line " + std::to_string(i) + ";\n";
  Write("update1.msg", lines + "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log().substr(0, 4000);
  EXPECT_TRUE(InOrder({"printed line 0\n", "printed line 11999\n", "Shutting down kernel...\n", "[wintext] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u);
}

}  // namespace
