// Micro: the interface data of the listener of the 3-D sound (the speed of sound) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

#pragma pack(push, 1)
struct MicroInterfaceData {
  float SoundSpeed;  // distance units per second
};
#pragma pack(pop)
static_assert(sizeof(MicroInterfaceData) == 4);
static_assert(offsetof(MicroInterfaceData, SoundSpeed) == 0);

// Short name, member, family, default text, notify: in the order of installation.
#define MICRO_MEMBERS(X) X(Micro, SoundSpeed, Float, "330.0", Notify)

// The class's parent is PrsServerClass.
extern const VR_InterfaceTable MicroInterface;
