// The "Hydro" module: the global fluid, the ball of fluid and the water surface with their members, the drag they share, the global and the ball's force routines.
#include "modules/Hydro/hydro.h"

#include <cmath>
#include <cstring>

#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/math/transform.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/physics/payload.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace {

// Computes how water pushes rigid bodies and sets up the objects that do it. Startup handlers bind
// each medium's members to script names and install a force routine, which MEDIUM_Apply calls once
// per body after the sub-media. Each routine receives the centre and volume the sub-media claimed,
// acts on the remainder, then overwrites both with its own claim. The pushes are added to the
// body's Force and Torque, so several media can act on one body in a pass.
MTH_Vector3d Scaled(const MTH_Vector3d &a, double s) { return MTH_Vector3d{{a.v[0] * s, a.v[1] * s, a.v[2] * s}}; }
MTH_Vector3d Difference(const MTH_Vector3d &a, const MTH_Vector3d &b) {
  return MTH_Vector3d{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
}
void AddTo(MTH_Vector3d *to, const MTH_Vector3d &a) {
  for (int k = 0; k < 3; k++) to->v[k] += a.v[k];
}

// The cast holds because Medium is the first field of the record. Nothing checks the class, so the
// medium must be a GlobalHydroClass or derived from it.
GlobalHydroClass_Record *HYDRO_Global(MediumClass_Record *medium) {
  return reinterpret_cast<GlobalHydroClass_Record *>(medium);
}

}  // namespace

uint32_t HYDRO_Drag(GlobalHydroClass_Record *medium, HydroDynamicClass_Record *body, const MTH_Vector3d &centre,
                    double volume, const MTH_Vector3d &flow) {
  (void)centre;
  RigidBodyClass_Record &rigid = body->RigidBody;
  const PhysicsClass_Record &physics = rigid.Physics;
  // Guards the division below; written as a negation, it turns away a NaN volume as well as zero
  // and negative ones.
  if (!(physics.Volume > 0.0)) return 1;
  // The share of the body that this medium drags: a volume of 0.5 out of 2.0 gives 0.25, and both
  // force and torque shrink to a quarter.
  const double f = volume / physics.Volume;
  const MTH_Matrix3d &attitude = physics.Attitude;
  // Multiplying with the vector on the left applies the transposed attitude, which takes world
  // vectors into body axes. The resistance coefficients are per body axis, so the drag must be
  // worked out there.
  const MTH_Vector3d turn = MTH_DotVM3d(physics.AngularVelocity, attitude);
  const MTH_Vector3d relative = MTH_DotVM3d(Difference(flow, physics.Velocity), attitude);
  MTH_Vector3d torque, force;
  for (int i = 0; i < 3; i++) {
    // The torque needs the minus sign because turn is the body's own motion. The force needs none,
    // as relative is flow minus velocity: a body moving at +1 in still water has relative -1 and
    // is pushed back.
    torque.v[i] = -body->RotResistance.v[i] * medium->RotViscosity * f * turn.v[i];
    force.v[i] = body->Resistance.v[i] * medium->Viscosity * f * relative.v[i];
  }
  AddTo(&rigid.Force, MTH_DotMV3d(attitude, force));
  const double length = std::sqrt(relative.v[0] * relative.v[0] + relative.v[1] * relative.v[1] +
                                  relative.v[2] * relative.v[2]);
  // A body at rest in the flow has no direction to pick a lever by, and the division by length
  // would fail; its force is zero then, so no torque is lost.
  if (length > 0.0) {
    // Absolute values make opposite flows share one lever. For relative (0, 0, -2) across is (0,
    // 0, 2), and after division by the length 2 the lever is the third column of ResistanceCenter.
    const MTH_Vector3d across{{std::fabs(relative.v[0]), std::fabs(relative.v[1]), std::fabs(relative.v[2])}};
    const MTH_Vector3d lever = Scaled(MTH_DotMV3d(body->ResistanceCenter, across), 1.0 / length);
    AddTo(&torque, MTH_CrossVector3d(lever, force));
  }
  // Lever and force were both in body axes, so the drag torque and the lever's torque are summed
  // first and turned into world axes together.
  AddTo(&rigid.Torque, MTH_DotMV3d(attitude, torque));
  return 1;
}

uint32_t HYDRO_GlobalForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                           double *volume) {
  const PhysicsClass_Record &physics = body->RigidBody.Physics;
  // With a Volume of 2.0 and 0.5 claimed by sub-media, 1.5 is left to drag. If they claimed
  // everything, the drag is skipped but the whole body is still claimed below.
  const double rest = physics.Volume - *volume;
  if (rest > 0.0) {
    // The remainder's centre comes from subtracting moments: a body of volume 2 centred at x = 0
    // with 0.5 claimed at x = 3 leaves (0 - 1.5) / 1.5 = -1.
    const MTH_Vector3d at =
        Scaled(Difference(Scaled(physics.Center, physics.Volume), Scaled(*centre, *volume)), 1.0 / rest);
    HYDRO_Drag(HYDRO_Global(medium), body, at, rest, MTH_Vector3d{{0.0, 0.0, 0.0}});
  }
  *centre = physics.Center;
  *volume = physics.Volume;
  return 1;
}

// The part of the body inside the ball: a body whose bounding sphere reaches into the ball counts
// by a ramp from its surface, half inside with its centre on the ball's surface; a body without
// radius is a point, inside exactly when it lies within the ball.
uint32_t HYDRO_SphereForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                           double *volume) {
  // Valid because the record starts with Global, which itself starts with Medium;
  // HydroSphereClass_Startup installs this routine on such records.
  HydroSphereClass_Record *sphere = reinterpret_cast<HydroSphereClass_Record *>(medium);
  const PhysicsClass_Record &physics = body->RigidBody.Physics;
  const MTH_Vector3d d = Difference(physics.Position, sphere->Position);
  const double squared = d.v[0] * d.v[0] + d.v[1] * d.v[1] + d.v[2] * d.v[2];
  const double R = sphere->Radius, r = physics.Radius;
  // Comparing squares spares the root for bodies out of reach. This return leaves the sub-media's
  // claim as it came in, while a body that just touches goes on and claims 0.
  if (squared > (R + r) * (R + r)) return 1;
  const double distance = std::sqrt(squared);
  double inside;
  if (r > 0.0) {
    // s runs from 1 (touching from outside) to -1 (wholly inside). With R = 10, r = 2 and a
    // distance of 11, s is 0.5 and a quarter of the volume counts as inside.
    const double s = (distance - R) / r;
    inside = s >= 1.0 ? 0.0 : s >= -1.0 ? physics.Volume * 0.5 * (1.0 - s) : physics.Volume;
  } else {
    inside = distance < R ? physics.Volume : 0.0;
  }
  // Sub-media have already pushed their share, so only the excess over their claim is buoyed and
  // dragged; otherwise that water would count twice.
  const double rest = inside - *volume;
  if (rest > 0.0) {
    const MTH_Vector3d at =
        Scaled(Difference(Scaled(physics.Position, inside), Scaled(*centre, *volume)), 1.0 / rest);
    const GlobalHydroClass_Record &fluid = sphere->Global;
    if (fluid.Gravity > 0.0) {
      // The weight of the displaced fluid, straight up along world z: density 1, rest 2 and
      // gravity 9.80665 give 19.6133.
      const MTH_Vector3d buoyancy{{0.0, 0.0, fluid.Density * rest * fluid.Gravity}};
      AddTo(&body->RigidBody.Force, buoyancy);
      // Without a sub-media claim, at equals Position and the lever vanishes, so buoyancy turns
      // the body only when a sub-medium took an off-centre part.
      AddTo(&body->RigidBody.Torque, MTH_CrossVector3d(Difference(at, physics.Position), buoyancy));
    }
    HYDRO_Drag(&sphere->Global, body, at, rest, MTH_Vector3d{{0.0, 0.0, 0.0}});
  }
  *centre = physics.Position;
  *volume = inside;
  return 1;
}

namespace {

// Binds one member of the medium in its own context, with its default.
struct HYDRO_Member {
  const char *Name;
  // Counted from the start of the object's record, which lets one constant table serve all objects
  // of a class.
  size_t Offset;
  const char *Default;
  ISP_BoundFunction Get, Set;
  // Null for function members, which have no compiled accessors.
  ISP_CompiledAccessor CompGet, CompSet;
  const char *(*Type)();
};
// Binding also stores each default through its setter, so the fields must be fit to be assigned
// before this runs.
void HYDRO_Bind(OBJSYS_ObjectRecord *object, const HYDRO_Member *members, size_t count) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (size_t i = 0; i < count; i++) {
    const HYDRO_Member &m = members[i];
    ISP_DefStrInterface(&self, m.Name, reinterpret_cast<uint8_t *>(object) + m.Offset, m.Default, m.Get, m.Set,
                        m.CompGet, m.CompSet, m.Type ? m.Type() : nullptr);
  }
}
#define HYDRO_REAL(record, name, field, text) \
  {name, offsetof(record, field), text, ISP_GetDouble, ISP_SetDouble, ISP_CompGetDouble, ISP_CompSetDouble, ISP_CompDouble}
#define HYDRO_VECTOR(record, name, field, text)                                                       \
  {name, offsetof(record, field), text, ISP_GetVector3d, ISP_SetVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, \
   ISP_CompVector3d}
#define HYDRO_FUNCTION(record, name, field, text) \
  {name, offsetof(record, field), text, ISP_GetFunction, ISP_SetFunction, nullptr, nullptr, nullptr}

// Balls and surfaces get these too, since their start-up calls the parent's; each object therefore
// has its own fluid values. The Gravity default is above 0, so buoyancy is on until changed.
const HYDRO_Member HYDRO_GlobalMembers[] = {
    HYDRO_REAL(GlobalHydroClass_Record, "Density", Density, "1.0"),
    HYDRO_REAL(GlobalHydroClass_Record, "Viscosity", Viscosity, "1.0"),
    HYDRO_REAL(GlobalHydroClass_Record, "RotViscosity", RotViscosity, "1.0"),
    HYDRO_REAL(GlobalHydroClass_Record, "Gravity", Gravity, "9.80665"),
};
const HYDRO_Member HYDRO_SphereMembers[] = {
    HYDRO_VECTOR(HydroSphereClass_Record, "Position", Position, "{ 0.0, 0.0, 0.0 }"),
    HYDRO_REAL(HydroSphereClass_Record, "Radius", Radius, "0.0"),
};
// HYDRO_SurfaceForce pushes nothing unless both functions hold code, so each is given a default.
const HYDRO_Member HYDRO_SurfaceMembers[] = {
    HYDRO_VECTOR(HydroSurfaceClass_Record, "Position", Position, "{ 0.0, 0.0, 0.0 }"),
    HYDRO_FUNCTION(HydroSurfaceClass_Record, "ElevationFunction", ElevationFunction, "Function[0.0]"),
    HYDRO_FUNCTION(HydroSurfaceClass_Record, "ElevationSpeed", ElevationSpeed, "Function[0.0]"),
};
// Takes the array itself: sizeof on a pointer would give a wrong count.
#define HYDRO_BIND(object, members) HYDRO_Bind(object, members, sizeof members / sizeof members[0])

// Only a record tagged as compiled owns code, and its Source may be null. Emptying the record
// afterwards keeps no pointer to what was released.
void HYDRO_ReleaseFunction(ISP_CompiledFunctionRecord *record) {
  if (record->Tag == ISP_CompiledFunctionTag) {
    ISP_ReleaseCode(record->Code);
    if (record->Source) ISP_FreeExpressionDefine(record->Source);
  }
  *record = ISP_CompiledFunctionRecord{};
}

}  // namespace

// These supply the Create, Remove and MethodList handlers that the method table below names for
// each class.
MEDIUM_DEFINE_FAMILY(GlobalHydroClass, GlobalHydroClass_Record)
MEDIUM_DEFINE_FAMILY(HydroSurfaceClass, HydroSurfaceClass_Record)
MEDIUM_DEFINE_FAMILY(HydroSphereClass, HydroSphereClass_Record)

MEDIUM_HANDLER(GlobalHydroClass_Startup) {
  // Must come first: MediumClass_Startup clears ForceRoutine and would wipe out the routine set
  // below.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  HYDRO_BIND(object, HYDRO_GlobalMembers);
  reinterpret_cast<MediumClass_Record *>(object)->ForceRoutine = HYDRO_GlobalForce;
  return 1;
}

MEDIUM_HANDLER(HydroSphereClass_Startup) {
  // The parent start-up binds the fluid members and installs HYDRO_GlobalForce, which is then
  // replaced by the ball's own routine.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  HYDRO_BIND(object, HYDRO_SphereMembers);
  reinterpret_cast<MediumClass_Record *>(object)->ForceRoutine = HYDRO_SphereForce;
  return 1;
}

// The function records start empty, so that binding their defaults has nothing to release.
MEDIUM_HANDLER(HydroSurfaceClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  HydroSurfaceClass_Record *surface = reinterpret_cast<HydroSurfaceClass_Record *>(object);
  surface->ElevationFunction = surface->ElevationSpeed = ISP_CompiledFunctionRecord{};
  // Null means no code has been refused yet, so the first call of each function goes ahead without
  // the quiet look beforehand.
  surface->Refused[0] = surface->Refused[1] = nullptr;
  HYDRO_BIND(object, HYDRO_SurfaceMembers);
  surface->Global.Medium.ForceRoutine = HYDRO_SurfaceForce;
  return 1;
}

// The surface's compiled functions go with it.
MEDIUM_HANDLER(HydroSurfaceClass_Cleanup) {
  HydroSurfaceClass_Record *surface = reinterpret_cast<HydroSurfaceClass_Record *>(object);
  // The record is still used after this call, so its memory must outlive the parent's clean-up;
  // the parent's result is what the caller gets.
  const uint32_t cleaned = OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  HYDRO_ReleaseFunction(&surface->ElevationFunction);
  HYDRO_ReleaseFunction(&surface->ElevationSpeed);
  return cleaned;
}

// The ball's or the surface's Position becomes the matrix's translation; its rotation is not
// taken and the parent classes are not called.
MEDIUM_HANDLER(HYDRO_TMatrix) {
  (void)source;
  PHYSICS_Matrix4fPayload matrix;
  const char *method = "TMatrix";
  // One handler serves both classes, and this choice decides the record type as well as the name
  // passed along when the payload is read. A payload that cannot be read leaves Position
  // untouched.
  const bool sphere = OBJSYS_IsObjectOf(object, "HydroSphereClass");
  if (!PHYSICS_ReadPayload(block, &matrix, sphere ? "HydroSphereClass_TMatrix" : "HydroSurfaceClass_TMatrix",
                           "Method block", method))
    return 0;
  (void)classRecord;
  // Elements 3, 7 and 11 are the last column of a 4x4 matrix stored row by row, where the
  // translation sits.
  MTH_Vector3d *position = sphere ? &reinterpret_cast<HydroSphereClass_Record *>(object)->Position
                                  : &reinterpret_cast<HydroSurfaceClass_Record *>(object)->Position;
  *position = MTH_Vector3d{{matrix.Value[3], matrix.Value[7], matrix.Value[11]}};
  return 1;
}

namespace {

// The module keeps no state of its own, so start-up and clean-up have nothing to do.
uint32_t HYDRO_Startup() { return 1; }
uint32_t HYDRO_Cleanup() { return 1; }

}  // namespace

// Ball and surface derive from the global fluid, which is why their handlers can rely on its
// start-up. Only the surface registers a Cleanup, as it alone holds compiled functions, and
// HYDRO_TMatrix is registered for both classes that have a Position.
MODULE_BEGIN_CLASSES
MODULE_CLASS(GlobalHydroClass, "MediumClass")
MODULE_CLASS(HydroSurfaceClass, "GlobalHydroClass")
MODULE_CLASS(HydroSphereClass, "GlobalHydroClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(GlobalHydroClass, "Create", GlobalHydroClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(GlobalHydroClass, "Remove", GlobalHydroClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(GlobalHydroClass, "MethodList", GlobalHydroClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroSurfaceClass, "Create", HydroSurfaceClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSurfaceClass, "Remove", HydroSurfaceClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSurfaceClass, "MethodList", HydroSurfaceClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroSphereClass, "Create", HydroSphereClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSphereClass, "Remove", HydroSphereClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSphereClass, "MethodList", HydroSphereClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HydroSphereClass, "Startup", HydroSphereClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSphereClass, "TMatrix", HYDRO_TMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(GlobalHydroClass, "Startup", GlobalHydroClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSurfaceClass, "Startup", HydroSurfaceClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSurfaceClass, "Cleanup", HydroSurfaceClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(HydroSurfaceClass, "TMatrix", HYDRO_TMatrix, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language, its value types and the physics
// module's world data.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_GetDouble)
MODULE_IMPORT(ISP_SetDouble)
MODULE_IMPORT(ISP_GetVector3d)
MODULE_IMPORT(ISP_SetVector3d)
MODULE_IMPORT(ISP_GetFunction)
MODULE_IMPORT(ISP_SetFunction)
MODULE_IMPORT(ISP_ReleaseCode)
MODULE_IMPORT(ISP_CallCompiledCode)
MODULE_IMPORT(ISP_CompiledCodeCallable)
MODULE_IMPORT(PHYSICS_TransformObject)
MODULE_IMPORT(PHYSICS_PrepareObject)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("Hydro", HYDRO_Startup, nullptr, HYDRO_Cleanup)
MODULE_PUBLISH_TABLES(HYDRO_GetModuleTables)
