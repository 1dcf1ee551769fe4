// Physical mesh files as tests write them: triangle meshes, boxes, and the bytes of the multi-resolution layout.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace physics_test {

// A triangle mesh in engine units: vertices and faces of three vertex indices.
struct Mesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> faces;
};

// A box of half sizes h about the centre c: twelve triangles, each counter-clockwise seen from
// outside, each side split along the diagonal from its first corner.
inline Mesh Box(std::array<float, 3> h, std::array<float, 3> c = {0.0f, 0.0f, 0.0f}) {
  Mesh mesh;
  for (uint32_t i = 0; i < 8; i++)
    mesh.vertices.push_back(
        {c[0] + (i & 1 ? h[0] : -h[0]), c[1] + (i & 2 ? h[1] : -h[1]), c[2] + (i & 4 ? h[2] : -h[2])});
  for (uint32_t axis = 0; axis < 3; axis++)
    for (uint32_t side = 0; side < 2; side++) {
      const uint32_t a = 1u << axis, b = 1u << ((axis + 1) % 3), d = 1u << ((axis + 2) % 3);
      const uint32_t base = side ? a : 0;
      // (b, d) runs counter-clockwise about +axis; the side facing -axis runs the other way.
      std::array<uint32_t, 4> q = {base, base | b, base | b | d, base | d};
      if (!side) std::swap(q[1], q[3]);
      mesh.faces.push_back({q[0], q[1], q[2]});
      mesh.faces.push_back({q[0], q[2], q[3]});
    }
  return mesh;
}
inline Mesh Cube(float edge, std::array<float, 3> c = {0.0f, 0.0f, 0.0f}) {
  return Box({edge / 2, edge / 2, edge / 2}, c);
}
// A cube about the origin whose every side is a fan of four triangles about its centre, so that a
// plane cuts it in segments placed alike on each side: a contact with it lies on its axis.
inline Mesh FannedCube(float edge) {
  Mesh mesh = Box({edge / 2, edge / 2, edge / 2});
  std::vector<std::array<uint32_t, 3>> sides;
  for (size_t f = 0; f < mesh.faces.size(); f += 2) {
    // The two triangles (q0, q1, q2) and (q0, q2, q3) of a side give its corners in order.
    const std::array<uint32_t, 4> q = {mesh.faces[f][0], mesh.faces[f][1], mesh.faces[f][2], mesh.faces[f + 1][2]};
    std::array<float, 3> centre{};
    for (uint32_t i : q)
      for (int k = 0; k < 3; k++) centre[k] += mesh.vertices[i][k] / 4;
    const uint32_t c = (uint32_t)mesh.vertices.size();
    mesh.vertices.push_back(centre);
    for (int i = 0; i < 4; i++) sides.push_back({c, q[i], q[(i + 1) % 4]});
  }
  mesh.faces = sides;
  return mesh;
}

// A sphere of radius 1 with 40 slices and 26 stacks: 2 x 40 x 25 = 2,000 triangles, each turned
// outwards.
inline Mesh Sphere() {
  constexpr int Slices = 40, Stacks = 26;
  const double pi = std::acos(-1.0);
  Mesh mesh;
  mesh.vertices.push_back({0, 0, 1});
  for (int s = 1; s < Stacks; s++)
    for (int l = 0; l < Slices; l++) {
      const double theta = pi * s / Stacks, phi = 2 * pi * l / Slices;
      mesh.vertices.push_back(
          {(float)(std::sin(theta) * std::cos(phi)), (float)(std::sin(theta) * std::sin(phi)), (float)std::cos(theta)});
    }
  mesh.vertices.push_back({0, 0, -1});
  const uint32_t south = (uint32_t)mesh.vertices.size() - 1;
  auto ring = [](int s, int l) { return 1u + (uint32_t)((s - 1) * Slices + (l % Slices)); };
  for (int l = 0; l < Slices; l++) {
    mesh.faces.push_back({0, ring(1, l), ring(1, l + 1)});
    mesh.faces.push_back({south, ring(Stacks - 1, l + 1), ring(Stacks - 1, l)});
  }
  for (int s = 1; s < Stacks - 1; s++)
    for (int l = 0; l < Slices; l++) {
      mesh.faces.push_back({ring(s, l), ring(s + 1, l), ring(s + 1, l + 1)});
      mesh.faces.push_back({ring(s, l), ring(s + 1, l + 1), ring(s, l + 1)});
    }
  return mesh;
}

// What a written file holds beside the mesh; every field as the format lays it out.
struct FileOptions {
  std::string mrmText = "MRM1.0";
  std::string imeshText = "IMESH1.0";
  int64_t splitCount = -1;  // the MRM section's counts; -1: the mesh's own
  int64_t faceCount = -1;
  uint32_t faceUpdates = 0;
  uint32_t flags = 0;
  int64_t imeshVertexCount = -1;     // the IMESH block's vertex count; -1: the mesh's own
  std::string trailer;               // bytes after the face indices (normals, texture coordinates)
  size_t cutTo = std::string::npos;  // the file ends after this many bytes
};

template <class T>
void Put(std::string &bytes, T value) {
  bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}
inline void PutText(std::string &bytes, const std::string &text, size_t size) {
  std::string field = text.substr(0, size);
  field.resize(size, '\0');
  bytes += field;
}

// A multi-resolution mesh file: the MRM section (32-byte header, vertex split count, face count,
// 16 bytes per split, the face update count and 16 bytes per update), then the IMESH section
// (32-byte header, 256-byte block, seven counts, positions in hundredths of a unit, face indices).
inline std::string MeshBytes(const Mesh &mesh, const FileOptions &o = {}) {
  const uint32_t v = (uint32_t)mesh.vertices.size(), f = (uint32_t)mesh.faces.size();
  std::string bytes;
  PutText(bytes, o.mrmText, 32);
  Put<uint32_t>(bytes, o.splitCount < 0 ? v : (uint32_t)o.splitCount);
  Put<uint32_t>(bytes, o.faceCount < 0 ? f : (uint32_t)o.faceCount);
  // As many splits as the header counts, unless that count is too large for a file.
  const uint32_t splits = o.splitCount < 0 || o.splitCount > 1000 ? v : (uint32_t)o.splitCount;
  bytes.append(16 * (size_t)splits, '\x01');
  Put<uint32_t>(bytes, o.faceUpdates);
  bytes.append(16 * (size_t)o.faceUpdates, '\x02');
  PutText(bytes, o.imeshText, 32);
  bytes.append(256, '\0');
  for (uint32_t count : {o.imeshVertexCount < 0 ? v : (uint32_t)o.imeshVertexCount, f, 0u, 0u, 0u, 0u, o.flags})
    Put<uint32_t>(bytes, count);
  for (const auto &p : mesh.vertices)
    for (float x : p) Put<float>(bytes, x * 100.0f);
  for (const auto &face : mesh.faces)
    for (uint32_t i : face) Put<uint32_t>(bytes, i);
  bytes += o.trailer;
  if (o.cutTo < bytes.size()) bytes.resize(o.cutTo);
  return bytes;
}

}  // namespace physics_test
