// Tests of canonical order, equality and structural identity: Order, OrderedQ, Equal, Unequal, SameQ and UnsameQ, and their properties over generated expressions.
#include "modules/isp/evaluate/equality/equality.h"

#include <random>
#include <vector>

#include "library_test.h"

namespace {

using IspEquality = IspLibraryTest;

TEST_F(IspEquality, CanonicalOrder) {
  RunTable({
      // Numbers by value, an Integer before a Real of equal value.
      {"Order[1, 2]", "1", NUMBER},
      {"Order[2, 1]", "-1", NUMBER},
      {"Order[1, 1.0]", "1", NUMBER},
      {"Order[1.0, 1]", "-1", NUMBER},
      {"Order[1.5, 2]", "1", NUMBER},
      {"Order[3, 3]", "0", NUMBER},
      {"Order[2.5, 2.5]", "0", NUMBER},
      // Texts byte by byte, unsigned, a prefix first, capitals before small letters.
      {"Order[\"a\", \"a\"]", "0", NUMBER},
      {"Order[\"ab\", \"abc\"]", "1", NUMBER},
      {"Order[\"B\", \"a\"]", "1", NUMBER},
      {"Order[\"a\", \"B\"]", "-1", NUMBER},
      {"Order[\"\xC8\", \"a\"]", "-1", NUMBER},
      // Numbers, then strings, then symbols, then compounds.
      {"Order[2, \"2\"]", "1", NUMBER},
      {"Order[\"s\", x]", "1", NUMBER},
      {"Order[x, 2]", "-1", NUMBER},
      {"Order[x, x]", "0", NUMBER},
      {"Order[x, f[x]]", "1", NUMBER},
      {"Order[f[x], f[x]]", "0", NUMBER},
      {"Order[{1, 2}, {1, 2, 3}]", "1", NUMBER},
      {"Order[{2}, {1, 5}]", "-1", NUMBER},
      {"Order[f[1], g[0]]", "1", NUMBER},
      {"Order[f[1][2], f[1][3]]", "1", NUMBER},
      // A compound against an atom compares its head with the atom's type symbol by name.
      {"Order[3, Foo[x]]", "1", NUMBER},
      {"Order[Foo[x], 3]", "1", NUMBER},
      {"Order[3, f[x]]", "1", NUMBER},
      {"Order[f[x], 3]", "-1", NUMBER},
      {"Order[a, b, c]", "1", NUMBER},
      {"Order[a]", "Order[a]", CALL, Failed(Count("Order", "2"), "Order[a]")},
      {"Order[]", "Order[]", CALL, Failed(Count("Order", "2"), "Order[]")},

      {"OrderedQ[1.0, 1]", "False", BOOLEAN},
      {"OrderedQ[1, 1.0]", "True", BOOLEAN},
      {"OrderedQ[3, 3]", "True", BOOLEAN},
      {"OrderedQ[\"a\", \"a\"]", "True", BOOLEAN},
      {"OrderedQ[x, x]", "True", BOOLEAN},
      {"OrderedQ[f[x], f[x]]", "True", BOOLEAN},
      {"OrderedQ[x]", "OrderedQ[x]", CALL, Failed(Count("OrderedQ", "2"), "OrderedQ[x]")},
  });
}

TEST_F(IspEquality, EqualityAndIdentity) {
  RunTable({
      {"Equal[1, 1.0]", "True", BOOLEAN},
      {"Equal[1, 2]", "False", BOOLEAN},
      {"Equal[\"a\", \"a\"]", "True", BOOLEAN},
      {"Equal[\"a\", \"b\"]", "False", BOOLEAN},
      {"Equal[x, x]", "True", BOOLEAN},
      {"Equal[True, False]", "False", BOOLEAN},
      {"Equal[1, \"1\"]", "False", BOOLEAN},
      {"Equal[f[1], f[1.0]]", "True", BOOLEAN},
      {"Equal[{1, 2}, {1, 2, 3}]", "False", BOOLEAN},
      {"Equal[{1, 2}, {1, 3}]", "False", BOOLEAN},
      // Results carry Constant, so they are unequal to other constants.
      {"Equal[Equal[1, 1], 2]", "False", BOOLEAN},
      {"Unequal[1, 2]", "True", BOOLEAN},
      {"Unequal[1, 1.0]", "False", BOOLEAN},
      // A NaN is equal to itself only.
      {"Equal[Indeterminate, Indeterminate]", "True", BOOLEAN},
      {"Equal[Indeterminate, 0]", "False", BOOLEAN},
      // Undecided: the call stays, all its arguments with it.
      {"Equal[x, y]", "Equal[x,y]", CALL},
      {"Unequal[x, y]", "Unequal[x,y]", CALL},
      {"Equal[x, 1]", "Equal[x,1]", CALL},
      {"Equal[{1, x}, {1, y}]", "Equal[List[1,x],List[1,y]]", CALL},
      {"Equal[{1}, 1]", "Equal[List[1],1]", CALL},
      {"Equal[1, {1}]", "Equal[1,List[1]]", CALL},
      {"Equal[x, y, z]", "Equal[x,y,z]", CALL},
      // Equal heads that are not Determined decide nothing about the arguments.
      {"Equal[File[1], File[1]]", "Equal[File[1],File[1]]", CALL},
      {"Equal[1]", "Equal[1]", CALL, Failed(Count("Equal", "2"), "Equal[1]")},
      {"Unequal[]", "Unequal[]", CALL, Failed(Count("Unequal", "2"), "Unequal[]")},

      {"SameQ[1, 1.0]", "False", BOOLEAN},
      {"SameQ[x, y]", "False", BOOLEAN},
      {"SameQ[x, x]", "True", BOOLEAN},
      {"SameQ[\"a\", \"a\"]", "True", BOOLEAN},
      {"SameQ[f[x, {1}], f[x, {1}]]", "True", BOOLEAN},
      {"SameQ[{1, 2}, {1, 2, 3}]", "False", BOOLEAN},
      {"SameQ[Indeterminate, Indeterminate]", "True", BOOLEAN},
      {"SameQ[f[1], g[1]]", "False", BOOLEAN},
      {"SameQ[1, 1, 2]", "True", BOOLEAN},
      {"UnsameQ[1, 1.0]", "True", BOOLEAN},
      {"UnsameQ[x, x]", "False", BOOLEAN},
      {"SameQ[x]", "SameQ[x]", CALL, Failed(Count("SameQ", "2"), "SameQ[x]")},
      {"UnsameQ[]", "UnsameQ[]", CALL, Failed(Count("UnsameQ", "2"), "UnsameQ[]")},
  });
}

// A compound that carries Constant (a constant definition's value) against a constant atom is
// unequal from either side.
TEST_F(IspEquality, CompoundAgainstAtomIsSymmetric) {
  ISP_Expression *list = Parse("{1}");
  list->Flags |= ISP_FlagConstant;
  ISP_Expression *one = Parse("1");
  ISP_Expression *text = Parse("\"s\"");
  EXPECT_EQ(ISP_TestEqual(list, one), ISP_Unequal);
  EXPECT_EQ(ISP_TestEqual(one, list), ISP_Unequal);
  EXPECT_EQ(ISP_TestEqual(list, text), ISP_Unequal);
  EXPECT_EQ(ISP_TestEqual(text, list), ISP_Unequal);
  list->Flags &= (uint16_t)~ISP_FlagConstant;
  EXPECT_EQ(ISP_TestEqual(list, one), ISP_Undecided);
  EXPECT_EQ(ISP_TestEqual(one, list), ISP_Undecided);
  for (ISP_Expression *e : {list, one, text}) ISP_FreeExpressionDefine(e);
}

// Nesting far deeper than any native stack would take in recursion is compared in step.
TEST_F(IspEquality, DeepNestingIsComparedWithoutRecursion) {
  const uint32_t depth = 200000;
  auto nest = [&](int32_t leaf) {
    ISP_Expression *e = Int(leaf);
    for (uint32_t i = 0; i < depth; i++) e = Call(ISP_IdList, {e});
    return e;
  };
  ISP_Expression *a = nest(1), *b = nest(1), *c = nest(2);
  EXPECT_EQ(ISP_CompareOrder(a, b), 0);
  EXPECT_EQ(ISP_CompareOrder(a, c), 1);
  EXPECT_EQ(ISP_CompareOrder(c, a), -1);
  EXPECT_EQ(ISP_TestEqual(a, b), ISP_Equal);
  EXPECT_EQ(ISP_TestEqual(a, c), ISP_Unequal);
  EXPECT_EQ(ISP_SameExpression(a, b), 1u);
  EXPECT_EQ(ISP_SameExpression(a, c), 0u);
  for (ISP_Expression *e : {a, b, c}) ISP_FreeExpressionDefine(e);
}

// Generated atoms of every kind, with the values where the rules turn (equal values across
// kinds, signed zeros, NaN, infinities, prefixes, bytes above 127, the Boolean and other
// built-in symbols), and small compounds of them, some carrying Constant.
class IspRelationProperties : public IspLibraryTest {
 protected:
  std::vector<ISP_Expression *> Generate() {
    std::vector<ISP_Expression *> pool;
    std::mt19937 random(20240521u);
    const int32_t integers[] = {0, 1, -1, 2, 3, INT32_MAX, INT32_MIN};
    const double reals[] = {0.0, -0.0, 1.0, 2.5, -1.0, 3.0, 1e300, -INFINITY, INFINITY, NAN};
    const char *texts[] = {"", "a", "ab", "abc", "B", "\xC8", "1", "x"};
    const char *names[] = {"x", "y", "f", "Foo", "a", "Integer", "zz"};
    const uint8_t records[] = {ISP_IdTrue, ISP_IdFalse, ISP_IdNull, ISP_IdList, ISP_IdPlus, ISP_IdInteger};
    auto atom = [&]() -> ISP_Expression * {
      ISP_Expression *e = nullptr;
      switch (random() % 5) {
        case 0:
          e = Int(integers[random() % 7]);
          break;
        case 1:
          e = Real(reals[random() % 10]);
          break;
        case 2:
          e = Str(texts[random() % 8]);
          break;
        case 3:
          return Sym(names[random() % 7]);
        default:
          return ISP_DynamicExpressionDefine(Record(records[random() % 6]));
      }
      if (random() % 2) e->Flags |= ISP_FlagConstant;
      return e;
    };
    for (int i = 0; i < 120; i++) pool.push_back(atom());
    const char *heads[] = {"f", "Foo", "g"};
    for (int i = 0; i < 60; i++) {
      ISP_Expression *head = random() % 3 ? Sym(heads[random() % 3]) : Record(ISP_IdList);
      std::vector<ISP_Expression *> args;
      for (uint32_t n = random() % 4; n; n--) args.push_back(atom());
      ISP_Expression *call = Call(head);
      ISP_Expression **tail = &call->Args;
      for (ISP_Expression *arg : args) *tail = arg, tail = &arg->Next;
      if (random() % 4 == 0) call->Flags |= ISP_FlagConstant;  // the value of a constant definition
      pool.push_back(call);
    }
    return pool;
  }
};

TEST_F(IspRelationProperties, OrderNeverBothWaysEqualSymmetricSameReflexive) {
  std::vector<ISP_Expression *> pool = Generate();
  for (ISP_Expression *a : pool) {
    ISP_Expression *copy = ISP_DupExpressionDefine(a);
    EXPECT_EQ(ISP_SameExpression(a, a), 1u) << Text(a);
    EXPECT_EQ(ISP_SameExpression(a, copy), 1u) << Text(a);
    EXPECT_EQ(ISP_SameExpression(copy, a), 1u) << Text(a);
    ISP_FreeExpressionDefine(copy);
    for (ISP_Expression *b : pool) {
      const int32_t ab = ISP_CompareOrder(a, b), ba = ISP_CompareOrder(b, a);
      EXPECT_TRUE(ab >= -1 && ab <= 1);
      EXPECT_FALSE(ab == -1 && ba == -1) << Text(a) << " " << Text(b);
      EXPECT_EQ(ISP_TestEqual(a, b), ISP_TestEqual(b, a)) << Text(a) << " " << Text(b);
      EXPECT_EQ(ISP_SameExpression(a, b), ISP_SameExpression(b, a)) << Text(a) << " " << Text(b);
      // Identical expressions are never unequal.
      if (ISP_SameExpression(a, b) && ISP_TestEqual(a, b) == ISP_Unequal) ADD_FAILURE() << Text(a);
    }
  }
  for (ISP_Expression *e : pool) ISP_FreeExpressionDefine(e);
}

}  // namespace
