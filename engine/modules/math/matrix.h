// The matrix family of the maths module: square matrices of dimension 1 to 4, row-major
// (element (r, c) is m[r * n + c]), with the element types of the vector family. Determinant
// and inverse use cofactor expansion; SubMatrix with an index out of range and the inverse of
// a singular matrix report an Error and return zeros where nothing was computed.
#pragma once
#include "modules/math/vector.h"

struct MTH_Matrix1f {
  float m[1];
};
struct MTH_Matrix2f {
  float m[4];
};
// Element (1, 2) is m[1 * 3 + 2], that is m[5].
struct MTH_Matrix3f {
  float m[9];
};
// Needs no more than the alignment of float: the SSE forms of the product and the inverse use
// unaligned loads and stores.
struct MTH_Matrix4f {
  float m[16];
};

struct MTH_Matrix1d {
  double m[1];
};
struct MTH_Matrix2d {
  double m[4];
};
struct MTH_Matrix3d {
  double m[9];
};
struct MTH_Matrix4d {
  double m[16];
};

// Sums and products of the l members are reduced modulo 2^32 and read as signed.
struct MTH_Matrix1l {
  int32_t m[1];
};
struct MTH_Matrix2l {
  int32_t m[4];
};
struct MTH_Matrix3l {
  int32_t m[9];
};
struct MTH_Matrix4l {
  int32_t m[16];
};

// The s members wrap at 16 bits after each single operation, not just at the end of a sum.
struct MTH_Matrix1s {
  int16_t m[1];
};
struct MTH_Matrix2s {
  int16_t m[4];
};
struct MTH_Matrix3s {
  int16_t m[9];
};
struct MTH_Matrix4s {
  int16_t m[16];
};

// The elements are signed, -128 to 127, and wrap at 8 bits after each operation.
struct MTH_Matrix1c {
  int8_t m[1];
};
struct MTH_Matrix2c {
  int8_t m[4];
};
struct MTH_Matrix3c {
  int8_t m[9];
};
struct MTH_Matrix4c {
  int8_t m[16];
};

// SetMatrix takes its n x n elements row by row, as SetVector takes its components.

MTH_Matrix1f MTH_SetMatrix1f(double e0, ...);
MTH_Matrix1f MTH_DotMM1f(MTH_Matrix1f a, MTH_Matrix1f b);
// Treats v as a column: component r of the result is row r of m times v.
MTH_Vector1f MTH_DotMV1f(MTH_Matrix1f m, MTH_Vector1f v);
// Treats v as a row: component c of the result is v times column c of m, which equals DotMV with
// the transposed matrix.
MTH_Vector1f MTH_DotVM1f(MTH_Vector1f v, MTH_Matrix1f m);
MTH_Matrix1f MTH_Transpose1f(MTH_Matrix1f m);
float MTH_Det1f(MTH_Matrix1f m);
// Zero is reported as singular, yet the reciprocal is still returned: an infinity with the sign of
// the zero, or NaN for NaN.
MTH_Matrix1f MTH_Inverse1f(MTH_Matrix1f m);
// Exactly four values are read. Those after e0 are fetched as double without conversion, so they
// must be written as floating values: 2.0, not 2.
MTH_Matrix2f MTH_SetMatrix2f(double e0, ...);
MTH_Matrix2f MTH_DotMM2f(MTH_Matrix2f a, MTH_Matrix2f b);
MTH_Vector2f MTH_DotMV2f(MTH_Matrix2f m, MTH_Vector2f v);
MTH_Vector2f MTH_DotVM2f(MTH_Vector2f v, MTH_Matrix2f m);
MTH_Matrix2f MTH_Transpose2f(MTH_Matrix2f m);
float MTH_Det2f(MTH_Matrix2f m);
// Removes the given row and column: row 0 and column 1 leave m[2]. An index above 1 reports an
// Error and gives zero.
MTH_Matrix1f MTH_SubMatrix2f(MTH_Matrix2f m, uint32_t row, uint32_t column);
// For {4, 7, 2, 6} the cofactors of column 0 are 6 and -7, the determinant is 4 * 6 + 2 * -7 = 10,
// and the result is about {0.6, -0.7, -0.2, 0.4}. For the singular {1, 2, 2, 4} the Error is
// reported and {4, -2, 0, 0} comes back, the unscaled cofactors in row 0.
MTH_Matrix2f MTH_Inverse2f(MTH_Matrix2f m);
MTH_Matrix3f MTH_SetMatrix3f(double e0, ...);
MTH_Matrix3f MTH_DotMM3f(MTH_Matrix3f a, MTH_Matrix3f b);
MTH_Vector3f MTH_DotMV3f(MTH_Matrix3f m, MTH_Vector3f v);
MTH_Vector3f MTH_DotVM3f(MTH_Vector3f v, MTH_Matrix3f m);
MTH_Matrix3f MTH_Transpose3f(MTH_Matrix3f m);
// Expanded along column 0 with alternating signs, each product and sum rounded to float.
float MTH_Det3f(MTH_Matrix3f m);
// Row 1 and column 1 removed leave m[0], m[2], m[6] and m[8]. No cofactor sign is applied.
MTH_Matrix2f MTH_SubMatrix3f(MTH_Matrix3f m, uint32_t row, uint32_t column);
MTH_Matrix3f MTH_Inverse3f(MTH_Matrix3f m);
MTH_Matrix4f MTH_SetMatrix4f(double e0, ...);
// With SSE a whole row is computed at once, in the same order of operations as the element-wise
// form.
MTH_Matrix4f MTH_DotMM4f(MTH_Matrix4f a, MTH_Matrix4f b);
MTH_Vector4f MTH_DotMV4f(MTH_Matrix4f m, MTH_Vector4f v);
MTH_Vector4f MTH_DotVM4f(MTH_Vector4f v, MTH_Matrix4f m);
MTH_Matrix4f MTH_Transpose4f(MTH_Matrix4f m);
float MTH_Det4f(MTH_Matrix4f m);
MTH_Matrix3f MTH_SubMatrix4f(MTH_Matrix4f m, uint32_t row, uint32_t column);
// Singular means a determinant of exactly zero or NaN; there is no tolerance, so a nearly singular
// matrix is inverted without a report. Row 0 is multiplied by the reciprocal of the determinant
// while the other rows are divided by it, which can round differently.
MTH_Matrix4f MTH_Inverse4f(MTH_Matrix4f m);

MTH_Matrix1d MTH_SetMatrix1d(double e0, ...);
MTH_Matrix1d MTH_DotMM1d(MTH_Matrix1d a, MTH_Matrix1d b);
MTH_Vector1d MTH_DotMV1d(MTH_Matrix1d m, MTH_Vector1d v);
MTH_Vector1d MTH_DotVM1d(MTH_Vector1d v, MTH_Matrix1d m);
MTH_Matrix1d MTH_Transpose1d(MTH_Matrix1d m);
double MTH_Det1d(MTH_Matrix1d m);
MTH_Matrix1d MTH_Inverse1d(MTH_Matrix1d m);
MTH_Matrix2d MTH_SetMatrix2d(double e0, ...);
MTH_Matrix2d MTH_DotMM2d(MTH_Matrix2d a, MTH_Matrix2d b);
MTH_Vector2d MTH_DotMV2d(MTH_Matrix2d m, MTH_Vector2d v);
MTH_Vector2d MTH_DotVM2d(MTH_Vector2d v, MTH_Matrix2d m);
MTH_Matrix2d MTH_Transpose2d(MTH_Matrix2d m);
double MTH_Det2d(MTH_Matrix2d m);
MTH_Matrix1d MTH_SubMatrix2d(MTH_Matrix2d m, uint32_t row, uint32_t column);
// The double members use the general element-wise form in every dimension.
MTH_Matrix2d MTH_Inverse2d(MTH_Matrix2d m);
MTH_Matrix3d MTH_SetMatrix3d(double e0, ...);
MTH_Matrix3d MTH_DotMM3d(MTH_Matrix3d a, MTH_Matrix3d b);
MTH_Vector3d MTH_DotMV3d(MTH_Matrix3d m, MTH_Vector3d v);
MTH_Vector3d MTH_DotVM3d(MTH_Vector3d v, MTH_Matrix3d m);
MTH_Matrix3d MTH_Transpose3d(MTH_Matrix3d m);
double MTH_Det3d(MTH_Matrix3d m);
MTH_Matrix2d MTH_SubMatrix3d(MTH_Matrix3d m, uint32_t row, uint32_t column);
MTH_Matrix3d MTH_Inverse3d(MTH_Matrix3d m);
MTH_Matrix4d MTH_SetMatrix4d(double e0, ...);
MTH_Matrix4d MTH_DotMM4d(MTH_Matrix4d a, MTH_Matrix4d b);
MTH_Vector4d MTH_DotMV4d(MTH_Matrix4d m, MTH_Vector4d v);
MTH_Vector4d MTH_DotVM4d(MTH_Vector4d v, MTH_Matrix4d m);
MTH_Matrix4d MTH_Transpose4d(MTH_Matrix4d m);
double MTH_Det4d(MTH_Matrix4d m);
MTH_Matrix3d MTH_SubMatrix4d(MTH_Matrix4d m, uint32_t row, uint32_t column);
MTH_Matrix4d MTH_Inverse4d(MTH_Matrix4d m);

// The integer members read their arguments as int; a floating value after e0 would be fetched as
// the wrong type.
MTH_Matrix1l MTH_SetMatrix1l(int e0, ...);
MTH_Matrix1l MTH_DotMM1l(MTH_Matrix1l a, MTH_Matrix1l b);
MTH_Vector1l MTH_DotMV1l(MTH_Matrix1l m, MTH_Vector1l v);
MTH_Vector1l MTH_DotVM1l(MTH_Vector1l v, MTH_Matrix1l m);
MTH_Matrix1l MTH_Transpose1l(MTH_Matrix1l m);
int32_t MTH_Det1l(MTH_Matrix1l m);
// Only 1 and -1 have an integer inverse. Zero is reported and gives 0; any other value gives 0
// without a report.
MTH_Matrix1l MTH_Inverse1l(MTH_Matrix1l m);
MTH_Matrix2l MTH_SetMatrix2l(int e0, ...);
MTH_Matrix2l MTH_DotMM2l(MTH_Matrix2l a, MTH_Matrix2l b);
MTH_Vector2l MTH_DotMV2l(MTH_Matrix2l m, MTH_Vector2l v);
MTH_Vector2l MTH_DotVM2l(MTH_Vector2l v, MTH_Matrix2l m);
MTH_Matrix2l MTH_Transpose2l(MTH_Matrix2l m);
// The result is the determinant modulo 2^32: {65536, 0, 0, 65536} gives 0.
int32_t MTH_Det2l(MTH_Matrix2l m);
MTH_Matrix1l MTH_SubMatrix2l(MTH_Matrix2l m, uint32_t row, uint32_t column);
// Quotients are cut toward zero, so the result is a true inverse only where the determinant
// divides the cofactors: {2, 1, 1, 1} gives {1, -1, -1, 2}, but {2, 0, 0, 2} has determinant 4 and
// gives all zeros without a report. A determinant that wraps to 0 counts as singular.
MTH_Matrix2l MTH_Inverse2l(MTH_Matrix2l m);
MTH_Matrix3l MTH_SetMatrix3l(int e0, ...);
MTH_Matrix3l MTH_DotMM3l(MTH_Matrix3l a, MTH_Matrix3l b);
MTH_Vector3l MTH_DotMV3l(MTH_Matrix3l m, MTH_Vector3l v);
MTH_Vector3l MTH_DotVM3l(MTH_Vector3l v, MTH_Matrix3l m);
MTH_Matrix3l MTH_Transpose3l(MTH_Matrix3l m);
int32_t MTH_Det3l(MTH_Matrix3l m);
MTH_Matrix2l MTH_SubMatrix3l(MTH_Matrix3l m, uint32_t row, uint32_t column);
MTH_Matrix3l MTH_Inverse3l(MTH_Matrix3l m);
MTH_Matrix4l MTH_SetMatrix4l(int e0, ...);
MTH_Matrix4l MTH_DotMM4l(MTH_Matrix4l a, MTH_Matrix4l b);
MTH_Vector4l MTH_DotMV4l(MTH_Matrix4l m, MTH_Vector4l v);
MTH_Vector4l MTH_DotVM4l(MTH_Vector4l v, MTH_Matrix4l m);
MTH_Matrix4l MTH_Transpose4l(MTH_Matrix4l m);
int32_t MTH_Det4l(MTH_Matrix4l m);
MTH_Matrix3l MTH_SubMatrix4l(MTH_Matrix4l m, uint32_t row, uint32_t column);
MTH_Matrix4l MTH_Inverse4l(MTH_Matrix4l m);

// The int argument is reduced to 16 bits: 40000 is stored as -25536.
MTH_Matrix1s MTH_SetMatrix1s(int e0, ...);
MTH_Matrix1s MTH_DotMM1s(MTH_Matrix1s a, MTH_Matrix1s b);
MTH_Vector1s MTH_DotMV1s(MTH_Matrix1s m, MTH_Vector1s v);
MTH_Vector1s MTH_DotVM1s(MTH_Vector1s v, MTH_Matrix1s m);
MTH_Matrix1s MTH_Transpose1s(MTH_Matrix1s m);
int16_t MTH_Det1s(MTH_Matrix1s m);
MTH_Matrix1s MTH_Inverse1s(MTH_Matrix1s m);
MTH_Matrix2s MTH_SetMatrix2s(int e0, ...);
MTH_Matrix2s MTH_DotMM2s(MTH_Matrix2s a, MTH_Matrix2s b);
MTH_Vector2s MTH_DotMV2s(MTH_Matrix2s m, MTH_Vector2s v);
MTH_Vector2s MTH_DotVM2s(MTH_Vector2s v, MTH_Matrix2s m);
MTH_Matrix2s MTH_Transpose2s(MTH_Matrix2s m);
int16_t MTH_Det2s(MTH_Matrix2s m);
MTH_Matrix1s MTH_SubMatrix2s(MTH_Matrix2s m, uint32_t row, uint32_t column);
MTH_Matrix2s MTH_Inverse2s(MTH_Matrix2s m);
MTH_Matrix3s MTH_SetMatrix3s(int e0, ...);
MTH_Matrix3s MTH_DotMM3s(MTH_Matrix3s a, MTH_Matrix3s b);
MTH_Vector3s MTH_DotMV3s(MTH_Matrix3s m, MTH_Vector3s v);
MTH_Vector3s MTH_DotVM3s(MTH_Vector3s v, MTH_Matrix3s m);
MTH_Matrix3s MTH_Transpose3s(MTH_Matrix3s m);
int16_t MTH_Det3s(MTH_Matrix3s m);
MTH_Matrix2s MTH_SubMatrix3s(MTH_Matrix3s m, uint32_t row, uint32_t column);
MTH_Matrix3s MTH_Inverse3s(MTH_Matrix3s m);
MTH_Matrix4s MTH_SetMatrix4s(int e0, ...);
MTH_Matrix4s MTH_DotMM4s(MTH_Matrix4s a, MTH_Matrix4s b);
MTH_Vector4s MTH_DotMV4s(MTH_Matrix4s m, MTH_Vector4s v);
MTH_Vector4s MTH_DotVM4s(MTH_Vector4s v, MTH_Matrix4s m);
MTH_Matrix4s MTH_Transpose4s(MTH_Matrix4s m);
int16_t MTH_Det4s(MTH_Matrix4s m);
MTH_Matrix3s MTH_SubMatrix4s(MTH_Matrix4s m, uint32_t row, uint32_t column);
MTH_Matrix4s MTH_Inverse4s(MTH_Matrix4s m);

// The int argument is reduced to 8 bits: 200 is stored as -56.
MTH_Matrix1c MTH_SetMatrix1c(int e0, ...);
MTH_Matrix1c MTH_DotMM1c(MTH_Matrix1c a, MTH_Matrix1c b);
MTH_Vector1c MTH_DotMV1c(MTH_Matrix1c m, MTH_Vector1c v);
MTH_Vector1c MTH_DotVM1c(MTH_Vector1c v, MTH_Matrix1c m);
MTH_Matrix1c MTH_Transpose1c(MTH_Matrix1c m);
int8_t MTH_Det1c(MTH_Matrix1c m);
MTH_Matrix1c MTH_Inverse1c(MTH_Matrix1c m);
MTH_Matrix2c MTH_SetMatrix2c(int e0, ...);
MTH_Matrix2c MTH_DotMM2c(MTH_Matrix2c a, MTH_Matrix2c b);
MTH_Vector2c MTH_DotMV2c(MTH_Matrix2c m, MTH_Vector2c v);
MTH_Vector2c MTH_DotVM2c(MTH_Vector2c v, MTH_Matrix2c m);
MTH_Matrix2c MTH_Transpose2c(MTH_Matrix2c m);
// Wraps early: {16, 0, 0, 16} has the product 256 and gives 0, so MTH_Inverse2c reports that
// matrix as singular.
int8_t MTH_Det2c(MTH_Matrix2c m);
MTH_Matrix1c MTH_SubMatrix2c(MTH_Matrix2c m, uint32_t row, uint32_t column);
MTH_Matrix2c MTH_Inverse2c(MTH_Matrix2c m);
MTH_Matrix3c MTH_SetMatrix3c(int e0, ...);
MTH_Matrix3c MTH_DotMM3c(MTH_Matrix3c a, MTH_Matrix3c b);
MTH_Vector3c MTH_DotMV3c(MTH_Matrix3c m, MTH_Vector3c v);
MTH_Vector3c MTH_DotVM3c(MTH_Vector3c v, MTH_Matrix3c m);
MTH_Matrix3c MTH_Transpose3c(MTH_Matrix3c m);
int8_t MTH_Det3c(MTH_Matrix3c m);
MTH_Matrix2c MTH_SubMatrix3c(MTH_Matrix3c m, uint32_t row, uint32_t column);
MTH_Matrix3c MTH_Inverse3c(MTH_Matrix3c m);
MTH_Matrix4c MTH_SetMatrix4c(int e0, ...);
MTH_Matrix4c MTH_DotMM4c(MTH_Matrix4c a, MTH_Matrix4c b);
MTH_Vector4c MTH_DotMV4c(MTH_Matrix4c m, MTH_Vector4c v);
MTH_Vector4c MTH_DotVM4c(MTH_Vector4c v, MTH_Matrix4c m);
MTH_Matrix4c MTH_Transpose4c(MTH_Matrix4c m);
int8_t MTH_Det4c(MTH_Matrix4c m);
// The indices are unsigned, so a negative one arrives as a very large value and fails the range
// test like any index above 3.
MTH_Matrix3c MTH_SubMatrix4c(MTH_Matrix4c m, uint32_t row, uint32_t column);
MTH_Matrix4c MTH_Inverse4c(MTH_Matrix4c m);

// The product a × b of two row-major 4 × 4 float matrices, each element summed over k in order
// with every partial sum a 32-bit float: the world matrices of placed objects (the parent on the
// left) and the clients' transforms are built with it. It is the float product of the family.
MTH_Matrix4f MTH_MulMatrix4f(MTH_Matrix4f a, MTH_Matrix4f b);
// m × v for a row-major 4 × 4 float matrix and a float 4-vector, each component summed over the
// columns in order in float: a point is turned with w = 1, a direction with w = 0.
MTH_Vector4f MTH_MulMatrixVector4f(MTH_Matrix4f m, MTH_Vector4f v);
