// The "physics" module's bodies that move by themselves: the rigid body's and the hydrodynamic bodies' records and routines.
#pragma once
#include <cstdint>

#include "modules/physics/physics.h"

// The record of a RigidBodyClass object, and the first part of every class derived from it:
// the physics object's record, then the body's dynamics. Momenta, forces and torques are in
// world coordinates; Inertia is the inertia tensor per unit mass in body coordinates, so that
// the body's inertia in world terms is mass x Attitude . Inertia . Attitude^T. Each step
// (Physics.TimeStep seconds) adds Force x dt to the linear momentum and Torque x dt to the
// angular momentum and clears both: other modules add their forces and torques between steps.
struct RigidBodyClass_Record {
  PhysicsClass_Record Physics;
  MTH_Vector3d LinearMomentum;    // p
  MTH_Vector3d Force;             // accumulated for the next step
  MTH_Vector3d Acceleration;      // Force x InverseMass of the last step; zero before the first
  double InverseMass;             // 1 / mass; 0.0 for an infinite mass
  MTH_Vector3d AngularMomentum;   // L
  MTH_Vector3d Torque;            // accumulated for the next step
  MTH_Matrix3d Inertia;           // per unit mass, body coordinates
  MTH_Matrix3d InverseInertia;    // kept by the Inertia setter
  MTH_Vector3d PreviousPosition;  // the pose before the last step (the start-up pose before the first)
  MTH_Matrix3d PreviousAttitude;
};

// The record of a HydroDynamicClass object: the rigid body the media push, with the coefficients
// that shape their forces, in body coordinates.
struct HydroDynamicClass_Record {
  RigidBodyClass_Record RigidBody;
  MTH_Vector3d Resistance;          // to motion along the body's x, y and z axes
  MTH_Matrix3d ResistanceCenter;    // where the resistance acts, by the direction of the flow
  MTH_Vector3d RotResistance;       // to rotation about the body's axes
};

// The record of a HydroConstantCurrentClass object: a constant current for scripts.
struct HydroConstantCurrentClass_Record {
  IspInterfaceClass_Record Interface;
  MTH_Vector3d Current;
};

// The rigid body (or hydrodynamic body) that a physics object of the list is, by its class; null
// for a plain physics object or none.
RigidBodyClass_Record *RIGIDBODY_Object(PhysicsClass_Record *object);
HydroDynamicClass_Record *HYDRO_Object(PhysicsClass_Record *object);

// The pose a contact before the first step rewinds to: the pose the body has now; classes that
// give their members defaults after their parents' Startup keep it again then. 1.
uint32_t RIGIDBODY_KeepPose(RigidBodyClass_Record *body);
// E = 0.5 x InverseMass x (w . Lb + p . p) with Lb = Attitude^T . L and w = InverseInertia . Lb:
// the linear and the rotational energy; 0.0 for an infinite mass.
double RIGIDBODY_GetKineticEnergy(const RigidBodyClass_Record *body);
// After a contact: when the body's energy rose above before, scales the angular momentum by
// sqrt(before / now), leaving the linear momentum as the impulse made it. 1.
uint32_t RIGIDBODY_LimitEnergy(RigidBodyClass_Record *body, double before);
// The semi-implicit step over dt seconds: the momenta take the force and the torque (which are
// cleared), the velocities follow from the new momenta, then the pose moves; the pose before the
// step is kept. The frame's flags are the caller's. 1.
uint32_t RIGIDBODY_Integrate(RigidBodyClass_Record *body, double dt);
