// The whole program: OrmelisPlayer started in a temporary working directory with its own
// command files; its exit code and its text log "guilog0.txt" are checked.
#include <gtest/gtest.h>
#include "kernel/kernel.h"
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {
// The path goes into command files that the program reads from another working directory, and into
// the messages expected back, so both sides build it here and agree to the letter.
std::string Dll(const char *name) { return std::string(ENGINE_TEST_DLL_DIR) + "/" + name + ".dll"; }

class Player : public ProgramRun {
 protected:
  Player() : ProgramRun("kernel_process", "TESTMOD_RESTARTED") {}

  // A fatal failure only returns from the function it happens in. The macro makes it end this
  // SetUp too, so nothing is written after a failed preparation.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    // Gives each test a cleanup file that succeeds, so a cleanup error in the log comes from the
    // test itself. Tests that need other clean-up lines write the file again.
    Write("cleanup.cmd", "Rem nothing to remove\n");
  }
};

TEST_F(Player, RunsUntilAModuleAsksForExit) {
  Write("startup.cmd", "Rem the test module asks for exit after three updates\nAddModule " + Dll("testmod") + "\n");
  Write("cleanup.cmd", "DelModule testmod\n");
  // The exit code follows the engine's own convention, not the shell's: 1 after a full run, 0
  // after a failure.
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"\nDrovik, DVK v5.0\n", "Running EXE version for Linux\n", "[kernel] startup...\n",
                       "[kernel] Running startup.cmd,...\n", "[testmod] startup\n", "[kernel] update...\n",
                       "Shutting down kernel...\n", "\n[kernel] cleanup...\n", "[kernel] Running cleanup.cmd,...\n",
                       "[testmod] cleanup\n"}));
  // The line marks the beginning of the update phase, not each pass, so it is counted once even
  // when the module lets several updates go by.
  EXPECT_EQ(Count("[kernel] update...\n"), 1u);
}

// Each way a startup file can fail must give its own messages, skip the updates, still run the
// cleanup file and end with exit code 0.
TEST_F(Player, FailingStartupStillStops) {
  const struct {
    const char *label;
    std::string startup;
    std::vector<std::string> messages;
  } cases[] = {
      {"unknown word",
       "Rem\nBogus word\nAddModule " + Dll("testmod") + "\n",
       {"Error, User, Failed to call function \"Bogus word\".\n",
        "Error, Administrator, Failed to exec startup file \"startup.cmd\".\n"}},
      {"small letters",
       "addmodule " + Dll("testmod") + "\n",
       {"Error, User, Failed to call function \"addmodule " + Dll("testmod") + "\".\n",
        "Error, User, Failed to exec message line \"addmodule\".\n"}},
      {"no such module",
       "AddModule nosuch\n",
       {"Error, User, Driver for module \"nosuch\" not found.\n", "Failed to add module \"nosuch\".\n"}},
      {"not a shared object", "AddModule broken.dll\n", {"Failed to load module \"broken.dll\".\n"}},
      {"failing start-up entry",
       "AddModule " + Dll("failstart") + "\n",
       {"[testmod] startup fails\n", "Startup failed of module \"failstart\".\n"}},
  };
  // The file exists but holds plain text, so the lookup succeeds and the loading fails. That is
  // why its message differs from the one for "nosuch", where no driver is found.
  Write("broken.dll", "text, not a library");
  for (const auto &c : cases) {
    Write("startup.cmd", c.startup);
    EXPECT_EQ(Run(), 0) << c.label;
    // The table is const, so the messages are copied before the two clean-up lines shared by all
    // cases are added.
    std::vector<std::string> expected = c.messages;
    expected.push_back("\n[kernel] cleanup...\n");
    expected.push_back("[kernel] Running cleanup.cmd,...\n");
    EXPECT_TRUE(InOrder(expected)) << c.label;
    EXPECT_EQ(Count("[kernel] update...\n"), 0u) << c.label;
    // In the first case testmod stands after the bad line, so its absence shows that the file ends
    // at the first failure. The text "[testmod] startup fails" of the last case is not counted,
    // because a blank and not a line break follows "startup".
    EXPECT_EQ(Count("[testmod] startup\n"), 0u) << c.label;
  }
}

// No startup file is written here. The failure to open it is handled like a failing line: clean-up
// still runs and the exit code is 0.
TEST_F(Player, MissingStartupFileStopsCleanly) {
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InOrder({"Error, Administrator, Failed to open file \"startup.cmd\".\n",
                       "Failed to exec startup file \"startup.cmd\".\n", "\n[kernel] cleanup...\n"}));
}

TEST_F(Player, RestartKeepsOnlyTheSecondCyclesText) {
  Write("startup.cmd", "AddModule " + Dll("restart") + "\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"Drovik, DVK v5.0\n", "[kernel] startup...\n", "[testmod] cycle two\n", "[kernel] update...\n",
                       "[kernel] cleanup...\n"}));
  // The second cycle begins the log anew. A log continued across the restart would still hold the
  // text of cycle one and count the banner twice.
  EXPECT_EQ(Count("cycle one"), 0u);
  EXPECT_EQ(Count("Drovik, DVK v5.0\n"), 1u);
}

// One critical message from a module is enough to make the startup fail, with no update run and
// exit code 0. Whether the second AddModule line still runs is left unchecked.
TEST_F(Player, CriticalErrorDuringStartupFailsIt) {
  Write("startup.cmd", "AddModule " + Dll("critical") + "\nAddModule " + Dll("testmod") + "\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InOrder({"Critical error, User, [testmod] critical\n", "\n[kernel] cleanup...\n"}));
  EXPECT_EQ(Count("[kernel] update...\n"), 0u);
}

// Both clean-ups stop early: the window thread is stopped all the same before the restart
// and before the process ends, which would otherwise crash in the video driver.
TEST_F(Player, RestartAfterAFailedCleanupStartsNothingTwice) {
  Write("startup.cmd", "AddModule " + Dll("restart") + "\n");
  // No such command exists, so the cleanup file fails at its first line, both at the restart and
  // at the end.
  Write("cleanup.cmd", "Bogus\n");
  EXPECT_EQ(Run(), 0);
  // The second cycle finds the module of the first still loaded and does not start it again.
  EXPECT_TRUE(
      InOrder({"Drovik, DVK v5.0\n", "Module \"restart\" (" + std::string(ENGINE_TEST_DLL_DIR) + ") already loaded.\n",
               "[kernel] cleanup...\n", "Failed to exec cleanup file"}));
  // The module's start-up routine must not run a second time while the module is still loaded. The
  // two counts after this one show that the engine's own start steps did not fail on what the
  // first cycle left behind.
  EXPECT_EQ(Count("cycle two"), 0u);
  EXPECT_EQ(Count("Failed to install module driver"), 0u);
  EXPECT_EQ(Count("Failed to log on kernel"), 0u);
}

TEST_F(Player, ResetInstanceWritesFourZeroBytes) {
  // This test calls the function in its own process, and the file is created relative to the
  // working directory, so the directory is changed first and left again at the end.
  fs::current_path(dir);
  EXPECT_EQ(TOOL_ResetInstance(), 1u);
  EXPECT_EQ(fs::file_size(dir / "instance.dat"), 4u);
  std::ifstream in(dir / "instance.dat", std::ios::binary);
  // Filled with ones so that zeros can only come from the file; a short or failed read would leave
  // a one behind and fail the comparison.
  char bytes[4] = {1, 1, 1, 1};
  in.read(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
  fs::remove(dir / "instance.dat");
  fs::create_directory(dir / "instance.dat");  // cannot be opened as a file
  EXPECT_EQ(TOOL_ResetInstance(), 0u);
  fs::current_path("/");
}

TEST_F(Player, UpdateNestingIsRefusedOnceAtItsLimit) {
  Write("startup.cmd", "AddModule " + Dll("deep") + "\n");
  EXPECT_EQ(Run(), 1);
  // Reaching the depth of 1024 is a warning, so the run still ends with 1. The count of one shows
  // that the calls returning from the nesting do not repeat it.
  EXPECT_EQ(Count("Warning, Administrator, KRN_Update, Max update rekursion depth 1024 reached.\n"), 1u) << Log();
}

TEST_F(Player, ExecRunsInItsDirectoryAndWntLinesRun) {
  fs::create_directories(dir / "sub");
  // The copy is named without a directory in sub/modules.cmd, so it is found only if Exec works in
  // the directory of the file it runs.
  fs::copy_file(Dll("testmod"), dir / "sub/testmod.dll");
  Write("sub/modules.cmd", "AddModule testmod.dll\n");
  // Exists only at the top, so the last startup line succeeds only if the first Exec has gone back
  // to the directory it came from.
  Write("top.cmd", "Rem only here\n");
  // The Dos line names a module that does not exist: if it were run instead of skipped, it would
  // log an error and fail the startup.
  Write("startup.cmd", "Dos AddModule nosuch\nExec sub/modules.cmd\nWnt Exec top.cmd\n");
  Write("cleanup.cmd", "Win DelModule sub/testmod.dll\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"[testmod] startup\n", "[kernel] update...\n", "[testmod] cleanup\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

TEST_F(Player, TerminationSignalRunsTheStopSequence) {
  Write("startup.cmd", "Rem no module: the engine idles until it is told to stop\n");
  // A signal leads through the normal stop sequence, so the exit code is 1, as when a module asks
  // for exit.
  EXPECT_EQ(RunAndStop(), 1);
  EXPECT_TRUE(InOrder({"[kernel] update...\n", "Shutting down kernel...\n", "\n[kernel] cleanup...\n",
                       "[kernel] Running cleanup.cmd,...\n"}));
}

TEST_F(Player, TheShippedProjectStartsItsModulesAndStops) {
  // SetUp has already written a cleanup.cmd, and copy_file throws on an existing target unless
  // overwriting is asked for.
  for (const char *name :
       {"startup.cmd", "cleanup.cmd", "Setup.script", "Bind.script", "Layout.script", "const.cmd", "concl.cmd"})
    fs::copy_file(ShippedProject() / "engine" / "projects" / "default" / name, dir / name,
                  fs::copy_options::overwrite_existing);
  CopyResourceFiles({}, true);
  // Stopped by a termination signal once its modules have started and the frames run.
  EXPECT_EQ(RunAndStop(), 1);
  // Modules are cleaned up in the reverse of their start order: time starts first and is cleaned
  // up last. The CPU speed is split around its number, which differs between machines.
  EXPECT_TRUE(
      InOrder({"[kernel] startup...\n", "[time] startup ...\n", "[cputime] startup ...\n", "CPU speed : ", " Mhz\n",
               "[math] startup ...\n", "[parser] startup ...\n", "[measure] startup ...\n", "[kernel] update...\n",
               "\n[kernel] cleanup...\n", "[measure] cleanup ...\n", "[parser] cleanup ...\n", "[math] cleanup ...\n",
               "[cputime] cleanup ...\n", "[time] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}
}  // namespace
