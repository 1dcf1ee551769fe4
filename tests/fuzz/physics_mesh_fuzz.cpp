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
#include "quiet_files.h"

namespace {

void WriteFile(const char *name, const void *data, size_t size) {
  if (FILE *file = fopen(name, "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
}

// A closed tetrahedron in the file layout: the mesh the object holds before each input.
void WriteTetrahedron(const char *name) {
  unsigned char bytes[600] = {};
  size_t at = 0;
  auto put = [&](const void *p, size_t n) {
    std::memcpy(bytes + at, p, n);
    at += n;
  };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  put("MRM1.0", 6);
  at = 32;
  u32(4), u32(4);
  at += 16 * 4;
  u32(0);
  put("IMESH1.0", 8);
  at += 32 - 8 + 256;
  for (uint32_t v : {4u, 4u, 0u, 0u, 0u, 0u, 0u}) u32(v);
  const float points[4][3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
  put(points, sizeof points);
  const uint32_t faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  put(faces, sizeof faces);
  WriteFile(name, bytes, at);
}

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
  static const bool started = (fuzz_files::StartQuietFiles("physics_mesh_fuzz"), WriteTetrahedron("before.mrm"), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  WriteFile("input.mrm", data, size);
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
