// Tests of the vector built-ins: results formed in place, their refusals and partial writes, and shared lists left unchanged.
#include "modules/isputil/util_test.h"

namespace isputil_test {
namespace {

// Wrong types and wrong argument counts are reported at User level, lists of different length at
// Administrator level. The two helpers keep that difference visible in the table.
std::string User(const std::string &text) { return "Error, User, " + text; }
std::string Administrator(const std::string &text) { return "Error, Administrator, " + text; }

TEST_F(UtilTest, VectorBuiltins) {
  struct Case {
    Builtin builtin;
    const char *args;
    Result result;
  };
  // Distance gives sqrt(9 + 16) = 5 and Dot gives 4 + 10 + 18 = 32. Empty lists are valid and give
  // 0.0 or an empty list, and a third argument is ignored. Integers are refused and not converted.
  // VectorAdd and VectorScale write into the first list as they go: adding {1.0} to {1.0, 2.0}
  // leaves {2.0, 2.0} when the second list runs out. Distance and Dot leave both lists as they
  // were.
  const Case cases[] = {
      {ISPUTIL_EvaluateDistance, "{0.0, 0.0}, {3.0, 4.0}", {1, "5.000000", ""}},
      {ISPUTIL_EvaluateDistance, "{1.0, 2.0}, {4.0, 6.0}", {1, "5.000000", ""}},
      {ISPUTIL_EvaluateDot, "{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}", {1, "32.000000", ""}},
      {ISPUTIL_EvaluateVectorAdd, "{1.0, 2.0}, {0.5, 0.5}", {1, "List[1.500000,2.500000]", ""}},
      {ISPUTIL_EvaluateVectorSub, "{1.0, 2.0}, {0.5, 0.5}", {1, "List[0.500000,1.500000]", ""}},
      {ISPUTIL_EvaluateVectorScale, "{1.0, 2.0}, 3.0", {1, "List[3.000000,6.000000]", ""}},
      {ISPUTIL_EvaluateDistance, "{}, {}", {1, "0.000000", ""}},
      {ISPUTIL_EvaluateDot, "{}, {}", {1, "0.000000", ""}},
      {ISPUTIL_EvaluateVectorAdd, "{}, {}", {1, "List[]", ""}},
      {ISPUTIL_EvaluateVectorScale, "{}, 2.0", {1, "List[]", ""}},
      {ISPUTIL_EvaluateDistance, "{1.0}, {2.0}, {3.0}", {1, "1.000000", ""}},
      {ISPUTIL_EvaluateDistance, "{1, 2}, {3, 4}", {0, "f[List[1,2],List[3,4]]", User("Distance, Real expected.\n")}},
      {ISPUTIL_EvaluateVectorScale, "{1.0}, 2", {0, "f[List[1.000000],2]", User("VectorScale, Real expected.\n")}},
      // The first list holds what was combined before the refusal.
      {ISPUTIL_EvaluateVectorAdd,
       "{1.0, 2.0}, {1.0}",
       {0, "f[List[2.000000,2.000000],List[1.000000]]",
        Administrator("VectorAdd, Arguments don't have the same dimension.\n")}},
      {ISPUTIL_EvaluateVectorAdd,
       "{1.0}, {1.0, 2.0}",
       {0, "f[List[2.000000],List[1.000000,2.000000]]",
        Administrator("VectorAdd, Arguments don't have the same dimension.\n")}},
      {ISPUTIL_EvaluateVectorScale,
       "{1.0, x, 3.0}, 2.0",
       {0, "f[List[2.000000,x,3.000000],2.000000]", User("VectorScale, Real expected.\n")}},
      {ISPUTIL_EvaluateDot,
       "{1.0}, {1.0, 2.0}",
       {0, "f[List[1.000000],List[1.000000,2.000000]]",
        Administrator("Dot, Arguments don't have the same dimension.\n")}},
      {ISPUTIL_EvaluateDistance,
       "{1.0, x}, {1.0, 2.0}",
       {0, "f[List[1.000000,x],List[1.000000,2.000000]]", User("Distance, Real expected.\n")}},
      {ISPUTIL_EvaluateDistance,
       "{1.0, 2.0}, {1.0, x}",
       {0, "f[List[1.000000,2.000000],List[1.000000,x]]", User("Distance, Real expected.\n")}},
      {ISPUTIL_EvaluateDistance,
       "{1.0}",
       {0, "f[List[1.000000]]", User("Distance, Wrong number of arguments. (2 expected)\n")}},
      {ISPUTIL_EvaluateDistance, "", {0, "f[]", User("Distance, Wrong number of arguments. (2 expected)\n")}},
      {ISPUTIL_EvaluateDistance, "5.0, {1.0}", {0, "f[5.000000,List[1.000000]]", User("Distance, List expected.\n")}},
      {ISPUTIL_EvaluateVectorSub, "{1.0}, 2.0", {0, "f[List[1.000000],2.000000]", User("VectorSub, List expected.\n")}},
  };
  // Call passes a null value pointer, since these functions take all their input from the
  // arguments and leave the result in the call.
  for (const Case &c : cases) EXPECT_EQ(Call(c.builtin, c.args), c.result) << c.args;
}

TEST_F(UtilTest, DistanceGivesAComputedRealInPlace) {
  // The call stands inside g so that the test can see whether its neighbour b survives. Parsing
  // does not evaluate Distance; the built-in is called directly on the node below.
  ISP_Expression *parent = Parse("g[Distance[{0.0, 0.0}, {3.0, 4.0}], b]");
  ISP_Expression *call = parent->Args;
  OBJSYS_ObjectIdClass context = global;
  ASSERT_EQ(ISPUTIL_EvaluateDistance(call, &context, 0, nullptr), 1u);
  EXPECT_EQ(ISP_GetReal(call), 5.0);
  // The flags are compared as one number, so a lost flag and an extra one both fail.
  EXPECT_EQ(call->Flags, 0x0304);
  EXPECT_EQ(call->Args, nullptr);
  EXPECT_EQ(Text(call->Next), "b");
  // The result took the place of the call inside g, so freeing the parent releases it too.
  ISP_FreeExpressionDefine(parent);
}

TEST_F(UtilTest, SameDimensionRefusalIsOfAdministratorLevel) {
  // With this level switched off the call is still refused, but its report is empty. The wrong
  // type in the next call is still reported, because that message is of User level.
  IspSetLevel(ERR_Administrator, 0);
  EXPECT_EQ(Call(ISPUTIL_EvaluateDistance, "{1.0}, {}"), (Result{0, "f[List[1.000000],List[]]", ""}));
  EXPECT_EQ(Call(ISPUTIL_EvaluateDistance, "{x}, {1.0}").report, User("Distance, Real expected.\n"));
  // The level is switched on again so that the test does not end with these messages silenced.
  IspSetLevel(ERR_Administrator, 1);
}

// A list that is shared (a static node) is never written: the result is a copy.
TEST_F(UtilTest, SharedListsAreCopiedBeforeTheyAreWritten) {
  struct Case {
    Builtin builtin;
    const char *args;
    const char *result;
  };
  for (const Case &c : {Case{ISPUTIL_EvaluateVectorAdd, "{1.0, 2.0}, {1.0, 1.0}", "List[2.000000,3.000000]"},
                        Case{ISPUTIL_EvaluateVectorSub, "{1.0, 2.0}, {1.0, 1.0}", "List[0.000000,1.000000]"},
                        Case{ISPUTIL_EvaluateVectorScale, "{1.0, 2.0}, 2.0", "List[2.000000,4.000000]"}}) {
    ISP_Expression *call = Arguments(c.args);
    // This pointer is kept because the call lets go of the list when the result replaces it.
    ISP_Expression *shared = call->Args;
    shared->Flags |= ISP_FlagStatic;
    OBJSYS_ObjectIdClass context = global;
    ASSERT_EQ(c.builtin(call, &context, 0, nullptr), 1u) << c.args;
    EXPECT_EQ(Text(call), c.result) << c.args;
    // After success the call is itself the result list, so its Args is the first element. If it
    // were the same node as the first element of the shared list, the two would share their
    // elements and the frees below would clash.
    EXPECT_NE(call->Args, shared->Args) << c.args;
    // The flag is taken off again so that the list can be freed as an ordinary one. The cast
    // brings the int that ~ produces back to 16 bits.
    shared->Flags &= (uint16_t)~ISP_FlagStatic;
    EXPECT_EQ(Text(shared), "List[1.000000,2.000000]") << c.args;
    // The shared list and the result are separate trees by now, so each needs a free of its own.
    ISP_FreeExpressionDefine(shared);
    ISP_FreeExpressionDefine(call);
  }
}

}  // namespace
}  // namespace isputil_test
