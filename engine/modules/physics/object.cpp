// PhysicsClass and PhysicsControlClass: the physics object's lifecycle and methods, and the collision switch's binding.
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/math/mth.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/physics/payload.h"
#include "modules/physics/physics_internal.h"
#include "modules/shell/shell.h"
#include "modules/vr/server/server.h"

namespace {

// Implements the physics object as a set of method handlers that read a payload from a block,
// change or read the record, and reply through PHYSICS_Answer. The record keeps position, attitude
// and velocities in doubles, while the position, matrix and velocity blocks carry floats, so
// values are converted at that border. Handlers that set the pose end in PHYSICS_PoseChanged.
// TMFrom and VelocityFrom ask another object synchronously and send the answers to this object as
// ordinary methods. Startup and Cleanup frame all this, with Culling at 1 while the object is not
// in the collidable list.
PhysicsClass_Record *PHYSICS_Record(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<PhysicsClass_Record *>(object);
}
OBJSYS_ObjectIdClass PHYSICS_SelfId(const OBJSYS_ObjectRecord *object) {
  return OBJSYS_MakeLocalObjectId(object->handle);
}

// The payload of a method block, or 0 after the refusal naming the handler.
template <class Payload>
uint32_t PHYSICS_ReadMethod(const OBJSYS_MethodBlock *block, Payload *payload, const char *method) {
  const std::string function = std::string("PhysicsClass_") + method;
  return PHYSICS_ReadPayload(block, payload, function.c_str(), "Method block", method);
}

// Widening a float to double is exact; the way back in PHYSICS_Narrow rounds, so a velocity that
// is set and then asked for returns the same floats.
void PHYSICS_Widen(double *to, const float *from, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) to[i] = from[i];
}
void PHYSICS_Narrow(float *to, const double *from, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) to[i] = (float)from[i];
}

// The object's pose as a row-major 4x4 matrix: rows 0 to 2 the attitude's with the position's
// component, row 3 (0, 0, 0, 1).
void PHYSICS_PoseMatrix(const PhysicsClass_Record *record, float matrix[16]) {
  // The translation sits in column 3: position (1, 2, 3) lands in matrix[3], matrix[7] and
  // matrix[11], the elements PHYSICS_SetPose reads back.
  PHYSICS_MakeTMatrix(matrix, record->Attitude, record->Position);
  matrix[12] = matrix[13] = matrix[14] = 0.0f;
  matrix[15] = 1.0f;
}

// Takes the pose from a row-major 4x4 matrix; its fourth row has no effect.
void PHYSICS_SetPose(PhysicsClass_Record *record, const float matrix[16]) {
  for (int r = 0; r < 3; r++) {
    record->Position.v[r] = matrix[4 * r + 3];
    for (int c = 0; c < 3; c++) record->Attitude.m[3 * r + c] = matrix[4 * r + c];
  }
  // Called once, after position and attitude are both in place, so that it does not work on a
  // half-changed pose.
  PHYSICS_PoseChanged(record);
}

// A synchronous call of an argument-less method on the target with this object as the caller;
// its answer's payload when it came and holds the record, else 0 (reported when too short).
template <class Payload>
uint32_t PHYSICS_Ask(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *target, const char *method,
                     const char *function, Payload *payload) {
  OBJSYS_EmptyBlock request(method);
  OBJSYS_ObjectIdClass self = PHYSICS_SelfId(object);
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_CallMethodSyncId(target, &self, &request, &answer);
  // No answer is a quiet 0: the callers give up without a message from here.
  if (!answer) return 0;
  const uint32_t read = PHYSICS_ReadPayload(answer, payload, function, "Answer", method);
  // The payload has been copied out by now, so the block can be released whether or not the read
  // succeeded.
  OBJSYS_ReleaseBlock(answer);
  return read;
}

// Sends the payload to this object itself as the method; it runs at once.
template <class Payload>
uint32_t PHYSICS_SendSelf(OBJSYS_ObjectRecord *object, const char *method, const Payload &payload) {
  // The block lives on this stack frame, which is enough only because the method runs before the
  // call returns.
  PHYSICS_PayloadBlock<Payload> block;
  OBJSYS_InitSizedBlock(&block.Header, method, sizeof(block));
  block.Data = payload;
  OBJSYS_ObjectIdClass self = PHYSICS_SelfId(object);
  return OBJSYS_CallMethodAsyncId(&self, &self, &block.Header);
}

// The object named by the text argument of TMFrom or VelocityFrom, through the shell.
uint32_t PHYSICS_PathArgument(const OBJSYS_MethodBlock *block, const char *function, OBJSYS_ObjectIdClass *id) {
  const char *path = OBJSYS_GetBlockString(block);
  if (!path) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                          (std::string(function) + ", Text argument does not end inside the method block.\n").c_str());
    return 0;
  }
  return SHL_GetObjectDefine(id, path);
}

uint32_t PHYSICS_AnswerVector(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                              const char *method, const MTH_Vector3d &value) {
  PHYSICS_Vector3fPayload payload{};
  float values[3];
  PHYSICS_Narrow(values, value.v, 3);
  std::memcpy(payload.Value, values, sizeof values);
  return PHYSICS_Answer(object, source, block, method, &payload, sizeof payload);
}

}  // namespace

// On a payload that is too short the value stays as it was, so a refused "Velocity" does not
// disturb the record.
uint32_t PHYSICS_ReadVectorMethod(const OBJSYS_MethodBlock *block, const char *className, const char *method,
                                  MTH_Vector3d *value) {
  PHYSICS_Vector3fPayload payload;
  const std::string function = std::string(className) + "_" + method;
  if (!PHYSICS_ReadPayload(block, &payload, function.c_str(), "Method block", method)) return 0;
  float values[3];
  std::memcpy(values, payload.Value, sizeof values);
  PHYSICS_Widen(value->v, values, 3);
  return 1;
}

uint32_t PHYSICS_ReadPayloadDefine(const OBJSYS_MethodBlock *block, void *payload, uint32_t size, const char *function,
                                   const char *kind, const char *method) {
  // A longer payload is accepted and its tail ignored; only a shorter one is refused. If 12 bytes
  // are wanted, 16 pass and 8 give the message with both numbers.
  if (block->length >= size) {
    std::memcpy(payload, OBJSYS_GetBlockPayload(block), size);
    return 1;
  }
  GUI_StringClass text;
  text.AddString(function).AddString(", ").AddString(kind).AddString(" \"").AddString(method);
  text.AddString("\" refused: its payload of ").AddUnsigned(block->length).AddString(" bytes is shorter than ");
  text.AddUnsigned(size).AddString(".\n");
  // The built text may be null, in which case a fixed message takes its place.
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                        text.GetData() ? text.GetData() : "Method block refused.\n");
  return 0;
}

uint32_t PHYSICS_Answer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                        const char *method, const void *payload, uint32_t size) {
  // A request marked async with a sync id of 0 expects no answer, so nothing is sent and that
  // counts as success.
  if ((request->flags & OBJSYS_BlockAsync) && request->syncId == 0) return 1;
  // The answer is built on the stack, aligned to 8 because a block header is laid over the bytes.
  // PHYSICS_CollisionPayload sets the largest payload; a bigger one returns 0 without a message.
  struct alignas(8) {
    uint8_t Bytes[OBJSYS_BlockHeaderSize + sizeof(PHYSICS_CollisionPayload)];
  } storage = {};
  if (size > sizeof(PHYSICS_CollisionPayload)) return 0;
  OBJSYS_MethodBlock *answer = reinterpret_cast<OBJSYS_MethodBlock *>(storage.Bytes);
  OBJSYS_InitBlock(answer, method, OBJSYS_BlockHeaderSize + size, 0, 1, OBJSYS_LevelSystem);
  // The answer carries the sync id of its request, which ties the two together.
  answer->syncId = request->syncId;
  std::memcpy(OBJSYS_GetBlockPayload(answer), payload, size);
  // The request is marked before the source is looked at, so the mark is set even when there is no
  // valid object to send the answer to.
  request->flags |= OBJSYS_BlockAsync;
  if (!source || !OBJSYS_IsObjectIdValid(*source)) return 1;
  OBJSYS_ObjectIdClass from = PHYSICS_SelfId(object), to = *source;
  if (OBJSYS_CallMethodAsyncId(&to, &from, answer)) return 1;
  const std::string function = std::string("PhysicsClass_") + method;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function.c_str(), ERR_Error, ERR_Administrator,
                        (function + ", Failed to call response method.\n").c_str());
  return 0;
}

PHYSICS_DEFINE_FAMILY(PhysicsClass, PhysicsClass_Record)

PHYSICS_HANDLER(PhysicsClass_Startup) {
  // The parent class starts first; the fields of this class are set on top of what it leaves.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  PhysicsClass_Record *record = PHYSICS_Record(object);
  PHYSICS_ObjectStarted();
  // The object starts outside the list. Cleanup relies on this value: it removes the object from
  // the list only while Culling is 0.
  record->Culling = 1;
  record->LastTime = PHYSICS_Now();
  record->TimeStep = 0.0;
  record->Stepped = 0;
  record->PhysicalMesh = nullptr;
  record->VertexCount = 0;
  // The null pointers matter to PHYSICS_LoadMesh, which frees the object's previous mesh even when
  // it installs the first one.
  record->Vertices = record->WorldVertices = nullptr;
  record->FaceCount = 0;
  record->Faces = nullptr;
  record->Moved = 0;
  record->WorldDataValid = 0;
  record->TargetObject = OBJSYS_ClearObjectId();
  record->Volume = 0.0;
  ISP_StartupObject(object, "PhysicsClass");
  // Comes last, when every field set above has its starting value.
  PHYSICS_RefreshObject(record);
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_Cleanup) {
  PhysicsClass_Record *record = PHYSICS_Record(object);
  if (PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr) {
    // The object leaves the list under the write lock, and its mesh is freed only afterwards. In
    // the other order a reader of the list could still follow the faces into freed memory.
    MEM_WriteAccessArrayClass<uint32_t> guard(list, "PhysicsClass_Cleanup");
    if (!record->Culling) PHYSICS_RemoveFromList(record);
    record->Culling = 1;
  }
  PHYSICS_FreeMesh(record);
  if (record->PhysicalMesh) MEM_FreeMem(&record->PhysicalMesh);
  record->PhysicalMesh = nullptr;
  // The parent's cleanup runs after this class has released its own data, the reverse of Startup.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  PHYSICS_ObjectCleaned();
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_Position) {
  (void)source, (void)classRecord;
  PHYSICS_Vector3fPayload payload;
  if (!PHYSICS_ReadMethod(block, &payload, "Position")) return 0;
  PhysicsClass_Record *record = PHYSICS_Record(object);
  float position[3];
  std::memcpy(position, payload.Value, sizeof position);
  // The position goes through PHYSICS_MoveObject rather than straight into the record, unlike in
  // PHYSICS_SetPose, and the pose change is announced afterwards.
  PHYSICS_MoveObject(record, position);
  PHYSICS_PoseChanged(record);
  return 1;
}

// Accepts the method without reading the block: a force has no effect on a plain physics object.
PHYSICS_HANDLER(PhysicsClass_Force) {
  (void)object, (void)source, (void)classRecord, (void)block;
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_Attitude) {
  (void)source, (void)classRecord;
  PHYSICS_Matrix3fPayload payload;
  if (!PHYSICS_ReadMethod(block, &payload, "Attitude")) return 0;
  PhysicsClass_Record *record = PHYSICS_Record(object);
  float attitude[9];
  std::memcpy(attitude, payload.Value, sizeof attitude);
  // Nine row-major elements replace the whole attitude as they come; nothing here checks that they
  // form a rotation.
  PHYSICS_Widen(record->Attitude.m, attitude, 9);
  PHYSICS_PoseChanged(record);
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_TMatrix) {
  (void)source, (void)classRecord;
  PHYSICS_Matrix4fPayload payload;
  if (!PHYSICS_ReadMethod(block, &payload, "TMatrix")) return 0;
  float matrix[16];
  std::memcpy(matrix, payload.Value, sizeof matrix);
  PHYSICS_SetPose(PHYSICS_Record(object), matrix);
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_GetTMatrix) {
  (void)classRecord;
  PHYSICS_Matrix4fPayload payload{};
  float matrix[16];
  PHYSICS_PoseMatrix(PHYSICS_Record(object), matrix);
  std::memcpy(payload.Value, matrix, sizeof matrix);
  return PHYSICS_Answer(object, source, block, "GetTMatrix", &payload, sizeof payload);
}

// The parent transformation applied after the object's own pose: R = P x T in single precision.
PHYSICS_HANDLER(PhysicsClass_InheritTM) {
  (void)source, (void)classRecord;
  PHYSICS_Matrix4fPayload payload;
  if (!PHYSICS_ReadMethod(block, &payload, "InheritTM")) return 0;
  PhysicsClass_Record *record = PHYSICS_Record(object);
  float own[16], result[16], parent[16];
  PHYSICS_PoseMatrix(record, own);
  // The parent matrix is used with all four rows, but PHYSICS_SetPose drops the last row of the
  // result.
  std::memcpy(parent, payload.Value, sizeof parent);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      // Row r of the parent times column c of the own pose. For r = 0, c = 3 that is parent[0] *
      // own[3] + parent[1] * own[7] + parent[2] * own[11] + parent[3] * 1: the own position turned
      // by the parent, then shifted by it.
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += parent[4 * r + k] * own[4 * k + c];
      result[4 * r + c] = sum;
    }
  PHYSICS_SetPose(record, result);
  return 1;
}

// Takes the other object's pose as a parent transformation: the pose this object has now acts as
// its offset in the other's frame. Calling it twice therefore applies that transformation twice.
PHYSICS_HANDLER(PhysicsClass_TMFrom) {
  (void)source, (void)classRecord;
  OBJSYS_ObjectIdClass other = OBJSYS_ClearObjectId();
  if (!PHYSICS_PathArgument(block, "PhysicsClass_TMFrom", &other)) return 0;
  PHYSICS_Matrix4fPayload matrix;
  if (!PHYSICS_Ask(object, &other, "GetTMatrix", "PhysicsClass_TMFrom", &matrix)) return 0;
  // Sent as a method instead of calling the handler directly, so that a class with its own
  // "InheritTM" handler gets it. The result is not looked at: 1 means only that the matrix was
  // obtained.
  PHYSICS_SendSelf(object, "InheritTM", matrix);
  return 1;
}

PHYSICS_HANDLER(PhysicsClass_Velocity) {
  (void)source, (void)classRecord;
  // Only the velocity field changes; the pose is untouched, so PHYSICS_PoseChanged is not called.
  return PHYSICS_ReadVectorMethod(block, "PhysicsClass", "Velocity", &PHYSICS_Record(object)->Velocity);
}

PHYSICS_HANDLER(PhysicsClass_AngularVel) {
  (void)source, (void)classRecord;
  return PHYSICS_ReadVectorMethod(block, "PhysicsClass", "AngularVel", &PHYSICS_Record(object)->AngularVelocity);
}

PHYSICS_HANDLER(PhysicsClass_GetVelocity) {
  (void)classRecord;
  return PHYSICS_AnswerVector(object, source, block, "GetVelocity", PHYSICS_Record(object)->Velocity);
}

PHYSICS_HANDLER(PhysicsClass_GetAngularVel) {
  (void)classRecord;
  return PHYSICS_AnswerVector(object, source, block, "GetAngularVel", PHYSICS_Record(object)->AngularVelocity);
}

// The other object's velocities reach this object's own "Velocity" and "AngularVel" handlers (a
// rigid body's set its momenta too); a missing second answer leaves the velocity taken over.
PHYSICS_HANDLER(PhysicsClass_VelocityFrom) {
  (void)source, (void)classRecord;
  OBJSYS_ObjectIdClass other = OBJSYS_ClearObjectId();
  if (!PHYSICS_PathArgument(block, "PhysicsClass_VelocityFrom", &other)) return 0;
  PHYSICS_Vector3fPayload velocity;
  if (!PHYSICS_Ask(object, &other, "GetVelocity", "PhysicsClass_VelocityFrom", &velocity)) return 0;
  // The same payload variable serves both questions, so this velocity has to be sent before the
  // next answer overwrites it.
  PHYSICS_SendSelf(object, "Velocity", velocity);
  if (!PHYSICS_Ask(object, &other, "GetAngularVel", "PhysicsClass_VelocityFrom", &velocity)) return 0;
  PHYSICS_SendSelf(object, "AngularVel", velocity);
  return 1;
}

// A plain physics object is immovable: its mass is infinite wherever it is struck.
PHYSICS_HANDLER(PhysicsClass_GetCollData) {
  (void)classRecord;
  PHYSICS_CollDataAnswerPayload payload{};
  payload.Mass = MTH_Infinity;
  const MTH_Vector3d &velocity = PHYSICS_Record(object)->Velocity;
  // Copied byte for byte from the record's doubles, so the payload's field must hold doubles too,
  // unlike the floats that GetVelocity answers.
  std::memcpy(payload.Velocity, velocity.v, sizeof payload.Velocity);
  return PHYSICS_Answer(object, source, block, "GetCollData", &payload, sizeof payload);
}

// The script hook: Collision[object, point, impulse] evaluated in the object's context, the
// caller being the other body of the contact.
PHYSICS_HANDLER(PhysicsClass_Collision) {
  (void)classRecord;
  PHYSICS_CollisionPayload payload;
  if (!PHYSICS_ReadMethod(block, &payload, "Collision")) return 0;
  PhysicsClass_Record *record = PHYSICS_Record(object);
  // An object outside the collidable list should not be struck; the call is reported and then
  // treated as handled, without running the script.
  if (record->Culling) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "This warning should never occur.\n");
    return 1;
  }
  // Without a template there is no hook to run, which is a success and not an error.
  if (!PHYSICS_State.CollisionTemplate) return 1;
  // Each call works on its own copy, because the arguments are appended to it and it is freed
  // after evaluation; the shared template stays unchanged for the next contact.
  ISP_Expression *call = ISP_DupExpressionDefine(PHYSICS_State.CollisionTemplate);
  if (!call) return 0;
  // A missing source becomes the cleared id, so the script still gets an object argument.
  const OBJSYS_ObjectIdClass other = source ? *source : OBJSYS_ClearObjectId();
  double point[3], impulse[3];
  std::memcpy(point, payload.Point, sizeof point);
  std::memcpy(impulse, payload.Impulse, sizeof impulse);
  for (ISP_Expression *argument : {ISP_CreateObject(&other), ISP_CreateVector3d(point), ISP_CreateVector3d(impulse)})
    if (argument) ISP_AppendSubExpression(call, argument);
  OBJSYS_ObjectIdClass self = PHYSICS_SelfId(object);
  // The value of the script has no effect on the return value: the handler returns 1 whatever it
  // evaluates to.
  ISP_Evaluate(call, &self);
  ISP_FreeExpressionDefine(call);
  return 1;
}

PHYSICS_DEFINE_FAMILY(PhysicsControlClass, IspInterfaceClass_Record)

// Every control object binds the one switch; binding it sets it to its default, True.
PHYSICS_HANDLER(PhysicsControlClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = PHYSICS_SelfId(object);
  // The switch is one global variable and not a field of the object, so a control object started
  // after a script has set it to False puts it back to True for every user of the switch.
  ISP_DefStrInterface(&self, "Collision", &PHYSICS_CollisionSwitch, "True", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  return 1;
}
