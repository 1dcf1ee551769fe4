// The UDP driver's tests: the engine machine of udp_engine.h set up before each test and taken down after it, with
// what it prints captured.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/capture.h"
#include "support/temp_dir.h"
#include "udp_engine.h"

namespace udptest {

// The machine, set up before each test and taken down after it, with what it prints captured.
class UdpMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("udp_machine", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    capture = std::make_unique<PrintCapture>();
    const char *failed = StartEngine();
    ASSERT_EQ(failed, nullptr) << failed << "\n" << capture->text();
    recorder = tcptest::PathId("~/Datagrams");
    ASSERT_NE(recorder.handle, 0u);
    capture->clear();
  }

  void TearDown() override {
    EXPECT_EQ(StopEngine(), 1u) << capture->text();
    for (int fd : peers) close(fd);
    capture.reset();
    temp.reset();
  }

  // A raw peer at 127.0.0.n, closed after the test.
  int Peer(uint8_t n) {
    const int fd = RawPeer(n);
    if (fd >= 0) peers.push_back(fd);
    return fd;
  }

  std::string Printed() const { return capture->text(); }

  std::unique_ptr<TempDir> temp;
  std::unique_ptr<PrintCapture> capture;
  OBJSYS_ObjectIdClass recorder{};
  std::vector<int> peers;
};

}  // namespace udptest
