// MeshResource: the interface data of a shared mesh resource (its quality factor) and its member table, shared by the server and its clients; the mesh file is a setting of the GL client.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct MeshResourceInterfaceData {
  float Quality;  // quality factor of the resource's mesh
};
#pragma pack(pop)
static_assert(sizeof(MeshResourceInterfaceData) == 4);
static_assert(offsetof(MeshResourceInterfaceData, Quality) == 0);

// Short name, member, family, default text, notify: in the order of installation.
#define MESHRESOURCE_MEMBERS(X) X(MeshResource, Quality, Float, "1.0", Notify)

// The class's parent is ServerClass.
extern const VR_InterfaceTable MeshResourceInterface;
