// TargetScreen: the interface data of a screen target (how the GL client of a machine renders the parent camera's view onto its screen, and whether it records the frames) and its member table, shared by the server and its clients.
//
// The block is shared memory with a GL client on this machine, which reads it in place and writes
// two fields of it in place, without a member message and without notification:
//   - StreamToFile (offset 259): set back to 0 when the client cannot open a recording;
//   - WriteFrames (offset 260): while a recording is open, the client writes its own copy back
//     into the field whenever it handles a change of it, which undoes the change (the format cannot
//     change during a recording); while none is open it takes the block's value into its copy.
// The server keeps no other copy of these fields: its getters and UpdateAllData report what the
// block holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct TargetScreenInterfaceData {
  char MachineName[VR_StringSize];  // the machine whose GL client shows this screen
  uint8_t ClearDepth;               // clear the depth buffer before the view is rendered
  uint8_t ClearColor;               // clear the colour buffer with the camera's BgColor first
  uint8_t SwapBuffers;              // swap the screen's buffers after the view is rendered
  uint8_t StreamToFile;             // record: a recording opens when it becomes 1, closes at 0
  uint8_t WriteFrames;              // 1 numbered image files with a list file, 0 one video file
  uint8_t Pad[3];
  char FileName[VR_StringSize];  // base name of the recording; empty: "capture"
  int32_t FrameRate[2];          // frames per second of the recording, numerator and denominator
};
#pragma pack(pop)
static_assert(sizeof(TargetScreenInterfaceData) == 528);
static_assert(offsetof(TargetScreenInterfaceData, MachineName) == 0);
static_assert(offsetof(TargetScreenInterfaceData, ClearDepth) == 256);
static_assert(offsetof(TargetScreenInterfaceData, ClearColor) == 257);
static_assert(offsetof(TargetScreenInterfaceData, SwapBuffers) == 258);
static_assert(offsetof(TargetScreenInterfaceData, StreamToFile) == 259);
static_assert(offsetof(TargetScreenInterfaceData, WriteFrames) == 260);
static_assert(offsetof(TargetScreenInterfaceData, Pad) == 261);
static_assert(offsetof(TargetScreenInterfaceData, FileName) == 264);
static_assert(offsetof(TargetScreenInterfaceData, FrameRate) == 520);

// Short name, member, family, default text, notify: in the order of installation. FrameRate is a
// Rational, a family without compiled access; its default 25 is stored as 25/1.
#define TARGETSCREEN_MEMBERS(X)                           \
  X(TargetScreen, ClearDepth, Boolean, "True", Notify)    \
  X(TargetScreen, ClearColor, Boolean, "True", Notify)    \
  X(TargetScreen, SwapBuffers, Boolean, "True", Notify)   \
  X(TargetScreen, StreamToFile, Boolean, "False", Notify) \
  X(TargetScreen, WriteFrames, Boolean, "True", Notify)   \
  X(TargetScreen, MachineName, String, "\"\"", Notify)    \
  X(TargetScreen, FileName, String, "\"\"", Notify)       \
  X(TargetScreen, FrameRate, Rational, "25", Notify)

// The class's parent is ServerClass: a screen target has no position; it stands below a camera,
// whose view it shows.
extern const VR_InterfaceTable TargetScreenInterface;
