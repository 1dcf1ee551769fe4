// Tests of Head, Part and Length: answers from stored values and from evaluated arguments, the reports of both
// ways with the lock free afterwards, and Length read from a stored value.
#include "eval_test.h"

namespace isp_eval {
namespace {

class IspExpression : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }

TEST_F(IspExpression, HeadPartAndLengthAnswer) {
  Steps({
      {"x = {1, 2, 3}", {1, "List[1,2,3]"}, ""},
      {"Part[x, 2]", {1, "2"}, ""},
      {"Part[x, 0]", {1, "List"}, ""},
      {"Part[x]", {1, "List[1,2,3]"}, ""},
      {"Part[{1, 2, 3}, 2]", {1, "2"}, ""},
      {"Part[f[a, b], 0]", {1, "f"}, ""},
      {"Part[f[a, g[b, c]], 2, 1]", {1, "b"}, ""},
      {"n = {{1, 2}, 3}", {1, "List[List[1,2],3]"}, ""},
      {"Part[n, 1, 2]", {1, "2"}, ""},
      {"Part[Part[n, 1], 1]", {1, "1"}, ""},
      {"Head[Part[n, 1]]", {1, "List"}, ""},
      {"Head[5]", {1, "Integer"}, ""},
      {"Head[\"a\"]", {1, "String"}, ""},
      {"Head[y]", {1, "Symbol"}, ""},
      {"Head[f[1]]", {1, "f"}, ""},
      {"Head[x]", {1, "List"}, ""},
      {"g2 = g[1]", {1, "g[1]"}, ""},
      {"Head[g2]", {1, "g"}, ""},
      // A delayed value is evaluated, not located.
      {"d := {1, 2}", {1, "List[1,2]"}, ""},
      {"Head[d]", {1, "List"}, ""},
      {"Part[d, 2]", {1, "2"}, ""},
      {"Length[{1, 2, 3}]", {1, "3"}, ""},
      {"Length[5]", {1, "0"}, ""},
      {"Length[f[]]", {1, "0"}, ""},
      {"Length[{1}, {2, 3}]", {1, "1"}, ""},
      {"Length[x]", {1, "3"}, ""},
      {"Length[d]", {1, "2"}, ""},
      {"Length[z]", {1, "0"}, ""},
  });
  // Stored values are read, never changed; an object context reads the global ones.
  EXPECT_EQ(Stored(global, "x"), "List[1,2,3]");
  EXPECT_EQ(Stored(global, "n"), "List[List[1,2],3]");
  EXPECT_EQ(Eval("Part[x, 3]", object), (Outcome{1, "3"}));
  EXPECT_EQ(Eval("Length[x]", object), (Outcome{1, "3"}));
  // Length's Integer carries Numeric and Constant, read from the store or not.
  for (const char *text : {"Length[x]", "Length[{1}]"}) {
    ISP_Expression *e = Parse(text);
    ASSERT_EQ(ISP_EvaluateDef(e, &global, 0), 1u);
    EXPECT_EQ(e->Flags, ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned) << text;
    ISP_FreeExpressionDefine(e);
  }
}

TEST_F(IspExpression, EveryReportOfHeadPartAndLengthLeavesTheLockFree) {
  ASSERT_EQ(Run("x = {1, 2, 3}"), 1u);
  const struct {
    const char *text;
    const char *printed;  // the call as it stands afterwards
    std::string report;
  } cases[] = {
      {"Part[x, 5]", "Part[List[1,2,3],5]",
       "Error, User, LPart, Part 5 does not exist.\nError, User, Part, Part 5 does not exist.\n"},
      {"Part[x, -1]", "Part[List[1,2,3],-1]",
       "Error, User, LPart, Part -1 does not exist.\nError, User, Part, Part -1 does not exist.\n"},
      {"Part[x, 1, 1]", "Part[List[1,2,3],1,1]",
       "Error, User, LPart, Part 1 does not exist.\nError, User, Part, Part 1 does not exist.\n"},
      {"Part[x, \"a\"]", "Part[List[1,2,3],\"a\"]",
       "Error, User, Part, Integer expected.\nError, User, Part, Integer expected.\n"},
      {"Part[]", "Part[]",
       "Error, User, LPart, Wrong number of arguments. (at least 2 expected)\n"
       "Error, User, Part, Wrong number of arguments. (at least 1 expected)\n"},
      {"Part[{1, 2, 3}, -1]", "Part[List[1,2,3],-1]", "Error, User, Part, Part -1 does not exist.\n"},
      {"Part[5, 1]", "Part[5,1]", "Error, User, Part, Part 1 does not exist.\n"},
      {"Head[]", "Head[]",
       "Error, User, LHead, Wrong number of arguments. (1 expected)\n"
       "Error, User, Head, Wrong number of arguments. (1 expected)\n"},
      {"Length[]", "Length[]", "Error, User, Length, Wrong number of arguments. (1 expected)\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Eval(c.text), (Outcome{0, c.printed})) << c.text;
    EXPECT_EQ(Take(), c.report + ErrorAt(c.printed)) << c.text;
    EXPECT_TRUE(LockFree(global)) << c.text;
  }
  EXPECT_EQ(Stored(global, "x"), "List[1,2,3]");
}

TEST_F(IspExpression, PartAndHeadEvaluateTheirIndicesOnce) {
  ASSERT_EQ(Run("x = {a, {b, c}, {g, h}, {k}}; n = 0"), 1u);
  EXPECT_EQ(Eval("Part[x, n = n + 1]"), (Outcome{1, "a"}));
  // The outer index is evaluated first (with the arguments), then the inner one (with the target).
  EXPECT_EQ(Eval("Part[Part[x, n = n + 1], n = n + 1]"), (Outcome{1, "h"}));
  EXPECT_EQ(Eval("Head[Part[x, n = n + 1]]"), (Outcome{1, "List"}));
  EXPECT_EQ(Eval("n"), (Outcome{1, "4"}));
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace isp_eval
