// Files that the mesh fuzz targets write: an input's bytes, and a small valid mesh file that a target loads beside
// its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace fuzz_files {

inline void WriteFile(const char *name, const void *data, size_t size) {
  if (FILE *file = fopen(name, "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
}

// A closed tetrahedron in the file layout: four vertices (the origin and one unit along each axis), four faces, no
// material, no level-of-detail update.
inline void WriteTetrahedron(const char *name) {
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

}  // namespace fuzz_files
