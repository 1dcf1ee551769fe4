// Float and Vector4f: the interface data of the single-value objects (one float, or four) and their member tables, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct FloatInterfaceData {
  float Value;
};
struct Vector4fInterfaceData {
  float Value[4];
};
#pragma pack(pop)
static_assert(sizeof(FloatInterfaceData) == 4);
static_assert(offsetof(FloatInterfaceData, Value) == 0);
static_assert(sizeof(Vector4fInterfaceData) == 16);
static_assert(offsetof(Vector4fInterfaceData, Value) == 0);

// Short name, member, family, default text, notify. Both are installed after every other class's
// members, so that a new object starts with a defined value and scripts reach it; the Vector4f
// default has the four components its setter takes.
#define FLOAT_MEMBERS(X) X(Float, Value, Float, "0.0", Notify)
#define VECTOR4F_MEMBERS(X) X(Vector4f, Value, Vector4f, "{0.0, 0.0, 0.0, 0.0}", Notify)

// The parent of both classes is ServerClass.
extern const VR_InterfaceTable FloatInterface;
extern const VR_InterfaceTable Vector4fInterface;
