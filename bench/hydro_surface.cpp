// The water surface's force on a 2,000-face ball half below flat and below sine water, beside the same face sums
// with the heights computed by inlined C++ functions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_modules.h"
#include "modules/Hydro/hydro.h"
#include "modules/Hydro/surface_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/physics/mrmfile/mrmfile.h"
#include "modules/physics/physics_internal.h"
#include "modules/physics/rigidbdy/rigidbdy.h"
#include "modules/shell/shell.h"
#include "../tests/modules/physics/mesh_file.h"

namespace {

// The sine water's height at (x, y): crests 0.25 high, 1.6 apart, so that the ball's waterline
// crosses several of them.
constexpr const char *SineText = "Function[0.25*Sin[4.0*#1]*Sin[4.0*#2]]";
inline double SineHeight(double x, double y) { return 0.25 * std::sin(4.0 * x) * std::sin(4.0 * y); }

struct Scene {
  HydroDynamicClass_Record *body;
  HydroSurfaceClass_Record *water;
  OBJSYS_ObjectIdClass waterId;
};

// A hydrodynamic ball "~/B" of radius 1 (the 2,000-face sphere) centred 0.05 below the water
// surface "~/W", its world faces built once; the surface's functions as the benchmark sets them.
Scene &World() {
  static Scene scene = [] {
    BENCH_StartModules("hydro_surface_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                               "isputil", "vr", "server", "physics", "Medium", "Hydro"});
    std::ofstream("sphere.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Sphere());
    if (!SHL_CallMessageDefine("~/AddObject B HydroDynamicClass;") ||
        !SHL_CallMessageDefine("~/AddObject W HydroSurfaceClass;"))
      std::abort();
    Scene s;
    s.body = (HydroDynamicClass_Record *)OBJSYS_GetObjectIdObject(BENCH_Path("~/B"));
    s.waterId = BENCH_Path("~/W");
    s.water = (HydroSurfaceClass_Record *)OBJSYS_GetObjectIdObject(s.waterId);
    PhysicsClass_Record *physics = s.body ? &s.body->RigidBody.Physics : nullptr;
    if (!physics || !s.water || !PHYSICS_LoadMeshFile(physics, "sphere.mrm")) std::abort();
    physics->Radius = 1.0;
    physics->Position = MTH_Vector3d{{0.0, 0.0, -0.05}};
    PHYSICS_PoseChanged(physics);
    PHYSICS_RefreshObject(physics);
    return s;
  }();
  return scene;
}

void SetHeight(const char *function) {
  Scene &s = World();
  const std::string text = std::string("SetElevationFunction[") + function + "]";
  ISP_FreeExpressionDefine(ISP_EvaluateString(text.c_str(), &s.waterId));
}

// One body through the surface's force routine per round, the claim starting empty.
void SurfaceForce(benchmark::State &state, const char *function) {
  Scene &s = World();
  SetHeight(function);
  double volume = 0.0;
  for (auto _ : state) {
    MTH_Vector3d centre{{0, 0, 0}};
    volume = 0.0;
    HYDRO_SurfaceForce(&s.water->Global.Medium, s.body, &centre, &volume);
    benchmark::DoNotOptimize(volume);
  }
  if (!(volume > 0.0)) state.SkipWithError("the ball is not in the water");
  state.counters["Vs"] = volume;
  state.counters["faces/s"] = benchmark::Counter(
      (double)state.iterations() * s.body->RigidBody.Physics.FaceCount, benchmark::Counter::kIsRate);
}

// The same face sums with the heights and the speed inlined.
template <class Height>
void InlinedSums(benchmark::State &state, Height height) {
  Scene &s = World();
  const PhysicsClass_Record &physics = s.body->RigidBody.Physics;
  auto speed = [](double, double, double *v) { return *v = 0.0, true; };
  HYDRO_SurfaceSums sums;
  for (auto _ : state) {
    sums = HYDRO_SurfaceSums{};
    HYDRO_SumSurfaceFaces(physics.Faces, physics.FaceCount, s.water->Position.v, height, speed, &sums);
    benchmark::DoNotOptimize(sums);
  }
  state.counters["Vs"] = sums.Volume;
  state.counters["faces/s"] =
      benchmark::Counter((double)state.iterations() * physics.FaceCount, benchmark::Counter::kIsRate);
}

void BM_SurfaceForceFlat(benchmark::State &state) { SurfaceForce(state, "Function[0.0]"); }
BENCHMARK(BM_SurfaceForceFlat)->Unit(benchmark::kMicrosecond);

void BM_SurfaceForceSine(benchmark::State &state) { SurfaceForce(state, SineText); }
BENCHMARK(BM_SurfaceForceSine)->Unit(benchmark::kMicrosecond);

void BM_InlinedSumsFlat(benchmark::State &state) {
  InlinedSums(state, [](double, double, double *h) { return *h = 0.0, true; });
}
BENCHMARK(BM_InlinedSumsFlat)->Unit(benchmark::kMicrosecond);

void BM_InlinedSumsSine(benchmark::State &state) {
  InlinedSums(state, [](double x, double y, double *h) { return *h = SineHeight(x, y), true; });
}
BENCHMARK(BM_InlinedSumsSine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
