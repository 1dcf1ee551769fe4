// The collision pass over 200 overlapping cubes and over two intersecting 2,000-face spheres, beside the peer's
// mesh-mesh collision of the same meshes.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "modules/objsys/base/object.h"
#include "modules/physics/mrmfile/mrmfile.h"
#include "modules/physics/physics.h"
#include "modules/physics/physics_internal.h"
#include "modules/shell/shell.h"
#include "../tests/modules/physics/mesh_file.h"

namespace {

using physics_test::Mesh;
using physics_test::Sphere;

// 200 unit cubes on a 8 x 5 x 5 grid 0.9 apart: every cube overlaps each of its up to 26
// neighbours by a tenth of its edge.
constexpr int Cubes = 200;
std::vector<std::array<float, 3>> CubeCentres() {
  std::vector<std::array<float, 3>> centres;
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 5; y++)
      for (int z = 0; z < 5; z++) centres.push_back({0.9f * x, 0.9f * y, 0.9f * z});
  return centres;
}

void StartPhysics() {
  static const bool started = [] {
    BENCH_StartModules("physics_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp", "isputil",
                                         "vr", "server", "physics"});
    std::ofstream("cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
    std::ofstream("sphere.mrm", std::ios::binary) << physics_test::MeshBytes(Sphere());
    return true;
  }();
  (void)started;
}

// Physics objects "~/B<i>" with the mesh file at the centres; deleted when the scope ends.
struct Bodies {
  std::vector<PhysicsClass_Record *> records;
  Bodies(const char *file, const std::vector<std::array<float, 3>> &centres, double radius) {
    StartPhysics();
    for (size_t i = 0; i < centres.size(); i++) {
      const std::string name = "B" + std::to_string(i);
      if (!SHL_CallMessageDefine(("~/AddObject " + name + " PhysicsClass;").c_str())) std::abort();
      auto *body = (PhysicsClass_Record *)OBJSYS_GetObjectIdObject(BENCH_Path(("~/" + name).c_str()));
      if (!body || !PHYSICS_LoadMeshFile(body, file)) std::abort();
      body->Radius = radius;
      body->Position = MTH_Vector3d{{centres[i][0], centres[i][1], centres[i][2]}};
      records.push_back(body);
    }
  }
  ~Bodies() {
    for (size_t i = records.size(); i-- > 0;)
      SHL_CallMessageDefine(("~/DelObject B" + std::to_string(i) + ";").c_str());
  }
  // The pairs that meet, as the pass finds them.
  int Meeting() {
    int pairs = 0;
    float contact[3], normal[3];
    for (size_t i = 0; i < records.size(); i++)
      for (size_t j = i + 1; j < records.size(); j++)
        pairs += PHYSICS_IntersectObjects(records[i], records[j], contact, normal);
    return pairs;
  }
  // Every body moved: each pass tests every pair again, from world data built anew.
  void Pass() {
    for (PhysicsClass_Record *body : records) PHYSICS_PoseChanged(body);
    PHYSICS_Update();
  }
};

// The peer: one collision object per body with a shared mesh shape, in a world with its dynamic
// tree broad phase; each round moves every object (to the same place) and runs the discrete
// collision detection, which finds the contact manifolds of every overlapping pair.
struct PeerWorld {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btGImpactMeshShape> shape;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  PeerWorld(const Mesh &mesh, const std::vector<std::array<float, 3>> &centres) {
    btGImpactCollisionAlgorithm::registerAlgorithm(&dispatcher);
    for (const auto &v : mesh.vertices) vertices.insert(vertices.end(), v.begin(), v.end());
    for (const auto &f : mesh.faces) indices.insert(indices.end(), f.begin(), f.end());
    array = std::make_unique<btTriangleIndexVertexArray>((int)mesh.faces.size(), indices.data(), 3 * (int)sizeof(int),
                                                         (int)mesh.vertices.size(), vertices.data(),
                                                         3 * (int)sizeof(btScalar));
    shape = std::make_unique<btGImpactMeshShape>(array.get());
    shape->updateBound();
    for (const auto &c : centres) {
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shape.get());
      object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c[0], c[1], c[2])));
      world.addCollisionObject(object.get());
      objects.push_back(std::move(object));
    }
  }
  ~PeerWorld() {
    for (auto &object : objects) world.removeCollisionObject(object.get());
  }
  // The contact points found; pairs, when given, counts the pairs with any.
  int Round(int *pairs = nullptr) {
    for (auto &object : objects) object->setWorldTransform(object->getWorldTransform());
    world.performDiscreteCollisionDetection();
    int contacts = 0;
    if (pairs) *pairs = 0;
    for (int m = 0; m < dispatcher.getNumManifolds(); m++) {
      const int n = dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
      contacts += n;
      if (pairs && n > 0) ++*pairs;
    }
    return contacts;
  }
};

std::vector<std::array<float, 3>> TwoSpheres() { return {{0, 0, 0}, {1.5f, 0.2f, 0.1f}}; }

void BM_PhysicsPass200Cubes(benchmark::State &state) {
  Bodies bodies("cube.mrm", CubeCentres(), 1.0);
  for (auto _ : state) bodies.Pass();
  state.counters["pairs"] = bodies.Meeting();
}
BENCHMARK(BM_PhysicsPass200Cubes)->Unit(benchmark::kMillisecond);

void BM_PeerCollide200Cubes(benchmark::State &state) {
  PeerWorld peer(physics_test::Cube(1.0f), CubeCentres());
  int contacts = 0;
  for (auto _ : state) benchmark::DoNotOptimize(contacts = peer.Round());
  int pairs = 0;
  state.counters["contacts"] = peer.Round(&pairs);
  state.counters["pairs"] = pairs;
}
BENCHMARK(BM_PeerCollide200Cubes)->Unit(benchmark::kMillisecond);

void BM_PhysicsPassTwoSpheres2000Faces(benchmark::State &state) {
  Bodies bodies("sphere.mrm", TwoSpheres(), 1.0);
  for (auto _ : state) bodies.Pass();
  float contact[3], normal[3];
  PHYSICS_IntersectObjects(bodies.records[0], bodies.records[1], contact, normal);
  state.counters["segments"] = PHYSICS_LastEdgeCount();
}
BENCHMARK(BM_PhysicsPassTwoSpheres2000Faces)->Unit(benchmark::kMillisecond);

void BM_PeerCollideTwoSpheres2000Faces(benchmark::State &state) {
  PeerWorld peer(Sphere(), TwoSpheres());
  int contacts = 0;
  for (auto _ : state) benchmark::DoNotOptimize(contacts = peer.Round());
  state.counters["contacts"] = contacts;
}
BENCHMARK(BM_PeerCollideTwoSpheres2000Faces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
