// The autopilot's steering geometry: orientation error, heading cone, bang-bang plans on three axes and the two controllers.
#include <cmath>

#include "modules/math/mth.h"
#include "modules/math/transform.h"
#include "modules/ships/ship/homing/AutoPilot/autopilot.h"
#include "modules/ships/ship/homing/AutoPilot/vectors.h"

using namespace autopilot_vectors;

// Turns direction and position errors into torque and force on the ship's rigid body. A wanted
// direction becomes a rotation vector, and each controller plans accelerations on three axes from
// an error and its rate of change. Those are accelerations of the error, so they reach the body
// with the sign reversed. Attitude control belongs before translation control: it refreshes the
// time step both use and sets the EstimatedTime that translation only raises.
void AUTOPILOT_OrientationError(const MTH_Vector3d *d, const MTH_Vector3d *u, MTH_Vector3d *e) {
  MTH_Vector3d s = MTH_CrossVector3d(*u, *d);
  // With u zero or parallel to d the cross product vanishes, so the X axis replaces u, then Y when
  // d itself lies along X.
  if (Square(s) == 0.0) s = MTH_CrossVector3d(MTH_Vector3d{{1, 0, 0}}, *d);
  if (Square(s) == 0.0) s = MTH_CrossVector3d(MTH_Vector3d{{0, 1, 0}}, *d);
  Divide(&s, MTH_LengthVector3d(s));
  const MTH_Vector3d f = MTH_ScaleVector3d(*d, 1.0 / -MTH_LengthVector3d(*d));
  const MTH_Vector3d z = MTH_CrossVector3d(s, f);
  // The rows take d to the negative Y axis, the ship's forward. For d = (0, -1, 0) and u = (0, 0,
  // 1) they form the identity, and the error is zero.
  const MTH_Matrix3d m{{s.v[0], s.v[1], s.v[2], f.v[0], f.v[1], f.v[2], z.v[0], z.v[1], z.v[2]}};
  AUTOPILOT_RotationVector(&m, e);
}

// Rounding near alignment can put c just past 1 or -1, where the arc cosine has no value: c is
// kept within [-1, 1]. A half turn has no axis in the antisymmetric part; M + I then holds the
// axis (times itself) in every column, and its largest column gives it.
void AUTOPILOT_RotationVector(const MTH_Matrix3d *matrix, MTH_Vector3d *e) {
  const double *m = matrix->m;
  double c = (m[0] + m[4] + m[8] - 1.0) * 0.5;
  if (c >= 1.0) {
    *e = MTH_Vector3d{{0, 0, 0}};
    return;
  }
  if (c <= -1.0) {
    int best = 0;
    double bestLength = -1.0;
    MTH_Vector3d column[3];
    for (int j = 0; j < 3; j++) {
      for (int i = 0; i < 3; i++) column[j].v[i] = m[i * 3 + j] + (i == j ? 1.0 : 0.0);
      const double length = Square(column[j]);
      if (length > bestLength) best = j, bestLength = length;
    }
    *e = MTH_ScaleVector3d(column[best], M_PI / std::sqrt(bestLength));
    return;
  }
  // The result's length is the angle in radians: a quarter turn has c = 0 and k = pi / 4, and an
  // entry difference of 2 yields pi / 2.
  const double theta = std::acos(c), k = theta / (2.0 * std::sqrt(1.0 - c * c));
  *e = MTH_Vector3d{{k * (m[5] - m[7]), k * (m[6] - m[2]), k * (m[1] - m[3])}};
}

uint32_t AUTOPILOT_TestHeading(AutoPilotShipClass_Record *ship, const MTH_Vector3d *d) {
  const long double x = d->v[0], y = d->v[1], z = d->v[2];
  const long double length = std::sqrt(x * x + y * y + z * z);
  // HeadingAngle is in radians here. A zero d makes the quotient NaN, the comparison fails and the
  // ship counts as outside the cone.
  ship->InHeading = std::cos((long double)ship->HeadingAngle) <= -y / length ? 1 : 0;
  return ship->InHeading;
}

double AUTOPILOT_MinimumTime(double p, double v, double a) {
  // This sign keeps the radicand below from going negative. From rest with p = 1 and a = 1, s is
  // -1 and the time is 2.
  const double sigma = Sign(v * v - 2.0 * a * p), s = sigma * a;
  return (std::sqrt(2.0 * s * s * v * v - 4.0 * p * s * s * s) - v * s) / (s * s);
}

double AUTOPILOT_AccelerationForTime(double p, double v, double t) {
  if (v == 0.0) return -4.0 * p / (t * t);
  const double q = -2.0 * p;
  const double r = std::sqrt(2.0 * (v * v * t * t + 2.0 * p * t * v + 2.0 * p * p));
  // tau is the moment the acceleration changes sign; if this root lies outside [0, t], the other
  // root applies.
  const double tau = (q - r) / (2.0 * v);
  if (0.0 <= tau && tau <= t) return ((q - v * t) + r) / (t * t);
  return ((q - v * t) - r) / (t * t);
}

double AUTOPILOT_PlanManeuver(const MTH_Vector3d *p, const MTH_Vector3d *v, double a, double spare,
                              MTH_Vector3d *acceleration) {
  double t = AUTOPILOT_MinimumTime(p->v[0], v->v[0], a);
  for (int k = 1; k < 3; k++) {
    const double tk = AUTOPILOT_MinimumTime(p->v[k], v->v[k], a);
    if (tk > t) t = tk;
  }
  // All axes share the longest time. From rest, p = (4, 1, 0) with a = 1 and no spare gives t = 4
  // and accelerations -1, -0.25 and 0.
  t += spare;
  for (int k = 0; k < 3; k++) acceleration->v[k] = AUTOPILOT_AccelerationForTime(p->v[k], v->v[k], t);
  return t;
}

namespace {

// A plan is applied only when its duration is positive and every acceleration finite: a frame
// whose time step is 0 (0 / 0) or any other degenerate plan adds nothing to the body.
bool AUTOPILOT_Usable(double t, const MTH_Vector3d &a) {
  return t > 0.0 && std::isfinite(t) && std::isfinite(a.v[0]) && std::isfinite(a.v[1]) && std::isfinite(a.v[2]);
}

}  // namespace

uint32_t AUTOPILOT_ControlAttitude(AutoPilotShipClass_Record *ship, const MTH_Vector3d *e, const MTH_Vector3d *w) {
  AUTOPILOT_UpdateTimeStep(ship);
  RigidBodyClass_Record &body = ship->Ship.Hydro.RigidBody;
  const double dt = body.Physics.TimeStep;
  // One limit, from the pitch torque and the first inertia entry, serves all three axes. An
  // InverseMass of 0 makes it 0, which also keeps the division below from being reached.
  const double alpha = ship->Ship.MaxPitchTorque * body.InverseInertia.m[0] * body.InverseMass;
  if (alpha > 0.0) {
    MTH_Vector3d a;
    const double t = AUTOPILOT_PlanManeuver(e, w, alpha, ship->SpareTime * dt, &a);
    if (AUTOPILOT_Usable(t, a)) {
      ship->EstimatedTime = t;
      const MTH_Vector3d tau = MTH_ScaleVector3d(MTH_DotMV3d(body.Inertia, a), 1.0 / body.InverseMass);
      // The torque is computed in the ship's frame, and Attitude turns it into the frame of
      // body.Torque.
      Subtract(&body.Torque, MTH_DotMV3d(body.Physics.Attitude, tau));
    }
  }
  return Square(*e) <= MTH_Square(ship->AngularTolerance) && Square(*w) <= MTH_Square(ship->AngularSpeedTolerance);
}

uint32_t AUTOPILOT_ControlTranslation(AutoPilotShipClass_Record *ship, const MTH_Vector3d *p, const MTH_Vector3d *v) {
  ship->Ship.Drive = 0.0;
  RigidBodyClass_Record &body = ship->Ship.Hydro.RigidBody;
  const double limit = ship->Ship.MaxDriveForce * body.InverseMass;
  if (limit > 0.0) {
    MTH_Vector3d a;
    const double t = AUTOPILOT_PlanManeuver(p, v, limit, ship->SpareTime * body.Physics.TimeStep, &a);
    if (AUTOPILOT_Usable(t, a)) {
      if (ship->EstimatedTime < t) ship->EstimatedTime = t;
      // Thrust is the planned acceleration as a fraction of the limit, in the ship's frame; an
      // unusable plan leaves its previous value.
      ship->Thrust = MTH_DotVM3d(MTH_ScaleVector3d(a, 1.0 / limit), body.Physics.Attitude);
      Subtract(&body.Force, MTH_ScaleVector3d(a, 1.0 / body.InverseMass));
    }
  }
  return Square(*v) <= MTH_Square(ship->SpeedTolerance) && Square(*p) <= MTH_Square(ship->Tolerance);
}

void AUTOPILOT_UpdateTimeStep(AutoPilotShipClass_Record *ship) {
  PHYSICS_FrameTimeStep(&ship->Ship.Hydro.RigidBody.Physics);
}
