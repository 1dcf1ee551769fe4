// An X server of a test's own, a client connection of the test that finds the engine's windows,
// and variables set for the programs the test starts: what the whole-program tests on a real X
// server share.
#pragma once
#include <X11/Xlib.h>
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

#include "support/wait.h"

namespace xtest {

using testwait::WaitFor;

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
  ~PrivateXServer() { End(); }
  // Ends the server now, as a display that goes away.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  PrivateXServer(const PrivateXServer &) = delete;
  PrivateXServer &operator=(const PrivateXServer &) = delete;
  // Empty where no X server could start here.
  const std::string &Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A request about a window that went meanwhile (the logo window closing) fails, and is no end of
// the test program.
inline int IgnoreXError(::Display *, XErrorEvent *) { return 0; }

// The test's own connection to the server.
class Client {
 public:
  explicit Client(const std::string &name) : display_(XOpenDisplay(name.c_str())) { XSetErrorHandler(IgnoreXError); }
  ~Client() {
    if (display_) XCloseDisplay(display_);
  }
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;
  ::Display *Connection() const { return display_; }

  // The shown top-level window of the title, 0 while there is none.
  Window Find(const char *title) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
      XWindowAttributes attributes;
      char *name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) && name && std::string(name) == title)
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }

 protected:
  ::Display *display_;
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

}  // namespace xtest
