// Mesh: the interface data of a mesh (its wire-frame and cuttable switches) and its member table, shared by the server and its clients; a Boolean mesh has the same data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct MeshInterfaceData {
  uint8_t WireFrame;  // 0 or 1: draw the mesh as a wire frame
  uint8_t Reserved;   // written by no member and read by no client
  uint8_t Cuttable;   // 0 or 1: the GL client keeps cuttable meshes in a list of their own
  uint8_t Pad;
};
#pragma pack(pop)
static_assert(sizeof(MeshInterfaceData) == 4);
static_assert(offsetof(MeshInterfaceData, WireFrame) == 0);
static_assert(offsetof(MeshInterfaceData, Reserved) == 1);
static_assert(offsetof(MeshInterfaceData, Cuttable) == 2);
static_assert(offsetof(MeshInterfaceData, Pad) == 3);

// Short name, member, family, default text, notify: in the order of installation.
#define MESH_MEMBERS(X)                        \
  X(Mesh, WireFrame, Boolean, "False", Notify) \
  X(Mesh, Cuttable, Boolean, "True", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable MeshInterface;
