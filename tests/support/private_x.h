// An X server of a test's own and the environment of the programs the test starts, for the
// whole-program tests that run the engine on a display.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace private_x {

// True as soon as the condition holds, false when it still does not after a minute.
inline bool WaitFor(const std::function<bool()> &condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An X server for this test alone: it picks a display number no other server holds and tells it
// through a pipe, so that tests side by side never share one; it ends with the object, or with
// the test process should that die first.
class PrivateXServer {
 public:
  PrivateXServer() {
    int ends[2];
    if (pipe(ends) != 0) return;
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      const std::string fd = std::to_string(ends[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             (char *)nullptr);
      _exit(127);
    }
    close(ends[1]);
    std::string number;
    bool told = false, ended = false;
    WaitFor([&] {
      pollfd ready{ends[0], POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) return false;
      char c = 0;
      if (read(ends[0], &c, 1) != 1) return ended = true;
      if (c == '\n') return told = !number.empty();
      number += c;
      return false;
    });
    close(ends[0]);
    if (told) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer &) = delete;
  PrivateXServer &operator=(const PrivateXServer &) = delete;
  // Empty where no X server could start here.
  const std::string &Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Variables set (an empty value removes one) for the programs this process starts, and put back
// as they were at the end.
class Environment {
 public:
  explicit Environment(const std::vector<std::pair<std::string, std::string>> &values) {
    for (const auto &[name, value] : values) {
      const char *old = std::getenv(name.c_str());
      kept_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      Set(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
    }
  }
  ~Environment() {
    for (const auto &[name, value] : kept_) Set(name, value);
  }

 private:
  static void Set(const std::string &name, const std::optional<std::string> &value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

}  // namespace private_x
