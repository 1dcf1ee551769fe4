// What the particle emitter's units share: its record and its block of members.
#pragma once
#include "modules/glclient/levels.h"

inline ParticlesGlClientClass_Record *PARTICLES_Record(OBJSYS_ObjectRecord *particles) {
  return (ParticlesGlClientClass_Record *)particles;
}
// The members as the client reads them now; null while there are none to read.
inline const ParticlesInterfaceData *PARTICLES_Data(OBJSYS_ObjectRecord *particles) {
  return GLCLN_Block<ParticlesInterfaceData>(particles, ParticlesGlLevel);
}
// Seconds of a microsecond time stamp.
inline double PARTICLES_Seconds(uint64_t stamp) { return (double)stamp * 0.000001; }
