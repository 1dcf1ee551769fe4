// The "proxy" module: the sphere and box query objects' members and methods, and their listing of the physics objects inside.
#include "modules/proxy/proxy.h"

#include <cmath>
#include <cstddef>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/physics/payload.h"
#include "modules/physics/physics.h"

namespace {

#pragma pack(push, 1)
// "RadiusThresh" and "SpeedThresh": the pad byte, then one float.
struct PROXY_FloatPayload {
  uint8_t Pad;
  float Value;
};
#pragma pack(pop)
// Block payloads are read as raw bytes, so the packing is part of the format: 1 pad byte plus a
// 4-byte float makes 5. With natural alignment Value would move to offset 4, the size would become
// 8, and the float would be read from the wrong bytes.
static_assert(sizeof(PROXY_FloatPayload) == 5);

// What both query objects share: the place, the speed threshold and the class.
struct PROXY_Query {
  // Borrowed from the query object's record, not copied, so a PROXY_Query must not outlive the
  // call it is built for.
  const MTH_Vector3d *Position;
  double SpeedThreshold;
  // Null selects nothing: the answer is then an empty List, not an error.
  const OBJSYS_ClassRecord *TargetClass;
};
// The place test of one object's offset from the query's position.
typedef bool (*PROXY_Inside)(const void *data, const double *d);

// The data pointer must be a sphere's record. The surface counts as inside: an offset of {3, 4, 0}
// has length 5 and passes a RadiusThreshold of 5. A radius of 0 takes only an object exactly at
// the position, and a negative one takes nothing.
bool PROXY_InSphere(const void *data, const double *d) {
  return MTH_LengthVector3d(MTH_Vector3d{{d[0], d[1], d[2]}}) <=
         static_cast<const ProximityBrickClass_Record *>(data)->RadiusThreshold;
}
bool PROXY_InBox(const void *data, const double *d) {
  // Box holds half-lengths along the world axes, since the offset is a plain difference of
  // positions. A Box of {2, 1, 1} spans 4 units in x. The faces are outside, unlike the sphere's
  // surface: an x offset of exactly 2 fails. The default Box of zeros therefore contains nothing,
  // not even an object at the centre.
  const double *h = static_cast<const BoxProximityClass_Record *>(data)->Box.v;
  return std::fabs(d[0]) < h[0] && std::fabs(d[1]) < h[1] && std::fabs(d[2]) < h[2];
}

// The group bits of the call: 1 without an argument, else its first argument's 32 bits. false
// after the message for a first argument that is no Integer.
bool PROXY_Groups(const ISP_Expression *call, const char *function, uint32_t *groups) {
  *groups = 1;
  if (!call->Args) return true;
  // Only the first argument is examined; further ones are ignored. Its bits are then taken from
  // Length as an unsigned mask, so 6 asks for bits 1 and 2, and an explicit 0 matches no object.
  if (!ISP_HasHeadId(call->Args, ISP_IdInteger)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                          "GetObjectList, Integer expected.\n");
    return false;
  }
  *groups = call->Args->Length;
  return true;
}

// The walk under the collidable list's lock, which holds until the answer is complete.
uint32_t PROXY_GetObjectList(ISP_Expression *call, const PROXY_Query &query, PROXY_Inside inside, const void *data,
                             const char *function) {
  uint32_t groups;
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (!list) {
    // The argument is checked even though there is nothing to search, so that a wrong one fails in
    // the same way whether or not the physics list exists.
    if (!PROXY_Groups(call, function, &groups)) return 0;
    ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), nullptr);
    return 1;
  }
  // The guard is a local object, so the early return for a wrong argument gives up the access just
  // as the normal end does.
  MEM_ReadAccessArrayClass<uint32_t> guard(list, function);
  if (!PROXY_Groups(call, function, &groups)) return 0;
  // The variable last addresses the link to be filled next: first itself, then the Next of the
  // newest node. Nodes are thus appended without a special case for the first, and the answer
  // keeps the order of the physics list.
  ISP_Expression *first = nullptr, **last = &first;
  if (query.TargetClass)
    for (uint32_t i = 0; i < guard.GetCount(); i++) {
      const uint32_t handle = guard[i];
      // A handle that yields no physics object is passed over, and the walk goes on.
      const PhysicsClass_Record *object = PHYSICS_ListObject(handle);
      // One shared bit is enough: groups 6 against a Group of 4 gives 4 and passes, against a
      // Group of 1 gives 0 and is skipped.
      if (!object || !(groups & object->Group)) continue;
      if (!OBJSYS_IsBasedOn(object->Interface.Isp.Object.classRecord, query.TargetClass)) continue;
      double d[3];
      // Only the object's Position is measured, not its extent: a large body centred outside the
      // volume is not listed even when part of it reaches in.
      for (int k = 0; k < 3; k++) d[k] = object->Position.v[k] - query.Position->v[k];
      if (!inside(data, d)) continue;
      // The threshold is a minimum and is itself accepted: at the default of 1.0 a resting object
      // is left out, and 0.0 lets it in. Writing the test as a negated >= also rejects a speed
      // that is not a number, which a plain < would let through.
      if (!(MTH_LengthVector3d(object->Velocity) >= query.SpeedThreshold)) continue;
      const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(handle);
      // When no node is created the object is left out and last stays where it was, so the chain
      // remains whole.
      if (ISP_Expression *node = ISP_CreateObject(&id)) {
        *last = node;
        // The new node's Next is not trusted as an end mark; the store after the loop terminates
        // the chain, and also covers the case where nothing was found.
        last = &node->Next;
      }
    }
  *last = nullptr;
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), first);
  return 1;
}

// Binds the members in the object's context, in the table's order, then GetObjectList.
struct PROXY_Member {
  const char *Name;
  // Added to the object's address in PROXY_Bind, so a table may be used only with objects of the
  // record it was written for.
  size_t Offset;
  // Script text rather than a value, which is why the class name in PROXY_CLASS carries its own
  // inner quotes.
  const char *Default;
  ISP_BoundFunction Get, Set;
  ISP_CompiledAccessor CompGet, CompSet;
  // A function, called when an object is bound, so the constant table needs no language call
  // during its own initialisation. Null passes no type.
  const char *(*Type)();
};
// The field's name serves as both the script name and the offset, so renaming a record field also
// renames the member scripts see. The accessors get a bare address: the field must really be an
// MTH_Vector3d here, and a double in PROXY_REAL.
#define PROXY_VECTOR(record, field) \
  {#field, offsetof(record, field), "{ 0.0, 0.0, 0.0 }", ISP_GetVector3d, ISP_SetVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, ISP_CompVector3d}
#define PROXY_REAL(record, field) \
  {#field, offsetof(record, field), "1.0", ISP_GetDouble, ISP_SetDouble, ISP_CompGetDouble, ISP_CompSetDouble, ISP_CompDouble}
#define PROXY_CLASS(record) \
  {"TargetClass", offsetof(record, TargetClass), "\"PhysicsClass\"", ISP_GetClass, ISP_SetClass, ISP_CompGetClass, ISP_CompSetClass, ISP_CompClass}

const PROXY_Member PROXY_SphereMembers[] = {
    PROXY_VECTOR(ProximityBrickClass_Record, Position), PROXY_REAL(ProximityBrickClass_Record, RadiusThreshold),
    PROXY_REAL(ProximityBrickClass_Record, SpeedThreshold), PROXY_CLASS(ProximityBrickClass_Record)};
const PROXY_Member PROXY_BoxMembers[] = {
    PROXY_VECTOR(BoxProximityClass_Record, Position), PROXY_VECTOR(BoxProximityClass_Record, Box),
    PROXY_REAL(BoxProximityClass_Record, SpeedThreshold), PROXY_CLASS(BoxProximityClass_Record)};

void PROXY_Bind(OBJSYS_ObjectRecord *object, const PROXY_Member *members, size_t count, ISP_BoundFunction function) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (size_t i = 0; i < count; i++) {
    const PROXY_Member &m = members[i];
    // The address handed over lies inside the record itself, so script access and the method
    // handlers below work on the same fields that the next GetObjectList reads.
    ISP_DefStrInterface(&self, m.Name, reinterpret_cast<uint8_t *>(object) + m.Offset, m.Default, m.Get, m.Set,
                        m.CompGet, m.CompSet, m.Type ? m.Type() : nullptr);
  }
  // The object is registered as the function's data and comes back as the data argument of
  // PROXIMITY_GetObjectList or BOXPROXY_GetObjectList, which cast it to their own record. The
  // function must therefore match the members' table.
  ISP_DefFunctionInterface(&self, "GetObjectList", function, object, nullptr, nullptr, 0);
}

// The query's position from a matrix's translation, or from three floats.
uint32_t PROXY_TMatrix(MTH_Vector3d *position, OBJSYS_MethodBlock *block, const char *function) {
  // Elements 3, 7 and 11 are the last column of a 4x4 matrix stored by rows. Rotation and scale
  // are ignored, so a box stays aligned with the world axes. A failed read leaves the old position
  // in place.
  PHYSICS_Matrix4fPayload matrix;
  if (!PHYSICS_ReadPayload(block, &matrix, function, "Method block", "TMatrix")) return 0;
  *position = MTH_Vector3d{{matrix.Value[3], matrix.Value[7], matrix.Value[11]}};
  return 1;
}
uint32_t PROXY_Position(MTH_Vector3d *position, OBJSYS_MethodBlock *block, const char *function) {
  PHYSICS_Vector3fPayload values;
  if (!PHYSICS_ReadPayload(block, &values, function, "Method block", "Position")) return 0;
  *position = MTH_Vector3d{{values.Value[0], values.Value[1], values.Value[2]}};
  return 1;
}
// The float is widened to the record's double and stored as sent, negative values included. The
// target changes only after a successful read.
uint32_t PROXY_Float(double *value, OBJSYS_MethodBlock *block, const char *function, const char *method) {
  PROXY_FloatPayload payload;
  if (!PHYSICS_ReadPayload(block, &payload, function, "Method block", method)) return 0;
  *value = payload.Value;
  return 1;
}

// The cast relies on the object record being the first part of the class's record, so that both
// have the same address.
ProximityBrickClass_Record *PROXY_Sphere(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<ProximityBrickClass_Record *>(object);
}
BoxProximityClass_Record *PROXY_Box(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<BoxProximityClass_Record *>(object);
}

}  // namespace

OBJSYS_DEFINE_FAMILY(ProximityBrickClass, ProximityBrickClass_Record)
OBJSYS_DEFINE_FAMILY(BoxProximityClass, BoxProximityClass_Record)

OBJSYS_HANDLER(ProximityBrickClass_Startup) {
  // The parent's Startup runs before this class binds its members; its result is not examined, and
  // a class without a parent goes straight to the binding.
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  // The count comes from the table's size, so a row added to the table is bound without a change
  // here.
  PROXY_Bind(object, PROXY_SphereMembers, sizeof PROXY_SphereMembers / sizeof PROXY_SphereMembers[0],
             PROXIMITY_GetObjectList);
  return 1;
}
OBJSYS_HANDLER(BoxProximityClass_Startup) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  PROXY_Bind(object, PROXY_BoxMembers, sizeof PROXY_BoxMembers / sizeof PROXY_BoxMembers[0], BOXPROXY_GetObjectList);
  return 1;
}

// Writes the same field as "Position" does, so whichever of the two arrives last decides the
// place.
OBJSYS_HANDLER(ProximityBrickClass_TMatrix) {
  (void)source, (void)classRecord;
  return PROXY_TMatrix(&PROXY_Sphere(object)->Position, block, "ProximityBrickClass_TMatrix");
}
OBJSYS_HANDLER(BoxProximityClass_TMatrix) {
  (void)source, (void)classRecord;
  return PROXY_TMatrix(&PROXY_Box(object)->Position, block, "BoxProximityClass_TMatrix");
}
OBJSYS_HANDLER(ProximityBrickClass_Position) {
  (void)source, (void)classRecord;
  return PROXY_Position(&PROXY_Sphere(object)->Position, block, "ProximityBrickClass_Position");
}
OBJSYS_HANDLER(BoxProximityClass_Position) {
  (void)source, (void)classRecord;
  return PROXY_Position(&PROXY_Box(object)->Position, block, "BoxProximityClass_Position");
}
OBJSYS_HANDLER(ProximityBrickClass_RadiusThresh) {
  (void)source, (void)classRecord;
  return PROXY_Float(&PROXY_Sphere(object)->RadiusThreshold, block, "ProximityBrickClass_RadiusThresh",
                     "RadiusThresh");
}
OBJSYS_HANDLER(ProximityBrickClass_SpeedThresh) {
  (void)source, (void)classRecord;
  return PROXY_Float(&PROXY_Sphere(object)->SpeedThreshold, block, "ProximityBrickClass_SpeedThresh", "SpeedThresh");
}

uint32_t PROXIMITY_GetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  (void)context, (void)depth;
  const ProximityBrickClass_Record *sphere = static_cast<const ProximityBrickClass_Record *>(data);
  // The threshold and the class are taken at the moment of the call. The place test and the data
  // pointer must belong together, because PROXY_InSphere casts the pointer without checking it.
  return PROXY_GetObjectList(call, {&sphere->Position, sphere->SpeedThreshold, sphere->TargetClass}, PROXY_InSphere,
                             sphere, "PROXIMITY_GetObjectList");
}
uint32_t BOXPROXY_GetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  (void)context, (void)depth;
  const BoxProximityClass_Record *box = static_cast<const BoxProximityClass_Record *>(data);
  return PROXY_GetObjectList(call, {&box->Position, box->SpeedThreshold, box->TargetClass}, PROXY_InBox, box,
                             "BOXPROXY_GetObjectList");
}

namespace {

// The module keeps no state of its own: everything lives in the query objects' records, so start
// and end have only success to report.
uint32_t PROXY_Startup() { return 1; }
uint32_t PROXY_Cleanup() { return 1; }

}  // namespace

// The parent named for a class is the one its Startup handler calls. GetObjectList is absent from
// the methods because it is a script function, bound to each object by PROXY_Bind.
MODULE_BEGIN_CLASSES
MODULE_CLASS(ProximityBrickClass, "IspInterfaceClass")
MODULE_CLASS(BoxProximityClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(ProximityBrickClass, "Create", ProximityBrickClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "Remove", ProximityBrickClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "MethodList", ProximityBrickClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ProximityBrickClass, "Startup", ProximityBrickClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "TMatrix", ProximityBrickClass_TMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "Position", ProximityBrickClass_Position, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "RadiusThresh", ProximityBrickClass_RadiusThresh, OBJSYS_LevelSystem)
MODULE_METHOD(ProximityBrickClass, "SpeedThresh", ProximityBrickClass_SpeedThresh, OBJSYS_LevelSystem)
MODULE_METHOD(BoxProximityClass, "Create", BoxProximityClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(BoxProximityClass, "Remove", BoxProximityClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(BoxProximityClass, "MethodList", BoxProximityClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(BoxProximityClass, "Startup", BoxProximityClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(BoxProximityClass, "TMatrix", BoxProximityClass_TMatrix, OBJSYS_LevelSystem)
MODULE_METHOD(BoxProximityClass, "Position", BoxProximityClass_Position, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language, its value types and the physics
// module's list.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_IsBasedOn)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_IMPORT(ISP_GetVector3d)
MODULE_IMPORT(ISP_SetVector3d)
MODULE_IMPORT(ISP_GetDouble)
MODULE_IMPORT(ISP_SetDouble)
MODULE_IMPORT(ISP_GetClass)
MODULE_IMPORT(ISP_SetClass)
MODULE_IMPORT(ISP_CreateObject)
MODULE_IMPORT(PHYSICS_ObjectPtr)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("proxy", PROXY_Startup, nullptr, PROXY_Cleanup)
MODULE_PUBLISH_TABLES(PROXY_GetModuleTables)
