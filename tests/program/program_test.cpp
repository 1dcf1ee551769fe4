// The whole program: OrmelisPlayer started in a temporary working directory whose startup.cmd
// loads the object system, the shell, the Kernel object and a test module that runs the shell
// message files "cycle<N>.msg" at its start-up and "update<N>.msg" in its first update; the exit
// code and "guilog0.txt" are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The message-file module the build makes beside the loader tests' modules.
std::string MessageFileModule() { return std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll"; }

class Program : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    module = MessageFileModule();
    ASSERT_FALSE(module.empty()) << "the message-file module could not be built";
    char pattern[] = "/tmp/program_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Write("startup.cmd", "AddModule objsys\nAddModule shell\nAddModule krnlco\nAddModule " + module + "\n");
    Write("cleanup.cmd", "DelModule msgfile\nDelModule krnlco\nDelModule shell\nDelModule objsys\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const fs::path &name, const std::string &text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  std::string Log() {
    std::ifstream in(dir / "guilog0.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the program in the directory and gives its exit code; a run that does not end within a
  // minute is killed and fails the test.
  int Run() {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      unsetenv("MSGFILE_CYCLE");
      // A sanitizer's report must not pass for an expected exit code.
      setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 1);
      setenv("UBSAN_OPTIONS", "exitcode=87", 1);
      execl(ENGINE_PLAYER, ENGINE_PLAYER, (char *)nullptr);
      _exit(98);
    }
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (waitpid(child, &status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end\n" << Log();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  ::testing::AssertionResult InOrder(const std::vector<std::string> &texts) {
    const std::string log = Log();
    size_t at = 0;
    for (const std::string &t : texts) {
      const size_t found = log.find(t, at);
      if (found == std::string::npos) return ::testing::AssertionFailure() << "missing \"" << t << "\" in\n" << log;
      at = found + t.size();
    }
    return ::testing::AssertionSuccess();
  }
  size_t Count(const std::string &text) {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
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
