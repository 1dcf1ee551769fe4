// HydroHomingClass: a ship that steers towards a point or another object, with the heading events of its target.
#include <cmath>
#include <cstring>

#include "modules/isputil/isputil.h"
#include "modules/math/transform.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/payload.h"
#include "modules/ships/ships_internal.h"

// The angle members hold the cosine of the angle: the setter takes the angle in radians, the
// getter gives back the arc cosine, from 0 to pi.
uint32_t HydroHomingClass_SetMaxAngle(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                      void *value) {
  double angle = 0.0;
  if (!ISP_SetDouble(call, context, depth, &angle)) return 0;
  *static_cast<double *>(value) = std::cos(angle);
  return 1;
}
uint32_t HydroHomingClass_GetMaxAngle(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                      void *value) {
  double angle = std::acos(*static_cast<double *>(value));
  return ISP_GetDouble(target, context, depth, &angle);
}

namespace {

HydroHomingClass_Record *SHIP_Homing(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<HydroHomingClass_Record *>(object);
}

#define SHIP_ANGLE(field, text)                                                                             \
  {#field, (uint32_t)offsetof(HydroHomingClass_Record, field), HydroHomingClass_GetMaxAngle,              \
   HydroHomingClass_SetMaxAngle, text, nullptr, nullptr, nullptr}
const SHIP_Member SHIP_HydroHomingMembers[] = {
    SHIP_ANGLE(MaxAngle, "25.0*Degree"),
    SHIP_ANGLE(HeadingAngle, "5.0*Degree"),
    SHIP_ANGLE(DriveAngle, "90.0*Degree"),
    {"TargetPosition", (uint32_t)offsetof(HydroHomingClass_Record, TargetPosition), ISP_GetVector3d, ISP_SetVector3d,
     "{0.0, 0.0, 0.0}", ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d},
    {"HomingObject", (uint32_t)offsetof(HydroHomingClass_Record, HomingObject), ISP_GetObject, ISP_SetObject,
     "InvalidObject", ISP_CompObject, ISP_CompGetObject, ISP_CompSetObject},
    SHIP_BOOLEAN(HydroHomingClass_Record, Homing, "False"),
    SHIP_BOOLEAN(HydroHomingClass_Record, UseHomingObject, "False"),
    SHIP_BOOLEAN(HydroHomingClass_Record, Heading, "False"),
    {"DriveCapability", (uint32_t)offsetof(HydroHomingClass_Record, DriveCapability), ISP_GetULong, ISP_SetULong, "2",
     ISP_CompULong, ISP_CompGetULong, ISP_CompSetULong},
};

// The homing object's position from its answer to "GetTMatrix"; false when it gave none that
// holds the whole matrix (then nothing was kept of an answer).
bool SHIP_AskPosition(OBJSYS_ObjectRecord *ship, OBJSYS_ObjectIdClass target, MTH_Vector3d *position) {
  OBJSYS_EmptyBlock request("GetTMatrix");
  request.flags = OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_CallMethodSync(&target, ship, &request, &answer);
  if (!answer) return false;
  PHYSICS_Matrix4fPayload matrix;
  const bool complete = answer->length >= sizeof matrix;
  if (complete) std::memcpy(&matrix, OBJSYS_GetBlockPayload(answer), sizeof matrix);
  OBJSYS_ReleaseBlock(answer);
  if (complete) *position = MTH_Vector3d{{matrix.Value[3], matrix.Value[7], matrix.Value[11]}};
  return complete;
}


// The commands for a target in direction l of the ship's own frame, c the cosine of its angle to
// the forward axis.
void SHIP_Steer(HydroHomingClass_Record *homing, const MTH_Vector3d &l, double c) {
  HydroShipClass_Record &ship = homing->Ship;
  if (c == 1.0) {
    ship.Pitch = 0.0, ship.Yaw = 0.0;
  } else if (c == -1.0) {
    ship.Pitch = 0.0, ship.Yaw = 1.0;
  } else {
    const double h = std::sqrt(l.v[0] * l.v[0] + l.v[2] * l.v[2]);
    const double g = c < homing->MaxAngle ? 1.0 : (1.0 - c) / (1.0 - homing->MaxAngle);
    ship.Pitch = g * l.v[2] / h;
    ship.Yaw = -g * l.v[0] / h;
  }
  const bool forward = c >= homing->DriveAngle;
  ship.Drive = !forward && homing->DriveCapability == 1 ? 0.0 : 1.0;
  ship.Reverse = !forward && homing->DriveCapability == 2 ? 1 : 0;
}

}  // namespace

void SHIP_InstallHydroHomingMembers() {
  SHIP_DECLARE("HydroHomingClass", SHIP_HydroHomingMembers);
  SHIP_InstallAutoPilotShipMembers();
}

SHIP_DEFINE_FAMILY(HydroHomingClass, HydroHomingClass_Record)

// The homing update is registered before the ship's, so that the ship turns this frame's
// commands into torque and force in the same frame.
SHIP_HANDLER(HydroHomingClass_Startup) {
  return SHIP_StartShip(object, source, classRecord, block, "HydroHomingClass");
}

SHIP_HANDLER(HydroHomingClass_TargetPosition) {
  (void)source, (void)classRecord;
  PHYSICS_Vector3fPayload target;
  if (!PHYSICS_ReadPayload(block, &target, "HydroHomingClass_TargetPosition", "Method block", "TargetPosition"))
    return 0;
  MTH_Vector3d &position = SHIP_Homing(object)->TargetPosition;
  for (int k = 0; k < 3; k++) position.v[k] = target.Value[k];
  return 1;
}

// The target's direction in the ship's frame, the heading events as it crosses the heading cone
// and, while homing, the steering and drive commands. A homing object that gives no position
// leaves the frame's commands as they were.
SHIP_HANDLER(HydroHomingClass_Update) {
  (void)source, (void)classRecord, (void)block;
  SHIP_ObjectGuard guard(object);
  HydroHomingClass_Record *homing = SHIP_Homing(object);
  PhysicsClass_Record &physics = homing->Ship.Hydro.RigidBody.Physics;
  if (physics.Culling) return 1;
  const uint32_t self = object->handle;
  MTH_Vector3d p = homing->TargetPosition;
  const OBJSYS_ObjectIdClass target = homing->HomingObject;
  if (homing->UseHomingObject && target.driver != 0 && target.handle != 0) {
    const bool answered = SHIP_AskPosition(object, target, &p);
    if (!SHIP_Alive(self) || !answered) return 1;
  }
  const MTH_Vector3d d{{p.v[0] - physics.Position.v[0], p.v[1] - physics.Position.v[1], p.v[2] - physics.Position.v[2]}};
  const MTH_Vector3d l = MTH_DotVM3d(d, physics.Attitude);
  const double length = std::sqrt(l.v[0] * l.v[0] + l.v[1] * l.v[1] + l.v[2] * l.v[2]);
  if (length == 0.0) return 1;
  const double c = -l.v[1] / length;
  const bool inside = c >= homing->HeadingAngle;
  if (inside != (homing->Heading != 0)) {
    homing->Heading = inside ? 1 : 0;
    SHIP_RaiseEvent(object, inside ? SHIP_EventEnterHeading : SHIP_EventLeaveHeading);
    if (!SHIP_Alive(self)) return 1;
  }
  if (homing->Homing) SHIP_Steer(homing, l, c);
  return 1;
}
