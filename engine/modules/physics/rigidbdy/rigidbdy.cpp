// RigidBodyClass: the body's lifecycle, its semi-implicit step, its collision data, its contact response and its motion methods.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/math/mth.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/payload.h"
#include "modules/physics/physics_internal.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace {

RigidBodyClass_Record *RIGIDBODY_Body(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<RigidBodyClass_Record *>(object);
}

double Dot(const MTH_Vector3d &a, const MTH_Vector3d &b) { return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]; }
MTH_Vector3d Scaled(const MTH_Vector3d &a, double s) { return MTH_Vector3d{{a.v[0] * s, a.v[1] * s, a.v[2] * s}}; }
MTH_Vector3d Sum(const MTH_Vector3d &a, const MTH_Vector3d &b) {
  return MTH_Vector3d{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}};
}
MTH_Vector3d Difference(const MTH_Vector3d &a, const MTH_Vector3d &b) {
  return MTH_Vector3d{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
}
constexpr MTH_Vector3d Zero{{0.0, 0.0, 0.0}};

// The velocities from the momenta: v = p x InverseMass, and the angular velocity by the inertia
// in body coordinates, wb = InverseInertia . (Attitude^T . L x InverseMass), turned back into the
// world. A body of infinite mass keeps the velocities it was given: nothing changes them, and its
// infinite momenta times 0 would give no number.
void RIGIDBODY_FollowMomenta(RigidBodyClass_Record *body) {
  PhysicsClass_Record &physics = body->Physics;
  if (body->InverseMass == 0.0) return;
  physics.Velocity = Scaled(body->LinearMomentum, body->InverseMass);
  const MTH_Vector3d inBody = Scaled(MTH_DotVM3d(body->AngularMomentum, physics.Attitude), body->InverseMass);
  physics.AngularVelocity = MTH_DotMV3d(physics.Attitude, MTH_DotMV3d(body->InverseInertia, inBody));
}

// The other body of a contact, when it is a physics object of this machine whose Response is
// False; a caller that is no physics object has no say.
bool RIGIDBODY_OtherRefuses(const OBJSYS_ObjectIdClass *source) {
  if (!source || !OBJSYS_IsObjectIdLocal(*source)) return false;
  OBJSYS_ObjectRecord *other = OBJSYS_GetObjectIdObject(*source);
  if (!other || !OBJSYS_IsObjectOf(other, "PhysicsClass")) return false;
  return !reinterpret_cast<const PhysicsClass_Record *>(other)->Response;
}

// Each component that holds the indeterminate value is reported and becomes 0.0.
void RIGIDBODY_Trap(MTH_Vector3d *v) {
  for (double &component : v->v) MTH_IndeterminateTrap(&component);
}

// The contact's impulse applied to a responding body: the frame's step undone (when the body took
// one), the momenta changed by the impulse at the contact point, any gain of kinetic energy taken
// out of the rotation, and the step taken again. The trapped impulse goes back into the block.
void RIGIDBODY_Respond(RigidBodyClass_Record *body, OBJSYS_MethodBlock *block, const PHYSICS_CollisionPayload &contact) {
  PhysicsClass_Record &physics = body->Physics;
  const double before = RIGIDBODY_GetKineticEnergy(body);
  // A body whose time did not advance this frame has no step to undo: it keeps its pose.
  const double dt = physics.TimeStep;
  if (dt > 0.0) {
    physics.Position = body->PreviousPosition;
    physics.Attitude = body->PreviousAttitude;
  }
  MTH_Vector3d impulse, point;
  std::memcpy(impulse.v, contact.Impulse, sizeof impulse.v);
  std::memcpy(point.v, contact.Point, sizeof point.v);
  RIGIDBODY_Trap(&impulse);
  std::memcpy(OBJSYS_GetBlockPayload(block) + offsetof(PHYSICS_CollisionPayload, Impulse), impulse.v,
              sizeof impulse.v);
  body->LinearMomentum = Sum(body->LinearMomentum, impulse);
  body->Force = Zero;
  MTH_Vector3d torque = MTH_CrossVector3d(Difference(point, physics.Position), impulse);
  RIGIDBODY_Trap(&torque);
  body->Torque = Zero;
  body->AngularMomentum = Sum(body->AngularMomentum, torque);
  RIGIDBODY_LimitEnergy(body, before);
  if (dt > 0.0)
    RIGIDBODY_Integrate(body, dt);
  else
    RIGIDBODY_FollowMomenta(body);
}

}  // namespace

RigidBodyClass_Record *RIGIDBODY_Object(PhysicsClass_Record *object) {
  return object && OBJSYS_IsObjectOf(&object->Interface.Isp.Object, "RigidBodyClass")
             ? reinterpret_cast<RigidBodyClass_Record *>(object)
             : nullptr;
}
HydroDynamicClass_Record *HYDRO_Object(PhysicsClass_Record *object) {
  return object && OBJSYS_IsObjectOf(&object->Interface.Isp.Object, "HydroDynamicClass")
             ? reinterpret_cast<HydroDynamicClass_Record *>(object)
             : nullptr;
}

double RIGIDBODY_GetKineticEnergy(const RigidBodyClass_Record *body) {
  if (body->InverseMass == 0.0) return 0.0;
  const MTH_Vector3d inBody = MTH_DotVM3d(body->AngularMomentum, body->Physics.Attitude);
  const MTH_Vector3d turn = MTH_DotMV3d(body->InverseInertia, inBody);
  return 0.5 * body->InverseMass * (Dot(turn, inBody) + Dot(body->LinearMomentum, body->LinearMomentum));
}

uint32_t RIGIDBODY_LimitEnergy(RigidBodyClass_Record *body, double before) {
  const double after = RIGIDBODY_GetKineticEnergy(body);
  if (before < after) MTH_ScaleInPlaceVector3d(&body->AngularMomentum, std::sqrt(before / after));
  return 1;
}

uint32_t RIGIDBODY_Integrate(RigidBodyClass_Record *body, double dt) {
  PhysicsClass_Record &physics = body->Physics;
  body->PreviousPosition = physics.Position;
  body->LinearMomentum = Sum(body->LinearMomentum, Scaled(body->Force, dt));
  body->Acceleration = Scaled(body->Force, body->InverseMass);
  body->Force = Zero;
  body->PreviousAttitude = physics.Attitude;
  body->AngularMomentum = Sum(body->AngularMomentum, Scaled(body->Torque, dt));
  body->Torque = Zero;
  RIGIDBODY_FollowMomenta(body);
  physics.Position = Sum(physics.Position, Scaled(physics.Velocity, dt));
  physics.Attitude = MTH_DotMM3d(MTH_RotationMatrix3d(Scaled(physics.AngularVelocity, dt)), physics.Attitude);
  return 1;
}

uint32_t RIGIDBODY_MomentumFromVelocity(RigidBodyClass_Record *body) {
  body->LinearMomentum = Scaled(body->Physics.Velocity, 1.0 / body->InverseMass);
  return 1;
}

uint32_t RIGIDBODY_AngularMomentumFromVelocity(RigidBodyClass_Record *body) {
  const MTH_Matrix3d &attitude = body->Physics.Attitude;
  const MTH_Vector3d inBody = MTH_DotVM3d(body->Physics.AngularVelocity, attitude);
  body->AngularMomentum =
      Scaled(MTH_DotMV3d(attitude, MTH_DotMV3d(body->Inertia, inBody)), 1.0 / body->InverseMass);
  return 1;
}

uint32_t RIGIDBODY_SetInertia(RigidBodyClass_Record *body, const MTH_Matrix3d &inertia, const char *function) {
  // The determinant as the inverse forms it (cofactors of column 0), so that the two agree.
  const double determinant = MTH_Det3d(inertia);
  if (determinant == 0.0 || std::isnan(determinant)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                          (std::string(function) + ", Inverse of a singular matrix is not defined\n").c_str());
    return 0;
  }
  body->Inertia = inertia;
  body->InverseInertia = MTH_Inverse3d(inertia);
  return 1;
}

uint32_t RIGIDBODY_KeepPose(RigidBodyClass_Record *body) {
  body->PreviousPosition = body->Physics.Position;
  body->PreviousAttitude = body->Physics.Attitude;
  return 1;
}

PHYSICS_DEFINE_FAMILY(RigidBodyClass, RigidBodyClass_Record)

// The step is registered first, for the body's own class or any derived from it: the object
// system runs RigidBodyClass's "Update" once per frame. A refused registration does not stop the
// start-up. The defaults of every level come last, for a body of this very class.
PHYSICS_HANDLER(RigidBodyClass_Startup) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  body->Acceleration = Zero;
  body->InverseMass = 1.0;
  body->Inertia = body->InverseInertia = MTH_Matrix3d{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
  ISP_StartupObject(object, "RigidBodyClass");
  RIGIDBODY_KeepPose(body);
  return 1;
}

PHYSICS_HANDLER(RigidBodyClass_Cleanup) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// The body is put where the values say; it derives no velocity and leaves the frame's flags.
PHYSICS_HANDLER(RigidBodyClass_Position) {
  (void)source, (void)classRecord;
  return PHYSICS_ReadVectorMethod(block, "RigidBodyClass", "Position", &RIGIDBODY_Body(object)->Physics.Position);
}

PHYSICS_HANDLER(RigidBodyClass_Velocity) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  return RIGIDBODY_MomentumFromVelocity(RIGIDBODY_Body(object));
}

PHYSICS_HANDLER(RigidBodyClass_AngularVel) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  return RIGIDBODY_AngularMomentumFromVelocity(RIGIDBODY_Body(object));
}

// The same as "AngularVel", under the name that no parent class answers.
PHYSICS_HANDLER(RigidBodyClass_SetAngularVel) {
  (void)source, (void)classRecord;
  RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  if (!PHYSICS_ReadVectorMethod(block, "RigidBodyClass", "SetAngularVel", &body->Physics.AngularVelocity)) return 0;
  return RIGIDBODY_AngularMomentumFromVelocity(body);
}

// The per-frame step. The first step of a frame takes the simulation time since the body's last
// one; a second step in the same frame reuses that time step. A time that did not advance (or
// went back, with a new server root) moves nothing, and forces and torques stay accumulated.
PHYSICS_HANDLER(RigidBodyClass_Update) {
  (void)source, (void)classRecord, (void)block;
  RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  PhysicsClass_Record &physics = body->Physics;
  if (physics.Culling) return 1;
  const double dt = PHYSICS_FrameTimeStep(&physics);
  if (dt > 0.0) {
    RIGIDBODY_Integrate(body, dt);
    PHYSICS_PoseChanged(&physics);
  }
  return 1;
}

// The effective mass at the contact point along the normal, m / (1 + n . ((J^-1 (r x n)) x r))
// with the inverse inertia in body coordinates, and the velocity of the contact point.
PHYSICS_HANDLER(RigidBodyClass_GetCollData) {
  (void)classRecord;
  PHYSICS_CollDataRequestPayload request;
  if (!PHYSICS_ReadPayload(block, &request, "RigidBodyClass_GetCollData", "Method block", "GetCollData")) return 0;
  const RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  const PhysicsClass_Record &physics = body->Physics;
  MTH_Vector3d point, normal;
  std::memcpy(point.v, request.Point, sizeof point.v);
  std::memcpy(normal.v, request.Normal, sizeof normal.v);
  const MTH_Vector3d r = Difference(point, physics.Position);
  const MTH_Vector3d velocity = Sum(physics.Velocity, MTH_CrossVector3d(physics.AngularVelocity, r));
  const double k = Dot(normal, MTH_CrossVector3d(MTH_DotMV3d(body->InverseInertia, MTH_CrossVector3d(r, normal)), r));
  PHYSICS_CollDataAnswerPayload answer{};
  answer.Mass = (1.0 / (k + 1.0)) / body->InverseMass;
  std::memcpy(answer.Velocity, velocity.v, sizeof answer.Velocity);
  return PHYSICS_Answer(object, source, block, "GetCollData", &answer, sizeof answer);
}

// A contact with the other body as the caller: a culled body only reports it; otherwise, unless
// either body's Response is False, the impulse changes the body's motion; the script hook runs
// with the impulse as the body took it.
PHYSICS_HANDLER(RigidBodyClass_Collision) {
  PHYSICS_CollisionPayload contact;
  if (!PHYSICS_ReadPayload(block, &contact, "RigidBodyClass_Collision", "Method block", "Collision")) return 0;
  RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  if (body->Physics.Culling) {
    ERR_PushMessage(ERR_Information, ERR_Administrator, "Culled objects collision!\n");
    return 1;
  }
  if (body->Physics.Response && !RIGIDBODY_OtherRefuses(source)) RIGIDBODY_Respond(body, block, contact);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

PHYSICS_HANDLER(RigidBodyClass_SetForce) {
  (void)source, (void)classRecord;
  return PHYSICS_ReadVectorMethod(block, "RigidBodyClass", "SetForce", &RIGIDBODY_Body(object)->Force);
}

// The other object's velocities reach this body's "Velocity" and "AngularVel"; the momenta are
// set from the velocities once more whatever the parent managed.
PHYSICS_HANDLER(RigidBodyClass_VelocityFrom) {
  const uint32_t taken = OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  RigidBodyClass_Record *body = RIGIDBODY_Body(object);
  RIGIDBODY_MomentumFromVelocity(body);
  RIGIDBODY_AngularMomentumFromVelocity(body);
  return taken;
}
