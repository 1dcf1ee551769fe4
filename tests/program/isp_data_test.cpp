// The whole program with the language keeping data whole: typed variables that own their texts, symbols and Reals written for reading back by Put and Save, keys that no report shows, compiled arithmetic that agrees with the interpreter's.
#include <filesystem>
#include <string>

#include "program/isp_program.h"

namespace {

// A variable of type _String keeps its own copy of the text: every read hands out a copy, a set
// replaces it, a refused set leaves both the variable and its call as they were, and the program
// ends cleanly.
TEST_F(IspProgram, AStringVariableOwnsItsText) {
  Write("cycle1.msg",
        "~/Isp/Compiler/ConEvaluate SizeOf = Function[{t}, 16];\n"
        "~/Isp/ConEvaluate Define[st, _String, \"first\"];\n"
        "~/Isp/ConEvaluate {Getst[], Getst[]};\n"
        "~/Isp/ConEvaluate Setst[\"a longer second text\"];\n"
        "~/Isp/ConEvaluate Setst[5];\n"
        "~/Isp/ConEvaluate {Getst[], Getst[]};\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({Shown("\"first\""), Shown("List[\"first\",\"first\"]"), Shown("\"a longer second text\""),
                       "Called with: List[5]).\n", "KeXSet]][5] .\n",
                       Shown("List[\"a longer second text\",\"a longer second text\"]"), "[isp] cleanup ...\n"}))
      << Log();
}

// Symbols whose names hold brackets, semicolons, quotes, blanks and line feeds come back from
// Put and Get, and from Save and Load, as the same symbols, and a name that reads like code never
// runs.
TEST_F(IspProgram, SymbolsWithAnyNameReadBackAsThemselves) {
  const std::string names =
      "{ToSymbol[\"a]b\"], ToSymbol[\"c;d\"], ToSymbol[\"q\\\"q\"], ToSymbol[\"s p\"], ToSymbol[\"l\\nf\"], "
      "ToSymbol[\"x]; System[\\\"touch planted\\\"]; [\"]}";
  const std::string texts = "List[\"a]b\",\"c;d\",\"q\\\"q\",\"s p\",\"l\\nf\",\"x]; System[\\\"touch planted\\\"]; [\"]";
  Write("cycle1.msg",
        "~/AddObject O IspClass;\n"
        "~/O/ConEvaluate names = " + names + ";\n"
        "~/O/ConEvaluate Put[names, \"names.script\"];\n"
        "~/O/ConEvaluate Map[ToString, Get[\"names.script\"]];\n"
        "~/O/ConEvaluate Save[\".\"];\n"
        "~/AddObject T IspClass;\n"
        "~/T/ConEvaluate Load[\"O\"];\n"
        "~/T/O/ConEvaluate Map[ToString, names];\n"
        "~/T/O/ConEvaluate Map[Head, names];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({Shown(texts), Shown(texts), Shown("List[Symbol,Symbol,Symbol,Symbol,Symbol,Symbol]")})) << Log();
  EXPECT_FALSE(std::filesystem::exists(dir / "planted"));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// Reals saved with an object's data load back as the same doubles, the signed zero and the
// largest and smallest doubles included; Put keeps a padded Real's field.
TEST_F(IspProgram, RealsLoadBackAsTheSameDoubles) {
  Write("cycle1.msg",
        "~/AddObject O IspClass;\n"
        "~/O/ConEvaluate r = {0.1, 0.123456789, 1e20, 2.5e-9, Times[-1, 0.0], 1.7976931348623157e308, "
        "2.2250738585072014e-308, 5e-324};\n"
        "~/O/ConEvaluate Save[\".\"];\n"
        "~/AddObject T IspClass;\n"
        "~/T/ConEvaluate Load[\"O\"];\n"
        "~/T/O/ConEvaluate Put[r, \"after.script\"];\n"
        "~/Isp/ConEvaluate Put[{PaddedForm[1.5, 10], PaddedForm[7, 5]}, \"padded.script\"];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  // Each of these texts is the shortest that reads as its double: equal texts are equal doubles.
  EXPECT_EQ(Read("after.script"),
            std::string("List[0.1,0.123456789,1e+20,2.5e-09,Times[-1,0.0],1.7976931348623157e+308,"
                        "2.2250738585072014e-308,5e-324]") +
                '\0');
  // A field keeps its width for a Real as for an Integer.
  EXPECT_EQ(Read("padded.script"), std::string("List[       1.5,    7]") + '\0');
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// A key given to Get or Encode shows in no report and no echo, whichever argument fails and
// however the key is written.
TEST_F(IspProgram, KeysAreInNoReport) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate Get[\"missing.script\", \"secret1\"];\n"
        "~/Isp/ConEvaluate Get[Minus[], \"secret2\"];\n"
        "~/Isp/ConEvaluate CompoundExpression[1, Get[\"any.script\", \"secret3\", Minus[]]];\n"
        "~/Isp/ConEvaluate CompoundExpression[1, Get[\"any.script\", StringJoin[\"sec\", \"ret4\"], Minus[]]];\n"
        "~/Isp/ConEvaluate CompoundExpression[1, Encode[\"a.script\", \"b.script\", \"secret5\", Minus[]]];\n"
        "~/Isp/ConEvaluate Encode[Minus[], \"b.script\", \"secret6\"];\n"
        "~/Isp/ConEvaluate CompoundExpression[1, Encode[\"a.script\", Minus[], \"secret7\"]];\n"
        "~/Isp/ConEvaluate Get[\"missing.script\", 12345678];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"Error at  CompoundExpression[1,Get[\"any.script\",<key>,Minus[]]] .\n",
                       Shown("CompoundExpression[1,Get[\"any.script\",<key>,Minus[]]]"),
                       Shown("CompoundExpression[1,Encode[\"a.script\",\"b.script\",<key>,Minus[]]]"),
                       Shown("CompoundExpression[1,Encode[\"a.script\",Minus[],<key>]]")}))
      << Log();
  EXPECT_EQ(Count("secret"), 0u) << Log();
  EXPECT_EQ(Count("ret4"), 0u) << Log();
  EXPECT_EQ(Count("12345678"), 0u) << Log();
}

// Compiled code computes as the interpreter does: no wider x87 digits in a sum, and the sine and
// cosine of a large argument right.
TEST_F(IspProgram, CompiledCodeAgreesWithTheInterpreter) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate f = Compile[Function[(#1 + #2) - #1]];\n"
        "~/Isp/ConEvaluate {f[1e16, 1.0], Function[(#1 + #2) - #1][1e16, 1.0]};\n"
        "~/Isp/ConEvaluate g = Compile[Function[Sin[#1] + 2 * Cos[#1]]];\n"
        "~/Isp/ConEvaluate {g[1e22], Sin[1e22] + 2 * Cos[1e22]};\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({Shown("List[0.000000,0.000000]"), Shown("List[0.194228,0.194228]")})) << Log();
}

}  // namespace
