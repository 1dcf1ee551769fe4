// The whole program with the input module: the shipped default project copied into a temporary working directory,
// with the message-file module added after its modules; "Bind.script", CycleContext, an event sent from a script and
// the BindList method.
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

}  // namespace
