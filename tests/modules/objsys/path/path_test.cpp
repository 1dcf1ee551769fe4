// Tests of object paths and names: lookup by name and by path, full and relative paths, GetObjectId answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/transfer/transfer.h"
#include "support/objsys_setup.h"

namespace {

// SetUp fills this in before it installs the resolver that reads it. It stands at file level
// because FakeShortcuts has no context argument through which a fixture could hand it over.
OBJSYS_ObjectIdClass machineId;  // what the fake shortcut "~" stands for

// For a name other than "~" the answer is 0 and the id stays untouched, so the path lookup goes on
// to the children; "c" below Machine is still found while this resolver is installed.
uint32_t FakeShortcuts(const char *name, OBJSYS_ObjectIdClass *id) {
  if (std::string(name) != "~") return 0;
  *id = machineId;
  return 1;
}

// Each test gets a fresh tree from SetUp, and TearDown takes it apart again and checks that no
// object is left. A test that adds a class must delete it itself, after the objects of that class.
class PathTest : public ::testing::Test {
 protected:
  OBJSYS_ClassRecord *base = nullptr;
  OBJSYS_ObjectRecord *root = nullptr;

  void SetUp() override {
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base), 1u);
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    // The Root has no parent, so it is added, and in TearDown deleted, with a null object as the
    // receiver.
    ASSERT_EQ(Call(nullptr, "AddObject", "Root BaseClass"), 1u);
    root = OBJSYS_GetRootBaseObject();
    ASSERT_NE(root, nullptr);
    // Root/Machine/{a/b, ~, c, d, d}
    ASSERT_EQ(Call(root, "AddObject", "Machine BaseClass"), 1u);
    // Find reads the child list directly, so machineId does not depend on the name lookup that the
    // tests examine.
    machineId = Find(root, "Machine");
    OBJSYS_ObjectRecord *machine = OBJSYS_GetObjectIdObject(machineId);
    for (const char *text : {"a BaseClass", "~ BaseClass", "c BaseClass", "d BaseClass", "d BaseClass"}) {
      ASSERT_EQ(Call(machine, "AddObject", text), 1u);
    }
    // This path has no "~" in it, so it can be walked before the resolver is installed.
    ASSERT_EQ(Call(OBJSYS_GetObjectIdObject(Id("Root/Machine/a")), "AddObject", "b BaseClass"), 1u);
    // Installed last, when machineId already holds a real object's id; the resolver would
    // otherwise hand out an unset one.
    OBJSYS_SetShortcutResolver(FakeShortcuts);
  }
  void TearDown() override {
    // The resolver goes first, because the id it returns stops naming an object once the tree
    // below is deleted.
    OBJSYS_SetShortcutResolver(nullptr);
    // Of two siblings that share a name the tree deletes only one per walk, so one "d" goes first.
    EXPECT_EQ(Call(OBJSYS_GetObjectIdObject(machineId), "DelObject", "d"), 1u);
    EXPECT_EQ(Call(nullptr, "DelObject", "Root"), 1u);
    // Deleting the Root takes its whole subtree along, so a count other than 0 means that an
    // object was left behind.
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  uint32_t Call(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
    return ObjsysCall(object, method, text);
  }
  // The first child of that name, found without the lookup under test.
  static OBJSYS_ObjectIdClass Find(OBJSYS_ObjectRecord *parent, const std::string &name) {
    OBJSYS_ChildList copy;
    // EXPECT and not ASSERT, because the fatal gtest macros return without a value and so compile
    // only in functions returning void. On a failed copy the test is marked as failed and the loop
    // runs over whatever the list holds.
    EXPECT_EQ(OBJSYS_CopyChildren(parent, &copy), 1u);
    for (uint32_t i = 0; i < copy.Count; i++) {
      if (name == OBJSYS_GetObjectIdObject(copy.Data[i])->name) return copy.Data[i];
    }
    // With no match the caller gets the cleared id, which OBJSYS_IsObjectIdValid reports as 0.
    return OBJSYS_ClearObjectId();
  }
  // Resolves a full path. The walk starts at the Root, and the segment "Root" leads back to the
  // Root from any object, so "Root/Machine/a" works from here. A path that fails marks the test as
  // failed, with the path in the message.
  static OBJSYS_ObjectIdClass Id(const char *path) {
    OBJSYS_ObjectIdClass start = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id;
    EXPECT_EQ(OBJSYS_GetObjectByPath(&start, path, &id), 1u) << path;
    return id;
  }
  // Takes over a text that the path functions allocated: it is copied, then freed, so the caller
  // must not read its pointer afterwards. Null becomes "<null>", since a std::string may not be
  // built from a null pointer and the comparison should fail with a readable value.
  static std::string Take(char *text) {
    std::string out = text != nullptr ? text : "<null>";
    if (text != nullptr) MEM_FreeMem(&text);
    return out;
  }
};

// The table fixes the grammar. An empty path is the start itself, and one leading slash is
// skipped, so "/a/b" equals "a/b". An empty segment elsewhere fails the walk, as in "a/" and
// "a//b", and so does "/" alone. "Root" and "~" may stand at any segment, and ".." above the Root
// fails.
TEST_F(PathTest, PathsResolveSegmentBySegment) {
  const struct {
    const char *start;  // a full path
    const char *path;
    const char *expected;  // full path of the result, null when the walk fails
  } cases[] = {
      {"Root/Machine", "", "Root/Machine"},
      {"Root/Machine", "/", nullptr},
      {"Root/Machine", "a/", nullptr},
      {"Root/Machine", "a//b", nullptr},
      {"Root/Machine", "a/b", "Root/Machine/a/b"},
      {"Root/Machine", "/a/b", "Root/Machine/a/b"},
      {"Root/Machine", "a/b/Root", "Root"},
      {"Root/Machine", "a/Root/Machine/c", "Root/Machine/c"},
      {"Root/Machine", "~", "Root/Machine"},  // the shortcut wins over the child "~"
      {"Root/Machine/a", "~/a/b", "Root/Machine/a/b"},
      {"Root/Machine", ".", "Root/Machine"},
      {"Root/Machine", "b", nullptr},
      {"Root/Machine", "..", "Root"},
      {"Root/Machine", "../Machine/c", "Root/Machine/c"},
      {"Root/Machine", "A", nullptr},  // case counts
      {"Root", "..", nullptr},
      {"Root/Machine/a", "b", "Root/Machine/a/b"},
      {"Root/Machine/a", "..", "Root/Machine"},
      {"Root/Machine/a", "../c", "Root/Machine/c"},
      {"Root/Machine/a/b", "../..", "Root/Machine"},
  };
  for (const auto &c : cases) {
    // From "Root/Machine/a" the path "../c" goes up to Root/Machine with its first segment and
    // down to Root/Machine/c with its second.
    OBJSYS_ObjectIdClass start = Id(c.start), id;
    const uint32_t ok = OBJSYS_GetObjectByPath(&start, c.path, &id);
    ASSERT_EQ(ok, c.expected != nullptr ? 1u : 0u) << c.start << " + " << c.path;
    // A failed walk gives no id that could be turned back into a path.
    if (ok == 0) continue;
    char *text = nullptr;
    // The result is compared as a full path made from the id, so each successful case also tests
    // the way back from id to path.
    EXPECT_EQ(OBJSYS_CreateObjectPath(&id, &text), 1u);
    EXPECT_EQ(Take(text), c.expected) << c.start << " + " << c.path;
  }
}

TEST_F(PathTest, NamesFindTheFirstMatchingChild) {
  OBJSYS_ObjectRecord *machine = OBJSYS_GetObjectIdObject(machineId);
  OBJSYS_ObjectIdClass id;
  // Machine has two children named "d". Find returns the first in list order, so equal ids show
  // that the lookup picks that one and not the second.
  ASSERT_EQ(OBJSYS_GetObject("d", &machineId, &id), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, Find(machine, "d")));
  EXPECT_EQ(OBJSYS_GetObject("nothing", &machineId, &id), 0u);
  EXPECT_EQ(OBJSYS_IsObjectIdValid(id), 0u);  // the null id answers an unknown name
  // Without a parent there is no child list to search, so "c" fails although such an object
  // exists.
  EXPECT_EQ(OBJSYS_GetObject("c", nullptr, &id), 0u);
  ASSERT_EQ(OBJSYS_GetObject("Root", nullptr, &id), 1u);  // the Root needs no parent
  EXPECT_EQ(OBJSYS_GetObjectIdObject(id), root);

  char *name = nullptr;
  OBJSYS_ObjectIdClass c = Id("Root/Machine/c");
  ASSERT_EQ(OBJSYS_GetObjectName(&c, &name), 1u);
  EXPECT_EQ(Take(name), "c");
  // No object has this handle. The call answers 0, and name is not read after it, as its earlier
  // text has been freed by Take.
  OBJSYS_ObjectIdClass stale = OBJSYS_MakeLocalObjectId(0x7777);
  EXPECT_EQ(OBJSYS_GetObjectName(&stale, &name), 0u);
}

// A class with a "Name" of its own: it answers "dup" whatever its record's name, and renames
// through BaseClass.
uint32_t TagName(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                 OBJSYS_MethodBlock *block) {
  // A null or empty text asks for the name, and any other text is a new name.
  const char *text = OBJSYS_GetBlockString(block);
  // The answer ends in a newline, yet the lookups below find the child as "dup", so the newline is
  // not part of the name compared.
  if (text == nullptr || text[0] == 0) return OBJSYS_PrintAckDefine(source, object, classRecord, block, "dup\n");
  // The parent class changes the name in the record, but a later question is still answered with
  // "dup". Record name and answered name can therefore differ, which is what the tests below use.
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// Children whose class answers "Name" from the record are found by name without being asked;
// the result stays that of asking every child in list order, through renames and deletions of
// siblings that share a name, with a child of another class asked where it stands in the list.
TEST_F(PathTest, NamedChildrenAreFoundInListOrderThroughRenamesAndDeletions) {
  ASSERT_EQ(ObjsysAddClass("TagClass", "BaseClass", {{"Name", TagName, 1}}), 1u);
  OBJSYS_ObjectRecord *machine = OBJSYS_GetObjectIdObject(machineId);
  ASSERT_EQ(Call(machine, "AddObject", "p BaseClass"), 1u);
  OBJSYS_ObjectIdClass parent = Id("Root/Machine/p");
  OBJSYS_ObjectRecord *p = OBJSYS_GetObjectIdObject(parent);
  // In list order: s, dup (first), t (answers "dup"), dup (second).
  for (const char *text : {"s BaseClass", "dup BaseClass", "t TagClass", "dup BaseClass"})
    ASSERT_EQ(Call(p, "AddObject", text), 1u);
  // The ids are taken by position before anything changes, because two children share the name
  // "dup" and names cannot tell them apart.
  OBJSYS_ChildList children;
  ASSERT_EQ(OBJSYS_CopyChildren(p, &children), 1u);
  const OBJSYS_ObjectIdClass s = children.Data[0], first = children.Data[1], t = children.Data[2],
                             second = children.Data[3];
  // A step that expects this id expects the lookup to fail: its validity is 0, the same value as a
  // failed lookup's result.
  const OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
  // Renames by id, since a rename by name could not choose between the two "dup" children. An
  // ASSERT that fails in here leaves the lambda only, and the step goes on to its lookups.
  const auto rename = [](const OBJSYS_ObjectIdClass &id, const char *name) {
    ASSERT_EQ(ObjsysCall(OBJSYS_GetObjectIdObject(id), "Name", name), 1u);
  };
  // The steps build on each other and must keep their order. After "first renamed" the list reads
  // s, other, t, dup: t answers "dup" and stands before second, so "dup" finds t. Once t is
  // deleted too, "dup" finds second. The last step shows that a tab is dropped from a new name:
  // "a\tb" is found as "ab".
  const struct Step {
    const char *what;
    std::function<void()> change;
    std::vector<std::pair<const char *, OBJSYS_ObjectIdClass>> expected;
  } steps[] = {
      {"as added", [] {}, {{"dup", first}, {"s", s}, {"t", none}, {"nothing", none}}},
      {"first renamed", [&] { rename(first, "other"); }, {{"dup", t}, {"other", first}}},
      {"first renamed back", [&] { rename(first, "dup"); }, {{"dup", first}, {"other", none}}},
      {"first deleted", [&] { ASSERT_EQ(Call(p, "DelObject", "dup"), 1u); }, {{"dup", t}}},
      {"t deleted", [&] { ASSERT_EQ(Call(p, "DelObject", "t"), 1u); }, {{"dup", second}}},
      {"second renamed to s", [&] { rename(second, "s"); }, {{"s", s}, {"dup", none}}},
      {"s deleted", [&] { ASSERT_EQ(Call(p, "DelObject", "s"), 1u); }, {{"s", second}}},
      {"second renamed with a tab", [&] { rename(second, "a\tb"); }, {{"ab", second}, {"a\tb", none}}},
  };
  for (const Step &step : steps) {
    // The change runs before its lookups, so the expected ids describe the tree after the step.
    step.change();
    for (const auto &[name, expected] : step.expected) {
      OBJSYS_ObjectIdClass id;
      const uint32_t found = OBJSYS_GetObject(name, &parent, &id);
      // Both sides are 0 or 1, so one comparison covers names that must be found and names that
      // must not.
      EXPECT_EQ(found, OBJSYS_IsObjectIdValid(expected)) << step.what << ": " << name;
      if (found) {
        EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, expected)) << step.what << ": " << name;
      }
    }
  }
  // The parent goes before the class. The one TagClass object, t, was deleted in the steps
  // already.
  ASSERT_EQ(Call(machine, "DelObject", "p"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("TagClass"), 1u);
}

// Whether a class answers "Name" from the record follows a "Name" that the class takes after
// children of it were added: a child added after it is asked.
TEST_F(PathTest, AChildIsAskedItsNameOnceItsClassTakesANameOfItsOwn) {
  OBJSYS_ClassRecord *late = nullptr;
  // The class starts without methods, so "Name" comes from BaseClass and x is found by the name in
  // its record.
  ASSERT_EQ(ObjsysAddClass("LateClass", "BaseClass", {}, &late), 1u);
  OBJSYS_ObjectRecord *machine = OBJSYS_GetObjectIdObject(machineId);
  ASSERT_EQ(Call(machine, "AddObject", "p BaseClass"), 1u);
  OBJSYS_ObjectIdClass parent = Id("Root/Machine/p");
  OBJSYS_ObjectRecord *p = OBJSYS_GetObjectIdObject(parent);
  ASSERT_EQ(Call(p, "AddObject", "x LateClass"), 1u);
  OBJSYS_ObjectIdClass id;
  ASSERT_EQ(OBJSYS_GetObject("x", &parent, &id), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, Find(p, "x")));
  // The class gets its own "Name" while x, an object of it, is alive. The lookups below are about
  // y, which is added after the change.
  ASSERT_EQ(OBJSYS_AddMethod(late, "Name", TagName, 1), 1u);
  ASSERT_EQ(Call(p, "AddObject", "y LateClass"), 1u);
  // The record says "y", but the class answers "dup", and the answer is what counts.
  EXPECT_EQ(OBJSYS_GetObject("y", &parent, &id), 0u);
  ASSERT_EQ(OBJSYS_GetObject("dup", &parent, &id), 1u);
  // Find compares record names and so still reaches the new child as "y", which gives the id that
  // "dup" must have led to.
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, Find(p, "y")));
  ASSERT_EQ(Call(machine, "DelObject", "p"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("LateClass"), 1u);
}

// Many names, as a scene's large groups hold them: each stays found through the index's growth,
// through deletions in scattered order and renames, and a deleted or renamed name is found no
// more.
TEST_F(PathTest, EveryNameOfAManyChildParentIsFoundThroughDeletionsAndRenames) {
  OBJSYS_ObjectRecord *machine = OBJSYS_GetObjectIdObject(machineId);
  ASSERT_EQ(Call(machine, "AddObject", "many BaseClass"), 1u);
  OBJSYS_ObjectIdClass parent = Id("Root/Machine/many");
  OBJSYS_ObjectRecord *p = OBJSYS_GetObjectIdObject(parent);
  constexpr uint32_t Count = 300;
  for (uint32_t i = 0; i < Count; i++)
    ASSERT_EQ(Call(p, "AddObject", ("c" + std::to_string(i) + " BaseClass").c_str()), 1u);
  OBJSYS_ChildList children;
  ASSERT_EQ(OBJSYS_CopyChildren(p, &children), 1u);
  ASSERT_EQ(children.Count, Count);
  std::map<std::string, OBJSYS_ObjectIdClass> expected;
  // Children are listed in the order they were added, so position i holds "c" followed by i.
  for (uint32_t i = 0; i < Count; i++) expected["c" + std::to_string(i)] = children.Data[i];
  // Checks both directions: each name in the map leads to its id, and each original name that has
  // left the map is found no more.
  const auto check = [&](const char *phase) {
    for (const auto &[name, id] : expected) {
      OBJSYS_ObjectIdClass found;
      ASSERT_EQ(OBJSYS_GetObject(name.c_str(), &parent, &found), 1u) << phase << ": " << name;
      EXPECT_TRUE(OBJSYS_IsObjectIdEqual(found, id)) << phase << ": " << name;
    }
    for (uint32_t i = 0; i < Count; i++) {
      const std::string name = "c" + std::to_string(i);
      OBJSYS_ObjectIdClass found;
      if (!expected.count(name)) {
        EXPECT_EQ(OBJSYS_GetObject(name.c_str(), &parent, &found), 0u) << phase << ": " << name;
      }
    }
  };
  check("as added");
  // Here i runs over the multiples of 3, and since 7 and 300 share no factor, i * 7 % 300 reaches
  // each multiple of 3 below 300 once, out of order: 3 gives 21 and 45 gives 315 % 300 = 15. That
  // makes 100 deletions and leaves 200 names.
  for (uint32_t i = 0; i < Count; i += 3) {
    const std::string name = "c" + std::to_string((i * 7) % Count);
    if (!expected.count(name)) continue;
    ASSERT_EQ(Call(p, "DelObject", name.c_str()), 1u) << name;
    expected.erase(name);
  }
  check("after deletions");
  // This covers 1, 6, 11 and so on up to 296, which is 60 numbers. The 20 multiples of 3 among
  // them, such as 6 and 21, are already deleted and skipped, so 40 children are renamed, "c1" to
  // "r1" for example.
  for (uint32_t i = 1; i < Count; i += 5) {
    const std::string name = "c" + std::to_string(i), renamed = "r" + std::to_string(i);
    if (!expected.count(name)) continue;
    ASSERT_EQ(ObjsysCall(OBJSYS_GetObjectIdObject(expected[name]), "Name", renamed.c_str()), 1u);
    // The id is stored under the new name before the old entry is erased, as it is read from that
    // entry.
    expected[renamed] = expected[name];
    expected.erase(name);
  }
  check("after renames");
  ASSERT_EQ(Call(machine, "DelObject", "many"), 1u);
}

// The path is one ".." for each level from the start up to the common ancestor, then the names
// down to the target. From Root/Machine/a/b to Root/Machine/c the ancestor is Machine, two levels
// up, which gives "../../c". Equal objects give ".".
TEST_F(PathTest, RelativePathsClimbToTheCommonAncestor) {
  const struct {
    const char *from, *to, *expected;
  } cases[] = {
      {"Root/Machine/a/b", "Root/Machine/a/b", "."},     {"Root/Machine/a", "Root/Machine/a/b", "b"},
      {"Root/Machine/a/b", "Root/Machine/a", ".."},      {"Root/Machine/a", "Root/Machine/c", "../c"},
      {"Root/Machine/a/b", "Root/Machine/c", "../../c"}, {"Root", "Root/Machine/a/b", "Machine/a/b"},
      {"Root/Machine/a/b", "Root", "../../.."},
  };
  for (const auto &c : cases) {
    OBJSYS_ObjectIdClass from = Id(c.from), to = Id(c.to);
    char *text = nullptr;
    EXPECT_EQ(OBJSYS_CreateRelativeObjectPath(&from, &to, &text), 1u) << c.from << " -> " << c.to;
    EXPECT_EQ(Take(text), c.expected) << c.from << " -> " << c.to;
  }
  char *text = nullptr;
  OBJSYS_ObjectIdClass root = Id("Root");
  EXPECT_EQ(OBJSYS_CreateObjectPath(&root, &text), 1u);
  EXPECT_EQ(Take(text), "Root");
  // Without a start object there is nothing to be relative to, and the call answers 0.
  EXPECT_EQ(OBJSYS_CreateRelativeObjectPath(nullptr, &root, &text), 0u);
}

TEST_F(PathTest, AnswersAreRefusedAsRequests) {
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "GetObjectId", "c", 1, 0), 1u);
  OBJSYS_ObjectIdClass caller = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  // The handler is called directly, so the 0 is its own. Machine does have a child "c", so the
  // refusal does not come from a name that is missing.
  EXPECT_EQ(BaseClass_GetObjectId(OBJSYS_GetObjectIdObject(machineId), &caller, base, block), 0u);
  MEM_FreeMem(&block);
}

// Keeps the requester that the driver's callback was given, so the test can check that the
// caller's id arrives there.
OBJSYS_ObjectIdClass adjustedRequester;
// Replaces the address alone. No driver number is set here, so the 3 that the test expects in the
// answer comes from OBJSYS_AdjustObjectId.
uint32_t FakeAdjust(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester) {
  adjustedRequester = *requester;
  OBJSYS_SetObjectIdAddress(id, 0x0A000001, 0x1234);
  return 1;
}

TEST_F(PathTest, IdsForRemoteCallersGoThroughTheirDriver) {
  OBJSYS_TransferDriverRecord driver{};
  std::snprintf(driver.name, sizeof(driver.name), "fake");
  // The same number as the driver part of the caller's id below; it is what leads from that id to
  // this driver.
  driver.driverId = 3;
  driver.channel = 1;
  driver.AdjustObjectId = FakeAdjust;
  ASSERT_EQ(OBJSYS_StartTransferDrivers(), 1u);
  ASSERT_EQ(OBJSYS_InstallTransferDriver(&driver), 1u);
  const OBJSYS_ObjectIdClass caller = OBJSYS_InitObjectIdParts(3, 0x0A000002, 0x5678, 42);
  // The answer starts as the local id of Machine. Driver and address change for the remote caller,
  // while the handle must stay, as it names the object on this machine.
  OBJSYS_ObjectIdClass answer = machineId;
  OBJSYS_AdjustObjectId(&answer, &caller);
  EXPECT_EQ(uint32_t{answer.driver}, 3u);
  EXPECT_EQ(uint32_t{answer.addressWord}, 0x0A000001u);
  EXPECT_EQ(uint32_t{answer.addressHalf}, 0x1234u);
  EXPECT_EQ(uint32_t{answer.handle}, uint32_t{machineId.handle});
  EXPECT_EQ(uint32_t{adjustedRequester.handle}, 42u);
  // For a local caller the id is already right, so it must come back unchanged.
  const OBJSYS_ObjectIdClass local = OBJSYS_MakeLocalObjectId(7);
  answer = machineId;
  OBJSYS_AdjustObjectId(&answer, &local);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(answer, machineId));
  // The test started the driver table itself, and the fixture does not end it.
  EXPECT_EQ(OBJSYS_CleanupTransferDrivers(), 1u);
}

}  // namespace
