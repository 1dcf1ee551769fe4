// The "input" module's exports for the modules that install input contexts, send input events, ask keys for their
// layouts and repeat calls.
#pragma once
#include <cstdint>
#include <cstring>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;

// ---------------------------------------------------------------------------------------------
// Input contexts. A binding takes part in event dispatch only while its context is active: the
// context "Global" always, any other while it is the current one. A window module installs its
// context at start-up, makes it current while its window has the keyboard focus, sets
// INP_NoContext when the window loses it and removes the context at clean-up.
//
// An installed context is named by an opaque id: never 0, and never given to another context for
// the rest of the process, so an id kept after its context was removed never activates another.
typedef uint32_t INP_Context;
enum : INP_Context { INP_NoContext = 0 };

// Appends a context with a copy of the name and makes it current; its id goes to out. 1, or 0
// (a null out pointer, without a message; "Failed to add context.\n" otherwise).
uint32_t INP_InstallContext(const char *name, INP_Context *out);
// Frees the context's name and removes it; the current context is not changed. 1, or 0 with
// "Failed to del context.\n" for an id that names no installed context.
uint32_t INP_RemoveContext(INP_Context context);
// The first installed context of that name (case matters), INP_NoContext when there is none.
INP_Context INP_GetContext(const char *name);
// Makes the id current without any test (INP_NoContext: none current). Always 1. Windows call it
// when they gain or lose the keyboard focus, so every call is a focus change, which ends every
// repeater (INP_FocusChanged).
uint32_t INP_SetCurrentContext(INP_Context context);
// Makes the first context of that name current: 1, or 0 with "Context \"<name>\" not found.\n".
uint32_t INP_SetCurrentContextByName(const char *name);
INP_Context INP_GetCurrentContext();
INP_Context INP_GetGlobalContext();
// 1 when the id is the current or the Global context's (a comparison of ids, no lock).
uint32_t INP_IsActiveContext(INP_Context context);
// Makes the next context in installation order current (after the last, or from none, the
// first) and reports "Context cycled: <name>\n"; the script function "CycleContext" of
// "~/Input". Always 1.
uint32_t INP_CycleContext();

// ---------------------------------------------------------------------------------------------
// Input events. An event travels as an asynchronous "Event" call from the atom that produced it
// to its device and on to "~/Input"; each of them evaluates its bindings of the active contexts in
// the bound objects' contexts as Pressed[source, parameter], Released[source, parameter] or
// Analog[value, source, parameter]. The key layout request "GetLayout" carries the same record;
// the key answers with a "SetLayout" call that repeats it.
#pragma pack(push, 1)
// The event record, bytes 24 to 43 of the block (23 is a pad byte), little-endian.
struct INP_EventData {
  OBJSYS_ObjectIdClass AtomId;  // where the event arose; forwarded unchanged up the tree
  uint32_t Value;               // digital: nonzero while pressed; analog: the axis value's float bits
  uint8_t Analog;               // nonzero: an analog event
  uint8_t Kind;                 // set by the sender, not read by this module
  uint8_t Pad[2];
};
// "Event" and "GetLayout": a 21-byte payload, 44 bytes in all.
struct INP_EventBlock : OBJSYS_MethodBlock {
  uint8_t Pad;
  INP_EventData Event;
};
// The key's answer "SetLayout": a 57-byte payload, 80 bytes in all. The name is at most 29
// characters, zero-filled; the layout holds the characters typed plain, with Shift, with Alt and
// with Alt and Shift (INP_LayoutIndex), 0 where the key types none; the event is the request's.
struct INP_LayoutBlock : OBJSYS_MethodBlock {
  char Name[30];
  uint8_t Layout[4];
  uint8_t Pad[3];
  INP_EventData Event;
};
#pragma pack(pop)
static_assert(sizeof(INP_EventData) == 20);
static_assert(sizeof(INP_EventBlock) == 44);
static_assert(sizeof(INP_LayoutBlock) == 80);

enum : uint32_t {
  INP_EventPayloadSize = sizeof(INP_EventBlock) - OBJSYS_BlockHeaderSize,    // 21
  INP_LayoutPayloadSize = sizeof(INP_LayoutBlock) - OBJSYS_BlockHeaderSize,  // 57
  INP_EventOffset = OBJSYS_BlockHeaderSize + 1,                              // 24
  INP_KeyNameSize = 30
};

// The place of a layout character: the Alt state (0 or 1) and the Shift state (0 or 1).
inline uint32_t INP_LayoutIndex(uint32_t alt, uint32_t shift) { return 2 * (alt ? 1 : 0) + (shift ? 1 : 0); }
inline float INP_GetAnalogValue(const INP_EventData &event) {
  float value;
  std::memcpy(&value, &event.Value, sizeof(value));
  return value;
}
inline void INP_SetAnalogValue(INP_EventData *event, float value) { std::memcpy(&event->Value, &value, sizeof(value)); }
// The event record of a block whose stated payload holds one (a block from another machine
// included): 1 with the record copied out, or 0 without reading past the header.
inline uint32_t INP_ReadEventData(const OBJSYS_MethodBlock *block, INP_EventData *event) {
  if (block == nullptr || block->length < INP_EventPayloadSize) return 0;
  std::memcpy(static_cast<void *>(event), reinterpret_cast<const uint8_t *>(block) + INP_EventOffset, sizeof(*event));
  return 1;
}
// An "Event" or "GetLayout" block carrying the record, the pad byte zero.
inline void INP_InitEventBlock(INP_EventBlock *block, const char *methodName, const INP_EventData &event) {
  OBJSYS_InitSizedBlock(block, methodName, sizeof(*block));
  block->Pad = 0;
  block->Event = event;
}

// ---------------------------------------------------------------------------------------------
// Repeaters: a stored method call sent again and again at a fixed interval (the console's key
// repeat), run once per pass of the kernel's loop by the module's update. All on the main thread.

// Adds a repeater for the target unless it has one (then 1, nothing changed); the block, header
// and payload, is copied. The first call comes one interval after now, later ones on the grid of
// intervals. 1, or 0 with "Invalid parameter.\n" or a shortage report.
uint32_t INP_AddRepeater(const OBJSYS_ObjectIdClass *target, const OBJSYS_ObjectIdClass *source,
                         const OBJSYS_MethodBlock *block, uint32_t intervalMicroseconds);
// Deletes the target's repeater: 1, or 0 without a message when it has none. A repeater may be
// deleted, its own included, from a call that a repeater makes.
uint32_t INP_DelRepeater(const OBJSYS_ObjectIdClass *target);
// Sends every due repeater's call once, as an asynchronous call with its source. A repeater fires
// at most once per update: after a stall longer than its interval its next call is due at the
// first point of its grid after now. A repeater whose local target no longer exists is removed.
// 1, or 0 when a call failed.
uint32_t INP_Update();
// The repeaters' clock in microseconds, TIME_GetTimeStamp unless replaced (tests drive it);
// null puts the time stamp back.
typedef uint32_t (*INP_Clock)(uint64_t *stamp);
void INP_SetRepeaterClock(INP_Clock clock);
// The keyboard focus moved (a window replaced, closed or left): every repeater added before ends
// at the next update, without a call, since the release of its key goes to a window that no
// longer has the focus and never arrives. Any thread.
void INP_FocusChanged();

// The module's classes, methods and exports as it registers them, for tests and benchmarks.
const MODULE_ClassGlueRecord *INP_GetModuleTables();
