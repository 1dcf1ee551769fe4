// Held trees evaluated without their copy and stored Functions applied from a thread's cached form: values, flag
// words and reports are those of the evaluation from a copy, also while the definition changes under a cached form,
// on the same thread or another.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "library_test.h"
#include "modules/isp/evaluate/access.h"

namespace {

class IspQuick : public IspLibraryTest {
 protected:
  // Another thread evaluates change(k) in the global context for k = 0 .. 1,999 while this one
  // evaluates call there again and again (at least 200 times): the number of answers that right
  // refuses.
  uint32_t WrongWhileChanged(const std::function<const char *(uint32_t)> &change, const char *call,
                             const std::function<bool(const IspOutcome &)> &right) {
    std::atomic<bool> done{false};
    std::thread changer([&] {
      for (uint32_t k = 0; k < 2000; k++) {
        ISP_Expression *e = Parse(change(k));
        ISP_EvaluateDef(e, &global, 0);
        ISP_FreeExpressionDefine(e);
      }
      done = true;
    });
    uint32_t calls = 0, wrong = 0;
    while (!done.load() || calls < 200) {
      if (!right(Evaluate(call, global))) wrong++;
      calls++;
    }
    changer.join();
    return wrong;
  }
};

void ExpectSame(const IspOutcome &quick, const IspOutcome &copy, const std::string &what) {
  EXPECT_EQ(quick.ok, copy.ok) << what;
  EXPECT_EQ(quick.form, copy.form) << what;
  EXPECT_EQ(quick.flags, copy.flags) << what;
  EXPECT_EQ(quick.printed, copy.printed) << what;
}

TEST_F(IspQuick, StoredFunctionsGiveWhatTheirCopyGives) {
  // A call with number arguments runs from the cached form (or from one substituted copy when the
  // form gives up); the same call with an argument read from the delayed k takes the copy of the
  // whole definition. Both give the same value, flag word and reports. The rows run in order: a name
  // that a row leaves undefined is defined by none before it.
  struct Row {
    const char *define;
    const char *numbers;
    const char *k;
    const char *symbols;
  };
  const Row rows[] = {
      {"f = Function[{n}, If[n < 2, n, f[n - 1] + f[n - 2]]]", "f[12]", "12", "f[k]"},
      {"f = Function[{n}, n + 2147483647]", "f[1]", "1", "f[k]"},
      {"f = Function[{n}, n * 0.5 + 1]", "f[3]", "3", "f[k]"},
      {"f = Function[{n}, n]", "f[2.5]", "2.5", "f[k]"},
      {"f = Function[{n}, -n]", "f[4]", "4", "f[k]"},
      {"f = Function[{a, b}, If[a < b, a - b, b - a, 0]]", "f[1, 2.5]", "1", "f[k, 2.5]"},
      {"f = Function[{a, b}, If[a >= b, a, b]]", "f[1, 2]", "1", "f[k, 2]"},
      {"f = Function[{a, b}, If[a < b, 1]]", "f[2, 1]", "2", "f[k, 1]"},
      {"f = Function[{n}, n <= 3]", "f[3]", "3", "f[k]"},
      {"f = Function[{n}, If[n, 1, 2, 3]]", "f[5]", "5", "f[k]"},
      {"f = Function[{n}, n + y]", "f[1]", "1", "f[k]"},
      {"y = 2.5; f = Function[{n}, n + y]", "f[1]", "1", "f[k]"},
      {"y = \"a\"; f = Function[{n}, n + y]", "f[1]", "1", "f[k]"},
      {"f = Function[{n}, g[n] * 2]; g = Function[{m}, m - 1]", "f[4]", "4", "f[k]"},
      {"f = Function[{n}, g[n]]; g = Function[{m}, {m}]", "f[4]", "4", "f[k]"},
      {"f = Function[{a, b}, a + b]", "f[1]", "1", "f[k]"},
      {"f = Function[{n}, n + 1, 7]", "f[1]", "1", "f[k]"},
      {"f = Function[{n}, Function[{n}, n][n + 1]]", "f[1]", "1", "f[k]"},
      {"f = Function[{n}, f[n + 1]]", "f[1]", "1", "f[k]"},
      {"f := Function[{n}, n + 1]", "f[1]", "1", "f[k]"},
      {"y = 3; f = Function[{a, b}, a * b]", "f[y, y - 1]", "3", "f[k, k - 1]"},
      {"f = Function[{n}, n + 1]; SetAttributes[f, {HoldFirst, HoldRest}]", "f[1 + 1]", "1", "f[k + 1]"},
      {"f = Function[{n}, {n}]", "f[y]", "3", "f[k]"},
  };
  for (const Row &row : rows) {
    ASSERT_EQ(Evaluate(row.define, global).ok, 1u) << row.define;
    const IspOutcome quick = Evaluate(row.numbers, global);
    ASSERT_EQ(Evaluate((std::string("k := ") + row.k).c_str(), global).ok, 1u);
    const IspOutcome copy = Evaluate(row.symbols, global);
    ExpectSame(quick, copy, std::string(row.define) + " / " + row.numbers);
  }
  // The recursion limit is met at the same application either way.
  Evaluate("f = Function[{n}, f[n + 1]]", global);
  EXPECT_TRUE(Evaluate("f[1]", global).printed.starts_with(
      "Error, Administrator, Function, Recursion limit of 1024 exceeded\n"));
}

TEST_F(IspQuick, ACachedFormFollowsEveryChangeOfItsDefinition) {
  // Each step changes the definition that the form before it was made from: a new value, a part
  // changed in place, an attribute, the definition hidden by a Block and removed.
  RunTable({
      {"f = Function[{n}, n + 1]; f[1]", "2", NUMBER},
      {"f = Function[{n}, n * 10]; f[1]", "10", NUMBER},
      {"Part[f, 2, 2] = 5; f[1]", "5", NUMBER},
      {"Part[f, 2] = n + 2; f[1]", "3", NUMBER},
      {"Part[f, 1, 1] = m; f[1]", "Plus[2,n]", CALL},
      {"Part[f, 1, 1] = n; SetAttributes[f, {HoldFirst, HoldRest}]; f[1 + 1]", "4", NUMBER},
      {"Block[{f}, f = Function[{n}, -n]; f[3]]", "-3", NUMBER},
      {"Block[{f}, f[3]]", "Null[3]", CALL},
      {"f[3]", "5", NUMBER},
  });
}

TEST_F(IspQuick, AnotherThreadsChangesReachTheNextCall) {
  // One thread calls g[10] again and again while another gives g other values, in place and
  // whole. Every call gives a value that one of g's definitions gives; under the sanitisers a
  // form read after its definition went fails the run.
  ASSERT_EQ(Run("g = Function[{n}, n + 1]; h = Function[{n}, If[n < 1, 0, g[n] + h[n - 1]]]"), 1u);
  const uint32_t wrong = WrongWhileChanged(
      [](uint32_t k) {
        return k % 3 == 0 ? "g = Function[{n}, n * 2]" : k % 3 == 1 ? "Part[g, 2, 2] = 3" : "g = Function[{n}, n + 1]";
      },
      "g[10]",
      [](const IspOutcome &o) { return o.form == "11" || o.form == "20" || o.form == "13" || o.form == "30"; });
  EXPECT_EQ(wrong, 0u);
  // A recursion through a changing function ends with a number.
  EXPECT_EQ(Evaluate("g = Function[{n}, n + 1]; h[20]", global).form, "230");
  EXPECT_EQ(Take(), "");
}

TEST_F(IspQuick, ACallInsideAFormFollowsEveryChangeOfTheFunctionItCalls) {
  // The forms of h and k call g and keep what they found for it from one evaluation to the next.
  // Each step changes g (in place, by a new value, hidden by a Block, cut off by Local, defined
  // again in the object's context) or evaluates from another context, and the call gives what g
  // is now.
  ASSERT_EQ(Evaluate("g = Function[{n}, n + 1]; h = Function[{n}, If[n < 1, 0, g[n] + h[n - 1]]]", global).ok, 1u);
  ASSERT_EQ(Evaluate("k = Function[{n}, If[n < 1, 0, g[n] + k[n - 1]]]", object).ok, 1u);
  struct Row {
    const OBJSYS_ObjectIdClass *context;
    const char *text;
    const char *form;
  };
  const Row rows[] = {
      {&global, "h[3]", "9"},
      {&global, "Part[g, 2, 2] = 5; h[3]", "21"},
      {&global, "h[3]", "21"},
      {&global, "Part[g, 2] = n * 2; h[3]", "12"},
      {&global, "g = Function[{n}, -n]; h[3]", "-6"},
      {&global, "Block[{g}, g = Function[{n}, n * n]; h[3]]", "14"},
      {&global, "h[3]", "-6"},
      {&object, "k[3]", "-6"},
      {&object, "Local[k[3]]", "Plus[g[3],Plus[g[2],Plus[g[1]]]]"},
      {&object, "k[3]", "-6"},
      {&object, "Local[g = Function[{n}, 10]]; {h[3], k[3]}", "List[30,30]"},
      {&global, "h[3]", "-6"},
      {&global, "Part[g, 2] = n - 5; h[3]", "-9"},
      {&object, "{h[3], k[3]}", "List[30,30]"},
      {&object, "Local[Part[g, 2] = n * 2]; {h[3], k[3]}", "List[12,12]"},
      {&global, "h[3]", "-9"},
  };
  for (const Row &row : rows) {
    const IspOutcome o = Evaluate(row.text, *row.context);
    EXPECT_EQ(o.form, row.form) << row.text;
    EXPECT_EQ(o.printed, "") << row.text;
  }
  // Another thread changes g in place while h[20] runs again and again here: every call of g gives
  // what g then is (n + 1 or n + 3), and once the other thread is done, what it last made of g.
  ASSERT_EQ(Evaluate("g = Function[{n}, n + 1]", global).ok, 1u);
  const uint32_t wrong =
      WrongWhileChanged([](uint32_t k) { return k % 2 ? "Part[g, 2, 2] = 3" : "Part[g, 2, 2] = 1"; }, "h[20]",
                        [](const IspOutcome &o) {
                          const int value = std::atoi(o.form.c_str());
                          return o.flags == NUMBER && value >= 230 && value <= 270 && value % 2 == 0;
                        });
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Evaluate("h[20]", global).form, "270");
  EXPECT_EQ(Take(), "");
}

TEST_F(IspQuick, WhileGivesWhatItsCopiedBodyGives) {
  // The loop's condition and body run straight from the held tree; wrapped in a compound, the
  // body is evaluated from a copy, its assignments the ordinary way; at the user level nothing
  // runs quick. The values, flag words and attributes afterwards are the same (but for the mark
  // that the user level gives what it stores).
  struct Row {
    const char *setup;
    const char *condition;
    const char *body;
  };
  const Row rows[] = {
      {"x = 2147483640; y = 0", "x > 0", "x = x + 3"},
      {"x = 0; y = 0", "x < 2.5", "x = x + 0.75"},
      {"x = 1.5; y = 0", "y < 4", "y = y - x * -1"},
      {"x = 1; y = 300", "x < y", "x = x * 2"},
      {"x = 0; y = 3.0; k := 3", "x < k", "x = x + 1"},
      {"x = 0; y = 3.0", "x < y", "x = x + 1"},
      {"x = 1; y = 0", "y < 5", "y = y + 1; x = x * 2"},
      {"x = {}; y = 0", "y < 3", "PrependTo[x, y]; y = y + 1"},
      {"x = 0; y = 0", "y < 3", "y = y + 1; x = x + y; Null"},
      {"x = 0; y = 0", "y < 3", "y = y + 1; x = {x}"},
      {"x = 1; y = 0; f = Function[{n}, n * 2]", "y < 4", "y = y + 1; x = x + f[y]"},
      {"x = 0; y = 0; f = Function[{n}, If[n < 2, n, f[n - 1] + f[n - 2]]]", "f[y] < 20", "y = y + 1; x = f[y]"},
      {"x = 0; y = 0; f = Function[{n}, {n}]", "y < 2", "y = y + 1; x = f[y]"},
      {"x = 0; y = 0; SetAttributes[x, {Listable}]", "x <= 3", "x = x + 1"},
      // Assignments whose value reads only their own target.
      {"x := 1; y = 0", "y < 2", "y = y + 1; x = x + 1"},
      {"x = 2; y = 0", "y < 3", "y = y + 1; x = x * x - x"},
      {"x = 3; y = 0", "y < 3", "y = y + 1; x = -x + 0.5"},
  };
  for (const Row &row : rows) {
    std::string outcomes[3];
    for (int variant = 0; variant < 3; variant++) {
      ASSERT_EQ(Evaluate(row.setup, object).ok, 1u) << row.setup;
      const std::string loop =
          std::string("While[") + row.condition + ", " +
          (variant == 1 ? std::string("CompoundExpression[") + row.body + "]" : std::string(row.body)) + "]";
      IspOutcome o;
      if (variant == 2) {
        ISP_EvaluationLevelScope level(OBJSYS_LevelUser, &object);
        o = Evaluate(loop.c_str(), object);
      } else {
        o = Evaluate(loop.c_str(), object);
      }
      const IspOutcome x = Evaluate("x", object), y = Evaluate("y", object);
      const IspOutcome attributes = Evaluate("Attributes[x]", object);
      outcomes[variant] =
          std::to_string(o.ok) + " " + o.form + " " + o.printed + " " + x.form + " " + y.form + " " + attributes.form;
      if (variant < 2) outcomes[variant] += " " + std::to_string(x.flags) + " " + std::to_string(y.flags);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << row.body;
    EXPECT_EQ(outcomes[0].substr(0, outcomes[2].size()), outcomes[2]) << row.body;
  }
  // A body whose step fails is reported as the evaluation of its whole copy reports it (that is
  // what evaluation at the user level, with no quick forms, does): the steps before as their
  // values, the failed one as it stands, the rest as written.
  for (const char *body : {"v = v + 1; Length[]; u = 2", "u = {v}; v = v + 1; Length[]", "Length[]; v = 5"}) {
    std::string printed[2];
    for (int user = 0; user < 2; user++) {
      ASSERT_EQ(Evaluate("u = 0; v = 0", object).ok, 1u);
      const std::string loop = std::string("While[v < 3, ") + body + "]";
      IspOutcome o;
      if (user) {
        ISP_EvaluationLevelScope level(OBJSYS_LevelUser, &object);
        o = Evaluate(loop.c_str(), object);
      } else {
        o = Evaluate(loop.c_str(), object);
      }
      printed[user] = std::to_string(o.ok) + " " + o.form + " " + o.printed + " " + Evaluate("{u, v}", object).form;
    }
    EXPECT_EQ(printed[0], printed[1]) << body;
  }
  ASSERT_EQ(Evaluate("u = 0; v = 0", object).ok, 1u);
  EXPECT_EQ(Evaluate("While[v < 3, v = v + 1; Length[]; u = 2]", object).printed,
            "Error, User, Length, Wrong number of arguments. (1 expected)\n"
            "Error, User, Error at  Length[] .\n"
            "Error, User, Error at  CompoundExpression[1,Length[],Set[u,2]] .\n"
            "Error, User, Error at  While[Less[v,3],CompoundExpression[Set[v,Plus[v,1]],Length[],Set[u,2]]] .\n");
  // A protected target is refused as the assignment refuses it.
  Evaluate("p = 0; SetAttributes[p, {Protected}]", global);
  const IspOutcome refused = Evaluate("While[p < 1, p = p + 1]", global);
  EXPECT_EQ(refused.ok, 0u);
  EXPECT_TRUE(refused.printed.starts_with("Error, User, LeftSymbol, The protected symbol p cannot be modified.\n"))
      << refused.printed;
}

}  // namespace
