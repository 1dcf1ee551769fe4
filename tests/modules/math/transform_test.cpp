// Rotations, the in-place 4x4 builders and the pointer forms.
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The double nearest to pi / 2, so its cosine comes out near 6e-17 rather than 0. Images of a
// quarter turn are therefore compared within a tolerance.
const double kHalfPi = 1.5707963267948966;

// Takes whatever vector type has a member v of at least three elements, so the float and double
// results share it. Floats widen to double without loss, which leaves the tolerance to cover only
// the error of the rotation itself.
template <class V>
void expectNear(const V &got, double x, double y, double z, double tolerance, const char *what) {
  EXPECT_NEAR(got.v[0], x, tolerance) << what;
  EXPECT_NEAR(got.v[1], y, tolerance) << what;
  EXPECT_NEAR(got.v[2], z, tolerance) << what;
}

}  // namespace

// A quarter turn about each axis turns the next axis onto the one after it (right-handed).
TEST(MathTransform, QuarterTurnAboutEachAxis) {
  // An axis need not have length 1 but must not be zero, since the loop divides by its length.
  struct Case {
    const char *what;
    double ax, ay, az;  // axis
    double vx, vy, vz;  // vector turned
    double wx, wy, wz;  // expected image
  } cases[] = {
      {"z: x to y", 0, 0, 1, 1, 0, 0, 0, 1, 0},     {"x: y to z", 1, 0, 0, 0, 1, 0, 0, 0, 1},
      {"y: z to x", 0, 1, 0, 0, 0, 1, 1, 0, 0},     {"z scaled axis", 0, 0, 2, 1, 0, 0, 0, 1, 0},
      {"-x: y to -z", -1, 0, 0, 0, 1, 0, 0, 0, -1},
  };
  for (const Case &c : cases) {
    const MTH_Matrix3f f = MTH_RotationMatrix3fAngle(float(kHalfPi), MTH_SetVector3f(c.ax, c.ay, c.az));
    expectNear(MTH_DotMV3f(f, MTH_SetVector3f(c.vx, c.vy, c.vz)), c.wx, c.wy, c.wz, 1e-6, c.what);
    const MTH_Matrix3d d = MTH_RotationMatrix3dAngle(kHalfPi, MTH_SetVector3d(c.ax, c.ay, c.az));
    expectNear(MTH_DotMV3d(d, MTH_SetVector3d(c.vx, c.vy, c.vz)), c.wx, c.wy, c.wz, 1e-15, c.what);
    // The rotation vector form: the unit axis scaled by the angle.
    const double l = std::sqrt(c.ax * c.ax + c.ay * c.ay + c.az * c.az);
    // Dividing by l first takes the axis length out: (0, 0, 2) becomes (0, 0, pi / 2). Undivided,
    // the vector's own length would double the angle to a half turn.
    const MTH_Matrix3d rv =
        MTH_RotationMatrix3d(MTH_SetVector3d(c.ax / l * kHalfPi, c.ay / l * kHalfPi, c.az / l * kHalfPi));
    expectNear(MTH_DotMV3d(rv, MTH_SetVector3d(c.vx, c.vy, c.vz)), c.wx, c.wy, c.wz, 1e-15, c.what);
    const MTH_Matrix3f rf =
        MTH_RotationMatrix3f(MTH_SetVector3f(c.ax / l * kHalfPi, c.ay / l * kHalfPi, c.az / l * kHalfPi));
    expectNear(MTH_DotMV3f(rf, MTH_SetVector3f(c.vx, c.vy, c.vz)), c.wx, c.wy, c.wz, 1e-6, c.what);
    float m[16];
    // The rotation is multiplied into whatever m already holds, so m has to be the identity first.
    // The fourth component then passes through exactly as 1.
    MTH_Identity4f(m);
    MTH_Rotate4fAngle(m, float(kHalfPi), float(c.ax), float(c.ay), float(c.az));
    float out[4];
    const float v[4] = {float(c.vx), float(c.vy), float(c.vz), 1.0f};
    MTH_DotMV4fv(out, m, v);
    EXPECT_NEAR(out[0], c.wx, 1e-6) << c.what;
    EXPECT_NEAR(out[1], c.wy, 1e-6) << c.what;
    EXPECT_NEAR(out[2], c.wz, 1e-6) << c.what;
    EXPECT_EQ(out[3], 1.0f) << c.what;
  }
  // A scaled axis gives the same matrix as the unit axis.
  const MTH_Matrix3f a = MTH_RotationMatrix3fAngle(float(kHalfPi), MTH_SetVector3f(0.0, 0.0, 1.0));
  // Exact equality can be asked here because dividing by a length of 2 does not round.
  const MTH_Matrix3f b = MTH_RotationMatrix3fAngle(float(kHalfPi), MTH_SetVector3f(0.0, 0.0, 2.0));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a.m[i], b.m[i]) << i;
}

TEST(MathTransform, ZeroRotationIsTheIdentity) {
  const MTH_Matrix3f f = MTH_RotationMatrix3f(MTH_SetVector3f(0.0, 0.0, 0.0));
  // A zero axis gives no direction to turn about, so even an angle of 1.0 has to leave the
  // identity, not NaN from dividing by a zero length.
  const MTH_Matrix3d d = MTH_RotationMatrix3dAngle(1.0, MTH_SetVector3d(0.0, 0.0, 0.0));
  for (int i = 0; i < 9; ++i) {
    // In nine elements the diagonal is 0, 4 and 8, the multiples of 4.
    EXPECT_EQ(f.m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(d.m[i], i % 4 == 0 ? 1.0 : 0.0) << i;
  }
  double m[16];
  // Sixteen different non-zero values, so that a reset to the identity or a change to a single
  // element would show.
  for (int i = 0; i < 16; ++i) m[i] = i + 1;
  MTH_Rotate4d(m, 0, 0, 0);
  MTH_Rotate4dAngle(m, 2.0, 0, 0, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i + 1) << i;
}

TEST(MathTransform, InPlaceBuildersComposeOnTheRight) {
  float m[16];
  // Filled with 7 so that an element which the identity fails to write is seen in the comparison
  // below.
  for (float &e : m) e = 7.0f;
  EXPECT_EQ(MTH_Identity4f(m), 1u);
  EXPECT_EQ(MTH_Translate4f(m, 1, 2, 3), 1u);
  // The translation lies in elements 3, 7 and 11, the last column of a matrix stored row by row.
  EXPECT_EQ(m[3], 1.0f);
  EXPECT_EQ(m[7], 2.0f);
  EXPECT_EQ(m[11], 3.0f);
  // Scaling on the right touches the first three columns and leaves the translation at (1, 2, 3).
  // On the left it would have made it (2, 4, 6).
  EXPECT_EQ(MTH_Scale4f(m, 2, 2, 2), 1u);
  const float want[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << i;

  // Identity, Translate(p), Rotate(angle, axis), Scale(k): scaled first, then turned, then moved.
  double t[16];
  MTH_Identity4d(t);
  MTH_Translate4d(t, 10, 20, 30);
  MTH_Rotate4dAngle(t, kHalfPi, 0, 0, 1);
  MTH_Scale4d(t, 2, 3, 4);
  const double p[4] = {1, 1, 1, 1};
  double q[4];
  // The product is written out here, row by row, so the check rests on the storage order alone and
  // not on another library call.
  for (int r = 0; r < 4; ++r) q[r] = t[r * 4] * p[0] + t[r * 4 + 1] * p[1] + t[r * 4 + 2] * p[2] + t[r * 4 + 3] * p[3];
  // The point (1, 1, 1) is scaled to (2, 3, 4), turned about z to (-3, 2, 4) and moved by (10, 20,
  // 30) to (7, 22, 34). Another order of the steps gives other numbers.
  EXPECT_NEAR(q[0], 10 - 3, 1e-12);
  EXPECT_NEAR(q[1], 20 + 2, 1e-12);
  EXPECT_NEAR(q[2], 30 + 4, 1e-12);
  EXPECT_EQ(q[3], 1.0);
}

TEST(MathTransform, UnitVector) {
  float zero[3] = {0, 0, 0};
  // A zero vector has no direction: the result is 0 and the elements stay, where a division would
  // have left NaN.
  EXPECT_EQ(MTH_UnitVector3fv(zero), 0u);
  EXPECT_EQ(zero[0], 0.0f);
  EXPECT_EQ(zero[1], 0.0f);
  EXPECT_EQ(zero[2], 0.0f);
  // The length is NaN here, which a plain comparison with zero would let through. The untouched 1
  // in the second element shows that nothing was divided.
  float nan[3] = {NAN, 1, 1};
  EXPECT_EQ(MTH_UnitVector3fv(nan), 0u);
  EXPECT_EQ(nan[1], 1.0f);
  float v[3] = {3, 0, 4};
  EXPECT_EQ(MTH_UnitVector3fv(v), 1u);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
}

TEST(MathTransform, PointerForms) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  const double bd[3] = {4, 5, 6.5};
  float r[3];
  EXPECT_EQ(MTH_DotVV3fv(a, b), 32.0);
  EXPECT_EQ(MTH_DotVV3fdv(a, bd), 33.5);
  // The double sum is not rounded to float.
  const float big[3] = {16777216.0f, 1.0f, 0.0f}, ones[3] = {1, 1, 1};
  EXPECT_EQ(MTH_DotVV3fv(big, ones), 16777217.0);
  double rd[3];
  EXPECT_EQ(MTH_SubVector3fdv(rd, a, bd), 1u);
  EXPECT_EQ(rd[2], -3.5);
  // (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) is (-3, 6, -3).
  EXPECT_EQ(MTH_CrossVector3fv(r, a, b), 1u);
  EXPECT_EQ(r[0], -3.0f);
  EXPECT_EQ(r[1], 6.0f);
  EXPECT_EQ(r[2], -3.0f);
  const MTH_Vector3d c = MTH_CrossVector3d(MTH_SetVector3d(1.0, 0.0, 0.0), MTH_SetVector3d(0.0, 1.0, 0.0));
  EXPECT_EQ(c.v[2], 1.0);
  EXPECT_EQ(MTH_AddVector3fv(r, a, b), 1u);
  EXPECT_EQ(r[2], 9.0f);
  EXPECT_EQ(MTH_SubVector3fv(r, a, b), 1u);
  EXPECT_EQ(r[0], -3.0f);
  // Element-wise forms may write over an argument.
  float s[3] = {1, 2, 3};
  EXPECT_EQ(MTH_ScaleVector3fv(s, s, 2.0f), 1u);
  EXPECT_EQ(s[2], 6.0f);
  // Each row picks one component, so (1, 2, 3) becomes (2, 3, 1). A transposed reading would give
  // (3, 1, 2).
  const double m3[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(MTH_DotMV3fdv(r, m3, a), 1u);
  EXPECT_EQ(r[0], 2.0f);
  EXPECT_EQ(r[1], 3.0f);
  EXPECT_EQ(r[2], 1.0f);
  // The 3x3 double form rounds every partial sum to float; the 4x4 form rounds once.
  const double cancel3[9] = {1e8, 1, -1e8, 0, 0, 0, 0, 0, 0};
  const float ones3[3] = {1, 1, 1};
  MTH_DotMV3fdv(r, cancel3, ones3);
  EXPECT_EQ(r[0], 0.0f);
  const float cancel4[16] = {1e8f, 1, -1e8f, 0};
  const float ones4[4] = {1, 1, 1, 1};
  float r4[4];
  MTH_DotMV4fv(r4, cancel4, ones4);
  EXPECT_EQ(r4[0], 1.0f);
}

// The cross product and the matrix-vector forms give the right answer even when the result
// shares storage with an argument.
TEST(MathTransform, PointerFormsIntoAnArgument) {
  float a[3] = {1, 2, 3};
  const float b[3] = {4, 5, 6};
  // If a[0] were overwritten with -3 before the second component was computed, that would become 3
  // * 4 + 3 * 6 = 30 instead of 6.
  MTH_CrossVector3fv(a, a, b);
  EXPECT_EQ(a[0], -3.0f);
  EXPECT_EQ(a[1], 6.0f);
  EXPECT_EQ(a[2], -3.0f);
  const float m[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  float v[4] = {1, 2, 3, 1};
  // The third row reads the first component, so v[2] is 1 only if the old v[0] was still used
  // after the new value 2 was known.
  MTH_DotMV4fv(v, m, v);
  EXPECT_EQ(v[0], 2.0f);
  EXPECT_EQ(v[1], 3.0f);
  EXPECT_EQ(v[2], 1.0f);
  const double m3[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  float w[3] = {1, 2, 3};
  MTH_DotMV3fdv(w, m3, w);
  EXPECT_EQ(w[0], 2.0f);
  EXPECT_EQ(w[2], 1.0f);
}
