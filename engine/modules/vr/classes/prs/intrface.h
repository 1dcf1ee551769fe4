// Prs: the interface data of a positioned scene object (its placement matrix and parent-space text), the values its server keeps alone, and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

// TMatrix is a row-major 4x4 matrix applied to column vectors: the translation is in elements 3,
// 7 and 11, so a client reads an object's position there.
#pragma pack(push, 1)
struct PrsInterfaceData {
  float TMatrix[16];                // the object's transformation
  char ParentSpace[VR_StringSize];  // text for the clients; empty by default
};
#pragma pack(pop)
static_assert(sizeof(PrsInterfaceData) == 320);
static_assert(offsetof(PrsInterfaceData, TMatrix) == 0);
static_assert(offsetof(PrsInterfaceData, ParentSpace) == 64);

// What the server object keeps alone behind the block, neither replicated nor notified: the parts
// from which a setter of one of them rebuilds TMatrix = T(Position) * R(Rotation) * S(Scaling).
struct PrsOwnData {
  float Position[3];  // x, y, z
  float Scaling[3];   // x, y, z
  float Rotation[4];  // the angle in radians, then the axis x, y, z
};
static_assert(sizeof(PrsOwnData) == 40);
static_assert(offsetof(PrsOwnData, Scaling) == 12);
static_assert(offsetof(PrsOwnData, Rotation) == 24);

// Short name, member, family, default text, notify: in the order of installation. Rotation is
// written in the Quatf shape {angle, {x, y, z}}.
#define PRS_MEMBERS(X)                                                                                  \
  X(Prs, Position, Vector3f, "{0.0, 0.0, 0.0}", Own)                                                    \
  X(Prs, Rotation, Quatf, "{0.0, {1.0, 0.0, 0.0}}", Own)                                                \
  X(Prs, Scaling, Vector3f, "{1.0, 1.0, 1.0}", Own)                                                     \
  X(Prs, TMatrix, Matrix4f,                                                                             \
    "{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}", Notify) \
  X(Prs, ParentSpace, String, "\"\"", Notify)

// The class's parent is ServerClass.
extern const VR_InterfaceTable PrsInterface;
