// The vector family: integer wrap-around, lengths of every width, float overflow, and a sweep
// over every element type and dimension.
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(MathVector, IntegerLengthsWrapAtTheElementWidth) {
  // Each call runs while the table is built, and the loop only compares. The cases sit on both
  // sides of a limit: 181 * 181 = 32761 fits 16 bits, 182 * 182 = 33124 does not.
  struct Case {
    const char *what;
    // Results of 8 and 16 bits widen to 32 with their sign, so a dot product of 200 in 8 bits is
    // compared as 200 - 256 = -56.
    int32_t got, want;
  } cases[] = {
      {"2l (3, 4)", MTH_LengthVector2l(MTH_SetVector2l(3, 4)), 5},
      {"2l (1, 1) truncated", MTH_LengthVector2l(MTH_SetVector2l(1, 1)), 1},
      {"2l (46341, 0) square wraps", MTH_LengthVector2l(MTH_SetVector2l(46341, 0)), INT32_MIN},
      {"4l (1, 2, 2, 4)", MTH_LengthVector4l(MTH_SetVector4l(1, 2, 2, 4)), 5},
      {"1l min", MTH_LengthVector1l(MTH_SetVector1l(INT32_MIN)), INT32_MIN},
      {"1l -7", MTH_LengthVector1l(MTH_SetVector1l(-7)), 7},
      {"1s min", MTH_LengthVector1s(MTH_SetVector1s(-32768)), -32768},
      {"1c min", MTH_LengthVector1c(MTH_SetVector1c(-128)), -128},
      {"2s (181, 0)", MTH_LengthVector2s(MTH_SetVector2s(181, 0)), 181},
      {"2s (182, 0) 33124 wraps", MTH_LengthVector2s(MTH_SetVector2s(182, 0)), 0},
      {"3s (100, 100, 100)", MTH_LengthVector3s(MTH_SetVector3s(100, 100, 100)), 173},
      {"2c (11, 0)", MTH_LengthVector2c(MTH_SetVector2c(11, 0)), 11},
      {"2c (8, 8) 128 wraps", MTH_LengthVector2c(MTH_SetVector2c(8, 8)), 0},
      {"DotVV2c 200 wraps", MTH_DotVV2c(MTH_SetVector2c(100, 0), MTH_SetVector2c(2, 0)), -56},
      {"DotVV2l wraps", MTH_DotVV2l(MTH_SetVector2l(65536, 1), MTH_SetVector2l(65536, 5)), 5},
      {"AddVector1s", MTH_AddVector1s(MTH_SetVector1s(32767), MTH_SetVector1s(1)).v[0], -32768},
      {"SubVector1c", MTH_SubVector1c(MTH_SetVector1c(-128), MTH_SetVector1c(1)).v[0], 127},
      {"AddVector1l", MTH_AddVector1l(MTH_SetVector1l(INT32_MAX), MTH_SetVector1l(1)).v[0], INT32_MIN},
      {"ScaleVector2s", MTH_ScaleVector2s(MTH_SetVector2s(300, 1), 200).v[0], int16_t(60000)},
      {"SetVector3s keeps low 16 bits", MTH_SetVector3s(70000, 0, 0).v[0], 4464},
      {"SetVector2c keeps low 8 bits", MTH_SetVector2c(0, 385).v[1], -127},
  };
  // A square sum that wraps to a negative number has no real root. The 32-bit form then gives
  // INT32_MIN and the narrower ones 0, which is also what the low 16 or 8 bits of INT32_MIN hold.
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MathVector, FloatAndDoubleMembers) {
  // The square, 1e40, is beyond the float range of about 3.4e38, so the length is infinite
  // although the component itself fits. In double the same square fits.
  EXPECT_EQ(MTH_LengthVector2f(MTH_SetVector2f(1e20, 0.0)), std::numeric_limits<float>::infinity());
  EXPECT_EQ(MTH_LengthVector2d(MTH_SetVector2d(1e20, 0.0)), 1e20);
  EXPECT_EQ(MTH_LengthVector1f(MTH_SetVector1f(-0.0)), 0.0f);
  // -0.0 == 0.0 holds, so an equality check cannot see the sign of a zero. Only signbit shows that
  // the length came out positive.
  EXPECT_FALSE(std::signbit(MTH_LengthVector1d(MTH_SetVector1d(-0.0))));
  EXPECT_EQ(MTH_LengthVector3d(MTH_SetVector3d(2.0, 3.0, 6.0)), 7.0);
  MTH_Vector2d s = MTH_ScaleVector2d(MTH_SetVector2d(1.0, -2.0), 0.5);
  EXPECT_EQ(s.v[0], 0.5);
  EXPECT_EQ(s.v[1], -1.0);
  // SetVector stores the nearest float; sums are rounded to float at every step.
  EXPECT_EQ(MTH_SetVector1f(0.1).v[0], 0.1f);
  // Adding 1 to 1e8 is lost in float, and the last term then cancels to 0. The double form below
  // keeps the 1.
  EXPECT_EQ(MTH_DotVV3f(MTH_SetVector3f(1e8, 1.0, -1e8), MTH_SetVector3f(1.0, 1.0, 1.0)), 0.0f);
  EXPECT_EQ(MTH_DotVV3d(MTH_SetVector3d(1e8, 1.0, -1e8), MTH_SetVector3d(1.0, 1.0, 1.0)), 1.0);
  // NaN is unequal to itself, so isnan has to be used in place of an equality check.
  EXPECT_TRUE(std::isnan(MTH_AddVector1f(MTH_SetVector1f(INFINITY), MTH_SetVector1f(-INFINITY)).v[0]));
}

TEST(MathVector, InPlaceAndNegatedDoubleVectors) {
  MTH_Vector3d v = MTH_SetVector3d(1.0, -2.0, 0.5);
  MTH_Vector3d sum = MTH_AddInPlaceVector3d(&v, 0.5, 2.0, -1.0);
  // Both the changed vector and the returned one are checked: (1, -2, 0.5) plus (0.5, 2, -1) is
  // (1.5, 0, -0.5).
  for (const MTH_Vector3d &r : {v, sum}) {
    EXPECT_EQ(r.v[0], 1.5);
    EXPECT_EQ(r.v[1], 0.0);
    EXPECT_EQ(r.v[2], -0.5);
  }
  // Works on the sum left in v by the step above, not on the starting values. The middle
  // component, 0 * -2, becomes -0.0.
  MTH_Vector3d scaled = MTH_ScaleInPlaceVector3d(&v, -2.0);
  for (const MTH_Vector3d &r : {v, scaled}) {
    EXPECT_EQ(r.v[0], -3.0);
    EXPECT_EQ(r.v[1], -0.0);
    EXPECT_EQ(r.v[2], 1.0);
  }
  const MTH_Vector3d negated = MTH_NegateVector3d(&v);
  EXPECT_EQ(negated.v[0], 3.0);
  // The middle component went in as -0.0, so its negation must have a clear sign bit, which
  // EXPECT_EQ could not tell.
  EXPECT_FALSE(std::signbit(negated.v[1]));
  EXPECT_EQ(negated.v[2], -1.0);
  EXPECT_EQ(v.v[0], -3.0);  // the argument stays
}

// Every member of every element type and dimension takes its n components in order and works
// on all of them. SetVector is always given four components; a shorter member reads its own.
template <class V, class S, class A>
struct Members {
  // A is the type an element has after the promotion of variadic arguments: double for float, int
  // for the 8-bit and 16-bit integers. Surplus arguments are permitted and ignored, which lets one
  // call serve all four dimensions.
  V (*set)(A, ...);
  V (*add)(V, V);
  V (*sub)(V, V);
  V (*scale)(V, S);
  // Length and dot product come back in the element type S, so they wrap or round as the elements
  // do.
  S (*length)(V);
  S (*dot)(V, V);
};

// Runs one set of members on a = (1, 2, ...) and b = 10 * a. Since the components all differ, one
// that is skipped, swapped or read from the wrong place gives a wrong number.
template <class V, class S, class A>
void sweep(int n, const Members<V, S, A> &m, S wantLength) {
  // The casts to A matter: an int passed where the callee reads a double from its variadic
  // arguments is undefined behaviour.
  const V a = m.set(A(1), A(2), A(3), A(4));
  const V b = m.set(A(10), A(20), A(30), A(40));
  const V sum = m.add(a, b), diff = m.sub(a, b), scaled = m.scale(a, S(3));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(a.v[i], S(i + 1)) << "dimension " << n << " component " << i;
    EXPECT_EQ(sum.v[i], S(11 * (i + 1))) << n;
    EXPECT_EQ(diff.v[i], S(-9 * (i + 1))) << n;
    EXPECT_EQ(scaled.v[i], S(3 * (i + 1))) << n;
  }
  // Ten times the sum of the first n squares. For n = 4 that is 300, which the cast to S turns
  // into 44 for 8-bit elements, the same wrap the member makes.
  EXPECT_EQ(m.dot(a, b), S(10 * n * (n + 1) * (2 * n + 1) / 6)) << n;
  EXPECT_EQ(m.length(a), wantLength) << n;
}

// The names are pasted from dimension and suffix, so 3 and f give MTH_SetVector3f. Their order
// must follow the fields of Members: add and sub have the same type, so the compiler would accept
// them swapped.
#define MTH_MEMBERS(n, t, S, A)                                                                                   \
  Members<MTH_Vector##n##t, S, A> {                                                                               \
    MTH_SetVector##n##t, MTH_AddVector##n##t, MTH_SubVector##n##t, MTH_ScaleVector##n##t, MTH_LengthVector##n##t, \
        MTH_DotVV##n##t                                                                                           \
  }

TEST(MathVector, EveryMemberOfEveryTypeAndDimension) {
  // Lengths of (1), (1, 2), (1, 2, 3), (1, 2, 3, 4): roots of 1, 5, 14 and 30.
  sweep(1, MTH_MEMBERS(1, f, float, double), 1.0f);
  // The float overload of sqrt is chosen by the f suffix, so the expected value is rounded to
  // float just once and can be compared exactly.
  sweep(2, MTH_MEMBERS(2, f, float, double), std::sqrt(5.0f));
  sweep(3, MTH_MEMBERS(3, f, float, double), std::sqrt(14.0f));
  sweep(4, MTH_MEMBERS(4, f, float, double), std::sqrt(30.0f));
  sweep(1, MTH_MEMBERS(1, d, double, double), 1.0);
  sweep(2, MTH_MEMBERS(2, d, double, double), std::sqrt(5.0));
  sweep(3, MTH_MEMBERS(3, d, double, double), std::sqrt(14.0));
  sweep(4, MTH_MEMBERS(4, d, double, double), std::sqrt(30.0));
  sweep(1, MTH_MEMBERS(1, l, int32_t, int), 1);
  // Integer lengths are cut, not rounded: the root of 14 is about 3.74 and gives 3, the root of 30
  // about 5.48 and gives 5.
  sweep(2, MTH_MEMBERS(2, l, int32_t, int), 2);
  sweep(3, MTH_MEMBERS(3, l, int32_t, int), 3);
  sweep(4, MTH_MEMBERS(4, l, int32_t, int), 5);
  // S is deduced from the members and from the length alike, so a plain int literal would conflict
  // with int16_t and not compile.
  sweep(1, MTH_MEMBERS(1, s, int16_t, int), int16_t(1));
  sweep(2, MTH_MEMBERS(2, s, int16_t, int), int16_t(2));
  sweep(3, MTH_MEMBERS(3, s, int16_t, int), int16_t(3));
  sweep(4, MTH_MEMBERS(4, s, int16_t, int), int16_t(5));
  sweep(1, MTH_MEMBERS(1, c, int8_t, int), int8_t(1));
  sweep(2, MTH_MEMBERS(2, c, int8_t, int), int8_t(2));
  sweep(3, MTH_MEMBERS(3, c, int8_t, int), int8_t(3));
  sweep(4, MTH_MEMBERS(4, c, int8_t, int), int8_t(5));
}

// The in-place forms change the vector where it stands and give back its new value; the quotient
// multiplies by the float reciprocal (so 1 / 3 is rounded once before the products).
TEST(MathVector, InPlaceFormsAndTheQuotient) {
  // These values and their sums and products are exact in binary, so they can be compared without
  // a tolerance.
  MTH_Vector3f v = {{1.0f, -2.0f, 0.5f}};
  const MTH_Vector3f added = MTH_AddInPlaceVector3f(&v, 0.25f, 2.0f, -1.5f);
  for (const MTH_Vector3f &r : {v, added}) {
    EXPECT_EQ(r.v[0], 1.25f);
    EXPECT_EQ(r.v[1], 0.0f);
    EXPECT_EQ(r.v[2], -1.0f);
  }
  // Starts from (1.25, 0, -1), which the addition left in v.
  const MTH_Vector3f scaled = MTH_ScaleInPlaceVector3f(&v, -2.0f);
  EXPECT_EQ(v.v[0], -2.5f);
  EXPECT_EQ(v.v[2], 2.0f);
  EXPECT_EQ(scaled.v[0], -2.5f);
  MTH_Vector4f w = {{1.0f, 2.0f, 3.0f, 4.0f}};
  const MTH_Vector4f scaled4 = MTH_ScaleInPlaceVector4f(&w, 0.5f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.v[i], 0.5f * float(i + 1));
    EXPECT_EQ(scaled4.v[i], w.v[i]);
  }
  const MTH_Vector3f q = MTH_DivVector3f(MTH_Vector3f{{3.0f, 1.0f, -6.0f}}, 3.0f);
  // Rounded to float just as the reciprocal inside the quotient is, so each product below matches
  // to the last bit.
  const float third = 1.0f / 3.0f;
  EXPECT_EQ(q.v[0], 3.0f * third);
  EXPECT_EQ(q.v[1], third);
  EXPECT_EQ(q.v[2], -6.0f * third);
}
