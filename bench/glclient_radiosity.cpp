// The per-frame geometry updates of the GL client: RADIOSITY_Update over 2,000 shooting faces and 10,000 receiving vertices (a strip of 2,000 triangles and its 2,002 vertices facing a grid of 7,998 vertices one unit away), one cycle a call, beside a plain loop of the same transfer over the same 16-byte records (transfers per second); and EARTHSKY_Update of a 10,000-vertex dome beside a loop of the same two acos and six exp calls a vertex (vertices per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_bsd.h"
#include "bench_modules.h"
#include "display_open.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/rdupdate.h"

namespace {

constexpr uint32_t StripVertices = 2002, GridWidth = 93, GridHeight = 86;  // 2,002 + 7,998 receivers
constexpr uint32_t DomeRings = 100, DomeSegments = 100;                     // 10,000 sky vertices

OBJSYS_ObjectRecord *Object(const char *path) { return OBJSYS_GetObjectIdObject(BENCH_Path(path)); }

bool WriteSurface(const char *name, const std::vector<float> &positions, const std::vector<float> &normals,
                  const std::vector<uint32_t> &indices) {
  const std::vector<uint8_t> file = bench_bsd::SurfaceFile(positions, normals, indices);
  std::FILE *out = std::fopen(name, "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

// The strip in z = 0 with every triangle facing +z; the grid in z = 0 with its normals along -z,
// placed one unit above the strip.
bool WriteScene() {
  std::vector<float> p, n;
  std::vector<uint32_t> faces;
  for (uint32_t k = 0; k < StripVertices; k++) {
    p.insert(p.end(), {-5.0f + 10.0f * (k / 2) / (StripVertices / 2 - 1), (k % 2) ? 0.5f : -0.5f, 0.0f});
    n.insert(n.end(), {0.0f, 0.0f, 1.0f});
  }
  for (uint32_t k = 0; k + 2 < StripVertices; k++) {
    // Even triangles run (k, k + 1, k + 2) counter-clockwise seen from +z, odd ones the other way round.
    if (k % 2 == 0)
      faces.insert(faces.end(), {k, k + 2, k + 1});
    else
      faces.insert(faces.end(), {k, k + 1, k + 2});
  }
  if (!WriteSurface("strip.bsd", p, n, faces)) return false;
  p.clear();
  n.clear();
  for (uint32_t y = 0; y < GridHeight; y++)
    for (uint32_t x = 0; x < GridWidth; x++) {
      p.insert(p.end(), {-5.0f + 10.0f * x / (GridWidth - 1), -5.0f + 10.0f * y / (GridHeight - 1), 0.0f});
      n.insert(n.end(), {0.0f, 0.0f, -1.0f});
    }
  if (!WriteSurface("grid.bsd", p, n, {})) return false;
  p.clear();
  n.clear();
  for (uint32_t r = 0; r < DomeRings; r++)
    for (uint32_t s = 0; s < DomeSegments; s++) {
      const double theta = M_PI * (r + 0.5) / DomeRings, phi = 2.0 * M_PI * s / DomeSegments;
      p.insert(p.end(), {(float)(5.0 * std::sin(theta) * std::cos(phi)), (float)(5.0 * std::sin(theta) * std::sin(phi)),
                         (float)(5.0 * std::cos(theta))});
      n.insert(n.end(), {0.0f, 0.0f, 1.0f});
    }
  return WriteSurface("dome.bsd", p, n, {});
}

struct Scene {
  StaticMeshGlClientClass_Record *strip = nullptr, *grid = nullptr;
  bool up = false;
  Scene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    GFX_LoadExtensions();
    if (!WriteScene()) return;
    const char *lines[] = {"~/Vr/Server/AddObject E EntityServerClass;",
                           "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                           "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/ConEvaluate SetEmission[{1.0, 2.0, 3.0}];",
                           "~/Vr/Server/E/Graphics/AddObject A StaticMeshServerClass;",
                           "~/Vr/Server/E/Graphics/A/AddObject L LinkServerClass;",
                           "~/Vr/Server/E/Graphics/A/L/ConEvaluate SetTarget[\"../../Mat\"];",
                           "~/Vr/Server/E/Graphics/AddObject B StaticMeshServerClass;",
                           "~/Vr/Server/E/Graphics/B/AddObject L LinkServerClass;",
                           "~/Vr/Server/E/Graphics/B/L/ConEvaluate SetTarget[\"../../Mat\"];",
                           "~/Vr/Server/E/Graphics/B/ConEvaluate SetPosition[{0.0, 0.0, 1.0}];",
                           "~/Vr/Client/ClassUsage Graphics Gl;",
                           "~/Vr/Client/Connect ~/Vr/Server;",
                           "~/Vr/Client/RequestUpdate;",
                           "~/Vr/Server/E/Graphics/A/ConEvaluate SetRadiosity[True];",
                           "~/Vr/Server/E/Graphics/B/ConEvaluate SetRadiosity[True];",
                           "~/Vr/Client/E/Graphics/A/ConEvaluate SetFile[\"strip.bsd\"];",
                           "~/Vr/Client/E/Graphics/B/ConEvaluate SetFile[\"grid.bsd\"];"};
    for (const char *line : lines) SHL_CallMessageDefine(line);
    strip = (StaticMeshGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/A");
    grid = (StaticMeshGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/B");
    up = strip && grid && strip->RadiosityCount == 1 && grid->RadiosityCount == 1 &&
         strip->Radiosity[0].FaceCount == StripVertices - 2 &&
         strip->Radiosity[0].VertexCount + grid->Radiosity[0].VertexCount == 10000;
    RADIOSITY_UpdatePeriod = 1;
    // Two cycles: every vertex holds its emission, and the placement is made.
    if (up) up = RADIOSITY_Update() && RADIOSITY_Update();
  }
};

Scene &TheScene() {
  static Scene scene;
  return scene;
}

constexpr double Transfers = 2000.0 * 10000.0;

void BM_RadiosityUpdate(benchmark::State &state) {
  Scene &scene = TheScene();
  if (!scene.up) {
    state.SkipWithError("no scene");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RADIOSITY_Update());
  state.counters["transfers/s"] = benchmark::Counter(Transfers, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RadiosityUpdate)->Unit(benchmark::kMillisecond);

// The same shots as a plain loop: each face's energy from its corners' radiosity, added to every
// receiving vertex in front of it and facing it, over the records' own arrays.
void BM_PlainTransferLoop(benchmark::State &state) {
  Scene &scene = TheScene();
  if (!scene.up) {
    state.SkipWithError("no scene");
    return;
  }
  const RDSTATIC_SurfaceInfo *shooter = &scene.strip->Radiosity[0];
  const uint32_t *indices = scene.strip->Geometry.Surfaces[0].Indices;
  const RDSTATIC_SurfaceInfo *receivers[2] = {&scene.strip->Radiosity[0], &scene.grid->Radiosity[0]};
  std::vector<float> energy[2] = {std::vector<float>(4 * receivers[0]->VertexCount),
                                  std::vector<float>(4 * receivers[1]->VertexCount)};
  for (auto _ : state) {
    for (uint32_t f = 0; f < shooter->FaceCount; f++) {
      float e[3];
      for (int c = 0; c < 3; c++)
        e[c] = (float)(((double)shooter->Radiosity[4 * indices[3 * f] + c] + shooter->Radiosity[4 * indices[3 * f + 1] + c] +
                        shooter->Radiosity[4 * indices[3 * f + 2] + c]) /
                       (M_PI * 3.0));
      const float *q = shooter->WorldCentroids + 4 * f, *a = shooter->WorldAreas + 4 * f;
      for (int r = 0; r < 2; r++) {
        const float *p = receivers[r]->WorldPositions, *n = receivers[r]->WorldNormals;
        float *out = energy[r].data();
        for (uint32_t i = 0; i < receivers[r]->VertexCount; i++) {
          const float d[3] = {p[4 * i] - q[0], p[4 * i + 1] - q[1], p[4 * i + 2] - q[2]};
          const float u = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
          const float w = n[4 * i] * d[0] + n[4 * i + 1] * d[1] + n[4 * i + 2] * d[2];
          if (!(u > 0 && w < 0)) continue;
          const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          const float factor = u * -w / (squared * squared);
          for (int c = 0; c < 3; c++) out[4 * i + c] += e[c] * factor;
        }
      }
    }
    benchmark::DoNotOptimize(energy[1].data());
    benchmark::ClobberMemory();
  }
  state.counters["transfers/s"] = benchmark::Counter(Transfers, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainTransferLoop)->Unit(benchmark::kMillisecond);

// The sky joins the scene only now, in a group of its own, so that the radiosity benchmarks above
// do not carry its vertices.
OBJSYS_ObjectRecord *TheSky() {
  static OBJSYS_ObjectRecord *sky = [] () -> OBJSYS_ObjectRecord * {
    if (!TheScene().up) return nullptr;
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject K EarthSkyServerClass;", "~/Vr/Client/RequestUpdate;",
                             "~/Vr/Server/E/Graphics/K/ConEvaluate SetRadiosityGroup[7];",
                             "~/Vr/Server/E/Graphics/K/ConEvaluate SetRadiosity[True];",
                             "~/Vr/Client/E/Graphics/K/ConEvaluate SetFile[\"dome.bsd\"];",
                             "~/Vr/Server/E/Graphics/K/ConEvaluate SetSolarPosition[{0.6, 0.4}];"})
      SHL_CallMessageDefine(line);
    OBJSYS_ObjectRecord *object = Object("~/Vr/Client/E/Graphics/K");
    const StaticMeshGlClientClass_Record *record = (const StaticMeshGlClientClass_Record *)object;
    return record && record->RadiosityCount == 1 && record->Radiosity[0].VertexCount == 10000 ? object : nullptr;
  }();
  return sky;
}

void BM_SkyUpdate(benchmark::State &state) {
  OBJSYS_ObjectRecord *sky = TheSky();
  if (!sky) {
    state.SkipWithError("no sky");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(EARTHSKY_Update(sky));
  state.counters["vertices/s"] = benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SkyUpdate)->Unit(benchmark::kMicrosecond);

// Two acos and six exp a vertex on the dome's directions, nothing else.
void BM_AcosExpLoop(benchmark::State &state) {
  OBJSYS_ObjectRecord *sky = TheSky();
  if (!sky) {
    state.SkipWithError("no sky");
    return;
  }
  const NVBufferVertex *vertices = ((StaticMeshGlClientClass_Record *)sky)->Geometry.Surfaces[0].OwnVertices;
  const double sun[3] = {-std::sin(0.6) * std::sin(0.4), std::sin(0.6) * std::cos(0.4), std::cos(0.6)};
  for (auto _ : state) {
    double sum = 0.0;
    for (uint32_t j = 0; j < 10000; j++) {
      const float *p = vertices[j].Position;
      const double theta = std::acos(p[2] / 5.0), gamma = std::acos((p[0] * sun[0] + p[1] * sun[1] + p[2] * sun[2]) / 5.0);
      const double c = std::cos(theta);
      sum += std::exp(-0.9 / c) + std::exp(-0.06 / c) + std::exp(-0.27 / c) + std::exp(-2.2 * gamma) +
             std::exp(-0.9 * gamma) + std::exp(-1.7 * gamma);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["vertices/s"] = benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AcosExpLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
