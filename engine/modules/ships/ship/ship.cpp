// HydroShipClass: the ship's members and value methods, its per-frame commands, its explosion and its damage from collisions.
#include <cmath>
#include <cstring>

#include "modules/isputil/isputil.h"
#include "modules/math/mth.h"
#include "modules/math/transform.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/payload.h"
#include "modules/ships/ships_internal.h"

namespace {

HydroShipClass_Record *SHIP_Ship(OBJSYS_ObjectRecord *object) { return reinterpret_cast<HydroShipClass_Record *>(object); }
PhysicsClass_Record &SHIP_Physics(HydroShipClass_Record *ship) { return ship->Hydro.RigidBody.Physics; }
OBJSYS_ObjectRecord *SHIP_Object(HydroShipClass_Record *ship) { return &SHIP_Physics(ship).Interface.Isp.Object; }


#define SHIP_MEMBER(field, text) SHIP_REAL(HydroShipClass_Record, field, text)
const SHIP_Member SHIP_HydroShipMembers[] = {
    SHIP_MEMBER(PitchTorque, "0.0"),
    SHIP_MEMBER(RollTorque, "0.0"),
    SHIP_MEMBER(YawTorque, "0.0"),
    SHIP_MEMBER(MaxPitchTorque, "1.0"),
    SHIP_MEMBER(MaxRollTorque, "1.0"),
    SHIP_MEMBER(MaxYawTorque, "1.0"),
    SHIP_MEMBER(PitchInertia, "0.9"),
    SHIP_MEMBER(RollInertia, "0.9"),
    SHIP_MEMBER(YawInertia, "0.9"),
    SHIP_MEMBER(DriveForce, "0.0"),
    SHIP_MEMBER(MaxDriveForce, "1.0"),
    SHIP_MEMBER(DriveInertia, "0.9"),
    {"DriveDirection", (uint32_t)offsetof(HydroShipClass_Record, DriveDirection), ISP_GetVector3d, ISP_SetVector3d,
     "{0.0, -1.0, 0.0}", ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d},
    SHIP_MEMBER(Drive, "0.0"),
    SHIP_MEMBER(Pitch, "0.0"),
    SHIP_MEMBER(Roll, "0.0"),
    SHIP_MEMBER(Yaw, "0.0"),
    SHIP_BOOLEAN(HydroShipClass_Record, Reverse, "False"),
    SHIP_MEMBER(Strength, "Infinity"),
    SHIP_MEMBER(ShieldStrength, "Infinity"),
    SHIP_MEMBER(ShieldFactor, "0.5"),
    SHIP_MEMBER(Health, "1.0"),
    SHIP_MEMBER(Shield, "0.0"),
    SHIP_MEMBER(ExplosionImpact, "1.0"),
    SHIP_MEMBER(ExplosionCore, "1.0"),
    SHIP_MEMBER(ExplosionRadius, "1.0"),
};
static_assert(sizeof SHIP_HydroShipMembers / sizeof SHIP_HydroShipMembers[0] == 26);

void SHIP_Add(MTH_Vector3d *to, const MTH_Vector3d &v) {
  for (int k = 0; k < 3; k++) to->v[k] += v.v[k];
}

// The shield and hull law for the energy e that a collision brings: a shield of level s passes
// the fraction f^s of what arrives and absorbs the rest, losing one level per ShieldStrength it
// absorbs; what passes reaches the hull, one unit of health per Strength. A factor of 1 or more
// would make the law divide 0 by 0 or take the logarithm of a value of 0 or below: such a shield
// absorbs nothing.
void SHIP_TakeDamage(HydroShipClass_Record *ship, double e) {
  const double f = ship->ShieldFactor, S = ship->ShieldStrength, s = ship->Shield;
  if (f <= 0.0 || S == MTH_Infinity) {
    ship->Health -= e * f / ship->Strength;
    return;
  }
  if (f >= 1.0) {
    ship->Health -= e / ship->Strength;
    return;
  }
  const double a = std::pow(f, e / S), b = std::pow(f, -s);
  const double left = -std::log((b - 1.0) * a + 1.0) / std::log(f);
  ship->Shield = left;
  ship->Health -= (e - (s - left) * S) / ship->Strength;
}

// A value method's double into the member; a block too short for it is refused.
uint32_t SHIP_SetValue(OBJSYS_MethodBlock *block, double *member, const char *function, const char *method) {
  SHIP_ValuePayload payload;
  if (!PHYSICS_ReadPayload(block, &payload, function, "Method block", method)) return 0;
  *member = payload.Value;
  return 1;
}

}  // namespace

void SHIP_InstallHydroShipMembers() {
  SHIP_DECLARE("HydroShipClass", SHIP_HydroShipMembers);
  SHIP_InstallHydroHomingMembers();
}

SHIP_DEFINE_FAMILY(HydroShipClass, HydroShipClass_Record)

uint32_t SHIP_StartShip(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block, const char *className) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ISP_StartupObject(object, className);
  RIGIDBODY_KeepPose(&SHIP_Ship(object)->Hydro.RigidBody);
  SHIP_KeepSerialised(object);
  return 1;
}

SHIP_HANDLER(HydroShipClass_Startup) { return SHIP_StartShip(object, source, classRecord, block, "HydroShipClass"); }

SHIP_HANDLER(HydroShipClass_Cleanup) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

#define SHIP_VALUE_METHOD(field)                                                                             \
  SHIP_HANDLER(HydroShipClass_##field) {                                                                     \
    (void)source, (void)classRecord;                                                                         \
    return SHIP_SetValue(block, &SHIP_Ship(object)->field, "HydroShipClass_" #field, #field);                \
  }
SHIP_VALUE_METHOD(Strength)
SHIP_VALUE_METHOD(Health)
SHIP_VALUE_METHOD(Shield)
SHIP_VALUE_METHOD(ExplosionImpact)
SHIP_VALUE_METHOD(ExplosionCore)
SHIP_VALUE_METHOD(ExplosionRadius)

uint32_t SHIP_Explode(HydroShipClass_Record *ship) {
  if (ship->Health >= 0.0) return 1;
  ship->Health = 0.0;
  OBJSYS_ObjectRecord *object = SHIP_Object(ship);
  const uint32_t self = object->handle;
  const OBJSYS_ObjectIdClass selfId = OBJSYS_MakeLocalObjectId(self);
  const MTH_Vector3d at = SHIP_Physics(ship).Position;
  const double radius2 = ship->ExplosionRadius * ship->ExplosionRadius;
  const double core2 = ship->ExplosionCore * ship->ExplosionCore, impact = ship->ExplosionImpact;
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (!list) return SHIP_RaiseEvent(object, SHIP_EventExplosion), 1;
  MEM_WriteAccessArrayClass<uint32_t> guard(list, "SHIP_Explode");
  // One block for every object hit; the handlers of this machine run inside the call.
  PHYSICS_PayloadBlock<PHYSICS_CollisionPayload> block;
  OBJSYS_InitSizedBlock(&block.Header, "Collision", sizeof block);
  block.Header.flags = OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  block.Data = PHYSICS_CollisionPayload{};
  std::memcpy(block.Data.Point, at.v, sizeof block.Data.Point);
  for (uint32_t i = 0; i < guard.GetCount(); i++) {
    const uint32_t handle = guard[i];
    const PhysicsClass_Record *other = handle == self ? nullptr : PHYSICS_ListObject(handle);
    if (!other) continue;
    double d[3], q = 0.0;
    for (int k = 0; k < 3; k++) d[k] = other->Position.v[k] - at.v[k], q += d[k] * d[k];
    if (q >= radius2 || q <= 0.0) continue;
    const double length = std::sqrt(q), f = q > core2 ? core2 / q : 1.0;
    for (int k = 0; k < 3; k++) {
      block.Data.Normal[k] = d[k] / length;
      block.Data.Impulse[k] = block.Data.Normal[k] * impact * f;
    }
    OBJSYS_ObjectIdClass target = OBJSYS_MakeLocalObjectId(handle), caller = selfId;
    OBJSYS_CallMethodAsyncId(&target, &caller, &block.Header);
  }
  // A collision hook may have deleted the ship: there is no context to raise the event in.
  if (SHIP_Alive(self)) SHIP_RaiseEvent(object, SHIP_EventExplosion);
  return 1;
}

uint32_t SHIP_UpdateShip(HydroShipClass_Record *ship) {
  PhysicsClass_Record &physics = SHIP_Physics(ship);
  if (physics.Culling) return 1;
  const uint32_t self = SHIP_Object(ship)->handle;
  SHIP_Explode(ship);
  if (!SHIP_Alive(self)) return 1;
  if (!(PHYSICS_FrameTimeStep(&physics) > 0.0)) return 1;
  ship->PitchTorque = ship->PitchInertia * ship->PitchTorque + (1.0 - ship->PitchInertia) * (ship->MaxPitchTorque * ship->Pitch);
  ship->RollTorque = ship->RollInertia * ship->RollTorque + (1.0 - ship->RollInertia) * (ship->MaxRollTorque * ship->Roll);
  ship->YawTorque = ship->YawInertia * ship->YawTorque + (1.0 - ship->YawInertia) * (ship->MaxYawTorque * ship->Yaw);
  const double r = ship->Reverse ? -0.8 : 1.0;
  ship->DriveForce =
      ship->DriveInertia * ship->DriveForce + (1.0 - ship->DriveInertia) * (r * ship->MaxDriveForce * ship->Drive);
  RigidBodyClass_Record &body = ship->Hydro.RigidBody;
  SHIP_Add(&body.Torque, MTH_DotMV3d(physics.Attitude, MTH_Vector3d{{-ship->PitchTorque, -ship->RollTorque,
                                                                     -ship->YawTorque}}));
  const MTH_Vector3d &drive = ship->DriveDirection;
  SHIP_Add(&body.Force, MTH_DotMV3d(physics.Attitude, MTH_Vector3d{{drive.v[0] * ship->DriveForce,
                                                                    drive.v[1] * ship->DriveForce,
                                                                    drive.v[2] * ship->DriveForce}}));
  return 1;
}

SHIP_HANDLER(HydroShipClass_Update) {
  (void)source, (void)classRecord, (void)block;
  SHIP_ObjectGuard guard(object);
  return SHIP_UpdateShip(SHIP_Ship(object));
}

// The rigid body's response first; then the damage, when both bodies respond. A caller that is
// no physics object of this machine (a script, a command line, another machine) does no damage.
SHIP_HANDLER(HydroShipClass_Collision) {
  HydroShipClass_Record *ship = SHIP_Ship(object);
  PhysicsClass_Record &physics = SHIP_Physics(ship);
  if (physics.Culling) return 1;
  PHYSICS_CollisionPayload contact;
  if (!PHYSICS_ReadPayload(block, &contact, "HydroShipClass_Collision", "Method block", "Collision")) return 0;
  const uint32_t self = object->handle;
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  if (!SHIP_Alive(self) || !physics.Response || !source || !OBJSYS_IsObjectIdLocal(*source)) return 1;
  OBJSYS_ObjectRecord *other = OBJSYS_GetObjectIdObject(*source);
  if (!other || !OBJSYS_IsObjectOf(other, "PhysicsClass") ||
      !reinterpret_cast<const PhysicsClass_Record *>(other)->Response)
    return 1;
  if (ship->Health == 0.0) return 1;
  // The impulse as the response left it in the block.
  std::memcpy(&contact, OBJSYS_GetBlockPayload(block), sizeof contact);
  double j2 = 0.0;
  for (int k = 0; k < 3; k++) j2 += contact.Impulse[k] * contact.Impulse[k];
  SHIP_TakeDamage(ship, 0.5 * j2 * ship->Hydro.RigidBody.InverseMass);
  return 1;
}
