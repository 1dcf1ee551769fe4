// Connections of the TCP driver: listening, accepting, connecting out (on port 8182, one test at a time), the
// connect event, connections that the peer closes, and closing by hand.
#include "tcp_machine.h"

#include <fcntl.h>

#include <filesystem>

namespace {

using namespace tcptest;

std::vector<std::string> MachineNames() {
  std::vector<std::string> names;
  OBJSYS_MachineTableAccess access("MachineNames");
  for (uint32_t i = 0; access.Table != nullptr && i < access.Table->Count; i++)
    names.push_back(access.Table->Data[i].entry.name);
  return names;
}

bool Has(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The files this process has open, once the socket layer's own (its poller's) are there.
size_t OpenFiles() {
  static const bool started = [] {
    const PLAT_Socket socket = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
    PLAT_AsyncSelect(socket, WINTCPIP_Window, WINTCPIP_ConnectMessage, WINTCPIP_ConnectEvents);
    return PLAT_CloseSocket(socket) == 0;
  }();
  (void)started;
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.exists() ? 1 : 0;
  return count;
}

class TcpConnect : public TcpMachine {};

TEST_F(TcpConnect, APeerThatClosesIsLostAndItsMachineKickedWithoutTellingIt) {
  const uint16_t port = Listen();
  const int peer = Peer(port);
  ASSERT_GE(peer, 0) << Printed();
  // Listed at once under the peer's address, named by the reverse look-up as soon as it ends.
  EXPECT_TRUE(WaitUntil([] { return std::string(Hosts()[0].name) == "localhost"; })) << Hosts()[0].name;
  const WINTCPIP_HostRecord accepted = Hosts()[0];
  EXPECT_EQ(accepted.state, WINTCPIP_StateAccepted);
  EXPECT_EQ(accepted.remoteAddress.Address, Loopback());
  EXPECT_EQ(accepted.localAddress.Address, Loopback());
  ASSERT_TRUE(RawWrite(peer, AddMachine("P")));
  ASSERT_TRUE(WaitUntil([] { return Has(MachineNames(), "P"); })) << Printed();

  shutdown(peer, SHUT_WR);
  EXPECT_TRUE(WaitUntil([] { return Hosts().empty(); })) << Printed();
  EXPECT_TRUE(capture->contains("Connection lost.\n")) << Printed();
  EXPECT_FALSE(Has(MachineNames(), "P"));
  // Kicked with flag 0: nothing was sent to the machine that went.
  std::string rest;
  EXPECT_TRUE(RawReadToEnd(peer, &rest));
  EXPECT_EQ(rest, "");
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

TEST_F(TcpConnect, ListeningEdges) {
  const uint16_t port = Listen();
  ASSERT_NE(port, 0u);
  const PLAT_Socket listening = WINTCPIP_ListenHost.socket;
  // Starting again keeps the socket that listens.
  EXPECT_EQ(WINTCPIP_StartupListen(&WINTCPIP_ListenHost, 0, WINTCPIP_Window), 1u);
  EXPECT_EQ(WINTCPIP_ListenHost.socket, listening);
  // An accept event that finds nothing to accept is passed over without a word.
  ASSERT_EQ(
      PLAT_PostMessage(WINTCPIP_Window, WINTCPIP_ListenMessage, static_cast<uintptr_t>(listening), PLAT_NetAccept), 1u);
  ASSERT_GE(Peer(port), 0) << "the listening socket still accepts";
  EXPECT_EQ(Hosts().size(), 1u);
  EXPECT_EQ(Printed(), "");

  EXPECT_EQ(WINTCPIP_CleanupListen(&WINTCPIP_ListenHost, WINTCPIP_Window), 1u) << Printed();
  EXPECT_EQ(WINTCPIP_ListenHost.socket, PLAT_InvalidSocket);
  EXPECT_EQ(WINTCPIP_CleanupListen(&WINTCPIP_ListenHost, WINTCPIP_Window), 0u);
  EXPECT_TRUE(capture->contains("Faild to deactivate notification, #9.\n")) << Printed();
  EXPECT_TRUE(capture->contains("Failed to close listen socket, #9.\n")) << Printed();

  // A port that another socket listens on: the start fails and keeps no socket.
  const int other = RawListen(0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(other, reinterpret_cast<sockaddr *>(&bound), &length);
  capture->clear();
  EXPECT_EQ(WINTCPIP_StartupListen(&WINTCPIP_ListenHost, ntohs(bound.sin_port), WINTCPIP_Window), 0u);
  EXPECT_TRUE(capture->contains("Failed to bind socket, #98.\n")) << Printed();
  EXPECT_EQ(WINTCPIP_ListenHost.socket, PLAT_InvalidSocket);
  EXPECT_EQ(WINTCPIP_StartupListen(nullptr, 0, WINTCPIP_Window), 0u);
  EXPECT_TRUE(capture->contains("Invalid socket parameter.\n"));
  close(other);
}

// An accept event still queued when the driver's listening socket went can name a socket that
// the number belongs to now: the driver takes no connection from it (nor waits on it).
TEST_F(TcpConnect, AnAcceptEventForASocketThatIsNotTheListeningOneIsPassedOver) {
  const uint16_t port = Listen();
  ASSERT_NE(port, 0u);
  const int other = RawListen(0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(fcntl(other, F_SETFL, fcntl(other, F_GETFL) | O_NONBLOCK), 0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(other, reinterpret_cast<sockaddr *>(&bound), &length);
  const int client = RawConnect(ntohs(bound.sin_port));
  ASSERT_GE(client, 0);
  ASSERT_EQ(PLAT_PostMessage(WINTCPIP_Window, WINTCPIP_ListenMessage, static_cast<uintptr_t>(other), PLAT_NetAccept),
            1u);
  // A peer of the driver's own port: its event comes after the posted one, on the same thread.
  ASSERT_GE(Peer(port), 0);
  EXPECT_EQ(Hosts().size(), 1u);
  const int taken = accept(other, nullptr, nullptr);
  EXPECT_GE(taken, 0) << "the connection still waits on its own socket";
  if (taken >= 0) close(taken);
  close(client);
  close(other);
  EXPECT_EQ(Printed(), "");
}

TEST_F(TcpConnect, AHostThatDoesNotResolveIsNotListed) {
  const size_t files = OpenFiles();
  WINTCPIP_HostRecord scratch;
  {
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
    EXPECT_EQ(WINTCPIP_Connect(&guard, WINTCPIP_Window, "nohost.invalid", &scratch), 0u);
  }
  EXPECT_TRUE(capture->contains("Failed to find remote host \"nohost.invalid\".\n")) << Printed();
  EXPECT_TRUE(Hosts().empty());
  EXPECT_EQ(OpenFiles(), files) << "the socket of the failed connect is closed";
}

TEST_F(TcpConnect, ClosingByHand) {
  // A record whose socket has gone: every step fails and says so, the record still goes.
  WINTCPIP_HostRecord gone{};
  strcpy(gone.name, "gone");
  gone.socket = 1000;
  gone.state = WINTCPIP_StateConnected;
  gone.receiveBuffer = static_cast<uint8_t *>(MEM_GetMem(64));
  gone.capacity = 64;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
  ASSERT_EQ(guard.Append(gone), 1u);
  EXPECT_EQ(WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 1, guard.First()), 0u);
  for (const char *text : {"Failed to deactivate notification, #9.\n", "Failed to shutdown connection, #9.\n",
                           "Failed to close socket connected to \"gone\", #9.\n"})
    EXPECT_TRUE(capture->contains(text)) << text << Printed();
  EXPECT_EQ(guard.GetCount(), 0u);
  guard.Close();
  capture->clear();
  EXPECT_EQ(WINTCPIP_DisconnectBySocket(WINTCPIP_Window, 0, 1000), 0u);
  EXPECT_TRUE(capture->contains("Host not found.\n")) << Printed();
}

class Port8182Connect : public TcpMachine {};

TEST_F(Port8182Connect, ConnectingNamesTheRecordAndTheConnectEventCompletesIt) {
  const int listener = RawListen(WINTCPIP_Port);
  ASSERT_GE(listener, 0) << "port 8182 is taken";
  const struct { const char *host, *name; } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"localhost", "localhost"}};
  std::vector<int> accepted;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    WINTCPIP_HostRecord scratch;
    {
      WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
      ASSERT_EQ(WINTCPIP_Connect(&guard, WINTCPIP_Window, c.host, &scratch), 1u) << Printed();
      WINTCPIP_HostRecord *listed = guard.Last();
      EXPECT_STREQ(listed->name, c.name);
      EXPECT_EQ(listed->state, WINTCPIP_StateWaiting);
      EXPECT_EQ(listed->remoteAddress.Address, Loopback());
      EXPECT_EQ(PLAT_NetToHostShort(listed->remoteAddress.Port), WINTCPIP_Port);
    }
    const int fd = RawAccept(listener);
    ASSERT_GE(fd, 0);
    peers.push_back(fd);
    accepted.push_back(fd);
    ASSERT_TRUE(WaitUntil([] { return Hosts().back().state == WINTCPIP_StateConnected; })) << Printed();
    EXPECT_EQ(Hosts().back().localAddress.Address, Loopback());
    EXPECT_NE(Hosts().back().localAddress.Port, 0u);
    // The completed connection announces this machine: the Root's broadcast reaches the peer.
    std::string block;
    ASSERT_TRUE(RawReadBlock(fd, &block)) << Printed();
    EXPECT_EQ(Header(block).nameHash, OBJSYS_GetHashCode("AddMachine", 10));
  }
  // Two connections to one machine: a block for it takes the older.
  OBJSYS_EmptyBlock ping("Ping");
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, 7);
  ASSERT_EQ(WINTCPIP_SendMethodBlock(&ping, &target, OBJSYS_TransferNormal), 1u) << Printed();
  std::string block;
  ASSERT_TRUE(RawReadBlock(accepted[0], &block));
  EXPECT_EQ(Header(block).nameHash, OBJSYS_GetHashCode("AddMachine", 10));
  // The first connection has the second one's announcement too; the second has no Ping.
  const uint32_t pingHash = OBJSYS_GetHashCode("Ping", 4);
  ASSERT_TRUE(RawReadBlock(accepted[0], &block));
  EXPECT_EQ(Header(block).nameHash, pingHash);
  while (Readable(accepted[1], 0) && RawReadBlock(accepted[1], &block, 0)) EXPECT_NE(Header(block).nameHash, pingHash);
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
  close(listener);
}

TEST_F(Port8182Connect, ARefusedConnectIsDroppedAtOnce) {
  const size_t files = OpenFiles();
  const auto start = std::chrono::steady_clock::now();
  WINTCPIP_HostRecord scratch;
  {
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
    ASSERT_EQ(WINTCPIP_Connect(&guard, WINTCPIP_Window, "127.0.0.1", &scratch), 1u) << Printed();
  }
  ASSERT_TRUE(WaitUntil([] { return Hosts().empty(); })) << Printed();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(capture->contains("Failed select write on socket.\n")) << Printed();
  EXPECT_TRUE(capture->contains("Failed to create connection.\n")) << Printed();
  EXPECT_EQ(OpenFiles(), files) << "the socket is closed";
  // Taken from the connect event, not from a wait for writability of 10 seconds.
  EXPECT_LT(seconds, 5.0);
  std::printf("refused connect dropped after %.3f s\n", seconds);
}

// A stream of connects that close at once is taken as fast as it comes, every accept event
// taking every connection waiting and no name look-up holding the window thread, while a second,
// checked-in peer's Echo calls keep being answered. The bounds only catch a hang: the rate is
// measured by the benchmark of the accepting listener.
TEST_F(TcpConnect, AThousandConnectsThatCloseWhileAnotherPeerIsAnswered) {
  const uint16_t port = Listen();
  ASSERT_NE(port, 0u) << Printed();
  const int echo = RawConnectFrom(2, port);
  ASSERT_GE(echo, 0);
  peers.push_back(echo);
  const uint8_t system = static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockChannel;
  std::string block;
  ASSERT_TRUE(RawWrite(echo, AddMachine("echo")));
  ASSERT_TRUE(RawWrite(echo, Block("CheckIn", std::string(1, '\0'), OBJSYS_HandleRoot, 0x30001, system, 1)));
  ASSERT_TRUE(RawReadBlock(echo, &block));
  const uint32_t machine = PathId("~").handle;
  std::atomic<bool> running{true};
  std::atomic<uint32_t> answered{0};
  std::atomic<double> longest{0};
  std::thread caller([&] {
    for (uint32_t call = 2; running; call++) {
      const auto start = std::chrono::steady_clock::now();
      std::string answer;
      bool ok = RawWrite(echo, Block("Echo", std::string(1, '\0'), machine, 0x30001, system, call));
      while (ok && (ok = RawReadBlock(echo, &answer, 5000)) && Header(answer).syncId != call) {
      }
      if (!ok) return;
      longest = std::max(longest.load(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      answered++;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  int connected = 0;
  for (int i = 0; i < 1000; i++) {
    const int fd = RawConnect(port);
    if (fd < 0) break;
    close(fd);
    connected++;
  }
  const bool drained = WaitUntil([] { return Hosts().size() == 1; }, 10000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint32_t during = answered;
  running = false;
  caller.join();
  EXPECT_EQ(connected, 1000);
  EXPECT_TRUE(drained) << Hosts().size() << " connections listed";
  EXPECT_LT(seconds, 10.0);
  EXPECT_GT(during, 0u) << "the Echo peer was answered meanwhile";
  EXPECT_LT(longest.load(), 5.0) << "no Echo call waited for an answer past the call time-out";
  std::printf("1000 connect-and-close cycles in %.3f s, %u Echo calls answered meanwhile, the longest in %.1f ms\n",
              seconds, during, longest.load() * 1000);
}

}  // namespace
