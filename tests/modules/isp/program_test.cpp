// Tests of CompoundExpression, If, While and Block: values, argument counts, branch depths, fresh copies in every
// iteration, and Block's restore after any body, with repeated names, in object contexts and with the lock free.
#include "eval_test.h"

namespace isp_eval {
namespace {

class IspProgram : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
const std::string LengthReport = "Error, User, Length, Wrong number of arguments. (1 expected)\n" + ErrorAt("Length[]");

TEST_F(IspProgram, CompoundExpressionAndIf) {
  Steps({
      {"CompoundExpression[]", {1, "Null"}, ""},
      {"a = 1; a + 1", {1, "2"}, ""},
      {"Length[]; b = 1",
       {0, "CompoundExpression[Length[],Set[b,1]]"},
       LengthReport + ErrorAt("CompoundExpression[Length[],Set[b,1]]")},
      {"b", {1, "b"}, ""},
      {"If[True, x]", {1, "x"}, ""},
      {"If[False, x]", {1, "Null"}, ""},
      {"If[c, x]", {1, "If[c,x]"}, ""},
      {"If[c, x, y, a + 2]", {1, "3"}, ""},
      {"If[False, x, r = 3]", {1, "3"}, ""},
      {"If[True, a, b, c, d]", {1, "1"}, ""},
      {"If[x]", {0, "If[x]"}, "Error, User, If, Wrong number of arguments. (2-4 expected)\n" + ErrorAt("If[x]")},
      {"If[True, Length[]]", {0, "If[True,Length[]]"}, LengthReport + ErrorAt("If[True,Length[]]")},
  });
  // The then-branch runs at the caller's depth, the others one level deeper.
  ASSERT_EQ(Run("p := 1"), 1u);
  const uint32_t limit = ISP_RecursionLimit;
  ISP_RecursionLimit = 1;
  EXPECT_EQ(Eval("If[True, p]"), (Outcome{1, "1"}));
  EXPECT_EQ(Eval("If[False, 0, p]"), (Outcome{0, "If[False,0,p]"}));
  EXPECT_EQ(Eval("If[c, 0, 0, p]"), (Outcome{0, "If[c,0,0,p]"}));
  ISP_RecursionLimit = limit;
  const std::string limitReport = "Error, Administrator, Symbol, Recursion limit of 1 exceeded\n" + ErrorAt("p");
  EXPECT_EQ(Take(), limitReport + ErrorAt("If[False,0,p]") + limitReport + ErrorAt("If[c,0,0,p]"));
}

TEST_F(IspProgram, WhileEvaluatesFreshCopiesUntilTheConditionIsNotTrue) {
  const char *loop = "While[i < 10, i = i + 1; If[i < 8, 0, Length[]]]";
  const std::string written = "While[Less[i,10],CompoundExpression[Set[i,Plus[i,1]],If[Less[i,8],0,Length[]]]]";
  Steps({
      {"While[False]", {1, "Null"}, ""},
      {"While[]",
       {0, "While[]"},
       "Error, User, While, Wrong number of arguments. (1 or 2 expected)\n" + ErrorAt("While[]")},
      {"While[a, b, c]",
       {0, "While[a,b,c]"},
       "Error, User, While, Wrong number of arguments. (1 or 2 expected)\n" + ErrorAt("While[a,b,c]")},
      {"i = 0", {1, "0"}, ""},
      {"While[i < 5, i = i + 1]", {1, "Null"}, ""},
      {"i", {1, "5"}, ""},
      {"While[x]", {1, "Null"}, ""},  // neither True nor False ends it
      // A body that fails on the eighth round ends the loop; the While stands as it was written.
      {loop,
       {0, written},
       LengthReport + ErrorAt("If[False,0,Length[]]") + ErrorAt("CompoundExpression[8,If[False,0,Length[]]]") +
           ErrorAt(written)},
      {"i", {1, "8"}, ""},
      {"While[Length[]]", {0, "While[Length[]]"}, LengthReport + ErrorAt("While[Length[]]")},
  });
}

TEST_F(IspProgram, BlockLocalisesAndRestoresWhateverTheBodyDoes) {
  ASSERT_EQ(Run("x = 1"), 1u);
  const std::string noList = "Error, User, Block, List of atomic symbols expected as first argument.\n";
  Steps({
      {"Block[{z}, z]", {1, "Null"}, ""},
      {"Block[{x}, x = 5; x]", {1, "5"}, ""},
      {"x", {1, "1"}, ""},
      {"Block[{}, 1 + 2]", {1, "3"}, ""},
      {"Block[{x}, x = 2; Block[{x}, x = 3]; x]", {1, "2"}, ""},
      {"Block[{x}]",
       {0, "Block[List[x]]"},
       "Error, User, Block, Wrong number of arguments. (2 expected)\n" + ErrorAt("Block[List[x]]")},
      {"Block[x, x]", {0, "Block[x,x]"}, noList + ErrorAt("Block[x,x]")},
      {"Block[{x = 7}, x]", {0, "Block[List[Set[x,7]],x]"}, noList + ErrorAt("Block[List[Set[x,7]],x]")},
      {"Block[{x, y, 3}, x]", {0, "Block[List[x,y,3],x]"}, noList + ErrorAt("Block[List[x,y,3],x]")},
      {"Block[{x, True}, x]", {0, "Block[List[x,True],x]"}, noList + ErrorAt("Block[List[x,True],x]")},
      // A failing body: every listed symbol is as it was.
      {"Block[{x, y}, x = 7; y = 8; Length[]]",
       {0, "Block[List[x,y],CompoundExpression[7,8,Length[]]]"},
       LengthReport + ErrorAt("CompoundExpression[7,8,Length[]]") +
           ErrorAt("Block[List[x,y],CompoundExpression[7,8,Length[]]]")},
      // A name listed twice gets back what it had, or nothing.
      {"Block[{x, x}, x = 9]", {1, "9"}, ""},
      {"Block[{w, w}, w = 9]", {1, "9"}, ""},
  });
  EXPECT_EQ(Stored(global, "x"), "1");
  EXPECT_EQ(Stored(global, "y"), "<none>");
  EXPECT_EQ(Stored(global, "z"), "<none>");
  EXPECT_EQ(Stored(global, "w"), "<none>");
  EXPECT_EQ(Occurrences(global, "x"), 1u);
  EXPECT_TRUE(LockFree(global));
}

TEST_F(IspProgram, BlockWorksInTheDefinitionsOfItsOwnContext) {
  ASSERT_EQ(Run("x = 1"), 1u);
  // A name defined only in the parent is localised in the object's own store ...
  EXPECT_EQ(Eval("Block[{x}, x = 4; x]", object), (Outcome{1, "4"}));
  EXPECT_EQ(Stored(global, "x"), "1");
  EXPECT_EQ(Stored(object, "x"), "<none>");
  EXPECT_EQ(Eval("x", object), (Outcome{1, "1"}));
  EXPECT_TRUE(LockFree(object));
  // ... and a context of another machine is refused.
  OBJSYS_ObjectIdClass remote = object;
  remote.driver = 1;
  EXPECT_EQ(Eval("Block[{x}, x]", remote), (Outcome{0, "Block[List[x],x]"}));
  EXPECT_EQ(Take(), "Error, User, Block, Only local contexts are supported yet.\n" + ErrorAt("Block[List[x],x]"));
}

}  // namespace
}  // namespace isp_eval
