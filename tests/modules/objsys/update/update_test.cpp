// Per-object update calls: installing, removing and the per-frame walk with changes made inside it.
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "support/capture.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/update/update.h"

namespace {

std::vector<std::string> trace;  // "<object>@<handler class>/<class passed>" per call
// What an object's handler does after tracing; keyed by object name.
std::map<std::string, std::function<uint32_t()>> actions;

uint32_t Run(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord, const OBJSYS_MethodBlock *block,
             const char *owner) {
  trace.push_back(std::string(object->name) + "@" + owner + "/" + classRecord->name);
  EXPECT_EQ(block->nameHash, OBJSYS_GetHashCode("Update", 6));
  auto action = actions.find(object->name);
  if (action == actions.end()) return 1;
  const std::function<uint32_t()> run = action->second;  // the action may erase itself
  return run();
}
uint32_t BaseUpdate(OBJSYS_ObjectRecord *o, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *c, OBJSYS_MethodBlock *b) {
  return Run(o, c, b, "Base");
}
uint32_t MoverUpdate(OBJSYS_ObjectRecord *o, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *c, OBJSYS_MethodBlock *b) {
  return Run(o, c, b, "Mover");
}

// Classes Base (own Update), Mover derived from it (own Update) and Quiet derived from Base
// (no Update of its own); objects made by hand, registered in the handle table and started.
class UpdateTest : public ::testing::Test {
 protected:
  OBJSYS_ClassRecord *base = nullptr, *mover = nullptr, *quiet = nullptr;
  OBJSYS_ObjectRecord objects[5]{};
  char names[5][2] = {"a", "b", "c", "d", "e"};

  void SetUp() override {
    trace.clear();
    actions.clear();
    ASSERT_EQ(OBJSYS_CreateClassContext(), 1u);
    ASSERT_EQ(OBJSYS_CreateUpdateContext(), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Mover", "Base"), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Quiet", "Base"), 1u);
    {
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      ASSERT_EQ(OBJSYS_GetClass(&guard, "Base", &base), 1u);
      ASSERT_EQ(OBJSYS_GetClass(&guard, "Mover", &mover), 1u);
      ASSERT_EQ(OBJSYS_GetClass(&guard, "Quiet", &quiet), 1u);
    }
    ASSERT_EQ(OBJSYS_AddMethod(base, "Update", BaseUpdate, 1), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(mover, "Update", MoverUpdate, 1), 1u);
    for (int i = 0; i < 5; i++) {
      ASSERT_EQ(OBJSYS_InitObjectRecord(&objects[i], i == 4 ? mover : base), 1u);
      objects[i].name = names[i];
      objects[i].handle = OBJSYS_RegisterObjectHandle(&objects[i]);
      ASSERT_NE(objects[i].handle, 0u);
      objects[i].started = 1;
    }
  }
  void TearDown() override {
    actions.clear();
    EXPECT_EQ(OBJSYS_DestroyUpdateContext(), 1u);
    for (OBJSYS_ObjectRecord &o : objects) {
      if (o.handle) OBJSYS_ReleaseObjectHandle(o.handle);
      OBJSYS_ExitObjectRecord(&o);
    }
    EXPECT_EQ(OBJSYS_DestroyClassContext(), 1u);
  }
  OBJSYS_ObjectIdClass Id(int i) { return OBJSYS_MakeLocalObjectId(objects[i].handle); }
  uint32_t Install(int i, OBJSYS_ClassRecord *c = nullptr) {
    OBJSYS_ObjectIdClass id = Id(i);
    return OBJSYS_InstallUpdateCallback(&id, c ? c : base);
  }
  uint32_t Remove(int i, OBJSYS_ClassRecord *c = nullptr) {
    OBJSYS_ObjectIdClass id = Id(i);
    return OBJSYS_RemoveUpdateCallback(&id, c ? c : base);
  }
  std::vector<std::string> Frame(uint32_t expected = 1) {
    trace.clear();
    EXPECT_EQ(OBJSYS_UpdateBase(), expected);
    return trace;
  }
};

typedef std::vector<std::string> Calls;

TEST_F(UpdateTest, InstallAndRemoveCheckTheIdTheClassAndDuplicates) {
  OBJSYS_ObjectIdClass remote = Id(0);
  remote.driver = 3;
  PrintCapture capture;
  struct Case {
    const char *what;
    std::function<uint32_t()> call;
    uint32_t result;
    const char *message;
  } cases[] = {
      {"install", [&] { return Install(0); }, 1, ""},
      {"install twice", [&] { return Install(0); }, 0, ""},
      {"remote install", [&] { return OBJSYS_InstallUpdateCallback(&remote, base); }, 0,
       "Error, Developer, Object is not local.\n"},
      {"remote remove", [&] { return OBJSYS_RemoveUpdateCallback(&remote, base); }, 0,
       "Error, Developer, Object is not local.\n"},
      {"inherited Update only", [&] { return Install(1, quiet); }, 0,
       "Error, Developer, Failed to get \"Update\" method.\n"},
      {"remove with such a class", [&] { return Remove(0, quiet); }, 0,
       "Error, Developer, Failed to get \"Update\" method.\n"},
      {"remove what is not there", [&] { return Remove(1); }, 0, ""},
      {"remove", [&] { return Remove(0); }, 1, ""},
      {"remove again", [&] { return Remove(0); }, 0, ""},
  };
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(capture.text(), c.message) << c.what;
  }
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 0u);
  EXPECT_EQ(Frame(), Calls{});
}

// A registration takes the class's own "Update" handler as the class has it when the object
// registers: a handler put in place of another, or taken away, counts from then on.
TEST_F(UpdateTest, ARegistrationTakesTheUpdateHandlerTheClassHasThen) {
  ASSERT_EQ(Install(0), 1u);
  ASSERT_EQ(OBJSYS_DelMethod(base, "Update", BaseUpdate, 1), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(base, "Update", MoverUpdate, 1), 1u);
  ASSERT_EQ(Install(1), 1u);
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "b@Mover/Base"}));
  ASSERT_EQ(OBJSYS_DelMethod(base, "Update", MoverUpdate, 1), 1u);
  PrintCapture capture;
  EXPECT_EQ(Install(2), 0u);
  EXPECT_EQ(capture.text(), "Error, Developer, Failed to get \"Update\" method.\n");
}

// An object's registrations are counted as they come and go, with each class's own, so that a
// removal for an object without any need not search the list: every removal still finds what is
// there.
TEST_F(UpdateTest, RemovalsFindEveryRegistrationThatIsLeft) {
  EXPECT_EQ(Remove(0), 0u);
  ASSERT_EQ(Install(0), 1u);
  ASSERT_EQ(Install(0, mover), 1u);
  ASSERT_EQ(Install(1), 1u);
  EXPECT_EQ(Remove(0), 1u);
  EXPECT_EQ(Remove(0), 0u);
  EXPECT_EQ(Frame(), (Calls{"a@Mover/Base", "b@Base/Base"}));
  EXPECT_EQ(Remove(0, mover), 1u);
  EXPECT_EQ(Remove(0, mover), 0u);
  ASSERT_EQ(Install(0), 1u);
  EXPECT_EQ(Remove(0), 1u);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 1u);
  // A list made again holds none of the registrations counted before; they are looked for in it.
  ASSERT_EQ(Install(2), 1u);
  ASSERT_EQ(OBJSYS_DestroyUpdateContext(), 1u);
  ASSERT_EQ(OBJSYS_CreateUpdateContext(), 1u);
  EXPECT_EQ(Remove(2), 0u);
  ASSERT_EQ(Install(2), 1u);
  EXPECT_EQ(Remove(2), 1u);
  EXPECT_EQ(Remove(1), 0u);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 0u);
}

TEST_F(UpdateTest, StartedObjectsRunInOrderWithTheirOwnClass) {
  // Two classes of object e's chain install their own Update; both run, in that order, and
  // each gets e's own class. Object c is not started yet and is passed over.
  ASSERT_EQ(Install(0), 1u);
  ASSERT_EQ(Install(4, mover), 1u);
  ASSERT_EQ(Install(2), 1u);
  ASSERT_EQ(Install(4, base), 1u);
  objects[2].started = 0;
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "e@Mover/Mover", "e@Base/Mover"}));
  objects[2].started = 1;
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "e@Mover/Mover", "c@Base/Base", "e@Base/Mover"}));
  // An entry whose object has gone from the handle table is never called.
  OBJSYS_ReleaseObjectHandle(objects[0].handle);
  EXPECT_EQ(Frame(), (Calls{"e@Mover/Mover", "c@Base/Base", "e@Base/Mover"}));
  objects[0].handle = 0;
}

TEST_F(UpdateTest, TheRootStandInNamesTheRootObject) {
  OBJSYS_SetRootHandle(objects[1].handle);
  OBJSYS_ObjectIdClass root = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, OBJSYS_HandleRoot);
  EXPECT_EQ(OBJSYS_InstallUpdateCallback(&root, base), 1u);
  EXPECT_EQ(Install(1), 0u);  // the same entry
  EXPECT_EQ(Frame(), (Calls{"b@Base/Base"}));
  EXPECT_EQ(Remove(1), 1u);
  OBJSYS_SetRootHandle(0);
}

TEST_F(UpdateTest, FailingHandlerWarnsEveryFrameWhileTheOthersRun) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(Install(i), 1u);
  actions["b"] = [] { return 0u; };
  for (int frame = 0; frame < 2; frame++) {
    PrintCapture capture;
    EXPECT_EQ(Frame(0), (Calls{"a@Base/Base", "b@Base/Base", "c@Base/Base"}));
    EXPECT_EQ(capture.text(), "Warning, Administrator, Failed to update object.\n");
  }
}

TEST_F(UpdateTest, RemovingDuringTheWalkSkipsNoOtherEntry) {
  struct Case {
    const char *what;
    const char *actor;  // the object whose handler removes
    std::vector<int> removed;
    Calls first, second;
  } cases[] = {
      {"own entry", "b", {1}, {"a", "b", "c", "d"}, {"a", "c", "d"}},
      {"an earlier entry", "c", {0}, {"a", "b", "c", "d"}, {"b", "c", "d"}},
      {"own and an earlier entry", "c", {2, 0}, {"a", "b", "c", "d"}, {"b", "d"}},
      {"a later entry", "a", {2}, {"a", "b", "d"}, {"a", "b", "d"}},
  };
  for (const Case &c : cases) {
    for (int i = 0; i < 4; i++) ASSERT_EQ(Install(i), 1u);
    actions.clear();
    actions[c.actor] = [&] {
      for (int i : c.removed) EXPECT_EQ(Remove(i), 1u);
      actions.erase(c.actor);  // only once
      return 1u;
    };
    Calls first = Frame(), second = Frame();
    for (auto *calls : {&first, &second})
      for (std::string &s : *calls) s = s.substr(0, 1);
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(second, c.second) << c.what;
    for (int i = 0; i < 4; i++) Remove(i);
  }
}

TEST_F(UpdateTest, EntriesAddedDuringTheWalkRunInTheSameFrameOnceStarted) {
  ASSERT_EQ(Install(0), 1u);
  objects[2].started = 0;
  actions["a"] = [this] {
    actions.erase("a");
    EXPECT_EQ(Install(1), 1u);  // started: runs this frame
    EXPECT_EQ(Install(2), 1u);  // its start-up has not finished: waits
    return 1u;
  };
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "b@Base/Base"}));
  objects[2].started = 1;  // what adding the object does once its Startup succeeded
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "b@Base/Base", "c@Base/Base"}));
}

TEST_F(UpdateTest, OtherThreadsWaitForTheWalkToEnd) {
  ASSERT_EQ(Install(0), 1u);
  std::atomic<int> state{0};  // 1: the handler runs, 2: the other thread has installed
  std::thread other;
  actions["a"] = [&] {
    actions.erase("a");
    other = std::thread([&] {
      while (state.load() != 1) std::this_thread::yield();
      EXPECT_EQ(Install(1), 1u);
      state = 2;
    });
    state = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.load(), 1);  // still waiting on the list's lock
    return 1u;
  };
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base"}));
  other.join();
  EXPECT_EQ(state.load(), 2);
  EXPECT_EQ(Frame(), (Calls{"a@Base/Base", "b@Base/Base"}));
}

}  // namespace
