// The benchmarks' multi-resolution grid mesh, written as an MRM file in memory or into a file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

template <class T>
inline void BENCH_Put(std::string *out, const T &value) {
  out->append(reinterpret_cast<const char *>(&value), sizeof value);
}

// A width x height grid of vertices 1 unit apart in x and y (two faces a cell, materials in runs of 64 faces) as an
// MRM file: corner updates of the split's own vertex, applied value the stored corner.
inline std::string BENCH_GridFile(uint32_t width, uint32_t height) {
  constexpr uint32_t Materials = 8, UpdatesPerSplit = 2;
  const uint32_t vertices = width * height, faces = 2 * (width - 1) * (height - 1);
  std::vector<uint32_t> corners;
  for (uint32_t y = 0; y + 1 < height; y++)
    for (uint32_t x = 0; x + 1 < width; x++) {
      const uint32_t a = y * width + x, b = a + 1, c = a + width, d = c + 1;
      corners.insert(corners.end(), {a, b, d, a, d, c});
    }
  std::string file;
  char text[32] = "MRM1.0";
  file.append(text, 32);
  BENCH_Put(&file, vertices);
  BENCH_Put(&file, faces);
  for (uint32_t i = 0; i < vertices; i++) {
    MRM_VertexSplitRecord split{};
    split.FacesAdded = i % 2 == 0 && i / 2 < faces ? 2 : 0;
    split.FaceUpdateCount = UpdatesPerSplit;
    BENCH_Put(&file, split);
  }
  BENCH_Put(&file, vertices * UpdatesPerSplit);
  for (uint32_t i = 0; i < vertices; i++)
    for (uint32_t k = 0; k < UpdatesPerSplit; k++) {
      const uint32_t face = (i * 7 + k * 13) % faces;
      BENCH_Put(&file, MRM_FaceUpdateRecord{face, MRM_UpdateCorner0 + k, i, corners[3 * face + k]});
    }
  char imesh[32] = "IMESH1.0";
  file.append(imesh, 32);
  IMESH_BlockRecord block{};
  block.VertexCount = vertices;
  block.FaceCount = faces;
  block.MaterialCount = Materials;
  block.TexCoordCount = vertices;
  block.NormalCount = vertices;
  block.Flags = IMESH_FlagFaceAttributes;
  BENCH_Put(&file, block);
  for (uint32_t i = 0; i < vertices; i++)
    for (float coordinate : {100.0f * (i % width), 100.0f * (i / width), 3.0f}) BENCH_Put(&file, coordinate);
  for (uint32_t corner : corners) BENCH_Put(&file, corner);
  for (uint32_t m = 0; m < Materials; m++) BENCH_Put(&file, IMESH_MaterialRecord{});
  for (uint32_t i = 0; i < vertices; i++)
    for (float coordinate : {0.1f * (i % width), 0.1f * (i / width)}) BENCH_Put(&file, coordinate);
  for (uint32_t i = 0; i < vertices; i++)
    for (float coordinate : {0.0f, 0.0f, 1.0f}) BENCH_Put(&file, coordinate);
  for (uint32_t f = 0; f < faces; f++) {
    IMESH_FaceAttributeRecord attribute{};
    attribute.Material = (f / 64) % Materials;
    for (uint32_t c = 0; c < 3; c++) attribute.TexCoord[c] = attribute.Normal[c] = corners[3 * f + c];
    BENCH_Put(&file, attribute);
  }
  return file;
}

// The grid as the file of that name in the current directory; false when it cannot be written whole.
inline bool BENCH_WriteGridFile(const char *name, uint32_t width, uint32_t height) {
  const std::string bytes = BENCH_GridFile(width, height);
  std::FILE *out = std::fopen(name, "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}
