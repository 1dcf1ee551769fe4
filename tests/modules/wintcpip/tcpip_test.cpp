// The transfer object "~/Network/TcpIp": its answered texts, the connection list and its counters, closing by name,
// and ConnectWait's wait (on port 8182, one test at a time: its connects go there and are refused).
#include "tcp_machine.h"

#include <thread>

namespace {

using namespace tcptest;

class TcpIpObject : public TcpMachine {
 protected:
  struct Said {
    uint32_t result;
    std::string printed;
  };

  // Calls the method of "~/Network/TcpIp" with the sink as caller: the handler's result and the
  // texts answered to the sink.
  Said Say(const char *method, const char *text) {
    {
      std::lock_guard<std::mutex> guard(Sink().lock);
      Sink().printed.clear();
    }
    OBJSYS_ObjectIdClass target = PathId("~/Network/TcpIp"), from = sink;
    OBJSYS_MethodBlock *answer = nullptr;
    OBJSYS_CallStringMethodSyncId(&target, &from, method, text, OBJSYS_LevelUser, &answer);
    uint32_t result = 0;
    if (answer != nullptr && answer->length == 5) memcpy(&result, reinterpret_cast<uint8_t *>(answer) + 24, 4);
    OBJSYS_ReleaseBlock(answer);
    std::lock_guard<std::mutex> guard(Sink().lock);
    return {result, Sink().printed};
  }
};

TEST_F(TcpIpObject, AnsweredTextsWithoutConnections) {
  const struct {
    const char *method, *text, *answer;
  } cases[] = {
      {"Connect", "", "Usage: Connect RemoteHostName|RemoteHostIpAdr\n"},
      {"ConnectWait", "", "Usage: ConnectWait RemoteHostName|RemoteHostIpAdr\n"},
      {"Disconnect", "", "Usage: Disconnect RemoteHostName\n"},
      {"Reset", "", "Usage: Reset RemoteHostName\n"},
      {"Disconnect", "nobody", "Specified host not connected.\n"},
      {"Reset", "nobody", "Host \"nobody\" not found.\n"},
      {"List", "", ""},
      {"List", "any words", ""},
  };
  for (const auto &c : cases) {
    const Said said = Say(c.method, c.text);
    EXPECT_EQ(said.result, 1u) << c.method << " " << c.text;
    EXPECT_EQ(said.printed, c.answer) << c.method << " " << c.text;
  }
  // The whole text is the host's name: nothing is trimmed or split.
  const Said said = Say("Connect", "a b");
  EXPECT_EQ(said.result, 1u);
  EXPECT_TRUE(capture->contains("Failed to find remote host \"a b\".\n")) << Printed();
  EXPECT_TRUE(Hosts().empty());
}

TEST_F(TcpIpObject, ListResetAndDisconnectByName) {
  const uint16_t port = Listen();
  const int first = Peer(port), second = Peer(port);
  ASSERT_GE(first, 0) << Printed();
  ASSERT_GE(second, 0) << Printed();
  // One block each way on the first connection: 28 bytes.
  ASSERT_TRUE(RawWrite(first, Block("Take", std::string("hello"), sink.handle)));
  ASSERT_TRUE(WaitUntil([] { return Sink().count == 1; })) << Printed();
  OBJSYS_ObjectIdClass to = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, 0x10001), from = sink;
  OBJSYS_TextBlock call("Take");
  memcpy(call.text, "worl", 5);
  call.length = 5;
  ASSERT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, &call), 1u) << Printed();
  std::string block;
  ASSERT_TRUE(RawReadBlock(first, &block));
  // A new connection is listed under its address until the look-up of its name ends.
  ASSERT_TRUE(WaitUntil([] {
    const auto hosts = Hosts();
    return hosts.size() == 2 && std::string(hosts[0].name) == "localhost" && std::string(hosts[1].name) == "localhost";
  })) << Printed();

  const std::string counted =
      "Local 127.0.0.1 <=> remote 127.0.0.1, localhost, accepted, 28 bytes/1 blocks sent, 28 bytes/1 blocks received\n";
  const std::string zero =
      "Local 127.0.0.1 <=> remote 127.0.0.1, localhost, accepted, 0 bytes/0 blocks sent, 0 bytes/0 blocks received\n";
  EXPECT_EQ(Say("List", "").printed, counted + zero);
  // The name must match as the list shows it, case and all; the first record of it is reset.
  EXPECT_EQ(Say("Reset", "Localhost").printed, "Host \"Localhost\" not found.\n");
  EXPECT_EQ(Say("Disconnect", "LOCALHOST").printed, "Specified host not connected.\n");
  EXPECT_EQ(Say("Reset", "localhost").printed, "");
  EXPECT_EQ(Say("List", "").printed, zero + zero);

  const Said closed = Say("Disconnect", "localhost");
  EXPECT_EQ(closed.result, 1u);
  EXPECT_EQ(closed.printed, "");
  EXPECT_EQ(Hosts().size(), 1u);
  std::string rest;
  EXPECT_TRUE(RawReadToEnd(first, &rest)) << "the first connection is closed";
  EXPECT_EQ(Say("List", "").printed, zero);
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

class Port8182TcpIpListen : public TcpIpObject {};

TEST_F(Port8182TcpIpListen, StartAndStopListeningOnThePort) {
  // The port taken by another socket.
  const int other = RawListen(WINTCPIP_Port);
  ASSERT_GE(other, 0);
  EXPECT_EQ(Say("StartListen", "").result, 0u);
  EXPECT_TRUE(capture->contains("Failed to bind socket, #98.\n")) << Printed();
  EXPECT_TRUE(capture->contains("Error, Administrator, Failed to startup listen handling.\n")) << Printed();
  close(other);

  capture->clear();
  EXPECT_EQ(Say("StartListen", "").result, 1u) << Printed();
  ASSERT_GE(Peer(WINTCPIP_Port), 0) << Printed();
  EXPECT_EQ(Say("StopListen", "").result, 1u) << Printed();
  EXPECT_EQ(RawConnect(WINTCPIP_Port), -1) << "nothing listens any more";
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Say("StopListen", "").result, 0u);
  EXPECT_TRUE(capture->contains("Error, Administrator, Failed to cleanup listen handling.\n")) << Printed();
}

// ConnectWait with its frames counted by the sink's per-frame update. Its connects go to
// 127.0.0.1:8182, where nothing listens while this suite holds the port.
class Port8182ConnectWait : public TcpIpObject {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TcpIpObject::SetUp());
    OBJSYS_ObjectIdClass id = sink;
    ASSERT_EQ(OBJSYS_InstallUpdateCallback(&id, machine_fixture::Class("SinkClass")), 1u);
  }
  void TearDown() override {
    OBJSYS_ObjectIdClass id = sink;
    OBJSYS_RemoveUpdateCallback(&id, machine_fixture::Class("SinkClass"));
    KRN_SetKernelExit(0);
    TcpIpObject::TearDown();
  }

  // A ConnectWait to 127.0.0.1, timed, with the frames it ran.
  struct Waited {
    uint32_t result;
    double seconds;
    uint32_t frames;
  };
  Waited Wait() {
    const uint32_t before = Frames();
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = Say("ConnectWait", "127.0.0.1").result;
    return {result, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            Frames() - before};
  }
  // The connect was made: it was refused, and its record dropped.
  bool ConnectWasTried() {
    return WaitUntil([&] { return capture->contains("Failed select write on socket.\n") && Hosts().empty(); });
  }
};

TEST_F(Port8182ConnectWait, NoMachineOfTheNameAnswersZeroAfterTenSecondsOfFrames) {
  const Waited waited = Wait();
  EXPECT_EQ(waited.result, 0u);
  EXPECT_GE(waited.seconds, 9.9);
  EXPECT_LT(waited.seconds, 20.0) << "the wait ends on its own, long before twice its time";
  EXPECT_GT(waited.frames, 100u) << "frames go on while it waits";
  EXPECT_TRUE(ConnectWasTried()) << Printed();
}

TEST_F(Port8182ConnectWait, AKnownMachineIsFoundAfterOneFrame) {
  // A machine that bears the argument text as its name is known already.
  OBJSYS_MachineEntry entry{};
  strcpy(entry.name, "127.0.0.1");
  const OBJSYS_ObjectIdClass child = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, 0x0500007F, 0, 0x10001);
  ASSERT_EQ(OBJSYS_AddMachineChild(&child, &entry), 1u);
  const Waited waited = Wait();
  EXPECT_EQ(waited.result, 1u);
  EXPECT_EQ(waited.frames, 1u);
  EXPECT_TRUE(ConnectWasTried()) << "the connection is still started first\n" << Printed();
  EXPECT_EQ(OBJSYS_DelMachineChild(&child), 1u);
}

TEST_F(Port8182ConnectWait, WhileTheKernelStopsItAnswersZeroAfterItsFirstPass) {
  KRN_SetKernelExit(1);
  const Waited waited = Wait();
  EXPECT_EQ(waited.result, 0u);
  EXPECT_EQ(waited.frames, 0u);
  EXPECT_LT(waited.seconds, 5.0);
  // The connection was started; the main window thread, which stops with the kernel, never
  // handles its end.
  ASSERT_EQ(Hosts().size(), 1u) << Printed();
  EXPECT_EQ(Hosts()[0].state, WINTCPIP_StateWaiting);
}

TEST_F(Port8182ConnectWait, OnAnotherThreadItStartsTheConnectionAndAnswersZero) {
  Waited waited{};
  std::thread caller([&] { waited = Wait(); });
  caller.join();
  EXPECT_EQ(waited.result, 0u);
  EXPECT_EQ(waited.frames, 0u) << "no frame runs on another thread";
  EXPECT_LT(waited.seconds, 5.0);
  EXPECT_TRUE(capture->contains(
      "Warning, Administrator, Waiting is possible on the main thread only, the connection is started.\n"))
      << Printed();
  EXPECT_TRUE(ConnectWasTried()) << Printed();
}

}  // namespace
