// The particles of one emitter: the record of a particle, the pool block that holds them all with its free and live lists, and the random variation that every drawn quantity goes through.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/link.h"

struct OBJSYS_ObjectRecord;
struct ParticlesGlClientClass_Record;

// One particle. The links come first: a record is a node of the free list or of the live list
// (each circular, with a sentinel record of which only the links are used).
struct ParticleRecord {
  LIST_Link Link;
  float Position[3];  // world space
  float Velocity[3];  // world space, units per second
  uint8_t Colour[4];  // red, green, blue, alpha, as the colour functions gave them
  double DeathTime;   // simulation time in seconds
};

inline ParticleRecord *PARTICLES_Of(LIST_Link *link) { return (ParticleRecord *)link; }
// An empty list: its sentinel linked to itself.
inline void PARTICLES_EmptyList(ParticleRecord *sentinel) { sentinel->Link.Next = sentinel->Link.Prev = &sentinel->Link; }
inline bool PARTICLES_IsEmpty(const ParticleRecord *sentinel) { return sentinel->Link.Next == &sentinel->Link; }

// The pool of a particles object: one block of "MaxParticles" + 1 records, the first the free
// list's sentinel; the live list empty. The records are free in block order, but none of them is
// touched before it is first handed out (PARTICLES_TakeFree), so that a large pool costs memory
// only for the particles that have lived. It does not free a pool held (MESH_CleanupPool first). A pool of more bytes than a block can hold,
// or one that memory cannot give, is reported ("MESH_StartupPool, Failed to allocate new particle
// pool.\n") and leaves the object without a pool: 0. An object without its block of members gets
// the pool of the sentinel alone.
uint32_t MESH_StartupPool(OBJSYS_ObjectRecord *particles);
// Frees the pool when the object has one; the live list, whose records it held, is empty
// afterwards. 1.
uint32_t MESH_CleanupPool(OBJSYS_ObjectRecord *particles);
// Takes a free record off the pool, cleared: the next record never handed out while there is one
// (they come before any record freed since), else the free list's head; null when none is free.
ParticleRecord *PARTICLES_TakeFree(ParticlesGlClientClass_Record *record);

// value + variation × (1 − 2r) with a fresh MTH_Random value r: between value − variation and
// value + variation whatever the variation's sign.
double PARTICLES_RandomVariation(double value, double variation);
