// Transfer drivers: the slot table, normal and broadcast sends, and blocks arriving through a loop-back fake driver.
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include "support/capture.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

// What a fake driver was handed: the bytes of the block, the target id and the mode.
struct Sent {
  // Header and payload together, copied out of the sender's memory so that a test can still
  // inspect them after the send has returned.
  std::vector<uint8_t> bytes;
  OBJSYS_ObjectIdClass target;
  uint32_t mode;
  // Views the copied bytes as a block. The pointer leads into this object's own vector, so it is
  // good only while that Sent lives and its bytes are left alone.
  const OBJSYS_MethodBlock *Block() const { return reinterpret_cast<const OBJSYS_MethodBlock *>(bytes.data()); }
};

// The state from here down is shared by plain function pointers, which cannot carry a fixture
// pointer. SetUp resets it before each test.
std::vector<Sent> sentA, sentB;  // what drivers A and B sent
bool failA = false, failB = false;
bool loopBack = false;  // A queues what it sends for its own Update to deliver
std::deque<std::vector<uint8_t>> queued;
int updates = 0;

// A failing driver returns 0 before it stores anything, so a test that makes it fail also expects
// an empty list. The target is copied by value along with the bytes.
uint32_t Record(std::vector<Sent> &into, bool fail, OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target,
                uint32_t mode) {
  if (fail) return 0;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block);
  // The length field counts the payload alone, so the header size is added to get the full extent
  // of the block.
  into.push_back({std::vector<uint8_t>(bytes, bytes + OBJSYS_BlockHeaderSize + block->length), *target, mode});
  if (loopBack) queued.push_back(into.back().bytes);
  return 1;
}
uint32_t SendA(OBJSYS_MethodBlock *b, OBJSYS_ObjectIdClass *t, uint32_t m) { return Record(sentA, failA, b, t, m); }
uint32_t SendB(OBJSYS_MethodBlock *b, OBJSYS_ObjectIdClass *t, uint32_t m) { return Record(sentB, failB, b, t, m); }
// Hands every queued block in as if it came from machine 10.0.0.2 through driver id 1.
uint32_t UpdateA() {
  // Counts calls, not delivered blocks: a call that finds the queue empty still adds one.
  ++updates;
  while (!queued.empty()) {
    // The block is copied and taken off the queue before it is handed in. Receiving it can send a
    // reply, which loops back into the same queue; this loop then delivers that reply too, and no
    // block is seen twice.
    std::vector<uint8_t> bytes = queued.front();
    queued.pop_front();
    // The address word holds the bytes 0A 00 00 02 in memory order, which read as a little-endian
    // number gives 0x0200000A. The id is built anew for each block because receiving fills in its
    // handle.
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, 0);
    OBJSYS_ReceiveMethodBlock(&from, reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()));
  }
  return 1;
}
uint32_t UpdateFails() { return 0; }

OBJSYS_TransferDriverRecord Driver(const char *name, uint16_t id, uint32_t channel,
                                   uint32_t (*send)(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) = SendA,
                                   uint32_t (*update)() = UpdateA) {
  OBJSYS_TransferDriverRecord record{};
  // The record starts zeroed and the copy stops one byte short, so a name that is too long is cut
  // and still ends in a null.
  strncpy(record.name, name, sizeof(record.name) - 1);
  record.driverId = id;
  record.channel = channel;
  record.SendMethodBlock = send;
  record.Update = update;
  return record;
}

std::vector<std::string> trace;
// Traces which object was reached and whether the source id names the peer. "Who:root@peer"
// therefore proves both that the target was resolved to the Root and that the sender's driver and
// address came through.
uint32_t Who(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  trace.push_back(std::string("Who:") + (object == OBJSYS_GetRootBaseObject() ? "root" : "other") +
                  (source->driver == 1 && source->addressWord == 0x0200000A ? "@peer" : "@?"));
  return 1;
}
// Also serves as the handler of the "Update" method, so an "Update" call that got through would
// show up in the trace as "Secret".
uint32_t Secret(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  trace.push_back("Secret");
  return 1;
}

// The level Grant hands out. It has no effect while another hook, or none, is set.
uint32_t grantLevel = OBJSYS_LevelUser;
uint32_t Grant(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *level) {
  *level = grantLevel;
  return 1;
}
// Returns 0 without writing a level: the return value alone turns the caller away.
uint32_t Refuse(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *) { return 0; }

// A class with "Who" (user), "Secret" (system) and the local-only "Update", one object of it
// made the Root, and an empty driver table with the remote-call hooks in place.
class TransferTest : public ::testing::Test {
 protected:
  OBJSYS_ObjectRecord root{};
  OBJSYS_ClassRecord *classRecord = nullptr;

  void SetUp() override {
    sentA.clear();
    sentB.clear();
    queued.clear();
    trace.clear();
    failA = failB = loopBack = false;
    updates = 0;
    ASSERT_EQ(OBJSYS_CreateClassContext(), 1u);
    ASSERT_EQ(OBJSYS_CreateCallMethod(), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Remote", nullptr), 1u);
    {
      // The guard is needed for the lookup only; the inner scope ends it before methods are added
      // to the class.
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      ASSERT_EQ(OBJSYS_GetClass(&guard, "Remote", &classRecord), 1u);
    }
    // The last argument is the level a caller needs, and a lower number is the stronger one: 1 is
    // user, 0 is system.
    ASSERT_EQ(OBJSYS_AddMethod(classRecord, "Who", Who, 1), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(classRecord, "Secret", Secret, 0), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(classRecord, "Update", Secret, 1), 1u);
    ASSERT_EQ(OBJSYS_InitObjectRecord(&root, classRecord), 1u);
    // The object needs a handle before it can be named as the Root, and tests that compare wire
    // values read this handle when they build their tables.
    root.handle = OBJSYS_RegisterObjectHandle(&root);
    ASSERT_NE(root.handle, 0u);
    OBJSYS_SetRootHandle(root.handle);
    ASSERT_EQ(OBJSYS_StartTransferDrivers(), 1u);
  }
  void TearDown() override {
    // Takes things down in the reverse order of SetUp: drivers first, then the Root's name, its
    // handle and its record, and the class context last, since the record was made from one of its
    // classes.
    EXPECT_EQ(OBJSYS_CleanupTransferDrivers(), 1u);
    // A test that stops early at a failed assertion may leave its hook set, which would change the
    // levels in the next test.
    OBJSYS_SetSecurityCheckHook(nullptr);
    OBJSYS_SetRootHandle(0);
    OBJSYS_ReleaseObjectHandle(root.handle);
    OBJSYS_ExitObjectRecord(&root);
    EXPECT_EQ(OBJSYS_CleanupCallMethod(), 1u);
    EXPECT_EQ(OBJSYS_DestroyClassContext(), 1u);
  }
  // The record is taken by value, so the installed mark lands on this copy and not on the caller's
  // record. A failed ASSERT here leaves only this helper; the test itself goes on.
  void Install(OBJSYS_TransferDriverRecord record) { ASSERT_EQ(OBJSYS_InstallTransferDriver(&record), 1u); }
  // Hands a block for the method at the level to ReceiveMethodBlock from the peer.
  std::string Receive(const char *method, uint32_t level, uint32_t targetHandle) {
    // The level is written over the whole flags byte, so no other flag the constructor may have
    // set remains.
    OBJSYS_EmptyBlock block(method);
    block.flags = static_cast<uint8_t>(level);
    block.target = targetHandle;
    block.source = 0x1234;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, 0);
    PrintCapture capture;
    // The result is 1 even for a block that is refused, so callers must tell the outcome from the
    // returned text and from the trace.
    EXPECT_EQ(OBJSYS_ReceiveMethodBlock(&from, &block, sizeof(block)), 1u);
    // Receiving completes the source id with the handle stored in the block. The unary plus passes
    // a plain value, because EXPECT_EQ takes its arguments by reference.
    EXPECT_EQ(+from.handle, 0x1234u);
    return capture.text();
  }
};

// A slot is the driver id times two plus the channel: id 1 on channel 1 gives 3, id 7 on channel 1
// gives 15, the last of 16. Id 8 would give 16, which is one too far.
TEST_F(TransferTest, InstallAndRemoveUseTheSlotOfDriverIdAndChannel) {
  OBJSYS_TransferDriverRecord tcp = Driver("WinSock TCP/IP", 1, 1);
  OBJSYS_TransferDriverRecord udp = Driver("WinSock UDP/IP", 1, 0);
  OBJSYS_TransferDriverRecord far = Driver("Far", 8, 0);
  OBJSYS_TransferDriverRecord last = Driver("Last", 7, 1);
  OBJSYS_TransferDriverRecord badChannel = Driver("Bad channel", 1, 3);  // would take driver 2's slot 5
  struct Case {
    uint32_t (*call)(OBJSYS_TransferDriverRecord *);
    OBJSYS_TransferDriverRecord *record;
    uint32_t result;
    const char *messages;
  } cases[] = {
      {OBJSYS_InstallTransferDriver, &tcp, 1, ""},
      {OBJSYS_InstallTransferDriver, &udp, 1, ""},
      {OBJSYS_InstallTransferDriver, &last, 1, ""},
      {OBJSYS_InstallTransferDriver, &tcp, 0,
       "Error, Administrator, Driver with id 1 (WinSock TCP/IP) already installed.\n"},
      {OBJSYS_InstallTransferDriver, &far, 0, "Error, Administrator, Driver id out of range 8 vs. 16.\n"},
      {OBJSYS_RemoveTransferDriver, &far, 0, "Error, Administrator, Driver id out of range 8 vs. 16.\n"},
      {OBJSYS_InstallTransferDriver, nullptr, 0, "Error, Developer, Invalid transfer driver.\n"},
      {OBJSYS_InstallTransferDriver, &badChannel, 0, "Error, Developer, Invalid transfer driver.\n"},
      {OBJSYS_RemoveTransferDriver, nullptr, 0, "Error, Developer, Invalid transfer driver.\n"},
  };
  // The rows run in order and build on each other: the second install of the TCP driver fails only
  // because the first row has filled its slot.
  for (const Case &c : cases) {
    PrintCapture capture;
    EXPECT_EQ(c.call(c.record), c.result) << c.messages;
    EXPECT_EQ(capture.text(), c.messages);
  }
  EXPECT_STREQ(OBJSYS_TransferDriverPtr[3].name, "WinSock TCP/IP");
  EXPECT_STREQ(OBJSYS_TransferDriverPtr[2].name, "WinSock UDP/IP");
  EXPECT_NE(OBJSYS_TransferDriverPtr[15].installed, 0u);
  // Slot 5 is 1 * 2 + 3, where the bad channel would have landed had it not been refused.
  EXPECT_EQ(OBJSYS_TransferDriverPtr[5].installed, 0u);
  EXPECT_EQ(tcp.installed, 1u);  // the installer marks the caller's record too

  // Another record of the same slot removes the TCP driver; the slot keeps its contents.
  OBJSYS_TransferDriverRecord other = Driver("Other", 1, 1);
  EXPECT_EQ(OBJSYS_RemoveTransferDriver(&other), 1u);
  EXPECT_EQ(OBJSYS_TransferDriverPtr[3].installed, 0u);
  EXPECT_STREQ(OBJSYS_TransferDriverPtr[3].name, "WinSock TCP/IP");
  // The record still carries the mark from its first install, yet it goes in again: what counts is
  // whether the slot is free.
  EXPECT_EQ(OBJSYS_InstallTransferDriver(&tcp), 1u);

  // TearDown cleans up once more and expects 1 again, so cleaning an already empty table has to
  // succeed.
  EXPECT_EQ(OBJSYS_CleanupTransferDrivers(), 1u);
  for (uint32_t slot = 0; slot < OBJSYS_TransferDriverSlots; ++slot)
    EXPECT_EQ(OBJSYS_TransferDriverPtr[slot].installed, 0u);
}

// The channel flag in the block picks between the two drivers that share id 1: set, it leads to
// slot 3 and SendA; clear, to slot 2 and SendB. Ids 9 and 65535 lie beyond the table and must be
// reported as not found, just like the empty slot of id 2.
TEST_F(TransferTest, NormalSendGoesToTheDriverOfTheTargetIdAndChannel) {
  Install(Driver("WinSock TCP/IP", 1, 1, SendA));
  Install(Driver("WinSock UDP/IP", 1, 0, SendB));
  struct Case {
    uint16_t driver;
    uint32_t targetHandle, sourceHandle;
    uint8_t flags;
    bool fail;
    uint32_t result;
    size_t toA, toB;
    uint32_t wireTarget, wireSource;
    std::string messages;
  } cases[] = {
      {1, 0x500, 0x600, OBJSYS_BlockChannel, false, 1, 1, 0, 0x500, 0x600, ""},
      {1, 0x500, 0x600, 0, false, 1, 0, 1, 0x500, 0x600, ""},
      // The local Root and its stand-in leave as 0xFFFFFFFF; a source of 0xFFFFFFFF leaves as the Root's handle.
      {1, 0xFFFFFFFF, 0xFFFFFFFF, OBJSYS_BlockChannel, false, 1, 1, 0, 0xFFFFFFFF, root.handle, ""},
      {1, root.handle, 0x600, OBJSYS_BlockChannel, false, 1, 1, 0, 0xFFFFFFFF, 0x600, ""},
      {2, 0x500, 0x600, OBJSYS_BlockChannel, false, 0, 0, 0, 0x500, 0x600,
       "Error, Administrator, Transfer driver with id 2 not found.\nError, Administrator, Failed to send method "
       "block.\n"},
      {9, 0x500, 0x600, 0, false, 0, 0, 0, 0x500, 0x600,
       "Error, Administrator, Transfer driver with id 9 not found.\nError, Administrator, Failed to send method "
       "block.\n"},
      {0xFFFF, 0x500, 0x600, 0, false, 0, 0, 0, 0x500, 0x600,
       "Error, Administrator, Transfer driver with id 65535 not found.\nError, Administrator, Failed to send method "
       "block.\n"},
      {1, 0x500, 0x600, OBJSYS_BlockChannel, true, 0, 0, 0, 0x500, 0x600,
       "Error, Administrator, Driver with id 1 failed to send method block.\nError, Administrator, Failed to send "
       "method block.\n"},
  };
  for (const Case &c : cases) {
    sentA.clear();
    sentB.clear();
    failA = c.fail;
    OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(c.driver, 0x0200000A, 0, c.targetHandle);
    OBJSYS_ObjectIdClass source = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, c.sourceHandle);
    OBJSYS_ValueBlock block("Who", 7);
    block.flags = c.flags;
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_SendMethodBlock(&target, &source, &block, OBJSYS_TransferNormal), c.result) << c.messages;
    EXPECT_EQ(capture.text(), c.messages);
    ASSERT_EQ(sentA.size(), c.toA);
    ASSERT_EQ(sentB.size(), c.toB);
    // At most one of the lists holds a block. In the failing rows both are empty, so the loop does
    // not run and their wire columns are not compared.
    for (const Sent &s : sentA.empty() ? sentB : sentA) {
      EXPECT_EQ(s.bytes.size(), sizeof(block));
      EXPECT_EQ(+s.Block()->target, c.wireTarget);
      EXPECT_EQ(+s.Block()->source, c.wireSource);
      EXPECT_EQ(s.mode, OBJSYS_TransferNormal);
      EXPECT_EQ(+s.target.addressWord, 0x0200000Au);
    }
  }
}

TEST_F(TransferTest, BroadcastReachesEveryDriverOfTheChannelAndNamesTheOnesThatFail) {
  // The id names driver 1, but a broadcast is not bound to it: the driver with id 3 is expected to
  // get the block as well.
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(1, 0, 0, 0xFFFFFFFF);
  OBJSYS_ObjectIdClass source = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock block("Refresh");
  block.flags &= static_cast<uint8_t>(~OBJSYS_BlockChannel);  // channel 0
  {
    PrintCapture capture;  // no driver on the channel: nothing to do, and no fault
    EXPECT_EQ(OBJSYS_SendMethodBlock(&target, &source, &block, OBJSYS_TransferBroadcast), 1u);
    EXPECT_EQ(capture.text(), "");
  }
  Install(Driver("First", 1, 0, SendA));
  Install(Driver("Second", 3, 0, SendB));
  // Shares SendB with "Second", so a block wrongly sent to the other channel would make two
  // entries in sentB.
  Install(Driver("Other channel", 2, 1, SendB));
  failA = true;
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_SendMethodBlock(&target, &source, &block, OBJSYS_TransferBroadcast), 0u);
  EXPECT_EQ(capture.text(),
            "Error, Administrator, Driver \"First\" failed to send method block.\n"
            "Error, Administrator, Failed to broadcast method block.\n");
  // "First" has the lower slot, 2 against 6, and fails. The one entry here shows that the walk
  // went on after the failure and left out channel 1.
  ASSERT_EQ(sentB.size(), 1u);
  EXPECT_EQ(sentB[0].mode, OBJSYS_TransferBroadcast);
  EXPECT_EQ(+sentB[0].Block()->source, root.handle);
}

// With everything missing, the block is the argument reported, so it is checked before the ids. No
// driver is installed, so a call that got past these checks would print a different message.
TEST_F(TransferTest, SendRefusesMissingArgumentsAndUnknownModes) {
  OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(1, 0, 0, 0x500);
  OBJSYS_EmptyBlock block("Who");
  struct Case {
    OBJSYS_ObjectIdClass *target, *source;
    OBJSYS_MethodBlock *block;
    uint32_t mode;
    const char *messages;
  } cases[] = {
      {nullptr, nullptr, nullptr, 0, "Error, Developer, Invalid block.\n"},
      {nullptr, &id, &block, 0, "Error, Developer, Invalid target id.\n"},
      {&id, nullptr, &block, 0, "Error, Developer, Invalid source id.\n"},
      {&id, &id, &block, 2, "Error, Developer, Invalid transfer mode.\n"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_SendMethodBlock(c.target, c.source, c.block, c.mode), 0u);
    EXPECT_EQ(capture.text(), c.messages);
  }
}

TEST_F(TransferTest, ReceivedBlocksReachLiveLocalTargetsAtNoMoreThanTheGrantedLevel) {
  OBJSYS_ObjectRecord other{};
  ASSERT_EQ(OBJSYS_InitObjectRecord(&other, classRecord), 1u);
  other.handle = OBJSYS_RegisterObjectHandle(&other);
  // Kept apart from the record so that the old handle can still be tried after the object has been
  // released.
  const uint32_t stale = other.handle;
  // Has no Update, as the blocks are handed in directly by Receive; it serves only the way back.
  Install(Driver("Peer", 1, 1, SendB, nullptr));  // takes the acknowledges back to the peer
  struct Case {
    // Null leaves the default rule in force, and the granted column is then ignored. The "Update"
    // row is refused although system level was granted, so that refusal goes by the method and not
    // by the level.
    OBJSYS_SecurityCheckHook hook;
    uint32_t granted;
    const char *method;
    uint32_t level;
    uint32_t target;
    std::vector<std::string> trace;
    std::string messages;
  } cases[] = {
      {nullptr, 0, "Who", 1, 0xFFFFFFFF, {"Who:root@peer"}, ""},
      {nullptr, 0, "Who", 1, other.handle, {"Who:other@peer"}, ""},
      // By default a peer calls at level "user", whatever level its block claims.
      {nullptr, 0, "Secret", 0, 0xFFFFFFFF, {}, "Warning, User, Access to method \"Secret\" denied.\n"},
      {Grant, OBJSYS_LevelSystem, "Secret", 0, 0xFFFFFFFF, {"Secret"}, ""},
      {Grant,
       OBJSYS_LevelSystem,
       "Update",
       0,
       0xFFFFFFFF,
       {},
       "Warning, Administrator, Method \"Update\" may not be called from another machine.\n"},
      {Refuse, 0, "Who", 1, 0xFFFFFFFF, {}, "Warning, Administrator, Remote access denied.\n"},
      {nullptr, 0, "Who", 1, 0x7777, {}, "Error, Administrator, Invalid target object.\n"},
      {nullptr, 0, "Who", 1, 0, {}, "Error, Administrator, Invalid target object.\n"},
  };
  for (const Case &c : cases) {
    trace.clear();
    grantLevel = c.granted;
    OBJSYS_SetSecurityCheckHook(c.hook);
    EXPECT_EQ(Receive(c.method, c.level, c.target), c.messages) << c.method;
    EXPECT_EQ(trace, c.trace) << c.method;
  }
  // The acknowledges went back through the driver to the calling object on the peer.
  ASSERT_FALSE(sentB.empty());
  // 0x1234 is the source handle that Receive puts in its blocks; an acknowledge swaps the
  // direction, so it becomes the target.
  EXPECT_EQ(+sentB[0].Block()->target, 0x1234u);
  EXPECT_EQ(+sentB[0].target.addressWord, 0x0200000Au);
  OBJSYS_SetSecurityCheckHook(nullptr);
  OBJSYS_ReleaseObjectHandle(other.handle);
  OBJSYS_ExitObjectRecord(&other);
  // The record is gone by now, so the old handle must fail the lookup instead of leading to it.
  EXPECT_EQ(Receive("Who", 1, stale), "Error, Administrator, Invalid target object.\n");
  EXPECT_TRUE(trace.empty());
}

TEST_F(TransferTest, ReceiveRefusesShortOrMissingBlocks) {
  OBJSYS_EmptyBlock block("Who");
  block.target = 0xFFFFFFFF;
  // The header plus 40 bytes exceeds both sizes passed below, the block's real size and 10, so the
  // claimed length must be checked against what arrived before the payload is read.
  block.length = 40;  // claims more payload than arrived
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, 0);
  const char *invalid = "Error, Administrator, Received method block has an invalid length.\n";
  struct Case {
    OBJSYS_ObjectIdClass *source;
    OBJSYS_MethodBlock *block;
    uint32_t received;
    const char *messages;
  } cases[] = {
      {&from, &block, sizeof(block), invalid},
      {&from, &block, 10, invalid},
      {&from, nullptr, 0, invalid},
      {nullptr, &block, sizeof(block), "Error, Developer, Invalid source id.\n"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    // The last row has a bad length too but is reported for its missing source, which is therefore
    // checked first. A refused block still gives 1.
    EXPECT_EQ(OBJSYS_ReceiveMethodBlock(c.source, c.block, c.received), 1u);
    EXPECT_EQ(capture.text(), c.messages);
  }
  EXPECT_TRUE(trace.empty());
}

TEST_F(TransferTest, UpdateCallsEveryInstalledDriverAndReportsAnyFailure) {
  EXPECT_EQ(OBJSYS_UpdateTransferDriver(), 1u);  // no driver installed
  Install(Driver("Fails", 0, 0, SendA, UpdateFails));
  Install(Driver("Works", 1, 1, SendA, UpdateA));
  Install(Driver("No update", 2, 0, SendA, nullptr));
  EXPECT_EQ(OBJSYS_UpdateTransferDriver(), 0u);
  // "Fails" sits in slot 0, ahead of "Works" in slot 3, so the single count shows that a failure
  // does not end the walk. UpdateFails itself adds nothing to the count.
  EXPECT_EQ(updates, 1);
}

uint32_t OwnThread() { return 1; }
// Has the hook but reports no thread at the moment, so the pump must ask the driver and not just
// look for the hook.
uint32_t NoOwnThreadNow() { return 0; }

// The pump of a waiting call lets every driver read while the call looks often, and otherwise
// leaves the drivers that hand blocks in on a thread of their own to that thread; it counts the
// drivers that only the pump lets read.
TEST_F(TransferTest, AWaitingCallsPumpLeavesDriversWithAThreadOfTheirOwnToIt) {
  EXPECT_EQ(OBJSYS_PumpTransferDrivers(1), 0u);  // no driver installed
  OBJSYS_TransferDriverRecord threaded = Driver("Threaded", 0, 0), idle = Driver("Thread idle", 1, 1);
  threaded.HasOwnThread = OwnThread;
  idle.HasOwnThread = NoOwnThreadNow;
  Install(threaded);
  EXPECT_EQ(OBJSYS_PumpTransferDrivers(0), 0u);
  EXPECT_EQ(updates, 0);
  // Looking often calls the threaded driver's Update, but the result stays 0, because that driver
  // does not depend on the pump.
  EXPECT_EQ(OBJSYS_PumpTransferDrivers(1), 0u);
  EXPECT_EQ(updates, 1);
  Install(idle);
  Install(Driver("Plain", 2, 0));
  Install(Driver("No update", 3, 0, SendA, nullptr));
  updates = 0;
  // "Thread idle" and "Plain" are called and counted. "Plain" has a null HasOwnThread, which
  // counts as no thread, and "No update" has nothing to call and is not counted.
  EXPECT_EQ(OBJSYS_PumpTransferDrivers(0), 2u);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(OBJSYS_PumpTransferDrivers(1), 2u);
  // The two calls before plus three now, as the threaded driver joins in; the result above stays
  // 2.
  EXPECT_EQ(updates, 5);
}

// Calls to another machine leave through the installed hooks; the fake driver loops them back
// as if the peer had sent them, and a synchronous call's wait pumps the driver until its
// answer has come back the same way.
TEST_F(TransferTest, RemoteCallsTravelThroughTheDriverAndBack) {
  Install(Driver("Loop", 1, 1, SendA, UpdateA));
  loopBack = true;
  OBJSYS_ObjectIdClass peerRoot = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, OBJSYS_HandleRoot);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock async("Who");
  // The asynchronous call only puts the block in the queue. "Who" runs when the drivers are
  // updated below.
  ASSERT_EQ(OBJSYS_CallMethodAsyncId(&peerRoot, &self, &async), 1u);
  ASSERT_EQ(sentA.size(), 1u);
  EXPECT_EQ(+sentA[0].Block()->target, 0xFFFFFFFFu);
  EXPECT_EQ(OBJSYS_UpdateTransferDriver(), 1u);
  EXPECT_EQ(trace, std::vector<std::string>{"Who:root@peer"});

  trace.clear();
  OBJSYS_EmptyBlock sync("Who");
  OBJSYS_MethodBlock *answer = nullptr;
  // Nothing here updates the drivers by hand: the wait itself has to deliver the request and then
  // the answer. One trace entry shows that the returning answer did not run "Who" again.
  EXPECT_EQ(OBJSYS_CallMethodSyncId(&peerRoot, &self, &sync, &answer), 1u);
  EXPECT_EQ(trace, std::vector<std::string>{"Who:root@peer"});
  ASSERT_NE(answer, nullptr);
  EXPECT_NE(answer->flags & OBJSYS_BlockAnswer, 0);
  // The answer is handed over to the caller, who has to release it.
  OBJSYS_ReleaseBlock(answer);
}

}  // namespace
