// The spatial queries: random rays against 1,000 physics objects of 1,000 faces each through the ray object's query,
// beside a plain Möller–Trumbore loop over the same world faces and, when it is installed, Embree on the same
// triangles; and one sphere query over 10,000 objects, whole and for the time it holds the collidable list's lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "modules/intrsect/intrsect.h"
#include "modules/math/transform.h"
#include "modules/physics/mesh_file.h"
#include "modules/physics/physics_internal.h"
#include "modules/proxy/proxy.h"

#ifdef ENGINE_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

constexpr int Grid = 10, Rays = 1024;
constexpr double Spacing = 6.0;

// A closed torus of 500 quads (1,000 faces), radius 2 about its centre, each face counter-
// clockwise seen from outside.
physics_test::Mesh Torus() {
  physics_test::Mesh mesh;
  const int around = 25, section = 20;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < around; i++)
    for (int j = 0; j < section; j++) {
      const double u = 2 * pi * i / around, v = 2 * pi * j / section, ring = 1.5 + 0.5 * std::cos(v);
      mesh.vertices.push_back({(float)(ring * std::cos(u)), (float)(ring * std::sin(u)), (float)(0.5 * std::sin(v))});
    }
  auto at = [&](int i, int j) { return (uint32_t)((i % around) * section + j % section); };
  for (int i = 0; i < around; i++)
    for (int j = 0; j < section; j++) {
      mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return mesh;
}

struct Ray {
  double origin[3], direction[3];
};

struct RayWorld {
  IntersectRayClass_Record *ray = nullptr;
  OBJSYS_ObjectIdClass rayId{};
  std::vector<PhysicsClass_Record *> objects;
  std::vector<Ray> rays;
  // The world faces, nine floats each, object after object, with each object's centre and radius.
  std::vector<float> faces;
  std::vector<double> spheres;  // x, y, z, radius
};

void Start() {
  static bool started = [] {
    BENCH_StartModules("spatial_queries_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                                 "isputil", "vr", "server", "physics", "intrsect", "proxy"});
    return true;
  }();
  (void)started;
}

// A grid of 10 x 10 x 10 tori, turned at random; rays from a sphere of radius 60 about the grid's
// centre towards random points inside it.
bool RayWorldMade = false;
RayWorld &Rayworld() {
  static RayWorld world = [] {
    RayWorldMade = true;
    Start();
    RayWorld w;
    std::ofstream("torus.mrm", std::ios::binary) << physics_test::MeshBytes(Torus());
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < Grid * Grid * Grid; i++) {
      const std::string name = "T" + std::to_string(i);
      auto *o = BENCH_AddObject<PhysicsClass_Record>(name, "PhysicsClass");
      OBJSYS_ObjectIdClass id = BENCH_Path(("~/" + name).c_str());
      ISP_FreeExpressionDefine(ISP_EvaluateString("SetPhysicalMesh[\"torus.mrm\"]", &id));
      if (!o->FaceCount) std::abort();
      o->Radius = 2.001;  // the torus's reach from its centre, 2, and the floats' rounding
      o->Position = MTH_Vector3d{{Spacing * (i % Grid), Spacing * (i / Grid % Grid), Spacing * (i / (Grid * Grid))}};
      MTH_Vector3d axis{{unit(random), unit(random), unit(random)}};
      o->Attitude = MTH_RotationMatrix3dAngle(3.0 * unit(random), MTH_ScaleVector3d(axis, 1.0 / MTH_LengthVector3d(axis)));
      PHYSICS_PoseChanged(o);
      PHYSICS_TransformObject(o);
      PHYSICS_PrepareObject(o);
      for (uint32_t f = 0; f < o->FaceCount; f++)
        for (int k = 0; k < 3; k++)
          for (int c = 0; c < 3; c++) w.faces.push_back(o->Faces[f].Vertex[k][c]);
      w.spheres.insert(w.spheres.end(), {o->Position.v[0], o->Position.v[1], o->Position.v[2], o->Radius});
      w.objects.push_back(o);
    }
    w.ray = BENCH_AddObject<IntersectRayClass_Record>("R", "IntersectRayClass");
    w.rayId = BENCH_Path("~/R");
    const double centre = Spacing * (Grid - 1) / 2.0;
    for (int i = 0; i < Rays; i++) {
      Ray r;
      double s[3], length = 0.0, aim[3];
      do {
        length = 0.0;
        for (double &c : s) c = unit(random), length += c * c;
      } while (length > 1.0 || length < 1e-6);
      for (int k = 0; k < 3; k++) r.origin[k] = centre + 60.0 * s[k] / std::sqrt(length);
      length = 0.0;
      for (int k = 0; k < 3; k++) {
        aim[k] = centre + centre * unit(random) - r.origin[k];
        length += aim[k] * aim[k];
      }
      for (int k = 0; k < 3; k++) r.direction[k] = aim[k] / std::sqrt(length);
      w.rays.push_back(r);
    }
    return w;
  }();
  return world;
}

void PerRay(benchmark::State &state, double hits) {
  state.counters["rays/s"] = benchmark::Counter((double)state.iterations() * Rays, benchmark::Counter::kIsRate);
  state.counters["hits"] = hits;
}

// The ray object's script function, called as a script calls it, for each ray.
void BM_IntersectRay1000x1000(benchmark::State &state) {
  RayWorld &w = Rayworld();
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray &r : w.rays) {
      for (int k = 0; k < 3; k++) w.ray->Position.v[k] = r.origin[k], w.ray->Direction.v[k] = r.direction[k];
      ISP_Expression *call =
          ISP_CreateExpression(ISP_CreateSymbol(const_cast<char *>("GetFirstIntersection"), 1));
      if (!IntersectRayClass_GetFirstIntersection(call, &w.rayId, 0, w.ray)) std::abort();
      // The answer's first element, the object: set when something was hit.
      const ISP_Expression *object = call->Args;
      hits += object && object->Next && std::isfinite(object->Next->Real) ? 1 : 0;
      ISP_FreeExpressionDefine(call);
    }
  }
  PerRay(state, hits);
}
BENCHMARK(BM_IntersectRay1000x1000)->Unit(benchmark::kMillisecond);

// The peer: each object's sphere test as the query does it, then Möller–Trumbore on its faces,
// with the faces that turn their back on the ray culled as the query culls them.
void BM_PlainMollerTrumbore1000x1000(benchmark::State &state) {
  RayWorld &w = Rayworld();
  const size_t perObject = w.objects[0]->FaceCount;
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray &r : w.rays) {
      const double *p = r.origin, *d = r.direction;
      double best = std::numeric_limits<double>::infinity();
      for (size_t o = 0; o < w.objects.size(); o++) {
        const double *s = &w.spheres[4 * o];
        const double wx = s[0] - p[0], wy = s[1] - p[1], wz = s[2] - p[2];
        const double tc = wx * d[0] + wy * d[1] + wz * d[2], radius = s[3];
        if (radius + best <= tc || tc < -radius || radius * radius < wx * wx + wy * wy + wz * wz - tc * tc) continue;
        const float *f = &w.faces[9 * perObject * o];
        for (size_t i = 0; i < perObject; i++, f += 9) {
          const double e1[3] = {f[3] - f[0], f[4] - f[1], f[5] - f[2]}, e2[3] = {f[6] - f[0], f[7] - f[1], f[8] - f[2]};
          const double q[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
          const double det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
          if (det <= 1e-12) continue;
          const double t0[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
          const double u = (t0[0] * q[0] + t0[1] * q[1] + t0[2] * q[2]) / det;
          if (u < 0.0 || u > 1.0) continue;
          const double c[3] = {t0[1] * e1[2] - t0[2] * e1[1], t0[2] * e1[0] - t0[0] * e1[2], t0[0] * e1[1] - t0[1] * e1[0]};
          const double v = (d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / det;
          if (v < 0.0 || u + v > 1.0) continue;
          const double t = (e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) / det;
          if (t >= 0.0 && t < best) best = t;
        }
      }
      hits += std::isfinite(best);
    }
  }
  PerRay(state, hits);
}
BENCHMARK(BM_PlainMollerTrumbore1000x1000)->Unit(benchmark::kMillisecond);

#ifdef ENGINE_HAVE_EMBREE
// Embree's single-ray query on one scene of the same million triangles (its build not timed).
void BM_Embree1000x1000(benchmark::State &state) {
  RayWorld &w = Rayworld();
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const size_t triangles = w.faces.size() / 9;
  auto *vertices = (float *)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                     3 * sizeof(float), 3 * triangles);
  auto *indices = (unsigned *)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                       3 * sizeof(unsigned), triangles);
  for (size_t i = 0; i < w.faces.size(); i++) vertices[i] = w.faces[i];
  for (size_t i = 0; i < 3 * triangles; i++) indices[i] = (unsigned)i;
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray &r : w.rays) {
      RTCRayHit rh{};
      rh.ray.org_x = (float)r.origin[0], rh.ray.org_y = (float)r.origin[1], rh.ray.org_z = (float)r.origin[2];
      rh.ray.dir_x = (float)r.direction[0], rh.ray.dir_y = (float)r.direction[1], rh.ray.dir_z = (float)r.direction[2];
      rh.ray.tnear = 0.0f;
      rh.ray.tfar = std::numeric_limits<float>::infinity();
      rh.ray.mask = 0xFFFFFFFFu;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      rtcIntersect1(scene, &context, &rh);
      hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
  }
  PerRay(state, hits);
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}
BENCHMARK(BM_Embree1000x1000)->Unit(benchmark::kMillisecond);
#endif

// 10,000 moving objects at random in a cube of 100 units, a sphere of radius 30 at its centre
// with no speed threshold: about a tenth of them listed.
struct Crowd {
  ProximityBrickClass_Record *sphere = nullptr;
  OBJSYS_ObjectIdClass id{};
};
Crowd &Crowded() {
  static Crowd crowd = [] {
    Start();
    // The tori of the ray benchmarks leave the list: the query walks the crowd alone.
    if (RayWorldMade)
      for (int i = 0; i < Grid * Grid * Grid; i++) SHL_CallMessageDefine(("~/DelObject T" + std::to_string(i) + ";").c_str());
    Crowd c;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-50.0, 50.0);
    for (int i = 0; i < 10000; i++) {
      auto *o = BENCH_AddObject<PhysicsClass_Record>("P" + std::to_string(i), "PhysicsClass");
      for (int k = 0; k < 3; k++) o->Position.v[k] = place(random), o->Velocity.v[k] = 0.5;
    }
    c.sphere = BENCH_AddObject<ProximityBrickClass_Record>("S", "ProximityBrickClass");
    c.sphere->RadiusThreshold = 30.0;
    c.sphere->SpeedThreshold = 0.0;
    c.id = BENCH_Path("~/S");
    return c;
  }();
  return crowd;
}

size_t Length(const ISP_Expression *list) {
  size_t n = 0;
  for (const ISP_Expression *e = list->Args; e; e = e->Next) n++;
  return n;
}

// The whole query as a script makes it: the call, the walk and the answer, freed.
void BM_ProximityQuery10000(benchmark::State &state) {
  Crowd &c = Crowded();
  size_t listed = 0;
  for (auto _ : state) {
    ISP_Expression *call = ISP_CreateExpression(ISP_CreateSymbol(const_cast<char *>("GetObjectList"), 1));
    if (!PROXIMITY_GetObjectList(call, &c.id, 0, c.sphere)) std::abort();
    listed = Length(call);
    ISP_FreeExpressionDefine(call);
  }
  state.counters["queries/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["listed"] = (double)listed;
}
BENCHMARK(BM_ProximityQuery10000)->Unit(benchmark::kMicrosecond);

// The script function alone, which holds the list's read lock from the walk's start until its
// answer is complete: the time the lock is held per query.
void BM_ProximityLockHeld10000(benchmark::State &state) {
  Crowd &c = Crowded();
  for (auto _ : state) {
    ISP_Expression *call = ISP_CreateExpression(ISP_CreateSymbol(const_cast<char *>("GetObjectList"), 1));
    const auto start = std::chrono::steady_clock::now();
    if (!PROXIMITY_GetObjectList(call, &c.id, 0, c.sphere)) std::abort();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ISP_FreeExpressionDefine(call);
  }
}
BENCHMARK(BM_ProximityLockHeld10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
