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
  // Called from a script, so that the replies go to the language's object, which prints them.
  auto call = [](const char *method, const char *words) {
    return std::string("~/Isp/ConEvaluate CallMethod[GetObject[\"~/Output/Text\"], \"") + method + "\", \"" +
           words + "\"];\n";
  };
  Write("update1.msg", call("FastDraw", "ON") + call("FastDraw", "status") +
                           call("SetFont", "\\\"DejaVu Sans\\\" 12") + call("FastDraw", "off") +
                           call("SetFont", "\\\"DejaVu Sans\\\" 12") + call("FastDraw", "status") +
                           "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[opengl] startup ...\n", "[text] startup ...\n", "[wintext] startup ...\n",
                       "Invalid option.\n", "Fast draw is enabled.\n", "Can not set font during fast draw mode.\n",
                       "Fast draw disabled.\n", "Fast draw is disabled.\n", "[wintext] cleanup ...\n",
                       "[text] cleanup ...\n", "[opengl] cleanup ...\n"}));
  EXPECT_EQ(Count("Failed to create specified font"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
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
