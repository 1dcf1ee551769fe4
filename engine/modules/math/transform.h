// Rotations, in-place 4x4 transforms and pointer-argument forms of the maths module.
// 4x4 matrices given by pointer are 16 row-major elements; a transform keeps its translation
// in elements 3, 7 and 11 and acts on column vectors. Angles are in radians, rotations are
// right-handed; a rotation vector's length is its angle.
#pragma once
#include "modules/math/matrix.h"

MTH_Vector3d MTH_CrossVector3d(MTH_Vector3d a, MTH_Vector3d b);
MTH_Matrix3f MTH_RotationMatrix3f(MTH_Vector3f rotation);
MTH_Matrix3f MTH_RotationMatrix3fAngle(float angle, MTH_Vector3f axis);
MTH_Matrix3d MTH_RotationMatrix3d(MTH_Vector3d rotation);
MTH_Matrix3d MTH_RotationMatrix3dAngle(double angle, MTH_Vector3d axis);

// M becomes the identity, or M <- M * X for the translation, scale or rotation X; all return 1.
uint32_t MTH_Identity4f(float *m);
uint32_t MTH_Translate4f(float *m, float x, float y, float z);
uint32_t MTH_Scale4f(float *m, float x, float y, float z);
uint32_t MTH_Rotate4f(float *m, float x, float y, float z);
uint32_t MTH_Rotate4fAngle(float *m, float angle, float x, float y, float z);
uint32_t MTH_Identity4d(double *m);
uint32_t MTH_Translate4d(double *m, double x, double y, double z);
uint32_t MTH_Scale4d(double *m, double x, double y, double z);
uint32_t MTH_Rotate4d(double *m, double x, double y, double z);
uint32_t MTH_Rotate4dAngle(double *m, double angle, double x, double y, double z);

// Pointer forms for inner loops over three- and four-component float data.
double MTH_DotVV3fv(const float *a, const float *b);
double MTH_DotVV3fdv(const float *a, const double *b);
uint32_t MTH_SubVector3fdv(double *result, const float *a, const double *b);
uint32_t MTH_DotMV3fdv(float *result, const double *m, const float *v);
uint32_t MTH_DotMV4fv(float *result, const float *m, const float *v);
uint32_t MTH_ScaleVector3fv(float *result, const float *a, float s);
uint32_t MTH_AddVector3fv(float *result, const float *a, const float *b);
uint32_t MTH_SubVector3fv(float *result, const float *a, const float *b);
uint32_t MTH_CrossVector3fv(float *result, const float *a, const float *b);
// Scales the vector to length 1 in place; 0 (vector unchanged) when its length is not above 0.
uint32_t MTH_UnitVector3fv(float *v);
