// The autopilot's obstacle avoidance: the first physics object met on the way to the goal, and the detour past it.
#include <cmath>
#include <limits>

#include "kernel/memory/contain/contain.h"
#include "modules/math/mth.h"
#include "modules/math/transform.h"
#include "modules/ships/ship/homing/AutoPilot/autopilot.h"
#include "modules/ships/ship/homing/AutoPilot/vectors.h"

using namespace autopilot_vectors;

namespace {
// Treats the physics objects as spheres in straight relative motion, picks the threat whose
// closest approach comes first, and rewrites the goal offset p and rate v to lead past it.
// AUTOPILOT_AvoidObjects scans the list, AUTOPILOT_TestThreat judges one object and keeps the
// earliest candidate, and AUTOPILOT_SteerPast then works on the winner alone. Without a threat p
// and v stay untouched.
const PhysicsClass_Record &AUTOPILOT_Body(const AutoPilotShipClass_Record *ship) {
  return ship->Ship.Hydro.RigidBody.Physics;
}
}  // namespace

uint32_t AUTOPILOT_TestThreat(const PhysicsClass_Record *object, const AutoPilotShipClass_Record *ship,
                              const MTH_Vector3d *p, const PhysicsClass_Record **best, double *bestTime,
                              double *bestRadius) {
  const PhysicsClass_Record &s = AUTOPILOT_Body(ship);
  const MTH_Vector3d d = MTH_SubVector3d(object->Position, s.Position);
  const MTH_Vector3d w = MTH_SubVector3d(object->Velocity, s.Velocity);
  const double l = MTH_LengthVector3d(w);
  // Time of closest approach: d = (100, 0, 0) and w = (-10, 0, 0) give -1000 / -100 = 10.
  const double t = MTH_DotVV3d(d, w) / (l * -l);
  const MTH_Vector3d q = MTH_AddVector3d(d, MTH_ScaleVector3d(w, t));
  const double r = object->Radius + s.Radius;
  const double rs = ship->RelativeSafetyRadius ? ship->SafetyRadius * r : ship->SafetyRadius + r;
  if (Square(q) > rs * rs) return 0;
  const double h = std::sqrt(rs * rs - Square(q)) / l;
  // The object is within rs from t - h to t + h. The negated test also rejects NaN, which arises
  // when there is no relative motion, as for the ship itself.
  if (!(h + t >= 0.0)) return 0;
  // Skips objects entered beyond the goal. With rs = 15 above, entry is at 85 units, so a goal 60
  // ahead is reached first.
  if ((t - h) * l > MTH_DotVV3d(*p, w) / -l) return 0;
  if (*bestTime > t) *best = object, *bestTime = t, *bestRadius = rs;
  return 1;
}

// A zero offset to the closest point or to the goal leaves the detour without a direction: p and
// v then stay as they came in.
uint32_t AUTOPILOT_SteerPast(const PhysicsClass_Record *object, double t, double rs,
                             const AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v) {
  const PhysicsClass_Record &s = AUTOPILOT_Body(ship);
  const MTH_Vector3d w = MTH_SubVector3d(object->Velocity, s.Velocity);
  const MTH_Vector3d c =
      MTH_SubVector3d(MTH_AddVector3d(object->Position, MTH_ScaleVector3d(object->Velocity, t)), s.Position);
  const double cLength = MTH_LengthVector3d(c);
  // Already too close: aim for a point 2 * rs from the object on the ship's side, matching its
  // velocity. For a resting object with c = (10, 0, 0) and rs = 15, p is (-20, 0, 0).
  if (rs >= cLength) {
    if (cLength == 0.0) return 1;
    *p = MTH_SubVector3d(MTH_SubVector3d(object->Position, MTH_ScaleVector3d(c, 2.0 * rs * (1.0 / cLength))),
                         s.Position);
    *v = w;
    return 1;
  }
  const double pLength = MTH_LengthVector3d(*p);
  if (pLength == 0.0) return 1;
  MTH_Vector3d a = MTH_CrossVector3d(c, w);
  // b is perpendicular to c and opposes the object's sideways drift, so the ship passes behind it.
  // Head-on both products vanish, and the substitute axes below supply a side.
  MTH_Vector3d b = MTH_CrossVector3d(c, a);
  if (MTH_LengthVector3d(b) <= 0.0) {
    a.v[2] = 1.0;
    b = MTH_CrossVector3d(c, a);
    if (MTH_LengthVector3d(b) <= 0.0) {
      a.v[1] = 1.0;
      b = MTH_CrossVector3d(c, a);
    }
  }
  Divide(&b, MTH_LengthVector3d(b));
  const RigidBodyClass_Record &body = ship->Ship.Hydro.RigidBody;
  const double limit = ship->Ship.MaxDriveForce * body.InverseMass;
  const MTH_Vector3d towards = MTH_ScaleVector3d(*p, ship->FlyBySpeed * (1.0 / pLength));
  *v = MTH_AddVector3d(w, MTH_ScaleVector3d(towards, std::sqrt(Smaller(rs, 2.0 * pLength) * limit)));
  *p = MTH_AddVector3d(c, MTH_ScaleVector3d(b, ship->FlyByFactor * rs));
  return 1;
}

// The list's read guard is held for the scan and the detour, so that no object joins or leaves
// the list meanwhile.
uint32_t AUTOPILOT_AvoidObjects(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v) {
  ship->AvoidedObject = OBJSYS_ObjectIdClass{};
  PHYSICS_ObjectList *list = PHYSICS_ObjectPtr ? *PHYSICS_ObjectPtr : nullptr;
  if (!list) return 1;
  MEM_ReadAccessArrayClass<uint32_t> guard(list, "AUTOPILOT_AvoidObjects");
  const uint32_t group = AUTOPILOT_Body(ship).Group;
  const PhysicsClass_Record *best = nullptr;
  // Infinity lets the first threat found become the candidate.
  double bestTime = std::numeric_limits<double>::infinity(), bestRadius = 0.0;
  for (uint32_t i = 0; i < guard.GetCount(); i++) {
    const PhysicsClass_Record *object = PHYSICS_ListObject(guard[i]);
    if (!object || !(group & object->Group)) continue;
    if (object->Spin != 0 && object->Group != 0xFFFFFFFFu) continue;
    AUTOPILOT_TestThreat(object, ship, p, &best, &bestTime, &bestRadius);
  }
  if (!best) return 1;
  ship->AvoidedObject = OBJSYS_MakeLocalObjectId(best->Interface.Isp.Object.handle);
  AUTOPILOT_SteerPast(best, bestTime, bestRadius, ship, p, v);
  return 1;
}
