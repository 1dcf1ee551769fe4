// What the physics module's units share: its state, its class handlers, the steps of detection and response.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/intrface.h"
#include "modules/measure/measure.h"
#include "modules/objsys/classes/classes.h"
#include "modules/physics/physics.h"

struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// The intersection edge array: 65,536 segments (1,572,864 bytes), allocated once at start-up.
enum : uint32_t { PHYSICS_IntersectionEdgeCount = 65536 };

// The module's state between its start-up and its clean-up.
struct PHYSICS_ModuleState {
  MSR_Measurement Measurement;        // "Collision Detection"
  PHYSICS_IntersectionEdge *Edges;    // the intersection edge array
  uint32_t EdgeCapacity;              // the segments it holds
  ISP_Expression *CollisionTemplate;  // Collision[], copied for every contact
};
extern PHYSICS_ModuleState PHYSICS_State;
// The module-wide collision switch, the member "Collision" of every PhysicsControlClass object;
// True when the program starts.
extern uint8_t PHYSICS_CollisionSwitch;

// The module's own start-up and clean-up (the glue registers and removes the classes around
// them) and its update entry, the collision pass. 1, or 0 after a report.
uint32_t PHYSICS_Startup();
uint32_t PHYSICS_Cleanup();
uint32_t PHYSICS_Update();

// The collidable list. Add appends the object when it is not in the list (0 when the list cannot
// grow); Remove takes it out where it is. Both hold the list's lock. The life of the list: it is
// made by the first start-up and deleted by the clean-up, or, while physics objects are left
// then, by the clean-up of the last of them.
uint32_t PHYSICS_AddToList(PhysicsClass_Record *object);
void PHYSICS_RemoveFromList(PhysicsClass_Record *object);
void PHYSICS_ObjectStarted();
void PHYSICS_ObjectCleaned();

// PhysicsClass: its factory family, its lifecycle and its methods.
#define PHYSICS_HANDLER(name) OBJSYS_HANDLER(name)
// The factory family of every class of the module: Create allocates the class's record, Remove
// frees it, MethodList lists the class's methods.
#define PHYSICS_FAMILY(className)         \
  PHYSICS_HANDLER(className##_Create);    \
  PHYSICS_HANDLER(className##_Remove);    \
  PHYSICS_HANDLER(className##_MethodList)
#define PHYSICS_DEFINE_FAMILY(className, record) OBJSYS_DEFINE_FAMILY(className, record)
PHYSICS_FAMILY(PhysicsClass);
PHYSICS_HANDLER(PhysicsClass_Startup);
PHYSICS_HANDLER(PhysicsClass_Cleanup);
PHYSICS_HANDLER(PhysicsClass_Position);
PHYSICS_HANDLER(PhysicsClass_Force);
PHYSICS_HANDLER(PhysicsClass_Attitude);
PHYSICS_HANDLER(PhysicsClass_TMatrix);
PHYSICS_HANDLER(PhysicsClass_GetTMatrix);
PHYSICS_HANDLER(PhysicsClass_InheritTM);
PHYSICS_HANDLER(PhysicsClass_TMFrom);
PHYSICS_HANDLER(PhysicsClass_Velocity);
PHYSICS_HANDLER(PhysicsClass_AngularVel);
PHYSICS_HANDLER(PhysicsClass_GetVelocity);
PHYSICS_HANDLER(PhysicsClass_GetAngularVel);
PHYSICS_HANDLER(PhysicsClass_VelocityFrom);
PHYSICS_HANDLER(PhysicsClass_GetCollData);
PHYSICS_HANDLER(PhysicsClass_Collision);
// PhysicsControlClass: the factory family and its Startup, which binds the collision switch.
PHYSICS_FAMILY(PhysicsControlClass);
PHYSICS_HANDLER(PhysicsControlClass_Startup);
// RigidBodyClass: the body's lifecycle, its step ("Update", run once per frame by the object
// system), its collision data and contact response, and the methods that set its motion.
PHYSICS_FAMILY(RigidBodyClass);
PHYSICS_HANDLER(RigidBodyClass_Startup);
PHYSICS_HANDLER(RigidBodyClass_Cleanup);
PHYSICS_HANDLER(RigidBodyClass_Position);
PHYSICS_HANDLER(RigidBodyClass_Velocity);
PHYSICS_HANDLER(RigidBodyClass_AngularVel);
PHYSICS_HANDLER(RigidBodyClass_SetAngularVel);
PHYSICS_HANDLER(RigidBodyClass_Update);
PHYSICS_HANDLER(RigidBodyClass_GetCollData);
PHYSICS_HANDLER(RigidBodyClass_Collision);
PHYSICS_HANDLER(RigidBodyClass_SetForce);
PHYSICS_HANDLER(RigidBodyClass_VelocityFrom);
// HydroConstantCurrentClass binds its current; HydroDynamicClass applies the defaults of its
// three levels.
PHYSICS_FAMILY(HydroConstantCurrentClass);
PHYSICS_HANDLER(HydroConstantCurrentClass_Startup);
PHYSICS_FAMILY(HydroDynamicClass);
PHYSICS_HANDLER(HydroDynamicClass_Startup);
PHYSICS_HANDLER(HydroDynamicClass_Cleanup);

// Answers a synchronous request with the method's block and the payload: the answer carries the
// request's call id and the answer flags, and the request is marked answered so that no
// automatic acknowledge follows. A request that awaits no answer gets none. 1, or 0 after a
// report when the answer could not be sent.
uint32_t PHYSICS_Answer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                        const char *method, const void *payload, uint32_t size);

// The scene's simulation time, microseconds.
uint64_t PHYSICS_Now();
// The three floats of a "Position", "Velocity", "AngularVel" or "SetForce" block widened into
// the vector; 0 after the refusal of a short block, which names the class's handler.
uint32_t PHYSICS_ReadVectorMethod(const OBJSYS_MethodBlock *block, const char *className, const char *method,
                                  MTH_Vector3d *value);
// The object's pose moves to the position, the velocity following from the displacement over the
// simulation time since the object's last step ("Position"). The flags are the caller's. 1.
uint32_t PHYSICS_MoveObject(PhysicsClass_Record *object, const float position[3]);
// A pose change: Moved set, the world data no longer valid.
void PHYSICS_PoseChanged(PhysicsClass_Record *object);
// PHYSICS_TransformObject, then PHYSICS_PrepareObject.
uint32_t PHYSICS_RefreshObject(PhysicsClass_Record *object);
// Frees the object's faces, world vertices and vertices and empties their counts. 1.
uint32_t PHYSICS_FreeMesh(PhysicsClass_Record *object);
// (1/6) x the sum over the faces of ((V1 - V0) x (V2 - V1)) . V0 of the world vertices, each term
// in single precision, summed in double: the enclosed volume of a closed, consistently oriented
// mesh. 0.0 without faces.
double PHYSICS_ComputeVolume(const PhysicsClass_Record *object);
// Declares the data members of PhysicsClass, RigidBodyClass and HydroDynamicClass (their results
// do not matter to the start-up).
void PHYSICS_DeclareMembers();

// One class-wide data member: its field, accessors, default and script type (null: no compiled
// access). Overridden marks a setter that a derived class replaces: it is declared for its own
// class after the derived classes' tables are made, so that each class holds an entry of its own
// and none is reported as an override.
struct PHYSICS_Member {
  const char *Name;
  uint32_t Offset;
  ISP_BoundFunction Get;  // null for a member without a getter of this class
  ISP_BoundFunction Set;  // null for a read-only member
  const char *Default;
  const char *(*Type)();
  ISP_CompiledAccessor CompGet;
  ISP_CompiledAccessor CompSet;
  bool Overridden;
};
// Declares the members' getters and setters for the class; late declares only the overridden
// setters, early everything else.
void PHYSICS_DeclareTable(const char *className, const PHYSICS_Member *members, uint32_t count, bool late);
// The rigid body's and the hydrodynamic body's members, declared after PhysicsClass's.
void RIGIDBODY_DeclareMembers();

// Typed setters that convert into a copy of the field first, so that a refused value leaves the
// whole field as it was (the converters write the elements they have checked).
uint32_t PHYSICS_SetVector3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t PHYSICS_SetMatrix3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// The rigid body's momenta from its velocities: p = mass x Velocity, and L = mass x Attitude .
// Inertia . Attitude^T . AngularVelocity, so that the next step gives the velocities back. 1.
struct RigidBodyClass_Record;
uint32_t RIGIDBODY_MomentumFromVelocity(RigidBodyClass_Record *body);
uint32_t RIGIDBODY_AngularMomentumFromVelocity(RigidBodyClass_Record *body);
// The inertia and its inverse from the matrix; a singular matrix is refused with "<function>,
// Inverse of a singular matrix is not defined\n" and leaves both as they were (0).
uint32_t RIGIDBODY_SetInertia(RigidBodyClass_Record *body, const MTH_Matrix3d &inertia, const char *function);

// Collision detection. IntersectObjects tests the bounding spheres, then every face pair of the
// two meshes (world data rebuilt where invalid); 1 with the contact point and normal when they
// cross. NextIntersectionEdge gives the segment whose end points lie nearest to the end of
// segment k, reversing it to keep one direction. MakeTMatrix writes the attitude and position
// into the rotation and translation elements of a row-major 4x4 matrix. Each 1 unless said.
uint32_t PHYSICS_IntersectObjects(PhysicsClass_Record *a, PhysicsClass_Record *b, float contact[3], float normal[3]);
uint32_t PHYSICS_NextIntersectionEdge(uint32_t k, uint32_t count, uint32_t *next);
uint32_t PHYSICS_MakeTMatrix(float *matrix, const MTH_Matrix3d &attitude, const MTH_Vector3d &position);

// Collision response: asks both objects for their collision data, bounces them along the normal
// (turned to point from A towards B) and sends each its impulse. 1 when both "Collision" messages
// went out; 0 after "Failed to query colliding objects data.\n".
uint32_t PHYSICS_CollisionResponse(PhysicsClass_Record *a, PhysicsClass_Record *b, const float contact[3],
                                   const float normal[3]);
// The one-dimensional bounce along the normal, blended between the elastic result (weight e)
// and the plastic one: the speeds after (uA', uB') and the impulse j, the change of A's momentum.
// Bodies that do not approach each other (uA - uB not above 0) and two infinite masses keep their
// speeds and get j = 0. The pure forms report the "BIG BANG" error for two infinite masses of
// which one moves. 1.
uint32_t PHYSICS_Bounce(double e, double mA, double mB, double speedsA[2], double speedsB[2], double *j);
uint32_t PHYSICS_BounceEllastic(double mA, double mB, double speedsA[2], double speedsB[2], double *j);
uint32_t PHYSICS_BouncePlastic(double mA, double mB, double speedsA[2], double speedsB[2], double *j);

// For tests: the edge array the pair tests fill, with its capacity; null restores the module's
// own. The list's growth refused (1) or allowed again (0), as when memory is short.
void PHYSICS_SetIntersectionEdges(PHYSICS_IntersectionEdge *edges, uint32_t capacity);
void PHYSICS_RefuseListGrowth(uint32_t refuse);
// The segments the last pair test collected.
uint32_t PHYSICS_LastEdgeCount();
