// The built program run in a temporary working directory of its own: writing its files, running
// it with a time limit, and reading its text log "guilog0.txt".
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "support/temp_dir.h"
#include "support/wave_output.h"
#include <memory>
#include <vector>

class ProgramRun : public ::testing::Test {
 protected:
  // prefix names the temporary directory; freshVariable, when given, is removed from the
  // program's environment so that no state of an earlier run leaks in.
  ProgramRun(const char *prefix, const char *freshVariable) : prefix_(prefix), freshVariable_(freshVariable) {}

  void SetUp() override {
    temp = std::make_unique<TempDir>(prefix_);
    ASSERT_TRUE(temp->Made());
    // The working directory lies three levels below the temporary directory, as an installed
    // engine's does below the installation's root, so that "../../../resource" stays inside it.
    dir = temp->Dir() / "engine" / "projects" / "default";
    std::filesystem::create_directories(dir);
    // The program's sound goes to a file of the test's (OpenAL Soft's wave backend).
    soundConfiguration_ = (temp->Dir() / "alsoft.conf").string();
    waveout::WriteConfiguration(soundConfiguration_, SoundOutput());
  }
  void TearDown() override {
    if (pipeDirectory_) unsetenv("XDG_RUNTIME_DIR");
    temp.reset();
  }
  // Adds the interface module to the copied project (after the language, removed before it). The
  // first call puts the pipe into the test's working directory, where no other test's engine
  // serves one; the engines of later calls share it.
  void AddInterfaceModule() {
    if (!pipeDirectory_) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    pipeDirectory_ = true;
    std::string startup = Read("startup.cmd");
    startup.replace(startup.find("AddModule input\n"), 0, "AddModule intrface\n");
    Write("startup.cmd", startup);
    std::string cleanup = Read("cleanup.cmd");
    cleanup.replace(cleanup.find("DelModule isp\n"), 0, "DelModule intrface\n");
    Write("cleanup.cmd", cleanup);
  }

  // Where the program's sound output is written, and the OpenAL Soft backends it may use ("wave"
  // unless a test names others: a name of no backend leaves it without a device).
  std::filesystem::path SoundOutput() const { return temp->Dir() / "sound.wav"; }
  void SoundDrivers(const std::string &drivers) { soundDrivers_ = drivers; }
  // The environment of a program that a test starts, made before the fork: this process's
  // variables without the one named, with the sound backends and their configuration and the
  // further "NAME=value" entries given. Between fork and exec the child of a process with other
  // threads may make no call that takes a lock (setting a variable allocates, and an allocator's
  // lock held by another thread at the fork is never let go in the child), so the child only
  // changes its directory and starts the program with this (StartPlayer).
  class ChildEnvironment {
   public:
    ChildEnvironment(const ProgramRun &run, const char *unset, std::initializer_list<const char *> set = {}) {
      std::vector<std::string> replaced = {"ALSOFT_DRIVERS=" + run.soundDrivers_,
                                           "ALSOFT_CONF=" + run.soundConfiguration_};
      for (const char *entry : set) replaced.emplace_back(entry);
      const auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
      for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable, name = nameOf(entry);
        bool kept = !(unset != nullptr && name == unset);
        for (const std::string &other : replaced) kept = kept && nameOf(other) != name;
        if (kept) entries_.push_back(entry);
      }
      for (std::string &entry : replaced) entries_.push_back(std::move(entry));
      for (std::string &entry : entries_) pointers_.push_back(entry.data());
      pointers_.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment &) = delete;
    ChildEnvironment &operator=(const ChildEnvironment &) = delete;
    char **Get() const { return const_cast<char **>(pointers_.data()); }

   private:
    std::vector<std::string> entries_;
    std::vector<char *> pointers_;
  };
  // In the forked child: starts the program with the environment made before the fork.
  [[noreturn]] static void StartPlayer(const ChildEnvironment &environment) {
    char *const arguments[] = {const_cast<char *>(ENGINE_PLAYER), nullptr};
    execve(ENGINE_PLAYER, arguments, environment.Get());
    _exit(98);
  }

  void Write(const std::filesystem::path &name, const std::string &text) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  std::string Log() { return Read("guilog0.txt"); }
  std::string Read(const std::filesystem::path &name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The shipped installation's folders in the repository.
  static std::filesystem::path ShippedProject() { return std::filesystem::path(ENGINE_SOURCE_DIR) / "project"; }
  // The shipped resource folder, as "../../../resource" of the working directory (or of a
  // directory below it). Its command files build the default scene; without scene they are
  // command files that hold only a comment, so that a test starts from an empty scene.
  void CopyResourceFiles(const std::filesystem::path &below = {}, bool scene = false) {
    const std::filesystem::path resource = (dir / below / "../../../resource").lexically_normal();
    std::filesystem::create_directories(resource);
    std::filesystem::copy(ShippedProject() / "resource", resource,
                          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    if (scene) return;
    for (const char *name : {"startup.cmd", "cleanup.cmd"})
      std::ofstream(resource / name) << "/* The installation's resource command file, without the default scene. */\n";
  }
#ifdef ENGINE_TEST_DLL_DIR
  // The shipped default project (its command files and scripts) copied into the directory (or a
  // directory below it), with the message-file module added after its modules to look and to
  // stop, and removed before them.
  void CopyDefaultProject(const std::filesystem::path &below = {}, bool scene = false) {
    const std::filesystem::path project = ShippedProject() / "engine" / "projects" / "default";
    std::filesystem::create_directories(dir / below);
    CopyResourceFiles(below, scene);
    for (const auto &entry : std::filesystem::directory_iterator(project))
      std::filesystem::copy(entry.path(), dir / below / entry.path().filename());
    const std::string module = std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll";
    Write(below / "startup.cmd", Read(below / "startup.cmd") + "AddModule " + module + "\n");
    Write(below / "cleanup.cmd", "DelModule msgfile\n" + Read(below / "cleanup.cmd"));
  }
#endif
  // Takes the modules out of the copied project's command files (their AddModule and DelModule
  // lines), for tests of what runs without them.
  void DropModules(std::initializer_list<const char *> modules) {
    for (const char *name : {"startup.cmd", "cleanup.cmd"}) {
      std::string text = Read(name);
      for (const char *module : modules)
        for (const char *command : {"AddModule ", "DelModule "}) {
          const std::string line = std::string(command) + module + "\n";
          if (const size_t at = text.find(line); at != std::string::npos) text.erase(at, line.size());
        }
      Write(name, text);
    }
  }
  // Runs the program in the directory and gives its exit code. A run that does not end within
  // the bound (generous, so that a machine at several times its core count in load still
  // passes) is killed and fails the test.
  int Run() { return RunAndSignal("", std::chrono::milliseconds(0)); }
  // The same, but the program is sent SIGTERM once its log holds the text (by default the
  // kernel's first update: the start-up is over), so that the stop always meets the phase the
  // test is about, however slowly the machine starts it.
  // after, when given, is waited for between the text and the signal: the first frames run.
  int RunAndStop(const std::string &phase = "[kernel] update...\n",
                 std::chrono::milliseconds after = std::chrono::milliseconds(0)) {
    return RunAndSignal(phase, after);
  }

  static constexpr std::chrono::seconds RunBound{180};

 private:
  int RunAndSignal(const std::string &phase, std::chrono::milliseconds after) {
    // The log of an earlier run in the same directory goes first: its lines would pass for this
    // run's phase, and the signal would reach the program before it has even started its kernel.
    std::error_code ignored;
    std::filesystem::remove(dir / "guilog0.txt", ignored);
    // A sanitizer's report must not pass for an expected exit code.
    const ChildEnvironment environment(*this, freshVariable_,
                                       {"ASAN_OPTIONS=detect_leaks=0:exitcode=86", "UBSAN_OPTIONS=exitcode=87"});
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      StartPlayer(environment);
    }
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = phase.empty();
    std::chrono::steady_clock::time_point reached{};
    while (waitpid(child, &status, WNOHANG) != child) {
      if (!signalled && reached == std::chrono::steady_clock::time_point{} && Log().find(phase) != std::string::npos)
        reached = std::chrono::steady_clock::now();
      if (!signalled && reached != std::chrono::steady_clock::time_point{} &&
          std::chrono::steady_clock::now() - reached >= after) {
        kill(child, SIGTERM);
        signalled = true;
      }
      if (std::chrono::steady_clock::now() - start > RunBound) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end\n" << Log();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!signalled) ADD_FAILURE() << "the program ended before \"" << phase << "\" stood in its log\n" << Log();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

 protected:
  // Success when the texts appear in the log in this order.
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
  // How often the text stands in the log, overlapping runs counted.
  size_t Count(const std::string &text) {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
  }

  std::unique_ptr<TempDir> temp;
  std::filesystem::path dir;

 private:
  std::string prefix_;
  const char *freshVariable_;
  bool pipeDirectory_ = false;
  std::string soundDrivers_ = "wave";
  std::string soundConfiguration_;
};
