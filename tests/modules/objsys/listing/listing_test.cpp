// Tests of the listing handlers: memory texts, child lists, method lists and completion endings.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "support/objsys_setup.h"

namespace {

// Runs the listing methods on a Root object and compares the replied texts. The fixture builds a
// small object system for each test and swaps the reply sender for Capture, which gathers texts in
// the string below and hands answers of synchronous calls to the sender that was there before.
// Reply empties that string, calls one method and returns what was gathered; Endings reads a
// GetMethod answer block instead. The memory tests also switch the current memory context to the
// address of the Root's context word, so that what they allocate is charged to it.
std::string replies;
// Set by SetUp once Capture is installed; Capture calls it without a check, so no synchronous call
// may run before that.
OBJSYS_ReplySender realSender = nullptr;
// Keeps the texts replied to callers; answers of synchronous calls travel on as usual.
uint32_t Capture(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block) {
  // Endings takes its result from an answer block, so these blocks must not be swallowed here.
  if (block->flags & OBJSYS_BlockAnswer) return realSender(target, source, block);
  replies += OBJSYS_GetBlockString(block);
  return 1;
}

// GoogleTest makes a new fixture object for each test, but the reply text and the real sender are
// globals that outlive it.
class ListingTest : public ::testing::Test {
 protected:
  // The tests read this record's method table to work out what a listing has to contain.
  OBJSYS_ClassRecord *base = nullptr;
  OBJSYS_ObjectRecord *root = nullptr;
  OBJSYS_ReplySender before = nullptr;

  void SetUp() override {
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base, {"GetObjectId"}), 1u);
    ASSERT_EQ(ObjsysStartBase(), 1u);
    root = OBJSYS_GetRootBaseObject();
    ASSERT_NE(root, nullptr);
    // Swapped only after the start, so Capture sees nothing that is replied while the base comes
    // up.
    before = OBJSYS_SetReplySender(Capture);
    realSender = before;
  }
  void TearDown() override {
    // The old sender goes back first, so that it is in place while the objects are taken down.
    OBJSYS_SetReplySender(before);
    EXPECT_EQ(ObjsysStopBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  // Runs the method on the object with the Root as caller and returns what was replied.
  std::string Reply(OBJSYS_ObjectRecord *object, const char *method, const char *text, uint32_t expect = 1) {
    // Texts are appended, so anything left from an earlier call would show up in this result.
    replies.clear();
    OBJSYS_ObjectIdClass caller = OBJSYS_MakeLocalObjectId(root->handle);
    EXPECT_EQ(OBJSYS_CallLocalClassStringMethod(object, &caller, object->classRecord, method, text, 0, 0), expect)
        << method;
    return replies;
  }
};

// Each figure is the whole byte count in its own unit, not a remainder: 3000000 / 1048576 gives 2
// mb and 3000000 / 1024 gives 2929 kb, both rounded down.
TEST_F(ListingTest, MemoryTextsCountWholeUnitsTruncated) {
  const struct {
    uint32_t bytes;
    const char *text;
  } cases[] = {
      {0, "This object occupies 0 mb, 0 kb, 0 bytes.\n"},
      {1500, "This object occupies 0 mb, 1 kb, 1500 bytes.\n"},
      {3000000, "This object occupies 2 mb, 2929 kb, 3000000 bytes.\n"},
      {UINT32_MAX, "This object occupies 4095 mb, 4194303 kb, 4294967295 bytes.\n"},
  };
  for (const auto &c : cases) {
    // Nothing of this size is allocated, so a matching reply shows that the method prints the
    // stored word and does not count again.
    root->memoryContext = c.bytes;  // as the last snapshot left the word
    EXPECT_EQ(Reply(root, "MemoryUsageSnapshot", ""), c.text) << c.bytes;
  }
  root->memoryContext = 0;
  EXPECT_EQ(Reply(root, "MemoryList", ""), "");  // no tracked block was made for the object
}

// The bytes figure of a memory text.
uint64_t BytesOf(const std::string &text) {
  // The number starts 5 characters on, after " kb, ", and stoull stops at the blank behind it: "1
  // kb, 1500 bytes." gives 1500. A text without the mark gives 0.
  const size_t kb = text.find(" kb, ");
  return kb == std::string::npos ? 0 : std::stoull(text.substr(kb + 5));
}

TEST_F(ListingTest, MemoryUsageCountsWhatWasAllocatedUnderTheObjectsContext) {
  // The record, its name and its child list were made under the object's own context, which
  // AddObject leaves current: the calls below must not be charged to it.
  MEM_SetCurrentContext(nullptr);
  // The later figures are compared with this baseline, as the size of the Root's own allocations
  // is not fixed here.
  const uint64_t own = BytesOf(Reply(root, "MemoryUsage", ""));
  EXPECT_GT(own, sizeof(OBJSYS_ObjectRecord));
  ASSERT_EQ(MEM_SetCurrentContext(&root->memoryContext), 1u);
  void *block = MEM_GetMem(3000000);
  ASSERT_NE(block, nullptr);
  MEM_SetCurrentContext(nullptr);
  void *other = MEM_GetMem(1000);  // made under no context: not the object's
  EXPECT_EQ(BytesOf(Reply(root, "MemoryUsage", "")), own + 3000000);
  // No context is current at this point, yet the resized block stays charged to the object: the
  // 3000000 bytes are replaced by 1000000, not added to.
  block = MEM_ReGetMem(&block, 1000000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BytesOf(Reply(root, "MemoryUsage", "")), own + 1000000);
  MEM_FreeMem(&block);
  MEM_FreeMem(&other);
  EXPECT_EQ(BytesOf(Reply(root, "MemoryUsage", "")), own);
}

TEST_F(ListingTest, ObjectListRepliesChildNamesInOrder) {
  EXPECT_EQ(Reply(root, "ObjectList", ""), "");
  // The names are added out of alphabetical order, so the reply shows the order of adding and not
  // a sorted list.
  for (const char *text : {"B BaseClass", "A BaseClass", "C BaseClass"})
    ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(root, nullptr, base, "AddObject", text, 0, 0), 1u);
  EXPECT_EQ(Reply(root, "ObjectList", "ignored"), "B\nA\nC\n");
}

TEST_F(ListingTest, MethodListRepliesTheClassMethods) {
  const std::string all = Reply(root, "MethodList", "");
  for (const char *name : {"AddObject", "MemoryList", "ObjectList", "GetMethod"})
    EXPECT_NE(all.find(name), std::string::npos) << name;
}

TEST_F(ListingTest, WalkStepCopiesOnlyUserLevelEndings) {
  OBJSYS_MethodNameList list;
  const OBJSYS_MethodEntry *user = nullptr, *system = nullptr;
  // Picks one user level and one system entry; the pointers stay good because no method is added
  // or removed before they are used.
  for (uint32_t i = 0; i < base->methodCount; i++) {
    const OBJSYS_MethodEntry &e = base->methods[i];
    if (std::string(e.name) == "MemoryList") user = &e;
    if (std::string(e.name) == "GetMethod") system = &e;
  }
  ASSERT_NE(user, nullptr);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(OBJSYS_GetMethodWalkFunc("List", user, &list), 1u);
  // The step returns 1 for the system entry too, so skipping a method does not count as a failure.
  EXPECT_EQ(OBJSYS_GetMethodWalkFunc("Method", system, &list), 1u);
  ASSERT_EQ(list.count, 1u);
  EXPECT_STREQ(list.names[0], "List");
  OBJSYS_ReleaseMethodNameList(&list);
  EXPECT_EQ(list.count, 0u);
}

}  // namespace

namespace {

// The endings a GetMethod answer carries, split at their zero bytes.
std::vector<std::string> Endings(OBJSYS_ObjectRecord *root, const char *prefix, uint32_t *length) {
  OBJSYS_ObjectIdClass to = OBJSYS_MakeLocalObjectId(root->handle);
  OBJSYS_MethodBlock *answer = nullptr;
  EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, root, "GetMethod", prefix, 0, &answer), 1u) << prefix;
  std::vector<std::string> endings;
  if (!answer) return endings;
  *length = answer->length;
  const char *payload = reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(answer));
  // Each step passes one ending and its zero byte: with "List" at 0 the next one starts at 5.
  for (uint32_t at = 0; at < answer->length; at += (uint32_t)std::string(payload + at).size() + 1)
    endings.push_back(payload + at);
  // The answer belongs to this caller once the call returns; the endings are copied into strings
  // before it is released.
  OBJSYS_ReleaseBlock(answer);
  return endings;
}

TEST_F(ListingTest, GetMethodAnswersUserLevelEndingsInTableOrder) {
  const struct {
    const char *prefix;
    uint32_t expectedCount;
  } cases[] = {{"", 9}, {"Memory", 3}, {"Zzz", 0}, {"memory", 0}};
  for (const auto &c : cases) {
    std::vector<std::string> expected;
    const std::string prefix = c.prefix;
    uint32_t bytes = 0;
    // The expected endings come from the live table, while the fixed counts catch a table that has
    // lost or gained a matching user level method. The match respects case, so "memory" finds
    // none.
    for (uint32_t i = 0; i < base->methodCount; i++) {
      const std::string name = base->methods[i].name;
      if (base->methods[i].pair.level == 1 && name.compare(0, prefix.size(), prefix) == 0 &&
          name.size() >= prefix.size()) {
        expected.push_back(name.substr(prefix.size()));
        bytes += (uint32_t)(name.size() - prefix.size() + 1);
      }
    }
    // Endings leaves the length alone when no answer comes, so this start value makes the
    // comparison fail even where 0 bytes are expected.
    uint32_t length = UINT32_MAX;
    EXPECT_EQ(Endings(root, c.prefix, &length), expected) << c.prefix;
    EXPECT_EQ(expected.size(), c.expectedCount) << c.prefix;
    EXPECT_EQ(length, bytes) << c.prefix;
  }
}

}  // namespace

namespace {

TEST_F(ListingTest, TrackedAllocationsUnderTheContextAreCountedAndListed) {
  MEM_SetCurrentContext(nullptr);
  const uint64_t own = BytesOf(Reply(root, "MemoryUsage", ""));
  ASSERT_EQ(MEM_SetCurrentContext(&root->memoryContext), 1u);
  char *data = static_cast<char *>(MEM_GetMemSec(1500));
  MEM_SetCurrentContext(nullptr);
  ASSERT_NE(data, nullptr);
  // The tracking record lies directly in front of the data, so one step back from the data pointer
  // reaches it.
  MEM_GuardedBlock *record = reinterpret_cast<MEM_GuardedBlock *>(data) - 1;
  EXPECT_EQ(record->context, &root->memoryContext);
  char address[32];
  std::snprintf(address, sizeof address, "%" PRIXPTR, reinterpret_cast<uintptr_t>(data));
  // File and line are taken from the record, so the expected text follows the allocation when it
  // moves in the source.
  const std::string line = std::string("0) 0x") + address + ", 0 mb, 1 kb, 1500 byte(s), file " + record->file +
                           " line " + std::to_string(record->line) + "\n";
  // Only the 1500 requested bytes are added; the tracking record in front of them is not part of
  // the figure.
  EXPECT_EQ(BytesOf(Reply(root, "MemoryUsage", "")), own + 1500);
  EXPECT_EQ(Reply(root, "MemoryList", ""), line);
  EXPECT_EQ(Reply(root, "MemoryList", ""), line);  // numbered from 0 again
  EXPECT_EQ(MEM_FreeMemSec(&data), 1u);
  EXPECT_EQ(BytesOf(Reply(root, "MemoryUsage", "")), own);
}

}  // namespace
