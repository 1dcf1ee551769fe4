// MeshInstance: the interface data of a drawn instance of a mesh resource (the resource's path and the drawing switches) and its member table, shared by the server and its clients; a Boolean instance has the same data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct MeshInstanceInterfaceData {
  char Resource[VR_StringSize];  // path of the mesh resource object; the GL client resolves it
  uint8_t WireFrame;             // 0 or 1: draw as a wire frame
  uint8_t Cuttable;              // 0 or 1: the GL client sorts instances into lists by it
  uint8_t CutThru;               // 0 or 1: likewise
  uint8_t Pad;
};
#pragma pack(pop)
static_assert(sizeof(MeshInstanceInterfaceData) == 260);
static_assert(offsetof(MeshInstanceInterfaceData, Resource) == 0);
static_assert(offsetof(MeshInstanceInterfaceData, WireFrame) == 256);
static_assert(offsetof(MeshInstanceInterfaceData, Cuttable) == 257);
static_assert(offsetof(MeshInstanceInterfaceData, CutThru) == 258);
static_assert(offsetof(MeshInstanceInterfaceData, Pad) == 259);

// Short name, member, family, default text, notify: in the order of installation.
#define MESHINSTANCE_MEMBERS(X)                        \
  X(MeshInstance, Resource, String, "\"\"", Notify)    \
  X(MeshInstance, WireFrame, Boolean, "False", Notify) \
  X(MeshInstance, Cuttable, Boolean, "True", Notify)   \
  X(MeshInstance, CutThru, Boolean, "False", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable MeshInstanceInterface;
