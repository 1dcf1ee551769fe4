// The small vector operations of the autopilot's units.
#pragma once
#include "modules/math/scalar.h"
#include "modules/math/vector.h"

namespace autopilot_vectors {

inline double Square(const MTH_Vector3d &v) { return v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]; }
// Division by a scalar as multiplication by its reciprocal.
inline void Divide(MTH_Vector3d *v, double s) {
  const double r = 1.0 / s;
  for (double &c : v->v) c *= r;
}
inline void Subtract(MTH_Vector3d *to, const MTH_Vector3d &v) {
  for (int k = 0; k < 3; k++) to->v[k] -= v.v[k];
}
inline double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }
inline double Smaller(double a, double b) { return b < a ? b : a; }
// A component that is the indeterminate value, by its bits.
inline bool Indeterminate(const MTH_Vector3d &v) {
  return MTH_IsIndeterminateValue(v.v[0]) || MTH_IsIndeterminateValue(v.v[1]) || MTH_IsIndeterminateValue(v.v[2]);
}

}  // namespace autopilot_vectors
