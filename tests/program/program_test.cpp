// The whole program: OrmelisPlayer started in a temporary working directory whose startup.cmd
// loads the object system, the shell, the Kernel object and a test module that runs the shell
// message files "cycle<N>.msg" at its start-up and "update<N>.msg" in its first update; the exit
// code and "guilog0.txt" are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

// The message-file module the build makes beside the loader tests' modules.
std::string MessageFileModule() { return std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll"; }
std::filesystem::path Fixture(const char *name) { return std::filesystem::path(ENGINE_TEST_FIXTURES) / "hostile" / name; }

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

TEST_F(Program, RemovedServiceObjectsLeaveTheStopClean) {
  // A user removes the Shell or the Kernel object: the modules' own command lines run as the
  // Root again, and the clean-up skips the object that is gone.
  const struct {
    const char *label, *lines;
    int signalAfterMs;
  } cases[] = {
      {"shell object", "~/DelObject Shell;\n~/Kernel/Wnt ~/Kernel/Echo as root;\n~/Kernel/Exit;\n", -1},
      {"kernel object", "~/DelObject Kernel;\n", 1500},
      {"both", "~/DelObject Kernel;\n~/DelObject Shell;\n", 1500},
  };
  for (const auto &c : cases) {
    Write("cycle1.msg", c.lines);
    EXPECT_EQ(Run(c.signalAfterMs), 1) << c.label << "\n" << Log();
    EXPECT_TRUE(InOrder({"[krnlco] cleanup ...\n", "[shell] cleanup ...\n", "[objsys] cleanup ...\n"})) << c.label;
    EXPECT_EQ(Count("Fatal error"), 0u) << c.label;
    EXPECT_EQ(Count("Critical error"), 0u) << c.label;
    EXPECT_EQ(Count("Failed to"), 0u) << c.label << "\n" << Log();
  }
  EXPECT_EQ(Count("as root\n"), 0u);  // the last case's log
  Write("cycle1.msg", "~/DelObject Shell;\n~/Kernel/Wnt ~/Kernel/Echo as root;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Count("as root\n"), 1u);
}

TEST_F(Program, FilesWhoseDirectoryCannotBeEnteredDoNotRun) {
  Write("other.cmd", "AddModule math\n");
  Write("other.msg", "~/Kernel/Echo wrong file;\n");
  Write("cycle1.msg", "~/Kernel/Exec nosuchdir/other.cmd;\n~/Shell/Exec nosuchdir/other.msg;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Count("[math] startup ...\n"), 0u) << Log();
  EXPECT_EQ(Count("wrong file\n"), 0u);
  EXPECT_EQ(Count("Warning, User, Failed to change to directory"), 2u) << Log();
  EXPECT_TRUE(InOrder({"Error, User, Failed to exec \"nosuchdir/other.cmd\".\n"}));

  // startup.cmd naming itself in a directory that is not there does not run itself again.
  Write("startup.cmd", "AddModule objsys\nExec nosuchdir/startup.cmd\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Count("[objsys] startup ...\n"), 1u);
  EXPECT_EQ(Count("already loaded"), 0u) << Log();
  EXPECT_TRUE(InOrder({"Failed to change to directory", "Failed to exec file \"nosuchdir/startup.cmd\".\n"}));
}

TEST_F(Program, AMessageFileThatRanIsNotReportedFailed) {
  Write("f.msg", "~/Kernel/NoSuch;\n~/Kernel/Echo second line;\n");
  Write("cycle1.msg", "~/Shell/Exec f.msg;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Count("Failed to execute method \"NoSuch\".\n"), 1u);
  EXPECT_EQ(Count("second line\n"), 1u);
  EXPECT_EQ(Count("Failed to exec message block"), 0u) << Log();
  // No "Failed to exec file" reply was sent to the caller, which has no Print to show it.
  EXPECT_EQ(Count("Failed to call async response method"), 0u) << Log();
}

TEST_F(Program, AFailedStartupEndsWithoutTheExitLine) {
  Write("startup.cmd", "AddModule objsys\nBogus\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InOrder({"Failed to call function \"Bogus \".\n", "\n[kernel] cleanup...\n", "[objsys] cleanup ...\n"}));
  EXPECT_EQ(Count("Shutting down kernel...\n"), 0u) << Log();
}

TEST_F(Program, HostileCommandAndMessageFilesAreRefused) {
  // A zero byte hides a command in the tail of a line that fills the line buffer.
  std::filesystem::copy_file(Fixture("zero_byte.cmd"), dir / "zero.cmd");
  Write("startup.cmd", "AddModule objsys\nExec zero.cmd\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Count("[math] startup ...\n"), 0u) << Log();
  EXPECT_EQ(Count("Line 1 of file \"zero.cmd\" holds a zero byte.\n"), 1u) << Log();

  // A message file that runs itself stops at the nesting bound.
  Write("startup.cmd", "AddModule objsys\nAddModule shell\nAddModule krnlco\nAddModule " + module + "\n");
  std::filesystem::copy_file(Fixture("self_exec.msg"), dir / "self_exec.msg");
  Write("cycle1.msg", "~/Shell/Exec self_exec.msg;\n~/Kernel/Echo still here;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Count("level\n"), 31u);  // cycle1.msg is the first of the 32 nested files
  EXPECT_EQ(Count("Message file \"self_exec.msg\" not run: more than 32 message files nested.\n"), 1u) << Log();
  EXPECT_EQ(Count("still here\n"), 1u);
}

}  // namespace
