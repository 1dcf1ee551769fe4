// The driver functions: sends to one machine and to all of them, a peer that stops reading, the adjusting of ids
// and the address text.
#include "tcp_machine.h"

#include <sys/resource.h>

namespace {

using namespace tcptest;

// The address 10.0.0.n as the socket layer holds it.
uint32_t Address(uint8_t n) { return 10u | (static_cast<uint32_t>(n) << 24); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class TcpSend : public TcpMachine {
 protected:
  // A listed connection by hand: its socket is one end of a socket pair, the other end is
  // returned (or closed at once, so that sends fail).
  int AddRecord(uint32_t state, uint32_t address, bool broken = false) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    WINTCPIP_HostRecord record{};
    record.state = state;
    record.socket = fds[0];
    record.remoteAddress.Family = PLAT_AddressFamilyInet;
    record.remoteAddress.Address = address;
    record.localAddress.Address = Address(200);
    record.headerPending = 1;
    snprintf(record.name, sizeof(record.name), "host%u", static_cast<unsigned>(Hosts().size()));
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
    guard.Append(record);
    if (broken) {
      close(fds[1]);
      return -1;
    }
    peers.push_back(fds[1]);
    return fds[1];
  }
};

TEST_F(TcpSend, ToOneMachineOrToAll) {
  OBJSYS_EmptyBlock empty("Tick");
  OBJSYS_ObjectIdClass nobody = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Address(7), 0, 1);
  EXPECT_EQ(WINTCPIP_SendMethodBlock(&empty, &nobody, OBJSYS_TransferBroadcast), 1u) << "an empty list";

  const int waiting = AddRecord(WINTCPIP_StateWaiting, Address(9));
  const int older = AddRecord(WINTCPIP_StateConnected, Address(1));
  const int newer = AddRecord(WINTCPIP_StateAccepted, Address(1));
  AddRecord(WINTCPIP_StateAccepted, Address(3), true);
  const int last = AddRecord(WINTCPIP_StateConnected, Address(4));
  auto arrived = [](int fd) {
    std::string block;
    return Readable(fd, 0) && RawReadBlock(fd, &block, 0) ? block : std::string();
  };

  // A machine without a connection.
  EXPECT_EQ(WINTCPIP_SendMethodBlock(&empty, &nobody, OBJSYS_TransferNormal), 0u);
  EXPECT_TRUE(capture->contains("Connection not found.\n")) << Printed();
  // A machine with two connections gets the block on the older; an empty payload is its header.
  OBJSYS_ObjectIdClass one = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Address(1), 0, 1);
  EXPECT_EQ(WINTCPIP_SendMethodBlock(&empty, &one, OBJSYS_TransferNormal), 1u) << Printed();
  EXPECT_EQ(arrived(older), std::string(reinterpret_cast<const char *>(&empty), sizeof(empty)));
  EXPECT_EQ(arrived(newer), "");
  EXPECT_EQ(Hosts()[1].bytesSent, 23u);
  EXPECT_EQ(Hosts()[1].blocksSent, 1u);

  // A broadcast passes the connection still waiting, reaches the others, and goes on past one
  // that fails.
  capture->clear();
  OBJSYS_TextBlock text("Note");
  EXPECT_EQ(WINTCPIP_SendMethodBlock(&text, &nobody, OBJSYS_TransferBroadcast), 0u);
  EXPECT_EQ(arrived(waiting), "");
  for (int fd : {older, newer, last}) EXPECT_EQ(arrived(fd).size(), sizeof(text));
  EXPECT_TRUE(capture->contains("Failed to send information, #32.\n")) << Printed();
  EXPECT_EQ(countOf(Printed(), "Failed to send broadcast block.\n"), 1) << Printed();
  const std::vector<WINTCPIP_HostRecord> hosts = Hosts();
  const uint32_t sentBytes[] = {0, 23 + 1047, 1047, 0, 1047};
  const uint32_t sentBlocks[] = {0, 2, 1, 0, 1};
  for (size_t i = 0; i < hosts.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hosts[i].bytesSent, sentBytes[i]);
    EXPECT_EQ(hosts[i].blocksSent, sentBlocks[i]);
  }

  capture->clear();
  EXPECT_EQ(WINTCPIP_SendMethodBlock(&empty, &one, 2), 0u);
  EXPECT_TRUE(capture->contains("Invalid transfer mode.\n")) << Printed();
}

TEST_F(TcpSend, APeerThatStopsReadingIsGivenUpWithinTheBound) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  const uint32_t payload = 16u << 20;
  std::vector<uint8_t> storage(OBJSYS_BlockHeaderSize + payload, 'x');
  auto *block = reinterpret_cast<OBJSYS_MethodBlock *>(storage.data());
  OBJSYS_InitSizedBlock(block, "Take", static_cast<uint32_t>(storage.size()));
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, 1);

  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WINTCPIP_SendMethodBlock(block, &target, OBJSYS_TransferNormal), 0u);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  std::printf("gave up after %.3f s, %.3f s of processor time\n", seconds, cpu);
  EXPECT_GE(seconds, static_cast<double>(WINTCPIP_SendTimeOut) / 1000 - 0.05);
  EXPECT_LT(seconds, 60.0);
  EXPECT_LT(cpu, seconds / 4) << "the sender waits, it does not spin";
  EXPECT_TRUE(capture->contains("Failed to send information, #110.\n")) << Printed();
  EXPECT_TRUE(capture->contains("Failed to send block.\n")) << Printed();

  // The cut block broke the stream: the connection closes, and the peer reads what came up to its end.
  std::string received;
  EXPECT_TRUE(RawReadToEnd(peer, &received));
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), storage.size());
  EXPECT_TRUE(WaitUntil([] { return Hosts().empty(); })) << Printed();
  EXPECT_TRUE(capture->contains("Connection lost.\n")) << Printed();
}

TEST_F(TcpSend, IdsAndAddressTexts) {
  OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(5, Address(99), 7, 1234);
  const OBJSYS_ObjectIdClass before = id;
  OBJSYS_ObjectIdClass requester = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Address(1), 0, 1);
  EXPECT_EQ(WINTCPIP_AdjustObjectId(&id, &requester), 0u);
  EXPECT_TRUE(capture->contains("Host not found.\n")) << Printed();
  EXPECT_EQ(memcmp(&id, &before, sizeof(id)), 0) << "the id is left as it was";

  AddRecord(WINTCPIP_StateConnected, Address(1));
  EXPECT_EQ(WINTCPIP_AdjustObjectId(&id, &requester), 1u);
  const OBJSYS_ObjectIdClass adjusted = OBJSYS_InitObjectIdParts(5, Address(200), 0, 1234);
  EXPECT_EQ(memcmp(&id, &adjusted, sizeof(id)), 0) << "this side's address of the requester's connection";

  OBJSYS_ObjectIdClass loopback = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, 0);
  char *text = nullptr;
  EXPECT_EQ(WINTCPIP_AddressToString(&loopback, &text), 1u);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "127.0.0.1");
  MEM_FreeMem(&text);
  EXPECT_EQ(WINTCPIP_AddressToString(&loopback, nullptr), 1u);
  EXPECT_EQ(WINTCPIP_AddressToString(nullptr, &text), 1u);
}

}  // namespace
