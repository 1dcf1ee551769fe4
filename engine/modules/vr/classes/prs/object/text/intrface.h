// Text: the interface data of a piece of text in the scene (alignment code, the text, its font's path and eight float pairs of placement, measure, motion, clipping and snapping) and its member table, shared by the server and its clients; the GL client draws it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

// Alignment: bits 0 and 1 horizontal (0 or 1 left, 2 right, 3 centred), bits 2 and 3 vertical
// (0 on the base line, 4 top, 8 bottom, 12 centred).
#pragma pack(push, 1)
struct TextInterfaceData {
  uint32_t Alignment;
  char Text[VR_StringSize];
  char Font[VR_StringSize];  // path of a font object, resolved by each client; empty: its default font
  float Offset[2];           // x, y
  float TextScaling[2];      // x, y
  float TextSize[2];         // written in place by a GL client on this machine as it measures
  float TextPosition[2];     // advanced in place by TextVelocity at every draw of such a client
  float TextVelocity[2];
  float WindowPosition[2];  // clipping window; unclipped while its x is minus infinity
  float WindowSize[2];
  float PixelFractional[2];  // per axis, the step the drawing position snaps to; 0 none
};
#pragma pack(pop)
static_assert(sizeof(TextInterfaceData) == 580);
static_assert(offsetof(TextInterfaceData, Alignment) == 0);
static_assert(offsetof(TextInterfaceData, Text) == 4);
static_assert(offsetof(TextInterfaceData, Font) == 260);
static_assert(offsetof(TextInterfaceData, Offset) == 516);
static_assert(offsetof(TextInterfaceData, TextScaling) == 524);
static_assert(offsetof(TextInterfaceData, TextSize) == 532);
static_assert(offsetof(TextInterfaceData, TextPosition) == 540);
static_assert(offsetof(TextInterfaceData, TextVelocity) == 548);
static_assert(offsetof(TextInterfaceData, WindowPosition) == 556);
static_assert(offsetof(TextInterfaceData, WindowSize) == 564);
static_assert(offsetof(TextInterfaceData, PixelFractional) == 572);

// Short name, member, family, default text, notify: in the order of installation.
#define TEXT_MEMBERS(X)                                               \
  X(Text, Alignment, ULong, "1", Notify)                              \
  X(Text, Text, String, "\"\"", Notify)                               \
  X(Text, Font, String, "\"\"", Notify)                               \
  X(Text, Offset, Vector2f, "{0.0, 0.0}", Notify)                     \
  X(Text, TextScaling, Vector2f, "{1.0, 1.0}", Notify)                \
  X(Text, TextSize, Vector2f, "{0.0, 0.0}", Notify)                   \
  X(Text, TextPosition, Vector2f, "{0.0, 0.0}", Notify)               \
  X(Text, TextVelocity, Vector2f, "{0.0, 0.0}", Notify)               \
  X(Text, WindowPosition, Vector2f, "{-Infinity, -Infinity}", Notify) \
  X(Text, WindowSize, Vector2f, "{Infinity, Infinity}", Notify)       \
  X(Text, PixelFractional, Vector2f, "{1.0, 1.0}", Notify)

// The names of the alignment codes, defined in a text object's context at its start-up.
inline constexpr const char TEXT_AlignmentNames[] =
    "DefaultAlign= 0;LeftAlign= 1; RightAlign= 2; XCenterAlign= 1+2;BaseLineAlign= 0; TopAlign= 4; BottomAlign= "
    "8;YCenterAlign= 4+8;";

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable TextInterface;
