// The physics module started after the scene modules on fixed half-second steps, with bodies and mesh files of tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/physics/physics.h"
#include "modules/physics/physics_internal.h"
#include "modules/vr/scene_test.h"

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

inline uint64_t FakeNow = 0;
inline uint32_t FakeClock(uint64_t *stamp) {
  *stamp = FakeNow;
  return 1;
}

inline void SetLevel(uint32_t level, uint32_t on) {
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "physics test");
  if (level < levels.GetCount()) levels[level] = on;
}

class PhysicsTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    FakeNow = 1000000;
    SRV_SetServerClock(FakeClock);
    sceneModules.push_back("physics");
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
    // Fixed steps of half a second.
    ASSERT_EQ(At("~/Vr/Server", "{SetRealTime[False], SetUpdateRate[Rational[2, 1]]}"), "List[False,Rational[2,1]]");
    capture.clear();
  }
  void TearDown() override {
    SetLevel(ERR_Debug, 0);
    PHYSICS_SetIntersectionEdges(nullptr, 0);
    PHYSICS_RefuseListGrowth(0);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) Shell("~/DelObject " + *it + ";");
    SceneTest::TearDown();
    SRV_SetServerClock(nullptr);
  }

  // A new object "~/<name>" of the class, deleted when the test ends.
  PhysicsClass_Record *Make(const std::string &name, const std::string &className = "PhysicsClass") {
    EXPECT_EQ(Shell("~/AddObject " + name + " " + className + ";"), 1u) << capture.text();
    objects.push_back(name);
    return (PhysicsClass_Record *)Object(("~/" + name).c_str());
  }
  // A physics object with a mesh file of its own, at the position.
  PhysicsClass_Record *Body(const std::string &name, const Mesh &mesh, std::array<double, 3> at = {0, 0, 0}) {
    PhysicsClass_Record *body = Make(name);
    WriteMesh(name + ".mrm", mesh);
    Do(name, "SetPhysicalMesh[\"" + name + ".mrm\"]");
    body->Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    PHYSICS_PoseChanged(body);
    return body;
  }
  void WriteMesh(const std::string &file, const Mesh &mesh, const FileOptions &o = {}) {
    std::ofstream(dir / file, std::ios::binary) << MeshBytes(mesh, o);
  }
  // The text evaluated in the object's context.
  std::string Do(const std::string &name, const std::string &text) { return At(("~/" + name).c_str(), text.c_str()); }
  static OBJSYS_ObjectIdClass IdOf(const std::string &name) { return Id(("~/" + name).c_str()); }
  static uint32_t HandleOf(const std::string &name) { return IdOf(name).handle; }

  // The handles of the collidable list, in order.
  static std::vector<uint32_t> List() {
    std::vector<uint32_t> handles;
    MEM_ReadAccessArrayClass<uint32_t> list(*PHYSICS_ObjectPtr, "test");
    for (uint32_t i = 0; i < list.GetCount(); i++) handles.push_back(list[i]);
    return handles;
  }

  // One frame: the object updates (the server root's time among them), then the collision pass.
  static void Step(uint32_t frames = 1) {
    for (uint32_t i = 0; i < frames; i++) {
      ASSERT_EQ(Frame(), 1u);
      ASSERT_EQ(PHYSICS_Update(), 1u);
    }
  }
  static uint64_t Now() {
    uint64_t now = 0;
    SRV_GetTimeStamp(&now);
    return now;
  }

  // Sends the method with the payload (after its pad byte) from the Root.
  static uint32_t Send(const std::string &name, const char *method, const std::string &values) {
    return SceneTest::Send(IdOf(name), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), method,
                           values.empty() ? values : std::string(1, '\0') + values);
  }
  // Calls the method synchronously with the payload; the answer's payload, "<none>" without one.
  static std::string Ask(const OBJSYS_ObjectIdClass &target, const char *method, const std::string &payload = "") {
    std::vector<uint64_t> storage((OBJSYS_BlockHeaderSize + payload.size()) / 8 + 1);
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)storage.data();
    OBJSYS_InitBlock(block, method, (uint32_t)(OBJSYS_BlockHeaderSize + payload.size()), 0, 0, 0);
    std::memcpy(OBJSYS_GetBlockPayload(block), payload.data(), payload.size());
    OBJSYS_ObjectIdClass to = target, from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
    OBJSYS_MethodBlock *answer = nullptr;
    OBJSYS_CallMethodSyncId(&to, &from, block, &answer);
    if (!answer) return "<none>";
    std::string bytes((const char *)OBJSYS_GetBlockPayload(answer), answer->length);
    OBJSYS_ReleaseBlock(answer);
    return bytes;
  }
  template <class T>
  static std::vector<T> Values(const std::string &payload) {
    std::vector<T> values((payload.size() - 1) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), payload.data() + 1, values.size() * sizeof(T));
    return values;
  }
  template <class T>
  static std::string Bytes(std::initializer_list<T> values) {
    std::string bytes;
    for (T v : values) Put<T>(bytes, v);
    return bytes;
  }

  std::vector<std::string> objects;
};

}  // namespace physics_test
