// Tests of the evaluator and of symbol evaluation: dispatch and Hold attributes, failures and the "Error at" line,
// definitions along the chain of contexts, delayed values, the recursion limit and the member rewrite.
#include <pthread.h>

#include "eval_test.h"
#include "modules/objsys/block/block.h"

namespace isp_eval {
namespace {

class IspEvaluate : public IspEvalTest {};

TEST_F(IspEvaluate, EvaluatesHeadsThenFreeArgumentsThenTheGoverningBuiltIn) {
  Steps({
      {"5", {1, "5"}, ""},
      {"z", {1, "z"}, ""},  // undefined: itself
      {"f[1 + 1, 2 + 2]", {1, "f[2,4]"}, ""},
      {"{1, 1 + 2}", {1, "List[1,3]"}, ""},
      {"x = 1 + 1", {1, "2"}, ""},  // Set holds x, evaluates its value
      {"x", {1, "2"}, ""},
      {"g = Length", {1, "Length"}, ""},
      {"g[{1, 2, 3}]", {1, "3"}, ""},  // the head's value governs
      {"h = Set", {1, "Set"}, ""},
      {"h[x, 7]", {1, "7"}, ""},  // and its HoldFirst holds x
      {"x", {1, "7"}, ""},
  });
  // A call with the head Symbol carries no name to look up: it stays as it is.
  ISP_Expression *e = Parse("Symbol[\"a\"]");
  EXPECT_EQ(ISP_EvaluateDef(e, &global, 0), 1u);
  ASSERT_NE(e->Args, nullptr);
  EXPECT_EQ(Text(e->Args), "\"a\"");
  ISP_FreeExpressionDefine(e);
}

TEST_F(IspEvaluate, AFailureStopsAtTheNextArgumentAndPrintsOneErrorLine) {
  ASSERT_EQ(Run("c = 7"), 1u);
  const char *lengthReport =
      "Error, User, Length, Wrong number of arguments. (1 expected)\nError, User, Error at  Length[] .\n";
  Steps({
      {"Length[]", {0, "Length[]"}, lengthReport},
      // A later argument that fails leaves the rest and the head's evaluator alone.
      {"f[a, Length[], c]", {0, "f[a,Length[],c]"}, lengthReport},
      // A failed first argument does not: the rest is evaluated, the call fails all the same.
      {"f[Length[], c]", {0, "f[Length[],7]"}, lengthReport},
      {"{Length[], {1, 2}}", {0, "List[Length[],List[1,2]]"}, lengthReport},
      // A head that fails: nothing else is evaluated.
      {"Length[][c]", {0, "Length[][c]"}, lengthReport},
      // The failing built-in's own call is what the line shows.
      {"f[Length[1, Length[]]]", {0, "f[Length[1,Length[]]]"}, lengthReport},
  });
}

TEST_F(IspEvaluate, ASymbolBecomesACopyWithoutProtectedOrLocked) {
  ASSERT_EQ(Run("x = {1, 2}"), 1u);
  StoredNode(global, "x")->Flags |= ISP_FlagProtected | ISP_FlagLocked | ISP_FlagHoldFirst;
  ISP_Expression *e = Parse("x");
  ASSERT_EQ(ISP_EvaluateDef(e, &global, 0), 1u);
  EXPECT_NE(e, StoredNode(global, "x"));
  EXPECT_EQ(e->Flags & (ISP_FlagProtected | ISP_FlagLocked | ISP_FlagHoldFirst), ISP_FlagHoldFirst);
  EXPECT_EQ(TextOf(e), "List[1,2]");
  // A definition made from it is free to change, and changing it leaves x as it was.
  EXPECT_EQ(Run("y = x"), 1u);
  EXPECT_EQ(Run("Part[y, 1] = 9"), 1u);
  EXPECT_EQ(Stored(global, "y"), "List[9,2]");
  EXPECT_EQ(Stored(global, "x"), "List[1,2]");
}

TEST_F(IspEvaluate, ADelayedValueIsEvaluatedAtEachUseAndGivesAnImmediateValue) {
  ASSERT_EQ(Run("x = 1"), 1u);
  EXPECT_EQ(Eval("y := x + 1"), (Outcome{1, "Plus[x,1]"}));
  EXPECT_EQ(Stored(global, "y"), "Plus[x,1]");
  EXPECT_TRUE(StoredNode(global, "y")->Flags & ISP_FlagDelayed);
  EXPECT_EQ(Eval("y"), (Outcome{1, "2"}));
  EXPECT_EQ(Run("x = 5"), 1u);
  EXPECT_EQ(Eval("y"), (Outcome{1, "6"}));

  // What a delayed value gives is a value: a definition made from it is immediate.
  ASSERT_EQ(Run("d := {1, 2}"), 1u);
  ISP_Expression *e = Parse("d");
  ASSERT_EQ(ISP_EvaluateDef(e, &global, 0), 1u);
  EXPECT_EQ(e->Flags & ISP_FlagDelayed, 0u);
  ISP_FreeExpressionDefine(e);
  EXPECT_EQ(Run("i = d"), 1u);
  EXPECT_EQ(StoredNode(global, "i")->Flags & ISP_FlagDelayed, 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspEvaluate, EachDelayedValueIsEnteredOneLevelDeeperUpToTheLimit) {
  ASSERT_EQ(Run("a := b"), 1u);
  ASSERT_EQ(Run("b := c"), 1u);
  ASSERT_EQ(Run("c := 1"), 1u);
  const uint32_t limit = ISP_RecursionLimit;
  ISP_RecursionLimit = 3;  // a, b and c are entered at the depths 0, 1 and 2
  EXPECT_EQ(Eval("a"), (Outcome{1, "1"}));
  ISP_RecursionLimit = 2;
  EXPECT_EQ(Eval("a"), (Outcome{0, "c"}));
  EXPECT_EQ(Take(), "Error, Administrator, Symbol, Recursion limit of 2 exceeded\nError, User, Error at  c .\n");
  ISP_RecursionLimit = limit;
}

// x := x + 1 used: the limit ends the recursion with one report, whatever the stack's size.
struct Recursion {
  IspEvalTest *test;
  uint32_t ok = 1;
};
void *EvaluateRecursion(void *argument) {
  Recursion *r = static_cast<Recursion *>(argument);
  ISP_Expression *e = IspEvalTest::Parse("x");
  r->ok = ISP_EvaluateDef(e, &ISP_GlobalContextId, 0);
  ISP_FreeExpressionDefine(e);
  return nullptr;
}

TEST_F(IspEvaluate, ADelayedDefinitionThatUsesItselfEndsAtTheLimit) {
  ASSERT_EQ(Run("x := x + 1"), 1u);
  const std::string report =
      "Error, Administrator, Symbol, Recursion limit of 1024 exceeded\nError, User, Error at  x .\n";
  Recursion here{this};
  EvaluateRecursion(&here);
  EXPECT_EQ(here.ok, 0u);
  EXPECT_EQ(Take(), report);

  // The same on a thread with a small stack.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  Recursion small{this};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, EvaluateRecursion, &small), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(small.ok, 0u);
  EXPECT_EQ(Take(), report);
  EXPECT_EQ(Stored(global, "x"), "Plus[x,1]");
}

TEST_F(IspEvaluate, ASymbolResolvesInItsOwnContextThenTheGlobalOne) {
  ASSERT_EQ(Run("x = 1"), 1u);
  EXPECT_EQ(Eval("x", object), (Outcome{1, "1"}));
  // An assignment in the object context changes the global definition that exists ...
  EXPECT_EQ(Eval("x = 2", object), (Outcome{1, "2"}));
  EXPECT_EQ(Stored(global, "x"), "2");
  EXPECT_EQ(Stored(object, "x"), "<none>");
  // ... and puts a new name into the object's own store.
  EXPECT_EQ(Eval("w = 3", object), (Outcome{1, "3"}));
  EXPECT_EQ(Stored(object, "w"), "3");
  EXPECT_EQ(Stored(global, "w"), "<none>");
  EXPECT_EQ(Eval("w"), (Outcome{1, "w"}));
  // The nearer definition hides the farther one.
  ASSERT_EQ(Run("w = 4"), 1u);
  EXPECT_EQ(Eval("w", object), (Outcome{1, "3"}));
  EXPECT_EQ(Eval("w"), (Outcome{1, "4"}));
  // Names of equal hash share one entry of the store's array and are both found.
  ASSERT_EQ(OBJSYS_GetHashCode("ab", 3), OBJSYS_GetHashCode("ba", 3));
  ASSERT_EQ(Run("ab = 1"), 1u);
  ASSERT_EQ(Run("ba = 2"), 1u);
  EXPECT_EQ(Data(global)->Definitions.ChainedCount, 1u);
  EXPECT_EQ(Eval("{ab, ba}", object), (Outcome{1, "List[1,2]"}));
  // A delayed value runs in the context that holds it.
  ASSERT_EQ(Run("v := w"), 1u);
  EXPECT_EQ(Eval("v", object), (Outcome{1, "4"}));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspEvaluate, AContextThatIsNoStartedIspObjectHoldsNoDefinitions) {
  ASSERT_EQ(Run("x = 1"), 1u);
  const OBJSYS_ObjectIdClass rootContext = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  EXPECT_EQ(Eval("x", rootContext), (Outcome{1, "x"}));
  EXPECT_EQ(Eval("y = 1", rootContext), (Outcome{0, "Set[y,1]"}));
  EXPECT_EQ(Take(), "Error, User, Set, Evaluation context holds no definitions.\nError, User, Error at  Set[y,1] .\n");

  // An object whose context has no lock (its start failed) is no context either.
  ISP_ContextData *data = Data(object);
  SYNC_CriticalSectionClass *lock = data->Lock;
  data->Lock = nullptr;
  EXPECT_EQ(Data(object), nullptr);
  EXPECT_EQ(Eval("x", object), (Outcome{1, "x"}));
  EXPECT_EQ(Eval("Block[{y}, y]", object), (Outcome{0, "Block[List[y],y]"}));
  EXPECT_EQ(Take(),
            "Error, User, Block, Evaluation context holds no definitions.\n"
            "Error, User, Error at  Block[List[y],y] .\n");
  data->Lock = lock;
}

// The member value the stand-in binding gives for "GetPosition".
ISP_Expression *member = nullptr;
const ISP_Expression *FindMember(MEM_HTableCore *, const char *name, uint32_t) {
  return std::strcmp(name, "GetPosition") == 0 ? member : nullptr;
}

TEST_F(IspEvaluate, AnUndefinedMemberNameBecomesTheMemberAppliedToTheObject) {
  member = Parse("CGetDataMethod[7, \"Position\"]");
  const ISP_MemberFinder before = ISP_SetMemberFinder(FindMember);
  ISP_ContextData *data = Data(object);
  data->MemberTable = reinterpret_cast<MEM_HTableCore *>(data);  // any table: the finder ignores it
  const std::string handle = std::to_string(object.handle);
  EXPECT_EQ(Eval("GetPosition", object), (Outcome{1, "CGetDataMethod[" + handle + ",7,\"Position\"]"}));
  EXPECT_EQ(Eval("GetPosition"), (Outcome{1, "GetPosition"}));  // the global context has no members
  EXPECT_EQ(Eval("Other", object), (Outcome{1, "Other"}));
  ASSERT_EQ(Eval("GetPosition = 1", object).ok, 1u);  // a definition hides the member
  EXPECT_EQ(Eval("GetPosition", object), (Outcome{1, "1"}));
  data->MemberTable = nullptr;
  ISP_SetMemberFinder(before);
  ISP_FreeExpressionDefine(member);
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace isp_eval
