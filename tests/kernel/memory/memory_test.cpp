// Tests of the kernel allocator: counters, resizing in place, the guarded set, the leak
// report, contexts, aligned blocks, byte functions, checks and the out-of-memory path.
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/memory_internal.h"
#include "platform/system/memory.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;

namespace {

// The text log and the leak report write to the working directory, the fresh temporary one that
// every test process gets.

std::vector<std::string> Printed;
uint32_t Capture(const char *text, uint32_t colour) {
  Printed.push_back(std::to_string(colour) + ":" + text);
  return 1;
}

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    Printed.clear();
    GUI_InstallCallBack(Capture);
  }
  void TearDown() override { GUI_RemoveCallBack(Capture); }
  std::string AllPrinted() const {
    std::string all;
    for (const std::string &text : Printed) all += text;
    return all;
  }
};

std::string ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t UsableSizeOf(size_t request) {
  void *probe = std::malloc(request);
  const size_t size = PLAT_HeapUsableSize(probe);
  std::free(probe);
  return size;
}

TEST_F(Memory, CountersReturnToTheirStartAfterEverySequence) {
  struct Case {
    const char *name;
    std::vector<uint32_t> sizes;  // allocate the first, resize through the rest, free
    bool guarded;
  };
  const Case cases[] = {
      {"empty block", {0}, false},
      {"small block", {1}, false},
      {"grow in place and by the heap", {100, 116, 117, 4000, 133}, false},
      {"grow large then shrink", {16, 1 << 20, 8}, false},
      {"guarded block", {10}, true},
      {"guarded resized", {10, 5000, 3, 70000}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t start = MEM_GetCurrentBytes();
    uint32_t highest = start;
    void *block = c.guarded ? MEM_GetMemSec(c.sizes[0]) : MEM_GetMem(c.sizes[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(MEM_GetCurrentBytes(), start);
    highest = std::max(highest, MEM_GetCurrentBytes());
    for (size_t i = 1; i < c.sizes.size(); i++) {
      void *resized = c.guarded ? MEM_ReGetMemSec(&block, c.sizes[i]) : MEM_ReGetMem(&block, c.sizes[i]);
      ASSERT_NE(resized, nullptr);
      block = resized;
      highest = std::max(highest, MEM_GetCurrentBytes());
    }
    if (c.guarded)
      EXPECT_EQ(MEM_FreeMemSec(&block), 1u);
    else
      EXPECT_EQ(MEM_FreeMem(&block), 1u);
    EXPECT_EQ(MEM_GetCurrentBytes(), start);
    EXPECT_GE(MEM_GetMaxPeakBytes(), highest);
  }
  EXPECT_EQ(AllPrinted(), "");
}

TEST_F(Memory, CountersStayExactWhileThreadsAllocateTogether) {
  const uint32_t start = MEM_GetCurrentBytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 5000; i++) {
        void *block = MEM_GetMem((uint32_t)(16 + (i * 7 + t) % 300));
        block = MEM_ReGetMem(&block, (uint32_t)(40 + i % 500));
        MEM_FreeMem(&block);
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
}

// The heap's usable size of an ordinary block, which is what the counters count for it.
size_t CountedFor(void *data) { return PLAT_HeapUsableSize((uint8_t *)data - 16); }

// Threads count in records of their own: what a thread counted must stay counted after it has
// ended, and a block freed by another thread than the one that allocated it must come off.
TEST_F(Memory, CountersStayExactAfterThreadsEndAndBlocksAreFreedElsewhere) {
  const uint32_t start = MEM_GetCurrentBytes();
  std::vector<void *> kept[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t, &kept] {
      for (int i = 0; i < 3000; i++) {
        void *block = MEM_GetMem((uint32_t)(8 + (i * 13 + t) % 700));
        if (i % 3 == 0)
          kept[t].push_back(block);
        else
          MEM_FreeMem(&block);
      }
    });
  for (std::thread &thread : threads) thread.join();
  size_t expected = 0;
  for (auto &blocks : kept)
    for (void *block : blocks) expected += CountedFor(block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start + expected);
  EXPECT_GE(MEM_GetMaxPeakBytes(), start + expected);
  for (auto &blocks : kept)
    for (void *block : blocks) MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
}

// A few small changes, as a thread makes before it gets to its real work.
void SmallChanges(int count) {
  for (int i = 0; i < count; i++) {
    void *block = MEM_GetMem(24);
    MEM_FreeMem(&block);
  }
}

// A rise and fall made on one thread while no other thread changes the counters reaches the
// peak exactly, also when the thread is not the one that changed them last.
TEST_F(Memory, PeakIsExactWhenThreadsTakeTurns) {
  SmallChanges(200);               // this thread has had the counters to itself for a while
  const uint32_t big = 48u << 20;  // above anything the other tests hold
  const uint32_t base = MEM_GetCurrentBytes();
  std::thread([big] {
    SmallChanges(10);
    void *block = MEM_GetMem(big);
    MEM_FreeMem(&block);
  }).join();
  EXPECT_EQ(MEM_GetCurrentBytes(), base);
  EXPECT_EQ(MEM_GetMaxPeakBytes(), base + UsableSizeOf(big + 32));

  SmallChanges(10);
  void *bigger = MEM_GetMem(2 * big);  // back on this thread, after the other one has ended
  const size_t counted = CountedFor(bigger);
  MEM_FreeMem(&bigger);
  EXPECT_EQ(MEM_GetMaxPeakBytes(), base + counted);

  // Two threads one after the other, both still alive: the second takes over from the first.
  std::atomic<int> step{0};
  std::thread first([&step] {
    SmallChanges(200);
    step = 1;
    while (step != 2) std::this_thread::yield();
  });
  while (step != 1) std::this_thread::yield();
  std::thread second([big] {
    SmallChanges(10);
    void *block = MEM_GetMem(3 * big);
    MEM_FreeMem(&block);
  });
  second.join();
  EXPECT_EQ(MEM_GetMaxPeakBytes(), base + UsableSizeOf(3 * big + 32));
  step = 2;
  first.join();
  EXPECT_EQ(MEM_GetCurrentBytes(), base);
}

// The reserve shares a header word with what the counters need at the free.
TEST_F(Memory, BlockReserveChangesGrowthButNotTheCount) {
  struct Case {
    uint32_t reserve, stored;
  };
  for (const Case c : {Case{0, 0}, Case{100, 100}, Case{0xFFFFFF, 0xFFFFFF}, Case{0x40000000, 0xFFFFFF}}) {
    SCOPED_TRACE(c.reserve);
    const uint32_t start = MEM_GetCurrentBytes();
    void *block = MEM_GetMem(40);
    EXPECT_EQ(MEM_SetBlockReserve(block, c.reserve), c.stored);
    void *grown = MEM_ReGetMem(&block, 60);  // past the slack: the heap is asked for reserve more
    ASSERT_NE(grown, nullptr);
    block = grown;
    const uint32_t counted = MEM_GetCurrentBytes();
    if (c.stored == 100) {
      EXPECT_EQ(MEM_ReGetMem(&block, 160), block);  // the reserve is room behind the data
      EXPECT_EQ(MEM_GetCurrentBytes(), counted);
    }
    MEM_FreeMem(&block);
    EXPECT_EQ(MEM_GetCurrentBytes(), start);
  }
}

TEST_F(Memory, EmptyBlockIsRealAndCountsTheHeapSizeOfItsHeader) {
  const uint32_t start = MEM_GetCurrentBytes();
  void *block = MEM_GetMem(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MEM_GetCurrentBytes() - start, UsableSizeOf(32));
  EXPECT_EQ((uintptr_t)block % 16, 0u);
  MEM_FreeMem(&block);
}

TEST_F(Memory, SlackLetsSmallGrowthStayInPlace) {
  uint8_t *block = (uint8_t *)MEM_GetMem(100);
  for (int i = 0; i < 100; i++) block[i] = (uint8_t)i;
  const uint32_t counted = MEM_GetCurrentBytes();

  EXPECT_EQ(MEM_ReGetMem(&block, 116), block);  // within the 16 bytes of slack
  EXPECT_EQ(MEM_GetCurrentBytes(), counted);

  uint8_t *grown = (uint8_t *)MEM_ReGetMem(&block, 117);  // through the heap, with a new reserve
  ASSERT_NE(grown, nullptr);
  block = grown;
  for (int i = 0; i < 100; i++) ASSERT_EQ(block[i], (uint8_t)i);
  const uint32_t countedAfterGrowth = MEM_GetCurrentBytes();
  for (uint32_t size : {118u, 125u, 133u, 50u, 133u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(MEM_ReGetMem(&block, size), block);
    EXPECT_EQ(MEM_GetCurrentBytes(), countedAfterGrowth);
  }
  block[132] = 7;  // the whole of the 133 bytes is the caller's
  MEM_FreeMem(&block);
}

TEST_F(Memory, ResizeToZeroAndFromNullAndFreeOfNull) {
  void *block = MEM_GetMem(40);
  void *const kept = block;
  EXPECT_EQ(MEM_ReGetMem(&block, 0), kept);
  EXPECT_EQ(block, kept);

  EXPECT_EQ(MEM_FreeMem(&block), 1u);
  EXPECT_EQ(block, kept);  // the caller's pointer is left as it was

  void *none = nullptr;
  void *fresh = MEM_ReGetMem(&none, 24);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(none, nullptr);
  MEM_FreeMem(&fresh);

  const uint32_t start = MEM_GetCurrentBytes();
  EXPECT_EQ(MEM_FreeMem(&none), 1u);
  EXPECT_EQ(MEM_FreeMemDefine(nullptr, __FILE__, __LINE__), 1u);
  MEM_OperatorDelete(nullptr);
  void *object = MEM_OperatorNew(12);
  MEM_OperatorDelete(object);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
  EXPECT_EQ(AllPrinted(), "");
}

// A small block freed on a thread is handed out again by that thread's next allocation of its
// size class: it counts and is charged as a new block, its counted bytes leave the counter while
// it waits, and a thread that ends gives its waiting blocks back to the heap (the leak checker
// of the test build finds any it kept).
TEST_F(Memory, FreedSmallBlocksAreReusedOnTheirThreadAsNewBlocks) {
  const uint32_t start = MEM_GetCurrentBytes();
  void *block = MEM_GetMem(40);
  ASSERT_NE(block, nullptr);
  const uint32_t counted = MEM_GetCurrentBytes() - start;
  void *const first = block;
  MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);

  MEM_Context context = 0;
  ASSERT_EQ(MEM_StartupContext(&context), 1u);
  MEM_SetCurrentContext(&context);
  void *again = MEM_GetMem(36);  // the same size class
  MEM_SetCurrentContext(nullptr);
  EXPECT_EQ(again, first);
  EXPECT_EQ(MEM_GetCurrentBytes() - start, counted);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&context), 36u);
  EXPECT_EQ(MEM_ReGetMem(&again, 52), again);  // the slack of a new block
  MEM_FreeMem(&again);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&context), 0u);
  MEM_CleanupContext(&context);

  std::thread worker([] {
    std::vector<void *> blocks;
    for (uint32_t size = 0; size <= 600; size += 7) blocks.push_back(MEM_GetMem(size));
    for (void *&b : blocks) MEM_FreeMem(&b);
  });
  worker.join();
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
}

// A large block freed stays mapped for the next large request it fits (at least half its size),
// so that a picture opened again does not fault its pages in afresh; it is free for the counters
// meanwhile, and a request it does not fit gets a block of its own.
TEST_F(Memory, FreedLargeBlocksServeTheNextLargeRequests) {
  const uint32_t start = MEM_GetCurrentBytes();
  constexpr uint32_t Large = 48u << 20;
  uint8_t *block = (uint8_t *)MEM_GetMem(Large);
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[Large - 1] = 2;
  uint8_t *const first = block;
  EXPECT_GE(MEM_GetCurrentBytes(), start + Large);
  MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
  // Too small for it (below half) and too large: blocks of their own.
  uint8_t *small = (uint8_t *)MEM_GetMem(20u << 20), *larger = (uint8_t *)MEM_GetMem(Large + (1u << 20));
  ASSERT_TRUE(small && larger);
  EXPECT_NE(small, first);
  EXPECT_NE(larger, first);
  MEM_FreeMem(&small);
  MEM_FreeMem(&larger);
  block = (uint8_t *)MEM_GetMem(Large - (4u << 20));
  ASSERT_NE(block, nullptr);
  block[Large - (4u << 20) - 1] = 3;
  EXPECT_GE(MEM_GetCurrentBytes(), start + Large - (4u << 20));
  MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
}

using MemoryDeathTest = Memory;

// Sizes whose sum with the header would wrap 32 bits are refused as out of memory (a fatal
// error ends the process with code 3), never truncated into a small block.
// Blocks of some KiB that a thread frees (the argument words of every command line) are kept by
// it too, free for the counters meanwhile, and handed out again only for the very request they
// were made for, counting what they counted then.
TEST_F(Memory, FreedBlocksOfSomeKiBComeBackForTheirOwnRequestOnly) {
  const uint32_t start = MEM_GetCurrentBytes();
  void *block = MEM_GetMem(9000);
  ASSERT_NE(block, nullptr);
  const uint32_t counted = MEM_GetCurrentBytes() - start;
  void *const first = block;
  MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
  void *other = MEM_GetMem(9001);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  const uint32_t otherCounted = MEM_GetCurrentBytes() - start;
  void *again = MEM_GetMem(9000);
  EXPECT_EQ(again, first);
  EXPECT_EQ(MEM_GetCurrentBytes() - start, otherCounted + counted);
  std::memset(again, 0x5A, 9000);
  EXPECT_EQ(MEM_ReGetMem(&again, 9010), again);  // grows in place as a new block does
  MEM_FreeMem(&again);
  MEM_FreeMem(&other);
  EXPECT_EQ(MEM_GetCurrentBytes(), start);
}

TEST_F(MemoryDeathTest, SizeSumsThatWrapAreOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MEM_GetMem(0xFFFFFFF0u), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(MEM_GetMem(0xFFFFFFFFu), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        void *block = MEM_GetMem(100);
        MEM_ReGetMem(&block, 0xFFFFFFE8u);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(MEM_GetAlignedMem(0xFFFFFFF0u, 32), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(MEM_OperatorNew((size_t)1 << 33), ::testing::ExitedWithCode(3), "");
}

#if defined(__SANITIZE_ADDRESS__)
// A block that waits for reuse is still a freed block: the test build catches its use.
TEST_F(MemoryDeathTest, AFreedSmallBlockWaitingForReuseCannotBeUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        uint8_t *block = (uint8_t *)MEM_GetMem(24);
        uint8_t *const kept = block;
        MEM_FreeMem(&block);
        kept[8] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void *block = MEM_GetMem(24);
        void *const kept = block;
        MEM_FreeMem(&block);
        block = kept;
        MEM_FreeMem(&block);  // freed twice
      },
      "use-after-poison");
}

TEST_F(MemoryDeathTest, AFreedLargeBlockWaitingForReuseCannotBeUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        uint8_t *block = (uint8_t *)MEM_GetMem(40u << 20);
        uint8_t *const kept = block;
        MEM_FreeMem(&block);
        kept[1u << 20] = 1;
      },
      "use-after-poison");
}

// A kept block that serves a smaller request is only as large as that request: a use past it is
// caught, as past a block of its own.
TEST_F(MemoryDeathTest, AReusedLargeBlockEndsWhereItsRequestEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        constexpr uint32_t Asked = 40u << 20;
        uint8_t *block = (uint8_t *)MEM_GetMem(60u << 20);
        MEM_FreeMem(&block);
        uint8_t *reused = (uint8_t *)MEM_GetMem(Asked);
        reused[Asked - 1] = 1;
        reused[Asked + (1u << 20)] = 1;
      },
      "use-after-poison");
}
#endif

TEST_F(Memory, InternalStepsRefuseWrappingSizesWithoutReport) {
  EXPECT_EQ(MEM_AllocBlock(0xFFFFFFF0u), nullptr);
  void *block = MEM_AllocBlock(100);
  EXPECT_EQ(MEM_ResizeBlock(block, 0xFFFFFFE8u), nullptr);
  EXPECT_EQ(MEM_ResizeBlock(block, 116), block);  // the failed step left the block intact
  MEM_FreeBlock(block);

  EXPECT_EQ(MEM_GetMemSec(0xFFFFFFF0u), nullptr);  // the guarded set reports an error
  EXPECT_THAT(AllPrinted(), HasSubstr("Insufficient memory.\n"));
}

TEST_F(Memory, GuardedBlockIsFilledGuardedAndListedNewestFirst) {
  uint8_t *older = (uint8_t *)MEM_GetMemSec(3);
  const uint16_t line = __LINE__ + 1;
  uint8_t *block = (uint8_t *)MEM_GetMemSec(6);
  MEM_GuardedBlock *record = MEM_GetMemoryPtrHead();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ((uint8_t *)(record + 1), block);
  EXPECT_EQ(record->magic, 0x484D);
  EXPECT_EQ(record->line, line);
  EXPECT_STREQ(record->file, __FILE__);
  EXPECT_EQ(record->size, 6u);
  EXPECT_EQ(record->prev, nullptr);
  EXPECT_EQ((uint8_t *)(record->next + 1), older);
  EXPECT_EQ(record->next->prev, record);
  const uint8_t expected[] = {0x12, 0x13, 0x14, 0x15, 0xDE, 0xDE, 0xDE, 0xDE, 0xDE, 0xDE, 0x34, 0x35, 0x36, 0x37};
  EXPECT_EQ(std::memcmp(block - 4, expected, sizeof expected), 0);
  EXPECT_EQ((uintptr_t)block % 16, 0u);

  void *gone = block;
  EXPECT_EQ(MEM_FreeMemSec(&gone), 1u);
  EXPECT_EQ(gone, (void *)(uintptr_t)0xFEE1DEAD);
  EXPECT_EQ((uint8_t *)(MEM_GetMemoryPtrHead() + 1), older);
  EXPECT_EQ(MEM_GetMemoryPtrHead()->prev, nullptr);
  EXPECT_EQ(MEM_FreeMemSec(&gone), 0u);  // a second free is refused without touching memory
  EXPECT_EQ(MEM_FreeMemSec(&older), 1u);
  EXPECT_EQ(MEM_GetMemoryPtrHead(), nullptr);
  EXPECT_EQ(AllPrinted(), "0:Error, Invalid memory ptr.\n");
}

TEST_F(Memory, DamagedGuardedBlockIsNeitherFreedNorResized) {
  struct Case {
    const char *name;
    std::vector<int> damaged;  // offsets from the data start; the data is 8 bytes
    const char *message;
  };
  const Case cases[] = {
      {"byte just before the data", {-1}, "Memory modified before data.\n"},
      {"first front guard byte", {-4}, "Memory modified before data.\n"},
      {"byte just after the data", {8}, "Memory modified after data.\n"},
      {"last back guard byte", {11}, "Memory modified after data.\n"},
      {"first bytes of both guards", {8, -4}, "Memory modified before data.\n"},
      {"magic", {-64}, "Invalid memory ptr.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t *block = (uint8_t *)MEM_GetMemSec(8);
    std::vector<uint8_t> saved;
    for (int offset : c.damaged) {
      saved.push_back(block[offset]);
      block[offset] ^= 0xFF;
    }
    for (int step = 0; step < 3; step++) {
      Printed.clear();
      void *pointer = block;
      if (step == 0) {
        EXPECT_EQ(MEM_FreeMemSec(&pointer), 0u);
      } else if (step == 1) {
        EXPECT_EQ(MEM_ReGetMemSec(&pointer, 4000), nullptr);
      } else {
        EXPECT_EQ(MEM_CheckHeap(), 0u);
      }
      if (step < 2) {
        EXPECT_EQ(pointer, block);
        EXPECT_EQ(AllPrinted(), std::string("0:Error, ") + c.message);
      }
      EXPECT_EQ((uint8_t *)(MEM_GetMemoryPtrHead() + 1), block);
    }
    for (size_t i = 0; i < c.damaged.size(); i++) block[c.damaged[i]] = saved[i];
    EXPECT_EQ(MEM_CheckHeap(), 1u);
    void *pointer = block;
    EXPECT_EQ(MEM_FreeMemSec(&pointer), 1u);
  }
}

TEST_F(Memory, GuardedResizeKeepsDataGuardsAndLinks) {
  uint8_t *oldest = (uint8_t *)MEM_GetMemSec(4);
  uint8_t *middle = (uint8_t *)MEM_GetMemSec(5);
  uint8_t *newest = (uint8_t *)MEM_GetMemSec(6);
  std::memcpy(middle, "abcde", 5);
  for (uint32_t size : {100000u, 2u, 300u}) {
    SCOPED_TRACE(size);
    uint8_t *resized = (uint8_t *)MEM_ReGetMemSec(&middle, size);
    ASSERT_NE(resized, nullptr);
    middle = resized;
    EXPECT_EQ(std::memcmp(middle, "ab", 2), 0);
    EXPECT_EQ(middle[size], 0x34);
    MEM_GuardedBlock *head = MEM_GetMemoryPtrHead();
    EXPECT_EQ((uint8_t *)(head + 1), newest);
    EXPECT_EQ((uint8_t *)(head->next + 1), middle);
    EXPECT_EQ(head->next->prev, head);
    EXPECT_EQ((uint8_t *)(head->next->next + 1), oldest);
    EXPECT_EQ(head->next->next->prev, head->next);
    EXPECT_EQ(MEM_CheckHeap(), 1u);
  }
  void *pointer = newest;
  EXPECT_EQ(MEM_ReGetMemSec(&pointer, 0), nullptr);  // a resize to 0 frees
  EXPECT_EQ(pointer, newest);
  EXPECT_EQ((uint8_t *)(MEM_GetMemoryPtrHead() + 1), middle);
  MEM_FreeMemSec(&middle);
  MEM_FreeMemSec(&oldest);

  void *none = nullptr;
  EXPECT_EQ(MEM_FreeMemSec(&none), 0u);
  EXPECT_EQ(AllPrinted(), "0:Warning, Unable to free NULL ptr.\n");
  void *fresh = MEM_ReGetMemSec(&none, 3);  // from null: a new guarded block
  ASSERT_NE(fresh, nullptr);
  MEM_FreeMemSec(&fresh);
  EXPECT_EQ(MEM_GetMemoryPtrHead(), nullptr);
}

TEST_F(Memory, LeakReportNumbersNewestFirstAndWritesEachBlocksData) {
  std::filesystem::remove("kernel.txt");
  const char *const contents[] = {"first", "second!", "3rd"};
  void *blocks[3];
  uint16_t lines[3];
  for (int i = 0; i < 3; i++) {
    lines[i] = __LINE__ + 1;
    blocks[i] = MEM_GetMemSec((uint32_t)std::strlen(contents[i]));
    std::memcpy(blocks[i], contents[i], std::strlen(contents[i]));
  }
  MEM_SetWriteLeaks(1);
  EXPECT_EQ(MEM_GetWriteLeaks(), 1u);
  EXPECT_EQ(MEM_CleanupMemory(), 1u);
  MEM_SetWriteLeaks(0);
  EXPECT_EQ(MEM_GetMemoryPtrHead(), nullptr);

  std::string expected;
  for (int n = 1; n <= 3; n++) {
    const int i = 3 - n;
    expected += "MEM_CleanupMemory, Memory leak #" + std::to_string(n) + " in " + __FILE__ + ", line " +
                std::to_string(lines[i]) + " of " + std::to_string(std::strlen(contents[i])) + " bytes.\n";
    EXPECT_EQ(ReadFile("leak" + std::to_string(n) + ".dat"), contents[i]);
  }
  EXPECT_EQ(ReadFile("kernel.txt"), expected);

  // The reported blocks are still the caller's; freeing them leaves the empty list alone.
  void *later = MEM_GetMemSec(1);
  for (void *&block : blocks) EXPECT_EQ(MEM_FreeMemSec(&block), 1u);
  EXPECT_EQ((uint8_t *)(MEM_GetMemoryPtrHead() + 1), later);
  MEM_FreeMemSec(&later);
}

TEST_F(Memory, NeverWrittenBytesAreCountedPerBlock) {
  uint8_t *block = (uint8_t *)MEM_GetMemSec(10);
  const uint16_t line = __LINE__ - 1;
  std::memcpy(block + 3, "abcd", 4);
  void *full = MEM_GetMemSec(2);
  std::memset(full, 0, 2);
  MEM_CheckForNotInitMemory();
  char address[32];
  std::snprintf(address, sizeof address, "%lX", (unsigned long)(uintptr_t)block);
  EXPECT_EQ(AllPrinted(), std::string("0:Memory at 0x") + address + ", file " + __FILE__ + ", line " +
                              std::to_string(line) + " seems to contain 6 uninitialised bytes.\n");
  MEM_FreeMemSec(&full);
  void *pointer = block;
  MEM_FreeMemSec(&pointer);
}

// Contexts that start, move and end by the ten thousand, as those of objects that are made and
// deleted do, leave the ones that live on as they were: each still counts its own blocks.
TEST_F(Memory, ContextsThatLiveOnKeepCountingWhileOthersComeAndGoByTheThousand) {
  constexpr uint32_t Kept = 16;
  MEM_Context kept[Kept] = {};
  void *blocks[Kept] = {};
  for (uint32_t i = 0; i < Kept; i++) {
    ASSERT_EQ(MEM_StartupContext(&kept[i]), 1u);
    MEM_SetCurrentContext(&kept[i]);
    blocks[i] = MEM_GetMem(8 * (i + 1));
    MEM_SetCurrentContext(nullptr);
  }
  for (uint32_t round = 0; round < 50000; round++) {
    MEM_Context passing = 0, moved = 0;
    ASSERT_EQ(MEM_StartupContext(&passing), 1u);
    MEM_SetCurrentContext(&passing);
    void *block = MEM_GetMem(24);
    MEM_SetCurrentContext(nullptr);
    ASSERT_EQ(MEM_MoveContext(&passing, &moved), 1u);
    ASSERT_EQ(MEM_GetContextMemoryUsage(&moved), 24u) << round;
    MEM_FreeMem(&block);
    ASSERT_EQ(MEM_GetContextMemoryUsage(&moved), 0u) << round;
    MEM_CleanupContext(&moved);
  }
  for (uint32_t i = 0; i < Kept; i++) {
    EXPECT_EQ(MEM_GetContextMemoryUsage(&kept[i]), 8 * (i + 1)) << i;
    MEM_FreeMem(&blocks[i]);
    EXPECT_EQ(MEM_GetContextMemoryUsage(&kept[i]), 0u) << i;
    MEM_CleanupContext(&kept[i]);
  }
}

// The one-step forms that an object's context takes (started and made current, then moved into
// its record and made current there) charge as the two steps do, on the main thread; on another
// thread they leave no context current.
TEST_F(Memory, ContextsStartedOrMovedAsCurrentChargeWhatFollows) {
  MEM_Context word = 7, record = 0;
  ASSERT_EQ(MEM_StartupCurrentContext(&word), 1u);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(MEM_GetCurrentContext(), &word);
  void *first = MEM_GetMem(100);
  ASSERT_EQ(MEM_MoveCurrentContext(&word, &record), 1u);
  EXPECT_EQ(MEM_GetCurrentContext(), &record);
  void *second = MEM_GetMem(50);
  MEM_SetCurrentContext(nullptr);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&word), 0u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&record), 150u);
  // A word that was a context already starts afresh; a move onto a word that is one ends that one.
  MEM_Context other = 0;
  ASSERT_EQ(MEM_StartupCurrentContext(&other), 1u);
  void *third = MEM_GetMem(30);
  ASSERT_EQ(MEM_StartupCurrentContext(&other), 1u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&other), 0u);
  void *fourth = MEM_GetMem(20);
  ASSERT_EQ(MEM_MoveCurrentContext(&other, &record), 1u);
  MEM_SetCurrentContext(nullptr);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&record), 20u);
  EXPECT_EQ(MEM_StartupCurrentContext(nullptr), 0u);
  EXPECT_EQ(MEM_MoveCurrentContext(nullptr, &record), 0u);
  MEM_Context theirs = 0, moved = 0;
  std::thread([&] {
    MEM_StartupCurrentContext(&theirs);
    MEM_MoveCurrentContext(&theirs, &moved);
  }).join();
  EXPECT_EQ(MEM_GetCurrentContext(), nullptr);
  for (void *block : {first, second, third, fourth}) MEM_FreeMem(&block);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&record), 0u);
  for (MEM_Context *context : {&record, &moved}) MEM_CleanupContext(context);
}

TEST_F(Memory, SnapshotSumsBlocksByContext) {
  MEM_Context context = 99;
  EXPECT_EQ(MEM_StartupContext(&context), 1u);
  EXPECT_EQ(context, 0u);
  void *charged = MEM_GetMemSec(40);
  void *free = MEM_GetMemSec(7);
  MEM_GetMemoryPtrHead()->next->context = &context;  // the older block is the object's
  uint32_t without = 1, in = 1, bookkeeping = 1;
  EXPECT_EQ(MEM_TakeMemorySnapshot(&without, &in, &bookkeeping), 1u);
  EXPECT_EQ(without, 7u);
  EXPECT_EQ(in, 40u);
  EXPECT_EQ(bookkeeping, 2 * (std::strlen(__FILE__) + 1 + 68));
  EXPECT_EQ(context, 40u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&context), 40u);
  EXPECT_EQ(MEM_ResetMemorySnapshot(), 1u);
  EXPECT_EQ(context, 0u);
  MEM_FreeMemSec(&free);
  MEM_FreeMemSec(&charged);
}

TEST_F(Memory, OnlyTheMainThreadMakesAContextCurrent) {
  MEM_Context mine = 0, theirs = 0;
  EXPECT_EQ(MEM_SetCurrentContext(&mine), 1u);
  EXPECT_EQ(MEM_GetCurrentContext(), &mine);
  std::thread other([&theirs] { MEM_SetCurrentContext(&theirs); });
  other.join();
  EXPECT_EQ(MEM_GetCurrentContext(), nullptr);
  MEM_SetCurrentContext(&mine);
  MEM_SetCurrentContext(nullptr);
  EXPECT_EQ(MEM_GetCurrentContext(), nullptr);
}

TEST_F(Memory, AlignedBlocksAreAlignedAndFreedWhole) {
  for (uint32_t alignment : {1u, 3u, 4u, 8u, 16u, 32u, 64u, 4096u}) {
    for (uint32_t size : {0u, 1u, 24u, 1000u}) {
      SCOPED_TRACE(std::to_string(alignment) + "/" + std::to_string(size));
      const uint32_t start = MEM_GetCurrentBytes();
      uint8_t *block = (uint8_t *)MEM_GetAlignedMem(size, alignment);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ((uintptr_t)block % alignment, 0u);
      std::memset(block, 0x5A, size);  // the whole size is inside the ordinary block
      EXPECT_EQ(MEM_FreeAlignedMem(block), 1u);
      EXPECT_EQ(MEM_GetCurrentBytes(), start);
    }
  }
  EXPECT_EQ(MEM_GetAlignedMem(8, 0), nullptr);
}

TEST_F(Memory, ByteFunctions) {
  char text[] = "abcdefgh";
  EXPECT_EQ(MEM_MemCopy(text + 1, text, 5), 1u);  // upward, byte by byte
  EXPECT_STREQ(text, "aaaaaagh");
  std::strcpy(text, "abcdefgh");
  EXPECT_EQ(MEM_MemCopy(text, text + 2, 5), 1u);
  EXPECT_STREQ(text, "cdefgfgh");
  std::strcpy(text, "abcdefgh");
  EXPECT_EQ(MEM_MemMove(text + 1, text, 5), 1u);
  EXPECT_STREQ(text, "aabcdegh");
  EXPECT_EQ(MEM_MemSet(text, 'z', 3), 1u);
  EXPECT_STREQ(text, "zzzcdegh");

  struct Case {
    const char *a, *b;
    uint32_t count, equal;
  };
  const Case compares[] = {{"abc", "abd", 2, 1}, {"abc", "abd", 3, 0}, {nullptr, nullptr, 0, 1}, {"x", "y", 0, 1}};
  for (const Case &c : compares) EXPECT_EQ(MEM_MemCompare(c.a, c.b, c.count), c.equal);
  EXPECT_EQ(MEM_MemSet(nullptr, 0, 0), 1u);
  EXPECT_EQ(MEM_MemCopy(nullptr, nullptr, 0), 1u);
}

TEST_F(Memory, PointerCheckFollowsTheMappings) {
  static const char readOnly[64] = "constant";
  char onStack[32];
  void *block = MEM_GetMem(4096);
  struct Case {
    const char *name;
    const void *address;
    uint32_t size, expected;
  };
  const Case cases[] = {
      {"stack", onStack, sizeof onStack, 1},
      {"heap block", block, 4096, 1},
      {"nothing", nullptr, 0, 1},
      {"null", nullptr, 4, 0},
      {"read-only data", readOnly, 8, 0},
      {"past the top", (void *)~(uintptr_t)15, 64, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MEM_CheckMemoryPtr(c.address, c.size), c.expected);
  }
  MEM_FreeMem(&block);
  EXPECT_EQ(MEM_CheckHeap(), 1u);
  EXPECT_EQ(MEM_CheckHeapPtrDefine(nullptr, nullptr, 0), 1u);
}

TEST_F(Memory, StatusOfTheMachine) {
  const uint64_t total = MEM_GetTotalPhysicalMemory();
  EXPECT_GT(total, (uint64_t)1 << 24);
  EXPECT_GT(MEM_GetFreeMemory(), 0u);
  EXPECT_LE(MEM_GetFreeMemory(), total);
  // The process's address space is far beyond 4 GB here; the 32-bit figure reads as the
  // largest count instead of a truncated one.
  EXPECT_EQ(MEM_GetTotalMemory(), 0xFFFFFFFFu);
}

}  // namespace

// Ordinary blocks made on the main thread while a started context is current are charged to it;
// another thread's blocks, blocks made under no context and an ended context count nothing.
TEST_F(Memory, ContextsChargeOrdinaryBlocksOfTheMainThread) {
  MEM_Context first = 0, second = 0;
  ASSERT_EQ(MEM_StartupContext(&first), 1u);
  MEM_SetCurrentContext(&first);
  void *a = MEM_GetMem(1000);
  void *fromThread = nullptr;
  std::thread other([&fromThread] { fromThread = MEM_GetMem(500); });
  other.join();
  MEM_SetCurrentContext(nullptr);
  void *none = MEM_GetMem(300);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&first), 1000u);
  a = MEM_ReGetMem(&a, 4000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&first), 4000u);
  // The context moves to another word with what it holds; the old word names nothing.
  ASSERT_EQ(MEM_MoveContext(&first, &second), 1u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&first), 0u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&second), 4000u);
  MEM_FreeMem(&fromThread);
  MEM_FreeMem(&none);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&second), 4000u);
  EXPECT_EQ(MEM_CleanupContext(&second), 1u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&second), 0u);
  MEM_FreeMem(&a);  // freed after its context ended: nothing to take off
  ASSERT_EQ(MEM_StartupContext(&second), 1u);
  EXPECT_EQ(MEM_GetContextMemoryUsage(&second), 0u);
  MEM_CleanupContext(&second);
}
