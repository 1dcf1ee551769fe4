// The matrix family: products, determinants, minor matrices with their index errors, and
// inverses with the singular cases and the integer quotients.
#include "support/capture.h"
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const char *const kIndexMessage = "Error, Developer, MTH_SubMatrix, Indices exceed matrix dimension\n";
const char *const kSingularMessage = "Error, Developer, MTH_Inverse, Inverse of a singular matrix is not defined\n";

template <class M>
std::vector<double> elements(const M &m) {
  return std::vector<double>(std::begin(m.m), std::end(m.m));
}

}  // namespace

TEST(MathMatrix, BuildAndProducts) {
  const MTH_Matrix2d m2d = MTH_SetMatrix2d(1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(elements(m2d), (std::vector<double>{1, 2, 3, 4}));
  const MTH_Matrix2f m = MTH_SetMatrix2f(1.0, 2.0, 3.0, 4.0);
  const MTH_Vector2f v = MTH_SetVector2f(1.0, 0.0);
  const MTH_Vector2f mv = MTH_DotMV2f(m, v), vm = MTH_DotVM2f(v, m);
  EXPECT_EQ(mv.v[0], 1.0f);
  EXPECT_EQ(mv.v[1], 3.0f);
  EXPECT_EQ(vm.v[0], 1.0f);
  EXPECT_EQ(vm.v[1], 2.0f);
  EXPECT_EQ(elements(MTH_DotMM2l(MTH_SetMatrix2l(1, 2, 3, 4), MTH_SetMatrix2l(0, 1, 1, 0))),
            (std::vector<double>{2, 1, 4, 3}));
  // A 4x4 product, its transpose and a product that wraps at 16 bits.
  const MTH_Matrix4l a = MTH_SetMatrix4l(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const MTH_Matrix4l b = MTH_SetMatrix4l(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1);
  EXPECT_EQ(elements(MTH_DotMM4l(a, b)),
            (std::vector<double>{9, 2, 3, 5, 21, 6, 7, 13, 33, 10, 11, 21, 45, 14, 15, 29}));
  EXPECT_EQ(elements(MTH_Transpose3l(MTH_SetMatrix3l(1, 2, 3, 4, 5, 6, 7, 8, 9))),
            (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(MTH_DotMV2s(MTH_SetMatrix2s(200, 0, 0, 1), MTH_SetVector2s(200, 1)).v[0], int16_t(40000));
  const MTH_Vector3d r =
      MTH_DotVM3d(MTH_SetVector3d(1.0, 2.0, 3.0), MTH_SetMatrix3d(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0));
  EXPECT_EQ(std::vector<double>(r.v, r.v + 3), (std::vector<double>{1, 3, 2}));
}

TEST(MathMatrix, Determinants) {
  EXPECT_EQ(MTH_Det3l(MTH_SetMatrix3l(1, 2, 3, 4, 5, 6, 7, 8, 10)), -3);
  EXPECT_EQ(MTH_Det2c(MTH_SetMatrix2c(100, 0, 0, 2)), -56);
  EXPECT_EQ(MTH_Det1s(MTH_SetMatrix1s(-5)), -5);
  EXPECT_EQ(MTH_Det4d(MTH_SetMatrix4d(2.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 4.0, 0.0, 1.0, 0.0, 0.0, 5.0)),
            120.0);
  // Swapping two rows of a 4x4 changes the sign.
  EXPECT_EQ(MTH_Det4l(MTH_SetMatrix4l(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)), -1);
  EXPECT_EQ(MTH_Det4f(MTH_SetMatrix4f(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 2.0, 6.0, 4.0, 8.0, 3.0, 1.0, 1.0, 2.0)),
            72.0f);
}

TEST(MathMatrix, SubMatrixRemovesOneRowAndColumn) {
  const MTH_Matrix3f m = MTH_SetMatrix3f(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);
  EXPECT_EQ(elements(MTH_SubMatrix3f(m, 1, 2)), (std::vector<double>{1, 2, 7, 8}));
  const MTH_Matrix4f m4 =
      MTH_SetMatrix4f(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0);
  EXPECT_EQ(elements(MTH_SubMatrix4f(m4, 3, 3)), (std::vector<double>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
  EXPECT_EQ(elements(MTH_SubMatrix4f(m4, 0, 1)), (std::vector<double>{5, 7, 8, 9, 11, 12, 13, 15, 16}));
  EXPECT_EQ(elements(MTH_SubMatrix2c(MTH_SetMatrix2c(1, 2, 3, 4), 1, 0)), (std::vector<double>{2}));
}

TEST(MathMatrix, SubMatrixIndexOutOfRangeReportsAndGivesZeros) {
  struct Case {
    const char *what;
    std::vector<double> (*run)();
    const char *function;
  } cases[] = {
      {"3f row 3",
       [] { return elements(MTH_SubMatrix3f(MTH_SetMatrix3f(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0), 3, 0)); },
       "MTH_SubMatrix3f"},
      {"2d column -1", [] { return elements(MTH_SubMatrix2d(MTH_SetMatrix2d(1.0, 2.0, 3.0, 4.0), 0, 4294967295u)); },
       "MTH_SubMatrix2d"},
      {"4l row 4",
       [] {
         return elements(MTH_SubMatrix4l(MTH_SetMatrix4l(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), 4, 1));
       },
       "MTH_SubMatrix4l"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    const std::vector<double> got = c.run();
    const std::string printed = capture.text();
    EXPECT_EQ(countOf(printed, kIndexMessage), 1) << c.what << ": " << printed;
    for (double e : got) EXPECT_EQ(e, 0.0) << c.what;
  }
}

TEST(MathMatrix, Inverses) {
  struct Case {
    const char *what;
    std::vector<double> got, want;
  } cases[] = {
      {"2f", elements(MTH_Inverse2f(MTH_SetMatrix2f(1.0, 2.0, 3.0, 4.0))), {-2, 1, 1.5, -0.5}},
      {"2l truncates", elements(MTH_Inverse2l(MTH_SetMatrix2l(1, 2, 3, 4))), {-2, 1, 1, 0}},
      {"2l det 4", elements(MTH_Inverse2l(MTH_SetMatrix2l(2, 0, 0, 2))), {0, 0, 0, 0}},
      {"3d diagonal",
       elements(MTH_Inverse3d(MTH_SetMatrix3d(2.0, 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 8.0))),
       {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}},
      {"3s det -1", elements(MTH_Inverse3s(MTH_SetMatrix3s(0, 1, 0, 1, 0, 0, 0, 0, 1))), {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {"4c permutation",
       elements(MTH_Inverse4c(MTH_SetMatrix4c(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1))),
       {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      // The quotient of the most negative 32-bit value by -1 wraps to itself instead of trapping.
      {"2l min / -1", elements(MTH_Inverse2l(MTH_SetMatrix2l(0, 1, 1, INT32_MIN))), {double(INT32_MIN), 1, 1, 0}},
      {"1l 2", elements(MTH_Inverse1l(MTH_SetMatrix1l(2))), {0}},
      {"1l -1", elements(MTH_Inverse1l(MTH_SetMatrix1l(-1))), {-1}},
      {"1l min", elements(MTH_Inverse1l(MTH_SetMatrix1l(INT32_MIN))), {0}},
      {"1f 4", elements(MTH_Inverse1f(MTH_SetMatrix1f(4.0))), {0.25}},
      {"1f smallest", elements(MTH_Inverse1f(MTH_SetMatrix1f(std::numeric_limits<float>::denorm_min()))), {INFINITY}},
  };
  PrintCapture capture;
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(countOf(capture.text(), "MTH_Inverse"), 0);
}

// A 4x4 inverse times the matrix is the identity, in float and in double.
TEST(MathMatrix, FourByFourInverseGivesTheIdentity) {
  const MTH_Matrix4d d =
      MTH_SetMatrix4d(4.0, 1.0, 0.5, 2.0, 1.0, 5.0, 1.0, 0.0, 0.0, 2.0, 6.0, 1.0, 1.0, 0.0, 1.0, 3.0);
  const MTH_Matrix4d pd = MTH_DotMM4d(MTH_Inverse4d(d), d);
  MTH_Matrix4f f;
  for (int i = 0; i < 16; ++i) f.m[i] = float(d.m[i]);
  const MTH_Matrix4f pf = MTH_DotMM4f(f, MTH_Inverse4f(f));
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(pd.m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-14) << i;
    EXPECT_NEAR(pf.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
  }
}

TEST(MathMatrix, SingularInversesReport) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *what;
    std::vector<double> (*run)();
    std::vector<double> want;  // empty: check the infinity or NaN below
  } cases[] = {
      // Row 0 keeps the unscaled cofactors of column 0; the rows never computed are zero.
      {"2f", [] { return elements(MTH_Inverse2f(MTH_SetMatrix2f(1.0, 2.0, 2.0, 4.0))); }, {4, -2, 0, 0}},
      {"3l",
       [] { return elements(MTH_Inverse3l(MTH_SetMatrix3l(1, 2, 3, 2, 4, 6, 0, 0, 1))); },
       {4, -2, 0, 0, 0, 0, 0, 0, 0}},
      {"4d zero", [] { return elements(MTH_Inverse4d(MTH_Matrix4d{})); }, std::vector<double>(16, 0.0)},
      {"1f 0", [] { return elements(MTH_Inverse1f(MTH_SetMatrix1f(0.0))); }, {INFINITY}},
      {"1f -0", [] { return elements(MTH_Inverse1f(MTH_SetMatrix1f(-0.0))); }, {-INFINITY}},
      {"1d -0", [] { return elements(MTH_Inverse1d(MTH_SetMatrix1d(-0.0))); }, {-INFINITY}},
      {"1l 0", [] { return elements(MTH_Inverse1l(MTH_SetMatrix1l(0))); }, {0}},
      {"1c 0", [] { return elements(MTH_Inverse1c(MTH_SetMatrix1c(0))); }, {0}},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    const std::vector<double> got = c.run();
    EXPECT_EQ(countOf(capture.text(), kSingularMessage), 1) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
  // A NaN determinant takes the singular path too.
  PrintCapture capture;
  const MTH_Matrix2f r = MTH_Inverse2f(MTH_SetMatrix2f(double(nan), 1.0, 1.0, 1.0));
  const MTH_Matrix1d r1 = MTH_Inverse1d(MTH_SetMatrix1d(double(nan)));
  EXPECT_EQ(countOf(capture.text(), kSingularMessage), 2);
  EXPECT_EQ(r.m[2], 0.0f);
  EXPECT_TRUE(std::isnan(r1.m[0]));
}

namespace {

// Same bits, or both NaN (the sign of a NaN is not part of the result).
bool sameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The product and inverse as their definitions state them, built from the members that the
// four-lane forms must agree with: sums in increasing k from the first product, and the
// cofactors as determinants of the minor matrices.
MTH_Matrix4f referenceProduct(const MTH_Matrix4f &a, const MTH_Matrix4f &b) {
  MTH_Matrix4f r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      volatile float sum = a.m[row * 4] * b.m[col];
      for (int k = 1; k < 4; ++k) sum = sum + a.m[row * 4 + k] * b.m[k * 4 + col];
      r.m[row * 4 + col] = sum;
    }
  return r;
}

float cofactor(const MTH_Matrix4f &m, int i, int j) {
  const float det = MTH_Det3f(MTH_SubMatrix4f(m, uint32_t(i), uint32_t(j)));
  return (i + j) % 2 ? -det : det;
}

MTH_Matrix4f referenceInverse(const MTH_Matrix4f &m, bool *singular) {
  MTH_Matrix4f r{};
  volatile float det = 0.0f;
  for (int i = 0; i < 4; ++i) {
    r.m[i] = cofactor(m, i, 0);
    det = det + m.m[i * 4] * r.m[i];
  }
  *singular = det == 0.0f || std::isnan(det);
  if (*singular) return r;
  const float reciprocal = 1.0f / det;
  for (int i = 0; i < 4; ++i) r.m[i] = r.m[i] * reciprocal;
  for (int j = 1; j < 4; ++j)
    for (int i = 0; i < 4; ++i) r.m[j * 4 + i] = cofactor(m, i, j) / det;
  return r;
}

}  // namespace

// The identity on either side of the world-matrix product gives the other matrix bit for bit.
TEST(MathMatrix, TheIdentityOnEitherSideOfTheProductGivesTheMatrix) {
  const MTH_Matrix4f identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const MTH_Matrix4f m = {{0.5f, -2, 3e7f, 1e-7f, 0, 1, -0.0f, 4, 7, 8, 9, 10, -1, 2.25f, 0.125f, 1}};
  for (const MTH_Matrix4f &product : {MTH_MulMatrix4f(identity, m), MTH_MulMatrix4f(m, identity)})
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(sameFloat(product.m[i], m.m[i] == 0 ? 0.0f : m.m[i])) << i;
}

TEST(MathMatrix, FourByFourFloatProductAndInverseKeepTheOrderOfOperations) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min(), huge = 1e30f;
  std::vector<MTH_Matrix4f> cases = {
      {{4, 1, 0.5f, 2, 1, 5, 1, 0, 0, 2, 6, 1, 1, 0, 1, 3}},
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {{-0.0f, 0, 0, 1, 0, -0.0f, 1, 0, 0, 1, -0.0f, 0, 1, 0, 0, -0.0f}},  // signed zeros in the sums
      {{1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0}},                  // singular: two rows alike
      {{}},
      {{tiny, 0, 0, 0, 0, tiny, 0, 0, 0, 0, tiny, 0, 0, 0, 0, tiny}},  // the determinant underflows
      {{huge, 1, 0, 0, 1, huge, 0, 0, 0, 0, huge, 1, 0, 0, 1, huge}},  // and overflows
      {{inf, 1, 0, 0, 1, 2, 0, 0, 0, 0, 3, 1, 0, 0, 1, 4}},
      {{nan, 1, 0, 0, 1, 2, 0, 0, 0, 0, 3, 1, 0, 0, 1, 4}},
      {{1e-3f, 7e5f, -3, 0.1f, 2e-7f, 1, 1, -1e4f, 5, 0.25f, -8e-5f, 3, 9e3f, -2, 4e-3f, 1}},
  };
  std::mt19937 random(17);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 20);
  for (int n = 0; n < 3000; ++n) {
    MTH_Matrix4f m;
    for (float &e : m.m) e = std::ldexp(mantissa(random), exponent(random));
    if (n % 7 == 0) m.m[n % 16] = 0.0f;
    cases.push_back(m);
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const MTH_Matrix4f &m = cases[c];
    const MTH_Matrix4f &other = cases[(c + 1) % cases.size()];
    const MTH_Matrix4f product = MTH_DotMM4f(m, other), wantProduct = referenceProduct(m, other);
    const MTH_Matrix4f mul = MTH_MulMatrix4f(m, other);
    ASSERT_EQ(std::memcmp(mul.m, product.m, sizeof mul.m), 0) << "the world-matrix product is the family's";
    bool singular = false;
    const MTH_Matrix4f wantInverse = referenceInverse(m, &singular);
    PrintCapture capture;
    const MTH_Matrix4f inverse = MTH_Inverse4f(m);
    EXPECT_EQ(countOf(capture.text(), kSingularMessage), singular ? 1 : 0);
    for (int i = 0; i < 16; ++i) {
      ASSERT_TRUE(sameFloat(product.m[i], wantProduct.m[i]))
          << "product " << i << ": " << product.m[i] << " " << wantProduct.m[i];
      ASSERT_TRUE(sameFloat(inverse.m[i], wantInverse.m[i]))
          << "inverse " << i << ": " << inverse.m[i] << " " << wantInverse.m[i];
    }
  }
}

// A point is turned and moved by the translation column, a direction only turned; each component
// is summed over the columns in order in float (1e8 + 1 - 1e8 loses the 1).
TEST(MathMatrix, TheMatrixVectorProductTurnsPointsAndDirections) {
  const MTH_Matrix4f m = {{0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}};  // a quarter turn about z, then (5, 6, 7)
  const MTH_Vector4f point = MTH_MulMatrixVector4f(m, MTH_Vector4f{{1, 2, 3, 1}});
  const MTH_Vector4f direction = MTH_MulMatrixVector4f(m, MTH_Vector4f{{1, 2, 3, 0}});
  const float wantPoint[4] = {3, 7, 10, 1}, wantDirection[4] = {-2, 1, 3, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(point.v[i], wantPoint[i]) << i;
    EXPECT_EQ(direction.v[i], wantDirection[i]) << i;
  }
  const MTH_Matrix4f sums = {{1e8f, 1, -1e8f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(MTH_MulMatrixVector4f(sums, MTH_Vector4f{{1, 1, 1, 0}}).v[0], 0.0f);
}
