// The "intrsect" module: the ray object's members and methods, its first-intersection query, the module's measurement and lock.
#include "modules/intrsect/intrsect.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "kernel/sync/sync.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/isputil/isputil.h"
#include "modules/math/transform.h"
#include "modules/measure/measure.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/physics/payload.h"
#include "modules/physics/physics.h"

namespace {

// The normal answered when nothing is hit.
float INTERSECT_ZeroNormal[3] = {0.0f, 0.0f, 0.0f};
// One measurement times every query of every ray object.
MSR_Measurement INTERSECT_Measurement = nullptr;
// Held from the measurement's begin to its end, so that queries on two threads take their turns
// instead of beginning the shared measurement twice.
SYNC_CriticalSection INTERSECT_Lock;
// Set by the first startup whose lock creation succeeds and never cleared, so a later startup
// reuses the same lock. While it is false, a query skips both the enter and the leave.
bool INTERSECT_LockMade = false;

// The defaults are the complete answer for a miss: handle 0, infinite distance and the zero
// normal.
struct INTERSECT_Hit {
  uint32_t Handle = 0;
  double Distance = std::numeric_limits<double>::infinity();
  const float *Normal = INTERSECT_ZeroNormal;
};

// The ray's line crosses the face strictly inside its edges, moving the way its normal points:
// the distance along the ray in lengths of D (possibly negative); otherwise no value.
bool INTERSECT_Face(const PHYSICS_Face &face, const double *p, const double *d, double *t) {
  // For each edge, the sign of (edge x r) . d tells on which side of it the ray's line passes, and
  // all three must be negative. A product of exactly zero, a line through the edge itself, is
  // refused, and so is a NaN, because the test is a negated "less than".
  for (int k = 0; k < 3; k++) {
    const float *corner = face.Vertex[k];
    float r[3], c[3];
    // The difference is taken in double and only then narrowed, so a ray and a corner that both
    // lie far from the world's origin keep the precision of their small offset.
    for (int i = 0; i < 3; i++) r[i] = (float)(p[i] - (double)corner[i]);
    MTH_CrossVector3fv(c, face.Edge[k], r);
    if (!(MTH_DotVV3fdv(c, d) < 0.0)) return false;
  }
  *t = ((double)face.Distance - MTH_DotVV3fdv(face.Normal, p)) / MTH_DotVV3fdv(face.Normal, d);
  return true;
}

// The nearest hit among the listed objects of the groups and the class; the caller holds the
// list's lock.
INTERSECT_Hit INTERSECT_Walk(const MEM_ReadAccessArrayClass<uint32_t> &list, const IntersectRayClass_Record *ray,
                             uint32_t groups) {
  INTERSECT_Hit best;
  const OBJSYS_ClassRecord *target = ray->TargetClass;
  if (!target) return best;
  const double *p = ray->Position.v, *d = ray->Direction.v;
  for (uint32_t i = 0; i < list.GetCount(); i++) {
    const uint32_t handle = list[i];
    PhysicsClass_Record *object = PHYSICS_ListObject(handle);
    // Groups are bit masks and one shared bit is enough: a query for 6 accepts an object whose
    // Group is 2, 4 or 3, but not 1.
    if (!object || !(groups & object->Group)) continue;
    if (!OBJSYS_IsBasedOn(object->Interface.Isp.Object.classRecord, target)) continue;
    double w[3];
    for (int k = 0; k < 3; k++) w[k] = object->Position.v[k] - p[k];
    // The distance along the ray to the point nearest the object's centre. It is a true length
    // only while d has unit length, and the sphere tests below compare it with radii.
    const double tc = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
    const double r = object->Radius;
    // Skips a bounding sphere that begins no nearer than the best hit, lies wholly behind the
    // origin, or is missed by the line. With w = {3, 0, 4} and d = {0, 0, 1}, tc is 4 and the
    // squared miss distance is 25 - 16 = 9, so a radius of 2 is refused and a radius of 3 is kept.
    if (r + best.Distance <= tc || tc < -r || r * r < w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - tc * tc) continue;
    // World data is brought up to date only for objects that passed the sphere test, and this has
    // to come before the loop below reads their faces.
    if (!object->WorldDataValid) {
      PHYSICS_TransformObject(object);
      PHYSICS_PrepareObject(object);
    }
    double objectBest = std::numeric_limits<double>::infinity();
    const float *objectNormal = nullptr;
    for (uint32_t f = 0; f < object->FaceCount; f++) {
      double t;
      // The face test also answers for faces behind the origin, so negative distances are dropped
      // here. Of two faces at the same distance the first one stays.
      if (INTERSECT_Face(object->Faces[f], p, d, &t) && t < objectBest && t >= 0.0) {
        objectBest = t;
        objectNormal = object->Faces[f].Normal;
      }
    }
    // An object without a hit face still has an infinite objectBest, which is never less than
    // best.Distance, so its null normal cannot get into the result. On a tie the object listed
    // earlier wins.
    if (objectBest < best.Distance) best = INTERSECT_Hit{handle, objectBest, objectNormal};
  }
  return best;
}

}  // namespace

OBJSYS_DEFINE_FAMILY(IntersectRayClass, IntersectRayClass_Record)

OBJSYS_HANDLER(IntersectRayClass_Startup) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  IntersectRayClass_Record *ray = reinterpret_cast<IntersectRayClass_Record *>(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  // The members are bound to the record's own fields by address, so what a script sets is what the
  // next query reads.
  ISP_DefStrInterface(&self, "Position", &ray->Position, "{ 0.0, 0.0, 0.0 }", ISP_GetVector3d, ISP_SetVector3d,
                      ISP_CompGetVector3d, ISP_CompSetVector3d, ISP_CompVector3d());
  // Direction has its own setter to keep the unit length, and passes null where Position passes
  // its ISP_Comp functions.
  ISP_DefStrInterface(&self, "Direction", &ray->Direction, "{ 0.0, 0.0, -1.0 }", ISP_GetVector3d,
                      IntersectRayClass_SetDirection, nullptr, nullptr, nullptr);
  ISP_DefStrInterface(&self, "TargetClass", &ray->TargetClass, "\"PhysicsClass\"", ISP_GetClass, ISP_SetClass,
                      ISP_CompGetClass, ISP_CompSetClass, ISP_CompClass());
  // The ray given here comes back as the data argument of the query.
  ISP_DefFunctionInterface(&self, "GetFirstIntersection", IntersectRayClass_GetFirstIntersection, ray, nullptr,
                           nullptr, 0);
  return 1;
}

OBJSYS_HANDLER(IntersectRayClass_TMatrix) {
  (void)source, (void)classRecord;
  PHYSICS_Matrix4fPayload matrix;
  // The payload is read before the record is touched, so a refused one leaves the ray as it was.
  if (!PHYSICS_ReadPayload(block, &matrix, "IntersectRayClass_TMatrix", "Method block", "TMatrix")) return 0;
  IntersectRayClass_Record *ray = reinterpret_cast<IntersectRayClass_Record *>(object);
  // Elements 3, 7 and 11 are the translation, and 2, 6 and 10 the z axis. An identity matrix gives
  // the origin and {0, 0, -1}, the same ray as the defaults in Startup.
  ray->Position = MTH_Vector3d{{matrix.Value[3], matrix.Value[7], matrix.Value[11]}};
  ray->Direction = MTH_Vector3d{{-(double)matrix.Value[2], -(double)matrix.Value[6], -(double)matrix.Value[10]}};
  return 1;
}

// Moves the origin only; Direction keeps its value.
OBJSYS_HANDLER(IntersectRayClass_Position) {
  (void)source, (void)classRecord;
  PHYSICS_Vector3fPayload position;
  if (!PHYSICS_ReadPayload(block, &position, "IntersectRayClass_Position", "Method block", "Position")) return 0;
  reinterpret_cast<IntersectRayClass_Record *>(object)->Position =
      MTH_Vector3d{{position.Value[0], position.Value[1], position.Value[2]}};
  return 1;
}

uint32_t IntersectRayClass_SetDirection(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                        void *value) {
  if (!ISP_SetVector3d(call, context, depth, value)) return 0;
  MTH_Vector3d *direction = static_cast<MTH_Vector3d *>(value);
  // The setter above has already written the new vector, so the scaling works in place: {0, 3, 4}
  // has length 5 and becomes {0, 0.6, 0.8}.
  const double scale = 1.0 / MTH_LengthVector3d(*direction);
  for (double &c : direction->v) c *= scale;
  return 1;
}

uint32_t IntersectRayClass_GetFirstIntersection(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                                void *data) {
  const IntersectRayClass_Record *ray = static_cast<const IntersectRayClass_Record *>(data);
  // A call without arguments asks for group bit 1 only.
  uint32_t groups = 1;
  if (call->Args && !ISP_SetULongGroup(call, context, depth, &groups)) return 0;
  INTERSECT_Hit hit;
  // Without an object list the walk is skipped and hit keeps its defaults, so the script still
  // gets a four-element answer.
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (list) {
    // The list's lock first: the physics step holds it while collision hooks run, and a hook
    // may ask a ray too.
    MEM_ReadAccessArrayClass<uint32_t> guard(list, "IntersectRayClass_GetFirstIntersection");
    // Taken second, after the list's lock. Taking the two in the opposite order on another thread
    // could leave both threads waiting for each other.
    if (INTERSECT_LockMade) SYNC_EnterCriticalSectionDefine(&INTERSECT_Lock, "IntersectRayClass_GetFirstIntersection");
    MSR_BeginMeasurement(INTERSECT_Measurement);
    hit = INTERSECT_Walk(guard, ray, groups);
    MSR_EndMeasurement(INTERSECT_Measurement);
    if (INTERSECT_LockMade) SYNC_LeaveCriticalSectionDefine(&INTERSECT_Lock, "IntersectRayClass_GetFirstIntersection");
  }
  double point[3], normal[3];
  for (int k = 0; k < 3; k++) {
    // From z = 10 with direction z = -1 and distance 4, the point's z is 6. On a miss the distance
    // is infinite and no component of the point is finite.
    point[k] = ray->Position.v[k] + ray->Direction.v[k] * hit.Distance;
    normal[k] = hit.Normal[k];
  }
  OBJSYS_ObjectIdClass id{};
  // Handle 0 stands for no hit, and the id then stays all zero.
  if (hit.Handle) id = OBJSYS_MakeLocalObjectId(hit.Handle);
  ISP_Expression *answer[4] = {ISP_CreateObject(&id), ISP_CreateDouble(&hit.Distance), ISP_CreateVector3d(point),
                               ISP_CreateVector3d(normal)};
  // Links the four results in answer order; the list written into the call takes only the first
  // and reaches the others through Next.
  for (int k = 0; k < 3; k++)
    if (answer[k]) answer[k]->Next = answer[k + 1];
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), answer[0]);
  return 1;
}

namespace {

uint32_t INTERSECT_Startup() {
  for (float &c : INTERSECT_ZeroNormal) c = 0.0f;
  // Cleanup keeps the lock, so it is created only if no earlier startup managed to, while the
  // measurement is made anew each time.
  if (!INTERSECT_LockMade) INTERSECT_LockMade = SYNC_CreateCriticalSection(&INTERSECT_Lock) != 0;
  INTERSECT_Measurement = MSR_NewMeasurement(nullptr);
  MSR_MeasurementName(INTERSECT_Measurement, "Intersect Ray");
  return 1;
}

// The lock stays: a query on another thread may still be on its way to it.
uint32_t INTERSECT_Cleanup() {
  MSR_DelMeasurement(INTERSECT_Measurement);
  INTERSECT_Measurement = nullptr;
  return 1;
}

}  // namespace

// The Position and TMatrix methods take a binary payload, whereas the script members bound in
// Startup take expressions. A direction that arrives by TMatrix therefore does not pass through
// IntersectRayClass_SetDirection.
MODULE_BEGIN_CLASSES
MODULE_CLASS(IntersectRayClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(IntersectRayClass, "Create", IntersectRayClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(IntersectRayClass, "Remove", IntersectRayClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(IntersectRayClass, "MethodList", IntersectRayClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(IntersectRayClass, "Startup", IntersectRayClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(IntersectRayClass, "TMatrix", IntersectRayClass_TMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(IntersectRayClass, "Position", IntersectRayClass_Position, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language, its value types and the physics
// module's world data.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_IsBasedOn)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_IMPORT(ISP_GetVector3d)
MODULE_IMPORT(ISP_SetVector3d)
MODULE_IMPORT(ISP_GetClass)
MODULE_IMPORT(ISP_SetClass)
MODULE_IMPORT(ISP_SetULongGroup)
MODULE_IMPORT(ISP_CreateObject)
MODULE_IMPORT(ISP_CreateDouble)
MODULE_IMPORT(ISP_CreateVector3d)
MODULE_IMPORT(MSR_NewMeasurement)
MODULE_IMPORT(MSR_BeginMeasurement)
MODULE_IMPORT(MSR_EndMeasurement)
MODULE_IMPORT(PHYSICS_ObjectPtr)
MODULE_IMPORT(PHYSICS_TransformObject)
MODULE_IMPORT(PHYSICS_PrepareObject)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("intrsect", INTERSECT_Startup, nullptr, INTERSECT_Cleanup)
MODULE_PUBLISH_TABLES(INTERSECT_GetModuleTables)
