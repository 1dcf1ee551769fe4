// Fuzz target: a file of any bytes read as a BSD file twice, into the static pool (with a small capacity on heap memory that the last byte chooses, uploaded between the loads) or into blocks of their own; every index of every surface must lie in its range, and every vertex it names is read.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "quiet_files.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace {

volatile float Sum = 0;

// Every index in its surface's range, and the vertex it names read where the surface keeps it.
void Walk(const BsdGeometry &geometry) {
  for (uint32_t s = 0; s < geometry.SurfaceCount; s++) {
    const BsdSurface &surface = geometry.Surfaces[s];
    if (!STATICMESH_CheckForBoundaries(&surface)) abort();
    const NVBufferVertex *pool = NVBUFFER_StaticPool.SystemCopy;
    const NVBufferVertex *draw = (const NVBufferVertex *)NVBUFFER_StaticPool.DrawMemory;
    for (uint32_t j = 0; j < surface.IndexCount; j++) {
      const uint32_t index = surface.Indices[j];
      if (!surface.InPool) {
        Sum += surface.OwnVertices[index].Position[0];
        continue;
      }
      Sum += pool[index].Normal[3];
      if (NVBUFFER_StaticPool.Uploaded && draw) Sum += draw[index].TexCoord[1];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (fuzz_files::StartQuietFiles("bsd_fuzz"), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  if (FILE *file = fopen("input.bsd", "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  const uint8_t knob = size ? data[size - 1] : 0;
  NVBUFFER_StaticPool.FallbackCapacity = ((knob >> 1) & 63) * 8;
  NVBUFFER_StaticPool.DirtyReallocation = knob >> 7;
  NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f);
  BsdGeometry first{}, second{};
  if (RES_LoadBsd(&first, "input.bsd", knob & 1)) Walk(first);
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  if (RES_LoadBsd(&second, "input.bsd", knob & 1)) Walk(second);
  Walk(first);
  BSD_FreeGeometry(&first);
  BSD_FreeGeometry(&second);
  NVBUFFER_Release(&NVBUFFER_StaticPool);
  return 0;
}
