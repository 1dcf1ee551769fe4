// The toolkit of class handlers: the same-machine rule, the argument-word holder and the record
// bodies of Create and Remove.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "support/capture.h"

namespace {

// The cases show the rule: two local ids match whatever their address fields hold, while other ids
// need the same driver, address word and address half. The handle plays no part, so peer with
// handle 3 and the same address with handle 99 give 1.
TEST(Toolkit, SameMachineRule) {
  const OBJSYS_ObjectIdClass local = OBJSYS_MakeLocalObjectId(7);
  // A local id with stray address bytes is still this machine.
  const OBJSYS_ObjectIdClass strayLocal = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 9, 9, 8);
  const OBJSYS_ObjectIdClass peer = OBJSYS_InitObjectIdParts(1, 0x0100007F, 5, 3);
  struct Case {
    const char *what;
    OBJSYS_ObjectIdClass a, b;
    uint32_t same;
  } cases[] = {
      {"two local ids", local, strayLocal, 1},
      {"local and remote", local, peer, 0},
      {"remote and local", peer, local, 0},
      {"same machine, other handle", peer, OBJSYS_InitObjectIdParts(1, 0x0100007F, 5, 99), 1},
      {"other driver", peer, OBJSYS_InitObjectIdParts(2, 0x0100007F, 5, 3), 0},
      {"other address word", peer, OBJSYS_InitObjectIdParts(1, 0x0200007F, 5, 3), 0},
      {"other address half", peer, OBJSYS_InitObjectIdParts(1, 0x0100007F, 6, 3), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(OBJSYS_IsSameMachine(c.a, c.b), c.same) << c.what;
  // Equal ids follow the same rule and compare the handle too.
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(local, OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 4, 4, 7)), 1u);
  // Both ids are local, so they pass the machine rule, but handles 7 and 8 differ and equality
  // fails.
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(local, strayLocal), 0u);
}

// A heap block for the method with exactly the given payload bytes.
std::vector<uint8_t> Block(const std::string &payload) {
  // The size handed to the initialiser is the whole block, header included. With the 23-byte
  // header, a payload of "abc" makes a block of 26 bytes.
  std::vector<uint8_t> bytes(OBJSYS_BlockHeaderSize + payload.size());
  OBJSYS_InitSizedBlock(reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()), "Run", (uint32_t)bytes.size());
  // The payload's own size is copied, so a zero byte arrives only if the string holds one. That
  // lets a case leave the terminator out.
  std::memcpy(bytes.data() + OBJSYS_BlockHeaderSize, payload.data(), payload.size());
  return bytes;
}

TEST(Toolkit, WordsOfABlockOrAText) {
  struct Case {
    const char *what;
    std::string payload;
    std::vector<std::string> words;
  } cases[] = {
      {"plain and quoted words", std::string("a \"b c\" d\\ e") + '\0', {"a", "b c", "d e"}},
      {"empty text", std::string(1, '\0'), {}},
      {"no payload", "", {}},
      {"text without its zero byte", "abc", {}},
  };
  // The vector must stay alive while the words are built, because the block pointer refers to its
  // bytes.
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = Block(c.payload);
    const OBJSYS_Words words(reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()));
    // A block without usable text still gives a valid holder, just one with a count of 0.
    ASSERT_EQ(words.IsValid(), 1u) << c.what;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < words.Count(); i++) got.push_back(words[i]);
    EXPECT_EQ(got, c.words) << c.what;
  }
  // The cast picks the block constructor instead of the one taking text.
  const OBJSYS_Words none(static_cast<const OBJSYS_MethodBlock *>(nullptr));
  EXPECT_EQ(none.Count(), 0u);
  const OBJSYS_Words text("LogIn Peer secret", 0);
  ASSERT_EQ(text.Count(), 3u);
  EXPECT_STREQ(text[2], "secret");
}

TEST(Toolkit, WordsGoBackToTheAllocator) {
  const uint32_t before = MEM_GetCurrentBytes();
  {
    // The inner scope makes the destructor run before the counter is read again, so a holder that
    // kept its memory would show up as a difference.
    const OBJSYS_Words words("SetPassword secret");
    EXPECT_GT(MEM_GetCurrentBytes(), before);
  }
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
  // The plain functions behind the same job leave freeing to the caller. The free takes the
  // address of the pointer so that it can null it.
  OBJSYS_StringArray *array = OBJSYS_CreateWords("x", 1);
  ASSERT_NE(array, nullptr);
  OBJSYS_FreeWords(&array);
  EXPECT_EQ(array, nullptr);
  OBJSYS_FreeWords(&array);  // a second free of the emptied slot does nothing
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
}

// The extra 32 bytes make the record larger than its base, so a creation that cleared or allocated
// only the base part would be noticed.
struct ThingRecord : OBJSYS_ObjectRecord {
  uint64_t own[4];
};

TEST(Toolkit, CreateAndRemoveRecord) {
  PrintCapture capture;
  const uint32_t before = MEM_GetCurrentBytes();
  void *record = nullptr;
  // The block carries the address of the variable, not its value, which is how creation can store
  // the new record in it and removal can find it again.
  OBJSYS_PointerBlock create("Create", &record);
  ASSERT_EQ(OBJSYS_CreateRecord(&create, sizeof(ThingRecord), "Insufficient memory for thing.\n"), 1u);
  ASSERT_NE(record, nullptr);
  const std::vector<uint8_t> zero(sizeof(ThingRecord), 0);
  EXPECT_EQ(std::memcmp(record, zero.data(), zero.size()), 0) << "the record starts cleared";
  EXPECT_GE(MEM_GetCurrentBytes(), before + sizeof(ThingRecord));
  OBJSYS_PointerBlock remove("Remove", &record);
  EXPECT_EQ(OBJSYS_RemoveRecord(&remove), 1u);
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
  // The out-of-memory text passed above must not be printed on success, and removal must be silent
  // too.
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
