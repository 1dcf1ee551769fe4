// The "ships" module's exports: the records of the ship classes and the module's tables.
#pragma once
#include <cstdint>

#include "modules/math/matrix.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

struct MODULE_ClassGlueRecord;
struct OBJSYS_ClassRecord;

// The record of a HydroShipClass object, and the first part of every ship class: the
// hydrodynamic body, then the ship's members in their binding order (Drive comes after Roll and
// Yaw here, as the members were laid out; it is bound right after DriveDirection). The commands
// Pitch, Roll, Yaw and Drive are smoothed into the torques and the force once per update; the
// ship's forward axis is its own -y, its up axis its own +z.
struct HydroShipClass_Record {
  HydroDynamicClass_Record Hydro;
  double PitchTorque, RollTorque, YawTorque;
  double MaxPitchTorque, MaxRollTorque, MaxYawTorque;
  double PitchInertia, RollInertia, YawInertia;
  double DriveForce, MaxDriveForce, DriveInertia;
  MTH_Vector3d DriveDirection;  // ship frame
  double Pitch, Roll, Yaw, Drive;
  uint8_t Reverse;
  double Strength;        // energy per unit of health
  double ShieldStrength;  // energy per unit of shield
  double ShieldFactor;    // the shield passes ShieldFactor^Shield of what arrives
  double Health;          // below 0: the ship explodes in its next update
  double Shield;
  double ExplosionImpact, ExplosionCore, ExplosionRadius;
};

// The record of a HydroHomingClass object. The three angles are held as their cosines.
struct HydroHomingClass_Record {
  HydroShipClass_Record Ship;
  MTH_Vector3d TargetPosition;       // world frame, used without a homing object
  OBJSYS_ObjectIdClass HomingObject;  // its "GetTMatrix" gives the target while UseHomingObject
  double MaxAngle;                    // beyond it the steering is at full strength
  double HeadingAngle;                // the heading cone of the events
  double DriveAngle;                  // within it the ship drives forward
  uint8_t Homing;
  uint8_t UseHomingObject;
  uint8_t Heading;           // the target is inside the heading cone
  uint32_t DriveCapability;  // outside the drive angle: 1 stop, 2 backwards, else forward
};

// The record of an AutoPilotShipClass object: a ship flown by its autopilot while the state text
// AutoPilot names a manoeuvre ("Orientate", "Approach", "Formate"); "Disengaged" leaves the ship
// to its own commands. The state number follows the text at each update; the text is the
// object's own copy.
struct AutoPilotShipClass_Record {
  HydroShipClass_Record Ship;
  OBJSYS_ObjectIdClass FlightTarget;   // unset: the world-frame members give the goal
  OBJSYS_ObjectIdClass AvoidedObject;  // the obstacle of the last scan, or unset
  OBJSYS_ClassRecord *AvoidedClass;    // kept for scripts only
  MTH_Vector3d TargetPosition, TargetVelocity, LookAt, Up;
  uint8_t RelativeRadius, RelativeSafetyRadius, InHeading;
  double ApproachRadius, SafetyRadius, FlyByFactor, FlyBySpeed, SpareTime;
  double Tolerance, SpeedTolerance, AngularTolerance, AngularSpeedTolerance;
  double EstimatedTime;  // seconds of the current plan
  MTH_Vector3d Thrust;   // body frame, as a fraction of the drive limit
  MTH_Vector3d Rotate;
  double HeadingAngle;  // radians
  char *AutoPilot;      // the state text
  uint32_t State;       // 0 Disengaged, 1 Orientate, 2 Approach, 3 Formate
};

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *SHIP_GetModuleTables();
