// Repeaters on a fake clock: their grid of calls, one repeater per target, no bursts after a stall, repeaters changed
// from their own calls, targets that went, and the clean-up.
#include "input_test.h"

namespace input_test {
namespace {

// The probes A and B, each with a "Tick" call to repeat.
class Repeaters : public InputModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    a = Probe("A");
    b = Probe("B");
    capture.clear();
  }
  // A repeater for the target of a "Tick" call with the text, from the Root.
  static uint32_t Add(const OBJSYS_ObjectIdClass &target, const char *text, uint32_t interval) {
    OBJSYS_MethodBlock *block = nullptr;
    if (!OBJSYS_InitStringBlock(&block, "Tick", text, 0, OBJSYS_LevelUser)) return 0;
    const OBJSYS_ObjectIdClass source = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
    const uint32_t added = INP_AddRepeater(&target, &source, block, interval);
    MEM_FreeMem(&block);  // the repeater keeps its own copy
    return added;
  }
  // Runs the update at each time after the start (1 s) and gives the calls each one made.
  static std::vector<size_t> Updates(std::initializer_list<uint64_t> times) {
    std::vector<size_t> calls;
    for (uint64_t t : times) {
      Seen().clear();
      Now() = 1000000 + t;
      INP_Update();
      calls.push_back(Seen().size());
    }
    return calls;
  }
  OBJSYS_ObjectIdClass a{}, b{};
};

typedef std::vector<size_t> Calls;

TEST_F(Repeaters, CallsComeOnTheGridOfIntervalsFromTheAdd) {
  ASSERT_EQ(Add(a, "a", 150000), 1u);
  EXPECT_EQ(Updates({0, 149999, 150000, 160000, 299999, 300000, 450001}), (Calls{0, 0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(SeenText(), "A Tick a\n");
  // Updates 400000 apart: one call each, never two.
  Now() = 1000000;
  ASSERT_EQ(INP_DelRepeater(&a), 1u);
  ASSERT_EQ(Add(a, "a", 150000), 1u);
  EXPECT_EQ(Updates({400000, 800000, 1200000, 1600000}), (Calls{1, 1, 1, 1}));
  EXPECT_EQ(capture.text(), "");
}

TEST_F(Repeaters, OneRepeaterPerTargetAndIntervalZeroFiresAtEveryUpdate) {
  ASSERT_EQ(Add(a, "first", 150000), 1u);
  ASSERT_EQ(Add(a, "second", 0), 1u);  // kept: block and interval of the first
  ASSERT_EQ(Add(b, "zero", 0), 1u);
  EXPECT_EQ(Updates({0, 1, 1, 150000}), (Calls{1, 1, 1, 2}));
  EXPECT_EQ(SeenText(), "A Tick first\nB Tick zero\n");
  // Deleting a target without a repeater: 0 and nothing said.
  EXPECT_EQ(INP_DelRepeater(&a), 1u);
  EXPECT_EQ(INP_DelRepeater(&a), 0u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(INP_AddRepeater(nullptr, &a, nullptr, 1), 0u);
  EXPECT_TRUE(capture.contains("Invalid parameter.\n")) << capture.text();
}

// After a stall the repeater fires once, and its next call is due at the first grid point after
// now: a frame that stalled for a second types one repeated character, not six.
TEST_F(Repeaters, AStallGivesOneCallAndTheGridGoesOnAfterNow) {
  ASSERT_EQ(Add(a, "a", 150000), 1u);
  EXPECT_EQ(Updates({150000, 1000000, 1000001, 1049999, 1050000, 1100000, 1200000}), (Calls{1, 1, 0, 0, 1, 0, 1}));
  // On a grid point itself the next call is one interval later.
  EXPECT_EQ(Updates({1950000, 1950001, 2099999, 2100000}), (Calls{1, 0, 0, 1}));
}

TEST_F(Repeaters, ARepeaterDeletingItselfFromItsOwnCallEndsSafely) {
  static OBJSYS_ObjectIdClass self, other, added;
  self = a;
  other = b;
  added = Probe("C");
  ASSERT_EQ(Add(a, "a", 0), 1u);
  ASSERT_EQ(Add(b, "b", 0), 1u);
  // A's call deletes its own repeater and B's, and adds one for C; B's is not called after its
  // deletion, C's first comes at the next update.
  OnTick() = [](OBJSYS_ObjectRecord *object) {
    if (object->handle != self.handle) return;
    EXPECT_EQ(INP_DelRepeater(&self), 1u);
    EXPECT_EQ(INP_DelRepeater(&self), 0u);
    EXPECT_EQ(INP_DelRepeater(&other), 1u);
    EXPECT_EQ(Add(added, "c", 0), 1u);
    EXPECT_EQ(Add(self, "again", 0), 1u);
  };
  EXPECT_EQ(Updates({0}), (Calls{1}));
  EXPECT_EQ(SeenText(), "A Tick a\n");
  OnTick() = nullptr;
  EXPECT_EQ(Updates({1}), (Calls{2}));
  EXPECT_EQ(SeenText(), "C Tick c\nA Tick again\n");
  EXPECT_EQ(capture.text(), "");
}

// The key of a repeat goes up in a window that no longer has the focus (the window replaced,
// closed or left): a focus change, as a window tells it through the current context, ends every
// repeater added before it, quietly; one added after it repeats, also for a target whose old
// repeater had not been swept yet.
TEST_F(Repeaters, AFocusChangeEndsEveryRepeaterAddedBeforeIt) {
  ASSERT_EQ(Add(a, "a", 0), 1u);
  ASSERT_EQ(Add(b, "b", 0), 1u);
  EXPECT_EQ(Updates({0}), (Calls{2}));
  const INP_Context current = INP_GetCurrentContext();
  INP_SetCurrentContext(INP_NoContext);  // the window lost the focus
  EXPECT_EQ(Updates({1, 2}), (Calls{0, 0}));
  EXPECT_EQ(INP_DelRepeater(&a), 0u);
  ASSERT_EQ(Add(a, "before", 0), 1u);
  INP_SetCurrentContext(current);  // another window took it
  ASSERT_EQ(Add(a, "after", 0), 1u);
  EXPECT_EQ(Updates({3, 4}), (Calls{1, 1}));
  EXPECT_EQ(SeenText(), "A Tick after\n");
  EXPECT_EQ(capture.text(), "");
}

// A repeater whose target went is removed at its first failed call, with one report.
TEST_F(Repeaters, ARepeaterOfATargetThatWentIsRemovedAtOnce) {
  ASSERT_EQ(Add(a, "a", 0), 1u);
  ASSERT_EQ(Add(b, "b", 0), 1u);
  ASSERT_EQ(Shell("~/DelObject A;"), 1u);
  capture.clear();
  Seen().clear();
  Now() += 1;
  EXPECT_EQ(INP_Update(), 0u);
  EXPECT_EQ(SeenText(), "B Tick b\n");
  EXPECT_EQ(countOf(capture.text(), "Failed to call repeater method.\n"), 1) << capture.text();
  capture.clear();
  Now() += 1;
  EXPECT_EQ(INP_Update(), 1u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(INP_DelRepeater(&a), 0u);
}

// An input object whose Cleanup deletes its own repeater, as the console does: the module's
// clean-up frees every repeater once before the objects below "~/Input" go. The names of the
// contexts still installed are freed with the list.
uint32_t DeletingCleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  Seen().push_back("deleted " + std::to_string(INP_DelRepeater(&self)));
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// The language frees the bindings of deleted objects in sweeps of its own, so the bytes are
// compared with room for them: a context name of 20000 characters left installed would not fit.
TEST_F(Repeaters, TheCleanupFreesEveryRepeaterOnceBeforeTheObjectsGo) {
  Write("Bind.script", "1");
  ASSERT_EQ(StopInput(), 1u);
  const uint32_t bytes = MEM_GetCurrentBytes();
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  ASSERT_EQ(OBJSYS_AddClass("RepeatingKeyClass", "InputKeyClass"), 1u);
  ASSERT_EQ(MODULE_InstallClassMethod("RepeatingKeyClass", "Cleanup", DeletingCleanup, OBJSYS_LevelSystem), 1u);
  ASSERT_EQ(Shell("~/Input/AddObject R RepeatingKeyClass;"), 1u);
  ASSERT_EQ(Add(Id("~/Input/R"), "r", 150000), 1u);
  ASSERT_EQ(Add(a, "a", 150000), 1u);
  INP_Context standard = 0;
  ASSERT_EQ(INP_InstallContext(std::string(20000, 's').c_str(), &standard), 1u);
  ASSERT_GT(MEM_GetCurrentBytes(), bytes + 20000);
  Seen().clear();
  capture.clear();
  ASSERT_EQ(StopInput(), 1u) << capture.text();
  EXPECT_EQ(SeenText(), "deleted 0\n");
  EXPECT_EQ(capture.text().find("rror"), std::string::npos) << capture.text();
  OBJSYS_DelClass("RepeatingKeyClass");
  EXPECT_LT(MEM_GetCurrentBytes(), bytes + 2000);
  EXPECT_EQ(INP_Update(), 1u);
}

}  // namespace
}  // namespace input_test
