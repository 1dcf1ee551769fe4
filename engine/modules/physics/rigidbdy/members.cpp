// The data members of RigidBodyClass and HydroDynamicClass: the mass by its inverse, the inertia with its inverse, the velocities with their momenta, Leading.
#include <cstddef>
#include <string>

#include "kernel/error/error.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/physics/physics_internal.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace {

// The body whose member the data word (the body's record plus the member's offset) is.
template <size_t Offset>
RigidBodyClass_Record *RIGIDBODY_MemberBody(void *value) {
  return reinterpret_cast<RigidBodyClass_Record *>(static_cast<uint8_t *>(value) - Offset);
}
#define RIGIDBODY_FIELD(field) offsetof(RigidBodyClass_Record, field)
#define RIGIDBODY_OWNER(value, field) RIGIDBODY_MemberBody<RIGIDBODY_FIELD(field)>(value)

// The value a setter would store, converted from a copy of the call: the call itself stays as it
// is until the value has been checked.
template <ISP_BoundFunction Set, class T>
uint32_t RIGIDBODY_TryValue(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, T *value) {
  ISP_Expression *trial = ISP_DupExpressionDefine(call);
  if (!trial) return 0;
  const uint32_t converted = Set(trial, context, depth, value);
  ISP_FreeExpressionDefine(trial);
  return converted;
}

uint32_t RIGIDBODY_RefuseMass(const char *function) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, "SetMass, Positive Real expected.\n");
  return 0;
}

// Mass: read and written as the inverse mass. A mass that is not above 0 (NaN included) is
// refused and the mass stays; an infinite mass gives the inverse 0.
uint32_t RIGIDBODY_GetMass(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  double mass = 1.0 / *static_cast<const double *>(value);
  return ISP_GetDouble(target, context, depth, &mass);
}
uint32_t RIGIDBODY_SetMass(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  double mass = 0.0;
  if (!RIGIDBODY_TryValue<ISP_SetDouble>(call, context, depth, &mass)) return 0;
  if (!(mass > 0.0)) return RIGIDBODY_RefuseMass(__func__);
  ISP_SetDouble(call, context, depth, &mass);
  *static_cast<double *>(value) = 1.0 / mass;
  return 1;
}
void RIGIDBODY_CompGetMass(void *slots, void *value) {
  double mass = 1.0 / *static_cast<const double *>(value);
  ISP_CompGetDouble(slots, &mass);
}
void RIGIDBODY_CompSetMass(void *value, void *slots) {
  double mass = 0.0;
  ISP_CompSetDouble(&mass, slots);
  if (mass > 0.0)
    *static_cast<double *>(value) = 1.0 / mass;
  else
    RIGIDBODY_RefuseMass(__func__);
}

// Inertia: its inverse is kept with it; a singular matrix leaves both as they were.
uint32_t RIGIDBODY_SetInertiaMember(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                    void *value) {
  MTH_Matrix3d inertia{};
  if (!RIGIDBODY_TryValue<ISP_SetMatrix3d>(call, context, depth, &inertia)) return 0;
  if (!RIGIDBODY_SetInertia(RIGIDBODY_OWNER(value, Inertia), inertia, "SetInertia")) return 0;
  return ISP_SetMatrix3d(call, context, depth, &inertia);
}
void RIGIDBODY_CompSetInertia(void *value, void *slots) {
  MTH_Matrix3d inertia{};
  ISP_CompSetMatrix3d(&inertia, slots);
  RIGIDBODY_SetInertia(RIGIDBODY_OWNER(value, Inertia), inertia, "SetInertia");
}

// Velocity and AngularVelocity set the momenta that the next step turns back into them.
uint32_t RIGIDBODY_SetVelocity(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!PHYSICS_SetVector3d(call, context, depth, value)) return 0;
  return RIGIDBODY_MomentumFromVelocity(RIGIDBODY_OWNER(value, Physics.Velocity));
}
void RIGIDBODY_CompSetVelocity(void *value, void *slots) {
  ISP_CompSetVector3d(value, slots);
  RIGIDBODY_MomentumFromVelocity(RIGIDBODY_OWNER(value, Physics.Velocity));
}
uint32_t RIGIDBODY_SetAngularVelocity(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                      void *value) {
  if (!PHYSICS_SetVector3d(call, context, depth, value)) return 0;
  return RIGIDBODY_AngularMomentumFromVelocity(RIGIDBODY_OWNER(value, Physics.AngularVelocity));
}

uint32_t RIGIDBODY_IsInteger(const ISP_Expression *e) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, ISP_IdInteger);
}

// GetLeading[t]: where the body will be after t seconds if the last step's acceleration lasts,
// Position + Velocity t + Acceleration t^2 / 2. t is an Integer, a Real or a Rational of two
// Integers; further arguments are ignored.
uint32_t RIGIDBODY_GetLeading(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  const ISP_Expression *argument = call->Args;
  if (!argument) return ISP_SetterArguments("GetLeading");
  double t = 0.0;
  if (RIGIDBODY_IsInteger(argument)) {
    t = ISP_GetInteger(argument);
  } else if (!(argument->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(argument, ISP_IdReal)) {
    t = ISP_GetReal(argument);
  } else if (!(argument->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(argument, ISP_IdRational)) {
    const ISP_Expression *numerator = argument->Args, *denominator = numerator ? numerator->Next : nullptr;
    if (!RIGIDBODY_IsInteger(numerator) || !RIGIDBODY_IsInteger(denominator)) {
      ERR_PushMessage(ERR_Error, ERR_User, "GetLeading, Integer expected.\n");
      return 0;
    }
    t = (double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator);
  } else {
    ERR_PushMessage(ERR_Error, ERR_User, "GetLeading, Real expected.\n");
    return 0;
  }
  const RigidBodyClass_Record *body = RIGIDBODY_OWNER(value, Physics.Position);
  const PhysicsClass_Record &physics = body->Physics;
  double leading[3];
  for (int k = 0; k < 3; k++)
    leading[k] = physics.Position.v[k] + physics.Velocity.v[k] * t + body->Acceleration.v[k] * (t * t * 0.5);
  return ISP_GetVector3d(call, context, depth, leading);
}

#define RIGIDBODY_VECTOR(name, field, text)                                                                  \
  {                                                                                                          \
    name, (uint32_t)RIGIDBODY_FIELD(field), ISP_GetVector3d, PHYSICS_SetVector3d, text, ISP_CompVector3d, \
        ISP_CompGetVector3d, ISP_CompSetVector3d, false                                                      \
  }
const char RIGIDBODY_Origin[] = "{ 0.0, 0.0, 0.0 }";

// Velocity and AngularVelocity keep PhysicsClass's getters; Leading is read only, without a
// field of its own (its data word is the position).
const PHYSICS_Member RIGIDBODY_Members[] = {
    RIGIDBODY_VECTOR("Force", Force, RIGIDBODY_Origin),
    {"Acceleration", (uint32_t)RIGIDBODY_FIELD(Acceleration), ISP_GetVector3d, nullptr, nullptr, ISP_CompVector3d,
     ISP_CompGetVector3d, nullptr, false},
    RIGIDBODY_VECTOR("LinearMomentum", LinearMomentum, RIGIDBODY_Origin),
    {"Mass", (uint32_t)RIGIDBODY_FIELD(InverseMass), RIGIDBODY_GetMass, RIGIDBODY_SetMass, "1.0", ISP_CompDouble,
     RIGIDBODY_CompGetMass, RIGIDBODY_CompSetMass, false},
    RIGIDBODY_VECTOR("AngularMomentum", AngularMomentum, RIGIDBODY_Origin),
    RIGIDBODY_VECTOR("Torque", Torque, RIGIDBODY_Origin),
    {"Inertia", (uint32_t)RIGIDBODY_FIELD(Inertia), ISP_GetMatrix3d, RIGIDBODY_SetInertiaMember,
     "{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}", ISP_CompMatrix3d, ISP_CompGetMatrix3d,
     RIGIDBODY_CompSetInertia, false},
    {"Velocity", (uint32_t)RIGIDBODY_FIELD(Physics.Velocity), nullptr, RIGIDBODY_SetVelocity, RIGIDBODY_Origin,
     ISP_CompVector3d, nullptr, RIGIDBODY_CompSetVelocity, false},
    {"AngularVelocity", (uint32_t)RIGIDBODY_FIELD(Physics.AngularVelocity), nullptr, RIGIDBODY_SetAngularVelocity,
     RIGIDBODY_Origin, nullptr, nullptr, nullptr, false},
    {"Leading", (uint32_t)RIGIDBODY_FIELD(Physics.Position), RIGIDBODY_GetLeading, nullptr, nullptr, nullptr, nullptr,
     nullptr, false},
};

#define HYDRO_FIELD(field) (uint32_t) offsetof(HydroDynamicClass_Record, field)
const PHYSICS_Member HYDRO_Members[] = {
    {"Resistance", HYDRO_FIELD(Resistance), ISP_GetVector3d, PHYSICS_SetVector3d, "{1.0, 1.0, 1.0}",
     ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, false},
    {"RotResistance", HYDRO_FIELD(RotResistance), ISP_GetVector3d, PHYSICS_SetVector3d, "{1.0, 1.0, 1.0}",
     ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, false},
    {"ResistanceCenter", HYDRO_FIELD(ResistanceCenter), ISP_GetMatrix3d, PHYSICS_SetMatrix3d,
     "{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}", ISP_CompMatrix3d, ISP_CompGetMatrix3d,
     ISP_CompSetMatrix3d, false},
};

}  // namespace

void RIGIDBODY_DeclareMembers() {
  PHYSICS_DeclareTable("RigidBodyClass", RIGIDBODY_Members, (uint32_t)(sizeof RIGIDBODY_Members / sizeof RIGIDBODY_Members[0]),
                       false);
  PHYSICS_DeclareTable("HydroDynamicClass", HYDRO_Members, (uint32_t)(sizeof HYDRO_Members / sizeof HYDRO_Members[0]),
                       false);
}
