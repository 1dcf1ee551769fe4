// Tests of the object tree: adding, deleting and naming objects, delete callbacks and the counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "support/objsys_setup.h"

namespace {

std::vector<std::string> trace;  // "startup:<args>" and "cleanup:<name>" in call order
// ThingRemove reads this flag to choose its result. Being a global, it outlives a test, so SetUp
// clears it before each one.
bool failRemove = false;

// Records the argument text and decides whether the new object may start. Returning 0 makes the
// whole AddObject call fail, which the argument "fail" triggers on purpose.
uint32_t ThingStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                      OBJSYS_MethodBlock *block) {
  const std::string args = OBJSYS_GetBlockString(block);
  trace.push_back("startup:" + args);
  // Startup must see the object not yet marked started and with serialize set to 1. If either
  // differs, the add fails, so every test that adds a ThingClass object checks this too. After a
  // successful add the values are the reverse: started 1, serialize 0.
  if (object->started != 0 || object->serialize != 1) return 0;
  return args != "fail";
}
uint32_t ThingCleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  // The name is copied into the trace, because the record is gone by the time a test compares the
  // entries.
  trace.push_back(std::string("cleanup:") + object->name);
  return 1;
}
// Runs the base removal first and ignores its result, so the object is unlinked even when
// failRemove makes this handler report failure.
uint32_t ThingRemove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                     OBJSYS_MethodBlock *block) {
  BaseClass_Remove(object, source, classRecord, block);
  return failRemove ? 0 : 1;
}
uint32_t vetoes = 0;
// Counts how often it is asked and answers with the word given at registration: 1 lets the
// deletion go on, 0 refuses it. One function can thus be registered as both a permitting and a
// refusing callback.
uint32_t Veto(OBJSYS_ObjectIdClass *, uint32_t user) {
  vetoes++;
  return user;
}

class TreeTest : public ::testing::Test {
 protected:
  OBJSYS_ClassRecord *base = nullptr, *thing = nullptr;
  OBJSYS_ObjectRecord *root = nullptr;

  void SetUp() override {
    // The trace is a global, so entries of an earlier test would otherwise show up in this one's
    // comparisons.
    trace.clear();
    failRemove = false;
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base), 1u);
    // BaseClass must be there first, as it is named as the parent. What these three methods don't
    // override, such as AddObject and Name, is found in BaseClass.
    ASSERT_EQ(ObjsysAddClass("ThingClass", "BaseClass",
                             {{"Startup", ThingStartup, 0}, {"Cleanup", ThingCleanup, 0}, {"Remove", ThingRemove, 0}},
                             &thing),
              1u);
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    ASSERT_EQ(OBJSYS_GetBaseClass(), base);
    // There is no object to call yet, so the root is made through BaseClass itself. It counts as
    // one object in every total the tests compare.
    ASSERT_EQ(Call(nullptr, "AddObject", "Root BaseClass"), 1u);
    root = OBJSYS_GetRootBaseObject();
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    // Deleting Root takes whatever a test left below it, so tests need not tidy their objects.
    // They must, however, remove any callback that would still refuse a deletion, or this call
    // fails.
    if (OBJSYS_GetRootBaseObject() != nullptr) {
      EXPECT_EQ(Call(nullptr, "DelObject", "Root"), 1u);
    }
    EXPECT_EQ(OBJSYS_GetRootBaseObject(), nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  // Runs the method of the object's class chain (BaseClass without an object) with the text.
  uint32_t Call(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
    return ObjsysCall(object, method, text);
  }
  // Lists the child names in the order the children were added, working on a copy of the list.
  // Each id is resolved and dereferenced at once, so no child may be deleted by another thread
  // meanwhile.
  static std::vector<std::string> Names(OBJSYS_ObjectRecord *object) {
    std::vector<std::string> names;
    OBJSYS_ChildList copy;
    EXPECT_EQ(OBJSYS_CopyChildren(object, &copy), 1u);
    for (uint32_t i = 0; i < copy.Count; i++) names.push_back(OBJSYS_GetObjectIdObject(copy.Data[i])->name);
    return names;
  }
  // Gives nullptr for an index past the end. The pointer is borrowed from the tree and holds only
  // until that object is deleted; indexes shift when an earlier sibling goes.
  static OBJSYS_ObjectRecord *Child(OBJSYS_ObjectRecord *object, uint32_t index) {
    OBJSYS_ChildList copy;
    EXPECT_EQ(OBJSYS_CopyChildren(object, &copy), 1u);
    return index < copy.Count ? OBJSYS_GetObjectIdObject(copy.Data[index]) : nullptr;
  }
};

TEST_F(TreeTest, AddAndDelRestoreEveryCount) {
  const uint32_t live = OBJSYS_GetNumberOfObjects();
  const uint32_t baseCount = base->objectCount;
  ASSERT_EQ(Call(root, "AddObject", "A ThingClass one two  three"), 1u);
  ASSERT_EQ(Call(root, "AddObject", "A BaseClass"), 1u);  // a sibling may repeat a name
  // Only the ThingClass object leaves an entry, since the other A has no tracing handler. The two
  // blanks before "three" arrive as one.
  EXPECT_EQ(trace, (std::vector<std::string>{"startup:one two three"}));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"A", "A"}));
  OBJSYS_ObjectRecord *a = Child(root, 0);
  EXPECT_EQ(a->classRecord, thing);
  EXPECT_EQ(a->started, 1u);
  EXPECT_EQ(a->serialize, 0u);
  EXPECT_EQ(a->parentId.handle, root->handle);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), live + 2);
  EXPECT_EQ(thing->objectCount, 1u);
  // A class also counts the objects of classes derived from it: the ThingClass A and the BaseClass
  // A together raise this count by 2, while ThingClass itself gains 1.
  EXPECT_EQ(base->objectCount, baseCount + 2);

  ASSERT_EQ(Call(root, "DelObject", "A"), 1u);  // the first one added goes
  EXPECT_EQ(trace.back(), "cleanup:A");
  EXPECT_EQ(Child(root, 0)->classRecord, base);
  ASSERT_EQ(Call(root, "DelObject", "A"), 1u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), live);
  EXPECT_EQ(thing->objectCount, 0u);
  EXPECT_EQ(base->objectCount, baseCount);
}

TEST_F(TreeTest, BadCommandsChangeNothing) {
  ASSERT_EQ(Call(root, "AddObject", "B BaseClass"), 1u);
  // Each row must fail without a trace: missing or surplus words, names with a slash, blank or
  // backslash, an unknown class, and path-like names. "Root" is the receiving object's own name,
  // not that of a child.
  const struct {
    const char *method;
    const char *text;
  } cases[] = {
      {"AddObject", ""},
      {"AddObject", "Only"},
      {"AddObject", "a/b BaseClass"},
      {"AddObject", "\"a b\" BaseClass"},
      {"AddObject", "a\\\\b BaseClass"},
      {"AddObject", "C NoSuchClass"},
      {"DelObject", ""},
      {"DelObject", "B C"},
      {"DelObject", "."},
      {"DelObject", ".."},
      {"DelObject", "~"},
      {"DelObject", "Root"},
      {"DelObject", "Missing"},
  };
  const uint32_t live = OBJSYS_GetNumberOfObjects();
  for (const auto &c : cases) {
    EXPECT_EQ(Call(root, c.method, c.text), 0u) << c.method << " " << c.text;
    EXPECT_EQ(Names(root), (std::vector<std::string>{"B"})) << c.text;
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), live) << c.text;
    // The two are Root and B. All rows share one tree, so a row that wrongly took effect would
    // also upset the rows after it.
    EXPECT_EQ(base->objectCount, 2u) << c.text;
  }
}

TEST_F(TreeTest, FailedStartupLeavesNoRecordAndNoCount) {
  const uint32_t live = OBJSYS_GetNumberOfObjects();
  // The class exists and the name is valid, so the add gets as far as Startup before it fails. The
  // checks below show that the link in the parent and both class counts are undone; the 1 left in
  // BaseClass is Root.
  EXPECT_EQ(Call(root, "AddObject", "F ThingClass fail"), 0u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), live);
  EXPECT_EQ(thing->objectCount, 0u);
  EXPECT_EQ(base->objectCount, 1u);
}

TEST_F(TreeTest, DeletionTakesChildrenLastFirstAndCallbacksCanVeto) {
  ASSERT_EQ(Call(root, "AddObject", "P ThingClass"), 1u);
  OBJSYS_ObjectRecord *p = Child(root, 0);
  for (const char *text : {"X ThingClass", "Y ThingClass", "Z ThingClass"}) ASSERT_EQ(Call(p, "AddObject", text), 1u);
  // Index 1 is Y, so the tree is now P with X, Y and Z, and Y1 below Y.
  ASSERT_EQ(Call(Child(p, 1), "AddObject", "Y1 ThingClass"), 1u);
  trace.clear();
  vetoes = 0;
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Veto, 1), 1u);
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Veto, 0), 1u);
  // The second callback refuses every deletion, the children's first: nothing goes.
  EXPECT_EQ(Call(root, "DelObject", "P"), 0u);
  EXPECT_TRUE(trace.empty());  // every child's deletion was refused as well
  EXPECT_EQ(Names(p).size(), 3u);
  ASSERT_EQ(OBJSYS_DelDelObjectCallback(Veto), 1u);  // the one that lets deletions go
  ASSERT_EQ(OBJSYS_DelDelObjectCallback(Veto), 1u);
  // Each removal takes one registration, so the third finds none left and returns 0.
  EXPECT_EQ(OBJSYS_DelDelObjectCallback(Veto), 0u);
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Veto, 1), 1u);
  vetoes = 0;
  EXPECT_EQ(Call(root, "DelObject", "P"), 1u);
  // Siblings go from last to first, and each object's own children go before it: Z, then Y1 before
  // its parent Y, then X, and P at the end.
  EXPECT_EQ(trace, (std::vector<std::string>{"cleanup:Z", "cleanup:Y1", "cleanup:Y", "cleanup:X", "cleanup:P"}));
  // The one registered callback is asked once per object: P, X, Y, Z and Y1. The reset above drops
  // the questions of the refused attempt.
  EXPECT_EQ(vetoes, 5u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
  EXPECT_EQ(OBJSYS_DelDelObjectCallback(Veto), 1u);
}

TEST_F(TreeTest, DelChildrenEmptiesTheList) {
  // An empty list is a success, not an error.
  EXPECT_EQ(Call(root, "DelChildren", ""), 1u);
  for (const char *text : {"X ThingClass", "Y BaseClass"}) ASSERT_EQ(Call(root, "AddObject", text), 1u);
  EXPECT_EQ(Call(root, "DelChildren", ""), 1u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
}

TEST_F(TreeTest, FailedRemoveStillUnlinksTheObject) {
  ASSERT_EQ(Call(root, "AddObject", "R ThingClass"), 1u);
  failRemove = true;
  // A result of 0 does not prove that the object still exists: here Remove reports failure after
  // the base removal has already unlinked it, and the counts drop as usual.
  EXPECT_EQ(Call(root, "DelObject", "R"), 0u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(thing->objectCount, 0u);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
}

TEST_F(TreeTest, NameRenamesOnlyObjectsWithAParent) {
  ASSERT_EQ(Call(root, "AddObject", "N BaseClass"), 1u);
  OBJSYS_ObjectRecord *n = Child(root, 0);
  EXPECT_EQ(Call(n, "Name", "New name"), 1u);
  EXPECT_STREQ(n->name, "New name");
  // Renaming the root reports success yet leaves its name as it was, so the result alone does not
  // tell whether a rename took place.
  EXPECT_EQ(Call(root, "Name", "Other"), 1u);
  EXPECT_STREQ(root->name, "Root");
  // The quotes keep the blank inside one argument; without them the command would hold two words
  // and be refused.
  EXPECT_EQ(Call(root, "DelObject", "\"New name\""), 1u);
}

}  // namespace

namespace {

TEST_F(TreeTest, RemovingAClassDeletesItsObjectsDeepestFirst) {
  // LeafClass has no methods of its own, so its objects run the tracing Startup and Cleanup of
  // ThingClass.
  ASSERT_EQ(OBJSYS_AddClass("LeafClass", "ThingClass"), 1u);
  ASSERT_EQ(Call(root, "AddObject", "Keep BaseClass"), 1u);
  OBJSYS_ObjectRecord *keep = Child(root, 0);
  for (const char *text : {"T ThingClass", "L LeafClass", "B BaseClass"}) ASSERT_EQ(Call(keep, "AddObject", text), 1u);
  ASSERT_EQ(Call(Child(keep, 0), "AddObject", "Deep LeafClass"), 1u);
  trace.clear();
  EXPECT_EQ(OBJSYS_DelClass("LeafClass"), 1u);
  // Deep lies under T, one level below L, and therefore goes first although it was added last. T
  // and B are of other classes and stay.
  EXPECT_EQ(trace, (std::vector<std::string>{"cleanup:Deep", "cleanup:L"}));
  EXPECT_EQ(Names(keep), (std::vector<std::string>{"T", "B"}));
  // Only T is left. Before the removal the count was 3, as L and Deep counted for ThingClass too.
  EXPECT_EQ(thing->objectCount, 1u);
}

}  // namespace

namespace {

std::string replies;
uint32_t Capture(OBJSYS_ObjectIdClass *, OBJSYS_ObjectRecord *, OBJSYS_MethodBlock *block) {
  replies += OBJSYS_GetBlockString(block);
  return 1;
}

TEST_F(TreeTest, CallersReceiveUsageTextsAndNames) {
  ASSERT_EQ(Call(root, "AddObject", "N BaseClass"), 1u);
  OBJSYS_ObjectRecord *n = Child(root, 0);
  const struct {
    OBJSYS_ObjectRecord *object;
    const char *method;
    const char *text;
    const char *reply;
  } cases[] = {
      {root, "AddObject", "", "Usage: AddObject ObjectName ClassName {Argument}\n"},
      {root, "DelObject", "a b", "Usage: DelObject ObjectName\n"},
      {root, "Name", "", "Root\n"},
      {n, "Name", "", "N\n"},
  };
  // The sender is global and TearDown does not reset it, so the former one is kept here and put
  // back after the loop.
  const OBJSYS_ReplySender before = OBJSYS_SetReplySender(Capture);
  OBJSYS_ObjectIdClass caller = OBJSYS_MakeLocalObjectId(root->handle);
  for (const auto &c : cases) {
    replies.clear();
    // The result is ignored, because the usage rows are calls that fail; what matters is the text
    // that reached the caller.
    OBJSYS_CallLocalClassStringMethod(c.object, &caller, c.object->classRecord, c.method, c.text, 0, 0);
    EXPECT_EQ(replies, c.reply) << c.method << " " << c.text;
  }
  OBJSYS_SetReplySender(before);
}

TEST_F(TreeTest, ChildrenAddedFromTwoThreadsAreAllLinked) {
  ASSERT_EQ(Call(root, "AddObject", "P BaseClass"), 1u);
  OBJSYS_ObjectRecord *p = Child(root, 0);
  auto add = [&](const char *prefix) {
    for (int i = 0; i < 50; i++) {
      const std::string text = prefix + std::to_string(i) + " BaseClass";
      EXPECT_EQ(Call(p, "AddObject", text.c_str()), 1u);
    }
  };
  std::thread first(add, "a"), second(add, "b");
  first.join();
  second.join();
  EXPECT_EQ(OBJSYS_GetChildCount(p), 100u);
  // Root, P and the 100 children, a0 to a49 and b0 to b49. An update lost between the two threads
  // would leave this total or the child count short.
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 102u);
  EXPECT_EQ(Call(p, "DelChildren", ""), 1u);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 2u);
}

}  // namespace

namespace {

// Refuses only the object whose handle was given at registration and lets all others go.
uint32_t Spare(OBJSYS_ObjectIdClass *id, uint32_t handle) { return id->handle != handle; }

TEST_F(TreeTest, ARefusedChildDoesNotStopItsSiblings) {
  ASSERT_EQ(Call(root, "AddObject", "P ThingClass"), 1u);
  OBJSYS_ObjectRecord *p = Child(root, 0);
  for (const char *text : {"X ThingClass", "Y ThingClass", "Z ThingClass"}) ASSERT_EQ(Call(p, "AddObject", text), 1u);
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Spare, Child(p, 1)->handle), 1u);
  trace.clear();
  // Y is refused, so P keeps a child and must stay as well, and the call reports 0. Z and X, on
  // either side of Y, are deleted all the same.
  EXPECT_EQ(Call(root, "DelObject", "P"), 0u);
  EXPECT_EQ(trace, (std::vector<std::string>{"cleanup:Z", "cleanup:X"}));
  EXPECT_EQ(Names(p), (std::vector<std::string>{"Y"}));
  EXPECT_EQ(Call(p, "DelChildren", ""), 0u);
  // While this callback is registered Y cannot go, and so neither could P or Root; TearDown needs
  // it removed.
  EXPECT_EQ(OBJSYS_DelDelObjectCallback(Spare), 1u);
}

}  // namespace

namespace {

TEST_F(TreeTest, OnlyTheFirst1023CharactersOfAnAddObjectTextCount) {
  const std::string head = "L ThingClass ";
  const std::string text = head + std::string(2000, 'x');
  ASSERT_EQ(Call(root, "AddObject", text.c_str()), 1u);
  ASSERT_EQ(trace.size(), 1u);
  // The head takes 13 characters, so 1023 - 13 = 1010 of the 2000 x's reach Startup. The rest is
  // cut off silently and the add still succeeds.
  EXPECT_EQ(trace[0], "startup:" + std::string(1023 - head.size(), 'x'));
}

}  // namespace

namespace {

// Siblings may share a name: the tree's own deletions pick each child by its id.
TEST_F(TreeTest, SiblingsOfOneNameAreAllDeletedAndByIdTheRightOneGoes) {
  ASSERT_EQ(Call(root, "AddObject", "P BaseClass"), 1u);
  OBJSYS_ObjectRecord *p = Child(root, 0);
  for (const char *text : {"A ThingClass", "A ThingClass", "A ThingClass"}) ASSERT_EQ(Call(p, "AddObject", text), 1u);
  ASSERT_EQ(Call(Child(p, 1), "Name", "with \"blank\""), 1u);  // any text may be a name
  // Both ids are copied while the objects exist, since their records can't be asked for a handle
  // once deleted.
  const OBJSYS_ObjectIdClass last = OBJSYS_MakeLocalObjectId(Child(p, 2)->handle);
  const OBJSYS_ObjectIdClass first = OBJSYS_MakeLocalObjectId(Child(p, 0)->handle);
  ASSERT_EQ(OBJSYS_DelObjectById(&last, nullptr), 1u);
  ASSERT_EQ(Names(p).size(), 2u);
  EXPECT_EQ(memcmp(&p->children->Data[0], &first, sizeof first), 0) << "the first of the namesakes stays";
  trace.clear();
  EXPECT_EQ(Call(root, "DelObject", "P"), 1u);
  // P is a BaseClass object and leaves no entry. Its two remaining children go last first, so the
  // renamed one precedes the first A.
  EXPECT_EQ(trace, (std::vector<std::string>{"cleanup:with \"blank\"", "cleanup:A"}));
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(thing->objectCount, 0u);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
  const OBJSYS_ObjectIdClass gone = first;
  // The id outlived its object, and deleting by it again fails rather than hitting something else.
  EXPECT_EQ(OBJSYS_DelObjectById(&gone, nullptr), 0u);
}

}  // namespace

namespace {

// The id is built before the deletion, because the record may not be touched once the call below
// has freed it. The handler's result is that of the deletion.
uint32_t DeleteSelf(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  return OBJSYS_DelObjectById(&id, nullptr);
}

// A synchronous call whose handler deletes its own object is answered without the freed
// record being read again (ASan watches).
TEST_F(TreeTest, AHandlerThatDeletesItsOwnObjectIsStillAnswered) {
  ASSERT_EQ(OBJSYS_AddMethod(thing, "DeleteSelf", DeleteSelf, 1), 1u);
  ASSERT_EQ(Call(root, "AddObject", "Gone ThingClass"), 1u);
  // The call goes by id rather than by record pointer, and both ids are made beforehand, so the
  // test holds no pointer to the object that disappears during the call.
  OBJSYS_ObjectIdClass target = OBJSYS_MakeLocalObjectId(Child(root, 0)->handle);
  OBJSYS_ObjectIdClass caller = OBJSYS_MakeLocalObjectId(root->handle);
  Child(root, 0)->serialize = 1;  // the dispatcher holds the object's lock around the handler
  EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&target, &caller, "DeleteSelf", "", 1, nullptr), 1u);
  EXPECT_TRUE(Names(root).empty());
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
}

}  // namespace
