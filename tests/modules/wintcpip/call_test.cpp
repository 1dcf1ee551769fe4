// Synchronous calls to a machine over TCP, answered by a raw peer: a call from the main thread, whose answer the
// poller thread hands in, also while the main window thread is busy, answers that no call takes, and a call from
// inside a handler on the main window thread, answered through the pump.
#include "tcp_machine.h"

#include "kernel/os/os.h"

namespace {

using namespace tcptest;

// The answer a peer gives to a call: the call's id, the handles swapped, the answer bits.
std::string AnswerTo(const OBJSYS_MethodBlock &call, const std::string &payload) {
  return Block("", payload, call.source, call.target, OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel,
               call.syncId);
}

// The automatic acknowledge with the handler's result 1.
std::string Acknowledge(const OBJSYS_MethodBlock &call) {
  const uint32_t one = 1;
  return AnswerTo(call, std::string(1, '\0') + std::string(reinterpret_cast<const char *>(&one), 4));
}

std::string PayloadOf(const OBJSYS_MethodBlock *block) {
  return std::string(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block)), block->length);
}

class TcpCall : public TcpMachine {
 protected:
  OBJSYS_ObjectIdClass remote = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, 0x4242);
};

// A window of the main window thread whose message keeps that thread busy until it is released (at most 20 s),
// without the host list.
constexpr uint32_t StallMessage = WM_USER + 9;
std::atomic<bool> stalled{false}, released{false};

intptr_t StallProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != StallMessage) return PLAT_DefWindowProc(window, message, wParam, lParam);
  stalled = true;
  WaitUntil([] { return released.load(); });
  stalled = false;
  return 0;
}

TEST_F(TcpCall, ACallFromTheMainThreadIsAnsweredWithoutItsOwnReads) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  std::string call;
  std::thread answerer([&] {
    if (RawReadBlock(peer, &call)) RawWrite(peer, Acknowledge(Header(call)));
  });
  // This thread leaves the reading to the driver's threads and sleeps until its answer is in.
  EXPECT_EQ(WINTCPIP_HasOwnThread(), 1u);
  OBJSYS_MethodBlock *answer = nullptr;
  EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&remote, &sink, "Remote", "hello", OBJSYS_LevelUser, &answer), 1u)
      << Printed();
  answerer.join();
  ASSERT_NE(answer, nullptr) << Printed();
  uint32_t value = 0;
  memcpy(&value, OBJSYS_GetBlockPayload(answer) + 1, 4);
  EXPECT_EQ(value, 1u);
  OBJSYS_ReleaseBlock(answer);

  ASSERT_GE(call.size(), OBJSYS_BlockHeaderSize);
  const OBJSYS_MethodBlock request = Header(call);
  EXPECT_EQ(request.nameHash, OBJSYS_GetHashCode("Remote", 6));
  EXPECT_NE(request.syncId, 0u);
  EXPECT_EQ(request.flags & (OBJSYS_BlockAsync | OBJSYS_BlockAnswer), 0);
  EXPECT_EQ(request.target, 0x4242u);
  EXPECT_EQ(request.source, sink.handle);
  EXPECT_EQ(call.substr(OBJSYS_BlockHeaderSize), std::string("hello") + '\0');
  EXPECT_EQ(Hosts()[0].blocksSent, 1u);
  EXPECT_EQ(Hosts()[0].blocksReceived, 1u);
}

// The blocks of a connection keep their order: a block that stands before the answer on the stream is handled
// before the answer is handed in, whichever thread takes the answer off the link (the waiting call takes only an
// answer that stands first).
TEST_F(TcpCall, ABlockBeforeTheAnswerIsHandledBeforeTheCallReturns) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  std::string call;
  std::thread answerer([&] {
    if (RawReadBlock(peer, &call)) RawWrite(peer, Block("Take", "first", sink.handle) + Acknowledge(Header(call)));
  });
  for (int i = 0; i < 20; i++) {
    OBJSYS_MethodBlock *answer = nullptr;
    if (i > 0) {
      answerer.join();
      answerer = std::thread([&] {
        if (RawReadBlock(peer, &call)) RawWrite(peer, Block("Take", "first", sink.handle) + Acknowledge(Header(call)));
      });
    }
    EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&remote, &sink, "Remote", "hello", OBJSYS_LevelUser, &answer), 1u)
        << Printed();
    EXPECT_EQ(TakenBlocks().size(), (size_t)i + 1) << "the block before the answer was handled first";
    ASSERT_NE(answer, nullptr) << Printed();
    OBJSYS_ReleaseBlock(answer);
  }
  answerer.join();
  EXPECT_EQ(Hosts()[0].blocksReceived, 40u);
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

// The answer that a call waits for is handed in by the poller thread: the call returns while the main window thread
// is busy, unless a block before the answer on the stream still waits for that thread, which then handles it first.
TEST_F(TcpCall, AnAwaitedAnswerNeedsNoWindowThreadUnlessABlockIsBeforeIt) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  const PLAT_Window stall = WIN_CreateChildWindow("stall", WS_CHILD, StallProc, 0, 0, 0, 0);
  ASSERT_NE(stall, 0u);
  const struct {
    const char *what;
    bool blockBefore;
  } cases[] = {{"the answer alone", false}, {"a block before the answer", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Sink().taken.clear();
    released = false;
    ASSERT_EQ(PLAT_PostMessage(stall, StallMessage, 0, 0), 1u);
    ASSERT_TRUE(WaitUntil([] { return stalled.load(); }));
    std::string call;
    std::thread answerer([&] {
      if (!RawReadBlock(peer, &call)) return;
      RawWrite(peer, (c.blockBefore ? Block("Take", "first", sink.handle) : "") + Acknowledge(Header(call)));
      if (!c.blockBefore) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      released = true;
    });
    OBJSYS_MethodBlock *answer = nullptr;
    EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&remote, &sink, "Remote", "hello", OBJSYS_LevelUser, &answer), 1u)
        << Printed();
    EXPECT_EQ(released.load(), c.blockBefore) << "the call returned while the window thread was busy";
    EXPECT_EQ(TakenBlocks().size(), c.blockBefore ? 1u : 0u);
    ASSERT_NE(answer, nullptr) << Printed();
    OBJSYS_ReleaseBlock(answer);
    released = true;
    answerer.join();
    ASSERT_TRUE(WaitUntil([] { return !stalled.load(); }));
    if (c.blockBefore) {
      EXPECT_TRUE(TakenBlocks()[0].onWindowThread);
    }
  }
  PLAT_DestroyWindow(stall);
  EXPECT_EQ(Hosts()[0].blocksReceived, 3u);
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

// Answers that no waiting call takes (another id, or the right id sent to another object) go the usual way, where
// each is reported once; the call takes its own answer behind them.
TEST_F(TcpCall, AnswersThatNoCallTakesAreReportedOnce) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  std::string call;
  std::thread answerer([&] {
    if (!RawReadBlock(peer, &call)) return;
    OBJSYS_MethodBlock otherId = Header(call), otherObject = Header(call);
    otherId.syncId++;
    otherObject.source = OBJSYS_HandleRoot;
    RawWrite(peer, AnswerTo(otherId, "other id") + AnswerTo(otherObject, "other object") +
                       AnswerTo(Header(call), "its own"));
  });
  OBJSYS_MethodBlock *answer = nullptr;
  EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&remote, &sink, "Remote", "hello", OBJSYS_LevelUser, &answer), 1u)
      << Printed();
  answerer.join();
  ASSERT_NE(answer, nullptr) << Printed();
  EXPECT_EQ(PayloadOf(answer), "its own");
  OBJSYS_ReleaseBlock(answer);
  EXPECT_TRUE(WaitUntil([&] { return countOf(Printed(), "Sync entry not found.\n") >= 2; })) << Printed();
  EXPECT_TRUE(WaitUntil([] { return Hosts()[0].blocksReceived == 3; }));
  EXPECT_EQ(countOf(Printed(), "Sync entry not found.\n"), 2) << Printed();
}

TEST_F(TcpCall, ACallInsideAHandlerIsAnsweredThroughThePump) {
  const int peer = Peer(Listen());
  ASSERT_GE(peer, 0) << Printed();
  uint32_t nestedResult = 0;
  std::string nestedAnswer, callerAfter;
  bool onWindowThread = false;
  Sink().inside = [&](OBJSYS_MethodBlock *block) {
    onWindowThread = WINTCPIP_HasOwnThread() == 0;
    OBJSYS_MethodBlock *answer = nullptr;
    nestedResult =
        OBJSYS_CallStringMethodSyncId(&remote, &sink, "Remote", "from the handler", OBJSYS_LevelUser, &answer);
    if (answer != nullptr) nestedAnswer = PayloadOf(answer);
    OBJSYS_ReleaseBlock(answer);
    // The block being handled is untouched by the answer read into the same connection.
    callerAfter = PayloadOf(block);
  };
  ASSERT_TRUE(RawWrite(peer, Block("Take", "cb", sink.handle)));
  std::string call;
  ASSERT_TRUE(RawReadBlock(peer, &call)) << Printed();
  // An answer larger than the block whose handler waits for it.
  const std::string big(200, 'z');
  ASSERT_TRUE(RawWrite(peer, AnswerTo(Header(call), big)));
  ASSERT_TRUE(WaitUntil([] { return TakenBlocks().size() == 1; })) << Printed();
  EXPECT_TRUE(onWindowThread);
  EXPECT_EQ(nestedResult, 1u) << Printed();
  EXPECT_EQ(nestedAnswer, big);
  EXPECT_EQ(callerAfter, "cb");
  EXPECT_EQ(call.substr(OBJSYS_BlockHeaderSize), std::string("from the handler") + '\0');
  const WINTCPIP_HostRecord host = Hosts()[0];
  EXPECT_EQ(host.blocksReceived, 2u);
  EXPECT_EQ(host.capacity, OBJSYS_BlockHeaderSize + big.size()) << "the larger buffer stays";
  EXPECT_EQ(countOf(Printed(), "Failed"), 0) << Printed();
}

}  // namespace
