// The whole program: OrmelisPlayer started in a temporary working directory whose startup.cmd
// loads the object system, the shell, the Kernel object and a test module that runs the shell
// message files "cycle<N>.msg" at its start-up and "update<N>.msg" in its first update; the exit
// code and "guilog0.txt" are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

// The message-file module the build makes beside the loader tests' modules.
std::string MessageFileModule() { return std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll"; }

class Program : public ProgramRun {
 protected:
  Program() : ProgramRun("program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    module = MessageFileModule();
    ASSERT_FALSE(module.empty()) << "the message-file module could not be built";
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    Write("startup.cmd", "AddModule objsys\nAddModule shell\nAddModule krnlco\nAddModule " + module + "\n");
    Write("cleanup.cmd", "DelModule msgfile\nDelModule krnlco\nDelModule shell\nDelModule objsys\n");
  }

 private:
  std::string module;
};

TEST_F(Program, EchoPrintsAndExitStopsWithCodeOne) {
  Write("cycle1.msg", "~/Kernel/Echo hello;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"[objsys] startup ...\n", "[shell] startup ...\n", "[krnlco] startup ...\n", "hello\n",
                       "Shutting down kernel...\n", "[krnlco] cleanup ...\n", "[shell] cleanup ...\n",
                       "[objsys] cleanup ...\n"}));
  EXPECT_EQ(Count("[kernel] update...\n"), 0u);  // the exit came before the first frame
}

TEST_F(Program, RestartRunsASecondCycle) {
  Write("cycle1.msg", "~/Kernel/Echo cycle one;\n~/Kernel/Restart;\n");
  Write("cycle2.msg", "~/Kernel/Echo cycle two;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"[krnlco] startup ...\n", "cycle two\n", "Shutting down kernel...\n", "[krnlco] cleanup ...\n"}));
  EXPECT_EQ(Count("cycle two\n"), 1u);
}

TEST_F(Program, FastExitEndsAtOnceWithCodeZero) {
  Write("cycle1.msg", "~/Kernel/Echo before;\n~/Kernel/FastExit;\n~/Kernel/Echo after;\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InOrder({"[krnlco] startup ...\n", "before\n"}));
  EXPECT_EQ(Count("after\n"), 0u);
  EXPECT_EQ(Count("cleanup ...\n"), 0u);  // no stop sequence ran
}

TEST_F(Program, ExitInAnUpdateLetsTheFrameFinishAndStopsOnce) {
  Write("update1.msg", "~/Kernel/Echo in update;\n~/Kernel/Exit;\n~/Kernel/Echo same frame;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"[krnlco] startup ...\n", "[kernel] update...\n", "in update\n", "Shutting down kernel...\n",
                       "same frame\n", "[krnlco] cleanup ...\n", "[objsys] cleanup ...\n"}));
  EXPECT_EQ(Count("Shutting down kernel...\n"), 1u);
  EXPECT_EQ(Count("[krnlco] cleanup ...\n"), 1u);
}

TEST_F(Program, BadInputIsReportedAndTheEngineGoesOn) {
  Write("quote.msg", "~/Kernel/Echo \"open quote;\n");
  Write("comment.msg", "/* open comment ~/Kernel/Echo hidden;\n");
  Write("cycle1.msg",
        "~/Nowhere/Echo x;\n"
        "~/Kernel/NoSuchMethod;\n"
        "~/Shell/Exec quote.msg;\n"
        "~/Shell/Exec comment.msg;\n"
        "~/Shell/Exec missing.msg;\n"
        "~/Kernel/Echo still running;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"Invalid object path \"~/Nowhere\".\n", "Failed to execute method \"NoSuchMethod\".\n",
                       "Exec buffer is not empty \"~/Kernel/Echo \"open quote;\".\n",
                       "Exec buffer is not empty \"/* open comment ~/Kernel/Echo hidden;\".\n",
                       "Failed to open file \"missing.msg\".\n", "still running\n", "Shutting down kernel...\n",
                       "[krnlco] cleanup ...\n"}));
  EXPECT_EQ(Count("hidden\n"), 0u);
  EXPECT_EQ(Count("open quote\n"), 0u);
}

}  // namespace
