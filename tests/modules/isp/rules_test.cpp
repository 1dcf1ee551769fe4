// Tests of rule application: ReplaceAll's top-down pass, the three rule kinds, ReplaceRepeated's passes and their
// bound, ReplaceList's order and runs, malformed rule lists, runs that cannot stand where one expression must.
#include <string>

#include "eval_test.h"

namespace isp_eval {
namespace {

class IspRules : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
const std::string NotRules = "Error, User, Replace, Only rules must be given to replace.\n";
const std::string RuleCount = "Error, User, Rule, Wrong number of arguments. (2 expected)\n";

TEST_F(IspRules, ReplaceAllIsOneTopDownPass) {
  Steps({
      {"ReplaceAll[f[a, b], {a -> 1}]", {1, "f[1,b]"}, ""},
      {"ReplaceAll[f[a], {f -> g}]", {1, "g[a]"}, ""},
      // The first rule that matches wins, and its replacement is not entered.
      {"ReplaceAll[f[a], {f[x:_] :> g[x], a -> 1}]", {1, "g[a]"}, ""},
      {"ReplaceAll[x, {x -> 1, x -> 2}]", {1, "1"}, ""},
      {"ReplaceAll[f[a, g[a]], {g[x:_] -> h[x]}]", {1, "f[a,h[a]]"}, ""},
      {"ReplaceAll[5, {Integer -> Real}]", {1, "0.000000"}, ""},  // the head of an atom is visited too
      {"ReplaceAll[f[a], {}]", {1, "f[a]"}, ""},
      // A rule given without a list is read as the list of its two sides.
      {"ReplaceAll[x, x -> 1]", {1, "x"}, NotRules},
      {"ReplaceAll[f[a], {a -> 1, 7}]", {1, "f[a]"}, NotRules},
      {"ReplaceAll[f[a], {f[x:_] -> x, 7}]", {1, "a"}, ""},  // rules are examined only as far as tried
      {"ReplaceAll[f[a], {Rule[a]}]", {1, "f[a]"}, RuleCount},
      {"ReplaceAll[f]",
       {0, "ReplaceAll[f]"},
       "Error, User, ReplaceAll, Wrong number of arguments. (2 expected)\n" + ErrorAt("ReplaceAll[f]")},
      // Delayed rules substitute without evaluating, evaluated ones evaluate the replacement.
      {"ReplaceAll[f[2], {f[x:_] :> x + 1}]", {1, "Plus[2,1]"}, ""},
      {"ReplaceAll[f[2], {f[x:_] --> x + 1}]", {1, "3"}, ""},
      {"ReplaceAll[f[2], {f[x:_] -> x + 1}]", {1, "Plus[1,2]"}, ""},  // put in order with the rule, not added after
      {"r = {a -> 1}", {1, "List[Rule[a,1]]"}, ""},
      {"ReplaceAll[{a, b, a}, r]", {1, "List[1,b,1]"}, ""},
  });
}

TEST_F(IspRules, RunsInArgumentListsSplicedAndPassedOver) {
  Steps({
      {"ReplaceAll[h[f[1, 2], 3], {f[x:__] :> x}]", {1, "h[1,2,3]"}, ""},
      {"ReplaceAll[h[f[], 3], {f[x:___] :> x}]", {1, "h[3]"}, ""},
      // The copies of a run are not visited again in the same pass.
      {"ReplaceAll[h[f[1, 2]], {f[x:__] :> x, 2 -> 3}]", {1, "h[1,2]"}, ""},
      {"ReplaceAll[h[f[1, 2], 2], {f[x:__] :> x, 2 -> 3}]", {1, "h[1,2,3]"}, ""},
      // Where one expression must stand (the whole expression, a head) a run of another length is
      // refused and the place kept.
      {"ReplaceAll[f[], {f[x:___] :> x}]",
       {1, "f[]"},
       "Error, User, Replace, A sequence of 0 expressions cannot replace one expression.\n"},
      {"ReplaceAll[f[1, 2], {f[x:__] :> x}]",
       {1, "f[1,2]"},
       "Error, User, Replace, A sequence of 2 expressions cannot replace one expression.\n"},
      {"ReplaceAll[g[1, 2][a], {g[x:__] :> x}]",
       {1, "g[1,2][a]"},
       "Error, User, Replace, A sequence of 2 expressions cannot replace one expression.\n"},
      // A name bound to a run of other than one cannot become a head.
      {"ReplaceAll[h[1, 2], {h[x:___] :> x[0]}]",
       {1, "h[1,2]"},
       "Error, User, Pattern, A sequence of 2 expressions cannot stand as a head.\n"},
  });
}

TEST_F(IspRules, ReplaceRepeatedPassesUntilNothingChangesWithinItsBound) {
  Steps({
      {"ReplaceRepeated[f[f[f[a]]], {f[x:_] :> x}]", {1, "a"}, ""},
      {"ReplaceRepeated[x, {x -> x}]", {1, "x"}, ""},
      {"ReplaceRepeated[{3}, {{n:_Integer} --> If[0 < n, {n + -1}, done]}]", {1, "done"}, ""},
      {"ReplaceRepeated[a]",
       {0, "ReplaceRepeated[a]"},
       "Error, User, ReplaceRepeated, Wrong number of arguments. (2 expected)\n" + ErrorAt("ReplaceRepeated[a]")},
  });
  // Rules that keep changing the expression end after the bound, and the call fails showing how
  // far it went.
  const Outcome endless = Eval("ReplaceRepeated[x, {x -> g[x]}]");
  EXPECT_EQ(endless.ok, 0u);
  EXPECT_EQ(endless.text.compare(0, 22, "ReplaceRepeated[g[g[g["), 0) << endless.text.substr(0, 40);
  const std::string report = Take();
  const std::string bound = "Error, User, ReplaceRepeated, Rules still change the expression after 4096 passes.\n";
  EXPECT_EQ(report.compare(0, bound.size(), bound), 0) << report.substr(0, 120);
}

TEST_F(IspRules, ReplaceListGivesEveryMatchOfTheWholeExpressionInOrder) {
  Steps({
      {"ReplaceList[f[a, b, c], {f[x:__, y:__] :> g[{x}, {y}]}]",
       {1, "List[g[List[a],List[b,c]],g[List[a,b],List[c]]]"},
       ""},
      // The rule list that follows the subject never joins its run.
      {"ReplaceList[a, {x:__ :> {x}}]", {1, "List[List[a]]"}, ""},
      {"ReplaceList[x, {}]", {1, "List[]"}, ""},
      {"ReplaceList[x, {f[x, 1]}]", {1, "List[1]"}, ""},  // any call with two arguments serves as a rule
      {"ReplaceList[f[1], {f[x:_] -> x, f[y:_] --> y + 1, g[_] -> 0}]", {1, "List[1,2]"}, ""},
      // A result that is a run is kept whole; an empty one adds nothing.
      {"ReplaceList[f[a, b], {f[x:__] :> x}]", {1, "List[a,b]"}, ""},
      {"ReplaceList[f[a], {f[x:___, y:___] :> x}]", {1, "List[a]"}, ""},
      {"ReplaceList[f[a], {f[x:_] -> x, g[1]}]",
       {0, "ReplaceList[f[a],List[Rule[f[Pattern[x,Blank[]]],x],g[1]]]"},
       RuleCount + ErrorAt("ReplaceList[f[a],List[Rule[f[Pattern[x,Blank[]]],x],g[1]]]")},
      {"ReplaceList[a]",
       {0, "ReplaceList[a]"},
       "Error, User, ReplaceList, Wrong number of arguments. (2 expected)\n" + ErrorAt("ReplaceList[a]")},
  });
}

TEST_F(IspRules, EvaluatedReplacementsAndTestsStopAtTheRecursionLimit) {
  // A replacement that applies its own rules again: bounded by the recursion limit, not by the
  // native stack.
  ASSERT_EQ(Run("r = {x --> ReplaceAll[x, r]}"), 1u);
  const uint32_t limit = ISP_RecursionLimit;
  ISP_RecursionLimit = 16;
  Eval("ReplaceAll[x, r]");
  const std::string report = Take();
  EXPECT_NE(report.find("Error, Administrator, RuleEvaluated, Recursion limit of 16 exceeded\n"), std::string::npos)
      << report.substr(0, 200);
  // The same through a condition that matches again.
  ASSERT_EQ(Run("p = Condition[y:_, MatchQ[y, p]]"), 1u);
  Eval("MatchQ[1, p]");
  EXPECT_NE(Take().find("Error, Administrator, Condition, Recursion limit of 16 exceeded\n"), std::string::npos);
  ISP_RecursionLimit = limit;
}

}  // namespace
}  // namespace isp_eval
