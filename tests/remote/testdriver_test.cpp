// The socket test driver: framed blocks from one end of a socket pair reach the other end's objects and answers come
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/testdriver.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

std::vector<std::string> calls;

uint32_t Who(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  calls.push_back(testdriver::AddressText(source->addressWord) + ":" + (text != nullptr ? text : "?"));
  return 1;
}

// One process, both ends of one socket pair: end 0 reaches "10.0.0.2", end 1 reaches "10.0.0.1",
// so a block sent to 10.0.0.2 comes back in as if from machine 10.0.0.1. The Root is an object
// of a class with "Who".
class TestDriverTest : public ::testing::Test {
 protected:
  OBJSYS_ObjectRecord root{};
  OBJSYS_ClassRecord *classRecord = nullptr;
  int fds[2] = {-1, -1};

  void SetUp() override {
    calls.clear();
    ASSERT_EQ(OBJSYS_CreateClassContext(), 1u);
    ASSERT_EQ(OBJSYS_CreateCallMethod(), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Peer", nullptr), 1u);
    {
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      ASSERT_EQ(OBJSYS_GetClass(&guard, "Peer", &classRecord), 1u);
    }
    ASSERT_EQ(OBJSYS_AddMethod(classRecord, "Who", Who, 1), 1u);
    ASSERT_EQ(OBJSYS_InitObjectRecord(&root, classRecord), 1u);
    root.handle = OBJSYS_RegisterObjectHandle(&root);
    OBJSYS_SetRootHandle(root.handle);
    ASSERT_EQ(OBJSYS_StartTransferDrivers(), 1u);
    ASSERT_EQ(testdriver::Install(), 1u);
    ASSERT_TRUE(testdriver::Pair(fds));
    testdriver::AddLink(fds[0], testdriver::Address(2));
    testdriver::AddLink(fds[1], testdriver::Address(1));
  }
  void TearDown() override {
    testdriver::CloseLinks();
    testdriver::Remove();
    EXPECT_EQ(OBJSYS_CleanupTransferDrivers(), 1u);
    OBJSYS_SetRootHandle(0);
    OBJSYS_ReleaseObjectHandle(root.handle);
    OBJSYS_ExitObjectRecord(&root);
    EXPECT_EQ(OBJSYS_CleanupCallMethod(), 1u);
    EXPECT_EQ(OBJSYS_DestroyClassContext(), 1u);
  }
  OBJSYS_ObjectIdClass Peer() { return OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, OBJSYS_HandleRoot); }
};

TEST_F(TestDriverTest, SynchronousCallTravelsOutAndItsAnswerComesBack) {
  OBJSYS_ObjectIdClass target = Peer();
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *answer = nullptr;
  ASSERT_EQ(OBJSYS_CallStringMethodSyncId(&target, &self, "Who", "hello", 1, &answer), 1u);
  ASSERT_NE(answer, nullptr);
  EXPECT_NE(answer->flags & OBJSYS_BlockAnswer, 0);
  EXPECT_EQ(reinterpret_cast<OBJSYS_ValueBlock *>(answer)->value, 1u);
  OBJSYS_ReleaseBlock(answer);
  EXPECT_EQ(calls, std::vector<std::string>{"10.0.0.1:hello"});
}

TEST_F(TestDriverTest, BroadcastReachesEveryLinkAndANormalSendOnlyItsOwn) {
  OBJSYS_ObjectIdClass all = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, OBJSYS_HandleRoot);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "Who", "all", 0, 1), 1u);
  EXPECT_EQ(OBJSYS_SendMethodBlock(&all, &self, block, OBJSYS_TransferBroadcast), 1u);
  MEM_FreeMem(&block);
  OBJSYS_ObjectIdClass nowhere = OBJSYS_InitObjectIdParts(1, testdriver::Address(9), 0, OBJSYS_HandleRoot);
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "Who", "lost", 0, 1), 1u);
  const std::string printed = Printed([&] { EXPECT_EQ(OBJSYS_SendMethodBlock(&nowhere, &self, block, 0), 0u); });
  MEM_FreeMem(&block);
  EXPECT_NE(printed.find("No link to 10.0.0.9.\n"), std::string::npos) << printed;
  while (testdriver::Wait(50)) {
    if (calls.size() == 2) break;
  }
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"10.0.0.1:all", "10.0.0.2:all"}));
}

// Frames whose contents lie about their length, or that are too long for a link, never reach an
// object; a link whose peer has gone ends.
TEST_F(TestDriverTest, BrokenFramesAreDroppedWithAMessage) {
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "Who", "liar", 0, 1), 1u);
  block->target = OBJSYS_HandleRoot;
  block->length += 100;  // states more payload than the frame carries
  ASSERT_TRUE(testdriver::SendFrame(*testdriver::FindLink(testdriver::Address(2)), block, 23 + 5));
  MEM_FreeMem(&block);
  std::string printed = Printed([] { testdriver::Wait(1000); });
  EXPECT_NE(printed.find("Received method block has an invalid length.\n"), std::string::npos) << printed;
  EXPECT_TRUE(calls.empty());

  const uint8_t tooLong[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_EQ(write(fds[0], tooLong, sizeof(tooLong)), 4);
  printed = Printed([] { testdriver::Wait(1000); });
  EXPECT_NE(printed.find("Frame of 2147483647 bytes from 10.0.0.1 is too long.\n"), std::string::npos) << printed;
  EXPECT_EQ(testdriver::FindLink(testdriver::Address(1)), nullptr);

  // Its socket went with the link, so the end that reached it sees the peer gone and ends too.
  EXPECT_FALSE(testdriver::Wait(1000));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
