// Material: the interface data block of a material's surface parameters and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct MaterialInterfaceData {
  uint8_t DoubleSided;  // 0 or 1
  uint8_t Reserved[3];
  float IOR;          // index of refraction
  float Emission[3];  // red, green, blue
  float Diffuse[3];   // red, green, blue
};
#pragma pack(pop)
static_assert(sizeof(MaterialInterfaceData) == 32);
static_assert(offsetof(MaterialInterfaceData, DoubleSided) == 0);
static_assert(offsetof(MaterialInterfaceData, Reserved) == 1);
static_assert(offsetof(MaterialInterfaceData, IOR) == 4);
static_assert(offsetof(MaterialInterfaceData, Emission) == 8);
static_assert(offsetof(MaterialInterfaceData, Diffuse) == 20);

// Short name, member, family, default text, notify: in the order of installation.
#define MATERIAL_MEMBERS(X)                                   \
  X(Material, DoubleSided, Boolean, "False", Notify)          \
  X(Material, IOR, Float, "1.4", Notify)                      \
  X(Material, Emission, Vector3f, "{ 0.0, 0.0, 0.0 }", Notify) \
  X(Material, Diffuse, Vector3f, "{ 0.5, 0.5, 0.5 }", Notify)

// The class's parent is ServerClass.
extern const VR_InterfaceTable MaterialInterface;
