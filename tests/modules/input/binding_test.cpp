// Input objects and bindings: the BindList member and its refusals, dispatch of Pressed, Released and Analog in the
// bound objects' contexts up the tree, and bindings changed or objects deleted while an event is dispatched.
#include "input_test.h"

namespace input_test {
namespace {

// A device "~/Input/Dev" (InputClass) with a key "~/Input/Dev/Key" (InputKeyClass), and the probes A and B.
class Bindings : public InputModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    ASSERT_EQ(Shell("~/Input/AddObject Dev InputClass; ~/Input/Dev/AddObject Key InputKeyClass;"), 1u)
        << capture.text();
    input = Id("~/Input");
    dev = Id("~/Input/Dev");
    key = Id("~/Input/Dev/Key");
    a = Probe("A");
    b = Probe("B");
    capture.clear();
  }
  // SetBindList[{...}] in the object's context; the full form of the result.
  std::string Bind(const OBJSYS_ObjectIdClass &object, const std::string &list) {
    return In(object, "SetBindList[" + list + "]");
  }
  std::string Binding(const OBJSYS_ObjectIdClass &target, const std::string &rest) {
    return "InputBind[" + Script(target) + ", " + rest + "]";
  }

  OBJSYS_ObjectIdClass input{}, dev{}, key{}, a{}, b{};
};

TEST_F(Bindings, TheNewestBindingRunsFirstEachInItsTargetsContext) {
  ASSERT_NE(Bind(dev, "{" + Binding(a, "\"Global\", 1") + ", " + Binding(b, "\"Global\", 2") + "}"), "");
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "B Pressed[" + Path("Input/Dev/Key") + ",2]\nA Pressed[" + Path("Input/Dev/Key") + ",1]\n");
  // "{}" has no bindings: nothing runs, and the event still goes on up to "~/Input".
  Seen().clear();
  In(dev, "SetBindList[{}]");
  In(input, "SetBindList[{" + Binding(a, "\"Global\", up") + "}]");
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "A Pressed[" + Path("Input/Dev/Key") + ",up]\n");
  EXPECT_EQ(capture.text(), "");
}

TEST_F(Bindings, EventsBecomePressedReleasedAndAnalog) {
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", p") + ", " + Binding(b, "\"Global\"") + "}]");
  const std::string src = Path("Input/Dev/Key");
  const struct {
    INP_EventData event;
    std::string seen;
  } cases[] = {
      {Digital(key, 1), "B Pressed[" + src + "]\nA Pressed[" + src + ",p]\n"},
      {Digital(key, 0x80), "B Pressed[" + src + "]\nA Pressed[" + src + ",p]\n"},
      {Digital(key, 0), "B Released[" + src + "]\nA Released[" + src + ",p]\n"},
      {Analog(key, 0.5f), "B Analog[0.500000," + src + "]\nA Analog[0.500000," + src + ",p]\n"},
      {Analog(key, 0.0f), "B Analog[0.000000," + src + "]\nA Analog[0.000000," + src + ",p]\n"},
  };
  for (const auto &c : cases) {
    Seen().clear();
    ASSERT_EQ(Send(dev, c.event), 1u);
    EXPECT_EQ(SeenText(), c.seen);
  }
}

// Each level evaluates its own bindings with the atom as the source: the key's, the device's,
// then those of "~/Input", where the event stops.
TEST_F(Bindings, TheSourceNamesTheAtomAtEveryLevelAndTheInputObjectStopsTheEvent) {
  In(key, "SetBindList[{" + Binding(a, "\"Global\", key") + "}]");
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", dev") + "}]");
  In(input, "SetBindList[{" + Binding(b, "\"Global\", input") + "}]");
  ASSERT_EQ(Send(key, Digital(key, 1)), 1u);
  const std::string src = Path("Input/Dev/Key");
  EXPECT_EQ(SeenText(), "A Pressed[" + src + ",key]\nA Pressed[" + src + ",dev]\nB Pressed[" + src + ",input]\n");
  // Sent to "~/Input" itself it evaluates there and goes no further.
  Seen().clear();
  ASSERT_EQ(Send(input, Digital(a, 0)), 1u);
  EXPECT_EQ(SeenText(), "B Released[" + Path("A") + ",input]\n");
  EXPECT_EQ(capture.text(), "");
  // An input object outside "~/Input" has no parent that takes the event.
  ASSERT_EQ(Shell("~/AddObject Loose InputClass;"), 1u);
  EXPECT_EQ(Send(Id("~/Loose"), Digital(a, 1)), 0u);
  EXPECT_TRUE(capture.contains("Failed to call parent object.\n")) << capture.text();
}

TEST_F(Bindings, OnlyBindingsOfActiveContextsRun) {
  INP_Context standard = 0, graphics = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &standard), 1u);
  ASSERT_EQ(INP_InstallContext("Graphics", &graphics), 1u);
  In(dev, "SetBindList[{" + Binding(a, "\"Standard\", s") + ", " + Binding(b, "\"Global\", g") + "}]");
  const std::string src = Path("Input/Dev/Key");
  const struct {
    INP_Context current;
    std::string seen;
  } cases[] = {
      {graphics, "B Pressed[" + src + ",g]\n"},
      {standard, "B Pressed[" + src + ",g]\nA Pressed[" + src + ",s]\n"},
      {INP_NoContext, "B Pressed[" + src + ",g]\n"},
  };
  for (const auto &c : cases) {
    INP_SetCurrentContext(c.current);
    Seen().clear();
    ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
    EXPECT_EQ(SeenText(), c.seen) << c.current;
  }
  // A binding keeps its context's id: once removed, its name reads as "" and it never runs again,
  // whatever context is installed later.
  ASSERT_EQ(INP_RemoveContext(standard), 1u);
  INP_Context later = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &later), 1u);
  Seen().clear();
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "B Pressed[" + src + ",g]\n");
  EXPECT_EQ(In(dev, "GetBindList[]"),
            "List[InputBind[" + Path("A") + ",\"\",s],InputBind[" + Path("B") + ",\"Global\",g]]");
}

// The list read back has InputBind heads whatever head was assigned, the context's name and the
// parameter, two arguments without one.
TEST_F(Bindings, ReadingBindListGivesTheBindingsBack) {
  EXPECT_EQ(In(dev, "GetBindList[]"), "List[]");
  const std::string list = "{Foo[" + Script(a) + ", \"Global\", {1, x}], " + Binding(b, "\"Global\"") + "}";
  EXPECT_EQ(Bind(dev, list),
            "List[Foo[" + Path("A") + ",\"Global\",List[1,x]],InputBind[" + Path("B") + ",\"Global\"]]");
  EXPECT_EQ(In(dev, "GetBindList[]"),
            "List[InputBind[" + Path("A") + ",\"Global\",List[1,x]],InputBind[" + Path("B") + ",\"Global\"]]");
  EXPECT_EQ(capture.text(), "");
}

TEST_F(Bindings, RefusedListsLeaveTheBindingsInForce) {
  const std::string kept = "{" + Binding(a, "\"Global\", 1") + "}";
  In(dev, "SetBindList[" + kept + "]");
  const std::string before = In(dev, "GetBindList[]");
  ASSERT_EQ(before, "List[InputBind[" + Path("A") + ",\"Global\",1]]");
  const std::string form = "BindList, Binding must be of form InputBind[TargetObject, ContextName, Parameter].\n";
  const std::string invalid = "INP_SetBindList, Invalid object identifier.\n";
  const std::string target = Script(a);
  const struct {
    std::string argument;
    std::string report;
  } cases[] = {
      {"", "INP_SetBindList, Wrong number of arguments. (1 expected)\n"},
      {"5", "INP_SetBindList, List expected.\n"},
      {"{InputBind[]}", form},
      {"{7}", form},
      {"{InputBind[5, \"Global\"]}", "INP_SetBindList, Object identifier is expected as argument.\n"},
      {"{InputBind[Object[65535, 0.0], \"Global\"]}", invalid},
      {"{InputBind[Object[65535, 0, " + std::to_string(a.handle) + "], \"Global\"]}", invalid},
      {"{InputBind[Object[65535, 0.0, " + std::to_string(a.handle) + ", 1], \"Global\"]}", invalid},
      // Objects of another machine, and handles that name no object, are refused.
      {"{InputBind[Object[1, 0.0, " + std::to_string(a.handle) + "], \"Global\"]}", invalid},
      {"{InputBind[Object[65535, 0.0, 12345], \"Global\"]}", invalid},
      {"{InputBind[" + target + "]}", form},
      {"{InputBind[" + target + ", Global]}", form},
      {"{InputBind[" + target + ", \"Nowhere\"]}", "BindList, Input context Nowhere not found.\n"},
      {"{InputBind[" + target + ", \"global\"]}", "BindList, Input context global not found.\n"},
      {"{InputBind[" + target + ", \"Global\", 1, 2]}", form},
      {"{" + Binding(b, "\"Global\", 2") + ", InputBind[" + target + ", \"Nowhere\"]}",
       "BindList, Input context Nowhere not found.\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    const std::string result = In(dev, "SetBindList[" + c.argument + "]");
    EXPECT_TRUE(Refused(result)) << c.argument << " gave " << result;
    EXPECT_EQ(countOf(capture.text(), c.report), 1) << c.argument << "\n" << capture.text();
    EXPECT_EQ(In(dev, "GetBindList[]"), before) << c.argument;
  }
  Seen().clear();
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "A Pressed[" + Path("Input/Dev/Key") + ",1]\n");
}

TEST_F(Bindings, ABindingWhoseTargetWasDeletedIsSkipped) {
  OBJSYS_ObjectIdClass c = Probe("C");
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", 1") + ", " + Binding(c, "\"Global\", 3") + "}]");
  ASSERT_EQ(Shell("~/DelObject C;"), 1u);
  capture.clear();
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "A Pressed[" + Path("Input/Dev/Key") + ",1]\n");
  EXPECT_EQ(capture.text(), "");
}

// The BindList method prints each target's path to the caller.
TEST_F(Bindings, TheBindListMethodPrintsTheTargets) {
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", 1") + ", " + Binding(b, "\"Global\", 2") + "}]");
  OBJSYS_ObjectIdClass to = dev, from = a;
  ASSERT_EQ(OBJSYS_CallStringMethodAsyncId(&to, &from, "BindList", "", 0, OBJSYS_LevelUser), 1u);
  EXPECT_EQ(SeenText(), "A Print Binding \"Root/Machine/A\"\n\nA Print Binding \"Root/Machine/B\"\n\n");
}

// A bound function that assigns the object's BindList while the event is dispatched: the walk
// goes on over the bindings it began with, and the new ones take over when it ends.
TEST_F(Bindings, BindingsAssignedDuringTheirOwnDispatchTakeOverWhenItEnds) {
  static OBJSYS_ObjectIdClass device, first;
  static std::string replacement;
  device = dev;
  first = a;
  replacement = "SetBindList[{" + Binding(b, "\"Global\", new") + "}]";
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", 1") + ", " + Binding(b, "\"Global\", 2") + ", " +
              Binding(a, "\"Global\", 3") + "}]");
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *context) {
    if (context->handle == first.handle) Eval(replacement.c_str(), device);
  };
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  const std::string src = Path("Input/Dev/Key");
  EXPECT_EQ(SeenText(), "A Pressed[" + src + ",3]\nB Pressed[" + src + ",2]\nA Pressed[" + src + ",1]\n");
  EXPECT_EQ(In(dev, "GetBindList[]"), "List[InputBind[" + Path("B") + ",\"Global\",new]]");
  Action() = nullptr;
  Seen().clear();
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_EQ(SeenText(), "B Pressed[" + src + ",new]\n");
  EXPECT_EQ(capture.text(), "");
}

// A bound function that deletes the input object whose bindings run: the walk ends safely, and
// the event still goes on to the parent.
TEST_F(Bindings, AnObjectDeletedDuringItsOwnDispatchEndsItSafely) {
  static bool deleted;
  deleted = false;
  In(dev, "SetBindList[{" + Binding(a, "\"Global\", 1") + ", " + Binding(b, "\"Global\", 2") + "}]");
  In(input, "SetBindList[{" + Binding(b, "\"Global\", up") + "}]");
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *) {
    if (!deleted) deleted = SHL_CallMessageDefine("~/Input/DelObject Dev;") != 0;
  };
  ASSERT_EQ(Send(dev, Digital(key, 1)), 1u);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Id("~/Input/Dev")));
  // The source's path went with the key below the device (the printer says so).
  const std::string gone = "GetObject[\"\"]";
  EXPECT_EQ(SeenText(),
            "B Pressed[" + Path("Input/Dev/Key") + ",2]\nA Pressed[" + gone + ",1]\nB Pressed[" + gone + ",up]\n");
}

// A binding that sends the event to its own object again nests a bounded number of times.
TEST_F(Bindings, EventsThatSendThemselvesAgainStopAtTheNestingBound) {
  static OBJSYS_ObjectIdClass device, atom;
  device = dev;
  atom = key;
  In(dev, "SetBindList[{" + Binding(a, "\"Global\"") + "}]");
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *) { Send(device, Digital(atom, 1)); };
  Send(dev, Digital(key, 1));
  EXPECT_EQ(Seen().size(), 64u);
  // Refused for the 65th event on the device and, at that depth, for its way on to "~/Input".
  EXPECT_EQ(countOf(capture.text(), "Too many nested input events.\n"), 2) << capture.text();
}

// The bindings run with no more rights than the evaluation that assigned them: a list assigned
// by text at the user level evaluates at the user level, even for an event at the system level.
TEST_F(Bindings, BindingsRunAtTheLevelTheyWereAssignedAt) {
  static std::vector<uint32_t> levels;
  levels.clear();
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *) { levels.push_back(ISP_GetEvaluationLevel()); };
  In(dev, "SetBindList[{" + Binding(a, "\"Global\"") + "}]");
  Send(dev, Digital(key, 1));
  {
    ISP_EvaluationLevelScope user(OBJSYS_LevelUser);
    In(dev, "SetBindList[{" + Binding(a, "\"Global\"") + "}]");
  }
  Send(dev, Digital(key, 1));
  EXPECT_EQ(levels, (std::vector<uint32_t>{OBJSYS_LevelSystem, OBJSYS_LevelUser}));
}

// Blocks too short for the event record are refused before it is read; a synchronous caller of
// "Event" still gets its acknowledge although the block is passed on asynchronously.
TEST_F(Bindings, ShortBlocksAreRefusedAndSynchronousEventsAreAnswered) {
  In(dev, "SetBindList[{" + Binding(a, "\"Global\"") + "}]");
  for (uint32_t payload : {0u, 1u, 20u}) {
    INP_EventBlock block;
    INP_InitEventBlock(&block, "Event", Digital(key, 1));
    block.length = payload;
    OBJSYS_ObjectIdClass to = dev, from = a;
    capture.clear();
    EXPECT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, &block), 0u) << payload;
    EXPECT_TRUE(capture.contains("Invalid event block.\n")) << capture.text();
  }
  EXPECT_EQ(SeenText(), "");
  INP_EventBlock block;
  INP_InitEventBlock(&block, "Event", Digital(key, 1));
  OBJSYS_ObjectIdClass to = dev, from = a;
  OBJSYS_MethodBlock *answer = nullptr;
  ASSERT_EQ(OBJSYS_CallMethodSyncId(&to, &from, &block, &answer), 1u) << capture.text();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->length, 5u);
  EXPECT_EQ(reinterpret_cast<OBJSYS_ValueBlock *>(answer)->value, 1u);
  OBJSYS_ReleaseBlock(answer);
  EXPECT_EQ(SeenText(), "A Pressed[" + Path("Input/Dev/Key") + "]\n");
}

}  // namespace
}  // namespace input_test
