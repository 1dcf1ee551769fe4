// Object ids, method block layouts and the handle table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/objectid/objectid.h"
#include "support/capture.h"

namespace {

// Copies the raw memory of an object, so the layout tests also notice padding or a moved field.
std::vector<uint8_t> BytesOf(const void *p, size_t n) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Appends the lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void PutLe32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The header bytes a constructor must write: hash, payload length, sync id 0, target and source
// 0 (as a fresh block has them), reserved 0, flags.
std::vector<uint8_t> Header(const char *name, uint32_t payload, uint8_t flags) {
  // Five 4-byte words and three single bytes make 23 bytes, the header size the totals in the
  // tests below build on.
  std::vector<uint8_t> v;
  // The hash covers the name without its terminating zero.
  PutLe32(v, OBJSYS_GetHashCode(name, static_cast<uint32_t>(strlen(name))));
  PutLe32(v, payload);
  PutLe32(v, 0);
  PutLe32(v, 0);
  PutLe32(v, 0);
  // These two zero bytes are the 16-bit reserved field.
  v.push_back(0);
  v.push_back(0);
  v.push_back(flags);
  return v;
}

// Sets the Root's handle for one test and clears it afterwards.
struct RootScope {
  // The Root handle is shared state outside the test. Clearing it in the destructor also works
  // when a failed assertion leaves the test early.
  explicit RootScope(uint32_t handle) { OBJSYS_SetRootHandle(handle); }
  ~RootScope() { OBJSYS_SetRootHandle(0); }
};

}  // namespace

TEST(ObjectId, LayoutIsTwelveLittleEndianBytes) {
  // No byte value repeats, so a swapped field or a wrong byte order cannot go unnoticed. The
  // address word begins at offset 2, which requires a packed structure.
  const OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(0x0102, 0x03040506, 0x0708, 0x090A0B0C);
  const std::vector<uint8_t> expected = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x08, 0x07, 0x0C, 0x0B, 0x0A, 0x09};
  EXPECT_EQ(BytesOf(&id, sizeof(id)), expected);
  const OBJSYS_ObjectIdClass same = OBJSYS_InitObjectId(0x0102, OBJSYS_MachineAddress{0x03040506, 0x0708}, 0x090A0B0C);
  EXPECT_EQ(BytesOf(&same, sizeof(same)), expected);
}

TEST(ObjectId, ValidAndLocal) {
  // An id is valid when driver and handle are both non-zero, and local when the driver is 0xFFFF.
  // The two answers are independent, as the row with a local driver and handle 0 shows.
  struct Case {
    uint16_t driver;
    uint32_t handle;
    uint32_t valid, local;
  } cases[] = {
      {0, 0, 0, 0},       // unset
      {0xFFFF, 0, 0, 1},  // local but not valid
      {5, 7, 1, 0},       // remote and valid
      {0, 7, 0, 0},       // no driver
      {0xFFFF, 0xFFFFFFFF, 1, 1},
      {0xFFFE, 1, 1, 0},
  };
  for (const Case &c : cases) {
    const OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(c.driver, 0, 0, c.handle);
    EXPECT_EQ(OBJSYS_IsObjectIdValid(id), c.valid) << c.driver << "/" << c.handle;
    EXPECT_EQ(OBJSYS_IsObjectIdLocal(id), c.local) << c.driver << "/" << c.handle;
  }
}

TEST(ObjectId, RootStandInIsReplacedOnlyWhereDesigned) {
  int rootRecord = 0;
  // The address of an int can serve as a record here because the test merely compares the pointer
  // it gets back.
  const uint32_t root = OBJSYS_RegisterObjectHandle(reinterpret_cast<OBJSYS_ObjectRecord *>(&rootRecord));
  ASSERT_NE(root, 0u);
  const OBJSYS_ObjectIdClass remote = OBJSYS_InitObjectIdParts(5, 0xC0A80001, 80, 0xFFFFFFFF);

  // Before the Root exists the stand-in turns into 0.
  EXPECT_EQ(uint32_t(OBJSYS_MakeLocalObjectId(0xFFFFFFFF).handle), 0u);
  EXPECT_EQ(uint32_t(OBJSYS_CopyObjectId(remote).handle), 0u);
  EXPECT_EQ(OBJSYS_GetRootBaseObject(), nullptr);
  {
    // The scope must close before the handle is released below, or the Root would for a moment
    // name a dead handle.
    RootScope scope(root);
    // The ids are built while the Root is set, as the replacement happens at construction. Making
    // a local id and copying replace 0xFFFFFFFF, while the two plain initialisers keep it as
    // given.
    struct Case {
      const char *what;
      OBJSYS_ObjectIdClass id;
      uint16_t driver;
      uint32_t handle;
    } cases[] = {
        {"make local", OBJSYS_MakeLocalObjectId(0xFFFFFFFF), 0xFFFF, root},
        {"make local plain", OBJSYS_MakeLocalObjectId(42), 0xFFFF, 42},
        {"copy", OBJSYS_CopyObjectId(remote), 5, root},
        {"from parts", OBJSYS_InitObjectIdParts(5, 1, 2, 0xFFFFFFFF), 5, 0xFFFFFFFF},
        {"from address", OBJSYS_InitObjectId(5, OBJSYS_MachineAddress{1, 2}, 0xFFFFFFFF), 5, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
      EXPECT_EQ(uint32_t(c.id.driver), c.driver) << c.what;
      EXPECT_EQ(uint32_t(c.id.handle), c.handle) << c.what;
    }
    EXPECT_EQ(uint32_t(OBJSYS_CopyObjectId(remote).addressWord), 0xC0A80001u);
    EXPECT_EQ(uint32_t(OBJSYS_CopyObjectId(remote).addressHalf), 80u);

    // Starting from a remote id with a filled address proves that the address is cleared. The
    // first 8 bytes are driver, address word and address half.
    OBJSYS_ObjectIdClass id = remote;
    OBJSYS_InitLocalObjectId(&id, 0xFFFFFFFF);
    EXPECT_EQ(BytesOf(&id, 8), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(uint32_t(id.handle), root);
    // The id names driver 5, yet the local Root is found: the object is looked up by its handle.
    EXPECT_EQ(OBJSYS_GetObjectIdObject(remote), reinterpret_cast<OBJSYS_ObjectRecord *>(&rootRecord));
    EXPECT_EQ(OBJSYS_GetRootBaseObject(), reinterpret_cast<OBJSYS_ObjectRecord *>(&rootRecord));
  }
  EXPECT_EQ(OBJSYS_ReleaseObjectHandle(root), 1u);
}

TEST(ObjectId, SettersAndReset) {
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  EXPECT_EQ(BytesOf(&id, sizeof(id)), std::vector<uint8_t>(12, 0));
  OBJSYS_SetObjectIdDriver(&id, 3);
  OBJSYS_SetObjectIdAddress(&id, 0x11223344, 0x5566);
  OBJSYS_SetObjectIdObject(&id, 0xFFFFFFFF);
  EXPECT_EQ(OBJSYS_GetObjectIdDriver(id), 3u);
  EXPECT_EQ(uint32_t(id.addressWord), 0x11223344u);
  EXPECT_EQ(uint32_t(id.addressHalf), 0x5566u);
  EXPECT_EQ(uint32_t(id.handle), 0xFFFFFFFFu);
  EXPECT_EQ(OBJSYS_ResetObjectId(&id), 0u);
  EXPECT_EQ(BytesOf(&id, sizeof(id)), std::vector<uint8_t>(12, 0));
}

TEST(MethodBlock, FixedSizeLayoutsAreByteExact) {
  // The expected headers use the same hash function as the blocks, so a change to it would cancel
  // out in the comparisons. This fixed value is what would catch it.
  ASSERT_EQ(OBJSYS_GetHashCode("abc", 3), 2654663220u);
  std::vector<uint8_t> expected;

  const OBJSYS_EmptyBlock empty;
  EXPECT_EQ(BytesOf(&empty, sizeof(empty)), Header("", 0, 0x60));
  OBJSYS_EmptyBlock cleanup;
  OBJSYS_InitEmptyBlock(&cleanup, "Cleanup");
  EXPECT_EQ(BytesOf(&cleanup, sizeof(cleanup)), Header("Cleanup", 0, 0x60));

  const OBJSYS_ValueBlock value("Create", 7);
  // The payload of 5 is one zero byte followed by the 4-byte value, which therefore sits
  // unaligned.
  expected = Header("Create", 5, 0x60);
  expected.push_back(0);
  PutLe32(expected, 7);
  EXPECT_EQ(BytesOf(&value, sizeof(value)), expected);

  int slotTarget = 0;
  void *slot = &slotTarget;
  const OBJSYS_PointerBlock pointer("Remove", slot);
  // One zero byte and an 8-byte pointer make 9. The pointer itself is stored, not what it points
  // to.
  expected = Header("Remove", 9, 0x60);
  expected.push_back(0);
  for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(reinterpret_cast<uintptr_t>(slot) >> (8 * i)));
  EXPECT_EQ(BytesOf(&pointer, sizeof(pointer)), expected);

  const OBJSYS_WriteFileBlock write("WriteFile");
  expected = Header("WriteFile", 9, 0x60);
  // The sizes here and below are 23 plus the stated payload: 23 + 9 = 32, 23 + 32 = 55, 23 + 37 =
  // 60 and 23 + 1024 = 1047. Filling with zeros demands that the constructor clears the whole
  // payload.
  expected.resize(32, 0);
  EXPECT_EQ(BytesOf(&write, sizeof(write)), expected);

  const OBJSYS_CreateFileBlock create("CreateFile");
  expected = Header("CreateFile", 32, 0x60);
  expected.resize(55, 0);
  EXPECT_EQ(BytesOf(&create, sizeof(create)), expected);

  const OBJSYS_CloseFileBlock close("CloseFile");
  expected = Header("CloseFile", 37, 0x60);
  expected.resize(60, 0);
  EXPECT_EQ(BytesOf(&close, sizeof(close)), expected);

  const OBJSYS_TextBlock text("AddMachine");
  expected = Header("AddMachine", 1024, 0x60);
  expected.resize(1047, 0);
  EXPECT_EQ(BytesOf(&text, sizeof(text)), expected);
}

// The result is 0x60, plus 0x10 if the lowest bit of answer is set, plus the low four bits of
// level, plus the old bit seven. For 0x9F, 2 and 0x13 that is 0x80 + 0x60 + 0 + 3 = 0xE3.
TEST(MethodBlock, FlagsTakeAnswerBitAndLevelAndKeepBitSeven) {
  struct Case {
    uint8_t before;
    uint32_t answer, level;
    uint8_t flags;
  } cases[] = {
      {0x00, 1, 1, 0x71},    {0x80, 1, 1, 0xF1}, {0x00, 2, 0x13, 0x63},
      {0x9F, 2, 0x13, 0xE3}, {0x1F, 0, 0, 0x60}, {0x00, 3, 15, 0x7F},
  };
  for (const Case &c : cases) {
    OBJSYS_MethodBlock block;
    // The fields are filled with other values first, so the checks can tell what the initialiser
    // overwrites from what it leaves.
    block.flags = c.before;
    block.syncId = 99;
    block.target = 5;
    block.source = 6;
    OBJSYS_InitBlock(&block, "Name", 40, 0x1234, c.answer, c.level);
    EXPECT_EQ(uint32_t(block.flags), uint32_t(c.flags)) << int(c.before) << " " << c.answer << " " << c.level;
    // The size passed in is the whole block, and the stored length is the payload alone: 40 - 23 =
    // 17.
    EXPECT_EQ(uint32_t(block.length), 17u);
    EXPECT_EQ(uint32_t(block.syncId), 0u);
    EXPECT_EQ(uint32_t(block.reserved), 0x1234u);
    EXPECT_EQ(uint32_t(block.target), 5u);  // target and source are the sender's to fill
    EXPECT_EQ(uint32_t(block.source), 6u);
  }
}

TEST(MethodBlock, StringBlocks) {
  struct Case {
    const char *method;
    const char *text;
    uint32_t answer, level;
    uint8_t flags;
  } cases[] = {
      {"Print", "abc", 0, 1, 0x61},
      {"Print", "", 1, 1, 0x71},
      {"Exec", "say \"a b\";", 0, 0, 0x60},
  };
  for (const Case &c : cases) {
    OBJSYS_MethodBlock *block = nullptr;
    // The block is allocated by the call and belongs to the caller, who gives it back through
    // MEM_FreeMem.
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, c.method, c.text, c.answer, c.level), 1u);
    ASSERT_NE(block, nullptr);
    const size_t n = strlen(c.text);
    std::vector<uint8_t> expected = Header(c.method, static_cast<uint32_t>(n + 1), c.flags);
    // The terminating zero counts as payload, so "abc" has length 4 and a total of 27 bytes, and
    // the empty text has length 1.
    expected.insert(expected.end(), c.text, c.text + n + 1);
    // target and source are not written: compare them apart from the rest
    std::vector<uint8_t> got = BytesOf(block, OBJSYS_BlockHeaderSize + n + 1);
    // Bytes 12 to 19 follow hash, length and sync id, 4 bytes each. They are zeroed because their
    // content is unspecified after the call.
    std::fill(got.begin() + 12, got.begin() + 20, 0);
    EXPECT_EQ(got, expected) << c.text;
    EXPECT_EQ(OBJSYS_CheckBlockBytes(block, static_cast<uint32_t>(OBJSYS_BlockHeaderSize + n + 1)), 1u);
    EXPECT_STREQ(OBJSYS_GetBlockString(block), c.text);
    EXPECT_EQ(MEM_FreeMem(&block), 1u);
  }
}

TEST(MethodBlock, StringBlockWithoutResultPointer) {
  PrintCapture p;
  // Without a place for the result the call returns 0 and prints a message instead of writing
  // through the null pointer.
  EXPECT_EQ(OBJSYS_InitStringBlock(nullptr, "Print", "abc", 0, 1), 0u);
  EXPECT_NE(p.text().find("Invalid block parameter.\n"), std::string::npos) << p.text();
}

TEST(MethodBlock, ReceivedBytesAreCheckedAgainstTheirStatedLength) {
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "Print", "hello", 0, 1), 1u);
  // "hello" with its zero is 6 bytes, so 23 + 6 = 29 is the one accepted size. One byte more is
  // refused as well as one less, and 22 is too short even for the header.
  struct Case {
    uint32_t received;
    uint32_t ok;
  } cases[] = {{29, 1}, {28, 0}, {30, 0}, {22, 0}, {0, 0}};
  for (const Case &c : cases) EXPECT_EQ(OBJSYS_CheckBlockBytes(block, c.received), c.ok) << c.received;
  EXPECT_EQ(OBJSYS_CheckBlockBytes(nullptr, 29), 0u);

  // A payload without its terminating zero is no text.
  OBJSYS_GetBlockPayload(block)[5] = 'x';
  EXPECT_EQ(OBJSYS_GetBlockString(block), nullptr);
  // Even an empty text needs one byte for its zero, so a payload length of 0 gives null.
  block->length = 0;
  EXPECT_EQ(OBJSYS_GetBlockString(block), nullptr);
  MEM_FreeMem(&block);
}

TEST(HandleTable, RegisterLookupRelease) {
  OBJSYS_HandleTable table;
  int a = 0, b = 0;
  const uint32_t ha = table.Register(&a);
  const uint32_t hb = table.Register(&b);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(table.Lookup(ha), &a);
  EXPECT_EQ(table.Lookup(hb), &b);
  EXPECT_EQ(table.Count(), 2u);
  // Null gets 0, the value that means no handle, and takes no slot: the count is still 2 after the
  // reuse below.
  EXPECT_EQ(table.Register(nullptr), 0u);

  EXPECT_EQ(table.Release(ha), 1u);
  EXPECT_EQ(table.Lookup(ha), nullptr);    // stale
  EXPECT_EQ(table.Release(ha), 0u);        // twice
  // Release frees the slot but the handle value changes, so an old copy of ha cannot reach the new
  // entry even though both stand for the same pointer.
  const uint32_t hc = table.Register(&a);  // reuses the slot with a new generation
  EXPECT_NE(hc, ha);
  EXPECT_EQ(table.Lookup(ha), nullptr);
  EXPECT_EQ(table.Lookup(hc), &a);
  EXPECT_EQ(table.Count(), 2u);

  // Values never handed out: none, the Root's stand-in, wrong generations, unused slots.
  for (uint32_t forged :
       {0u, 0xFFFFFFFFu, hb ^ 0x00100000u, hb + 1000u, hb & 0xFFFFFu, 0xFFF00000u | (hb & 0xFFFFFu), 0x7FFFFFFFu}) {
    // A made-up value may happen to equal a live handle. It must be skipped, or the Release below
    // would remove a real entry.
    if (forged == hb || forged == hc) continue;
    EXPECT_EQ(table.Lookup(forged), nullptr) << std::hex << forged;
    EXPECT_EQ(table.Release(forged), 0u) << std::hex << forged;
  }
  // The refused releases must not have touched the live entry or the count.
  EXPECT_EQ(table.Lookup(hb), &b);
  EXPECT_EQ(table.Count(), 2u);
}

TEST(HandleTable, StaleHandlesNeverComeBack) {
  // One slot reused until its generation runs out: every handle it gave stays dead, and the
  // table carries on with other slots.
  OBJSYS_HandleTable table;
  int x = 0;
  std::set<uint32_t> seen;
  // The generation lies above the low 20 bits, which leaves 12 bits and at most 4096 values. 5000
  // rounds therefore go past what one slot can give.
  for (int i = 0; i < 5000; ++i) {
    const uint32_t h = table.Register(&x);
    ASSERT_NE(h, 0u);
    ASSERT_NE(h, 0xFFFFFFFFu);
    ASSERT_TRUE(seen.insert(h).second) << "handle given twice: " << std::hex << h;
    ASSERT_EQ(table.Release(h), 1u);
  }
  // The old handles are checked again at the end, when later registrations have had their chance
  // to revive one.
  for (uint32_t h : seen) ASSERT_EQ(table.Lookup(h), nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

TEST(HandleTable, ThreadsRegisterAndReleaseTogether) {
  OBJSYS_HandleTable table;
  constexpr int kThreads = 4, kRounds = 2000;
  // Both vectors get their full size before the threads start, and each thread touches its own
  // element, so these need no lock. The table is the one object they share.
  std::vector<int> records(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const uint32_t h = table.Register(&records[t]);
        if (h == 0 || table.Lookup(h) != &records[t]) ++failures[t];
        // Rounds divisible by 3 keep their handle, so the table grows while slots are also being
        // reused.
        if (i % 3 != 0 && table.Release(h) != 1) ++failures[t];
      }
    });
  }
  // The failure counts may be read only after the join.
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  // Each thread keeps rounds 0, 3, up to 1998, which is (2000 + 2) / 3 = 667 handles, so four
  // threads leave 2668.
  EXPECT_EQ(table.Count(), static_cast<uint32_t>(kThreads * ((kRounds + 2) / 3)));
}

TEST(HandleTable, ObjectTableMapsTheRootStandIn) {
  int record = 0;
  OBJSYS_ObjectRecord *object = reinterpret_cast<OBJSYS_ObjectRecord *>(&record);
  // This table is shared by the whole process, so the handle is released at the end to keep it
  // from lingering into other tests.
  const uint32_t h = OBJSYS_RegisterObjectHandle(object);
  EXPECT_EQ(OBJSYS_LookupObjectHandle(h), object);
  EXPECT_EQ(OBJSYS_LookupObjectHandle(0xFFFFFFFF), nullptr);  // no Root yet
  {
    RootScope scope(h);
    EXPECT_EQ(OBJSYS_LookupObjectHandle(0xFFFFFFFF), object);
  }
  EXPECT_EQ(OBJSYS_ReleaseObjectHandle(h), 1u);
  EXPECT_EQ(OBJSYS_LookupObjectHandle(h), nullptr);
  EXPECT_EQ(OBJSYS_LookupObjectHandle(0), nullptr);
}
