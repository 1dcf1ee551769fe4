// TargetSpeaker: the interface data of a target speaker (a machine name) and its member table, shared by the server and its clients; its playback format is a setting of the sound client.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

#pragma pack(push, 1)
struct TargetSpeakerInterfaceData {
  char MachineName[VR_StringSize];
};
#pragma pack(pop)
static_assert(sizeof(TargetSpeakerInterfaceData) == 256);
static_assert(offsetof(TargetSpeakerInterfaceData, MachineName) == 0);

// Short name, member, family, default text, notify: in the order of installation.
#define TARGETSPEAKER_MEMBERS(X) X(TargetSpeaker, MachineName, String, "\"\"", Notify)

// The class's parent is PrsServerClass.
extern const VR_InterfaceTable TargetSpeakerInterface;
