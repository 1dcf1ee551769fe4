// The method name behind a block's hash, looked up in one class's method table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"

namespace {
// A class record with a hash-sorted table of the given names.
struct FakeClass {
  explicit FakeClass(std::vector<const char *> names) {
    for (const char *n : names)
      entries.push_back(OBJSYS_MethodEntry{OBJSYS_GetHashCode(n, static_cast<uint32_t>(strlen(n))),
                                           const_cast<char *>(n), OBJSYS_MethodPair{nullptr, 1}});
    std::sort(entries.begin(), entries.end(),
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
  for (size_t count = 1; count <= names.size(); ++count) {
    FakeClass fake(std::vector<const char *>(names.begin(), names.begin() + count));
    for (const OBJSYS_MethodEntry &entry : fake.entries) {
      OBJSYS_EmptyBlock block(entry.name);
      EXPECT_EQ(OBJSYS_GetBlockHashName(&block, &fake.record), entry.name) << entry.name << " of " << count;
    }
  }
}

TEST(BlockHashNameDeathTest, UnknownHashIsFatal) {
  FakeClass fake({"Print", "Name", "Exec"});
  OBJSYS_EmptyBlock block("Missing");
  EXPECT_EXIT(OBJSYS_GetBlockHashName(&block, &fake.record), ::testing::ExitedWithCode(3),
              "Failed to get method name");
  FakeClass none({});
  EXPECT_EXIT(OBJSYS_GetBlockHashName(&block, &none.record), ::testing::ExitedWithCode(3),
              "Failed to get method name");
}
