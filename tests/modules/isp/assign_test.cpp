// Tests of Set and SetDelayed and of the targets they assign to: symbols, parts, heads and other contexts, their
// reports with the lock free afterwards, the attributes a definition keeps, and assignments from several threads.
#include "modules/isp/evaluate/assign/assign.h"

#include <thread>
#include <vector>

#include "eval_test.h"

namespace isp_eval {
namespace {

class IspAssign : public IspEvalTest {
 protected:
  std::string ObjectText(const OBJSYS_ObjectIdClass &id) {
    return "Object[" + std::to_string(id.driver) + ", 0.0, " + std::to_string((int32_t)id.handle) + "]";
  }
};

const std::string OnlyLeft = "Error, User, Set, Only left expressions can be assigned to.\n";
std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }

TEST_F(IspAssign, SetAndSetDelayedDefineAndChange) {
  Steps({
      {"Set[x]", {0, "Set[x]"}, "Error, User, Set, Wrong number of arguments. (2 expected)\n" + ErrorAt("Set[x]")},
      {"SetDelayed[x]",
       {0, "SetDelayed[x]"},
       "Error, User, SetDelayed, Wrong number of arguments. (2 expected)\n" + ErrorAt("SetDelayed[x]")},
      {"Set[x, 1, 2]", {1, "1"}, ""},
      {"x", {1, "1"}, ""},
      {"f[a] = 1", {0, "Set[f[a],1]"}, OnlyLeft + ErrorAt("Set[f[a],1]")},
      {"f[a] := 1", {0, "SetDelayed[f[a],1]"}, ErrorAt("SetDelayed[f[a],1]")},
      {"True = 1", {0, "Set[True,1]"}, OnlyLeft + ErrorAt("Set[True,1]")},
      {"f", {1, "f"}, ""},
      {"y := a + b", {1, "Plus[a,b]"}, ""},
      {"a = 1", {1, "1"}, ""},
      {"b = 2", {1, "2"}, ""},
      {"y", {1, "3"}, ""},
  });
  // A later assignment changes the same value node, delayed or not as the latest one says.
  ISP_Expression *node = StoredNode(global, "y");
  EXPECT_TRUE(node->Flags & ISP_FlagDelayed);
  EXPECT_EQ(Run("y = 1"), 1u);
  EXPECT_EQ(StoredNode(global, "y"), node);
  EXPECT_EQ(node->Flags & ISP_FlagDelayed, 0u);
  EXPECT_EQ(Run("y := b"), 1u);
  EXPECT_EQ(StoredNode(global, "y"), node);
  EXPECT_TRUE(node->Flags & ISP_FlagDelayed);
  // The built-in record a delayed value is made from stays as it is.
  EXPECT_EQ(Eval("t := True"), (Outcome{1, "True"}));
  EXPECT_EQ(ISP_StaticExpression(ISP_IdTrue)->Flags & ISP_FlagDelayed, 0u);
  EXPECT_TRUE(StoredNode(global, "t")->Flags & ISP_FlagDelayed);
}

TEST_F(IspAssign, PartAndHeadTargetsChangeTheStoredValue) {
  Steps({
      {"x = {1, 2, 3}; Part[x, 2] = 7; x", {1, "List[1,7,3]"}, ""},
      {"Part[x, 1] = 0", {1, "0"}, ""},
      {"x", {1, "List[0,7,3]"}, ""},
      {"g2 = g[1, 2]", {1, "g[1,2]"}, ""},
      {"Part[g2, 0] = f", {1, "f"}, ""},
      {"g2", {1, "f[1,2]"}, ""},
      {"Head[g2] = h", {1, "h"}, ""},
      {"g2", {1, "h[1,2]"}, ""},
      {"n = {{1, 2}, 3}", {1, "List[List[1,2],3]"}, ""},
      {"Part[Part[n, 1], 2] = 5", {1, "5"}, ""},
      {"Part[n, 1, 1] = 4", {1, "4"}, ""},
      {"n", {1, "List[List[4,5],3]"}, ""},
      {"Part[w] = 7", {0, "Set[Part[w],7]"}, OnlyLeft + ErrorAt("Set[Part[w],7]")},  // w has no value
  });
  EXPECT_EQ(Stored(global, "w"), "<none>");
  Steps({
      {"p = 5", {1, "5"}, ""},
      {"Part[p] = 8", {1, "8"}, ""},
      {"p", {1, "8"}, ""},
      // The body of a delayed definition is changed where it stands.
      {"d := {1, 2}", {1, "List[1,2]"}, ""},
      {"Part[d, 1] = 0", {1, "0"}, ""},
  });
  EXPECT_EQ(Stored(global, "d"), "List[0,2]");
  EXPECT_TRUE(StoredNode(global, "d")->Flags & ISP_FlagDelayed);
}

TEST_F(IspAssign, EveryRefusedTargetIsReportedAndLeavesTheLockFree) {
  ASSERT_EQ(Run("x = {1, 2, 3}"), 1u);
  ASSERT_EQ(Run("q = {1, 2}"), 1u);
  ASSERT_EQ(Run("r = 7"), 1u);
  StoredNode(global, "r")->Flags |= ISP_FlagProtected;
  const struct {
    const char *text;
    std::string report;
    const char *printed;  // the call's full form afterwards
  } cases[] = {
      {"Part[x, 4] = 0", "Error, User, LeftPart, Part 4 does not exist.\n", "Set[Part[x,4],0]"},
      {"Part[x, -1] = 0", "Error, User, LeftPart, Part -1 does not exist.\n", "Set[Part[x,-1],0]"},
      {"Part[x, 1, 1] = 0", "Error, User, LeftPart, Part specification is longer than depth of object.\n",
       "Set[Part[x,1,1],0]"},
      {"Part[x, \"a\"] = 0", "Error, User, Part, Integer expected.\n", "Set[Part[x,\"a\"],0]"},
      {"Part[] = 0", "Error, User, LeftPart, Wrong number of arguments. (at least 2 expected)\n", "Set[Part[],0]"},
      {"Head[] = 0", "Error, User, LeftHead, Wrong number of arguments. (1 expected)\n", "Set[Head[],0]"},
      {"Part[u, 1] = 0", "", "Set[Part[u,1],0]"},
      {"Head[f[a]] = g", "", "Set[Head[f[a]],g]"},
      {"Part[{1, 2}, 1] = 0", "", "Set[Part[List[1,2],1],0]"},
      {"r = 5", "Error, User, LeftSymbol, The protected symbol r cannot be modified.\n", "Set[r,5]"},
      {"Part[r, 1] = 5", "Error, User, LeftSymbol, The protected symbol r cannot be modified.\n", "Set[Part[r,1],5]"},
      {"Context[5, y] = 1", "Error, User, LeftContext, Object identifier is expected as argument.\n",
       "Set[Context[5,y],1]"},
      {"Context[Object[65535, 0.0], y] = 1", "Error, User, LeftContext, Invalid object identifier.\n",
       "Set[Context[Object[65535,0.000000],y],1]"},
      {"Context[Object[65535, 0.0, 0], y] = 1", "Error, User, LeftContext, Invalid object id.\n",
       "Set[Context[InvalidObject,y],1]"},
      {"Context[Object[65535, 0.0, -1], y] = 1", "Error, User, LeftContext, Invalid object id.\n",  // the Root
       "Set[Context[GetObject[\"Root\"],y],1]"},
      {"Context[y] = 1", "Error, User, LeftContext, Wrong number of arguments. (2 expected)\n", "Set[Context[y],1]"},
  };
  for (const auto &c : cases) {
    const char *printed = c.printed;
    EXPECT_EQ(Eval(c.text), (Outcome{0, printed})) << c.text;
    // (A malformed Object[...] adds the printer's own reports to the line.)
    const std::string expected = c.report + OnlyLeft;
    const std::string report = Take();
    EXPECT_EQ(report.substr(0, expected.size()), expected) << c.text;
    EXPECT_NE(report.find(ErrorAt(printed)), std::string::npos) << report;
    EXPECT_TRUE(LockFree(global)) << c.text;
  }
  // A place that cannot be replaced, the list's head record, fails the assignment.
  EXPECT_EQ(Eval("Part[q, 0] = g"), (Outcome{0, "Set[Part[q,0],g]"}));
  EXPECT_EQ(Take(), "Error, Administrator, ISP_ReplaceExpression, Connot replace static expressions.\n" +
                        ErrorAt("Set[Part[q,0],g]"));
  EXPECT_TRUE(LockFree(global));
  EXPECT_EQ(Stored(global, "x"), "List[1,2,3]");
  EXPECT_EQ(Stored(global, "q"), "List[1,2]");
  EXPECT_EQ(Stored(global, "r"), "7");
}

TEST_F(IspAssign, AnObjectContextChangesGlobalNamesAndKeepsItsOwnNew) {
  ASSERT_EQ(Run("x = {5, 6, 7}"), 1u);
  // A new name goes into the object's own store, an existing one is changed where it is; the
  // index is evaluated in the object's context.
  EXPECT_EQ(Eval("i = 2", object), (Outcome{1, "2"}));
  EXPECT_EQ(Eval("Part[x, i] = 0", object), (Outcome{1, "0"}));
  EXPECT_EQ(Stored(global, "x"), "List[5,0,7]");
  EXPECT_EQ(Stored(object, "i"), "2");
  EXPECT_EQ(Stored(global, "i"), "<none>");
  EXPECT_EQ(Stored(object, "x"), "<none>");
  // Context[o, t] assigns in o's context: a new name in o's own store ...
  const std::string o = ObjectText(object);
  EXPECT_EQ(Eval(("Context[" + o + ", y] = 3").c_str()), (Outcome{1, "3"}));
  EXPECT_EQ(Stored(object, "y"), "3");
  EXPECT_EQ(Stored(global, "y"), "<none>");
  // ... and its parts, their indices evaluated in o's context.
  EXPECT_EQ(Eval(("Context[" + o + ", Part[x, i]] = 9").c_str()), (Outcome{1, "9"}));
  EXPECT_EQ(Stored(global, "x"), "List[5,9,7]");
  EXPECT_EQ(Take(), "");
}

TEST_F(IspAssign, TheTargetSearchHandsTheLockOfAFoundDefinitionToItsCaller) {
  ASSERT_EQ(Run("x = {1, 2}"), 1u);
  struct {
    const char *target;
    const char *place;  // "<key>" when a name to define is found
    const char *key;
    const OBJSYS_ObjectIdClass *in;  // the context the place or the name belongs to
  } cases[] = {
      {"x", "List[1,2]", nullptr, &global},
      {"Part[x, 2]", "2", nullptr, &global},
      {"Head[x]", "List", nullptr, &global},
      {"y", "<key>", "y", &object},
  };
  for (const auto &c : cases) {
    ISP_Expression *target = Parse(c.target);
    ISP_Expression *place = target;
    OBJSYS_ObjectIdClass context = object;
    char *key = nullptr;
    ASSERT_EQ(ISP_LeftEvaluateSymbol(&place, &context, &key), 1u) << c.target;
    EXPECT_EQ(place ? Text(place) : "<key>", c.place) << c.target;
    EXPECT_EQ(key ? std::string(key) : "", c.key ? c.key : "") << c.target;
    EXPECT_EQ(context.handle, c.in->handle) << c.target;
    // With a place the lock of its context is held until the caller leaves it.
    EXPECT_EQ(LockFree(context, place ? 300 : 60000), place == nullptr) << c.target;
    ISP_FreeExpressionDefine(target);
  }
  EXPECT_EQ(Take(), "");
}

TEST_F(IspAssign, AReassignedDefinitionKeepsItsSymbolsAttributes) {
  ASSERT_EQ(Run("x = 5"), 1u);
  ISP_Expression *node = StoredNode(global, "x");
  node->Flags |= ISP_FlagHoldFirst | ISP_FlagFlat | ISP_FlagLocked;
  ASSERT_EQ(Run("x = {1}"), 1u);
  EXPECT_EQ(node->Flags & (ISP_FlagHoldFirst | ISP_FlagFlat | ISP_FlagLocked | ISP_FlagNumeric),
            ISP_FlagHoldFirst | ISP_FlagFlat | ISP_FlagLocked);  // Numeric was the number's
  ASSERT_EQ(Run("x := {2}"), 1u);
  EXPECT_EQ(node->Flags & (ISP_FlagHoldFirst | ISP_FlagLocked | ISP_FlagDelayed),
            ISP_FlagHoldFirst | ISP_FlagLocked | ISP_FlagDelayed);
  // The attributes a copied built-in brought along are that built-in's.
  ASSERT_EQ(Run("s = Set"), 1u);
  EXPECT_TRUE(StoredNode(global, "s")->Flags & ISP_FlagHoldFirst);
  ASSERT_EQ(Run("s = 5"), 1u);
  EXPECT_EQ(StoredNode(global, "s")->Flags & ISP_FlagHoldFirst, 0u);
}

TEST_F(IspAssign, ConcurrentAssignmentsAndLookupsLoseNothing) {
  // Four threads, 25000 rounds each: every round assigns one of the thread's own names, reads
  // it back, and assigns one of the names that all threads share.
  const uint32_t threads = 4, rounds = 25000, own = 250, shared = 5000;
  std::atomic<uint32_t> wrong{0};
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < threads; t++)
    workers.emplace_back([&, t] {
      for (uint32_t k = 0; k < rounds; k++) {
        const std::string name = "v" + std::to_string(t) + "_" + std::to_string(k % own);
        const std::string set = name + " = " + std::to_string(k);
        if (!(Eval(set.c_str(), global) == Outcome{1, std::to_string(k)})) wrong++;
        if (!(Eval(name.c_str(), object) == Outcome{1, std::to_string(k)})) wrong++;
        const std::string both = "s" + std::to_string(k % shared) + " = " + std::to_string(t);
        if (!Eval(both.c_str(), object).ok) wrong++;
      }
    });
  for (std::thread &w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0u);
  for (uint32_t t = 0; t < threads; t++)
    for (uint32_t j = 0; j < own; j++) {
      const std::string name = "v" + std::to_string(t) + "_" + std::to_string(j);
      EXPECT_EQ(Stored(global, name.c_str()), std::to_string(rounds - own + j)) << name;
      EXPECT_EQ(Occurrences(global, name.c_str()), 1u) << name;
    }
  // Each shared name was made once, in the object's store, and changed in place from then on.
  for (uint32_t j = 0; j < shared; j++) {
    const std::string name = "s" + std::to_string(j);
    EXPECT_EQ(Occurrences(object, name.c_str()), 1u) << name;
  }
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace isp_eval
