// Collision response: both bodies' collision data, their bounce along the contact normal and their opposite impulses.
#include <cstring>

#include "kernel/error/error.h"
#include "modules/math/mth.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/physics/payload.h"
#include "modules/physics/physics_internal.h"

namespace {

OBJSYS_ObjectIdClass PHYSICS_IdOf(const PhysicsClass_Record *object) {
  return OBJSYS_MakeLocalObjectId(object->Interface.Isp.Object.handle);
}

// A body's effective mass and the speed of its contact point along the normal, from its answer
// to "GetCollData"; 0 when it gave none that holds them.
uint32_t PHYSICS_QueryCollData(OBJSYS_ObjectIdClass target, OBJSYS_ObjectIdClass caller,
                               const PHYSICS_CollDataRequestPayload &request, double *mass, double *speed) {
  PHYSICS_PayloadBlock<PHYSICS_CollDataRequestPayload> block;
  OBJSYS_InitSizedBlock(&block.Header, "GetCollData", sizeof(block));
  block.Data = request;
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_CallMethodSyncId(&target, &caller, &block.Header, &answer);
  if (!answer) return 0;
  PHYSICS_CollDataAnswerPayload data;
  const bool complete = answer->length >= sizeof data;
  if (complete) std::memcpy(&data, OBJSYS_GetBlockPayload(answer), sizeof data);
  OBJSYS_ReleaseBlock(answer);
  if (!complete) return 0;
  *mass = data.Mass;
  *speed = data.Velocity[0] * request.Normal[0] + data.Velocity[1] * request.Normal[1] +
           data.Velocity[2] * request.Normal[2];
  return 1;
}

void PHYSICS_SendCollision(OBJSYS_ObjectIdClass target, OBJSYS_ObjectIdClass caller,
                           const PHYSICS_CollisionPayload &payload) {
  PHYSICS_PayloadBlock<PHYSICS_CollisionPayload> block;
  OBJSYS_InitSizedBlock(&block.Header, "Collision", sizeof(block));
  block.Data = payload;
  OBJSYS_CallMethodAsyncId(&target, &caller, &block.Header);
}

bool PHYSICS_IsInfinite(double mass) { return !(mass < MTH_Infinity); }

// The pure forms' complaint about two infinite masses of which one moves.
void PHYSICS_ReportBigBang(double mA, double mB, const double speedsA[2], const double speedsB[2]) {
  if (PHYSICS_IsInfinite(mA) && PHYSICS_IsInfinite(mB) && speedsA[0] * speedsA[0] + speedsB[0] * speedsB[0] > 0.0)
    ERR_PushMessage(
        ERR_Error, ERR_User,
        "PHYSICS_Startup, Both colliding objects have infinte mass, BIG BANG and the world is destroyed.\n");
}

}  // namespace

uint32_t PHYSICS_CollisionResponse(PhysicsClass_Record *a, PhysicsClass_Record *b, const float contact[3],
                                   const float normal[3]) {
  const OBJSYS_ObjectIdClass idA = PHYSICS_IdOf(a), idB = PHYSICS_IdOf(b);
  const double e = a->BounceCoefficient * b->BounceCoefficient;
  // The loop's normal has no side of its own: it is turned to point from A towards B, the
  // direction along which the two approach when A's speed is the greater.
  double towardsB = 0.0;
  for (int k = 0; k < 3; k++) towardsB += (double)normal[k] * (b->Position.v[k] - a->Position.v[k]);
  const double side = towardsB < 0.0 ? -1.0 : 1.0;
  PHYSICS_CollDataRequestPayload request{};
  for (int k = 0; k < 3; k++) {
    request.Point[k] = contact[k];
    request.Normal[k] = side * (double)normal[k];
  }
  double mA = 0.0, mB = 0.0, speedsA[2] = {0.0, 0.0}, speedsB[2] = {0.0, 0.0};
  if (!PHYSICS_QueryCollData(idA, idA, request, &mA, &speedsA[0]) ||
      !PHYSICS_QueryCollData(idB, idA, request, &mB, &speedsB[0])) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to query colliding objects data.\n");
    return 0;
  }
  double j = 0.0;
  PHYSICS_Bounce(e, mA, mB, speedsA, speedsB, &j);
  PHYSICS_CollisionPayload collision{};
  std::memcpy(collision.Point, request.Point, sizeof collision.Point);
  std::memcpy(collision.Normal, request.Normal, sizeof collision.Normal);
  for (int k = 0; k < 3; k++) collision.Impulse[k] = j * request.Normal[k];
  PHYSICS_SendCollision(idA, idB, collision);
  for (int k = 0; k < 3; k++) collision.Impulse[k] = -collision.Impulse[k];
  // A's hook runs before this and may have deleted B.
  if (OBJSYS_GetObjectIdObject(idB)) PHYSICS_SendCollision(idB, idA, collision);
  return 1;
}

uint32_t PHYSICS_Bounce(double e, double mA, double mB, double speedsA[2], double speedsB[2], double *j) {
  const double uA = speedsA[0], uB = speedsB[0];
  const bool infiniteA = PHYSICS_IsInfinite(mA), infiniteB = PHYSICS_IsInfinite(mB);
  // Bodies that separate or merely touch, and two bodies that nothing can move, exchange nothing.
  if (!(uA - uB > 0.0) || (infiniteA && infiniteB)) {
    speedsA[1] = uA;
    speedsB[1] = uB;
    *j = 0.0;
    return 1;
  }
  if (infiniteA) {
    speedsA[1] = uA;
    speedsB[1] = (1.0 - e) * uA + e * (2.0 * uA - uB);
    *j = -mB * (speedsB[1] - uB);
  } else if (infiniteB) {
    speedsA[1] = (1.0 - e) * uB + e * (2.0 * uB - uA);
    speedsB[1] = uB;
    *j = mA * (speedsA[1] - uA);
  } else {
    const double m = 1.0 / (mA + mB);
    const double common = (mA * uA + mB * uB) * m;
    speedsA[1] = e * ((mA - mB) * uA * m + 2.0 * mB * uB * m) + (1.0 - e) * common;
    speedsB[1] = e * (2.0 * mA * uA * m - (mA - mB) * uB * m) + (1.0 - e) * common;
    *j = mA * (speedsA[1] - uA);
  }
  return 1;
}

uint32_t PHYSICS_BounceEllastic(double mA, double mB, double speedsA[2], double speedsB[2], double *j) {
  PHYSICS_ReportBigBang(mA, mB, speedsA, speedsB);
  return PHYSICS_Bounce(1.0, mA, mB, speedsA, speedsB, j);
}

uint32_t PHYSICS_BouncePlastic(double mA, double mB, double speedsA[2], double speedsB[2], double *j) {
  PHYSICS_ReportBigBang(mA, mB, speedsA, speedsB);
  return PHYSICS_Bounce(0.0, mA, mB, speedsA, speedsB, j);
}
