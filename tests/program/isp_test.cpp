// The whole program with the language: the default project starts the language and its utility module, and message files evaluate in it.
#include "modules/isp/symbolid/symbolid.h"
#include "program/isp_program.h"

namespace {

// Whether the program has an evaluator for the built-in: the test is linked from the same units.
bool Bound(uint8_t id) {
  const bool up = ISP_SymbolIdStartup() != 0;
  const bool bound = up && ISP_SymbolIdTable[id].Evaluator != nullptr;
  ISP_SymbolIdCleanup();
  return bound;
}

TEST_F(IspProgram, TheDefaultProjectStartsTheLanguageAndKeepsItsSetup) {
  Write("cycle1.msg", "~/Isp/ConEvaluate EngineDirectory;\n~/Isp/ConEvaluate BasicSetup;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[krnlco] startup ...\n", "[isp] startup ...\n", Shown("\"" + dir.string() + "\""),
                       "Shutting down kernel...\n", "[isp] cleanup ...\n",
                       "Total expression pool size: ", "[krnlco] cleanup ...\n"}));
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("Expressions left allocated"), 0u) << Log();
  if (!Bound(ISP_IdGet)) GTEST_SKIP() << "BasicSetup waits for the built-in Get";
  EXPECT_EQ(Count(Shown("List[Rule[TextureFiltering,\"Trilinear\"],Rule[TextureCompression,False],"
                        "Rule[SoundDevice,\"\"],Rule[MixingFrequency,44100]]")),
            1u)
      << Log();
}

TEST_F(IspProgram, WithoutSetupScriptTheStartupStillSucceeds) {
  std::filesystem::remove(dir / "Setup.script");
  Write("cycle1.msg", "~/Isp/ConEvaluate 1 + 1;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[isp] startup ...\n", Shown("2"), "[isp] cleanup ...\n"}));
  if (!Bound(ISP_IdGet)) GTEST_SKIP() << "Get's message waits for the built-in Get";
  EXPECT_TRUE(InOrder({"[isp] startup ...\n", "Setup.script", Shown("2")}));
}

TEST_F(IspProgram, AMessageFileEvaluatesInTheGlobalContext) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate x = 6*7;\n"
        "~/AddObject O IspClass;\n"
        "~/O/ConEvaluate x + 1;\n"
        "~/Isp/ConEvaluate f[;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({Shown("42"), Shown("43"), "Error at line 1 col 3\n", "[isp] cleanup ...\n"}));
}

// The shipped project loads the utility module after the language; its built-ins are known in the
// global context and its class in objects.
TEST_F(IspProgram, TheDefaultProjectLoadsTheUtilityModuleAfterTheLanguage) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate Distance[{0.0, 0.0}, {3.0, 4.0}];\n"
        "~/AddObject H HashTestClass;\n"
        "~/H/ConEvaluate AddElement[\"a\", {1, 2}];\n"
        "~/H/ConEvaluate GetElement[\"a\"];\n"
        "~/DelObject H;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[isp] startup ...\n", "[isputil] startup ...\n", Shown("5.000000"), Shown("List[1,2]"),
                       Shown("List[1,2]"), "[isputil] cleanup ...\n", "[isp] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Expressions left allocated"), 0u) << Log();
}

// Script lines that used to end the engine (a life-cycle method called from a script, a tree deeper than the stack,
// a definition that uses itself) each end in a message, and the engine goes on and stops as it should.
TEST_F(IspProgram, OneScriptLineNeverEndsTheEngine) {
  Write("cycle1.msg",
        "~/AddObject U IspInterfaceClass;\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Isp\"], \"Startup\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/U\"], \"Create\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Isp\"], \"Cleanup\"];\n"
        "~/Isp/ConEvaluate CompoundExpression[t = f[a], n = 0, "
        "While[n < 20, CompoundExpression[t = ReplaceAll[t, {a -> t}], n = n + 1]], n];\n"
        "~/Isp/ConEvaluate undefinedSymbol;\n"
        "~/Isp/ConEvaluate CompoundExpression[x := x + 1, x];\n"
        "~/Isp/ConEvaluate EngineDirectory;\n"
        "~/DelObject U;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log().substr(0, 4000);
  EXPECT_EQ(Count("is sent by the object system only.\n"), 3u) << Log().substr(0, 4000);
  EXPECT_GE(Count(", Expression nested too deeply.\n"), 1u);
  EXPECT_GE(Count("Recursion limit of 1024 exceeded\n"), 1u);
  EXPECT_TRUE(InOrder({Shown("undefinedSymbol"), Shown("\"" + dir.string() + "\""), "[isp] cleanup ...\n"}));
  EXPECT_EQ(Count("Critical error"), 0u);
  EXPECT_EQ(Count("Expressions left allocated"), 0u);
}

}  // namespace
