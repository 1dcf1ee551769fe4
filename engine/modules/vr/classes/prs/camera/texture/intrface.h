// TargetTexture: the interface data of a texture target (the GL client renders the parent camera's view into a texture for an object) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct TargetTextureInterfaceData {
  float AspectRatio;           // width to height of the view's perspective projection
  uint32_t UpdatePeriod;       // the texture is rendered once every so many frames (0 stored as given)
  char Target[VR_StringSize];  // path of the object that receives the texture, resolved by the client
};
#pragma pack(pop)
static_assert(sizeof(TargetTextureInterfaceData) == 264);
static_assert(offsetof(TargetTextureInterfaceData, AspectRatio) == 0);
static_assert(offsetof(TargetTextureInterfaceData, UpdatePeriod) == 4);
static_assert(offsetof(TargetTextureInterfaceData, Target) == 8);

// Short name, member, family, default text, notify: in the order of installation.
#define TARGETTEXTURE_MEMBERS(X)                      \
  X(TargetTexture, AspectRatio, Float, "1.0", Notify) \
  X(TargetTexture, UpdatePeriod, ULong, "1", Notify)  \
  X(TargetTexture, Target, String, "\"\"", Notify)

// The class's parent is ServerClass; a texture target stands below a camera.
extern const VR_InterfaceTable TargetTextureInterface;
