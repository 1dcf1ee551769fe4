// MeshModifier: the interface data of a mesh modifier (the path of the resource it works on) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct MeshModifierInterfaceData {
  char Resource[VR_StringSize];  // path of the mesh resource object; the GL client resolves it
};
#pragma pack(pop)
static_assert(sizeof(MeshModifierInterfaceData) == 256);
static_assert(offsetof(MeshModifierInterfaceData, Resource) == 0);

// Short name, member, family, default text, notify: in the order of installation.
#define MESHMODIFIER_MEMBERS(X) X(MeshModifier, Resource, String, "\"\"", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable MeshModifierInterface;
