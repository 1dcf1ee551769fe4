// Parametric: the interface data of a surface over u and v given by script text (the six function and normal texts, the grid steps and the wire-frame switch) and its member table, shared by the server and its clients; the clients evaluate and compile the texts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct ParametricInterfaceData {
  uint8_t WireFrame;  // 0 or 1
  uint8_t Pad[3];
  uint32_t uTile;                 // grid steps along u
  uint32_t vTile;                 // grid steps along v
  char xFunction[VR_StringSize];  // each text a script expression in u and v, never read by the server
  char yFunction[VR_StringSize];
  char zFunction[VR_StringSize];
  char xNormal[VR_StringSize];
  char yNormal[VR_StringSize];
  char zNormal[VR_StringSize];
};
#pragma pack(pop)
static_assert(sizeof(ParametricInterfaceData) == 1548);
static_assert(offsetof(ParametricInterfaceData, WireFrame) == 0);
static_assert(offsetof(ParametricInterfaceData, Pad) == 1);
static_assert(offsetof(ParametricInterfaceData, uTile) == 4);
static_assert(offsetof(ParametricInterfaceData, vTile) == 8);
static_assert(offsetof(ParametricInterfaceData, xFunction) == 12);
static_assert(offsetof(ParametricInterfaceData, yFunction) == 268);
static_assert(offsetof(ParametricInterfaceData, zFunction) == 524);
static_assert(offsetof(ParametricInterfaceData, xNormal) == 780);
static_assert(offsetof(ParametricInterfaceData, yNormal) == 1036);
static_assert(offsetof(ParametricInterfaceData, zNormal) == 1292);

// Short name, member, family, default text, notify: in the order of installation.
#define PARAMETRIC_MEMBERS(X)                        \
  X(Parametric, WireFrame, Boolean, "False", Notify) \
  X(Parametric, uTile, ULong, "10", Notify)          \
  X(Parametric, vTile, ULong, "10", Notify)          \
  X(Parametric, xFunction, String, "\"\"", Notify)   \
  X(Parametric, yFunction, String, "\"\"", Notify)   \
  X(Parametric, zFunction, String, "\"\"", Notify)   \
  X(Parametric, xNormal, String, "\"\"", Notify)     \
  X(Parametric, yNormal, String, "\"\"", Notify)     \
  X(Parametric, zNormal, String, "\"\"", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable ParametricInterface;
