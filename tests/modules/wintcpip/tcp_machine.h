// The TCP driver's tests: the engine machine of tcp_engine.h set up before each test and taken down after it, with
// what it prints captured.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/capture.h"
#include "support/temp_dir.h"
#include "tcp_engine.h"

namespace tcptest {

// The machine, set up before each test and taken down after it.
class TcpMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("tcp_machine", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    capture = std::make_unique<PrintCapture>();
    const char *failed = StartEngine();
    ASSERT_EQ(failed, nullptr) << failed << "\n" << capture->text();
    sink = PathId("~/Sink");
    ASSERT_NE(sink.handle, 0u);
    capture->clear();
  }

  void TearDown() override {
    EXPECT_EQ(StopEngine(), 1u) << capture->text();
    for (int fd : peers) close(fd);
    capture.reset();
    temp.reset();
  }

  // A raw peer connected to this machine's listening socket, once its connection is listed;
  // -1 when that does not happen.
  int Peer(uint16_t port) {
    const size_t before = Hosts().size();
    const int fd = RawConnect(port);
    if (fd < 0) return -1;
    peers.push_back(fd);
    return WaitUntil([&] { return Hosts().size() > before; }) ? fd : -1;
  }

  std::string Printed() const { return capture->text(); }

  std::unique_ptr<TempDir> temp;
  std::unique_ptr<PrintCapture> capture;
  OBJSYS_ObjectIdClass sink{};
  std::vector<int> peers;
};

}  // namespace tcptest
