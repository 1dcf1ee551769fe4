// Camera: the interface data of a camera (projection, background, fog, detail and the colour adaptation of radiosity lighting) and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/intrface.h"

// FogNear and FogHalfDist are two names of one value at offset 304: the renderer reads it as the
// fog start in linear mode (FogMode 0, fog from FogNear to FogFar) and as the distance of half
// strength in the exponential modes (1: density ln 2 / half distance; 2: sqrt(ln 2) / half
// distance). A change through either name runs the notify lists of both. The server stores every
// value as given (any FogMode, a negative Near, a Far below Near).
#pragma pack(push, 1)
struct CameraInterfaceData {
  uint8_t Reserved[256];  // written by no member and read by no client; zero from Create on
  float FOV;              // vertical field of view in radians
  float Near;             // distance of the near clipping plane
  float Far;              // distance of the far clipping plane
  float BgColor[4];       // background: red, green, blue, alpha
  float FogColor[4];      // red, green, blue, alpha
  uint32_t FogMode;       // 0 linear, 1 exponential, 2 exponential squared
  union {
    float FogNear;
    float FogHalfDist;
  };
  float FogFar;     // in linear mode the distance where the fog is full
  float Detail;     // multiplied into the resolution chosen for multi-resolution meshes
  uint8_t Fogging;  // 1 fog on, 0 off
  uint8_t Pad[3];
  float Adaptation[3];   // adaptation levels of red, green and blue for radiosity-lit static meshes
  uint8_t Reserved2[4];  // written by no member and read by no client
};
#pragma pack(pop)
static_assert(sizeof(CameraInterfaceData) == 336);
static_assert(offsetof(CameraInterfaceData, Reserved) == 0);
static_assert(offsetof(CameraInterfaceData, FOV) == 256);
static_assert(offsetof(CameraInterfaceData, Near) == 260);
static_assert(offsetof(CameraInterfaceData, Far) == 264);
static_assert(offsetof(CameraInterfaceData, BgColor) == 268);
static_assert(offsetof(CameraInterfaceData, FogColor) == 284);
static_assert(offsetof(CameraInterfaceData, FogMode) == 300);
static_assert(offsetof(CameraInterfaceData, FogNear) == 304);
static_assert(offsetof(CameraInterfaceData, FogHalfDist) == 304);
static_assert(offsetof(CameraInterfaceData, FogFar) == 308);
static_assert(offsetof(CameraInterfaceData, Detail) == 312);
static_assert(offsetof(CameraInterfaceData, Fogging) == 316);
static_assert(offsetof(CameraInterfaceData, Pad) == 317);
static_assert(offsetof(CameraInterfaceData, Adaptation) == 320);
static_assert(offsetof(CameraInterfaceData, Reserved2) == 332);

// Short name, member, family, default text, notify: in the order of installation.
#define CAMERA_MEMBERS(X)                                       \
  X(Camera, Near, Float, "1.0", Notify)                         \
  X(Camera, Far, Float, "10.0", Notify)                         \
  X(Camera, FOV, Float, "45.0*Degree", Notify)                  \
  X(Camera, BgColor, Vector4f, "{0.0, 0.0, 0.0, 1.0}", Notify)  \
  X(Camera, Fogging, Boolean, "True", Notify)                   \
  X(Camera, FogMode, ULong, "1", Notify)                        \
  X(Camera, FogColor, Vector4f, "{0.0, 0.0, 0.0, 1.0}", Notify) \
  X(Camera, FogNear, Float, "1.0", Notify)                      \
  X(Camera, FogFar, Float, "10.0", Notify)                      \
  X(Camera, FogHalfDist, Float, "1.0", Notify)                  \
  X(Camera, Detail, Float, "1.0", Notify)                       \
  X(Camera, Adaptation, Vector3f, "{ 20.0, 20.0, 20.0 }", Notify)

// The class's parent is PrsServerClass.
extern const VR_InterfaceTable CameraInterface;
