// Tests of pure functions: slots in the body form, names and patterns in the parameter form, the state of the call
// after each failure, the order of evaluation and the recursion limit with its message.
#include <string>

#include "eval_test.h"
#include "modules/isp/evaluate/program/match.h"

namespace isp_eval {
namespace {

class IspPureFunction : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }

TEST_F(IspPureFunction, BodyFormReplacesSlots) {
  const std::string noDepth = "Error, User, Slot, Part specification is longer than depth of object.\n";
  Steps({
      {"Function[#1][a, b]", {1, "a"}, ""},
      {"Function[{#2, #1}][a, b]", {1, "List[b,a]"}, ""},
      {"Function[#1 + #1][2]", {1, "4"}, ""},
      {"Function[#1[x]][g]", {1, "g[x]"}, ""},  // a slot in head position
      {"Function[#2][a]",
       {0, "Function[Slot[2]][a]"},
       "Error, User, Slot, Part 2 does not exist.\n" + ErrorAt("Function[Slot[2]][a]")},
      {"Function[#0][x]", {1, "Function[Slot[0]]"}, ""},
      {"Function[#0][]", {0, "Function[Slot[0]][]"}, noDepth + ErrorAt("Function[Slot[0]][]")},
      {"Function[#1][]", {0, "Function[Slot[1]][]"}, noDepth + ErrorAt("Function[Slot[1]][]")},
      {"Function[#][a]",
       {0, "Function[Slot[]][a]"},
       "Error, User, Slot, Wrong number of arguments. (1 expected)\n" + ErrorAt("Function[Slot[]][a]")},
      {"Function[Slot[x]][a]",
       {0, "Function[Slot[x]][a]"},
       "Error, User, Slot, Positive integer expected as argument.\n" + ErrorAt("Function[Slot[x]][a]")},
      {"Function[Function[#1]][a]", {1, "Function[Slot[1]]"}, ""},  // slots of a nested function stay
      {"Function[##1][a]", {1, "SlotSequence[1]"}, ""},
      {"Function[c][]", {1, "c"}, ""},
      // Function[] has neither body nor parameters: it fails before reading an argument.
      {"Function[][a]",
       {0, "Function[][a]"},
       "Error, User, Function, Wrong number of arguments. (1 or 2 expected)\n" + ErrorAt("Function[][a]")},
      // Held as a whole until applied.
      {"Function[1 + 2]", {1, "Function[Plus[1,2]]"}, ""},
      {"f = Function[#1 + 1]; f[2]", {1, "3"}, ""},
      {"Map[Function[{#1, #1}], {a, b}]", {1, "List[List[a,a],List[b,b]]"}, ""},
  });
  // Slot[-1]: negative numbers name no argument.
  ISP_Expression *call = Call(Call(ISP_IdFunction, {Call(ISP_IdSlot, {Int(-1)})}), {Sym("a")});
  EXPECT_EQ(ISP_EvaluateDef(call, &global, 0), 0u);
  EXPECT_EQ(TextOf(call), "Function[Slot[-1]][a]");
  EXPECT_EQ(Take(), "Error, User, Slot, Part -1 does not exist.\n" + ErrorAt("Function[Slot[-1]][a]"));
}

TEST_F(IspPureFunction, ParameterFormBindsNamesAndPatterns) {
  Steps({
      {"Function[{x}, x][1, 2]", {1, "1"}, ""},
      {"Function[{x, y}, {y, x}][1, 2]", {1, "List[2,1]"}, ""},
      {"Function[{}, c][1]", {1, "c"}, ""},
      {"Function[{x}, #1][a]", {1, "Slot[1]"}, ""},  // slots are replaced only in the body form
      {"Function[{x}, x + x][3]", {1, "6"}, ""},
      {"Function[{x}, Function[{x}, x]][1]", {1, "Function[List[1],1]"}, ""},  // no scoping
      {"Function[{x}, x[2]][g]", {1, "g[2]"}, ""},
      {"Function[{x}, x, extra][1]", {1, "1"}, ""},
      {"Function[{x:_Integer}, x + 1][2]", {1, "3"}, ""},
      {"Function[{x:__}, {x}][1, 2]", {1, "List[1,2]"}, ""},
      {"Function[{x:_, y:___}, {y}][1]", {1, "List[]"}, ""},
      // Failures leave the call as the list of its arguments.
      {"Function[{x, y}, x][1]",
       {0, "List[1]"},
       "Error, User, Function, Only 1 parameters given.\n" + ErrorAt("List[1]")},
      {"Function[x, x][1]",
       {0, "List[1]"},
       "Error, User, Function, Awaiting list of parameters as first argument.\n" + ErrorAt("List[1]")},
      {"Function[{x, x}, x][1, 2]", {0, "List[1,2]"}, ErrorAt("List[1,2]")},
      {"Function[{x:_Integer}, x][1.5]",
       {0, "List[1.500000]"},
       "Error, User, Function, Arguments do not match.\n" + ErrorAt("List[1.500000]")},
      // The body must stay one expression.
      {"Function[{y:_, x:___}, x][1]",
       {0, "List[1]"},
       "Error, User, Function, A sequence of 0 expressions cannot stand as the body.\n" + ErrorAt("List[1]")},
      {"Function[{x:__}, x][1, 2]",
       {0, "List[1,2]"},
       "Error, User, Function, A sequence of 2 expressions cannot stand as the body.\n" + ErrorAt("List[1,2]")},
  });
}

TEST_F(IspPureFunction, ArgumentsFirstThenTheBodyOnceOneLevelDeeper) {
  // The arguments are evaluated before the body, the body once after the substitution.
  Steps({
      {"n = 0", {1, "0"}, ""},
      {"Function[{x}, {x, n}][n = n + 1]", {1, "List[1,1]"}, ""},
      {"Function[{n = n + 1, #1}][5]", {1, "List[2,5]"}, ""},
      {"n", {1, "2"}, ""},
  });
  // A body that fails leaves the call holding it as far as it was evaluated.
  EXPECT_EQ(Eval("Function[{x}, {x, Length[]}][1]"), (Outcome{0, "List[1,Length[]]"}));
  EXPECT_EQ(Take(), "Error, User, Length, Wrong number of arguments. (1 expected)\n" + ErrorAt("Length[]") +
                        ErrorAt("List[1,Length[]]"));
}

TEST_F(IspPureFunction, RecursionLimitBoundsNestedApplications) {
  ASSERT_EQ(Run("g = Function[{n}, If[0 < n, g[n + -1], done]]"), 1u);
  // 1024 nested applications (depths 0 to 1023) are within the limit; one more is not.
  EXPECT_EQ(Eval("g[1023]"), (Outcome{1, "done"}));
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Eval("g[1024]").ok, 0u);
  const std::string report = Take();
  const std::string limit = "Error, Administrator, Function, Recursion limit of 1024 exceeded\n";
  ASSERT_EQ(report.compare(0, limit.size(), limit), 0) << report.substr(0, 200);
  // The limit is read at every application: a change holds at once.
  const uint32_t saved = ISP_RecursionLimit;
  ISP_RecursionLimit = 10;
  EXPECT_EQ(Eval("g[9]"), (Outcome{1, "done"}));
  EXPECT_EQ(Eval("g[10]").ok, 0u);
  EXPECT_EQ(Take().compare(0, 63, "Error, Administrator, Function, Recursion limit of 10 exceeded\n"), 0);
  ISP_RecursionLimit = saved;
  // A function that applies itself without end fails the same way instead of exhausting the stack.
  EXPECT_EQ(Eval("Function[#0[#1]][1]").ok, 0u);
  EXPECT_EQ(Take().compare(0, limit.size(), limit), 0);
}

TEST_F(IspPureFunction, SubstituteSlotsCopiesChainsAndSharesNothingWritable) {
  ISP_Expression *call = Parse("Function[#1][a, b]");
  ISP_Expression *chain = Parse("{#1, q[#2], #0}");
  ISP_Expression *copy = ISP_SubstituteSlots(chain->Args, call);
  ASSERT_NE(copy, nullptr);
  ISP_Expression *list = Call(ISP_IdList);
  list->Args = copy;
  EXPECT_EQ(TextOf(list), "List[a,q[b],Function[Slot[1]]]");
  ISP_Expression *missing = Parse("#3");
  EXPECT_EQ(ISP_SubstituteSlots(missing, call), nullptr);
  ISP_FreeExpressionDefine(missing);
  EXPECT_EQ(Take(), "Error, User, Slot, Part 3 does not exist.\n");
  EXPECT_EQ(Text(chain), "List[Slot[1],q[Slot[2]],Slot[0]]");
  ISP_FreeExpressionDefine(chain);
  ISP_FreeExpressionDefine(call);
}

}  // namespace
}  // namespace isp_eval
