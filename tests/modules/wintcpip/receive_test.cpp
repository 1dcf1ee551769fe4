// Receiving method blocks from raw loopback peers: blocks in pieces and back to back, the counters, the receive
// buffer, blocks the object system refuses, and streams that cannot go on.
#include "tcp_machine.h"

#include "kernel/memory/memory.h"

namespace {

using namespace tcptest;

// The engine's progress on the connection: bytes of whole blocks and of the block under way.
uint32_t Progress() {
  const std::vector<WINTCPIP_HostRecord> hosts = Hosts();
  return hosts.empty() ? 0 : hosts[0].bytesReceived + hosts[0].received;
}

struct FramingCase {
  const char *name;
  std::vector<std::string> payloads;
  std::vector<size_t> chunks;  // the writes, in bytes; a stream left over goes in one last write
  bool byteByByte;
};

class TcpReceive : public TcpMachine {};

TEST_F(TcpReceive, BlocksArriveWholeInOrderHoweverTheStreamIsCut) {
  const uint16_t port = Listen();
  ASSERT_NE(port, 0u) << Printed();
  std::vector<std::string> many;
  for (int i = 0; i < 300; i++) many.push_back("block " + std::to_string(i));
  const FramingCase cases[] = {
      {"one byte at a time", {"abcdefgh"}, {}, true},
      {"two blocks in one write", {"first", "second block"}, {}, false},
      {"empty payload", {""}, {}, false},
      {"header of 10 then 13 bytes", {"xyz"}, {10, 13}, false},
      {"header ends a write, the payload comes later", {"payload"}, {23}, false},
      {"larger, smaller, larger", {std::string(100, 'a'), std::string(40, 'b'), std::string(300, 'c')}, {}, false},
      {"more blocks in one write than are cut ahead of the window thread", many, {}, false},
  };
  for (const FramingCase &c : cases) {
    SCOPED_TRACE(c.name);
    Sink().taken.clear();
    const int peer = Peer(port);
    ASSERT_GE(peer, 0) << Printed();
    std::string stream;
    size_t largest = 0;
    for (const std::string &payload : c.payloads) {
      stream += Block("Take", payload, sink.handle);
      largest = std::max(largest, payload.size());
    }
    std::vector<size_t> chunks = c.chunks;
    if (c.byteByByte) chunks.assign(stream.size() - 1, 1);
    size_t written = 0;
    for (size_t chunk : chunks) {
      ASSERT_TRUE(RawWrite(peer, stream.substr(written, chunk)));
      written += chunk;
      // The engine has taken the piece in and keeps it for the next read.
      ASSERT_TRUE(WaitUntil([&] { return Progress() == written; })) << written << " bytes\n" << Printed();
      EXPECT_TRUE(TakenBlocks().empty() || c.payloads.size() > 1);
    }
    ASSERT_TRUE(RawWrite(peer, stream.substr(written)));
    ASSERT_TRUE(WaitUntil([&] { return TakenBlocks().size() == c.payloads.size(); })) << Printed();
    const std::vector<Taken> taken = TakenBlocks();
    uint32_t bytes = 0;
    for (size_t i = 0; i < taken.size(); i++) {
      bytes += OBJSYS_BlockHeaderSize + static_cast<uint32_t>(c.payloads[i].size());
      EXPECT_EQ(taken[i].payload, c.payloads[i]);
      // The counters have grown before the block is handed over.
      EXPECT_EQ(taken[i].bytesReceived, bytes);
      EXPECT_EQ(taken[i].blocksReceived, i + 1);
      EXPECT_TRUE(taken[i].onWindowThread);
    }
    const WINTCPIP_HostRecord host = Hosts()[0];
    EXPECT_EQ(host.capacity, OBJSYS_BlockHeaderSize + largest) << "the buffer has the largest block's size";
    EXPECT_EQ(host.headerPending, 1u);
    EXPECT_EQ(host.received, 0u);
    // A read event with nothing waiting changes nothing and says nothing.
    capture->clear();
    EXPECT_EQ(WINTCPIP_ReceiveMethodBlock(WINTCPIP_Window, host.socket), 1u);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(TakenBlocks().size(), c.payloads.size());
    // The next case gets a connection of its own.
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
    ASSERT_EQ(WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 0, guard.First()), 1u) << Printed();
  }
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

TEST_F(TcpReceive, RefusedBlocksStillCount) {
  const uint16_t port = Listen();
  const struct {
    const char *name;
    uint32_t target;
    bool openAccess;
    const char *message;
  } cases[] = {
      {"no such object", 0x12345, true, "Invalid target object.\n"},
      {"remote access closed", sink.handle, false, "Remote access denied.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OBJSYS_SetPassword(c.openAccess ? "pw" : nullptr);
    capture->clear();
    const int peer = Peer(port);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(RawWrite(peer, Block("Take", "12345", c.target)));
    ASSERT_TRUE(WaitUntil([] { return Hosts()[0].blocksReceived == 1; })) << Printed();
    EXPECT_EQ(Hosts()[0].bytesReceived, OBJSYS_BlockHeaderSize + 5);
    EXPECT_TRUE(WaitUntil([&] { return capture->contains(c.message); })) << Printed();
    EXPECT_TRUE(TakenBlocks().empty());
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "test");
    WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 0, guard.First());
  }
}

TEST_F(TcpReceive, AStreamThatCannotGoOnIsClosed) {
  const uint16_t port = Listen();
  const struct {
    const char *name;
    uint32_t length;
    std::string after;  // what the peer writes behind the header
    bool peerCloses;
    const char *message;
  } cases[] = {
      {"23 + length beyond 32 bits", 0xFFFFFFE9u, "rest", false, "Block too large, 4294967273 payload bytes.\n"},
      {"the largest length", 0xFFFFFFFFu, "rest", false, "Block too large, 4294967295 payload bytes.\n"},
      {"a gigabyte", 1u << 30, "rest", false, "Block too large, 1073741824 payload bytes.\n"},
      {"one byte above 16 MiB", (16u << 20) + 1, "", false, "Block too large, 16777217 payload bytes.\n"},
      {"the peer ends in the payload", 10, "12345", true, "Failed to receive block.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    const int peer = Peer(port);
    ASSERT_GE(peer, 0);
    const uint32_t peakBefore = MEM_GetMaxPeakBytes(), currentBefore = MEM_GetCurrentBytes();
    std::string header = Block("Take", "", sink.handle);
    memcpy(header.data() + 4, &c.length, 4);
    if (c.peerCloses) {
      // The bytes and the end of the stream are both there before the engine reads: it reads
      // the piece of payload and then finds the end.
      WINTCPIP_HostGuard hold(WINTCPIP_HostList, "test");
      ASSERT_TRUE(RawWrite(peer, header + c.after));
      shutdown(peer, SHUT_WR);
      pollfd ended{hold.First()->socket, POLLRDHUP, 0};
      ASSERT_EQ(poll(&ended, 1, 20000), 1);
    } else {
      ASSERT_TRUE(RawWrite(peer, header + c.after));
    }
    // The engine closes the connection; the peer sees the end of the stream and nothing before it.
    std::string rest;
    EXPECT_TRUE(RawReadToEnd(peer, &rest)) << Printed();
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(WaitUntil([] { return Hosts().empty(); })) << Printed();
    EXPECT_TRUE(capture->contains(c.message)) << Printed();
    EXPECT_TRUE(WaitUntil([&] { return capture->contains("Failed to receive information.\n"); })) << Printed();
    EXPECT_LE(MEM_GetMaxPeakBytes(), std::max(peakBefore, currentBefore + (1u << 20))) << "nothing was allocated";
    EXPECT_TRUE(TakenBlocks().empty());
  }
}

}  // namespace
