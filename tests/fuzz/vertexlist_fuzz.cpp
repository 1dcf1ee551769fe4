// Fuzz target: an input is an Ofl text, a zero byte, then a vertex list file "a.vl" (without a zero byte the whole
// input is the Ofl text). The vertex list is read for the count it states, which must then fit in the file, and the
// Ofl animates a tetrahedron of four vertices. After a success the mesh draws the first of its frames, which an entry
// of the vertex list holds, and a second animation is refused while there are several frames; after a failure the
// mesh's own positions are the list's one entry again, unchanged. Every frame and position read is in bounds, and
// the free leaves nothing.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/memory/memory.h"
#include "mesh_files.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "quiet_files.h"

namespace {

constexpr uint32_t Vertices = 4;

// Reads every coordinate of the frame; the sum keeps the reads.
void Touch(const float *frame, uint32_t vertices) {
  volatile float sum = 0;
  for (uint64_t i = 0; i < 3ull * vertices; i++) sum = sum + frame[i];
}

// The vertex list read for the count that it states itself.
void ReadOwnCount(const uint8_t *data, size_t size) {
  uint32_t count = 0;
  if (size >= 4) std::memcpy(&count, data, 4);
  float *frame = nullptr;
  if (!MRM_LoadVertexList(&frame, count, "a.vl")) {
    if (frame != nullptr) abort();
    return;
  }
  if (4 + 12ull * count > size || (count == 0) != (frame == nullptr)) abort();
  if (frame != nullptr) {
    Touch(frame, count);
    MEM_FreeMem(&frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started =
      (fuzz_files::StartQuietFiles("vertexlist_fuzz"), fuzz_files::WriteTetrahedron("mesh.mrm"), true);
  (void)started;
  if (size > (1u << 16)) return 0;
  const uint8_t *split = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const size_t oflSize = split != nullptr ? static_cast<size_t>(split - data) : size;
  const uint8_t *list = split != nullptr ? split + 1 : data + size;
  const size_t listSize = size - oflSize - (split != nullptr ? 1 : 0);
  fuzz_files::WriteFile("input.ofl", data, oflSize);
  fuzz_files::WriteFile("a.vl", list, listSize);
  ReadOwnCount(list, listSize);

  MRM_Object *mrm = nullptr;
  if (!MRM_LoadFile(&mrm, "mesh.mrm") || mrm->Mesh->VertexCount != Vertices) abort();
  float own[3 * Vertices];
  std::memcpy(own, mrm->Mesh->Positions, sizeof own);
  float *const ownArray = mrm->Mesh->Positions;
  const MRM_VertexList &frames = mrm->VertexList;
  if (MRM_LoadVertexAnimation(mrm, "input.ofl")) {
    if (frames.Count == 0 || mrm->Mesh->Positions != frames.Entries[0] || frames.Locked) abort();
    for (uint32_t k = 0; k < frames.Count; k++) Touch(frames.Entries[k], Vertices);
    if (frames.Count > 1) {
      const uint32_t count = frames.Count;
      float *const first = frames.Entries[0];
      if (MRM_LoadVertexAnimation(mrm, "input.ofl") || frames.Count != count || frames.Entries[0] != first) abort();
    }
  } else if (frames.Count != 1 || frames.Entries[0] != ownArray || mrm->Mesh->Positions != ownArray ||
             std::memcmp(own, ownArray, sizeof own) != 0 || frames.Locked) {
    abort();
  }
  if (MRM_Free(mrm) != 1) abort();
  return 0;
}
