// String tree: mapping, add, search, delete, sub-trees and walks.
#include "kernel/memory/tree/tree.h"
#include "kernel/gui/gui.h"
#include <gtest/gtest.h>
#include "support/capture.h"
#include <map>
#include <string>
#include <vector>

namespace {

// Owns one string tree for the length of a test: the constructor starts it and the destructor
// cleans it up, so a Tree must not be copied. The startup's result is kept in ok for tests to
// check, because a gtest ASSERT cannot be used in a constructor.
struct Tree {
  MEM_StringTree tree{};
  explicit Tree(uint32_t flags) { ok = MEM_StartupStringTree(&tree, flags); }
  ~Tree() { MEM_CleanupStringTree(&tree); }
  uint32_t ok;
  // Returns 0 both for a missing key and for one stored with 0. The search itself treats these
  // alike, so tests use values from 1 up where the difference matters.
  uint32_t Find(const char *key) {
    MEM_StringTreeEntry *entry = nullptr;
    return MEM_SearchString(&tree, key, &entry) ? entry->Value : 0;
  }
  // The callback must be a plain function pointer, so the lambda captures nothing and reaches the
  // result vector through the context argument.
  std::vector<std::pair<std::string, uint32_t>> Walk() {
    std::vector<std::pair<std::string, uint32_t>> seen;
    MEM_WalkStringTree(
        &tree,
        [](const char *key, MEM_StringTreeEntry *entry, void *context) -> uint32_t {
          static_cast<std::vector<std::pair<std::string, uint32_t>> *>(context)->emplace_back(key, entry->Value);
          return 1;
        },
        &seen);
    return seen;
  }
  // Entries below the root.
  static uint32_t Entries(const MEM_StringTreeEntry *entry) {
    // A slot holds a list of siblings, not a single child, so both the slots and each list are
    // followed. A tree holding only "abc" counts 3, one entry per character.
    uint32_t n = 0;
    for (uint32_t s = 0; s < entry->ChildCount; s++)
      for (const MEM_StringTreeEntry *c = entry->Children[s]; c; c = c->Sibling) n += 1 + Entries(c);
    return n;
  }
};

TEST(StringTree, MappingOfTheClassFlags) {
  struct Case {
    uint32_t flags;
    uint32_t slots;
    std::vector<std::pair<char, uint8_t>> map;
  };
  // Slot 0 is shared by all unmapped characters, so the slot count is the mapped slots plus one:
  // 26 + 26 + 10 + 1 = 63 for 28, which is 4 + 8 + 16. With 34, which is 2 + 32, capitals share
  // the small letters' slots: 255 - 26 + 1 = 230. Characters above 'Z' move down by 26, so '['
  // goes from 91 to 65 and 'a' from 97 to 71.
  const Case cases[] = {
      {28, 63, {{'a', 1}, {'z', 26}, {'A', 27}, {'Z', 52}, {'0', 53}, {'9', 62}, {'_', 0}, {'.', 0}}},
      {12, 53, {{'a', 1}, {'A', 27}, {'0', 0}}},
      {2, 256, {{'\x01', 1}, {'a', 97}, {'\xff', 255}}},
      {34, 230, {{'a', 'a' - 26 + 0}, {'A', 'a' - 26}, {'\x01', 1}, {'@', 64}, {'[', 65}}},
  };
  for (const Case &c : cases) {
    Tree t(c.flags);
    ASSERT_EQ(t.ok, 1u) << c.flags;
    EXPECT_EQ(t.tree.SlotCount, c.slots) << c.flags;
    // The cast keeps '\xff' at index 255. Where char is signed it would otherwise index the table
    // with -1.
    for (auto [character, slot] : c.map) EXPECT_EQ(t.tree.Map[(uint8_t)character], slot) << c.flags << " " << character;
  }
}

TEST(StringTree, FullMappingTableIsRefused) {
  // Flag 2 already gives out slots 1 to 255, all that a one-byte slot number can hold beside 0, so
  // no further class fits.
  Tree t(2);
  uint32_t result = 1;
  std::string printed = Printed([&] { result = MEM_SetStringTreeNodeMapping(&t.tree, 4); });
  EXPECT_EQ(result, 0u);
  EXPECT_NE(printed.find("Mapping table is full.\n"), std::string::npos) << printed;
}

TEST(StringTree, AddSearchAndValueZero) {
  Tree t(28);
  const std::pair<const char *, uint32_t> keys[] = {{"abc", 1}, {"ab", 2}, {"Zeta9", 3}, {"x", 0}, {"\xe9t\xe9", 4}};
  for (auto [key, value] : keys) ASSERT_EQ(MEM_AddString(&t.tree, key, value), 1u);
  for (auto [key, value] : keys) EXPECT_EQ(t.Find(key), value) << key;
  EXPECT_EQ(MEM_SearchString(&t.tree, "x", nullptr), 0u);  // stored with 0: absent
  MEM_StringTreeEntry *reached = nullptr;
  // This search reports whether the entry exists, whatever its value, so "x" is found here
  // although MEM_SearchString calls it absent.
  EXPECT_EQ(MEM_SearchStringEntry(&t.tree, t.tree.Root, "x", &reached), 1u);
  EXPECT_EQ(MEM_SearchStringEntry(&t.tree, t.tree.Root, "abd", nullptr), 0u);
  EXPECT_EQ(t.Find("a"), 0u);
  ASSERT_EQ(MEM_AddString(&t.tree, "ab", 7), 1u);  // overwrites
  EXPECT_EQ(t.Find("ab"), 7u);
}

TEST(StringTree, KeysDifferingInUnmappedCharactersStayApart) {
  // With flags 28 the characters '_', '.' and '-' all fall into slot 0. The entries there are
  // siblings told apart by their real character, so "a+b" reaches the same slot and still finds
  // nothing, and deleting one must leave the others linked.
  Tree t(28);
  const std::pair<const char *, uint32_t> keys[] = {{"a_b", 1}, {"a.b", 2}, {"a-b", 3}, {"_", 4}, {".", 5}};
  for (auto [key, value] : keys) ASSERT_EQ(MEM_AddString(&t.tree, key, value), 1u);
  for (auto [key, value] : keys) EXPECT_EQ(t.Find(key), value) << key;
  EXPECT_EQ(t.Find("a+b"), 0u);
  EXPECT_EQ(MEM_DelString(&t.tree, "a.b"), 1u);
  EXPECT_EQ(t.Find("a.b"), 0u);
  EXPECT_EQ(t.Find("a_b"), 1u);
  EXPECT_EQ(t.Find("a-b"), 3u);
}

TEST(StringTree, FoldedCaseIsOneKey) {
  Tree t(2 | 32);
  ASSERT_EQ(MEM_AddString(&t.tree, "Hello", 1), 1u);
  EXPECT_EQ(t.Find("HELLO"), 1u);
  EXPECT_EQ(t.Find("hello"), 1u);
  ASSERT_EQ(MEM_AddString(&t.tree, "hello", 2), 1u);
  // The second add finds the existing entry and changes its value only, so the walk shows the
  // first spelling with the new value.
  EXPECT_EQ(t.Walk(), (std::vector<std::pair<std::string, uint32_t>>{{"Hello", 2}}));
}

TEST(StringTree, WalkGivesBackTheStoredKeysInSlotOrder) {
  Tree t(28);
  const char *keys[] = {"b", "ab", "a", "a_1", "a.1", "Ab", "a\xe9"};
  uint32_t value = 1;
  for (const char *key : keys) ASSERT_EQ(MEM_AddString(&t.tree, key, value++), 1u);
  // A key comes before its extensions, and children follow slot order: the unmapped '.', '_' and
  // '\xe9' in slot 0, then 'b' in slot 2. At the root 'A' has slot 27 and so comes after 'b'. The
  // values are the positions in keys, counted from 1.
  std::vector<std::pair<std::string, uint32_t>> expected = {{"a", 3},  {"a.1", 5}, {"a_1", 4}, {"a\xe9", 7},
                                                            {"ab", 2}, {"b", 1},   {"Ab", 6}};
  EXPECT_EQ(t.Walk(), expected);
}

TEST(StringTree, DeleteRemovesOnlyWhatTheKeyUsedAlone) {
  Tree t(28);
  ASSERT_EQ(MEM_AddString(&t.tree, "abc", 1), 1u);
  ASSERT_EQ(MEM_AddString(&t.tree, "ab", 2), 1u);
  EXPECT_EQ(Tree::Entries(t.tree.Root), 3u);
  EXPECT_EQ(MEM_DelString(&t.tree, "abc"), 1u);
  EXPECT_EQ(t.Find("ab"), 2u);
  EXPECT_EQ(Tree::Entries(t.tree.Root), 2u);
  EXPECT_EQ(MEM_DelString(&t.tree, "ab"), 1u);
  EXPECT_EQ(Tree::Entries(t.tree.Root), 0u);

  ASSERT_EQ(MEM_AddString(&t.tree, "abc", 1), 1u);
  ASSERT_EQ(MEM_AddString(&t.tree, "ab", 2), 1u);
  ASSERT_EQ(MEM_AddString(&t.tree, "axy", 3), 1u);
  EXPECT_EQ(MEM_DelString(&t.tree, "ab"), 1u);  // "abc" goes on: only the value goes
  EXPECT_EQ(t.Find("ab"), 0u);
  EXPECT_EQ(t.Find("abc"), 1u);
  EXPECT_EQ(MEM_DelString(&t.tree, "abc"), 1u);  // the cut stays below "a", which "axy" uses
  EXPECT_EQ(t.Find("axy"), 3u);
  // The three keys made five entries: a, b, c, x and y. Deleting "abc" takes c and also b, which
  // no longer has a value or another child, and leaves a, x and y.
  EXPECT_EQ(Tree::Entries(t.tree.Root), 3u);
  EXPECT_EQ(MEM_DelString(&t.tree, "zz"), 0u);
  EXPECT_EQ(MEM_DelString(&t.tree, "axyz"), 0u);
}

TEST(StringTree, SubTreeViewSharesTheEntries) {
  Tree t(28);
  ASSERT_EQ(MEM_AddString(&t.tree, "abc", 9), 1u);
  // The view borrows the entries of t, so it is usable only while t lives and is not cleaned up
  // itself. Searches in it start below "ab", which is why the key is just "c".
  MEM_StringTree view{};
  ASSERT_EQ(MEM_GetSubStringTree(&t.tree, "ab", &view), 1u);
  MEM_StringTreeEntry *entry = nullptr;
  ASSERT_EQ(MEM_SearchString(&view, "c", &entry), 1u);
  EXPECT_EQ(entry->Value, 9u);
  EXPECT_EQ(MEM_GetSubStringTree(&t.tree, "ax", &view), 0u);
}

TEST(StringTree, MapGrownAfterEntriesExist) {
  Tree t(4);
  ASSERT_EQ(MEM_AddString(&t.tree, "ab", 1), 1u);
  ASSERT_EQ(MEM_SetStringTreeNodeMapping(&t.tree, 16), 1u);
  ASSERT_EQ(MEM_AddString(&t.tree, "a1", 2), 1u);  // the root's slot array is older than the digits
  // By the numbering checked above, small letters take slots 1 to 26 and the digits added later
  // start at 27, so '7' gets slot 34, past the slots that the root needed when it was made.
  ASSERT_EQ(MEM_AddString(&t.tree, "7", 3), 1u);
  EXPECT_EQ(t.Find("ab"), 1u);
  EXPECT_EQ(t.Find("a1"), 2u);
  EXPECT_EQ(t.Find("7"), 3u);
}

TEST(StringTree, ManyKeysAgreeWithAMap) {
  Tree t(12);
  std::map<std::string, uint32_t> reference;
  uint32_t seed = 7;
  // The values start at 1 because a key stored with 0 would count as absent.
  for (uint32_t i = 1; i <= 2000; i++) {
    std::string key;
    uint32_t length = 1 + (seed % 6);
    for (uint32_t j = 0; j < length; j++) {
      // The unsigned product wraps modulo 2^32 by design, and the fixed start value repeats the
      // same keys on each run. The letter is taken from bit 16 up, since the low bits of such a
      // generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      key += "abAB_.x"[(seed >> 16) % 7];
    }
    // One bit of the seed chooses between adding and deleting. A delete reaches the tree only if
    // the reference held the key, so it must then succeed.
    if (seed & 0x100) {
      ASSERT_EQ(MEM_AddString(&t.tree, key.c_str(), i), 1u);
      reference[key] = i;
    } else if (reference.erase(key)) {
      ASSERT_EQ(MEM_DelString(&t.tree, key.c_str()), 1u);
    }
  }
  auto walked = t.Walk();
  std::map<std::string, uint32_t> seen(walked.begin(), walked.end());
  // Building the map would silently merge repeated keys, so equal sizes show that the walk gave
  // each key once.
  EXPECT_EQ(seen.size(), walked.size());
  EXPECT_EQ(seen, reference);
}

}  // namespace
