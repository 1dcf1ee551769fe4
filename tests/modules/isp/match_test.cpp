// Tests of pattern matching: MatchQ over every construct, the order of the search, names bound to runs, malformed
// constructs, the bounded choice stack, structural identity and the substitution of bindings into heads.
#include "modules/isp/evaluate/program/match.h"

#include <functional>
#include <string>

#include "eval_test.h"

namespace isp_eval {
namespace {

class IspMatch : public IspEvalTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }

TEST_F(IspMatch, MatchQAnswersForEveryConstruct) {
  ASSERT_EQ(Run("y = 7"), 1u);
  const struct {
    const char *text;
    const char *answer;
  } cases[] = {
      {"MatchQ[{}, {__}]", "False"},
      {"MatchQ[{}, {___}]", "True"},
      {"MatchQ[{}, {RepeatedNull[a]}]", "True"},
      {"MatchQ[{a, a, a}, {Repeated[a]}]", "True"},
      {"MatchQ[{a, b}, {Repeated[a]}]", "False"},
      {"MatchQ[f[a, a], f[x:_, x:_]]", "True"},
      {"MatchQ[f[a, b], f[x:_, x:_]]", "False"},
      // A name bound to a run matches again only a run of the same length and identical elements.
      {"MatchQ[f[a, b, a, b], f[x:__, x:__]]", "True"},
      {"MatchQ[f[a, b, a], f[x:__, x:__]]", "False"},
      {"MatchQ[5, _Integer]", "True"},
      {"MatchQ[5, _Real]", "False"},
      {"MatchQ[x, _Symbol]", "True"},
      {"MatchQ[\"s\", _String]", "True"},
      {"MatchQ[f[1, 2], f[__Integer]]", "True"},
      {"MatchQ[f[1, a], f[__Integer]]", "False"},
      {"MatchQ[f[1, 2], _f]", "True"},
      {"MatchQ[g[1][2], _[_][_]]", "True"},
      // Values of the context take part; a symbol with a value is no longer a symbol.
      {"MatchQ[y, _Integer]", "True"},
      // Identity of atoms: kinds differ, symbols of equal names are the same.
      {"MatchQ[1, 1.0]", "False"},
      {"MatchQ[1.5, 1.5]", "True"},
      {"MatchQ[f[a], f[a]]", "True"},
      // A top-level sequence never reaches past the subject.
      {"MatchQ[a, Condition[x:__, 1 < Length[{x}]]]", "False"},
      {"MatchQ[a, Condition[x:__, Length[{x}] < 2]]", "True"},
      // The whole subject must be consumed: zero repetitions of b are not a.
      {"MatchQ[a, RepeatedNull[b]]", "False"},
      {"MatchQ[a, ___]", "True"},
      {"MatchQ[Blank[], Verbatim[_]]", "True"},
      {"MatchQ[a, Verbatim[_]]", "False"},
      {"MatchQ[f[], f[Verbatim[a]]]", "False"},
      {"MatchQ[a, Alternatives[]]", "False"},
      {"MatchQ[f[1], f[x:_Integer | x:_String]]", "True"},
      {"MatchQ[f[\"s\"], f[x:_Integer | x:_String]]", "True"},
      {"MatchQ[f[a], f[x:_Integer | x:_String]]", "False"},
      // A pattern test on an empty run calls nothing: g is no function at all.
      {"MatchQ[{}, {PatternTest[x:___, g]}]", "True"},
      {"MatchQ[{1, 2}, {PatternTest[__, Function[0 < #1]]}]", "True"},
      {"MatchQ[{1, a}, {PatternTest[__, Function[0 < #1]]}]", "False"},
      // Conditions see the bindings written in; anything but True (an unevaluated Less) fails.
      {"MatchQ[5, Condition[x:_, 0 < x]]", "True"},
      {"MatchQ[0, Condition[x:_, 0 < x]]", "False"},
      {"MatchQ[a, Condition[x:_, 0 < x]]", "False"},
      {"MatchQ[f[a], HoldPattern[f[_]]]", "True"},
      // Sequences inside alternatives: the search ends once every alternative ran out of runs.
      {"MatchQ[f[a, c], f[__ | ___, d]]", "False"},
      {"MatchQ[f[a, c, d], f[__ | ___, d]]", "True"},
      // The choices inside a repeated pattern are searched for each repetition on its own.
      {"MatchQ[f[g[a, b], g[c]], f[Repeated[g[__]]]]", "True"},
      {"MatchQ[f[g[a, b], g[c]], f[Repeated[g[__, c]]]]", "False"},
      {"MatchQ[f[g[a, b, c], g[b, c]], f[Repeated[g[__, c]]]]", "True"},
      // A repetition that consumes nothing does not grow the run (the search ends).
      {"MatchQ[f[a], f[Repeated[___], b]]", "False"},
      {"MatchQ[f[a], f[RepeatedNull[___], a]]", "True"},
      {"MatchQ[f[a, b, c, b, c], f[a, Repeated[PatternTest[_, Function[MatchQ[#1, b | c]]]]]]", "True"},
      // Sequences inside a repetition get every split of the run, as an exhaustive search gives them.
      {"MatchQ[f[a], f[RepeatedNull[___]]]", "True"},
      {"MatchQ[f[a], f[Repeated[___]]]", "True"},
      {"MatchQ[f[a, b], f[Repeated[___], b]]", "True"},
      {"MatchQ[f[a, b], f[Repeated[Pattern[s, __]]]]", "True"},
      {"MatchQ[f[a, b, a, b], f[Repeated[Pattern[s, __]]]]", "True"},
      {"MatchQ[f[a, b, a], f[Repeated[Pattern[s, __]]]]", "True"},
      {"MatchQ[f[a, a, b], f[Repeated[Pattern[s, _]]]]", "False"},
      {"MatchQ[f[], f[Repeated[___]]]", "False"},  // Repeated needs an element to start at
      {"MatchQ[f[a, b, c], f[Repeated[__], c]]", "True"},
      {"MatchQ[f[a, b], f[Repeated[{__}]]]", "False"},
      // Choices nested in choices.
      {"MatchQ[f[g[a, b], g[a, b]], f[Repeated[g[x:__]]]]", "True"},
      {"MatchQ[f[g[a, b], g[a]], f[Repeated[g[x:__]]]]", "False"},
      {"MatchQ[f[a, b, c], f[x:__ | y:___, c]]", "True"},
      {"MatchQ[f[a, b, a, b, c], f[Repeated[x:__], c]]", "True"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Eval(c.text), (Outcome{1, c.answer})) << c.text;
    EXPECT_EQ(Take(), "") << c.text;
  }
  // MatchQ evaluates both arguments and ignores further ones; with one argument it fails.
  Steps({
      {"MatchQ[1 + 2, _Integer, extra]", {1, "True"}, ""},
      {"MatchQ[a]",
       {0, "MatchQ[a]"},
       "Error, User, MatchQ, Wrong number of arguments. (2 expected)\n" + ErrorAt("MatchQ[a]")},
  });
}

TEST_F(IspMatch, MalformedConstructsReportAndFailTheirAttempt) {
  const struct {
    const char *text;
    std::string report;
  } cases[] = {
      {"MatchQ[a, Pattern[]]", "Error, User, Pattern, Wrong number of arguments. (2 expected)\n"},
      {"MatchQ[a, Pattern[x]]", "Error, User, Pattern, Wrong number of arguments. (2 expected)\n"},
      {"MatchQ[a, Pattern[1, _]]", "Error, User, Pattern, First argument must be a symbol"},
      {"MatchQ[a, Condition[_]]", "Error, User, Condition, Wrong number of arguments. (2 expected)\n"},
      {"MatchQ[a, PatternTest[_]]", "Error, User, PatternTest, Wrong number of arguments. (2 expected)\n"},
      {"MatchQ[a, Repeated[]]", "Error, User, Repeated, Wrong number of arguments. (1 expected)\n"},
      {"MatchQ[a, RepeatedNull[]]", "Error, User, RepeatedNull, Wrong number of arguments. (1 expected)\n"},
      {"MatchQ[a, HoldPattern[]]", "Error, User, HoldPattern, Wrong number of arguments. (1 expected)\n"},
      {"MatchQ[a, Verbatim[]]", "Error, User, Verbatim, Wrong number of arguments. (1 expected)\n"},
      // Once per attempt that reaches it: the run of __ is a, then a, b.
      {"MatchQ[f[a, b], f[__, Repeated[]]]",
       "Error, User, Repeated, Wrong number of arguments. (1 expected)\n"
       "Error, User, Repeated, Wrong number of arguments. (1 expected)\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Eval(c.text), (Outcome{1, "False"})) << c.text;
    EXPECT_EQ(Take(), c.report) << c.text;
  }
}

// The search takes the shortest runs first, the last choice point varying fastest; ReplaceList
// shows every successful attempt in that order.
TEST_F(IspMatch, SearchOrderOfSequenceConstructs) {
  Steps({
      {"ReplaceList[f[a, b, c], {f[x:__, y:__] :> g[{x}, {y}]}]",
       {1, "List[g[List[a],List[b,c]],g[List[a,b],List[c]]]"},
       ""},
      {"ReplaceList[f[a, b], {f[x:___, y:___] :> g[{x}, {y}]}]",
       {1, "List[g[List[],List[a,b]],g[List[a],List[b]],g[List[a,b],List[]]]"},
       ""},
      {"ReplaceList[f[a, b, c], {f[x:__, y:__, z:__] :> {x}}]", {1, "List[List[a]]"}, ""},
      // Names inside a repeated pattern are bound in every attempt, replays included.
      {"ReplaceAll[f[a, a, b, c], {f[Repeated[x:_], y:__] :> {x, y}}]", {1, "List[a,a,b,c]"}, ""},
      {"ReplaceList[f[a, a, b], {f[Repeated[x:_], y:__] :> {{x}, {y}}}]",
       {1, "List[List[List[a],List[a,b]],List[List[a],List[b]]]"},
       ""},
  });
}

// Every split of n arguments among k sequence constructs, against what ReplaceList enumerates: the
// splits in the order of the search (lexicographic in the run lengths, the last varying fastest),
// each exactly once, whatever the mix of constructs.
TEST_F(IspMatch, SearchEnumeratesEverySplitOnceInOrder) {
  const char *constructs[] = {"__", "___", "Repeated[_]", "RepeatedNull[_]"};
  const uint32_t least[] = {1, 0, 1, 0};
  const char *names[] = {"p", "q", "r"};
  const char *elements[] = {"a", "b", "c", "u", "v"};  // e is a constant
  for (uint32_t k = 1; k <= 3; k++) {
    for (uint32_t mix = 0; mix < 4u * 4u * 4u; mix += k == 3 ? 1 : 5) {
      uint32_t kinds[3] = {mix % 4, mix / 4 % 4, mix / 16 % 4};
      for (uint32_t n = 0; n <= 5; n++) {
        std::string subject = "f[", pattern = "f[", right = "{";
        for (uint32_t i = 0; i < n; i++) subject += std::string(i ? ", " : "") + elements[i];
        for (uint32_t j = 0; j < k; j++) {
          pattern += std::string(j ? ", " : "") + names[j] + ":" + constructs[kinds[j]];
          right += std::string(j ? ", " : "") + "{" + names[j] + "}";
        }
        const std::string text = "ReplaceList[" + subject + "], {" + pattern + "] :> " + right + "}}]";
        // The expected splits: run lengths l1..lk with sum n, each at least its construct's least.
        std::string expected = "List[";
        uint32_t lengths[3] = {0, 0, 0}, count = 0;
        std::function<void(uint32_t, uint32_t)> split = [&](uint32_t j, uint32_t left) {
          if (j == k) {
            if (left) return;
            expected += count++ ? ",List[" : "List[";
            uint32_t at = 0;
            for (uint32_t m = 0; m < k; m++) {
              expected += m ? ",List[" : "List[";
              for (uint32_t e = 0; e < lengths[m]; e++) expected += std::string(e ? "," : "") + elements[at++];
              expected += "]";
            }
            expected += "]";
            return;
          }
          for (uint32_t l = least[kinds[j]]; l <= left; l++) {
            lengths[j] = l;
            split(j + 1, left - l);
          }
        };
        split(0, n);
        expected += "]";
        EXPECT_EQ(Eval(text.c_str()), (Outcome{1, expected})) << text;
        EXPECT_EQ(Take(), "") << text;
      }
    }
  }
}

TEST_F(IspMatch, ChoiceStackIsBoundedAndFullStacksFailCleanly) {
  auto sequences = [](int count) {
    std::string text = "MatchQ[f[], f[";
    for (int i = 0; i < count; i++) text += i ? ", ___" : "___";
    return text + "]]";
  };
  EXPECT_EQ(Eval(sequences(ISP_ChoiceLimit).c_str()), (Outcome{1, "True"}));
  EXPECT_EQ(Take(), "");
  const Outcome full = Eval(sequences(1100).c_str());
  EXPECT_EQ(full.ok, 0u);
  const std::string report = Take();
  const std::string limit = "Error, User, BlankNullSequence, Pattern needs more than 1024 choice points.\n";
  ASSERT_EQ(report.compare(0, limit.size(), limit), 0) << report.substr(0, 200);
  // One message, then the failed call; no further attempt.
  EXPECT_EQ(report.find("choice points", limit.size()), std::string::npos);
  EXPECT_EQ(report.compare(limit.size(), 26, "Error, User, Error at  Mat"), 0);
}

TEST_F(IspMatch, IdentityOfAtomsAndCompounds) {
  const uint64_t nan = 0xFFF8000000000000ull, otherNan = 0x7FF8000000000001ull;
  const struct {
    ISP_Expression *a, *b;
    uint32_t same;
  } cases[] = {
      {Int(1), Real(1.0), 0},
      {Real(1.5), Real(1.5), 1},
      {Real(0.0), Real(-0.0), 1},
      {RealBits(nan), Real(1.0), 0},
      {Real(2.0), RealBits(nan), 0},
      {RealBits(nan), RealBits(nan), 1},
      {RealBits(nan), RealBits(otherNan), 0},
      {Str("a"), Str("a"), 1},
      {Str("a"), Sym("a"), 0},
      {Sym("a"), Sym("a"), 1},
      {Call(Sym("f"), {Sym("a")}), Call(Sym("f"), {Sym("a")}), 1},
      {Call(Sym("f"), {Sym("a")}), Call(Sym("f"), {Sym("a"), Sym("b")}), 0},
      {Call(Sym("f"), {Sym("a"), Sym("b")}), Call(Sym("f"), {Sym("a")}), 0},
      {Call(Sym("f"), {Int(1)}), Call(Sym("g"), {Int(1)}), 0},
      {Call(ISP_IdList), Call(ISP_IdList), 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ISP_SameExpression(c.a, c.b), c.same) << Text(c.a) << " " << Text(c.b);
    EXPECT_EQ(ISP_SameExpression(c.b, c.a), c.same) << Text(c.b) << " " << Text(c.a);
    ISP_FreeExpressionDefine(c.a);
    ISP_FreeExpressionDefine(c.b);
  }
  // A NaN as an atom pattern is no longer equal to every Real.
  ISP_Expression *pattern = RealBits(nan), *subject = Real(3.0);
  EXPECT_EQ(ISP_MatchCase(subject, pattern, &global), 0u);
  ISP_FreeExpressionDefine(pattern);
  ISP_FreeExpressionDefine(subject);
}

TEST_F(IspMatch, SubstitutionSplicesRunsAndKeepsHeadsSingle) {
  // x bound to the empty run, y to a run of two, h to one expression.
  ISP_Expression *subject = Call(Sym("s"), {Sym("a"), Sym("b"), Sym("c")});
  ISP_BindingTable *bindings = ISP_CreateBindings();
  ASSERT_NE(bindings, nullptr);
  ISP_Expression *x = Sym("x"), *y = Sym("y"), *h = Sym("h");
  ISP_Expression *a = subject->Args, *c = a->Next->Next;
  ASSERT_EQ(ISP_AddBinding(bindings, x, {a, a}), 1u);
  ASSERT_EQ(ISP_AddBinding(bindings, y, {a, c}), 1u);
  ASSERT_EQ(ISP_AddBinding(bindings, h, {c, nullptr}), 1u);
  EXPECT_EQ(ISP_AddBinding(bindings, x, {c, nullptr}), 0u);  // bound once per attempt
  const struct {
    const char *text;
    uint32_t ok;
    const char *result;
    std::string report;
  } cases[] = {
      {"g[x, 1]", 1, "g[1]", ""},
      {"g[y]", 1, "g[a,b]", ""},
      {"g[x, y, x, q[y]]", 1, "g[a,b,q[a,b]]", ""},
      {"h[y][h]", 1, "c[a,b][c]", ""},
      {"x[1]", 0, "x[1]", "Error, User, Pattern, A sequence of 0 expressions cannot stand as a head.\n"},
      {"g[y[1]]", 0, "g[y[1]]", "Error, User, Pattern, A sequence of 2 expressions cannot stand as a head.\n"},
  };
  for (const auto &s : cases) {
    ISP_Expression *e = Parse(s.text);
    EXPECT_EQ(ISP_SubstituteBindings(&e, bindings), s.ok) << s.text;
    EXPECT_EQ(Take(), s.report) << s.text;
    EXPECT_EQ(TextOf(e), s.result) << s.text;
  }
  // At the top a bound symbol becomes its run: empty, or several linked to what followed.
  ISP_Expression *top = Parse("x");
  ISP_SubstituteBindings(&top, bindings);
  EXPECT_EQ(top, nullptr);
  top = Call(Sym("list"), {Sym("y"), Sym("z")});
  ISP_SubstituteBindings(&top->Args, bindings);
  EXPECT_EQ(TextOf(top), "list[a,b,z]");
  // The subject is untouched; copies are fresh.
  EXPECT_EQ(Text(subject), "s[a,b,c]");
  ISP_DestroyBindings(bindings);
  for (ISP_Expression *name : {x, y, h}) ISP_FreeExpressionDefine(name);
  ISP_FreeExpressionDefine(subject);
}

}  // namespace
}  // namespace isp_eval
