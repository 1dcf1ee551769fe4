// Fuzz target: a file of any bytes loaded as a physics object's physical mesh, over a mesh that stood before.
// A loaded mesh's counts must match its arrays and every face's corners lie in its world vertices; the world data are
// then built and its volume taken, as the collision pass and the Volume member read them. A refused file must leave
// the earlier mesh as it was.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "modules/physics/mrmfile/mrmfile.h"
#include "modules/physics/physics.h"
#include "modules/physics/physics_internal.h"
#include "mesh_files.h"
#include "quiet_files.h"

namespace {

void Check(const PhysicsClass_Record &object) {
  if ((object.VertexCount == 0) != (object.Vertices == nullptr) ||
      (object.VertexCount == 0) != (object.WorldVertices == nullptr) ||
      (object.FaceCount == 0) != (object.Faces == nullptr))
    abort();
  const float *first = object.WorldVertices, *last = first + 3ull * object.VertexCount;
  for (uint32_t f = 0; f < object.FaceCount; f++)
    for (const float *corner : object.Faces[f].Vertex)
      if (corner < first || corner + 3 > last || (corner - first) % 3 != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started =
      (fuzz_files::StartQuietFiles("physics_mesh_fuzz"), fuzz_files::WriteTetrahedron("before.mrm"), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  fuzz_files::WriteFile("input.mrm", data, size);
  PhysicsClass_Record object;
  std::memset(&object, 0, sizeof object);
  object.Attitude.m[0] = object.Attitude.m[4] = object.Attitude.m[8] = 1.0;
  if (PHYSICS_LoadMeshFile(&object, "before.mrm") != 1 || object.FaceCount != 4) abort();
  const float *before = object.Vertices;
  if (PHYSICS_LoadMeshFile(&object, "input.mrm")) {
    Check(object);
  } else if (object.Vertices != before || object.VertexCount != 4 || object.FaceCount != 4) {
    abort();
  }
  PHYSICS_RefreshObject(&object);
  volatile double volume = PHYSICS_ComputeVolume(&object);
  (void)volume;
  PHYSICS_FreeMesh(&object);
  return 0;
}
