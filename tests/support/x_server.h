// An X server of a test's own (Xvfb), for tests of windows, keys and focus.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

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
    Until([&] {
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
    if (!Until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer &) = delete;
  PrivateXServer &operator=(const PrivateXServer &) = delete;
  // Empty where no X server could start here.
  const std::string &Display() const { return display_; }

 private:
  // True as soon as the condition holds, false when it still does not after a minute.
  static bool Until(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  pid_t pid_ = -1;
  std::string display_;
};

