// The payloads of the physics objects' methods and answers: packed records read and written field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/objsys/block/block.h"

// Every number payload begins with one pad byte behind the 23-byte header, so that its values
// start at block offset 24; the sizes count the pad byte.
#pragma pack(push, 1)
// "Position", "Velocity", "AngularVel", "SetForce" and the answers of "GetVelocity" and
// "GetAngularVel": x, y, z.
struct PHYSICS_Vector3fPayload {
  uint8_t Pad;
  float Value[3];
};
// "Attitude": a 3x3 matrix row by row.
struct PHYSICS_Matrix3fPayload {
  uint8_t Pad;
  float Value[9];
};
// "TMatrix", "InheritTM" and the answer of "GetTMatrix": a 4x4 matrix row by row, the
// translation in elements 3, 7 and 11.
struct PHYSICS_Matrix4fPayload {
  uint8_t Pad;
  float Value[16];
};
// The "GetCollData" request: the contact in world coordinates.
struct PHYSICS_CollDataRequestPayload {
  uint8_t Pad;
  double Point[3];
  double Normal[3];
};
// The "GetCollData" answer: the effective mass at the contact along the normal and the velocity
// of the body's contact point.
struct PHYSICS_CollDataAnswerPayload {
  uint8_t Pad;
  double Mass;
  double Velocity[3];
};
// "Collision": the contact and the impulse this object receives.
struct PHYSICS_CollisionPayload {
  uint8_t Pad;
  double Point[3];
  double Normal[3];
  double Impulse[3];
};
#pragma pack(pop)

static_assert(sizeof(PHYSICS_Vector3fPayload) == 13);
static_assert(offsetof(PHYSICS_Vector3fPayload, Value) == 1);
static_assert(sizeof(PHYSICS_Matrix3fPayload) == 37);
static_assert(offsetof(PHYSICS_Matrix3fPayload, Value) == 1);
static_assert(sizeof(PHYSICS_Matrix4fPayload) == 65);
static_assert(offsetof(PHYSICS_Matrix4fPayload, Value) == 1);
static_assert(sizeof(PHYSICS_CollDataRequestPayload) == 49);
static_assert(offsetof(PHYSICS_CollDataRequestPayload, Point) == 1);
static_assert(offsetof(PHYSICS_CollDataRequestPayload, Normal) == 25);
static_assert(sizeof(PHYSICS_CollDataAnswerPayload) == 33);
static_assert(offsetof(PHYSICS_CollDataAnswerPayload, Mass) == 1);
static_assert(offsetof(PHYSICS_CollDataAnswerPayload, Velocity) == 9);
static_assert(sizeof(PHYSICS_CollisionPayload) == 73);
static_assert(offsetof(PHYSICS_CollisionPayload, Point) == 1);
static_assert(offsetof(PHYSICS_CollisionPayload, Normal) == 25);
static_assert(offsetof(PHYSICS_CollisionPayload, Impulse) == 49);

// A block with one of the payloads, made on the caller's stack.
template <class Payload>
struct PHYSICS_PayloadBlock {
  OBJSYS_MethodBlock Header;
  Payload Data;
};

// Copies the payload of a block whose payload holds at least the record; 1. A shorter payload
// is refused (nothing read past its end) with an Error at level Administrator that names the
// function, the kind ("Method block" or "Answer"), the method and both lengths; 0.
uint32_t PHYSICS_ReadPayloadDefine(const OBJSYS_MethodBlock *block, void *payload, uint32_t size, const char *function,
                                   const char *kind, const char *method);
template <class Payload>
uint32_t PHYSICS_ReadPayload(const OBJSYS_MethodBlock *block, Payload *payload, const char *function, const char *kind,
                             const char *method) {
  return PHYSICS_ReadPayloadDefine(block, payload, (uint32_t)sizeof(Payload), function, kind, method);
}
