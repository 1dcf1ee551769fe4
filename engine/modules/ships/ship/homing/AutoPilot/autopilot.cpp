// AutoPilotShipClass: a ship flown by its autopilot through the manoeuvres "Orientate", "Approach" and "Formate".
#include "modules/ships/ship/homing/AutoPilot/autopilot.h"

#include <cstring>

#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/isp.h"
#include "modules/isputil/isputil.h"
#include "modules/math/mth.h"
#include "modules/math/transform.h"
#include "modules/objsys/update/update.h"
#include "modules/ships/ship/homing/AutoPilot/vectors.h"
#include "modules/ships/ships_internal.h"

using namespace autopilot_vectors;

namespace {

// Each update turns the state text into a state number and runs one step of the matching
// manoeuvre, unless the ship is culled. A step measures where the goal lies relative to the ship,
// lets obstacle avoidance bend the path when the manoeuvre flies, and hands the errors to the
// attitude and translation controllers. A manoeuvre that is done, or whose goal cannot be
// computed, goes through AUTOPILOT_Finish, which swaps the text and lets a script react before the
// state is read again. The text is the master and the number follows it, so a lasting change of
// manoeuvre has to go through the text.
AutoPilotShipClass_Record *AUTOPILOT_Ship(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<AutoPilotShipClass_Record *>(object);
}
PhysicsClass_Record &AUTOPILOT_Body(AutoPilotShipClass_Record *ship) { return ship->Ship.Hydro.RigidBody.Physics; }

// The state text is read and replaced under the ship's lock, as the update reads it and replaces
// it when a manoeuvre ends: scripts of other threads (a pipe client's) get and set it meanwhile.
OBJSYS_ObjectRecord *AUTOPILOT_TextOwner(void *value) {
  // The accessors receive only the field's address, so the owner is found by stepping back over
  // the field's offset in the record.
  return reinterpret_cast<OBJSYS_ObjectRecord *>((uint8_t *)value - offsetof(AutoPilotShipClass_Record, AutoPilot));
}
uint32_t AUTOPILOT_GetText(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  SHIP_ObjectGuard guard(AUTOPILOT_TextOwner(value));
  return ISP_GetDynString(call, context, depth, value);
}
uint32_t AUTOPILOT_SetText(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  SHIP_ObjectGuard guard(AUTOPILOT_TextOwner(value));
  return ISP_SetDynString(call, context, depth, value);
}

#define AUTOPILOT_REAL(field, text) SHIP_REAL(AutoPilotShipClass_Record, field, text)
#define AUTOPILOT_BOOLEAN(field, text) SHIP_BOOLEAN(AutoPilotShipClass_Record, field, text)
#define AUTOPILOT_VECTOR(field, text)                                                                         \
  {#field, (uint32_t)offsetof(AutoPilotShipClass_Record, field), ISP_GetVector3d, ISP_SetVector3d, text,      \
   ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d}
#define AUTOPILOT_OBJECT(field)                                                                                   \
  {#field, (uint32_t)offsetof(AutoPilotShipClass_Record, field), ISP_GetObject, ISP_SetObject, "InvalidObject", \
   nullptr, nullptr, nullptr}
// Each row gives the script name, the field's offset, its accessors and its default as expression
// text, so "5.0*Degree" is legal there. The macros take the script name from the field name:
// renaming a field renames it for scripts too.
const SHIP_Member AUTOPILOT_Members[] = {
    AUTOPILOT_OBJECT(FlightTarget),
    AUTOPILOT_OBJECT(AvoidedObject),
    {"AvoidedClass", (uint32_t)offsetof(AutoPilotShipClass_Record, AvoidedClass), ISP_GetClass, ISP_SetClass,
     "\"PhysicsClass\"", nullptr, nullptr, nullptr},
    AUTOPILOT_VECTOR(TargetPosition, "{0.0, 0.0, 0.0}"),
    AUTOPILOT_VECTOR(TargetVelocity, "{0.0, 0.0, 0.0}"),
    AUTOPILOT_VECTOR(LookAt, "{1.0, 0.0, 0.0}"),
    AUTOPILOT_VECTOR(Up, "{0.0, 0.0, 1.0}"),
    AUTOPILOT_BOOLEAN(RelativeRadius, "True"),
    AUTOPILOT_REAL(ApproachRadius, "3.0"),
    AUTOPILOT_BOOLEAN(RelativeSafetyRadius, "True"),
    AUTOPILOT_REAL(SafetyRadius, "1.5"),
    AUTOPILOT_REAL(FlyByFactor, "1.2"),
    AUTOPILOT_REAL(FlyBySpeed, "2.0"),
    AUTOPILOT_REAL(Tolerance, "0.5"),
    AUTOPILOT_REAL(SpeedTolerance, "0.5"),
    AUTOPILOT_REAL(AngularTolerance, "1.0*Degree"),
    AUTOPILOT_REAL(AngularSpeedTolerance, "0.5*Degree"),
    {"AutoPilot", (uint32_t)offsetof(AutoPilotShipClass_Record, AutoPilot), AUTOPILOT_GetText, AUTOPILOT_SetText,
     "\"Disengaged\"", nullptr, nullptr, nullptr},
    AUTOPILOT_REAL(SpareTime, "4.0"),
    AUTOPILOT_REAL(EstimatedTime, "0.0"),
    AUTOPILOT_VECTOR(Thrust, "{0.0, 0.0, 0.0}"),
    AUTOPILOT_VECTOR(Rotate, "{0.0, 0.0, 0.0}"),
    AUTOPILOT_REAL(HeadingAngle, "5.0*Degree"),
    AUTOPILOT_BOOLEAN(InHeading, "False"),
};
static_assert(sizeof AUTOPILOT_Members / sizeof AUTOPILOT_Members[0] == 24);

// The index is the state number that AUTOPILOT_SetState stores and the update switches on, so the
// order must match those cases.
const char *const AUTOPILOT_StateText[] = {"Disengaged", "Orientate", "Approach", "Formate"};

// The flight target's body, looked up through the handle table at each use. Unset: true with
// null. A set id that names no live local physics object (deleted, on another machine, the Root)
// or a culled one: false, and the manoeuvre ends.
bool AUTOPILOT_Target(AutoPilotShipClass_Record *ship, PhysicsClass_Record **target) {
  *target = nullptr;
  const OBJSYS_ObjectIdClass &id = ship->FlightTarget;
  if (id.driver == 0 && id.handle == 0) return true;
  if (!OBJSYS_IsObjectIdLocal(id) || id.handle == OBJSYS_HandleRoot) return false;
  OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(id);
  // The first root test catches the symbolic handle, this one an id that carries the root's
  // resolved handle. The class test must come before the cast below.
  if (!object || object->handle == OBJSYS_ResolveRootHandle(OBJSYS_HandleRoot) ||
      !OBJSYS_IsObjectOf(object, "PhysicsClass"))
    return false;
  *target = reinterpret_cast<PhysicsClass_Record *>(object);
  return !(*target)->Culling;
}

// The body-frame angular rate of the goal frame relative to a ship whose goal does not turn.
MTH_Vector3d AUTOPILOT_OwnRate(AutoPilotShipClass_Record *ship) {
  const PhysicsClass_Record &body = AUTOPILOT_Body(ship);
  // The rate is goal minus ship, and a fixed goal contributes zero, which leaves the negated own
  // rate. Vector times Attitude takes world to body axes; matrix times vector goes the other way.
  return MTH_DotVM3d(MTH_ScaleVector3d(body.AngularVelocity, -1.0), body.Attitude);
}

// Clears the controls, outputs and object ids but leaves the state text alone. If the text still
// names a manoeuvre, the next AUTOPILOT_SetState takes it up again, now without a flight target.
void AUTOPILOT_Disengage(AutoPilotShipClass_Record *ship) {
  HydroShipClass_Record &s = ship->Ship;
  s.Pitch = s.Roll = s.Yaw = s.Drive = 0.0;
  ship->Thrust = ship->Rotate = MTH_Vector3d{{0, 0, 0}};
  ship->EstimatedTime = 0.0;
  ship->State = 0;
  ship->FlightTarget = ship->AvoidedObject = OBJSYS_ObjectIdClass{};
}

// Turns the ship towards the target's centre, or towards TargetPosition when no target is set, and
// never calls the translation controller. It ends once the attitude has settled.
void AUTOPILOT_Orientate(AutoPilotShipClass_Record *ship) {
  PhysicsClass_Record *target = nullptr;
  if (!AUTOPILOT_Target(ship, &target)) return AUTOPILOT_Finish(ship, "Disengaged");
  const PhysicsClass_Record &body = AUTOPILOT_Body(ship);
  const MTH_Vector3d goal = target ? target->Position : ship->TargetPosition;
  const MTH_Vector3d d = MTH_DotVM3d(MTH_SubVector3d(goal, body.Position), body.Attitude);
  const MTH_Vector3d u = MTH_DotVM3d(ship->Up, body.Attitude);
  const MTH_Vector3d w = AUTOPILOT_OwnRate(ship);
  MTH_Vector3d e;
  AUTOPILOT_OrientationError(&d, &u, &e);
  // Runs before the indeterminate test, so InHeading is refreshed even in the step that ends the
  // manoeuvre.
  AUTOPILOT_TestHeading(ship, &d);
  if (Indeterminate(e) || Indeterminate(w)) return AUTOPILOT_Finish(ship, "Disengaged");
  if (AUTOPILOT_ControlAttitude(ship, &e, &w)) AUTOPILOT_Finish(ship, "Disengaged");
}

// "Approach" ends when settled and arrived; "Formate" never ends by itself.
void AUTOPILOT_Fly(AutoPilotShipClass_Record *ship, bool approach) {
  MTH_Vector3d p, v, e, w;
  const uint32_t computed = approach ? AUTOPILOT_ApproachGeometry(ship, &p, &v, &e, &w)
                                     : AUTOPILOT_FormateGeometry(ship, &p, &v, &e, &w);
  if (!computed) return AUTOPILOT_Finish(ship, "Disengaged");
  // Must precede the translation control, which then flies the detour. e and w were computed from
  // the real goal and stay as they are, so the ship keeps its intended orientation while it
  // swerves.
  AUTOPILOT_AvoidObjects(ship, &p, &v);
  // Both results are stored before they are tested: inside one && expression, an unsettled
  // attitude would skip the translation control for that step.
  const uint32_t settled = AUTOPILOT_ControlAttitude(ship, &e, &w);
  const uint32_t arrived = AUTOPILOT_ControlTranslation(ship, &p, &v);
  if (approach && settled && arrived) AUTOPILOT_Finish(ship, "Disengaged");
}

}  // namespace

void SHIP_InstallAutoPilotShipMembers() { SHIP_DECLARE("AutoPilotShipClass", AUTOPILOT_Members); }

// A null text, or one that matches no name, keeps the present state: with State 2, the text
// "approach" leaves the ship in "Approach".
uint32_t AUTOPILOT_SetState(AutoPilotShipClass_Record *ship) {
  const char *text = ship->AutoPilot;
  if (!text) return ship->State;
  if (std::strcmp(text, AUTOPILOT_StateText[0]) == 0) {
    // Clearing only on the change to "Disengaged" lets a FlightTarget set while the ship is idle
    // survive until a manoeuvre is named.
    if (ship->State != 0) AUTOPILOT_Disengage(ship);
    return ship->State;
  }
  for (uint32_t state = 1; state < 4; state++)
    if (std::strcmp(text, AUTOPILOT_StateText[state]) == 0) ship->State = state;
  return ship->State;
}

// Without memory for the new text the ship disengages and keeps its old text; nothing is
// evaluated then.
void AUTOPILOT_Finish(AutoPilotShipClass_Record *ship, const char *text) {
  char *copy = STR_StringDup(text);
  if (!copy) return AUTOPILOT_Disengage(ship);
  char *old = ship->AutoPilot;
  // The new text is in place before the script runs, so a script that sets AutoPilot replaces it
  // and can chain the next manoeuvre.
  ship->AutoPilot = copy;
  ISP_Expression *call = nullptr;
  if (ISP_Expression *symbol = ISP_CreateSymbol(const_cast<char *>("AutoPilotDone"), 1)) {
    call = ISP_CreateExpression(symbol);
    if (!call) ISP_FreeExpressionDefine(symbol);
  }
  // The old text becomes the argument without being copied here. Once the argument exists the
  // expression owns it and old is nulled, so the free below applies only when no argument was
  // made. Without an argument nothing is evaluated.
  ISP_Expression *argument = call && old ? ISP_CreateString(old, 0) : nullptr;
  if (argument) {
    call->Args = argument;
    old = nullptr;
  }
  if (old) MEM_FreeMem(&old);
  OBJSYS_ObjectRecord *object = &AUTOPILOT_Body(ship).Interface.Isp.Object;
  // Taken before the evaluation, because the script may delete this ship and its record could then
  // no longer be read.
  const uint32_t self = object->handle;
  if (call) {
    if (argument) {
      OBJSYS_ObjectIdClass context = OBJSYS_MakeLocalObjectId(self);
      ISP_Evaluate(call, &context);
    }
    ISP_FreeExpressionDefine(call);
  }
  // If the script left "Disengaged" in place, this clears the controls and the target. If it named
  // another manoeuvre, State moves straight to that one and FlightTarget is kept.
  if (SHIP_Alive(self)) AUTOPILOT_SetState(ship);
}

uint32_t AUTOPILOT_ApproachGeometry(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v,
                                    MTH_Vector3d *e, MTH_Vector3d *w) {
  PhysicsClass_Record *target = nullptr;
  if (!AUTOPILOT_Target(ship, &target)) return 0;
  const PhysicsClass_Record &body = AUTOPILOT_Body(ship);
  double radius = body.Radius;
  if (target) {
    *p = MTH_SubVector3d(target->Position, body.Position);
    *v = MTH_SubVector3d(target->Velocity, body.Velocity);
    radius += target->Radius;
  } else {
    *p = MTH_SubVector3d(ship->TargetPosition, body.Position);
    *v = MTH_SubVector3d(ship->TargetVelocity, body.Velocity);
  }
  *w = AUTOPILOT_OwnRate(ship);
  // The heading uses the full offset to the centre, before *p is shortened. Inside the approach
  // radius the shortened *p points away from the goal, while the ship should go on facing it.
  const MTH_Vector3d d = MTH_DotVM3d(*p, body.Attitude), u = MTH_DotVM3d(ship->Up, body.Attitude);
  AUTOPILOT_OrientationError(&d, &u, e);
  AUTOPILOT_TestHeading(ship, &d);
  // With radii 10 and 20 and ApproachRadius 3, r is 90 when relative and 33 when not. At distance
  // 300 the factor is 1 - 90/300 = 0.7, leaving 210 to fly; at distance 60 it is -0.5, so the ship
  // backs off by 30. At distance zero the product is indeterminate and the function returns 0.
  const double r = ship->RelativeRadius ? ship->ApproachRadius * radius : ship->ApproachRadius + radius;
  *p = MTH_ScaleVector3d(*p, 1.0 - r / MTH_LengthVector3d(*p));
  return !(Indeterminate(*p) || Indeterminate(*v) || Indeterminate(*e) || Indeterminate(*w));
}

uint32_t AUTOPILOT_FormateGeometry(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v,
                                   MTH_Vector3d *e, MTH_Vector3d *w) {
  PhysicsClass_Record *target = nullptr;
  if (!AUTOPILOT_Target(ship, &target)) return 0;
  const PhysicsClass_Record &body = AUTOPILOT_Body(ship);
  MTH_Vector3d look, u;
  if (target) {
    // With a target, TargetPosition, TargetVelocity, LookAt and Up are given in the target's own
    // axes, so the formation slot turns with it.
    const MTH_Matrix3d &rt = target->Attitude;
    *p = MTH_SubVector3d(MTH_AddVector3d(MTH_DotMV3d(rt, ship->TargetPosition), target->Position), body.Position);
    *v = MTH_SubVector3d(MTH_AddVector3d(MTH_DotMV3d(rt, ship->TargetVelocity), target->Velocity), body.Velocity);
    *w = MTH_DotVM3d(MTH_SubVector3d(target->AngularVelocity, body.AngularVelocity), body.Attitude);
    // Here LookAt is a point fixed to the target: {1, 0, 0} lies one unit along the target's x
    // axis, and the ship faces it from wherever it is.
    look = MTH_DotVM3d(
        MTH_SubVector3d(MTH_AddVector3d(MTH_DotMV3d(rt, ship->LookAt), target->Position), body.Position),
        body.Attitude);
    u = MTH_DotVM3d(MTH_DotMV3d(rt, ship->Up), body.Attitude);
  } else {
    *p = MTH_SubVector3d(ship->TargetPosition, body.Position);
    *v = MTH_SubVector3d(ship->TargetVelocity, body.Velocity);
    *w = AUTOPILOT_OwnRate(ship);
    // Without a target LookAt is a world direction, not a point, so no position is subtracted.
    look = MTH_DotVM3d(ship->LookAt, body.Attitude);
    u = MTH_DotVM3d(ship->Up, body.Attitude);
  }
  AUTOPILOT_OrientationError(&look, &u, e);
  AUTOPILOT_TestHeading(ship, &look);
  return !(Indeterminate(*p) || Indeterminate(*v) || Indeterminate(*e) || Indeterminate(*w));
}

SHIP_DEFINE_FAMILY(AutoPilotShipClass, AutoPilotShipClass_Record)

// The state text is the object's own before the parents start; the ship's Startup registers the
// autopilot's update before the ship's own, and gives the members their defaults.
SHIP_HANDLER(AutoPilotShipClass_Startup) {
  AutoPilotShipClass_Record *ship = AUTOPILOT_Ship(object);
  ship->State = 0;
  // Should the duplication fail, the text is null and AUTOPILOT_SetState keeps the state at 0.
  ship->AutoPilot = STR_StringDup("Disengaged");
  return SHIP_StartShip(object, source, classRecord, block, "AutoPilotShipClass");
}

// The state text goes with the object; then the class cleans up as every ship class does.
SHIP_HANDLER(AutoPilotShipClass_Cleanup) {
  {
    // The inner scope releases this guard before the parent's cleanup starts.
    SHIP_ObjectGuard guard(object);
    AutoPilotShipClass_Record *ship = AUTOPILOT_Ship(object);
    if (ship->AutoPilot) MEM_FreeMem(&ship->AutoPilot);
  }
  return HydroShipClass_Cleanup(object, source, classRecord, block);
}

SHIP_HANDLER(AutoPilotShipClass_Update) {
  (void)source, (void)classRecord, (void)block;
  SHIP_ObjectGuard guard(object);
  AutoPilotShipClass_Record *ship = AUTOPILOT_Ship(object);
  // A culled ship does not read its text either, so a new manoeuvre waits until culling ends.
  if (AUTOPILOT_Body(ship).Culling) return 1;
  switch (AUTOPILOT_SetState(ship)) {
    case 1: AUTOPILOT_Orientate(ship); break;
    case 2: AUTOPILOT_Fly(ship, true); break;
    case 3: AUTOPILOT_Fly(ship, false); break;
    default: break;
  }
  return 1;
}
