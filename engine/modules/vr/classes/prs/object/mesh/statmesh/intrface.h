// StaticMesh: the interface data of a static mesh (its own wire-frame and cuttable switches beside cut-through and radiosity) and its member table, shared by the server and its clients; the mesh file is a setting of the clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct StaticMeshInterfaceData {
  uint8_t WireFrame;  // each switch 0 or 1; not the mesh's members of the same names
  uint8_t Cuttable;
  uint8_t CutThru;
  uint8_t Radiosity;
  uint32_t RadiosityGroup;
};
#pragma pack(pop)
static_assert(sizeof(StaticMeshInterfaceData) == 8);
static_assert(offsetof(StaticMeshInterfaceData, WireFrame) == 0);
static_assert(offsetof(StaticMeshInterfaceData, Cuttable) == 1);
static_assert(offsetof(StaticMeshInterfaceData, CutThru) == 2);
static_assert(offsetof(StaticMeshInterfaceData, Radiosity) == 3);
static_assert(offsetof(StaticMeshInterfaceData, RadiosityGroup) == 4);

// Short name, member, family, default text, notify: in the order of installation.
#define STATICMESH_MEMBERS(X)                        \
  X(StaticMesh, WireFrame, Boolean, "False", Notify) \
  X(StaticMesh, Cuttable, Boolean, "True", Notify)   \
  X(StaticMesh, CutThru, Boolean, "False", Notify)   \
  X(StaticMesh, Radiosity, Boolean, "False", Notify) \
  X(StaticMesh, RadiosityGroup, ULong, "0", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable StaticMeshInterface;
