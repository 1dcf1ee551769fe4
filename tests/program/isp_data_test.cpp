// The whole program with the language keeping data whole: typed variables that own their texts, and compiled code that calls an empty block.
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

}  // namespace
