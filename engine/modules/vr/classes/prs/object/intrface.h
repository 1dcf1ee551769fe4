// Object: the interface data of a drawable scene object (sprite, culling and colour switches and its colour) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

#pragma pack(push, 1)
struct ObjectInterfaceData {
  uint8_t Sprite;    // 0 or 1
  uint8_t Culling;   // 0 or 1
  uint8_t Pad;       // written by no member
  uint8_t UseColor;  // 0 or 1: whether Color is used
  float Color[4];    // four components
};
#pragma pack(pop)
static_assert(sizeof(ObjectInterfaceData) == 20);
static_assert(offsetof(ObjectInterfaceData, Sprite) == 0);
static_assert(offsetof(ObjectInterfaceData, Culling) == 1);
static_assert(offsetof(ObjectInterfaceData, Pad) == 2);
static_assert(offsetof(ObjectInterfaceData, UseColor) == 3);
static_assert(offsetof(ObjectInterfaceData, Color) == 4);

// Short name, member, family, default text, notify: in the order of installation.
#define OBJECT_MEMBERS(X)                                    \
  X(Object, Sprite, Boolean, "False", Notify)                \
  X(Object, Color, Vector4f, "{1.0, 1.0, 1.0, 1.0}", Notify) \
  X(Object, UseColor, Boolean, "False", Notify)              \
  X(Object, Culling, Boolean, "False", Notify)

// The class's parent is PrsServerClass; its block follows the positioned object's block and
// stored values.
extern const VR_InterfaceTable ObjectInterface;
