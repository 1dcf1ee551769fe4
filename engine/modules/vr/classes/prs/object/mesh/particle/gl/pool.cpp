// The particle pool of an emitter: one cleared block of records for the free list, built and freed whole, and the random variation of the drawn quantities.
#include "modules/vr/classes/prs/object/mesh/particle/gl/pool.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/math/scalar.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/internal.h"

namespace {

// The most bytes one block of the allocator holds.
constexpr uint64_t PARTICLES_LargestPool = 0xFFFFFFFFu;

}  // namespace

// The size is computed in 64 bits: a "MaxParticles" from another machine may ask for any count.
uint32_t MESH_StartupPool(OBJSYS_ObjectRecord *particles) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  PARTICLES_EmptyList(&record->Live);
  record->Pool = nullptr;
  record->PoolSize = record->NextUnused = 0;
  const ParticlesInterfaceData *data = PARTICLES_Data(particles);
  const uint64_t count = data ? data->MaxParticles : 0;
  const uint64_t bytes = (count + 1) * sizeof(ParticleRecord);
  ParticleRecord *pool = nullptr;
  if (bytes <= PARTICLES_LargestPool) pool = (ParticleRecord *)MEM_GetMemDefine((uint32_t)bytes, __FILE__, (uint16_t)__LINE__);
  if (!pool) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "MESH_StartupPool", ERR_Error, ERR_Administrator,
                          "MESH_StartupPool, Failed to allocate new particle pool.\n");
    return 0;
  }
  // Only the sentinel is written now; the other records are cleared as they are first taken.
  std::memset((void *)pool, 0, sizeof(ParticleRecord));
  PARTICLES_EmptyList(pool);
  record->Pool = pool;
  record->PoolSize = (uint32_t)count;
  record->NextUnused = 1;
  return 1;
}

ParticleRecord *PARTICLES_TakeFree(ParticlesGlClientClass_Record *record) {
  if (!record->Pool) return nullptr;
  if (record->NextUnused <= record->PoolSize) {
    ParticleRecord *fresh = &record->Pool[record->NextUnused++];
    std::memset((void *)fresh, 0, sizeof(ParticleRecord));
    return fresh;
  }
  LIST_Link *free = &record->Pool->Link;
  if (free->Next == free) return nullptr;
  LIST_Link *node = free->Next;
  LIST_Unlink(node);
  return PARTICLES_Of(node);
}

uint32_t MESH_CleanupPool(OBJSYS_ObjectRecord *particles) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  PARTICLES_EmptyList(&record->Live);
  if (record->Pool) MEM_FreeMemDefine(&record->Pool, __FILE__, (uint16_t)__LINE__);
  record->Pool = nullptr;
  record->PoolSize = record->NextUnused = 0;
  return 1;
}

double PARTICLES_RandomVariation(double value, double variation) {
  return value + variation * (1.0 - 2.0 * MTH_Random());
}
