// Rotation matrices, the in-place 4x4 transform builders and the pointer-argument forms.
#include "modules/math/transform.h"
#include <cmath>

namespace {

// The rotation block for a unit axis, in the element type (rows of three).
template <class T>
void rotationBlock(T x, T y, T z, T c, T s, T *e) {
  const T t = T(1) - c;
  e[0] = t * x * x + c;
  e[1] = t * x * y - s * z;
  e[2] = t * x * z + s * y;
  e[3] = t * x * y + s * z;
  e[4] = t * y * y + c;
  e[5] = t * y * z - s * x;
  e[6] = t * x * z - s * y;
  e[7] = t * y * z + s * x;
  e[8] = t * z * z + c;
}

float lengthOf(float x, float y, float z) { return MTH_LengthVector3f(MTH_Vector3f{{x, y, z}}); }
double lengthOf(double x, double y, double z) { return MTH_LengthVector3d(MTH_Vector3d{{x, y, z}}); }

// The rotation by angle about (x, y, z), whose length is length; a zero axis gives the identity.
template <class T>
void rotationAbout(T angle, T length, T x, T y, T z, T *e) {
  T c = T(1), s = T(0);
  if (length > T(0)) {
    const T r = T(1) / length;
    x = x * r;
    y = y * r;
    z = z * r;
    c = T(std::cos(double(angle)));
    s = T(std::sin(double(angle)));
  } else {
    x = y = z = T(0);
  }
  rotationBlock<T>(x, y, z, c, s, e);
}

// A rotation vector's direction is the axis, its length the angle.
template <class T>
void rotationFromVector(T x, T y, T z, T *e) {
  const T theta = lengthOf(x, y, z);
  rotationAbout<T>(theta, theta, x, y, z, e);
}

template <class T>
void rotationFromAngle(T angle, T x, T y, T z, T *e) {
  rotationAbout<T>(angle, lengthOf(x, y, z), x, y, z, e);
}

MTH_Matrix3f matrixOf(const float *e) {
  return MTH_SetMatrix3f(e[0], double(e[1]), double(e[2]), double(e[3]), double(e[4]), double(e[5]), double(e[6]),
                         double(e[7]), double(e[8]));
}
MTH_Matrix3d matrixOf(const double *e) { return MTH_SetMatrix3d(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]); }

template <class T>
void identity(T *x) {
  for (int i = 0; i < 16; ++i) x[i] = (i % 5 == 0) ? T(1) : T(0);
}

// M <- M * X, every element summed in order from a copy of M and written back at the end.
template <class T>
void multiplyInPlace(T *m, const T *x) {
  T a[16], r[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      T sum = a[i * 4] * x[j];
      sum = sum + a[i * 4 + 1] * x[4 + j];
      sum = sum + a[i * 4 + 2] * x[8 + j];
      sum = sum + a[i * 4 + 3] * x[12 + j];
      r[i * 4 + j] = sum;
    }
  for (int i = 0; i < 16; ++i) m[i] = r[i];
}

template <class T>
uint32_t translate(T *m, T x, T y, T z) {
  T t[16];
  identity(t);
  t[3] = x;
  t[7] = y;
  t[11] = z;
  multiplyInPlace(m, t);
  return 1;
}

template <class T>
uint32_t scale(T *m, T x, T y, T z) {
  T s[16];
  identity(s);
  s[0] = x;
  s[5] = y;
  s[10] = z;
  multiplyInPlace(m, s);
  return 1;
}

template <class T>
uint32_t rotate(T *m, const T *block) {
  T x[16];
  identity(x);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) x[row * 4 + col] = block[row * 3 + col];
  multiplyInPlace(m, x);
  return 1;
}

}  // namespace

MTH_Vector3d MTH_CrossVector3d(MTH_Vector3d a, MTH_Vector3d b) {
  return MTH_Vector3d{
      {a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2], a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}

MTH_Matrix3f MTH_RotationMatrix3f(MTH_Vector3f rotation) {
  float e[9];
  rotationFromVector<float>(rotation.v[0], rotation.v[1], rotation.v[2], e);
  return matrixOf(e);
}

MTH_Matrix3f MTH_RotationMatrix3fAngle(float angle, MTH_Vector3f axis) {
  float e[9];
  rotationFromAngle<float>(angle, axis.v[0], axis.v[1], axis.v[2], e);
  return matrixOf(e);
}

MTH_Matrix3d MTH_RotationMatrix3d(MTH_Vector3d rotation) {
  double e[9];
  rotationFromVector<double>(rotation.v[0], rotation.v[1], rotation.v[2], e);
  return matrixOf(e);
}

MTH_Matrix3d MTH_RotationMatrix3dAngle(double angle, MTH_Vector3d axis) {
  double e[9];
  rotationFromAngle<double>(angle, axis.v[0], axis.v[1], axis.v[2], e);
  return matrixOf(e);
}

uint32_t MTH_Identity4f(float *m) {
  identity(m);
  return 1;
}
uint32_t MTH_Translate4f(float *m, float x, float y, float z) { return translate(m, x, y, z); }
uint32_t MTH_Scale4f(float *m, float x, float y, float z) { return scale(m, x, y, z); }
uint32_t MTH_Rotate4f(float *m, float x, float y, float z) {
  float e[9];
  rotationFromVector<float>(x, y, z, e);
  return rotate(m, e);
}
uint32_t MTH_Rotate4fAngle(float *m, float angle, float x, float y, float z) {
  float e[9];
  rotationFromAngle<float>(angle, x, y, z, e);
  return rotate(m, e);
}

uint32_t MTH_Identity4d(double *m) {
  identity(m);
  return 1;
}
uint32_t MTH_Translate4d(double *m, double x, double y, double z) { return translate(m, x, y, z); }
uint32_t MTH_Scale4d(double *m, double x, double y, double z) { return scale(m, x, y, z); }
uint32_t MTH_Rotate4d(double *m, double x, double y, double z) {
  double e[9];
  rotationFromVector<double>(x, y, z, e);
  return rotate(m, e);
}
uint32_t MTH_Rotate4dAngle(double *m, double angle, double x, double y, double z) {
  double e[9];
  rotationFromAngle<double>(angle, x, y, z, e);
  return rotate(m, e);
}

// The sums of the products are not rounded to float.
double MTH_DotVV3fv(const float *a, const float *b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

double MTH_DotVV3fdv(const float *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

uint32_t MTH_SubVector3fdv(double *result, const float *a, const double *b) {
  for (int i = 0; i < 3; ++i) result[i] = double(a[i]) - b[i];
  return 1;
}

// Each row is summed in index order with every partial sum rounded to float. The result is
// formed apart and then stored, so it may share storage with the vector.
uint32_t MTH_DotMV3fdv(float *result, const double *m, const float *v) {
  float r[3];
  for (int row = 0; row < 3; ++row) {
    float sum = float(m[row * 3] * v[0]);
    sum = float(sum + m[row * 3 + 1] * v[1]);
    sum = float(sum + m[row * 3 + 2] * v[2]);
    r[row] = sum;
  }
  for (int i = 0; i < 3; ++i) result[i] = r[i];
  return 1;
}

// Each row is summed in double precision (the float products are exact there) and rounded
// once when stored.
uint32_t MTH_DotMV4fv(float *result, const float *m, const float *v) {
  float r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = float(double(m[row * 4]) * v[0] + double(m[row * 4 + 1]) * v[1] + double(m[row * 4 + 2]) * v[2] +
                   double(m[row * 4 + 3]) * v[3]);
  for (int i = 0; i < 4; ++i) result[i] = r[i];
  return 1;
}

uint32_t MTH_ScaleVector3fv(float *result, const float *a, float s) {
  for (int i = 0; i < 3; ++i) result[i] = s * a[i];
  return 1;
}

uint32_t MTH_AddVector3fv(float *result, const float *a, const float *b) {
  for (int i = 0; i < 3; ++i) result[i] = a[i] + b[i];
  return 1;
}

uint32_t MTH_SubVector3fv(float *result, const float *a, const float *b) {
  for (int i = 0; i < 3; ++i) result[i] = a[i] - b[i];
  return 1;
}

uint32_t MTH_CrossVector3fv(float *result, const float *a, const float *b) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int i = 0; i < 3; ++i) result[i] = r[i];
  return 1;
}

uint32_t MTH_UnitVector3fv(float *v) {
  const float length = std::sqrt(v[1] * v[1] + v[2] * v[2] + v[0] * v[0]);
  if (!(length > 0.0f)) return 0;
  const float r = 1.0f / length;
  for (int i = 0; i < 3; ++i) v[i] = v[i] * r;
  return 1;
}
