// Random numbers, 64-bit conversions and printing, rounding to 32-bit integers, fractions, the shared
// constants, the indeterminate value's test and traps.
#include "support/capture.h"
#include "support/module_system.h"
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

TEST(MathScalar, RandomNumbersRepeatAfterTheSameSeed) {
  MTH_SeedRandom(1234);
  double first[50];
  for (double &x : first) {
    x = MTH_Random();
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
  MTH_SeedRandom(1234);
  for (double x : first) EXPECT_EQ(MTH_Random(), x);
}

TEST(MathScalar, Int64Conversions) {
  EXPECT_EQ(MTH_Int64l(-1), 4294967295LL);
  EXPECT_EQ(MTH_lInt64(MTH_Int64l(-1)), -1);
  EXPECT_EQ(MTH_lInt64(0x123456789LL), 0x23456789);
  EXPECT_EQ(MTH_Int64s(0xFFFF), 65535);
  EXPECT_EQ(MTH_sInt64(-2), 0xFFFE);
  EXPECT_EQ(MTH_Int64c(200), 200);
  EXPECT_EQ(MTH_cInt64(0x1FF), 0xFF);
  EXPECT_EQ(MTH_dInt64(-5), -5.0);
  struct Case {
    double in;
    int64_t want;
  } cases[] = {
      {-2.7, -2},
      {2.7, 2},
      {-0.5, 0},
      {9007199254740993.0, 9007199254740992LL},
      {-9223372036854775808.0, INT64_MIN},
      {9223372036854775807.0, INT64_MIN},  // rounds to 2^63: out of range
      {1e300, INT64_MIN},
      {-INFINITY, INT64_MIN},
      {NAN, INT64_MIN},
  };
  for (const Case &c : cases) EXPECT_EQ(MTH_Int64d(c.in), c.want) << c.in;
}

// Halves go up, on both sides of zero; what a 32-bit integer cannot hold gives its lowest value.
TEST(MathScalar, RoundToInt) {
  const struct {
    double in;
    int32_t want;
  } cases[] = {{2.5, 3},          {-2.5, -2},         {-0.4, 0},          {-0.6, -1},        {12.4, 12},
               {2147483647.4, INT32_MAX}, {-2147483648.0, INT32_MIN}, {2147483647.5, INT32_MIN}, {3e9, INT32_MIN},
               {-3e9, INT32_MIN}, {INFINITY, INT32_MIN}, {-INFINITY, INT32_MIN}, {NAN, INT32_MIN}};
  for (const auto &c : cases) EXPECT_EQ(MTH_RoundToInt(c.in), c.want) << c.in;
}

TEST(MathScalar, PrintInt64Dec) {
  struct Case {
    uint32_t size;
    int64_t value;
    uint32_t result;
    const char *text;  // null: nothing written
  } cases[] = {
      {1, 5, 0, nullptr},
      {0, 5, 0, nullptr},
      {2, 0, 1, "0"},
      {4, 12345, 0, "345"},
      {6, 12345, 1, "12345"},
      {5, 12345, 0, "2345"},
      {21, INT64_MAX, 1, "9223372036854775807"},
      {21, INT64_MIN, 1, "-9223372036854775808"},
      {4, -42, 1, "-42"},
      {3, -42, 0, "42"},
  };
  for (const Case &c : cases) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MTH_PrintInt64Dec(buffer, c.size, c.value), c.result) << c.value << " in " << c.size;
    if (c.text) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], 'x');
    }
    for (size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << "wrote past " << c.size;
  }
}

TEST(MathScalar, PrintInt64Hex) {
  PrintCapture capture;
  EXPECT_EQ(MTH_PrintInt64Hex(255), 1u);
  EXPECT_EQ(MTH_PrintInt64Hex(-1), 1u);
  EXPECT_EQ(MTH_PrintInt64Hex(0x0123456789ABCDEFLL), 1u);
  EXPECT_EQ(capture.text(), "0x00000000000000FF0xFFFFFFFFFFFFFFFF0x0123456789ABCDEF");
}

TEST(MathScalar, CancelDown) {
  struct Case {
    int32_t n, d, wantN, wantD;
  } cases[] = {
      {6, -4, -3, 2},
      {-6, -4, 3, 2},
      {0, -5, 0, 1},
      {7, 7, 1, 1},
      {12, 18, 2, 3},
      {INT32_MIN, INT32_MIN, 1, 1},
      {0, INT32_MIN, 0, 1},
      {INT32_MIN, -2, 1 << 30, 1},
      {INT32_MIN, 4, -(1 << 29), 1},
      // No crash where the reduction has no sound 32-bit result: a zero denominator stays as it
      // is, and a sign change of -2147483648 leaves the signs where they are.
      {5, 0, 5, 0},
      {0, 0, 0, 0},
      {INT32_MIN, -1, INT32_MIN, -1},
      {3, INT32_MIN, 3, INT32_MIN},
      {6, INT32_MIN, -3, 1 << 30},
  };
  for (const Case &c : cases) {
    const MTH_Fraction r = MTH_CancelDown(c.n, c.d);
    EXPECT_EQ(r.numerator, c.wantN) << c.n << "/" << c.d;
    EXPECT_EQ(r.denominator, c.wantD) << c.n << "/" << c.d;
    MTH_Fraction f{c.n, c.d};
    MTH_CancelDownv(&f);
    EXPECT_EQ(f.numerator, c.wantN) << c.n << "/" << c.d;
    EXPECT_EQ(f.denominator, c.wantD) << c.n << "/" << c.d;
  }
}

TEST(MathScalar, SharedConstants) {
  EXPECT_NEAR(MTH_Degree * 180.0, 3.14159265358979323846, 4e-16);
  EXPECT_EQ(MTH_Infinity, std::numeric_limits<double>::infinity());
  EXPECT_NE(MTH_Indeterminate, MTH_Indeterminate);
  EXPECT_EQ(std::bit_cast<uint64_t>(MTH_Indeterminate), 0xFFF8000000000000ull);
}

// The test goes by the bits: 0 / 0 computed at run time is the indeterminate value on x86-64, the
// shared constant too; another NaN, the infinities and zero are not. The trap reports the caller's
// text for the indeterminate float alone, as an Information for the Administrator, and zeroes it;
// every other value passes unchanged.
class MathTrap : public ModuleSystem {};
TEST_F(MathTrap, TheIndeterminateValueIsFoundByItsBitsAndTrapped) {
  volatile double zero = 0.0;
  const double computed = zero / zero;
  const double otherNaN = std::bit_cast<double>(uint64_t(0x7FF8000000000001ull));
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *what;
    double value;
    uint32_t indeterminate;
  } cases[] = {{"0 / 0 at run time", computed, 1},  {"the shared constant", MTH_Indeterminate, 1},
               {"a NaN of another payload", otherNaN, 0}, {"the positive quiet NaN", std::abs(computed), 0},
               {"+infinity", inf, 0},                 {"-infinity", -inf, 0},
               {"0.0", 0.0, 0},                       {"-0.0", -0.0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MTH_IsIndeterminateValue(c.value), c.indeterminate);
    float value = (float)c.value;
    const uint32_t before = std::bit_cast<uint32_t>(value);
    EXPECT_EQ(MTH_FloatTrap(&value, "Particle force undefined.\n"), 1 - c.indeterminate);
    EXPECT_EQ(std::bit_cast<uint32_t>(value), c.indeterminate ? 0u : before);
    EXPECT_EQ(Take(), c.indeterminate ? "Information, Administrator, Particle force undefined.\n" : "");
  }
}

// Only the indeterminate value's own bits are trapped, whatever sign or payload another NaN has.
TEST_F(MathTrap, OnlyTheIndeterminateValueIsTrapped) {
  struct Case {
    double value;
    uint32_t result;
    uint64_t after;
  } cases[] = {
      {MTH_Indeterminate, 0, 0},
      {std::bit_cast<double>(0x7FF8000000000000ull), 1, 0x7FF8000000000000ull},
      {std::bit_cast<double>(0xFFF8000000000001ull), 1, 0xFFF8000000000001ull},
      {MTH_Infinity, 1, std::bit_cast<uint64_t>(MTH_Infinity)},
      {-0.0, 1, 0x8000000000000000ull},
      {2.5, 1, std::bit_cast<uint64_t>(2.5)},
  };
  for (const Case &c : cases) {
    double value = c.value;
    EXPECT_EQ(MTH_IndeterminateTrap(&value), c.result) << std::bit_cast<uint64_t>(c.value);
    EXPECT_EQ(std::bit_cast<uint64_t>(value), c.after);
    EXPECT_EQ(Take(), c.result ? "" : "Error, Administrator, Indeterminant trapped.\n");
  }
}
