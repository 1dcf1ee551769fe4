// The method name behind a block's hash, looked up in one class's method table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "support/capture.h"

namespace {
// A class record with a hash-sorted table of the given names.
struct FakeClass {
  // The record's method pointer leads into the entries vector of the same object. Copying a
  // FakeClass or adding entries later would leave that pointer on the wrong or a freed buffer.
  explicit FakeClass(std::vector<const char *> names) {
    for (const char *n : names)
      entries.push_back(OBJSYS_MethodEntry{OBJSYS_GetHashCode(n, static_cast<uint32_t>(strlen(n))),
                                           const_cast<char *>(n), OBJSYS_MethodPair{nullptr, 1}});
    // The sort has to be stable: names with equal hashes keep the order they were passed in, and
    // the equal-hash test depends on that.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OBJSYS_MethodEntry &a, const OBJSYS_MethodEntry &b) { return a.hash < b.hash; });
    record.name = const_cast<char *>("FakeClass");
    record.objectCount = 0;
    record.parent = nullptr;
    record.methodCount = static_cast<uint32_t>(entries.size());
    record.methods = entries.data();
  }
  std::vector<OBJSYS_MethodEntry> entries;
  OBJSYS_ClassRecord record{};
};
}  // namespace

TEST(BlockHashName, FindsEveryMethodOfTheClass) {
  const std::vector<const char *> names = {"Print", "Name", "AddObject", "DelObject", "MethodList", "Exec", "x"};
  // Growing the table from one to seven names puts the sought entry at the start, middle and end
  // of tables of odd and even size.
  for (size_t count = 1; count <= names.size(); ++count) {
    FakeClass fake(std::vector<const char *>(names.begin(), names.begin() + count));
    for (const OBJSYS_MethodEntry &entry : fake.entries) {
      OBJSYS_EmptyBlock block(entry.name);
      // This compares addresses, not letters: the result must be the very name pointer stored in
      // the table.
      EXPECT_EQ(OBJSYS_GetBlockHashName(&block, &fake.record), entry.name) << entry.name << " of " << count;
    }
  }
}

TEST(BlockHashName, UnknownHashIsAWarning) {
  FakeClass fake({"Print", "Name", "Exec"});
  FakeClass none({});
  OBJSYS_EmptyBlock block("Missing");
  // The empty class has a method count of 0, so the lookup must cope with a table that has nothing
  // to search.
  for (FakeClass *c : {&fake, &none}) {
    // A new capture per round lets the text be compared exactly with one warning.
    PrintCapture printed;
    EXPECT_EQ(OBJSYS_GetBlockHashName(&block, &c->record), nullptr);
    EXPECT_EQ(printed.text(), "Warning, Developer, Failed to get method name.\n");
  }
}

TEST(BlockHashName, EqualHashesAlwaysGiveTheFirstInTableOrder) {
  // Anagrams share their hash; the table keeps the newest of equal hashes first.
  for (const std::vector<const char *> &names : {std::vector<const char *>{"abc", "cab", "bca"},
                                                 std::vector<const char *>{"Exec", "abc", "cab", "bca", "x", "Name"}}) {
    FakeClass fake(names);
    OBJSYS_EmptyBlock block("cab");
    // Asking for "cab" gives "abc", since the hash cannot tell the anagrams apart and "abc" was
    // passed in first.
    EXPECT_STREQ(OBJSYS_GetBlockHashName(&block, &fake.record), "abc");
    EXPECT_EQ(OBJSYS_FindMethodByHash(&fake.record, block.nameHash)->name, std::string("abc"));
  }
}
