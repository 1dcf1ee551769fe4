// Bitmap: the interface data of a picture that the GL client puts on the surfaces it textures (texture settings and the playback state of a frame sequence) and its member table, shared by the server and its clients; the picture file is a setting of the GL client.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

#pragma pack(push, 1)
struct BitmapInterfaceData {
  uint8_t Playing;        // 1 the frame sequence plays; 0 the first frame shows
  uint8_t Looping;        // 1 the frame index wraps; 0 it stops at the last frame
  uint8_t RepeatU;        // 1 the picture repeats along the first texture coordinate; 0 clamped
  uint8_t RepeatV;        // likewise along the second
  uint32_t Operation;     // 0 replace, 1 modulate, 2 decal, 3 add
  uint32_t MappingMode;   // texture coordinate mapping mode
  uint32_t CoordChannel;  // the surface's texture coordinate set, counted from 1
  float SeekTime;         // seconds added to the time since StartTime
  uint32_t FPS;           // frames per second
  uint64_t StartTime;     // simulation time in microseconds when playback last started; not a member
};
#pragma pack(pop)
static_assert(sizeof(BitmapInterfaceData) == 32);
static_assert(offsetof(BitmapInterfaceData, Playing) == 0);
static_assert(offsetof(BitmapInterfaceData, Looping) == 1);
static_assert(offsetof(BitmapInterfaceData, RepeatU) == 2);
static_assert(offsetof(BitmapInterfaceData, RepeatV) == 3);
static_assert(offsetof(BitmapInterfaceData, Operation) == 4);
static_assert(offsetof(BitmapInterfaceData, MappingMode) == 8);
static_assert(offsetof(BitmapInterfaceData, CoordChannel) == 12);
static_assert(offsetof(BitmapInterfaceData, SeekTime) == 16);
static_assert(offsetof(BitmapInterfaceData, FPS) == 20);
static_assert(offsetof(BitmapInterfaceData, StartTime) == 24);

// Short name, member, family, default text, notify: in the order of installation, which is not
// the block's. Playing has no notify list: clients hear of it through "Playing" and "StartTime".
#define BITMAP_MEMBERS(X)                       \
  X(Bitmap, Playing, Boolean, "True", NoNotify) \
  X(Bitmap, Operation, ULong, "1", Notify)      \
  X(Bitmap, MappingMode, ULong, "0", Notify)    \
  X(Bitmap, CoordChannel, ULong, "1", Notify)   \
  X(Bitmap, Looping, Boolean, "True", Notify)   \
  X(Bitmap, RepeatU, Boolean, "True", Notify)   \
  X(Bitmap, RepeatV, Boolean, "True", Notify)   \
  X(Bitmap, SeekTime, Float, "0.0", Notify)     \
  X(Bitmap, FPS, ULong, "30", Notify)

// The class's parent is PrsServerClass.
extern const VR_InterfaceTable BitmapInterface;
