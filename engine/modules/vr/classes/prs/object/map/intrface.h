// MapStage: the interface data of one stage of a material's drawing passes (its colours, shininess and operation code) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct MapStageInterfaceData {
  float Ambient[4];    // red, green, blue, alpha
  float Diffuse[4];    // red, green, blue, alpha
  float Specular[4];   // red, green, blue, alpha
  float Emission[4];   // red, green, blue, alpha
  float Shininess;     // shininess exponent
  uint32_t Operation;  // the GL client's operation code of the stage
};
#pragma pack(pop)
static_assert(sizeof(MapStageInterfaceData) == 72);
static_assert(offsetof(MapStageInterfaceData, Ambient) == 0);
static_assert(offsetof(MapStageInterfaceData, Diffuse) == 16);
static_assert(offsetof(MapStageInterfaceData, Specular) == 32);
static_assert(offsetof(MapStageInterfaceData, Emission) == 48);
static_assert(offsetof(MapStageInterfaceData, Shininess) == 64);
static_assert(offsetof(MapStageInterfaceData, Operation) == 68);

// Short name, member, family, default text, notify: in the order of installation.
#define MAPSTAGE_MEMBERS(X)                                       \
  X(MapStage, Ambient, Vector4f, "{0.0, 0.0, 0.0, 1.0}", Notify)  \
  X(MapStage, Diffuse, Vector4f, "{0.8, 0.8, 0.8, 1.0}", Notify)  \
  X(MapStage, Specular, Vector4f, "{0.0, 0.0, 0.0, 1.0}", Notify) \
  X(MapStage, Emission, Vector4f, "{0.0, 0.0, 0.0, 1.0}", Notify) \
  X(MapStage, Shininess, Float, "2.0", Notify)                    \
  X(MapStage, Operation, ULong, "1", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable MapStageInterface;
