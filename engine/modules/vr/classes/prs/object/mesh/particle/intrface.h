// Particles: the interface data of a particle emitter (start values with their variations, life time, creation rate, resistance, mass, the largest count and five switches) and its member table, shared by the server and its clients; emitting and moving the particles is the clients' work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/classes/prs/object/mesh/intrface.h"

#pragma pack(push, 1)
struct ParticlesInterfaceData {
  float StartOffset[3];    // x, y, z
  float OffsetVar[3];      // variation of the start offset
  float StartVelocity[3];  // x, y, z
  float VelocityVar[3];    // variation of the start velocity
  float LifeTime;
  float LifeTimeVar;
  float CreationRate;
  float CreationRateVar;
  float Resistance;
  float Mass;
  uint32_t MaxParticles;
  uint8_t SphericalOffset;  // each switch 0 or 1
  uint8_t SphericalVel;
  uint8_t RadialVelocity;
  uint8_t Reset;  // stays as set: the server never clears it
  uint8_t Kill;   // likewise
  uint8_t Pad[3];
};
#pragma pack(pop)
static_assert(sizeof(ParticlesInterfaceData) == 84);
static_assert(offsetof(ParticlesInterfaceData, StartOffset) == 0);
static_assert(offsetof(ParticlesInterfaceData, OffsetVar) == 12);
static_assert(offsetof(ParticlesInterfaceData, StartVelocity) == 24);
static_assert(offsetof(ParticlesInterfaceData, VelocityVar) == 36);
static_assert(offsetof(ParticlesInterfaceData, LifeTime) == 48);
static_assert(offsetof(ParticlesInterfaceData, LifeTimeVar) == 52);
static_assert(offsetof(ParticlesInterfaceData, CreationRate) == 56);
static_assert(offsetof(ParticlesInterfaceData, CreationRateVar) == 60);
static_assert(offsetof(ParticlesInterfaceData, Resistance) == 64);
static_assert(offsetof(ParticlesInterfaceData, Mass) == 68);
static_assert(offsetof(ParticlesInterfaceData, MaxParticles) == 72);
static_assert(offsetof(ParticlesInterfaceData, SphericalOffset) == 76);
static_assert(offsetof(ParticlesInterfaceData, SphericalVel) == 77);
static_assert(offsetof(ParticlesInterfaceData, RadialVelocity) == 78);
static_assert(offsetof(ParticlesInterfaceData, Reset) == 79);
static_assert(offsetof(ParticlesInterfaceData, Kill) == 80);
static_assert(offsetof(ParticlesInterfaceData, Pad) == 81);

// Short name, member, family, default text, notify: in the order of installation.
#define PARTICLES_MEMBERS(X)                                       \
  X(Particles, StartOffset, Vector3f, "{0.0, 0.0, 0.0}", Notify)   \
  X(Particles, OffsetVar, Vector3f, "{0.0, 0.0, 0.0}", Notify)     \
  X(Particles, StartVelocity, Vector3f, "{0.0, 0.0, 0.0}", Notify) \
  X(Particles, VelocityVar, Vector3f, "{0.0, 0.0, 0.0}", Notify)   \
  X(Particles, LifeTime, Float, "1.0", Notify)                     \
  X(Particles, LifeTimeVar, Float, "0.0", Notify)                  \
  X(Particles, CreationRate, Float, "1.0", Notify)                 \
  X(Particles, CreationRateVar, Float, "0.0", Notify)              \
  X(Particles, Resistance, Float, "0.0", Notify)                   \
  X(Particles, Mass, Float, "1.0", Notify)                         \
  X(Particles, MaxParticles, ULong, "512", Notify)                 \
  X(Particles, SphericalOffset, Boolean, "True", Notify)           \
  X(Particles, SphericalVel, Boolean, "True", Notify)              \
  X(Particles, RadialVelocity, Boolean, "False", Notify)           \
  X(Particles, Reset, Boolean, "False", Notify)                    \
  X(Particles, Kill, Boolean, "False", Notify)

// The class's parent is MeshServerClass.
extern const VR_InterfaceTable ParticlesInterface;
