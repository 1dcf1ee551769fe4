// What the ships module's units share: the handler shape and factory family, the member tables, the script events, the object lock of an update.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/ships/ships.h"

#define SHIP_HANDLER(name) OBJSYS_HANDLER(name)
// Create allocates the class's record, Remove frees it, MethodList lists the class's methods.
#define SHIP_DEFINE_FAMILY(className, record) OBJSYS_DEFINE_FAMILY(className, record)

// One class-wide member: "Get<Name>" without a default and "Set<Name>" with it.
struct SHIP_Member {
  const char *Name;
  uint32_t Offset;
  ISP_BoundFunction Get, Set;
  const char *Default;
  const char *(*Type)();  // null: no compiled access
  ISP_CompiledAccessor CompGet, CompSet;
};
void SHIP_DeclareMembers(const char *className, const SHIP_Member *members, size_t count);
#define SHIP_DECLARE(className, members) SHIP_DeclareMembers(className, members, sizeof members / sizeof members[0])
#define SHIP_REAL(record, field, text)                                                                     \
  {#field, (uint32_t)offsetof(record, field), ISP_GetDouble, ISP_SetDouble, text, ISP_CompDouble, ISP_CompGetDouble, \
   ISP_CompSetDouble}
#define SHIP_BOOLEAN(record, field, text)                                                                      \
  {#field, (uint32_t)offsetof(record, field), ISP_GetBoolean, ISP_SetBoolean, text, ISP_CompBoolean,          \
   ISP_CompGetBoolean, ISP_CompSetBoolean}

// The members of the ship classes, bound once at the module's start-up; each binding step runs
// the next class's.
void SHIP_InstallHydroShipMembers();
void SHIP_InstallHydroHomingMembers();
void SHIP_InstallAutoPilotShipMembers();
// The class-wide members of TrackerClass.
void SHIP_InstallTrackerMembers();

// The script events, parsed once at start-up and kept until the module's classes are gone.
enum SHIP_Event : uint32_t { SHIP_EventExplosion, SHIP_EventEnterHeading, SHIP_EventLeaveHeading, SHIP_EventCount };
// Evaluates a copy of the event's expression in the object's context; the expression itself
// stays as parsed. 1, or 0 while the module holds no such expression.
uint32_t SHIP_RaiseEvent(OBJSYS_ObjectRecord *object, SHIP_Event event);

// Holds the object's own lock for a scope, so that an update does not run beside a handler that
// a driver or the pipe runs on another thread (a ship's calls are serialised on that lock).
class SHIP_ObjectGuard {
 public:
  explicit SHIP_ObjectGuard(OBJSYS_ObjectRecord *object);
  ~SHIP_ObjectGuard();
  SHIP_ObjectGuard(const SHIP_ObjectGuard &) = delete;
  SHIP_ObjectGuard &operator=(const SHIP_ObjectGuard &) = delete;

 private:
  uint32_t handle;
};
void SHIP_KeepSerialised(OBJSYS_ObjectRecord *object);
// Whether the handle still names a live object: a hook or an event that a ship runs may delete it.
bool SHIP_Alive(uint32_t handle);

// The Startup of every ship class: the class's update registered before its parents start, so
// that each frame a derived class's update runs first, then the ship's, then the rigid body's
// step that takes the torque and the force; then the defaults of the object's own class, the
// pose a first contact rewinds to, and calls kept serialised on the object's lock. 1.
uint32_t SHIP_StartShip(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block, const char *className);
// The per-frame update of the ship class: the explosion check, then the commands smoothed into
// the torques and the force, which it adds to the body's. 1.
uint32_t SHIP_UpdateShip(HydroShipClass_Record *ship);
// The explosion of a ship whose Health fell below 0: every physics object strictly within
// ExplosionRadius gets one "Collision" pushing it away, then "Explosion[]" is evaluated. 1.
uint32_t SHIP_Explode(HydroShipClass_Record *ship);

SHIP_HANDLER(HydroShipClass_Create);
SHIP_HANDLER(HydroShipClass_Remove);
SHIP_HANDLER(HydroShipClass_MethodList);
SHIP_HANDLER(HydroShipClass_Startup);
// "Cleanup" of every ship class: its update ends, then its parent class cleans up.
SHIP_HANDLER(HydroShipClass_Cleanup);
SHIP_HANDLER(HydroShipClass_Strength);
SHIP_HANDLER(HydroShipClass_Health);
SHIP_HANDLER(HydroShipClass_Shield);
SHIP_HANDLER(HydroShipClass_ExplosionImpact);
SHIP_HANDLER(HydroShipClass_ExplosionCore);
SHIP_HANDLER(HydroShipClass_ExplosionRadius);
SHIP_HANDLER(HydroShipClass_Update);
SHIP_HANDLER(HydroShipClass_Collision);
SHIP_HANDLER(HydroHomingClass_Create);
SHIP_HANDLER(HydroHomingClass_Remove);
SHIP_HANDLER(HydroHomingClass_MethodList);
SHIP_HANDLER(HydroHomingClass_Startup);
SHIP_HANDLER(HydroHomingClass_TargetPosition);
SHIP_HANDLER(HydroHomingClass_Update);
SHIP_HANDLER(AutoPilotShipClass_Create);
SHIP_HANDLER(AutoPilotShipClass_Remove);
SHIP_HANDLER(AutoPilotShipClass_MethodList);
SHIP_HANDLER(AutoPilotShipClass_Startup);
SHIP_HANDLER(AutoPilotShipClass_Cleanup);
SHIP_HANDLER(AutoPilotShipClass_Update);
SHIP_HANDLER(TrackerClass_Create);
SHIP_HANDLER(TrackerClass_Remove);
SHIP_HANDLER(TrackerClass_MethodList);
// The tracker's fixed fields, SetSpherical[] of the global context, the member defaults and, for
// an object of this very class, the per-frame update. 1.
SHIP_HANDLER(TrackerClass_Startup);
SHIP_HANDLER(TrackerClass_Cleanup);
SHIP_HANDLER(TrackerClass_Update);

#pragma pack(push, 1)
// The value methods' payload: a pad byte, then the new value (block bytes 24 to 31).
struct SHIP_ValuePayload {
  uint8_t Pad;
  double Value;
};
#pragma pack(pop)
static_assert(sizeof(SHIP_ValuePayload) == 9);
