// The whole program with the input modules: the shipped default project copied into a temporary working directory,
// with the message-file module added after its modules; "Bind.script", CycleContext, an event sent from a script and
// the BindList method; the devices with their atoms and "Layout.script" in a headless run, and after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace {

class InputProgram : public ProgramRun {
 protected:
  InputProgram() : ProgramRun("input_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
  // The printed line of a ConEvaluate.
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};

// The shipped project loads the module after the utility module and removes it before; its
// "Bind.script" runs without a report.
TEST_F(InputProgram, TheDefaultProjectStartsTheInputModule) {
  Write("cycle1.msg", "~/Input/ConEvaluate CycleContext[];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[isputil] startup ...\n", "[input] startup ...\n", "Context cycled: Global\n",
                       "[input] cleanup ...\n", "[isputil] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Expressions left allocated"), 0u) << Log();
}

TEST_F(InputProgram, WithoutBindScriptTheModuleStillStarts) {
  std::filesystem::remove(dir / "Bind.script");
  Write("cycle1.msg", "~/Input/ConEvaluate GetBindList[];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[input] startup ...\n", "Bind.script", Shown("List[]"), "[input] cleanup ...\n"}));
}

// "Bind.script" evaluates at the system level in the global context: it makes a target with a
// Pressed function, binds it to "~/Input" and sends "~/Input" an "Event" of its own, as 32-bit
// cells: the pad byte and the atom id (driver 0xFFFF, address 0, the handle of "~/Input"), value 1,
// analog 0.
TEST_F(InputProgram, AnEventSentFromAScriptReachesTheBindingsTarget) {
  Write(
      "Bind.script",
      "CallMethod[GetObject[\"~\"], \"AddObject\", \"T IspClass\"];\n"
      "CallMethod[GetObject[\"~\"], \"AddObject\", \"U IspClass\"];\n"
      "Context[GetObject[\"~/T\"], Pressed = Function[Print[Hold[Pressed[#1, #2]]]]];\n"
      "Context[GetObject[\"~/Input\"],\n"
      "  SetBindList[{InputBind[GetObject[\"~/U\"], \"Global\", 8], InputBind[GetObject[\"~/T\"], \"Global\", 7]}]];\n"
      "input = Part[GetObject[\"~/Input\"], 3];\n"
      "CallMethodRaw[GetObject[\"~/Input\"], \"Event\", 16776960, 0, input * 256,\n"
      "  Round[(input - Mod[input, 16777216]) / 16777216] + 256, 0, 0]\n");
  Write("cycle1.msg",
        "~/U/ConEvaluate CallMethod[GetObject[\"~/Input\"], \"BindList\"];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[input] startup ...\n", "Hold[Pressed[GetObject[\"Root/Machine/Input\"],7]]\n",
                       "Binding \"Root/Machine/U\"\n", "Binding \"Root/Machine/T\"\n", "[input] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// Without a display the window system runs off screen, and SDL's keyboard and mouse are there:
// their devices and atoms exist and "Layout.script" has given the keys their US layouts.
TEST_F(InputProgram, TheKeyboardAndTheMouseWithTheirAtomsExistInAHeadlessRun) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate Map[GetObjectName, GetChildren[GetObject[\"~/Input/Mouse1\"]]];\n"
        "~/Input/Keyboard1/Escape/ConEvaluate GetBindList[];\n"
        "~/Input/Keyboard1/NumpadEnter/ConEvaluate GetLayout[];\n"
        "~/Input/Keyboard1/Up/ConEvaluate GetLayout[];\n"
        "~/Input/Keyboard1/A/ConEvaluate GetLayout[];\n"
        "~/Input/Keyboard1/Apostrophe1/ConEvaluate GetLayout[];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[input] startup ...\n", "[inpdx] startup ...\n",
                       Shown("List[\"XAxis1\",\"YAxis1\",\"ZAxis1\",\"Button1\",\"Button2\",\"Button3\",\"Button4\","
                             "\"Button5\"]"),
                       Shown("List[]"), Shown("List[\"\",\"\",\"\",\"\"]"), Shown("List[\"\",\"\",\"\",\"\"]"),
                       Shown("List[\"a\",\"A\",\"\",\"\"]"), Shown("List[\"'\",\"\\\"\",\"\",\"\"]"),
                       "[inpdx] cleanup ...\n", "[input] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

TEST_F(InputProgram, WithoutLayoutScriptTheDevicesStillStart) {
  std::filesystem::remove(dir / "Layout.script");
  Write("cycle1.msg", "~/Input/Keyboard1/A/ConEvaluate GetLayout[];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(
      InOrder({"[inpdx] startup ...\n", "Layout.script", Shown("List[\"\",\"\",\"\",\"\"]"), "[inpdx] cleanup ...\n"}));
}

// A kernel restart starts the module again, which numbers its devices from 1 again: the paths
// that scripts use stay. The log holds the second cycle.
TEST_F(InputProgram, AfterARestartTheKeyboardIsStillKeyboard1) {
  Write("cycle1.msg", "~/Kernel/Restart;\n");
  Write("cycle2.msg",
        "~/Isp/ConEvaluate Map[GetObjectName, GetChildren[GetObject[\"~/Input\"]]];\n"
        "~/Input/Keyboard1/A/ConEvaluate GetLayout[];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[inpdx] startup ...\n", "\n List[\"Keyboard1\",\"Mouse1\"",
                       Shown("List[\"a\",\"A\",\"\",\"\"]"), "[inpdx] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
