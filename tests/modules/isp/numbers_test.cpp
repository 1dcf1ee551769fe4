// Tests of the numeric built-ins: constants, arithmetic, numeric functions, random numbers, comparisons and logic, as text in and full form, flag word and reports out.
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "library_test.h"

namespace {

using IspNumbers = IspLibraryTest;

TEST_F(IspNumbers, PlusAndTimesFoldTheirNumbers) {
  RunTable({
      {"Plus[]", "0", NUMBER},
      {"Times[]", "1", NUMBER},
      {"Plus[2, 3]", "5", NUMBER},
      {"Plus[1, 2.5]", "3.500000", NUMBER},
      {"Plus[x, 1, y, 2]", "Plus[3,x,y]", CALL},
      {"Plus[x, 0]", "Plus[x]", CALL},
      {"Plus[x, -0.0]", "Plus[x]", CALL},
      {"Times[0, x]", "Times[0,x]", CALL},
      {"Times[x, 1.0]", "Times[x]", CALL},
      {"Times[x, 2, y, 3.0]", "Times[6.000000,x,y]", CALL},
      {"Plus[x]", "Plus[x]", CALL},
      {"Plus[x, y]", "Plus[x,y]", CALL},
      // Rationals, strings and lists are no numbers to the arithmetic.
      {"Plus[Divide[1, 2], 1]", "Plus[1,Rational[1,2]]", CALL},
      {"Plus[\"a\", 1, {2}]", "Plus[1,\"a\",List[2]]", CALL},
      // Integers wrap in 32 bits; those before the first Real wrap before it is met. (The lowest
      // Integer is written as that wrap: a literal's magnitude stops at 2147483647.)
      {"Plus[2147483647, 1]", "-2147483648", NUMBER},
      {"Times[65536, 65536]", "0", NUMBER},
      {"Times[Plus[2147483647, 1], -1]", "-2147483648", NUMBER},
      {"Plus[2147483647, 1, 0.5]", "-2147483647.500000", NUMBER},
      {"Plus[0.5, 2147483647, 1]", "2147483648.500000", NUMBER},
      {"Plus[Pi, Times[2, e]]", "8.578156", NUMBER},
  });
}

TEST_F(IspNumbers, MinusDividePower) {
  RunTable({
      {"Minus[5, 7]", "-2", NUMBER},
      {"Minus[1, 0.5]", "0.500000", NUMBER},
      {"Minus[3]", "-3", NUMBER},
      {"Minus[2.5]", "-2.500000", NUMBER},
      {"Minus[Plus[2147483647, 1]]", "-2147483648", NUMBER},
      {"Minus[Plus[2147483647, 1], 1]", "2147483647", NUMBER},
      {"Minus[x]", "Minus[x]", CALL},
      {"Minus[1, x]", "Minus[1,x]", CALL},
      {"Minus[x, 2, 3]", "Minus[x,2,3]", CALL},
      {"Minus[]", "Minus[]", CALL, Failed(Count("Minus", "2"), "Minus[]")},
      {"Minus[1, 2, 3]", "Minus[1,2,3]", CALL, Failed(Count("Minus", "2"), "Minus[1,2,3]")},

      {"Divide[6, 4]", "Rational[3,2]", CALL},
      {"Divide[3, -6]", "Rational[-1,2]", CALL},
      {"Divide[6, 4, 7]", "Rational[3,2]", CALL},
      {"Divide[2, Plus[2147483647, 1]]", "Rational[-1,1073741824]", CALL},
      {"Divide[-4, -2]", "2", NUMBER},
      {"Divide[6, 3, x]", "2", NUMBER},
      {"Divide[0, 5]", "0", NUMBER},
      {"Divide[Plus[2147483647, 1], 2]", "-1073741824", NUMBER},
      {"Divide[Plus[2147483647, 1], Plus[2147483647, 1]]", "1", NUMBER},
      {"Divide[1, 2.0]", "0.500000", NUMBER},
      {"Divide[1.0, 0]", "Infinity", NUMBER},
      {"Divide[-1, 0.0]", "-Infinity", NUMBER},
      {"Divide[0.0, 0]", "Indeterminate", NUMBER},
      {"Divide[x]", "Divide[x]", CALL},
      {"Divide[1, x]", "Divide[1,x]", CALL},
      {"Divide[]", "Divide[]", CALL, Failed(Count("Divide", "2"), "Divide[]")},
      {"Divide[1]", "Divide[1]", CALL, Failed(Count("Divide", "2"), "Divide[1]")},
      // Integer quotients that have no value stay as they are, with a message.
      {"Divide[1, 0]", "Divide[1,0]", CALL, "Error, User, Divide, Division by zero.\n"},
      {"Divide[0, 0]", "Divide[0,0]", CALL, "Error, User, Divide, Division by zero.\n"},
      {"Divide[Plus[2147483647, 1], -1]", "Divide[-2147483648,-1]", CALL,
       "Error, User, Divide, Quotient exceeds the Integer range.\n"},
      {"Divide[3, Plus[2147483647, 1]]", "Divide[3,-2147483648]", CALL,
       "Error, User, Divide, Quotient exceeds the Integer range.\n"},

      {"Power[2, 3]", "8.000000", NUMBER},
      {"Power[2, -1]", "0.500000", NUMBER},
      {"Power[0, 0]", "1.000000", NUMBER},
      {"Power[0, -1]", "Infinity", NUMBER},
      {"Power[2, 3, x]", "8.000000", NUMBER},
      {"Power[x, 2]", "Power[x,2]", CALL},
      {"Power[2, x]", "Power[2,x]", CALL},
      {"Power[x]", "Power[x]", CALL, Failed(Count("Power", "2"), "Power[x]")},
  });
}

TEST_F(IspNumbers, ConstantsAndSpecialValuesHaveTheirExactBits) {
  const struct {
    const char *text;
    uint64_t bits;
  } cases[] = {
      {"Pi", 0x400921FB54442D18ull},
      {"e", 0x4005BF0A8B145769ull},
      {"Degree", 0x3F91DF46A2529D39ull},
      {"Divide[Pi, 180]", 0x3F91DF46A2529D39ull},
      {"Infinity", 0x7FF0000000000000ull},
      {"Indeterminate", 0xFFF8000000000000ull},
      {"Divide[0.0, 0]", 0xFFF8000000000000ull},
      {"Sqrt[-1]", 0xFFF8000000000000ull},
      {"Minus[0.0]", 0x0000000000000000ull},
      {"Times[-1, 0.0]", 0x8000000000000000ull},
  };
  for (const auto &c : cases) {
    ISP_Expression *e = Evaluated(c.text);
    EXPECT_EQ(e->Head, Record(ISP_IdReal)) << c.text;
    EXPECT_EQ(e->Flags, NUMBER) << c.text;
    EXPECT_EQ(e->SymbolId, 0u) << c.text;
    EXPECT_EQ(Bits(ISP_GetReal(e)), c.bits) << c.text;
    ISP_FreeExpressionDefine(e);
  }
}

TEST_F(IspNumbers, FunctionsOfOneNumber) {
  RunTable({
      {"Abs[-3]", "3.000000", NUMBER},
      {"Abs[-2.5]", "2.500000", NUMBER},
      {"Abs[x]", "Abs[x]", CALL},
      // The count is tested before the argument is looked at.
      {"Abs[]", "Abs[]", CALL, Failed(Count("Abs", "1"), "Abs[]")},
      {"Abs[1, 2]", "Abs[1,2]", CALL, Failed(Count("Abs", "1"), "Abs[1,2]")},
      {"Abs[x, y]", "Abs[x,y]", CALL, Failed(Count("Abs", "1"), "Abs[x,y]")},
      {"Factorial[]", "Factorial[]", CALL, Failed(Count("Factorial", "1"), "Factorial[]")},

      {"Round[2.5]", "3", NUMBER},
      {"Round[-2.5]", "-2", NUMBER},
      {"Round[-2.6]", "-3", NUMBER},
      {"Round[0.49999999999999994]", "1", NUMBER},
      {"Round[7]", "7", NUMBER},
      {"Floor[-0.5]", "-1", NUMBER},
      {"Floor[2147483647.5]", "2147483647", NUMBER},
      {"Ceiling[-0.5]", "0", NUMBER},
      {"Ceiling[-2147483648.5]", "-2147483648", NUMBER},
      // Out of the 32-bit range, infinities and NaNs give -2147483648.
      {"Round[1.0e10]", "-2147483648", NUMBER},
      {"Ceiling[2147483647.5]", "-2147483648", NUMBER},
      {"Floor[Infinity]", "-2147483648", NUMBER},
      {"Round[Indeterminate]", "-2147483648", NUMBER},

      {"Sqrt[4]", "2.000000", NUMBER},
      {"Sqrt[-1]", "Indeterminate", NUMBER},
      {"Log[0]", "-Infinity", NUMBER},
      {"Log[e]", "1.000000", NUMBER},
      {"Exp[0]", "1.000000", NUMBER},
      {"Exp[1000]", "Infinity", NUMBER},
      {"Cos[0]", "1.000000", NUMBER},
      {"Tan[0]", "0.000000", NUMBER},
      {"ArcSin[1]", "1.570796", NUMBER},
      {"ArcCos[-1]", "3.141592", NUMBER},
      {"ArcTan[1]", "0.785398", NUMBER},
      {"Sin[x]", "Sin[x]", CALL},

      {"Factorial[0]", "1.000000", NUMBER},
      {"Factorial[1]", "1.000000", NUMBER},
      {"Factorial[-3]", "1.000000", NUMBER},
      {"Factorial[0.5]", "1.000000", NUMBER},
      {"Factorial[Indeterminate]", "1.000000", NUMBER},
      {"Factorial[1.5]", "1.500000", NUMBER},
      {"Factorial[2.5]", "3.750000", NUMBER},
      {"Factorial[5]", "120.000000", NUMBER},
      {"Factorial[171]", "Infinity", NUMBER},
      {"Factorial[Infinity]", "Infinity", NUMBER},
      // So large that subtracting 1 changes nothing: the answer comes without walking the terms.
      {"Factorial[1.0e300]", "Infinity", NUMBER},
  });
  // Sin[Pi] is the double sine, not 0; Factorial[170] is the product from 2 up to 170.
  ISP_Expression *sin = Evaluated("Sin[Pi]");
  EXPECT_EQ(ISP_GetReal(sin), std::sin(3.141592653589793));
  EXPECT_NEAR(ISP_GetReal(sin), 1.2246e-16, 1e-19);
  ISP_FreeExpressionDefine(sin);
  double product = 1.0;
  for (int term = 2; term <= 170; term++) product *= term;
  ISP_Expression *factorial = Evaluated("Factorial[170]");
  EXPECT_EQ(ISP_GetReal(factorial), product);
  EXPECT_NEAR(ISP_GetReal(factorial), 7.2574e306, 1e302);
  ISP_FreeExpressionDefine(factorial);
}

TEST_F(IspNumbers, ArcTan2ModMinMax) {
  RunTable({
      {"ArcTan2[1, 1]", "0.785398", NUMBER},
      {"ArcTan2[0, 1]", "1.570796", NUMBER},
      {"ArcTan2[-1, 0]", "3.141592", NUMBER},
      {"ArcTan2[0, 0]", "0.000000", NUMBER},
      {"ArcTan2[1, 2, 3]", "1.107148", NUMBER},
      {"ArcTan2[x, 1]", "ArcTan2[x,1]", CALL},
      {"ArcTan2[1]", "ArcTan2[1]", CALL, Failed(Count("ArcTan2", "2"), "ArcTan2[1]")},

      // The remainder of |a| / |b| with the sign of b.
      {"Mod[7, 3]", "1.000000", NUMBER},
      {"Mod[-7, 3]", "1.000000", NUMBER},
      {"Mod[7, -3]", "-1.000000", NUMBER},
      {"Mod[-7, -3]", "-1.000000", NUMBER},
      {"Mod[5.5, 2]", "1.500000", NUMBER},
      {"Mod[6, 3]", "0.000000", NUMBER},
      {"Mod[x, 2]", "Mod[x,2]", CALL},
      {"Mod[5]", "Mod[5]", CALL, Failed(Count("Mod", "2"), "Mod[5]")},

      {"Min[3, 1, 2]", "1", NUMBER},
      {"Min[3, 1.5]", "1.500000", NUMBER},
      {"Min[3, x]", "Min[3,x]", CALL},
      {"Min[x, 2.5, y]", "Min[2.500000,x,y]", CALL},
      {"Min[x]", "Min[x]", CALL},
      {"Min[]", "Infinity", NUMBER},
      {"Min[Infinity, x]", "Min[x]", CALL},
      {"Min[Plus[2147483647, 1], 2147483647]", "-2147483648", NUMBER},
      {"Max[]", "-Infinity", NUMBER},
      {"Max[1, 5, 2]", "5", NUMBER},
      {"Max[x, 1, 2.0]", "Max[2.000000,x]", CALL},
      {"Max[Indeterminate, 2]", "2.000000", NUMBER},
  });
  // Mod by zero is a NaN, not a signal.
  ISP_Expression *mod = Evaluated("Mod[1, 0]");
  EXPECT_TRUE(std::isnan(ISP_GetReal(mod)));
  ISP_FreeExpressionDefine(mod);
}

TEST_F(IspNumbers, RandomAndSeedRandom) {
  RunTable({
      {"Random[1]", "Random[1]", CALL, Failed(Count("Random", "0"), "Random[1]")},
      {"SeedRandom[]", "Null", NULLWORD},
      {"SeedRandom[1.5]", "Null", NULLWORD},
      {"SeedRandom[x, 3]", "Null", NULLWORD},
  });
}

// Each thread draws from a generator of its own that starts at 1; SeedRandom reseeds only the
// evaluating thread's, and a seed that is no Integer leaves it as it was.
TEST_F(IspNumbers, RandomSequencesPerThread) {
  auto draw = [this](uint32_t count) {
    std::vector<double> values;
    for (uint32_t i = 0; i < count; i++) {
      ISP_Expression *r = Evaluated("Random[]");
      EXPECT_EQ(r->Head, Record(ISP_IdReal));
      EXPECT_EQ(r->Flags, NUMBER);
      values.push_back(ISP_GetReal(r));
      ISP_FreeExpressionDefine(r);
    }
    return values;
  };
  auto seed = [this](const char *text) { ISP_FreeExpressionDefine(Evaluated(text)); };
  const std::vector<double> fresh = {41 / 32768.0, 18467 / 32768.0, 6334 / 32768.0};
  const std::vector<double> after42 = {175 / 32768.0, 400 / 32768.0, 17869 / 32768.0};

  std::vector<double> first, seeded, again, untouched;
  std::thread([&] {
    first = draw(3);
    seed("SeedRandom[42]");
    seeded = draw(3);
    seed("SeedRandom[42]");
    seed("SeedRandom[1.5]");
    again = draw(3);
  }).join();
  std::thread([&] { untouched = draw(3); }).join();
  EXPECT_EQ(first, fresh);
  EXPECT_EQ(seeded, after42);
  EXPECT_EQ(again, after42);
  EXPECT_EQ(untouched, fresh);  // the other thread's seeding did not reach this one

  seed("SeedRandom[-1]");  // taken as the unsigned 4294967295
  const std::vector<double> values = draw(200);
  for (double value : values) {
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
    EXPECT_EQ(value * 32768.0, std::floor(value * 32768.0));
  }
}

TEST_F(IspNumbers, ComparisonsAndLogic) {
  RunTable({
      {"Less[1, 2]", "True", BOOLEAN},
      {"Less[1, 1]", "False", BOOLEAN},
      {"LessEqual[1, 1]", "True", BOOLEAN},
      {"Less[1, 2.5]", "True", BOOLEAN},
      {"Greater[2.5, 2]", "True", BOOLEAN},
      {"Greater[2, 2]", "False", BOOLEAN},
      {"GreaterEqual[2, 2.0]", "True", BOOLEAN},
      {"Less[Plus[2147483647, 1], 2147483647]", "True", BOOLEAN},
      {"Greater[2147483647, 2147483646.5]", "True", BOOLEAN},
      // With Indeterminate no relation holds: Greater and GreaterEqual, its negations, hold.
      {"Less[Indeterminate, 0]", "False", BOOLEAN},
      {"LessEqual[Indeterminate, 0]", "False", BOOLEAN},
      {"Greater[Indeterminate, 0]", "True", BOOLEAN},
      {"GreaterEqual[0, Indeterminate]", "True", BOOLEAN},
      // The count is tested once the first argument is a number.
      {"Less[x]", "Less[x]", CALL},
      {"Less[x, 1, 2]", "Less[x,1,2]", CALL},
      {"Less[1, x]", "Less[1,x]", CALL},
      {"Less[]", "Less[]", CALL, Failed(Count("Less", "2"), "Less[]")},
      {"Less[1]", "Less[1]", CALL, Failed(Count("Less", "2"), "Less[1]")},
      {"GreaterEqual[1, 2, 3]", "GreaterEqual[1,2,3]", CALL, Failed(Count("GreaterEqual", "2"), "GreaterEqual[1,2,3]")},

      {"Not[True]", "False", BOOLEAN},
      {"Not[False]", "True", BOOLEAN},
      {"Not[True, x]", "False", BOOLEAN},
      {"Not[Less[1, 2]]", "False", BOOLEAN},
      {"Not[x]", "Not[x]", CALL},
      {"Not[1]", "Not[1]", CALL},
      {"Not[]", "Not[]", CALL, Failed(Count("Not", "1"), "Not[]")},

      {"Or[]", "False", BOOLEAN},
      {"And[]", "True", BOOLEAN},
      {"Or[False, False]", "False", BOOLEAN},
      {"Or[False, x]", "Or[x]", CALL},
      {"And[True, x]", "And[x]", CALL},
      {"And[x, False]", "False", BOOLEAN},
      {"And[x, Or[y, False]]", "And[x,Or[y]]", CALL},
      {"Or[Null]", "Or[Null]", CALL},
      // Or and And evaluate their arguments themselves, one after the other.
      {"Or[Less[2, 1], Less[1, 2]]", "True", BOOLEAN},
      {"t = True", "True", BOOLEAN},
      {"And[t, Not[False], GreaterEqual[2, 1]]", "True", BOOLEAN},
      // The first deciding argument ends the walk: what follows is never evaluated.
      {"Or[x, True, Print[\"n\"], Minus[]]", "True", BOOLEAN},
      {"And[x, False, Print[\"n\"], Divide[1, 0]]", "False", BOOLEAN},
  });
  // An argument that fails reports, and the junction goes on without failing itself.
  const IspOutcome outcome = Evaluate("And[Minus[], False]", global);
  EXPECT_EQ(outcome.ok, 1u);
  EXPECT_EQ(outcome.form, "False");
  EXPECT_EQ(outcome.printed, Failed(Count("Minus", "2"), "Minus[]"));
}

// Random nestings of the library's built-ins over numbers of every kind, symbols, strings and
// lists: every evaluation ends with a printable tree, and every node goes back to the pool (the
// fixture counts them; the sanitizers watch every release).
TEST_F(IspNumbers, RandomNestingsLeaveWholeTrees) {
  const char *heads[] = {
      "Plus",       "Times",         "Minus",           "Divide",   "Power",     "Min",  "Max",          "Mod",
      "ArcTan2",    "Abs",           "Round",           "Sqrt",     "Factorial", "Less", "GreaterEqual", "Equal",
      "Unequal",    "SameQ",         "Order",           "OrderedQ", "And",       "Or",   "Not",          "Random",
      "Attributes", "SetAttributes", "ClearAttributes", "f"};
  const char *atoms[] = {"0",     "1",    "-1",      "2147483647", "Plus[2147483647, 1]",
                         "2.5",   "-0.0", "1.0e300", "Infinity",   "Indeterminate",
                         "Pi",    "x",    "y",       "True",       "False",
                         "\"s\"", "{}",   "{1, x}",  "{Flat}",     "{HoldAll}",
                         "Null"};
  std::mt19937 random(7u);
  std::function<std::string(int)> make = [&](int depth) -> std::string {
    if (depth == 0 || random() % 3 == 0) return atoms[random() % (sizeof atoms / sizeof *atoms)];
    std::string text = heads[random() % (sizeof heads / sizeof *heads)];
    text += "[";
    for (uint32_t n = random() % 5, i = 0; i < n; i++) text += (i ? ", " : "") + make(depth - 1);
    return text + "]";
  };
  ASSERT_EQ(Evaluate("x = 1", global).ok, 1u);
  for (int i = 0; i < 3000; i++) {
    const std::string text = make(4);
    const IspOutcome outcome = Evaluate(text.c_str(), global);
    EXPECT_FALSE(outcome.form.empty()) << text;
  }
}

}  // namespace
