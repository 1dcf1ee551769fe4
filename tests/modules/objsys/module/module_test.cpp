// Tests of the "objsys" module: its banners, the fixed objects it makes, its per-frame entry,
// and a start, stop and start again in one process.
#include <gtest/gtest.h>

#include <string>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/root/root.h"
#include "support/capture.h"
#include "support/module_system.h"

namespace {

// Loads and unloads the "objsys" module and checks the printed text, the classes and objects it
// makes, and that they are gone afterwards. Each test adds the module itself. Take returns the
// output gathered since it was last called, so it also serves to drop text before a check. Resolve
// finds objects from the Root, the two counters walk the class list under its guard, and
// RecordPrint collects the replies sent to an object of a class that a test adds.
class ObjsysModule : public ModuleSystem {};

std::string received;  // what the recording object's Print method received
// Appends, so a reply sent twice or in pieces would show in the comparison.
uint32_t RecordPrint(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  received += OBJSYS_GetBlockString(block);
  return 1;
}

uint32_t Resolve(const char *path, OBJSYS_ObjectIdClass *id) {
  OBJSYS_ObjectIdClass root;
  OBJSYS_GetRootObjectId(&root);
  return OBJSYS_GetObjectByPath(&root, path, id);
}

// The list pointer is null while the module is stopped, which counts as 0 classes; a guard is made
// only for an existing list.
uint32_t ClassCount() {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  if (list == nullptr) return 0;
  OBJSYS_ClassGuard guard(list);
  return guard.GetCount();
}

// Adds up the methods held by each class record. Call it only while the module is started, as it
// does not test the list pointer.
uint32_t MethodCount() {
  uint32_t count = 0;
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  for (OBJSYS_ClassRecord *record = guard.First(); record; record = guard.Next()) count += record->methodCount;
  return count;
}

// The second cycle must give the same counts and texts as the first, which shows that the stop
// leaves nothing that changes a new start.
TEST_F(ObjsysModule, StartsStopsAndStartsAgain) {
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
    EXPECT_EQ(Take(), "[objsys] startup ...\n");
    EXPECT_NE(OBJSYS_GetBaseClass(), nullptr);
    EXPECT_EQ(ClassCount(), 4u);
    // This total spans all classes, so adding or removing a method in one of them means changing
    // it.
    EXPECT_EQ(MethodCount(), 58u);
    OBJSYS_ObjectIdClass root{}, machine{}, network{}, byName{};
    ASSERT_EQ(Resolve("Root", &root), 1u);
    EXPECT_EQ(root.handle, OBJSYS_GetRootBaseObject()->handle);
    ASSERT_EQ(Resolve("~", &machine), 1u);
    ASSERT_EQ(Resolve("Root/Machine", &byName), 1u);
    EXPECT_EQ(machine.handle, byName.handle);
    ASSERT_EQ(Resolve("~/Network", &network), 1u);
    EXPECT_STREQ(OBJSYS_GetObjectIdObject(network)->name, "Network");
    // These are the Root, Machine and Network objects looked up above.
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 3u);
    EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
    EXPECT_EQ(Take(), "[objsys] cleanup ...\n");
    EXPECT_EQ(*OBJSYS_ClassPtr, nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
  }
}

TEST_F(ObjsysModule, ReportsAClassAnotherModuleLeftBehind) {
  ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
  ASSERT_EQ(OBJSYS_AddClass("ForgottenClass", "BaseClass"), 1u);
  Take();
  EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
  const std::string printed = Take();
  EXPECT_EQ(countOf(printed, "Removing remaining class \"ForgottenClass\"\n."), 1) << printed;
  // The shorter text is counted as well, to show that the module's own classes are not reported as
  // left behind.
  EXPECT_EQ(countOf(printed, "Removing remaining class"), 1) << printed;
  EXPECT_EQ(*OBJSYS_ClassPtr, nullptr);
}

}  // namespace

namespace {

TEST_F(ObjsysModule, ShortCutListRepliesItsLineToTheCaller) {
  ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
  ASSERT_EQ(OBJSYS_AddClass("RecorderClass", "BaseClass"), 1u);
  {
    // The guard ends with the braces, before an object of the new class is made.
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    OBJSYS_ClassRecord *recorder = nullptr;
    ASSERT_EQ(OBJSYS_GetClass(&guard, "RecorderClass", &recorder), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(recorder, "Print", RecordPrint, OBJSYS_LevelUser), 1u);
  }
  OBJSYS_ObjectIdClass machine{}, recorder{}, root{};
  ASSERT_EQ(Resolve("~", &machine), 1u);
  ASSERT_EQ(
      OBJSYS_CallStringMethodSyncId(&machine, &machine, "AddObject", "Rec RecorderClass", OBJSYS_LevelUser, nullptr),
      1u)
      << Take();
  ASSERT_EQ(Resolve("~/Rec", &recorder), 1u);
  OBJSYS_GetRootObjectId(&root);
  received.clear();
  // Passing the recorder as caller sends the reply to its Print method.
  EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&root, &recorder, "ShortCutList", "", OBJSYS_LevelUser, nullptr), 1u);
  EXPECT_EQ(received, "Short cut \"~\" => \"Root/Machine\"\n");
  // The module's clean-up deletes the tree with the recorder in it, then its class.
  Take();
  EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
  EXPECT_EQ(countOf(Take(), "Removing remaining class \"RecorderClass\""), 1);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
}

}  // namespace
