// Source: the interface data of a positioned sound (its cone, distance range, the path of the sound resource it plays, playback switches, volume and frequency) and its member table, shared by the server and its clients.
//
// The block is shared memory with a sound client on this machine, which reads it in place and
// writes one field of it in place, on the frame thread, without a member message and without
// notification:
//   - Playing (offset 280): set back to 0 when the client stops the sound itself (a one-shot sound
//     that was heard to its end, a stream after its last data, a failure of its playback).
// The server keeps no other copy of the field: its getter and UpdateAllData report what the block
// holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

#pragma pack(push, 1)
struct SourceInterfaceData {
  uint8_t InWorld;  // 1 placed in the 3-D world; 0 the sound client switches 3-D processing off
  uint8_t Pad[3];
  float ConeInnerAngle;  // radians
  float ConeOuterAngle;  // radians
  float ConeVolume;      // loudness outside the cone, 0.0 silent to 1.0 full
  float MinDistance;
  float MaxDistance;
  char ResourceObject[VR_StringSize];  // path of the sound resource object
  uint8_t Playing;                     // each switch 0 or 1
  uint8_t Pausing;
  uint8_t Looping;
  uint8_t Pad2;
  float Volume;     // 0.0 silent to 1.0 full
  float Frequency;  // a factor of the sound's own rate
};
#pragma pack(pop)
static_assert(sizeof(SourceInterfaceData) == 292);
static_assert(offsetof(SourceInterfaceData, InWorld) == 0);
static_assert(offsetof(SourceInterfaceData, Pad) == 1);
static_assert(offsetof(SourceInterfaceData, ConeInnerAngle) == 4);
static_assert(offsetof(SourceInterfaceData, ConeOuterAngle) == 8);
static_assert(offsetof(SourceInterfaceData, ConeVolume) == 12);
static_assert(offsetof(SourceInterfaceData, MinDistance) == 16);
static_assert(offsetof(SourceInterfaceData, MaxDistance) == 20);
static_assert(offsetof(SourceInterfaceData, ResourceObject) == 24);
static_assert(offsetof(SourceInterfaceData, Playing) == 280);
static_assert(offsetof(SourceInterfaceData, Pausing) == 281);
static_assert(offsetof(SourceInterfaceData, Looping) == 282);
static_assert(offsetof(SourceInterfaceData, Pad2) == 283);
static_assert(offsetof(SourceInterfaceData, Volume) == 284);
static_assert(offsetof(SourceInterfaceData, Frequency) == 288);

// Short name, member, family, default text, notify: in the order of installation.
#define SOURCE_MEMBERS(X)                                  \
  X(Source, InWorld, Boolean, "True", Notify)              \
  X(Source, ConeInnerAngle, Float, "360.0*Degree", Notify) \
  X(Source, ConeOuterAngle, Float, "360.0*Degree", Notify) \
  X(Source, ConeVolume, Float, "0.0", Notify)              \
  X(Source, MinDistance, Float, "1.0", Notify)             \
  X(Source, MaxDistance, Float, "1000.0", Notify)          \
  X(Source, ResourceObject, String, "\"\"", Notify)        \
  X(Source, Playing, Boolean, "False", Notify)             \
  X(Source, Pausing, Boolean, "False", Notify)             \
  X(Source, Looping, Boolean, "False", Notify)             \
  X(Source, Volume, Float, "1.0", Notify)                  \
  X(Source, Frequency, Float, "1.0", Notify)

// The class's parent is PrsServerClass.
extern const VR_InterfaceTable SourceInterface;
