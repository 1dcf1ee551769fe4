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
#include "mesh_file.h"
#include "modules/vr/scene_test.h"
#include "support/message_levels.h"

namespace physics_test {

inline uint64_t FakeNow = 0;
inline uint32_t FakeClock(uint64_t *stamp) {
  *stamp = FakeNow;
  return 1;
}

class PhysicsTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    FakeNow = 1000000;
    SRV_SetServerClock(FakeClock);
    for (const char *name : physicsModules) sceneModules.push_back(name);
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
  // The modules started after the scene's, in order.
  std::vector<const char *> physicsModules{"physics"};
};

}  // namespace physics_test
