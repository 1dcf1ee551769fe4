// The BSD file of the GL client's benchmarks: one surface of n vertices drawn as a strip of triangles, with positions,
// normals and texture coordinates that move with the vertex number.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_bsd {

inline void Put32(std::vector<uint8_t> &out, uint32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutFloat(std::vector<uint8_t> &out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(out, bits);
}

// The file: header, table, positions, normals, texture coordinates, 3 (n - 2) indices.
inline std::vector<uint8_t> MakeFile(uint32_t vertices) {
  const uint32_t indexCount = 3 * (vertices - 2);
  std::vector<uint8_t> file;
  const char header[32] = "Binary Surface Description file";
  file.insert(file.end(), header, header + 32);
  const uint32_t table = 40, positions = table + 24, normals = positions + 16 * vertices, uv = normals + 16 * vertices,
                 indices = uv + 8 * vertices;
  Put32(file, 1);
  Put32(file, table);
  for (uint32_t field : {vertices, positions, normals, uv, indexCount, indices}) Put32(file, field);
  for (uint32_t k = 0; k < vertices; k++)
    for (float v : {k * 0.5f, k * 0.25f, -1.0f * k, 1.0f}) PutFloat(file, v);
  for (uint32_t k = 0; k < vertices; k++)
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f}) PutFloat(file, v);
  for (uint32_t k = 0; k < vertices; k++)
    for (float v : {k / 1000.0f, k / 3000.0f}) PutFloat(file, v);
  for (uint32_t t = 0; t + 2 < vertices; t++)
    for (uint32_t i : {t, t + 1, t + 2}) Put32(file, i);
  return file;
}

// A file of one surface: the positions and normals (three floats a vertex; w 1 and 0 written),
// texture coordinates of 0 and the indices.
inline std::vector<uint8_t> SurfaceFile(const std::vector<float> &positions, const std::vector<float> &normals,
                                        const std::vector<uint32_t> &indices) {
  const uint32_t v = (uint32_t)(positions.size() / 3), table = 40, p = table + 24, n = p + 16 * v, t = n + 16 * v,
                 i = t + 8 * v;
  std::vector<uint8_t> file;
  const char header[32] = "Binary Surface Description file";
  file.insert(file.end(), header, header + 32);
  Put32(file, 1);
  Put32(file, table);
  for (uint32_t field : {v, p, n, t, (uint32_t)indices.size(), i}) Put32(file, field);
  for (uint32_t k = 0; k < v; k++)
    for (float c : {positions[3 * k], positions[3 * k + 1], positions[3 * k + 2], 1.0f}) PutFloat(file, c);
  for (uint32_t k = 0; k < v; k++)
    for (float c : {normals[3 * k], normals[3 * k + 1], normals[3 * k + 2], 0.0f}) PutFloat(file, c);
  for (uint32_t k = 0; k < 2 * v; k++) PutFloat(file, 0.0f);
  for (uint32_t index : indices) Put32(file, index);
  return file;
}

}  // namespace bench_bsd
