// TrackerClass: its members, start-up and clean-up, the orbit step around the target and the look-at frames it sends to its sources.
#include "modules/ships/ship/tracker/tracker.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/isp.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isputil/isputil.h"
#include "modules/math/matrix.h"
#include "modules/math/scalar.h"
#include "modules/math/transform.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/payload.h"
#include "modules/ships/ships_internal.h"
#include "modules/vr/server/server.h"

namespace {

// Carries a point on a spherical orbit around a target object and sends up to four source objects
// a frame that looks from that point at the target. The setters validate script expressions before
// they change the record, and store the evaluation level that later marks the outgoing messages.
// Each update asks the target for its matrix, advances and limits the orbit, smooths the position
// and then sends the frames. Start-up sets the time stamp and ids that the first update relies on.
// Calls to other objects can delete the tracker, so its handle is checked after them.
TrackerClass_Record *SHIP_Tracker(OBJSYS_ObjectRecord *object) { return reinterpret_cast<TrackerClass_Record *>(object); }

// The field's own name becomes the member's name in scripts, so renaming a record field changes
// what scripts must write.
#define SHIP_VECTOR3F(field, text)                                                                          \
  {#field, (uint32_t)offsetof(TrackerClass_Record, field), ISP_GetVector3f, ISP_SetVector3f, text, ISP_CompVector3f, \
   ISP_CompGetVector3f, ISP_CompSetVector3f}
#define SHIP_FLOAT(field, text)                                                                                    \
  {#field, (uint32_t)offsetof(TrackerClass_Record, field), ISP_GetFloat, ISP_SetFloat, text, ISP_CompFloat, \
   ISP_CompGetFloat, ISP_CompSetFloat}
// The offset decides what an accessor receives as data: SourceObjects has offset 0 and gets the
// whole record, while TargetObject gets the address of Target.
const SHIP_Member SHIP_TrackerMembers[] = {
    SHIP_VECTOR3F(TrackPosition, "Spherical[1.0, 90.0*Degree, 0.0]"),
    SHIP_VECTOR3F(TrackVelocity, "Spherical[0.0, 0.0, 0.0]"),
    SHIP_VECTOR3F(MaxTrackVelocity, "Spherical[1.0, 2.0*Degree, 2.0*Degree]"),
    SHIP_VECTOR3F(TrackTarget, "{ 0.0, 0.0, 0.0 }"),
    SHIP_FLOAT(MaxAltitude, "90.0*Degree"),
    SHIP_FLOAT(NearestRadius, "1.0"),
    SHIP_FLOAT(FarthestRadius, "10.0"),
    SHIP_BOOLEAN(TrackerClass_Record, Relative, "True"),
    SHIP_VECTOR3F(UpVector, "{0.0, 0.0, 1.0}"),
    SHIP_VECTOR3F(FrontVector, "{0.0, 1.0, 0.0}"),
    SHIP_VECTOR3F(RightVector, "{1.0, 0.0, 0.0}"),
    SHIP_FLOAT(Inertia, "0.5"),
    SHIP_VECTOR3F(Position, "{ 0.0, 0.0, 0.0 }"),
    // No compiled access for the two object members: every change goes through the setters,
    // which note the level of the evaluation that made it.
    {"TargetObject", (uint32_t)offsetof(TrackerClass_Record, Target), ISP_GetObject, TrackerClass_SetTargetObject,
     "InvalidObject", nullptr, nullptr, nullptr},
    {"SourceObjects", 0, TrackerClass_GetSourceObjects, SHIP_SetObjectList, "{}", nullptr, nullptr, nullptr},
};
static_assert(sizeof SHIP_TrackerMembers / sizeof SHIP_TrackerMembers[0] == 15);

#pragma pack(push, 1)
// The "TMatrix" call to a source: a pad byte, then the frame's 16 floats at block offset 24.
struct SHIP_MatrixBlock {
  OBJSYS_MethodBlock Header;
  PHYSICS_Matrix4fPayload Payload;
};
#pragma pack(pop)
// 65 is the pad byte plus 16 floats of 4 bytes. Without the packing, alignment could move the
// floats away from the offset the receiver reads.
static_assert(sizeof(SHIP_MatrixBlock) == OBJSYS_BlockHeaderSize + 65);
static_assert(offsetof(SHIP_MatrixBlock, Payload.Value) == 24);

// A null expression gives 0, so callers can test a missing argument without a separate check.
uint32_t SHIP_IsAtomOf(const ISP_Expression *e, uint8_t id) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, id);
}

// Object[driver Integer, address Real, handle Integer] into the id; 0 after the message.
uint32_t SHIP_ReadObjectId(const ISP_Expression *e, OBJSYS_ObjectIdClass *id) {
  if (!SHIP_IsAtomOf(e, ISP_IdObject)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "SHIP_SetObjectList", ERR_Error, ERR_User,
                          "SHIP_SetObjectList, Object identifier is expected as argument.\n");
    return 0;
  }
  const ISP_Expression *driver = e->Args;
  // A missing argument carries null down the chain, and the one test below then refuses it;
  // handle->Next refuses a fourth argument.
  const ISP_Expression *address = driver ? driver->Next : nullptr;
  const ISP_Expression *handle = address ? address->Next : nullptr;
  if (!SHIP_IsAtomOf(driver, ISP_IdInteger) || !SHIP_IsAtomOf(address, ISP_IdReal) ||
      !SHIP_IsAtomOf(handle, ISP_IdInteger) || handle->Next) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "SHIP_SetObjectList", ERR_Error, ERR_User,
                          "SHIP_SetObjectList, Invalid object identifier.\n");
    return 0;
  }
  *id = OBJSYS_ClearObjectId();
  // Integer atoms hold their value in Length. The id is written only once all three arguments have
  // passed.
  id->driver = (uint16_t)driver->Length;
  ISP_SetObjectIdAddress(id, ISP_GetReal(address));
  id->handle = handle->Length;
  return 1;
}

bool SHIP_IsSet(const OBJSYS_ObjectIdClass &id) { return id.driver != 0 && id.handle != 0; }

}  // namespace

void SHIP_InstallTrackerMembers() { SHIP_DECLARE("TrackerClass", SHIP_TrackerMembers); }

// Replaces all sources at once with a list of 0 to 4 object identifiers; an empty list is valid
// and leaves no source to send to.
uint32_t SHIP_SetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  TrackerClass_Record *tracker = static_cast<TrackerClass_Record *>(data);
  ISP_Expression *list = call->Args;
  if (!list) {
    ERR_PushMessage(ERR_Error, ERR_User, "SHIP_SetObjectList, Wrong number of arguments. (1 expected)\n");
    return 0;
  }
  if (!SHIP_IsAtomOf(list, ISP_IdList)) {
    ERR_PushMessage(ERR_Error, ERR_User, "SHIP_SetObjectList, Wrong expression.\n");
    return 0;
  }
  // Read into scratch ids: a refused list leaves the earlier one whole.
  OBJSYS_ObjectIdClass ids[4] = {};
  uint32_t count = 0;
  for (const ISP_Expression *e = list->Args; e; e = e->Next) {
    // The test comes before the read, because a fifth identifier would be written past the end of
    // ids.
    if (count == 4) {
      ERR_PushMessage(ERR_Error, ERR_User, "ISP_SetObjectList, Only 4 objects supported.\n");
      return 0;
    }
    if (!SHIP_ReadObjectId(e, &ids[count])) return 0;
    count++;
  }
  // All four slots are copied, so a list of two also clears the last two slots of a longer earlier
  // list.
  std::memcpy(tracker->Sources, ids, sizeof ids);
  tracker->SourceCount = count;
  tracker->Level = ISP_GetEvaluationLevel();
  ISP_SetterResult(call, list);
  return 1;
}

uint32_t TrackerClass_GetSourceObjects(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  const TrackerClass_Record *tracker = static_cast<const TrackerClass_Record *>(data);
  ISP_Expression *first = nullptr, *last = nullptr;
  // The second bound keeps the loop inside Sources whatever SourceCount holds.
  for (uint32_t i = 0; i < tracker->SourceCount && i < 4; i++) {
    ISP_Expression *object = ISP_CreateObject(&tracker->Sources[i]);
    if (!object) {
      // The objects linked so far are freed here, since the chain has not yet been handed to the
      // call.
      ISP_FreeFullExpressionDefine(first);
      return 0;
    }
    (last ? last->Next : first) = object;
    last = object;
  }
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), first);
  return 1;
}

uint32_t TrackerClass_SetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                      void *target) {
  // ISP_SetObject works on a copy, so a refused value leaves the current target and level
  // unchanged.
  OBJSYS_ObjectIdClass scratch = *static_cast<OBJSYS_ObjectIdClass *>(target);
  if (!ISP_SetObject(call, context, depth, &scratch)) return 0;
  *static_cast<OBJSYS_ObjectIdClass *>(target) = scratch;
  // Steps back from the member to its record to reach Level. This holds only while the setter is
  // used for Target inside a TrackerClass_Record.
  TrackerClass_Record *tracker = reinterpret_cast<TrackerClass_Record *>(static_cast<uint8_t *>(target) -
                                                                         offsetof(TrackerClass_Record, Target));
  tracker->Level = ISP_GetEvaluationLevel();
  return 1;
}

// Builds a row-major frame whose columns are right, up, backward and the position p. With p = (0,
// -5, 0), t at the origin and up = (0, 0, 1), these are (1, 0, 0), (0, 0, 1), (0, -1, 0) and p.
// When no direction can be formed it writes unrotated axes at p and returns 0, so m is filled
// either way.
uint32_t SHIP_BuildLookAtMatrix(float *m, const float *p, const float *t, const float *up) {
  float d[3], u[3], r[3], v[3];
  MTH_SubVector3fv(d, t, p);
  // The up vector is normalised in place, so a copy protects the caller's.
  std::memcpy(u, up, sizeof u);
  bool unit = MTH_UnitVector3fv(d) && MTH_UnitVector3fv(u);
  if (unit) {
    MTH_CrossVector3fv(r, d, u);
    // This fails when the view direction is parallel to up, as when looking straight down.
    // Otherwise r needs scaling, because the product's length is the sine of the angle between
    // them.
    unit = MTH_UnitVector3fv(r) != 0;
  }
  if (!unit) {
    const float frame[16] = {1, 0, 0, p[0], 0, 1, 0, p[1], 0, 0, 1, p[2], 0, 0, 0, 1};
    std::memcpy(m, frame, sizeof frame);
    return 0;
  }
  // r and d are perpendicular unit vectors, so v already has length 1.
  MTH_CrossVector3fv(v, r, d);
  const float frame[16] = {r[0], v[0], -d[0], p[0], r[1], v[1], -d[1], p[1], r[2], v[2], -d[2], p[2], 0, 0, 0, 1};
  std::memcpy(m, frame, sizeof frame);
  return 1;
}

SHIP_DEFINE_FAMILY(TrackerClass, TrackerClass_Record)

SHIP_HANDLER(TrackerClass_Startup) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  TrackerClass_Record *tracker = SHIP_Tracker(object);
  // The fourth component of 1 makes the matrix product in the update add the target's translation
  // to the tracking point.
  const float target[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(tracker->TrackTarget, target, sizeof target);
  tracker->Target = OBJSYS_ClearObjectId();
  for (OBJSYS_ObjectIdClass &id : tracker->Sources) id = OBJSYS_ClearObjectId();
  tracker->SourceCount = 0;
  // Without this stamp the first update would measure its step from whatever LastUpdate held
  // before.
  SRV_GetTimeStamp(&tracker->LastUpdate);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_EvaluateStringVoid("Local[ Context[Global,SetSpherical][] ];", &self);
  ISP_StartupObject(object, "TrackerClass");
  // A class derived from the tracker registers its own update.
  if (classRecord == object->classRecord) OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

SHIP_HANDLER(TrackerClass_Cleanup) {
  // Mirrors the condition in the start-up, so only a callback installed there is removed, and that
  // before the parent cleans up.
  if (classRecord == object->classRecord) {
    OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
    OBJSYS_RemoveUpdateCallback(&self, classRecord);
  }
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

// One frame: the time advances whatever follows; with a target that answers "GetTMatrix" with
// a whole matrix the orbit moves, the position glides towards its goal and each source gets its
// frame. 1; 0 when the target gave no matrix (the orbit stays where it was).
SHIP_HANDLER(TrackerClass_Update) {
  TrackerClass_Record *tracker = SHIP_Tracker(object);
  uint64_t now = 0;
  SRV_GetTimeStamp(&now);
  // The factor turns a stamp difference of 500000 into a step of 0.5. The signed conversion makes
  // a clock that went backwards give a small negative step, not a huge one.
  const double dt = MTH_dInt64((int64_t)(now - tracker->LastUpdate)) * 0.000001;
  // Stored before any early return, so time spent without a target is not added to the orbit in
  // one jump later.
  tracker->LastUpdate = now;
  if (!SHIP_IsSet(tracker->Target)) return 1;

  // The handle is kept because object may no longer be valid after the call to the target.
  const uint32_t self = object->handle;
  OBJSYS_ObjectIdClass selfId = OBJSYS_MakeLocalObjectId(self), target = tracker->Target;
  OBJSYS_EmptyBlock request("GetTMatrix");
  request.flags = OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_CallMethodSyncId(&target, &selfId, &request, &answer);
  if (!answer) return 0;
  // An answer too short for the matrix is not read: the frame is skipped.
  PHYSICS_Matrix4fPayload payload;
  const bool whole = answer->length >= sizeof payload;
  if (whole) std::memcpy(&payload, OBJSYS_GetBlockPayload(answer), sizeof payload);
  // The matrix has been copied out by now, and releasing here covers both early returns below.
  OBJSYS_ReleaseBlock(answer);
  if (!whole) return 0;
  // The target's handler may have run scripts that removed the tracker.
  if (!SHIP_Alive(self)) return 1;
  float M[16];
  std::memcpy(M, payload.Value, sizeof M);

  // The orbit step, in single precision.
  const float step = (float)dt;
  float *orbit = tracker->TrackPosition;
  const float *velocity = tracker->TrackVelocity;
  const float halfPi = (float)(std::acos(-1.0) / 2.0), twoPi = (float)(2.0 * std::acos(-1.0));
  const float r1 = orbit[0] + step * velocity[0];
  const float theta1 = orbit[1] + step * velocity[1];
  // fmod keeps the sign, so phi stays between -2 pi and 2 pi: 6.4 becomes about 0.117 and -6.4
  // about -0.117.
  const float phi = std::fmod(orbit[2] + step * velocity[2], twoPi);
  // theta is measured from the up axis, so the altitude limit is centred on a right angle: a
  // MaxAltitude of 30 degrees allows 60 to 120 degrees.
  float theta = std::fmin(theta1, halfPi + tracker->MaxAltitude);
  theta = std::fmax(theta, halfPi - tracker->MaxAltitude);
  float r = std::fmin(r1, tracker->FarthestRadius);
  // The nearest radius is applied last and wins if it exceeds the farthest.
  r = std::fmax(r, tracker->NearestRadius);
  orbit[0] = r, orbit[1] = theta, orbit[2] = phi;

  // The tracking point and the axes, in world terms.
  float point[4];
  MTH_DotMV4fv(point, M, tracker->TrackTarget);
  MTH_Vector3f U{{tracker->UpVector[0], tracker->UpVector[1], tracker->UpVector[2]}};
  MTH_Vector3f F{{tracker->FrontVector[0], tracker->FrontVector[1], tracker->FrontVector[2]}};
  MTH_Vector3f R{{tracker->RightVector[0], tracker->RightVector[1], tracker->RightVector[2]}};
  // Relative axes turn with the target. Only the 3 by 3 part is used, since directions must not
  // pick up its translation.
  if (tracker->Relative) {
    MTH_Matrix4f whole4;
    std::memcpy(whole4.m, M, sizeof whole4.m);
    const MTH_Matrix3f turn = MTH_SubMatrix4f(whole4, 3, 3);
    U = MTH_DotMV3f(turn, U), F = MTH_DotMV3f(turn, F), R = MTH_DotMV3f(turn, R);
  }
  // The parts along up, front and right: with theta at a right angle and phi at 0, the whole
  // radius lies along the front axis.
  const float a = r * std::cos(theta), b = r * std::sin(theta) * std::cos(phi), c = r * std::sin(theta) * std::sin(phi);
  const float inertia = tracker->Inertia;
  for (int k = 0; k < 3; k++) {
    const float goal = point[k] + a * U.v[k] + b * F.v[k] + c * R.v[k];
    // Inertia is the share of the old position kept per update, whatever the time step. At 0.5, a
    // goal of 10 seen from 0 gives 5, then 7.5; at 1 the position never moves.
    tracker->Position[k] = inertia <= 0.0f ? goal : goal * (1.0f - inertia) + tracker->Position[k] * inertia;
  }

  // The frame to every source, at the level of whoever named the target or the sources.
  SHIP_MatrixBlock message{};
  OBJSYS_InitBlock(&message.Header, "TMatrix", sizeof message, 0, 0, 0);
  // The mask keeps Level from setting other flag bits.
  message.Header.flags = (uint8_t)(OBJSYS_BlockAsync | OBJSYS_BlockChannel | (tracker->Level & OBJSYS_BlockLevelMask));
  const uint32_t count = tracker->SourceCount < 4 ? tracker->SourceCount : 4;
  OBJSYS_ObjectIdClass sources[4];
  // A handler called below may change the tracker's list; this copy keeps the loop on the sources
  // it started with.
  std::memcpy(sources, tracker->Sources, sizeof sources);
  float frame[16];
  // The result is not tested: when no view direction exists, the sources get the unrotated frame
  // at Position.
  SHIP_BuildLookAtMatrix(frame, tracker->Position, point, U.v);
  for (uint32_t i = 0; i < count; i++) {
    // The payload is refilled for each source, because a handler can write into the block it
    // receives.
    std::memcpy(message.Payload.Value, frame, sizeof frame);
    OBJSYS_ObjectIdClass to = sources[i], from = selfId;
    OBJSYS_CallMethodAsyncId(&to, &from, &message.Header);
    if (!SHIP_Alive(self)) return 1;
  }
  // The parent's update runs last and is skipped on every early return above, including an update
  // without a target.
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}
