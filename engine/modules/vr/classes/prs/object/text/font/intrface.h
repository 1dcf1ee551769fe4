// Font: the interface data of a font description (face name, character size and style values from which the GL client creates a font) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct FontInterfaceData {
  char FontName[VR_StringSize];  // face name
  float Width;                   // character width
  float Height;                  // character height
  float Leading;
  float TabSize;
  float Escapement;
  float Orientation;
  float Weight;    // as a fraction; the GL client uses a thousand times it
  uint8_t Italic;  // each style 0 or 1
  uint8_t Underline;
  uint8_t StrikeOut;
  uint8_t Pad;
  uint32_t Pitch;  // 0 default, 1 fixed, 2 variable
};
#pragma pack(pop)
static_assert(sizeof(FontInterfaceData) == 292);
static_assert(offsetof(FontInterfaceData, FontName) == 0);
static_assert(offsetof(FontInterfaceData, Width) == 256);
static_assert(offsetof(FontInterfaceData, Height) == 260);
static_assert(offsetof(FontInterfaceData, Leading) == 264);
static_assert(offsetof(FontInterfaceData, TabSize) == 268);
static_assert(offsetof(FontInterfaceData, Escapement) == 272);
static_assert(offsetof(FontInterfaceData, Orientation) == 276);
static_assert(offsetof(FontInterfaceData, Weight) == 280);
static_assert(offsetof(FontInterfaceData, Italic) == 284);
static_assert(offsetof(FontInterfaceData, Underline) == 285);
static_assert(offsetof(FontInterfaceData, StrikeOut) == 286);
static_assert(offsetof(FontInterfaceData, Pad) == 287);
static_assert(offsetof(FontInterfaceData, Pitch) == 288);

// Short name, member, family, default text, notify: in the order of installation.
#define FONT_MEMBERS(X)                          \
  X(Font, FontName, String, "\"Arial\"", Notify) \
  X(Font, Width, Float, "8.0", Notify)           \
  X(Font, Height, Float, "16.0", Notify)         \
  X(Font, Leading, Float, "1.0", Notify)         \
  X(Font, TabSize, Float, "2.0", Notify)         \
  X(Font, Escapement, Float, "0.0", Notify)      \
  X(Font, Orientation, Float, "0.0", Notify)     \
  X(Font, Weight, Float, "0.0", Notify)          \
  X(Font, Italic, Boolean, "False", Notify)      \
  X(Font, Underline, Boolean, "False", Notify)   \
  X(Font, StrikeOut, Boolean, "False", Notify)   \
  X(Font, Pitch, ULong, "0", Notify)

// The names of the pitch values, defined in a font object's context at its start-up.
inline constexpr const char FONT_PitchNames[] = "DefaultPitch= 0; FixedPitch= 1; VariablePitch= 2;";

// The class's parent is ServerClass.
extern const VR_InterfaceTable FontInterface;
