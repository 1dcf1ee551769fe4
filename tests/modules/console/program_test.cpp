// The console in the whole program, headless: the shipped default project with the message-file module, its
// installation's resource command files beside it; the console's command files at start and clean-up, a command line
// typed key by key on the keyboard's key objects, and a pause that ends when the engine is stopped.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace {

class ConsoleProgram : public ProgramRun {
 protected:
  ConsoleProgram() : ProgramRun("console_program_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
};

TEST_F(ConsoleProgram, TheCommandFilesRunAtStartAndAtCleanup) {
  Write("const.cmd", "Isp/ConEvaluate Print[\"const.cmd ran\"];\n");
  Write("concl.cmd", "~/Isp/ConEvaluate Print[\"concl.cmd ran\"];\n");
  Write("../../../resource/startup.cmd", "Isp/ConEvaluate Print[\"resource startup ran\"];\n");
  Write("../../../resource/cleanup.cmd", "Isp/ConEvaluate Print[\"resource cleanup ran\"];\n");
  Write("cycle1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[input] startup ...\n", "[console] startup ...\n", "const.cmd ran", "[inpdx] startup ...\n",
                       "[exec] startup ...\n", "resource startup ran", "[exec] cleanup ...\n",
                       "resource cleanup ran", "[inpdx] cleanup ...\n", "[console] cleanup ...\n", "concl.cmd ran",
                       "[input] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// The shipped files run without a report, and the first frame draws the prompt.
TEST_F(ConsoleProgram, TheShippedProjectStartsTheConsole) {
  Write("update1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[console] startup ...\n", "[exec] startup ...\n", "Root/Machine>", "[exec] cleanup ...\n",
                       "[console] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
}

// The keys of "~/Input/Keyboard1", bound to the console by "Layout.script", type
// "~/Console/Repeater status;" and Enter: the shell runs it and the reply is printed.
TEST_F(ConsoleProgram, ALineTypedOnTheKeyboardsKeysRuns) {
  Write("Layout.script",
        Read("Layout.script") +
            ";\n"
            "ConsoleKey = Function[GetObject[StringJoin[\"~/Input/Keyboard1/\", #1]]];\n"
            "ConsoleDown = Function[Context[GetObject[\"~/Console\"], Pressed[ConsoleKey[#1]]]];\n"
            "ConsoleUp = Function[Context[GetObject[\"~/Console\"], Released[ConsoleKey[#1]]]];\n"
            "ConsoleTap = Function[ConsoleDown[#1]; ConsoleUp[#1]];\n"
            "ConsoleDown[\"ShiftLeft\"]; ConsoleTap[\"Apostrophe2\"]; ConsoleUp[\"ShiftLeft\"]; ConsoleTap[\"Slash\"];\n"
            "ConsoleDown[\"ShiftLeft\"]; ConsoleTap[\"C\"]; ConsoleUp[\"ShiftLeft\"];\n"
            "Map[ConsoleTap, {\"O\", \"N\", \"S\", \"O\", \"L\", \"E\", \"Slash\"}];\n"
            "ConsoleDown[\"ShiftRight\"]; ConsoleTap[\"R\"]; ConsoleUp[\"ShiftRight\"];\n"
            "Map[ConsoleTap, {\"E\", \"P\", \"E\", \"A\", \"T\", \"E\", \"R\", \"Space\", \"S\", \"T\", \"A\", \"T\", "
            "\"U\", \"S\", \"Semicolon\", \"Enter\"}];\n"
            "Null\n");
  Write("cycle1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[console] startup ...\n", "Root/Machine>~/Console/Repeater status;\n",
                       "Repeater is disabled.\n", "[console] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// The message file runs through the console's Exec, so that the console is the caller to whom
// the pause's prompt goes.
TEST_F(ConsoleProgram, APauseEndsWhenTheEngineIsStopped) {
  Write("pause.cmd", "~/Console/Pause;\n");
  Write("update1.msg", "~/Console/Exec pause.cmd;\n");
  EXPECT_EQ(RunAndStop("Press any key to continue...\n"), 1) << Log();  // stopped once the pause has begun
  EXPECT_TRUE(InOrder({"Press any key to continue...\n", "Shutting down kernel...\n", "[console] cleanup ...\n"}));
}

}  // namespace
