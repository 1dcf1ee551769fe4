// Tests of the extended value types: getters, creators, compiled slots, and the setters with their messages and partial writes.
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/string/string.h"
#include "modules/isputil/util_test.h"
#include "modules/objsys/class/class.h"

namespace isputil_test {
namespace {

// Report text as printed at User level. The cases compare the whole report, so the prefix, the
// name before the comma and the closing line break must all match exactly.
std::string User(const std::string &text) { return "Error, User, " + text; }

// Plain values large enough for every type, filled with a marker so that untouched elements show.
union Plain {
  // Sixteen floats take 64 bytes and nine doubles take 72, so the doubles set the size of the
  // union. The 3x3 double matrix and the 4x4 float matrix both fit.
  float f[16];
  double d[9];
  int32_t l[2];
  uint32_t u;
  void *p;
};
// The value -7 is exact in float and in double, so untouched elements can be compared with
// EXPECT_EQ. No setter case may expect -7 as a stored result, or a missing write would go unseen.
constexpr float FloatMark = -7.0f;
constexpr double DoubleMark = -7.0;
// The float array leaves the last 8 of the 72 bytes uncovered, so the union is cleared first and
// no byte is left indeterminate when it is copied out.
Plain Marked() {
  Plain v;
  std::memset(&v, 0, sizeof v);
  for (float &f : v.f) f = FloatMark;
  return v;
}
// The nine doubles span the whole union, so this one needs no clearing beforehand.
Plain MarkedDoubles() {
  Plain v;
  for (double &d : v.d) d = DoubleMark;
  return v;
}

TEST_F(UtilTest, GettersWriteTheScriptFormInPlace) {
  Plain v{};
  struct Case {
    Accessor getter;
    // Small whole numbers and halves survive the narrowing to int32_t or float unchanged, which
    // keeps the expected texts exact.
    std::vector<double> values;  // the plain value, element by element in its own type
    const char *text;
  };
  // The getter keeps a denominator of one, so {3, 1} reads as Rational[3,1], while
  // ISP_CreateRational gives a plain 3 for the same pair. The quaternion nests its last three
  // elements in a list of their own.
  const Case cases[] = {
      {ISP_GetFloat, {2.5}, "2.500000"},
      {ISP_GetRational, {3, 1}, "Rational[3,1]"},
      {ISP_GetRational, {1, -2}, "Rational[1,-2]"},
      {ISP_GetVector2l, {-1, 7}, "List[-1,7]"},
      {ISP_GetVector2f, {1, 2}, "List[1.000000,2.000000]"},
      {ISP_GetVector3f, {1, 2, 3}, "List[1.000000,2.000000,3.000000]"},
      {ISP_GetVector4f, {1, 2, 3, 4}, "List[1.000000,2.000000,3.000000,4.000000]"},
      {ISP_GetVector2d, {0.5, 1.5}, "List[0.500000,1.500000]"},
      {ISP_GetVector3d, {1, 2, 3}, "List[1.000000,2.000000,3.000000]"},
      {ISP_GetMatrix3d,
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       "List[List[1.000000,2.000000,3.000000],List[4.000000,5.000000,6.000000],List[7.000000,8.000000,9.000000]]"},
      {ISP_GetMatrix4f,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       "List[List[0.000000,1.000000,2.000000,3.000000],List[4.000000,5.000000,6.000000,7.000000],"
       "List[8.000000,9.000000,10.000000,11.000000],List[12.000000,13.000000,14.000000,15.000000]]"},
      {ISP_GetQuatf, {1, 0, 0, 0}, "List[1.000000,List[0.000000,0.000000,0.000000]]"},
  };
  // The getter decides which union member is filled: int32_t, double, or float for the rest. A new
  // case with an integer or double getter has to be added to these conditions, or its values are
  // stored as floats and read back wrongly. The union is reused without clearing, as each case
  // fills the elements its getter reads.
  for (const Case &c : cases) {
    // Fill the plain value in the getter's element type.
    if (c.getter == ISP_GetRational || c.getter == ISP_GetVector2l)
      for (size_t i = 0; i < c.values.size(); i++) v.l[i] = (int32_t)c.values[i];
    else if (c.getter == ISP_GetVector2d || c.getter == ISP_GetVector3d || c.getter == ISP_GetMatrix3d)
      for (size_t i = 0; i < c.values.size(); i++) v.d[i] = c.values[i];
    else
      for (size_t i = 0; i < c.values.size(); i++) v.f[i] = (float)c.values[i];
    // Get starts from a fresh f[1,2], so the text also shows that the old head and arguments are
    // gone. The empty report means that a getter that succeeds prints nothing.
    EXPECT_EQ(Get(c.getter, &v), (Result{1, c.text, ""})) << c.text;
  }
}

TEST_F(UtilTest, FloatReadsBackAsItsSinglePrecisionValueAndTheTargetKeepsItsPlace) {
  // Widened to double, 0.1f is about 0.10000000149, which differs from the double 0.1. The two
  // checks on ISP_GetReal rely on that gap to show that the value passed through single precision.
  const float tenth = 0.1f;
  // The target is the middle argument of g[a, f[1, 2], b]: it is rewritten where it stands.
  ISP_Expression *parent = Parse("g[a, f[1, 2], b]");
  // Args is the first argument, a, and its Next is the second, f[1, 2].
  ISP_Expression *target = parent->Args->Next;
  OBJSYS_ObjectIdClass context = global;
  ASSERT_EQ(ISP_GetFloat(target, &context, 0, const_cast<float *>(&tenth)), 1u);
  EXPECT_EQ(ISP_GetReal(target), (double)tenth);
  EXPECT_NE(ISP_GetReal(target), 0.1);
  // The flags are compared as a whole, so a flag left over from the old call fails the test as
  // surely as a missing one.
  EXPECT_EQ(target->Flags, ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned);
  EXPECT_EQ(target->Args, nullptr);
  // The link to the next argument must survive the rewriting, or the parent would lose b.
  EXPECT_EQ(Text(target->Next), "b");
  // The target is still part of the parent's tree, so only the parent is freed.
  ISP_FreeExpressionDefine(parent);
  EXPECT_EQ(Take(), "");
}

TEST_F(UtilTest, BitSetsAndCreatorsGiveTheirForms) {
  // Member n of the set is bit n - 1: 0x80000001 has bits 0 and 31 set and reads as List[1,32].
  uint32_t set = 0x80000001u;
  EXPECT_EQ(Get(ISP_GetULongGroup, &set), (Result{1, "List[1,32]", ""}));
  set = 0;
  EXPECT_EQ(Get(ISP_GetULongGroup, &set), (Result{1, "List[]", ""}));

  // The creators build new expressions instead of rewriting a target. A denominator of one
  // collapses to the Integer, so {3, 1} gives 3 and {1, 2} stays Rational[1,2].
  const int32_t three[2] = {3, 1}, half[2] = {1, 2};
  EXPECT_EQ(TextOf(ISP_CreateRational(three)), "3");
  EXPECT_EQ(TextOf(ISP_CreateRational(half)), "Rational[1,2]");
  const float f3[3] = {1, 2, 3}, f4[4] = {1, 2, 3, 4};
  const double d3[3] = {0.5, 1.5, 2.5};
  EXPECT_EQ(TextOf(ISP_CreateVector3f(f3)), "List[1.000000,2.000000,3.000000]");
  EXPECT_EQ(TextOf(ISP_CreateVector4f(f4)), "List[1.000000,2.000000,3.000000,4.000000]");
  EXPECT_EQ(TextOf(ISP_CreateVector3d(d3)), "List[0.500000,1.500000,2.500000]");
  const float tenth = 0.1f;
  ISP_Expression *created = ISP_CreateFloat(&tenth);
  EXPECT_EQ(ISP_GetReal(created), (double)tenth);
  // A created Real lacks the constant flag that ISP_GetFloat sets on its target.
  EXPECT_EQ(created->Flags, ISP_FlagNumeric | ISP_FlagNotOwned);
  ISP_FreeExpressionDefine(created);
}

TEST_F(UtilTest, CompiledSlotsLieBelowTheAddressComponentZeroNearest) {
  double slots[16] = {};
  // The address handed over is one past the last slot, and element i lies at end[-1 - i]. With 16
  // slots, element 15 of a 4x4 matrix lands exactly on slots[0].
  double *end = slots + 16;
  float v3[3] = {1, 2, 3};
  ISP_CompGetVector3f(end, v3);
  EXPECT_EQ(end[-1], 1.0);
  EXPECT_EQ(end[-2], 2.0);
  EXPECT_EQ(end[-3], 3.0);
  float m[16];
  for (int i = 0; i < 16; i++) m[i] = (float)i;
  // The matrix overwrites the three slots of the vector, so end[-1] holds 0.0 from here until it
  // is set to 0.1 below.
  ISP_CompGetMatrix4f(end, m);
  EXPECT_EQ(end[-5], 4.0) << "element 4, the first of the second row, is slot 5";
  // Back into floats: each slot rounded to the nearest float.
  end[-1] = 0.1;
  // Slot 1 held the double 0.1, which must come back as 0.1f. Element 15 comes from end[-16], the
  // lowest slot.
  float back[16];
  ISP_CompSetMatrix4f(back, end);
  EXPECT_EQ(back[0], 0.1f);
  EXPECT_EQ(back[15], 15.0f);

  // Integer vectors use int32_t slots in the same downward order: element 0 is words[3] and
  // element 1 is words[2].
  int32_t words[4] = {};
  int32_t pair[2] = {-5, 9};
  ISP_CompGetVector2l(words + 4, pair);
  EXPECT_EQ(words[3], -5);
  EXPECT_EQ(words[2], 9);
  int32_t read[2] = {};
  ISP_CompSetVector2l(read, words + 4);
  EXPECT_EQ(read[0], -5);
  EXPECT_EQ(read[1], 9);

  // The pattern has the same nesting as the script form of the type. The four types checked last
  // give a null pointer, so a caller has to test for it before using the text.
  EXPECT_STREQ(ISP_CompQuatf(), "{_Real, {_Real, _Real, _Real}}");
  EXPECT_STREQ(ISP_CompVector2l(), "{_Integer, _Integer}");
  EXPECT_EQ(ISP_CompRational(), nullptr);
  EXPECT_EQ(ISP_CompClass(), nullptr);
  EXPECT_EQ(ISP_CompULongGroup(), nullptr);
  EXPECT_EQ(ISP_CompFunction(), nullptr);
}

// One setter call: the arguments, what it gives and prints, and the plain value afterwards.
struct SetCase {
  Accessor setter;
  const char *args;
  // On success the call has become its own argument, so the text is the bare list. On refusal the
  // call is still there as f[...].
  Result result;
  // Only the elements listed are compared. A marker as the last entry shows where writing stopped.
  std::vector<double> plain;  // the first elements of the plain value afterwards
};

// The expected value is narrowed to float before the comparison, because the setter stores floats
// and a quotient such as 16777220 / 7 is not exact in either type.
void CheckFloats(const Plain &v, const SetCase &c) {
  for (size_t i = 0; i < c.plain.size(); i++) EXPECT_EQ(v.f[i], (float)c.plain[i]) << c.args << " element " << i;
}

TEST_F(UtilTest, FloatVectorSetters) {
  const double untouched = FloatMark;
  // Elements are written one by one as they are accepted, and a refusal does not take them back:
  // {1, x, 3} leaves 1 and then the marker. Even Rational[1, y] stores its numerator before the
  // denominator is refused. Surplus elements and surplus arguments are ignored. In the rounding
  // case 16777219 lies halfway between two floats and becomes 16777220 before the division by 7.
  const SetCase cases[] = {
      {ISP_SetVector3f, "{1, 2.5, Rational[1, 4]}", {1, "List[1,2.500000,Rational[1,4]]", ""}, {1, 2.5, 0.25}},
      {ISP_SetVector3f,
       "{1, 2}",
       {0, "f[List[1,2]]", User("SetVector3f, Expecting vector elements.\n")},
       {1, 2, untouched}},
      {ISP_SetVector3f, "{1, 2, 3, 4}", {1, "List[1,2,3,4]", ""}, {1, 2, 3, untouched}},
      {ISP_SetVector3f, "{1, 2, 3}, 9", {1, "List[1,2,3]", ""}, {1, 2, 3}},
      {ISP_SetVector3f, "{1, x, 3}", {0, "f[List[1,x,3]]", User("SetVector3f, Real expected.\n")}, {1, untouched}},
      {ISP_SetVector3f, "5", {0, "f[5]", User("SetVector3f, List expected.\n")}, {untouched}},
      {ISP_SetVector3f, "", {0, "f[]", User("SetVector3f, Wrong number of arguments. (1 expected)\n")}, {untouched}},
      {ISP_SetVector3f,
       "{Rational[1, y], 2, 3}",
       {0, "f[List[Rational[1,y],2,3]]", User("SetVector3f, Integer expected.\n")},
       {1, untouched}},
      {ISP_SetVector3f,
       "{Rational[], 2, 3}",
       {0, "f[List[Rational[],2,3]]", User("SetVector3f, Expecting vector elements.\n")},
       {untouched}},
      // The numerator is stored as a float first, then divided.
      {ISP_SetVector2f, "{Rational[16777219, 7], 0}", {1, "List[Rational[16777219,7],0]", ""}, {16777220.0 / 7, 0}},
      // A negative denominator divides as a signed number.
      {ISP_SetVector4f, "{Rational[1, -2], 1, 1, 1}", {1, "List[Rational[1,-2],1,1,1]", ""}, {-0.5, 1, 1, 1}},
  };
  for (const SetCase &c : cases) {
    // Each case gets a freshly marked value, so a write from an earlier case cannot pass for one
    // of its own.
    Plain v = Marked();
    EXPECT_EQ(Set(c.setter, c.args, &v), c.result) << c.args;
    CheckFloats(v, c);
  }
}

TEST_F(UtilTest, DoubleAndIntegerVectorSetters) {
  struct Case {
    Accessor setter;
    const char *args;
    Result result;
    std::vector<double> plain;
  };
  // A double holds 16777219 exactly, so here the quotient is taken from the unrounded numerator.
  // In {1, "a"} the wrong type of the second element is reported before the missing third one is
  // noticed.
  const Case doubles[] = {
      {ISP_SetVector2d,
       "{Rational[16777219, 7], 0.5}",
       {1, "List[Rational[16777219,7],0.500000]", ""},
       {16777219.0 / 7, 0.5}},
      {ISP_SetVector3d, "{Rational[1, -2], 2, 3}", {1, "List[Rational[1,-2],2,3]", ""}, {-0.5, 2, 3}},
      {ISP_SetVector3d, "{1, \"a\"}", {0, "f[List[1,\"a\"]]", User("SetVector3d, Real expected.\n")}, {1, DoubleMark}},
  };
  for (const Case &c : doubles) {
    Plain v = MarkedDoubles();
    EXPECT_EQ(Set(c.setter, c.args, &v), c.result) << c.args;
    for (size_t i = 0; i < c.plain.size(); i++) EXPECT_EQ(v.d[i], c.plain[i]) << c.args << " element " << i;
  }
  Plain v{};
  // The 77 marks the second element. The Real 2.0 is refused although it is a whole number, after
  // the first element has already been stored.
  v.l[1] = 77;
  EXPECT_EQ(Set(ISP_SetVector2l, "{1, 2.0}", &v),
            (Result{0, "f[List[1,2.000000]]", User("SetVector2l, Integer expected.\n")}));
  EXPECT_EQ(v.l[0], 1);
  EXPECT_EQ(v.l[1], 77);
  // Arguments folds Minus[3] into the Integer -3, so the setter receives a negative Integer and
  // not a call.
  EXPECT_EQ(Set(ISP_SetVector2l, "{-3, 4}", &v), (Result{1, "List[-3,4]", ""}));
  EXPECT_EQ(v.l[0], -3);
  EXPECT_EQ(v.l[1], 4);
}

TEST_F(UtilTest, FloatAndRationalSetters) {
  struct Case {
    Accessor setter;
    const char *args;
    Result result;
  };
  // Unlike the vector setters, a successful ISP_SetFloat turns the call into a Real, so
  // Rational[1, 3] reads back as 0.333333. The wrong type and the wrong count are reported under
  // different names, and both are matched letter for letter.
  const Case floats[] = {
      // 2^24 + 1 has no float: 2^24 is stored and the call reads as that Real.
      {ISP_SetFloat, "16777217", {1, "16777216.000000", ""}},
      {ISP_SetFloat, "Rational[1, 3]", {1, "0.333333", ""}},
      {ISP_SetFloat, "Rational[1, -2]", {1, "-0.500000", ""}},
      {ISP_SetFloat, "\"a\"", {0, "f[\"a\"]", User("ISP_SetFloat, Wrong expression type.\n")}},
      {ISP_SetFloat, "Rational[1]", {0, "f[Rational[1]]", User("ISP_SetFloat, Wrong expression type.\n")}},
      {ISP_SetFloat, "", {0, "f[]", User("SetFloat, Wrong number of arguments. (1 expected)\n")}},
  };
  for (const Case &c : floats) {
    float value = FloatMark;
    EXPECT_EQ(Set(c.setter, c.args, &value), c.result) << c.args;
  }
  // The stored values, and the Real the call becomes.
  struct Stored {
    const char *args;
    float value;
    double callValue;
  };
  // An Integer or Rational leaves the call with the rounded float widened to double, so 16777217
  // reads as 16777216.0. A Real argument keeps its double: the variable gets 0.1f while the call
  // still reads 0.1.
  for (const Stored &s : {Stored{"16777217", 16777216.0f, 16777216.0}, Stored{"0.1", 0.1f, 0.1},
                          Stored{"Rational[1, 3]", 1.0f / 3.0f, (double)(1.0f / 3.0f)}}) {
    float value = FloatMark;
    // The call is built here and not through Set, because its node is examined after the setter
    // has run.
    ISP_Expression *call = Arguments(s.args);
    OBJSYS_ObjectIdClass context = global;
    ASSERT_EQ(ISP_SetFloat(call, &context, 0, &value), 1u) << s.args;
    EXPECT_EQ(value, s.value) << s.args;
    EXPECT_EQ(ISP_GetReal(call), s.callValue) << s.args;
    EXPECT_EQ(call->Args, nullptr) << s.args;
    ISP_FreeExpressionDefine(call);
  }

  // The pair is stored as given: the sign stays on the denominator in {2, -3}, and a plain Integer
  // n becomes {n, 1}.
  const Case rationals[] = {
      {ISP_SetRational, "3", {1, "3", ""}},
      {ISP_SetRational, "Rational[2, -3]", {1, "Rational[2,-3]", ""}},
      {ISP_SetRational, "2.5", {0, "f[2.500000]", User("SetRational, Wrong expression type.\n")}},
      {ISP_SetRational, "Rational[2]", {0, "f[Rational[2]]", User("SetRational, Expecting vector elements.\n")}},
      {ISP_SetRational, "Rational[2, x]", {0, "f[Rational[2,x]]", User("SetRational, Integer expected.\n")}},
  };
  // Row i belongs to case i of the table above, so the two must be kept in step. Rational[2] and
  // Rational[2, x] both leave {2, -7}: the numerator is written before the denominator is refused.
  const int32_t after[][2] = {{3, 1}, {2, -3}, {-7, -7}, {2, -7}, {2, -7}};
  for (size_t i = 0; i < sizeof(rationals) / sizeof(rationals[0]); i++) {
    int32_t value[2] = {-7, -7};
    EXPECT_EQ(Set(rationals[i].setter, rationals[i].args, value), rationals[i].result) << rationals[i].args;
    EXPECT_EQ(value[0], after[i][0]) << rationals[i].args;
    EXPECT_EQ(value[1], after[i][1]) << rationals[i].args;
  }
}

TEST_F(UtilTest, SymbolNameKeepsItsOwnCopy) {
  // A variable may start with a constant name, and one of its owner's texts may be put there:
  // the setter replaces them without freeing them.
  static char constant[] = "start";
  // The variable points at static storage, which the allocator never handed out, so a setter that
  // freed the old text would break here.
  char *name = constant;
  EXPECT_EQ(Set(ISP_SetSymbolName, "first", &name), (Result{1, "first", ""}));
  EXPECT_STREQ(constant, "start");
  EXPECT_STREQ(name, "first");
  // The free takes the address of the variable, releases the copy and sets the variable to null.
  ISP_FreeSymbolName(&name);
  EXPECT_EQ(name, nullptr);
  // This text still belongs to the test after the setter has replaced it in the variable. It is
  // freed through owners below, so the setter must not have released it.
  char *owners = STR_StringDup("owner's");
  name = owners;
  EXPECT_EQ(Set(ISP_SetSymbolName, "abc", &name), (Result{1, "abc", ""}));
  EXPECT_STREQ(owners, "owner's");
  MEM_FreeMem(&owners);
  // The call that held the symbol's text is gone; the variable's copy is still there.
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(Set(ISP_SetSymbolName, "True", &name), (Result{1, "True", ""}));
  EXPECT_STREQ(name, "True");
  // A quoted string is not a symbol and is refused. The name is checked after both refusals and
  // must still be True.
  EXPECT_EQ(Set(ISP_SetSymbolName, "\"abc\"", &name),
            (Result{0, "f[\"abc\"]", User("ISP_SetSymbolName, Wrong expression.\n")}));
  EXPECT_EQ(Set(ISP_SetSymbolName, "", &name),
            (Result{0, "f[]", User("SetSymbolName, Wrong number of arguments. (1 expected)\n")}));
  EXPECT_STREQ(name, "True");
  ISP_FreeSymbolName(&name);
  EXPECT_EQ(name, nullptr);
}

TEST_F(UtilTest, MatrixAndQuaternionSetters) {
  // Rows are read in order and stored one after another, so two good rows leave six elements
  // written before the missing third is reported. A fourth element in a row and a fourth row are
  // ignored. A wrong element type is reported before missing rows are noticed, as {{"s", 0, 0}}
  // shows. The name in front of the message differs between an empty matrix and one that ends
  // early.
  const SetCase matrices[] = {
      {ISP_SetMatrix3d,
       "{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}",
       {1, "List[List[1,0,0],List[0,1,0],List[0,0,1]]", ""},
       {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {ISP_SetMatrix3d,
       "{{Rational[1, 2], 0, 0, 9}, {0, 1, 0}, {0, 0, 1}, {5}}",
       {1, "List[List[Rational[1,2],0,0,9],List[0,1,0],List[0,0,1],List[5]]", ""},
       {0.5, 0, 0, 0, 1}},
      {ISP_SetMatrix3d,
       "{{1, 2, 3}, {4, 5, 6}}",
       {0, "f[List[List[1,2,3],List[4,5,6]]]", User("ISP_SetMatrix3d, Expecting row vector.\n")},
       {1, 2, 3, 4, 5, 6, DoubleMark, DoubleMark, DoubleMark}},
      {ISP_SetMatrix3d, "{}", {0, "f[List[]]", User("SetMatrix3d, Expecting row vector.\n")}, {DoubleMark}},
      {ISP_SetMatrix3d,
       "{{1, 2}, {3, 4}, {5, 6}}",
       {0, "f[List[List[1,2],List[3,4],List[5,6]]]", User("SetMatrix3d, Expecting vector elements.\n")},
       {1, 2, DoubleMark}},
      {ISP_SetMatrix3d, "{1, 2, 3}", {0, "f[List[1,2,3]]", User("SetMatrix3d, List expected.\n")}, {DoubleMark}},
      {ISP_SetMatrix3d,
       "{{\"s\", 0, 0}}",
       {0, "f[List[List[\"s\",0,0]]]", User("SetMatrix3d, Real expected.\n")},
       {DoubleMark}},
      {ISP_SetMatrix3d, "", {0, "f[]", User("SetMatrix3d, Wrong number of arguments. (1 expected)\n")}, {DoubleMark}},
  };
  for (const SetCase &c : matrices) {
    Plain v = MarkedDoubles();
    EXPECT_EQ(Set(c.setter, c.args, &v), c.result) << c.args;
    for (size_t i = 0; i < c.plain.size(); i++) EXPECT_EQ(v.d[i], c.plain[i]) << c.args << " element " << i;
  }

  // Rows are four floats wide: the second starts at element 4, and the missing third would have
  // started at element 8, which still holds the marker.
  Plain v = Marked();
  EXPECT_EQ(Set(ISP_SetMatrix4f, "{{0, 1, 2, 3}, {4, 5, 6, 7}}", &v),
            (Result{0, "f[List[List[0,1,2,3],List[4,5,6,7]]]", User("ISP_SetMatrix4f, Expecting row vector.\n")}));
  EXPECT_EQ(v.f[3], 3.0f);
  EXPECT_EQ(v.f[4], 4.0f) << "the first element of the second row";
  EXPECT_EQ(v.f[8], FloatMark);

  // The scalar comes first and is stored before the nested list is looked at, so {0.5, 1.0} is
  // refused with 0.5 already written. With {1, {2, 3}} three elements are stored and the fourth
  // keeps its marker.
  const SetCase quaternions[] = {
      {ISP_SetQuatf,
       "{0.0, {1.0, 0.0, 0.0}}",
       {1, "List[0.000000,List[1.000000,0.000000,0.000000]]", ""},
       {0, 1, 0, 0}},
      {ISP_SetQuatf, "{0.5}", {0, "f[List[0.500000]]", User("SetQuatf, Expecting row vector.\n")}, {0.5, FloatMark}},
      {ISP_SetQuatf, "{0.5, 1.0}", {0, "f[List[0.500000,1.000000]]", User("SetQuatf, List expected.\n")}, {0.5}},
      {ISP_SetQuatf,
       "{{1, 2, 3}, 0.5}",
       {0, "f[List[List[1,2,3],0.500000]]", User("SetQuatf, Real expected.\n")},
       {FloatMark}},
      {ISP_SetQuatf,
       "{1, {2, 3}}",
       {0, "f[List[1,List[2,3]]]", User("SetQuatf, Expecting vector elements.\n")},
       {1, 2, 3, FloatMark}},
      {ISP_SetQuatf, "", {0, "f[]", User("SetQuatf, Wrong number of arguments. (1 expected)\n")}, {FloatMark}},
  };
  for (const SetCase &c : quaternions) {
    Plain q = Marked();
    EXPECT_EQ(Set(c.setter, c.args, &q), c.result) << c.args;
    CheckFloats(q, c);
  }
}

TEST_F(UtilTest, BitSetSetterWritesOnlyAWholeList) {
  struct Case {
    const char *args;
    Result result;
    uint32_t value;
  };
  // The pattern mixes set and clear bits and equals none of the accepted results, so a refused
  // call that changed the value would show.
  const uint32_t before = 0x5A5A5A5Au;
  const char *range = "SetULongGroup, Only integers between 1 and 32 are allowed.\n";
  // Member 3 sets bit 2, which is 4, and naming it twice still gives 4 because bits are joined and
  // not added. In {1, 40} the first member is valid, yet the value stays as it was: nothing is
  // stored until the whole list has been accepted.
  const Case cases[] = {
      {"{1, 32}", {1, "List[1,32]", ""}, 0x80000001u},
      {"{}", {1, "List[]", ""}, 0},
      {"{3, 3}", {1, "List[3,3]", ""}, 4},
      {"{0}", {0, "f[List[0]]", User(range)}, before},
      {"{33}", {0, "f[List[33]]", User(range)}, before},
      {"{1, 40}", {0, "f[List[1,40]]", User(range)}, before},
      {"{1.0}", {0, "f[List[1.000000]]", User("SetULongGroup, Integer expected.\n")}, before},
      {"5", {0, "f[5]", User("SetULongGroup, List expected.\n")}, before},
      {"", {0, "f[]", User("SetULongGroup, Wrong number of arguments. (1 expected)\n")}, before},
  };
  for (const Case &c : cases) {
    uint32_t value = before;
    EXPECT_EQ(Set(ISP_SetULongGroup, c.args, &value), c.result) << c.args;
    EXPECT_EQ(value, c.value) << c.args;
  }
  // All 32 members, and a negative Integer.
  std::string all = "{";
  for (int n = 1; n <= 32; n++) all += std::to_string(n) + (n < 32 ? ", " : "}");
  uint32_t value = 0;
  EXPECT_EQ(Set(ISP_SetULongGroup, all.c_str(), &value).ok, 1u);
  EXPECT_EQ(value, 0xFFFFFFFFu);
  ISP_Expression *call = Arguments("{1}");
  // The first Args is the list and the second its only element, which is changed to -1 in place.
  // It must be refused by the same range check as 0 and 33.
  ISP_SetInteger(call->Args->Args, -1);
  OBJSYS_ObjectIdClass context = global;
  EXPECT_EQ(ISP_SetULongGroup(call, &context, 0, &value), 0u);
  EXPECT_EQ(Take(), User(range));
  ISP_FreeExpressionDefine(call);
}

TEST_F(UtilTest, ClassSetterNamesRegisteredClassesAndTheGetterRefusesOneThatWent) {
  OBJSYS_ClassRecord *value = nullptr;
  // The variable holds a pointer to the class record. The setter finds the record by the quoted
  // name, and the getter turns the pointer back into that name.
  EXPECT_EQ(Set(ISP_SetClass, "\"IspClass\"", &value), (Result{1, "\"IspClass\"", ""}));
  EXPECT_EQ(value, ispClass);
  EXPECT_EQ(Get(ISP_GetClass, &value), (Result{1, "\"IspClass\"", ""}));
  // Case matters; no message of its own.
  EXPECT_EQ(Set(ISP_SetClass, "\"ispclass\"", &value), (Result{0, "f[\"ispclass\"]", ""}));
  EXPECT_EQ(Set(ISP_SetClass, "IspClass", &value),
            (Result{0, "f[IspClass]", User("SetClass, Class identitifying string expected.\n")}));
  EXPECT_EQ(Set(ISP_SetClass, "", &value),
            (Result{0, "f[]", User("SetClass, Wrong number of arguments. (1 expected)\n")}));
  // The unknown name, the unquoted symbol and the missing argument all leave the earlier class in
  // place.
  EXPECT_EQ(value, ispClass);

  // A class that is removed leaves a pointer to nothing: the getter no longer reads it.
  ASSERT_EQ(ObjsysAddClass("Passing", "BaseClass"), 1u);
  EXPECT_EQ(Set(ISP_SetClass, "\"Passing\"", &value).ok, 1u);
  // The variable still holds the address of the removed record, so the getter has to find out that
  // the class is gone without relying on that memory. It refuses and leaves its target as f[1,2].
  ASSERT_EQ(OBJSYS_DelClass("Passing"), 1u);
  EXPECT_EQ(Get(ISP_GetClass, &value), (Result{0, "f[1,2]", User("GetClass, Class is not registered.\n")}));
  // A null pointer is refused as well.
  value = nullptr;
  EXPECT_EQ(Get(ISP_GetClass, &value).ok, 0u);
  Take();
}

}  // namespace
}  // namespace isputil_test
