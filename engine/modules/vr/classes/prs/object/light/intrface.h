// Light: the interface data of a light source (its switches, colours and attenuation, spot cone, glow with secondary elements, shadow and volume casting) and its member table, shared by the server and its clients; the GL client does all drawing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/intrface.h"

#pragma pack(push, 1)
struct LightInterfaceData {
  uint8_t Spot;  // each switch 0 or 1
  uint8_t Glow;
  uint8_t LightCasting;  // while 1 the GL client gives the light one of the OpenGL lights
  uint8_t ShadowCasting;
  uint8_t VolumeCasting;
  uint8_t Pad[3];
  float Ambient[4];      // red, green, blue, alpha
  float Diffuse[4];      // red, green, blue, alpha
  float Specular[4];     // red, green, blue, alpha
  float Attenuation[3];  // constant, linear, quadratic
  float SpotCutoff;      // the cone angles are in the script language's angle unit
  float SpotExponent;
  float GlowColor[4];  // red, green, blue, alpha
  float GlowSize[2];
  float Secondaries[4];     // the secondary glow elements
  float SecondarySizes[4];  // and their sizes
  float ShadowCutoff;
  float ShadowNear;
  float ShadowFar;
  int32_t ShadowMap[2];  // width, height
  float ShadowDetail;
  float VolumeColor[4];  // red, green, blue, alpha
  float VolumeCutoff;
  float VolumeNear;
  float VolumeFar;
  int32_t VolumeMap[2];  // width, height in texels of the GL client's depth map
  float VolumeDetail;
};
#pragma pack(pop)
static_assert(sizeof(LightInterfaceData) == 196);
static_assert(offsetof(LightInterfaceData, Spot) == 0);
static_assert(offsetof(LightInterfaceData, Glow) == 1);
static_assert(offsetof(LightInterfaceData, LightCasting) == 2);
static_assert(offsetof(LightInterfaceData, ShadowCasting) == 3);
static_assert(offsetof(LightInterfaceData, VolumeCasting) == 4);
static_assert(offsetof(LightInterfaceData, Pad) == 5);
static_assert(offsetof(LightInterfaceData, Ambient) == 8);
static_assert(offsetof(LightInterfaceData, Diffuse) == 24);
static_assert(offsetof(LightInterfaceData, Specular) == 40);
static_assert(offsetof(LightInterfaceData, Attenuation) == 56);
static_assert(offsetof(LightInterfaceData, SpotCutoff) == 68);
static_assert(offsetof(LightInterfaceData, SpotExponent) == 72);
static_assert(offsetof(LightInterfaceData, GlowColor) == 76);
static_assert(offsetof(LightInterfaceData, GlowSize) == 92);
static_assert(offsetof(LightInterfaceData, Secondaries) == 100);
static_assert(offsetof(LightInterfaceData, SecondarySizes) == 116);
static_assert(offsetof(LightInterfaceData, ShadowCutoff) == 132);
static_assert(offsetof(LightInterfaceData, ShadowNear) == 136);
static_assert(offsetof(LightInterfaceData, ShadowFar) == 140);
static_assert(offsetof(LightInterfaceData, ShadowMap) == 144);
static_assert(offsetof(LightInterfaceData, ShadowDetail) == 152);
static_assert(offsetof(LightInterfaceData, VolumeColor) == 156);
static_assert(offsetof(LightInterfaceData, VolumeCutoff) == 172);
static_assert(offsetof(LightInterfaceData, VolumeNear) == 176);
static_assert(offsetof(LightInterfaceData, VolumeFar) == 180);
static_assert(offsetof(LightInterfaceData, VolumeMap) == 184);
static_assert(offsetof(LightInterfaceData, VolumeDetail) == 192);

// Short name, member, family, default text, notify: in the order of installation.
#define LIGHT_MEMBERS(X)                                             \
  X(Light, Spot, Boolean, "False", Notify)                           \
  X(Light, Glow, Boolean, "False", Notify)                           \
  X(Light, LightCasting, Boolean, "True", Notify)                    \
  X(Light, ShadowCasting, Boolean, "False", Notify)                  \
  X(Light, VolumeCasting, Boolean, "False", Notify)                  \
  X(Light, Ambient, Vector4f, "{0.1, 0.1, 0.1, 1.0}", Notify)        \
  X(Light, Diffuse, Vector4f, "{1.0, 1.0, 1.0, 1.0}", Notify)        \
  X(Light, Specular, Vector4f, "{1.0, 1.0, 1.0, 1.0}", Notify)       \
  X(Light, Attenuation, Vector3f, "{1.0, 0.0, 0.0}", Notify)         \
  X(Light, SpotCutoff, Float, "15.0*Degree", Notify)                 \
  X(Light, SpotExponent, Float, "0.0", Notify)                       \
  X(Light, GlowColor, Vector4f, "{1.0, 1.0, 1.0, 1.0}", Notify)      \
  X(Light, GlowSize, Vector2f, "{0.1, 0.1}", Notify)                 \
  X(Light, Secondaries, Vector4f, "{0.3, -0.8, -0.8, -1.2}", Notify) \
  X(Light, SecondarySizes, Vector4f, "{0.1, 0.5, 0.5, 0.3}", Notify) \
  X(Light, ShadowCutoff, Float, "15.0*Degree", Notify)               \
  X(Light, ShadowNear, Float, "1.0", Notify)                         \
  X(Light, ShadowFar, Float, "10.0", Notify)                         \
  X(Light, ShadowMap, Vector2l, "{16, 16}", Notify)                  \
  X(Light, ShadowDetail, Float, "0.25", Notify)                      \
  X(Light, VolumeColor, Vector4f, "{1.0, 1.0, 1.0, 1.0}", Notify)    \
  X(Light, VolumeCutoff, Float, "15.0*Degree", Notify)               \
  X(Light, VolumeNear, Float, "1.0", Notify)                         \
  X(Light, VolumeFar, Float, "10.0", Notify)                         \
  X(Light, VolumeMap, Vector2l, "{16, 16}", Notify)                  \
  X(Light, VolumeDetail, Float, "0.1", Notify)

// The class's parent is ObjectServerClass.
extern const VR_InterfaceTable LightInterface;
