// The "physics" module's exports: the physics object's record and mesh, the collidable list, the world-space routines.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/math/matrix.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;

// One triangle of a physical mesh with its world-space plane data. The vertex pointers point
// into the object's WorldVertices (set when the mesh is loaded); PHYSICS_PrepareObject fills the
// rest from them. Edge i runs from vertex i to the next one.
struct PHYSICS_Face {
  float *Vertex[3];
  float Normal[3];    // unit normal, (p2 - p1) x (p1 - p0) scaled to length 1
  float Distance;     // the plane constant, Normal . p0
  float SquaredSize;  // the largest squared edge length
  float Edge[3][3];   // p1 - p0, p2 - p1, p0 - p2
};

// One segment where two faces of two meshes cross.
struct PHYSICS_IntersectionEdge {
  float Start[3];
  float End[3];
};

// The record of a PhysicsClass object, and the first part of every class derived from it. Poses
// are in double precision: a body point b lies at Position + Attitude . b (Attitude row by row);
// lengths in world units, times in seconds, the simulation time in microseconds.
struct PhysicsClass_Record {
  IspInterfaceClass_Record Interface;
  MTH_Vector3d Position;
  MTH_Vector3d Velocity;         // units per second
  MTH_Matrix3d Attitude;         // body to world
  MTH_Vector3d AngularVelocity;  // world coordinates, radians per second
  uint64_t LastTime;             // the simulation time of the object's last step
  double TimeStep;               // seconds from the step before to LastTime
  double Radius;                 // the bounding sphere about Position
  MTH_Vector3d Center;           // the centre of the body's volume, for the water media
  MTH_Vector3d Box;              // kept for scripts
  double Volume;                 // of the physical mesh; 0.0 until one is loaded
  uint32_t VertexCount;
  float *Vertices;       // VertexCount x 3, body coordinates
  float *WorldVertices;  // VertexCount x 3, world coordinates once transformed
  uint32_t FaceCount;
  PHYSICS_Face *Faces;
  double BounceCoefficient;  // restitution; a contact uses the product of both bodies' values
  double FrictionCoefficient;
  double SafetyFactor;
  char *PhysicalMesh;                 // the mesh file's name, the object's own copy (null while none)
  uint8_t Culling;                    // 1: out of the collidable list and not stepped
  uint8_t Response;                   // 0: contacts of this object change no rigid body
  uint8_t Moved;                      // the pose or mesh changed during this frame
  uint8_t Stepped;                    // the object's time step of this frame has been taken
  uint32_t Group;                     // collision groups, bit n - 1 for group n
  uint32_t Spin;                      // groups within which members do not collide
  uint32_t WorldDataValid;            // WorldVertices and the faces' world data match the pose
  OBJSYS_ObjectIdClass TargetObject;  // the scene object whose TMatrix follows the pose
};

// The collidable list: the handles of the physics objects whose Culling is False, each once, in
// the order they were last un-culled, under the array's own lock. PHYSICS_ObjectPtr is the
// address of the module's variable that holds the list (null while the module is down); a
// reader dereferences it once, holds the list's read guard for its whole walk and reaches each
// element through PHYSICS_ListObject. The list outlives the module's clean-up while physics
// objects are left.
typedef MEM_ArrayClass<uint32_t> PHYSICS_ObjectList;
extern PHYSICS_ObjectList **const PHYSICS_ObjectPtr;

// The physics object of a handle of the list, through the handle table: null when the object is
// gone (a handler on this thread may delete objects while the list's lock is held).
inline PhysicsClass_Record *PHYSICS_ListObject(uint32_t handle) {
  return reinterpret_cast<PhysicsClass_Record *>(
      OBJSYS_GetObjectIdObject(OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, handle)));
}

// The world cache of a physical mesh: TransformObject moves every vertex into world space
// (WorldVertices); PrepareObject, run after it, builds every face's edges, size, normal and plane
// from them and marks the world data valid. Callers hold the list's lock. 1.
uint32_t PHYSICS_TransformObject(PhysicsClass_Record *object);
uint32_t PHYSICS_PrepareObject(PhysicsClass_Record *object);

// The object's time step of this frame in seconds: the first routine of a frame that asks takes
// the simulation time since the object's last step and marks the step taken; later ones in the
// same frame get the same step. The collision pass clears the mark after the frame.
double PHYSICS_FrameTimeStep(PhysicsClass_Record *object);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *PHYSICS_GetModuleTables();
