// Tests of Apply, Map, Select, Cases, DeleteCases and Position: results, the atom and argument-count messages, the
// elements kept after a failing test, conditions in the caller's context, and walks over a list of 10^6 elements.
#include <string>

#include "eval_test.h"

namespace isp_eval {
namespace {

// The tests build calls in two ways: most are parsed from text and checked for result, success
// flag and printed report, while the long-list test builds its trees by hand and passes them to
// the evaluator directly. A call that fails stays in place with its arguments evaluated, so the
// expected text of a failure is the call itself, repeated in its "Error at" line.
class IspFunctional : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
// Only too few arguments give this report. The tables below also pass a third argument, as in
// Apply[f, {a}, extra], and expect it to be ignored.
std::string Count(const char *name) {
  return std::string("Error, User, ") + name + ", Wrong number of arguments. (2 expected)\n";
}

TEST_F(IspFunctional, ApplyAndMap) {
  // Apply swaps the head and keeps the arguments, so g[] becomes f[]. Map keeps the head and wraps
  // each element, so g[a] becomes g[f[a]]. Both need a nonatomic second argument; an undefined
  // symbol such as x counts as an atom, just as 5 does.
  Steps({
      {"Apply[f, {a, b}]", {1, "f[a,b]"}, ""},
      {"Apply[f, g[]]", {1, "f[]"}, ""},
      {"Apply[Plus, {1, 2, 3}]", {1, "6"}, ""},  // evaluated once more
      {"Apply[f, {a}, extra]", {1, "f[a]"}, ""},
      {"Apply[f, x]",
       {0, "Apply[f,x]"},
       "Error, User, Apply, Only nonatomic expressions can be applied to.\n" + ErrorAt("Apply[f,x]")},
      {"Apply[f, 5]",
       {0, "Apply[f,5]"},
       "Error, User, Apply, Only nonatomic expressions can be applied to.\n" + ErrorAt("Apply[f,5]")},
      {"Apply[f]", {0, "Apply[f]"}, Count("Apply") + ErrorAt("Apply[f]")},
      {"Map[f, {a, b}]", {1, "List[f[a],f[b]]"}, ""},
      {"Map[f, g[a]]", {1, "g[f[a]]"}, ""},
      {"Map[f, {}]", {1, "List[]"}, ""},
      {"Map[f, {a}, extra]", {1, "List[f[a]]"}, ""},
      {"Map[Function[#1 + 1], {1, 2}]", {1, "List[2,3]"}, ""},
      {"Map[Function[{x}, {x}], {a, b, c}]", {1, "List[List[a],List[b],List[c]]"}, ""},
      {"Map[f, 5]",
       {0, "Map[f,5]"},
       "Error, User, Map, Only nonatomic expressions can be mapped to.\n" + ErrorAt("Map[f,5]")},
      {"Map[f]", {0, "Map[f]"}, Count("Map") + ErrorAt("Map[f]")},
  });
}

TEST_F(IspFunctional, SelectKeepsWhatTheCriterionCallsTrue) {
  // Only the symbol True keeps an element. Function[1] therefore keeps none, and a is dropped from
  // {1, a, 2} because 0 < a stays unevaluated. The head survives the filtering: g[1, 0, 2] loses
  // 0, as 0 < 0 is False, and gives g[1,2].
  Steps({
      {"Select[{1, a, 2}, Function[0 < #1]]", {1, "List[1,2]"}, ""},
      {"Select[{a, b}, Function[1]]", {1, "List[]"}, ""},
      {"Select[{a, b}, Function[True]]", {1, "List[a,b]"}, ""},
      {"Select[{a, b}, crit]", {1, "List[]"}, ""},            // an unevaluated call is not True
      {"Select[{}, Function[Length[]]]", {1, "List[]"}, ""},  // nothing is evaluated for no element
      {"Select[g[1, 0, 2], Function[0 < #1]]", {1, "g[1,2]"}, ""},
      {"Select[5, crit]",
       {0, "Select[5,crit]"},
       "Error, User, Select, Nonatomic expression expected as first argument.\n" + ErrorAt("Select[5,crit]")},
      {"Select[{a}]", {0, "Select[List[a]]"}, Count("Select") + ErrorAt("Select[List[a]]")},
  });
  // A failing test fails Select at once: the elements before it are filtered, it and the ones after
  // it stay, and no element is lost.
  const char *failing = "Select[{0, 1, 2, 3}, Function[If[#1 < 2, #1 < 1, Length[]]]]";
  // 0 passes (0 < 1) and stays, 1 fails the test (1 < 1) and is removed, and 2 reaches Length[],
  // which fails. So 2 and the untested 3 remain behind 0.
  const std::string stands = "Select[List[0,2,3],Function[If[Less[Slot[1],2],Less[Slot[1],1],Length[]]]]";
  EXPECT_EQ(Eval(failing), (Outcome{0, stands}));
  // The lines run from the innermost call outwards. The If lines show the state at the failure:
  // the slot is already 2, the condition has become False, and the branch not taken, Less[2,1], is
  // still unevaluated.
  EXPECT_EQ(Take(), "Error, User, Length, Wrong number of arguments. (1 expected)\n" + ErrorAt("Length[]") +
                        ErrorAt("If[False,Less[2,1],Length[]]") + ErrorAt("If[False,Less[2,1],Length[]]") +
                        ErrorAt(stands));
}

TEST_F(IspFunctional, CasesDeleteCasesAndPosition) {
  // Cases and DeleteCases keep the head of their first argument, whereas Position answers with a
  // List of one-element index lists counted from 1. Only the elements themselves are tested: the a
  // inside f[a] gives no position.
  const struct {
    const char *text;
    const char *result;
  } goldens[] = {
      {"Cases[{1, a, 2}, _Integer]", "List[1,2]"},
      {"DeleteCases[{1, a, 2}, _Integer]", "List[a]"},
      {"Position[{1, a, 2}, _Integer]", "List[List[1],List[3]]"},
      {"Cases[g[1, a], _Integer]", "g[1]"},
      {"DeleteCases[g[1, a], _Integer]", "g[a]"},
      {"Position[g[1, a], _Integer]", "List[List[1]]"},
      {"Position[{a, b}, _Integer]", "List[]"},
      {"Position[{}, _]", "List[]"},
      {"Position[{a, f[a], a}, a]", "List[List[1],List[3]]"},
      {"Position[{f[1], f[a], g[2]}, f[_Integer] | g[_]]", "List[List[1],List[3]]"},
      // Bindings do not carry over from one element to the next.
      {"Cases[{1, 2}, x:_]", "List[1,2]"},
      {"Position[{1, 2}, x:__]", "List[List[1],List[2]]"},
      {"Cases[{f[a, a], f[a, b], f[b, b]}, f[x:_, x:_]]", "List[f[a,a],f[b,b]]"},
      {"Position[{f[a, a], f[a, b], f[b, b]}, f[x:_, x:_]]", "List[List[1],List[3]]"},
      {"Cases[{{}, {a}, {a, b}}, {___, b}]", "List[List[a,b]]"},
      {"Cases[{1, 2}, _, extra]", "List[1,2]"},
  };
  for (const auto &g : goldens) {
    EXPECT_EQ(Eval(g.text), (Outcome{1, g.result})) << g.text;
    EXPECT_EQ(Take(), "") << g.text;
  }
  // The pattern _ is printed as Blank[], the form in which the failed call holds it.
  Steps({
      {"Cases[a, _]",
       {0, "Cases[a,Blank[]]"},
       "Error, User, Cases, Nonatomic expression expected as first argument.\n" + ErrorAt("Cases[a,Blank[]]")},
      {"DeleteCases[1, _]",
       {0, "DeleteCases[1,Blank[]]"},
       "Error, User, DeleteCases, Nonatomic expression expected as first argument.\n" +
           ErrorAt("DeleteCases[1,Blank[]]")},
      {"Position[\"s\", _]",
       {0, "Position[\"s\",Blank[]]"},
       "Error, User, Position, Nonatomic expression expected as first argument.\n" +
           ErrorAt("Position[\"s\",Blank[]]")},
      {"Cases[{a}]", {0, "Cases[List[a]]"}, Count("Cases") + ErrorAt("Cases[List[a]]")},
      {"DeleteCases[{a}]", {0, "DeleteCases[List[a]]"}, Count("DeleteCases") + ErrorAt("DeleteCases[List[a]]")},
      {"Position[{a}]", {0, "Position[List[a]]"}, Count("Position") + ErrorAt("Position[List[a]]")},
  });
}

TEST_F(IspFunctional, ConditionsRunInTheCallersContext) {
  // No global limit exists, so this assignment goes into the object's own store. There 1 and 2
  // pass x < 3. In the global context limit stays a bare symbol, the comparison never becomes
  // True, and nothing matches.
  EXPECT_EQ(Eval("limit = 3", object), (Outcome{1, "3"}));
  const char *text = "Cases[{1, 2, 3, 4}, Condition[x:_, x < limit]]";
  EXPECT_EQ(Eval(text, object), (Outcome{1, "List[1,2]"}));
  EXPECT_EQ(Eval(text, global), (Outcome{1, "List[]"}));
  EXPECT_EQ(Eval("Position[{5, 1}, Condition[x:_, x < limit]]", object), (Outcome{1, "List[List[2]]"}));
  EXPECT_EQ(Take(), "");
}

// A list of 10^6 elements: every walk along it is a loop.
TEST_F(IspFunctional, LongListsAreWalkedWithoutRecursion) {
  constexpr int32_t n = 1000000;
  // Each call builds a fresh list that passes to the expression it is put into. Multiples of 3 are
  // negated, so it starts 0, 1, 2, -3, 4; the values 1, 2 and 4 searched for below occur once
  // each.
  auto longList = [] {
    ISP_Expression *list = ISP_CreateList();
    // Keeping the address of the last Next link makes each append constant work; walking from the
    // front every time would be quadratic in n.
    ISP_Expression **tail = &list->Args;
    for (int32_t i = 0; i < n; i++) {
      *tail = Int(i % 3 ? i : -i);
      tail = &(*tail)->Next;
    }
    return list;
  };
  auto lengthOf = [](const ISP_Expression *e) {
    uint32_t count = 0;
    for (const ISP_Expression *a = e->Args; a; a = a->Next) count++;
    return count;
  };
  // Evaluation rewrites the node in place, so the caller's pointer holds the result afterwards and
  // is still the one to free.
  auto evaluate = [this](ISP_Expression *e) {
    const uint32_t ok = ISP_EvaluateDef(e, &global, 0);
    EXPECT_EQ(Take(), "");
    return ok;
  };
  // Map[List, list]
  ISP_Expression *map = Call(ISP_IdMap, {ISP_DynamicExpressionDefine(Record(ISP_IdList)), longList()});
  ASSERT_EQ(evaluate(map), 1u);
  EXPECT_EQ(lengthOf(map), (uint32_t)n);
  EXPECT_EQ(Text(map->Args->Next), "List[1]");
  // ReplaceAll[h[list], {2 -> two}] walks every element.
  ISP_Expression *replace = Call(ISP_IdReplaceAll, {Call(Sym("h"), {map}), Parse("{2 -> two}")});
  // The mapped list is now an argument of h inside this call, so freeing replace releases it too
  // and map needs no free of its own.
  ASSERT_EQ(evaluate(replace), 1u);
  ASSERT_TRUE(ISP_HasHeadId(replace->Args, ISP_IdList));
  EXPECT_EQ(lengthOf(replace->Args), (uint32_t)n);
  // The third element was List[2], which shows that the rule reaches inside the elements.
  EXPECT_EQ(Text(replace->Args->Args->Next->Next), "List[two]");
  ISP_FreeExpressionDefine(replace);
  ISP_Expression *cases = Call(ISP_IdCases, {longList(), Parse("1 | 2 | 4")});
  ASSERT_EQ(evaluate(cases), 1u);
  EXPECT_EQ(Text(cases), "List[1,2,4]");
  ISP_FreeExpressionDefine(cases);
  ISP_Expression *position = Call(ISP_IdPosition, {longList(), Parse("2 | 4")});
  ASSERT_EQ(evaluate(position), 1u);
  // Value 2 is the third element and 4 the fifth, since the list begins with 0.
  EXPECT_EQ(Text(position), "List[List[3],List[5]]");
  ISP_FreeExpressionDefine(position);
  // A single sequence pattern has to span all n elements here.
  ISP_Expression *match = Call(ISP_IdMatchQ, {longList(), Parse("{__Integer}")});
  ASSERT_EQ(evaluate(match), 1u);
  EXPECT_EQ(Text(match), "True");
  ISP_FreeExpressionDefine(match);
  // The second list serves as a literal pattern, so the two separately built lists are compared
  // element by element to the end.
  ISP_Expression *same = Call(ISP_IdMatchQ, {longList(), longList()});
  ASSERT_EQ(evaluate(same), 1u);
  EXPECT_EQ(Text(same), "True");
  ISP_FreeExpressionDefine(same);
}

}  // namespace
}  // namespace isp_eval
