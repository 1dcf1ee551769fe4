// Bernstein: the interface data of a Bernstein polynomial surface (the wire-frame switch and the grid steps, laid out as a parametric surface's first fields) and its member table, shared by the server and its clients; the control points are a setting of the clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct BernsteinInterfaceData {
  uint8_t WireFrame;  // 0 or 1
  uint8_t Pad[3];
  uint32_t uTile;  // grid steps along u
  uint32_t vTile;  // grid steps along v
};
#pragma pack(pop)
static_assert(sizeof(BernsteinInterfaceData) == 12);
static_assert(offsetof(BernsteinInterfaceData, WireFrame) == 0);
static_assert(offsetof(BernsteinInterfaceData, Pad) == 1);
static_assert(offsetof(BernsteinInterfaceData, uTile) == 4);
static_assert(offsetof(BernsteinInterfaceData, vTile) == 8);

// Short name, member, family, default text, notify: in the order of installation (after the
// parametric surface's members, so that a new object starts with these values).
#define BERNSTEIN_MEMBERS(X)                        \
  X(Bernstein, WireFrame, Boolean, "False", Notify) \
  X(Bernstein, uTile, ULong, "10", Notify)          \
  X(Bernstein, vTile, ULong, "10", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable BernsteinInterface;
