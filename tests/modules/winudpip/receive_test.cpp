// Receiving datagrams from raw loopback peers on port 8183: blocks one by one and back to back with their sender,
// datagrams too short or cut, lengths near 2^32, empty datagrams, events other than a read, and the read of several
// waiting datagrams from different senders.
#include "udp_machine.h"

namespace {

using namespace udptest;

class Port8183UdpReceive : public UdpMachine {
 protected:
  // Waits until nothing more waits on the engine's socket.
  bool Drained() {
    return WaitUntil([] {
      uint32_t size = 0;
      return PLAT_PeekDatagramSize(WINUDPIP_Socket, &size) != 0 && PLAT_GetSocketError() == PLAT_NetWouldBlock;
    });
  }
};

TEST_F(Port8183UdpReceive, BlocksAreHandedOverWithTheirSenderOrRefusedWithTheReason) {
  const int peer = Peer(2);
  ASSERT_GE(peer, 0);
  const std::string one = Block("Take", "", recorder.handle), two = Block("Take", "second", recorder.handle);
  // A header whose payload length is set by hand, and bytes behind it.
  auto stating = [&](uint32_t length, size_t size) {
    std::string bytes = Block("Take", std::string(size > 23 ? size - 23 : 0, 'p'), recorder.handle);
    memcpy(bytes.data() + 4, &length, 4);
    return bytes.substr(0, size);
  };
  const struct {
    const char *name;
    std::string datagram;
    std::vector<std::string> payloads;  // handed over, in order
    const char *message;                // "" for none
  } cases[] = {
      {"one block of 23 bytes", one, {""}, ""},
      {"two blocks back to back", one + two, {"", "second"}, ""},
      {"the second block cut short", two + two.substr(0, 25), {"second"}, "Invalid or fragmented packet received.\n"},
      {"a second header cut short", two + one.substr(0, 10), {"second"}, "Invalid or fragmented packet received.\n"},
      {"20 bytes", one.substr(0, 20), {}, "Invalid or fragmented packet received 20 vs. 23.\n"},
      {"20 bytes stating 7 more", stating(7, 20), {}, "Invalid or fragmented packet received 20 vs. 30.\n"},
      {"5 bytes: no length field", one.substr(0, 5), {}, "Invalid or fragmented packet received 5 vs. 23.\n"},
      {"a length that wraps 32 bits", stating(0xFFFFFFF0u, 40), {},
       "Invalid or fragmented packet received 40 vs. 4294967303.\n"},
      {"a second block whose length wraps", two + stating(0xFFFFFFFFu, 30), {"second"},
       "Invalid or fragmented packet received.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    {
      std::lock_guard<std::mutex> guard(Recorded().lock);
      Recorded().handed.clear();
    }
    // A good block behind each case tells that the case has been dealt with.
    ASSERT_TRUE(RawSend(peer, c.datagram));
    ASSERT_TRUE(RawSend(peer, Block("Take", "end", recorder.handle)));
    ASSERT_TRUE(WaitUntil([&] { return HandedBlocks().size() == c.payloads.size() + 1; })) << Printed();
    const std::vector<Handed> handed = HandedBlocks();
    for (size_t i = 0; i < handed.size(); i++) {
      EXPECT_EQ(handed[i].payload, i < c.payloads.size() ? c.payloads[i] : "end");
      // The id's fields are packed: they are copied out before they are compared.
      const OBJSYS_ObjectIdClass source = handed[i].source;
      const uint32_t driver = source.driver, address = source.addressWord, half = source.addressHalf,
                     handle = source.handle;
      EXPECT_EQ(driver, WINUDPIP_DriverId);
      EXPECT_EQ(address, Loopback(2));
      EXPECT_EQ(half, 0u);
      EXPECT_EQ(handle, 0x10001u) << "the object system fills in the block's source handle";
      EXPECT_TRUE(handed[i].onWindowThread);
    }
    if (c.message[0] == 0) {
      EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
    } else {
      EXPECT_EQ(Printed(), std::string("Error, Administrator, ") + c.message +
                               "Error, Administrator, Failed to receive information.\n");
    }
  }
}

TEST_F(Port8183UdpReceive, EmptyDatagramsAreDroppedWithoutHoldingUpOrSpinning) {
  const int peer = Peer(2);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(RawSend(peer, ""));
  ASSERT_TRUE(RawSend(peer, ""));
  ASSERT_TRUE(RawSend(peer, Block("Take", "behind", recorder.handle)));
  ASSERT_TRUE(WaitUntil([] { return HandedBlocks().size() == 1; })) << Printed();
  EXPECT_EQ(HandedBlocks()[0].payload, "behind");
  // An empty datagram alone is taken off too, and then the window thread rests.
  ASSERT_TRUE(RawSend(peer, ""));
  ASSERT_TRUE(Drained());
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(CpuSeconds() - cpuBefore, seconds / 4) << "no thread spins on the empty datagram";
  ASSERT_TRUE(RawSend(peer, Block("Take", "later", recorder.handle)));
  ASSERT_TRUE(WaitUntil([] { return HandedBlocks().size() == 2; })) << Printed();
  EXPECT_EQ(Printed(), "") << "nothing is reported, no \"Connection lost\"";
}

TEST_F(Port8183UdpReceive, OnlyReadEventsOfTheModulesSocketAreServed) {
  const int peer = Peer(2);
  ASSERT_GE(peer, 0);
  // Events are held back meanwhile, so that the datagram waits for the calls below.
  ASSERT_EQ(PLAT_AsyncSelect(WINUDPIP_Socket, 0, 0, 0), 0);
  ASSERT_TRUE(RawSend(peer, Block("Take", "x", recorder.handle)));
  ASSERT_TRUE(tcptest::Readable(WINUDPIP_Socket, 20000));
  const PLAT_Window window = WINUDPIP_Window;
  const uintptr_t socket = static_cast<uint32_t>(WINUDPIP_Socket);
  EXPECT_EQ(PLAT_SendMessage(window, WINUDPIP_SocketMessage, socket, PLAT_NetWrite), 0);
  EXPECT_EQ(PLAT_SendMessage(window, WINUDPIP_SocketMessage, socket + 1000, PLAT_NetRead), 0) << "not its socket";
  EXPECT_EQ(PLAT_SendMessage(window, WM_USER + 2, socket, PLAT_NetRead), 0);
  EXPECT_TRUE(HandedBlocks().empty());
  // A read event whose error part is set is read all the same.
  EXPECT_EQ(PLAT_SendMessage(window, WINUDPIP_SocketMessage, socket, (5 << 16) | PLAT_NetRead), 0);
  ASSERT_EQ(HandedBlocks().size(), 1u);
  // A read event with nothing waiting reads nothing and says nothing.
  EXPECT_EQ(WINUDPIP_ReceiveMethodBlock(WINUDPIP_Socket), 1u);
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(WINUDPIP_ReceiveMethodBlock(PLAT_InvalidSocket), 0u);
  EXPECT_EQ(Printed(), "Error, Administrator, Invalid socket.\n");
  ASSERT_EQ(PLAT_AsyncSelect(WINUDPIP_Socket, window, WINUDPIP_SocketMessage, PLAT_NetRead), 0);
}

TEST_F(Port8183UdpReceive, OneReadTakesTheDatagramsThatFitWithTheirOwnSenders) {
  const int second = Peer(2), third = Peer(3);
  ASSERT_GE(second, 0);
  ASSERT_GE(third, 0);
  ASSERT_EQ(PLAT_AsyncSelect(WINUDPIP_Socket, 0, 0, 0), 0);
  ASSERT_TRUE(RawSend(second, "abc"));
  ASSERT_TRUE(RawSend(third, ""));
  ASSERT_TRUE(RawSend(third, "defgh"));
  ASSERT_TRUE(RawSend(second, "ijklmnop"));
  // Loopback delivers at once; the pause lets the last datagram reach the queue behind the others.
  ASSERT_TRUE(tcptest::Readable(WINUDPIP_Socket, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint8_t buffer[12];
  WINUDPIP_Datagram datagrams[WINUDPIP_MaxDatagrams];
  uint32_t count = 0, read = 0;
  // 3 + 5 bytes fit; the empty one between is dropped; the 8-byte one does not fit the 4 left.
  EXPECT_EQ(WINUDPIP_ReceiveData(WINUDPIP_Socket, buffer, sizeof(buffer), datagrams, WINUDPIP_MaxDatagrams, &count,
                                 &read),
            1u)
      << Printed();
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), read), "abcdefgh");
  EXPECT_EQ(datagrams[0].address, Loopback(2));
  EXPECT_EQ(datagrams[0].length, 3u);
  EXPECT_EQ(datagrams[1].address, Loopback(3));
  EXPECT_EQ(datagrams[1].length, 5u);
  // The one left waits whole; into less room than it needs it is dropped with the system's code.
  EXPECT_EQ(WINUDPIP_ReceiveData(WINUDPIP_Socket, buffer, 4, datagrams, WINUDPIP_MaxDatagrams, &count, &read), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Printed(), "Error, Administrator, Failed to receive data, #90.\n");
  EXPECT_EQ(WINUDPIP_ReceiveData(PLAT_InvalidSocket, buffer, 4, datagrams, 1, &count, &read), 0u);
  EXPECT_TRUE(capture->contains("Invalid socket.\n"));
  ASSERT_EQ(PLAT_AsyncSelect(WINUDPIP_Socket, WINUDPIP_Window, WINUDPIP_SocketMessage, PLAT_NetRead), 0);
}

}  // namespace
