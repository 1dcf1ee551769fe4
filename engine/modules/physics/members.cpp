// The data members of PhysicsClass with their defaults, the setters that do more than store, the move and the volume.
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/physics/mrmfile/mrmfile.h"
#include "modules/physics/physics_internal.h"
#include "modules/vr/server/server.h"

namespace {

// The object whose member the data word (the object's record plus the member's offset) is.
template <size_t Offset>
PhysicsClass_Record *PHYSICS_MemberObject(void *value) {
  return reinterpret_cast<PhysicsClass_Record *>(static_cast<uint8_t *>(value) - Offset);
}
#define PHYSICS_OWNER(value, field) PHYSICS_MemberObject<offsetof(PhysicsClass_Record, field)>(value)

// A typed setter that converts into a copy of the field first, so that a refused value leaves the
// whole field as it was (the converters write the elements they have checked).
template <ISP_BoundFunction Set, size_t Size>
uint32_t PHYSICS_SetWhole(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  alignas(8) uint8_t staged[Size];
  std::memcpy(staged, value, Size);
  if (!Set(call, context, depth, staged)) return 0;
  std::memcpy(value, staged, Size);
  return 1;
}
constexpr ISP_BoundFunction SetVector3d = PHYSICS_SetVector3d;
constexpr ISP_BoundFunction SetMatrix3d = PHYSICS_SetMatrix3d;
constexpr ISP_BoundFunction SetGroup = PHYSICS_SetWhole<ISP_SetULongGroup, sizeof(uint32_t)>;
constexpr ISP_BoundFunction SetObject = PHYSICS_SetWhole<ISP_SetObject, sizeof(OBJSYS_ObjectIdClass)>;

// SetPosition: the pose moves like every other change of it.
uint32_t PHYSICS_SetPosition(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!SetVector3d(call, context, depth, value)) return 0;
  PHYSICS_PoseChanged(PHYSICS_OWNER(value, Position));
  return 1;
}

// SetCulling: the object leaves or joins the collidable list under the list's lock, and an
// object that is un-culled starts its time afresh. The value is tried on a copy of the call
// first: when the list cannot grow, the object stays culled and the call stays as it was.
uint32_t PHYSICS_SetCulling(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  ISP_Expression *trial = ISP_DupExpressionDefine(call);
  if (!trial) return 0;
  uint8_t culling = 0;
  const uint32_t converted = ISP_SetBoolean(trial, context, depth, &culling);
  ISP_FreeExpressionDefine(trial);
  if (!converted) return 0;
  PhysicsClass_Record *object = PHYSICS_OWNER(value, Culling);
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (!list) return 0;
  MEM_WriteAccessArrayClass<uint32_t> guard(list, "SetCulling");
  if (culling) {
    if (!object->Culling) PHYSICS_RemoveFromList(object);
  } else {
    if (object->Culling && !PHYSICS_AddToList(object)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "SetCulling, Failed to add the object to the collidable list.\n");
      return 0;
    }
    object->LastTime = PHYSICS_Now();
  }
  object->Culling = culling;
  return ISP_SetBoolean(call, context, depth, &object->Culling);
}

// SetPhysicalMesh: a name that is not empty loads its mesh; the volume follows what the object
// holds afterwards, a new mesh or the one it kept.
uint32_t PHYSICS_SetPhysicalMesh(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  PhysicsClass_Record *object = PHYSICS_OWNER(value, PhysicalMesh);
  if (!object->PhysicalMesh || !object->PhysicalMesh[0]) return 1;
  if (PHYSICS_LoadMeshFile(object, object->PhysicalMesh)) PHYSICS_PoseChanged(object);
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (!list) return 1;
  MEM_ReadAccessArrayClass<uint32_t> guard(list, "SetPhysicalMesh");
  object->Volume = PHYSICS_ComputeVolume(object);
  return 1;
}

#define PHYSICS_FIELD(field) (uint32_t) offsetof(PhysicsClass_Record, field)
#define PHYSICS_VECTOR(name, set, text)                                                                                 \
  {                                                                                                                     \
#name, PHYSICS_FIELD(name), ISP_GetVector3d, set, text, ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, \
        false                                                                                                           \
  }
#define PHYSICS_REAL(name, text)                                                                       \
  {                                                                                                    \
#name, PHYSICS_FIELD(name), ISP_GetDouble, ISP_SetDouble, text, ISP_CompDouble, ISP_CompGetDouble, \
        ISP_CompSetDouble, false                                                                       \
  }

const char PHYSICS_Origin[] = "{0.0, 0.0, 0.0}";
// Rigid bodies replace the setters of Velocity and AngularVelocity, which set their momenta too.
const PHYSICS_Member PHYSICS_Members[] = {
    PHYSICS_VECTOR(Position, PHYSICS_SetPosition, PHYSICS_Origin),
    {"Velocity", PHYSICS_FIELD(Velocity), ISP_GetVector3d, SetVector3d, PHYSICS_Origin, ISP_CompVector3d,
     ISP_CompGetVector3d, ISP_CompSetVector3d, true},
    {"Attitude", PHYSICS_FIELD(Attitude), ISP_GetMatrix3d, SetMatrix3d,
     "{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}", ISP_CompMatrix3d, ISP_CompGetMatrix3d, ISP_CompSetMatrix3d,
     false},
    {"AngularVelocity", PHYSICS_FIELD(AngularVelocity), ISP_GetVector3d, SetVector3d, PHYSICS_Origin,
     ISP_CompVector3d, ISP_CompGetVector3d, ISP_CompSetVector3d, true},
    {"Culling", PHYSICS_FIELD(Culling), ISP_GetBoolean, PHYSICS_SetCulling, "False", nullptr, nullptr, nullptr, false},
    {"Response", PHYSICS_FIELD(Response), ISP_GetBoolean, ISP_SetBoolean, "True", ISP_CompBoolean, ISP_CompGetBoolean,
     ISP_CompSetBoolean, false},
    {"Group", PHYSICS_FIELD(Group), ISP_GetULongGroup, SetGroup, "{1}", nullptr, nullptr, nullptr, false},
    {"Spin", PHYSICS_FIELD(Spin), ISP_GetULongGroup, SetGroup, "{}", nullptr, nullptr, nullptr, false},
    PHYSICS_REAL(Radius, "1.0"),
    PHYSICS_VECTOR(Center, SetVector3d, PHYSICS_Origin),
    PHYSICS_VECTOR(Box, SetVector3d, PHYSICS_Origin),
    PHYSICS_REAL(BounceCoefficient, "1.0"),
    PHYSICS_REAL(FrictionCoefficient, "0.0"),
    PHYSICS_REAL(SafetyFactor, "1.1"),
    {"TargetObject", PHYSICS_FIELD(TargetObject), ISP_GetObject, SetObject, "InvalidObject", nullptr, nullptr, nullptr,
     false},
    {"PhysicalMesh", PHYSICS_FIELD(PhysicalMesh), ISP_GetDynString, PHYSICS_SetPhysicalMesh, "\"\"", nullptr, nullptr,
     nullptr, false},
    {"Volume", PHYSICS_FIELD(Volume), ISP_GetDouble, nullptr, nullptr, ISP_CompDouble, ISP_CompGetDouble, nullptr, false},
};

}  // namespace

uint64_t PHYSICS_Now() {
  uint64_t now = 0;
  SRV_GetTimeStamp(&now);
  return now;
}

double PHYSICS_FrameTimeStep(PhysicsClass_Record *object) {
  if (!object->Stepped) {
    const uint64_t now = PHYSICS_Now();
    object->TimeStep = (double)(int64_t)(now - object->LastTime) * 0.000001;
    object->LastTime = now;
    object->Stepped = 1;
  }
  return object->TimeStep;
}

uint32_t PHYSICS_SetVector3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  return PHYSICS_SetWhole<ISP_SetVector3d, sizeof(MTH_Vector3d)>(call, context, depth, value);
}
uint32_t PHYSICS_SetMatrix3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  return PHYSICS_SetWhole<ISP_SetMatrix3d, sizeof(MTH_Matrix3d)>(call, context, depth, value);
}

void PHYSICS_DeclareTable(const char *className, const PHYSICS_Member *members, uint32_t count, bool late) {
  for (uint32_t i = 0; i < count; i++) {
    const PHYSICS_Member &m = members[i];
    const char *type = m.Type ? m.Type() : nullptr;
    if (m.Get && !late)
      ISP_DefStrDataMethod(className, (std::string("Get") + m.Name).c_str(), m.Offset, m.Get, nullptr, type,
                           m.CompGet);
    if (m.Set && late == m.Overridden)
      ISP_DefStrDataMethod(className, (std::string("Set") + m.Name).c_str(), m.Offset, m.Set, m.Default, type,
                           m.CompSet);
  }
}

// The derived classes' tables are made from PhysicsClass's while it lacks the setters they
// replace; those follow for PhysicsClass alone.
void PHYSICS_DeclareMembers() {
  const uint32_t count = (uint32_t)(sizeof PHYSICS_Members / sizeof PHYSICS_Members[0]);
  PHYSICS_DeclareTable("PhysicsClass", PHYSICS_Members, count, false);
  RIGIDBODY_DeclareMembers();
  PHYSICS_DeclareTable("PhysicsClass", PHYSICS_Members, count, true);
}

void PHYSICS_PoseChanged(PhysicsClass_Record *object) {
  object->Moved = 1;
  object->WorldDataValid = 0;
}

uint32_t PHYSICS_MoveObject(PhysicsClass_Record *object, const float position[3]) {
  const uint64_t now = PHYSICS_Now();
  // Signed, so that a clock that went back (a new server root) derives no velocity.
  const double dt = (double)(int64_t)(now - object->LastTime) * 0.000001;
  object->LastTime = now;
  object->TimeStep = dt;
  if (dt > 0.0) {
    const double rate = 1.0 / dt;
    for (int i = 0; i < 3; i++) object->Velocity.v[i] = ((double)position[i] - object->Position.v[i]) * rate;
  }
  for (int i = 0; i < 3; i++) object->Position.v[i] = position[i];
  return 1;
}

uint32_t PHYSICS_FreeMesh(PhysicsClass_Record *object) {
  if (object->Faces) MEM_FreeMem(&object->Faces);
  if (object->WorldVertices) MEM_FreeMem(&object->WorldVertices);
  if (object->Vertices) MEM_FreeMem(&object->Vertices);
  object->Faces = nullptr;
  object->WorldVertices = object->Vertices = nullptr;
  object->FaceCount = object->VertexCount = 0;
  return 1;
}

double PHYSICS_ComputeVolume(const PhysicsClass_Record *object) {
  double sum = 0.0;
  for (uint32_t f = 0; f < object->FaceCount; f++) {
    const PHYSICS_Face &face = object->Faces[f];
    const float *v0 = face.Vertex[0], *v1 = face.Vertex[1], *v2 = face.Vertex[2];
    const float a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const float b[3] = {v2[0] - v1[0], v2[1] - v1[1], v2[2] - v1[2]};
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float term = c[0] * v0[0] + c[1] * v0[1] + c[2] * v0[2];
    sum += term;
  }
  return (1.0 / 6.0) * sum;
}
