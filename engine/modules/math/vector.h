// The vector family of the maths module: value types for dimensions 1 to 4 and five element
// types (f float, d double, l 32-bit, s 16-bit, c 8-bit signed), and their operations.
// Vectors are columns; every operation takes copies and returns a new value. Integer members
// wrap at the element width.
#pragma once
#include <cstdint>

struct MTH_Vector1f {
  float v[1];
};
struct MTH_Vector2f {
  float v[2];
};
struct MTH_Vector3f {
  float v[3];
};
struct MTH_Vector4f {
  float v[4];
};

struct MTH_Vector1d {
  double v[1];
};
struct MTH_Vector2d {
  double v[2];
};
struct MTH_Vector3d {
  double v[3];
};
struct MTH_Vector4d {
  double v[4];
};

struct MTH_Vector1l {
  int32_t v[1];
};
struct MTH_Vector2l {
  int32_t v[2];
};
struct MTH_Vector3l {
  int32_t v[3];
};
struct MTH_Vector4l {
  int32_t v[4];
};

struct MTH_Vector1s {
  int16_t v[1];
};
struct MTH_Vector2s {
  int16_t v[2];
};
struct MTH_Vector3s {
  int16_t v[3];
};
struct MTH_Vector4s {
  int16_t v[4];
};

struct MTH_Vector1c {
  int8_t v[1];
};
struct MTH_Vector2c {
  int8_t v[2];
};
struct MTH_Vector3c {
  int8_t v[3];
};
struct MTH_Vector4c {
  int8_t v[4];
};

// SetVector takes the first component as a named argument and the others as a variable
// argument list: doubles for the f and d members, ints (low bits kept) for the others.

MTH_Vector1f MTH_SetVector1f(double c0, ...);
MTH_Vector1f MTH_AddVector1f(MTH_Vector1f a, MTH_Vector1f b);
MTH_Vector1f MTH_SubVector1f(MTH_Vector1f a, MTH_Vector1f b);
MTH_Vector1f MTH_ScaleVector1f(MTH_Vector1f v, float s);
float MTH_LengthVector1f(MTH_Vector1f v);
float MTH_DotVV1f(MTH_Vector1f a, MTH_Vector1f b);
MTH_Vector2f MTH_SetVector2f(double c0, ...);
MTH_Vector2f MTH_AddVector2f(MTH_Vector2f a, MTH_Vector2f b);
MTH_Vector2f MTH_SubVector2f(MTH_Vector2f a, MTH_Vector2f b);
MTH_Vector2f MTH_ScaleVector2f(MTH_Vector2f v, float s);
float MTH_LengthVector2f(MTH_Vector2f v);
float MTH_DotVV2f(MTH_Vector2f a, MTH_Vector2f b);
MTH_Vector3f MTH_SetVector3f(double c0, ...);
MTH_Vector3f MTH_AddVector3f(MTH_Vector3f a, MTH_Vector3f b);
MTH_Vector3f MTH_SubVector3f(MTH_Vector3f a, MTH_Vector3f b);
MTH_Vector3f MTH_ScaleVector3f(MTH_Vector3f v, float s);
float MTH_LengthVector3f(MTH_Vector3f v);
float MTH_DotVV3f(MTH_Vector3f a, MTH_Vector3f b);
MTH_Vector4f MTH_SetVector4f(double c0, ...);
MTH_Vector4f MTH_AddVector4f(MTH_Vector4f a, MTH_Vector4f b);
MTH_Vector4f MTH_SubVector4f(MTH_Vector4f a, MTH_Vector4f b);
MTH_Vector4f MTH_ScaleVector4f(MTH_Vector4f v, float s);
float MTH_LengthVector4f(MTH_Vector4f v);
float MTH_DotVV4f(MTH_Vector4f a, MTH_Vector4f b);
// v / s, each component times the reciprocal 1 / s taken as a float.
MTH_Vector3f MTH_DivVector3f(MTH_Vector3f v, float s);

// In-place forms for the inner loops of a simulation: the vector changes where it stands, in
// float arithmetic, and a copy of its new value is returned.
inline MTH_Vector3f MTH_AddInPlaceVector3f(MTH_Vector3f *v, float x, float y, float z) {
  v->v[0] += x;
  v->v[1] += y;
  v->v[2] += z;
  return *v;
}
inline MTH_Vector3f MTH_ScaleInPlaceVector3f(MTH_Vector3f *v, float s) {
  for (float &c : v->v) c *= s;
  return *v;
}
inline MTH_Vector4f MTH_ScaleInPlaceVector4f(MTH_Vector4f *v, float s) {
  for (float &c : v->v) c *= s;
  return *v;
}

MTH_Vector1d MTH_SetVector1d(double c0, ...);
MTH_Vector1d MTH_AddVector1d(MTH_Vector1d a, MTH_Vector1d b);
MTH_Vector1d MTH_SubVector1d(MTH_Vector1d a, MTH_Vector1d b);
MTH_Vector1d MTH_ScaleVector1d(MTH_Vector1d v, double s);
double MTH_LengthVector1d(MTH_Vector1d v);
double MTH_DotVV1d(MTH_Vector1d a, MTH_Vector1d b);
MTH_Vector2d MTH_SetVector2d(double c0, ...);
MTH_Vector2d MTH_AddVector2d(MTH_Vector2d a, MTH_Vector2d b);
MTH_Vector2d MTH_SubVector2d(MTH_Vector2d a, MTH_Vector2d b);
MTH_Vector2d MTH_ScaleVector2d(MTH_Vector2d v, double s);
double MTH_LengthVector2d(MTH_Vector2d v);
double MTH_DotVV2d(MTH_Vector2d a, MTH_Vector2d b);
MTH_Vector3d MTH_SetVector3d(double c0, ...);
MTH_Vector3d MTH_AddVector3d(MTH_Vector3d a, MTH_Vector3d b);
MTH_Vector3d MTH_SubVector3d(MTH_Vector3d a, MTH_Vector3d b);
MTH_Vector3d MTH_ScaleVector3d(MTH_Vector3d v, double s);
double MTH_LengthVector3d(MTH_Vector3d v);
double MTH_DotVV3d(MTH_Vector3d a, MTH_Vector3d b);
MTH_Vector4d MTH_SetVector4d(double c0, ...);
MTH_Vector4d MTH_AddVector4d(MTH_Vector4d a, MTH_Vector4d b);
MTH_Vector4d MTH_SubVector4d(MTH_Vector4d a, MTH_Vector4d b);
MTH_Vector4d MTH_ScaleVector4d(MTH_Vector4d v, double s);
double MTH_LengthVector4d(MTH_Vector4d v);
double MTH_DotVV4d(MTH_Vector4d a, MTH_Vector4d b);

MTH_Vector1l MTH_SetVector1l(int c0, ...);
MTH_Vector1l MTH_AddVector1l(MTH_Vector1l a, MTH_Vector1l b);
MTH_Vector1l MTH_SubVector1l(MTH_Vector1l a, MTH_Vector1l b);
MTH_Vector1l MTH_ScaleVector1l(MTH_Vector1l v, int32_t s);
int32_t MTH_LengthVector1l(MTH_Vector1l v);
int32_t MTH_DotVV1l(MTH_Vector1l a, MTH_Vector1l b);
MTH_Vector2l MTH_SetVector2l(int c0, ...);
MTH_Vector2l MTH_AddVector2l(MTH_Vector2l a, MTH_Vector2l b);
MTH_Vector2l MTH_SubVector2l(MTH_Vector2l a, MTH_Vector2l b);
MTH_Vector2l MTH_ScaleVector2l(MTH_Vector2l v, int32_t s);
int32_t MTH_LengthVector2l(MTH_Vector2l v);
int32_t MTH_DotVV2l(MTH_Vector2l a, MTH_Vector2l b);
MTH_Vector3l MTH_SetVector3l(int c0, ...);
MTH_Vector3l MTH_AddVector3l(MTH_Vector3l a, MTH_Vector3l b);
MTH_Vector3l MTH_SubVector3l(MTH_Vector3l a, MTH_Vector3l b);
MTH_Vector3l MTH_ScaleVector3l(MTH_Vector3l v, int32_t s);
int32_t MTH_LengthVector3l(MTH_Vector3l v);
int32_t MTH_DotVV3l(MTH_Vector3l a, MTH_Vector3l b);
MTH_Vector4l MTH_SetVector4l(int c0, ...);
MTH_Vector4l MTH_AddVector4l(MTH_Vector4l a, MTH_Vector4l b);
MTH_Vector4l MTH_SubVector4l(MTH_Vector4l a, MTH_Vector4l b);
MTH_Vector4l MTH_ScaleVector4l(MTH_Vector4l v, int32_t s);
int32_t MTH_LengthVector4l(MTH_Vector4l v);
int32_t MTH_DotVV4l(MTH_Vector4l a, MTH_Vector4l b);

MTH_Vector1s MTH_SetVector1s(int c0, ...);
MTH_Vector1s MTH_AddVector1s(MTH_Vector1s a, MTH_Vector1s b);
MTH_Vector1s MTH_SubVector1s(MTH_Vector1s a, MTH_Vector1s b);
MTH_Vector1s MTH_ScaleVector1s(MTH_Vector1s v, int16_t s);
int16_t MTH_LengthVector1s(MTH_Vector1s v);
int16_t MTH_DotVV1s(MTH_Vector1s a, MTH_Vector1s b);
MTH_Vector2s MTH_SetVector2s(int c0, ...);
MTH_Vector2s MTH_AddVector2s(MTH_Vector2s a, MTH_Vector2s b);
MTH_Vector2s MTH_SubVector2s(MTH_Vector2s a, MTH_Vector2s b);
MTH_Vector2s MTH_ScaleVector2s(MTH_Vector2s v, int16_t s);
int16_t MTH_LengthVector2s(MTH_Vector2s v);
int16_t MTH_DotVV2s(MTH_Vector2s a, MTH_Vector2s b);
MTH_Vector3s MTH_SetVector3s(int c0, ...);
MTH_Vector3s MTH_AddVector3s(MTH_Vector3s a, MTH_Vector3s b);
MTH_Vector3s MTH_SubVector3s(MTH_Vector3s a, MTH_Vector3s b);
MTH_Vector3s MTH_ScaleVector3s(MTH_Vector3s v, int16_t s);
int16_t MTH_LengthVector3s(MTH_Vector3s v);
int16_t MTH_DotVV3s(MTH_Vector3s a, MTH_Vector3s b);
MTH_Vector4s MTH_SetVector4s(int c0, ...);
MTH_Vector4s MTH_AddVector4s(MTH_Vector4s a, MTH_Vector4s b);
MTH_Vector4s MTH_SubVector4s(MTH_Vector4s a, MTH_Vector4s b);
MTH_Vector4s MTH_ScaleVector4s(MTH_Vector4s v, int16_t s);
int16_t MTH_LengthVector4s(MTH_Vector4s v);
int16_t MTH_DotVV4s(MTH_Vector4s a, MTH_Vector4s b);

MTH_Vector1c MTH_SetVector1c(int c0, ...);
MTH_Vector1c MTH_AddVector1c(MTH_Vector1c a, MTH_Vector1c b);
MTH_Vector1c MTH_SubVector1c(MTH_Vector1c a, MTH_Vector1c b);
MTH_Vector1c MTH_ScaleVector1c(MTH_Vector1c v, int8_t s);
int8_t MTH_LengthVector1c(MTH_Vector1c v);
int8_t MTH_DotVV1c(MTH_Vector1c a, MTH_Vector1c b);
MTH_Vector2c MTH_SetVector2c(int c0, ...);
MTH_Vector2c MTH_AddVector2c(MTH_Vector2c a, MTH_Vector2c b);
MTH_Vector2c MTH_SubVector2c(MTH_Vector2c a, MTH_Vector2c b);
MTH_Vector2c MTH_ScaleVector2c(MTH_Vector2c v, int8_t s);
int8_t MTH_LengthVector2c(MTH_Vector2c v);
int8_t MTH_DotVV2c(MTH_Vector2c a, MTH_Vector2c b);
MTH_Vector3c MTH_SetVector3c(int c0, ...);
MTH_Vector3c MTH_AddVector3c(MTH_Vector3c a, MTH_Vector3c b);
MTH_Vector3c MTH_SubVector3c(MTH_Vector3c a, MTH_Vector3c b);
MTH_Vector3c MTH_ScaleVector3c(MTH_Vector3c v, int8_t s);
int8_t MTH_LengthVector3c(MTH_Vector3c v);
int8_t MTH_DotVV3c(MTH_Vector3c a, MTH_Vector3c b);
MTH_Vector4c MTH_SetVector4c(int c0, ...);
MTH_Vector4c MTH_AddVector4c(MTH_Vector4c a, MTH_Vector4c b);
MTH_Vector4c MTH_SubVector4c(MTH_Vector4c a, MTH_Vector4c b);
MTH_Vector4c MTH_ScaleVector4c(MTH_Vector4c v, int8_t s);
int8_t MTH_LengthVector4c(MTH_Vector4c v);
int8_t MTH_DotVV4c(MTH_Vector4c a, MTH_Vector4c b);

// Pointer forms on a 3-vector of doubles for code that updates a body's vectors where they lie:
// Add adds (x, y, z) and Scale multiplies by s in place, each returning a copy of the result;
// Negate returns the vector with every component negated and leaves its argument alone.
MTH_Vector3d MTH_AddInPlaceVector3d(MTH_Vector3d *v, double x, double y, double z);
MTH_Vector3d MTH_ScaleInPlaceVector3d(MTH_Vector3d *v, double s);
MTH_Vector3d MTH_NegateVector3d(const MTH_Vector3d *v);
