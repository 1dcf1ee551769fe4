// The peer of a printed log line: the same line written to a terminal (a pseudo-terminal whose
// master a thread drains), through a line-buffered stream, so that each line is flushed as it
// ends, as a program's output to a terminal is.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace bench_pty {

class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char *name = ptsname(master_);
    const int slave = name ? open(name, O_WRONLY | O_NOCTTY) : -1;
    if (slave < 0) return;
    stream_ = fdopen(slave, "w");
    if (!stream_) return;
    setvbuf(stream_, nullptr, _IOLBF, BUFSIZ);
    drain_ = std::thread([this] {
      char buffer[65536];
      while (read(master_, buffer, sizeof(buffer)) > 0) {
      }
    });
  }
  ~Terminal() {
    if (stream_) fclose(stream_);  // the master's read ends with the slave's last close
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;
  // Null when no terminal could be made here.
  FILE *Stream() const { return stream_; }

 private:
  int master_ = -1;
  FILE *stream_ = nullptr;
  std::thread drain_;
};

}  // namespace bench_pty
