// The whole program: OrmelisPlayer started in a temporary working directory whose startup.cmd
// loads the object system, the shell, the Kernel object and a test module that runs the shell
// message files "cycle<N>.msg" at its start-up and "update<N>.msg" in its first update; the exit
// code and "guilog0.txt" are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

// The message-file module the build makes beside the loader tests' modules.
std::string MessageFileModule() { return std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll"; }
std::filesystem::path Fixture(const char *name) {
  return std::filesystem::path(ENGINE_TEST_FIXTURES) / "hostile" / name;
}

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
  EXPECT_TRUE(
      InOrder({"[krnlco] startup ...\n", "cycle two\n", "Shutting down kernel...\n", "[krnlco] cleanup ...\n"}));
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
  // Root again, and the clean-up skips the object that is gone. A termination signal that comes
  // while the objects are removed, or once the frames run, stops the engine all the same. The
  // runs share one directory: each is signalled on a line of its own log, never on the one that
  // the run before left there.
  const struct {
    const char *label, *lines;
    const char *stopAt;  // the line of the log on which the termination signal is sent, if any
  } cases[] = {
      {"shell object", "~/DelObject Shell;\n~/Kernel/Wnt ~/Kernel/Echo as root;\n~/Kernel/Exit;\n", nullptr},
      {"kernel object", "~/Kernel/Echo removing;\n~/DelObject Kernel;\n", "removing\n"},
      {"both", "~/Kernel/Echo removing;\n~/DelObject Kernel;\n~/DelObject Shell;\n", "removing\n"},
      {"both, frames running", "~/DelObject Kernel;\n~/DelObject Shell;\n", "[kernel] update...\n"},
  };
  for (const auto &c : cases) {
    Write("cycle1.msg", c.lines);
    EXPECT_EQ(c.stopAt ? RunAndStop(c.stopAt) : Run(), 1) << c.label << "\n" << Log();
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

TEST_F(Program, AModuleInUseIsNotRemoved) {
  // The shell and the Kernel object use the object system; it stays while they are loaded,
  // also when the command comes from a command line that waits for the object system.
  Write("cycle1.msg", "~/Kernel/DelModule objsys;\n~/Kernel/DelModule shell;\n~/Kernel/Echo alive;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"Module \"objsys\" is still used by other modules.\n",
                       "Module \"shell\" is still used by other modules.\n", "alive\n"}));
  EXPECT_EQ(Count("[objsys] cleanup ...\n"), 1u);
  EXPECT_EQ(Count("Fatal error"), 0u) << Log();

  Write("startup.cmd", "AddModule objsys\nAddModule shell\nAddModule krnlco\nDelModule objsys\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(InOrder({"Module \"objsys\" is still used by other modules.\n", "Failed to del module \"objsys\".\n",
                       "[krnlco] cleanup ...\n", "[shell] cleanup ...\n", "[objsys] cleanup ...\n"}));

  // Without a clean-up file the remaining modules go users first, whatever their load order.
  Write("startup.cmd", "AddModule objsys\nAddModule shell\nAddModule krnlco\nAddModule " + module + "\n");
  Write("cleanup.cmd", "Rem nothing\n");
  Write("cycle1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(InOrder({"[krnlco] cleanup ...\n", "[shell] cleanup ...\n", "[objsys] cleanup ...\n"}));
  EXPECT_EQ(Count("Failed to remove remaining module"), 0u) << Log();
  EXPECT_EQ(Count("still used"), 0u) << Log();
}

TEST_F(Program, ModuleFilesAreRecognisedAndCheckedBeforeLoading) {
  namespace fs = std::filesystem;
  const fs::path library = fs::path(ENGINE_TEST_DLL_DIR) / "testmod.dll";
  fs::copy_file(library, dir / "testmod.dll");
  fs::create_directories(dir / "other");
  fs::copy_file(library, dir / "other" / "testmod.dll");
  fs::create_symlink(dir / "testmod.dll", dir / "link.dll");
  // The first 2000 bytes of a real library: its segments lie beyond the end of the file.
  std::string bytes(2000, 0);
  std::ifstream(library, std::ios::binary).read(bytes.data(), (std::streamsize)bytes.size());
  std::ofstream(dir / "cut.dll", std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());

  Write("startup.cmd",
        "AddModule objsys\nAddModule shell\nAddModule krnlco\nAddModule testmod.dll\nAddModule " + module + "\n");
  Write("cleanup.cmd", "DelModule msgfile\nDelModule testmod\nDelModule krnlco\nDelModule shell\nDelModule objsys\n");
  Write("cycle1.msg",
        "~/Kernel/AddModule ./testmod.dll;\n~/Kernel/AddModule link.dll;\n~/Kernel/AddModule other/testmod.dll;\n"
        "~/Kernel/AddModule cut.dll;\n~/Kernel/Echo still here;\n");
  // The test module asks for the exit after its third update.
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"Module \"testmod\" (.) already loaded.\n", "Module \"link\" () already loaded.\n",
                       "Module \"testmod\" (other) not loaded: a module of that name is loaded from \".\".\n",
                       "Failed to load module \"cut.dll\".\n", "still here\n", "[testmod] cleanup\n"}));
  EXPECT_EQ(Count("[testmod] startup\n"), 1u);
  EXPECT_EQ(Count("Fatal error"), 0u) << Log();
}

TEST_F(Program, SoundStillPlayingStopsBeforeTheProcessEnds) {
  // A looping sound on the sound library's silent device, still playing when the engine ends,
  // by the stop sequence or at once.
  std::string wave = "RIFF";
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) wave += (char)((value >> (8 * i)) & 0xFF);
  };
  const uint32_t frames = 22050;
  put(36 + frames * 2, 4);
  wave += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
  wave += "data";
  put(frames * 2, 4);
  for (uint32_t i = 0; i < frames; i++) put((i * 97) & 0x3FFF, 2);
  std::ofstream(dir / "loop.wav", std::ios::binary) << wave;
  // The sound library reports on the error output a device that is still open at its exit.
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "1", 1);
  const int savedError = dup(2);
  const struct {
    const char *ending;
    int code;
  } cases[] = {{"~/Kernel/Exit;", 1}, {"~/Kernel/FastExit;", 0}};
  for (const auto &c : cases)
    for (int run = 0; run < 4; run++) {
      Write("update1.msg", std::string("~/Kernel/PlayWave loop.wav True;\n") + c.ending + "\n");
      const int error = open((dir / "error.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(error, 2);
      const int code = Run();
      dup2(savedError, 2);
      close(error);
      std::ifstream in(dir / "error.txt");
      const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(code, c.code) << c.ending << " run " << run << "\n" << Log();
      EXPECT_EQ(errors.find("not closed"), std::string::npos) << c.ending << " run " << run << "\n" << errors;
    }
  close(savedError);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  unsetenv("ALSOFT_DRIVERS");
}

TEST_F(Program, ASecondStopSignalOfEitherKindEndsTheEngineAtOnce) {
  // The first update runs a command interpreter that keeps the engine busy, so the stop that
  // the first signal asks for waits; the second signal ends the process. The interpreter says
  // when it runs, and the signals wait for that, however slowly a busy machine gets there.
  Write("busy.sh", "#!/bin/sh\necho $$ > running.tmp && mv running.tmp running\nexec sleep 60 </dev/null >/dev/null 2>&1\n");
  std::filesystem::permissions(dir / "busy.sh", std::filesystem::perms::owner_all);
  Write("update1.msg", "~/Kernel/Shell;\n");
  setenv("SHELL", (dir / "busy.sh").c_str(), 1);
  const struct { int first, second; } cases[] = {{SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGTERM, SIGTERM}};
  for (const auto &c : cases) {
    const ChildEnvironment environment(*this, "MSGFILE_CYCLE", {"ASAN_OPTIONS=detect_leaks=0:exitcode=86"});
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      StartPlayer(environment);
    }
    // Both signals go once the interpreter runs, long before it ends.
    std::filesystem::remove(dir / "running");
    const auto bound = std::chrono::steady_clock::now() + RunBound;
    while (!std::filesystem::exists(dir / "running") && std::chrono::steady_clock::now() < bound) usleep(10000);
    if (!std::filesystem::exists(dir / "running")) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the command interpreter never ran\n" << Log();
    }
    kill(child, c.first);
    usleep(100000);
    kill(child, c.second);
    int status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(child, &status, WNOHANG)) != child && std::chrono::steady_clock::now() < bound)
      usleep(1000);
    if (waited != child) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    // The interpreter outlives the engine that started it: it is ended here.
    std::ifstream running(dir / "running");
    pid_t interpreter = 0;
    if (running >> interpreter && interpreter > 0) kill(interpreter, SIGKILL);
    const bool ended = waited == child && WIFSIGNALED(status) && WTERMSIG(status) == c.second;
    EXPECT_TRUE(ended) << c.first << " then " << c.second << "\n" << Log();
  }
  unsetenv("SHELL");
}

}  // namespace
