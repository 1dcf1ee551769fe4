// The autopilot's steering geometry, its obstacle avoidance and its state machine.
#pragma once
#include <cstdint>

#include "modules/math/matrix.h"
#include "modules/ships/ships.h"

// Offsets p and rates v are goal minus ship; e and w are the orientation error and its rate in
// body coordinates. Degenerate geometry gives the indeterminate value, which callers test for.

// e := the rotation vector from the body axes to the frame whose forward axis (-y) points along
// d and whose up axis (+z) lies in the plane of d and u (u parallel to d or zero: body x, then y).
void AUTOPILOT_OrientationError(const MTH_Vector3d *d, const MTH_Vector3d *u, MTH_Vector3d *e);
// e := the rotation vector of M (rows: the wanted axes in body coordinates); |e| in [0, pi].
void AUTOPILOT_RotationVector(const MTH_Matrix3d *m, MTH_Vector3d *e);
// InHeading := d lies within HeadingAngle of the forward axis; returns it.
uint32_t AUTOPILOT_TestHeading(AutoPilotShipClass_Record *ship, const MTH_Vector3d *d);
// The shortest time that brings offset p and rate v to rest together under |acceleration| <= A.
double AUTOPILOT_MinimumTime(double p, double v, double a);
// The acceleration of the offset that, applied for a first phase and reversed for the rest of T,
// brings p and v to zero at T.
double AUTOPILOT_AccelerationForTime(double p, double v, double t);
// One duration for three axes (the slowest axis's plus the spare time) and each axis's
// acceleration for it; returns the duration.
double AUTOPILOT_PlanManeuver(const MTH_Vector3d *p, const MTH_Vector3d *v, double a, double spare,
                              MTH_Vector3d *acceleration);
// Plans the turn and subtracts its torque from the body's; 1 when settled.
uint32_t AUTOPILOT_ControlAttitude(AutoPilotShipClass_Record *ship, const MTH_Vector3d *e, const MTH_Vector3d *w);
// Clears Drive, plans the translation, sets Thrust and subtracts the force; 1 when arrived.
uint32_t AUTOPILOT_ControlTranslation(AutoPilotShipClass_Record *ship, const MTH_Vector3d *p, const MTH_Vector3d *v);
// The ship's time step of this frame, taken once per frame.
void AUTOPILOT_UpdateTimeStep(AutoPilotShipClass_Record *ship);

// Scans the physics object list for the first threat on the way to the goal, records it in
// AvoidedObject and, when there is one, replaces p and v by the detour. 1.
uint32_t AUTOPILOT_AvoidObjects(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v);
// 0 when the object is no threat; 1 when it is, the candidate replaced when it is met earlier.
uint32_t AUTOPILOT_TestThreat(const PhysicsClass_Record *object, const AutoPilotShipClass_Record *ship,
                              const MTH_Vector3d *p, const PhysicsClass_Record **best, double *bestTime,
                              double *bestRadius);
// Writes the detour around the obstacle met at time t within the safety distance rs. 1.
uint32_t AUTOPILOT_SteerPast(const PhysicsClass_Record *object, double t, double rs,
                             const AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v);

// The state number from the text (exact, case included); "Disengaged" clears the commands, the
// outputs and the ids. Returns the state number.
uint32_t AUTOPILOT_SetState(AutoPilotShipClass_Record *ship);
// Ends the manoeuvre: the state text becomes the new text and AutoPilotDone[old text] is
// evaluated in the ship's context; then the state follows the text again.
void AUTOPILOT_Finish(AutoPilotShipClass_Record *ship, const char *text);
// The goal of "Approach" and of "Formate": 1, or 0 when it cannot be computed.
uint32_t AUTOPILOT_ApproachGeometry(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v,
                                    MTH_Vector3d *e, MTH_Vector3d *w);
uint32_t AUTOPILOT_FormateGeometry(AutoPilotShipClass_Record *ship, MTH_Vector3d *p, MTH_Vector3d *v,
                                   MTH_Vector3d *e, MTH_Vector3d *w);
