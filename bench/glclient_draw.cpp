// The multi-resolution mesh draw on SDL's offscreen driver: a 50,000-face grid mesh (a 126 x 201 grid, 8 material groups) drawn by the scene render pass of its camera into a 64 x 64 target, with the mesh's own colours in one pass and with a material of three stages in three, beside glDrawElements of the same triangles from a vertex buffer object in the same context (triangles per second); and a level-of-detail sweep of a 100,000-vertex grid from all its vertices to none and back (vertex updates per second), beside as many 16-byte writes to random places of a block of the mesh's size.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display_open.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/opengl/extensions.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "mrm_grid.h"

namespace {

constexpr uint32_t GridWidth = 126, GridHeight = 201;      // 50,000 faces
constexpr uint32_t SweepWidth = 250, SweepHeight = 400;    // 100,000 vertices

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// The scene: camera C and the grid mesh M, its eight links unresolved (the mesh's own colours) or
// all naming the material Mat of three stages; the grid fills the camera's view.
struct DrawScene {
  OBJSYS_ObjectRecord *camera = nullptr, *mesh = nullptr;
  bool up = false;
  DrawScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    GFX_LoadExtensions();
    if (!BENCH_WriteGridFile("grid.mrm", GridWidth, GridHeight)) return;
    const char *lines[] = {"~/Vr/Server/AddObject E EntityServerClass;",
                           "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                           "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;",
                           "~/Vr/Server/E/Graphics/C/ConEvaluate SetFar[1000.0];",
                           "~/Vr/Server/E/Graphics/AddObject M MeshServerClass;",
                           "~/Vr/Server/E/Graphics/M/ConEvaluate SetPosition[{-62.5, -100.0, -150.0}];",
                           "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S3 MapStageServerClass;",
                           "~/Vr/Client/ClassUsage Graphics Gl;",
                           "~/Vr/Client/Connect ~/Vr/Server;",
                           "~/Vr/Client/E/Graphics/M/ConEvaluate SetFile[\"grid.mrm\"];",
                           "~/Vr/Client/E/Graphics/M/ConEvaluate SetFogging[False];"};
    for (const char *line : lines) SHL_CallMessageDefine(line);
    for (uint32_t m = 0; m < 8; m++)
      SHL_CallMessageDefine(("~/Vr/Server/E/Graphics/M/AddObject L" + std::to_string(m) + " LinkServerClass;").c_str());
    SHL_CallMessageDefine("~/Vr/Client/RequestUpdate;");
    camera = OBJSYS_GetObjectIdObject(Path("~/Vr/Client/E/Graphics/C"));
    mesh = OBJSYS_GetObjectIdObject(Path("~/Vr/Client/E/Graphics/M"));
    up = camera && mesh && ((MeshGlClientClass_Record *)mesh)->Mrm;
  }
  // The links' targets: the material of three stages, or none.
  void Material(bool on) {
    for (uint32_t m = 0; m < 8; m++)
      SHL_CallMessageDefine(("~/Vr/Server/E/Graphics/M/L" + std::to_string(m) + "/ConEvaluate SetTarget[\"" +
                             (on ? "../../Mat" : "") + "\"];")
                                .c_str());
  }
};

DrawScene &Scene() {
  static DrawScene scene;
  return scene;
}

void BM_MeshDraw(benchmark::State &state) {
  DrawScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no mesh scene");
  scene.Material(state.range(0) == 3);
  GLCLN_RenderTarget target = BENCH_SquareTarget(64);
  const uint64_t faces = BENCH_RenderFrames(state, scene.camera, &target);
  if (faces != state.iterations() * 50000ull * state.range(0)) state.SkipWithError("not every face was drawn");
  state.SetItemsProcessed((int64_t)faces);
  state.counters["passes"] = (double)state.range(0);
}
BENCHMARK(BM_MeshDraw)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the grid's triangles as positions and normals in a vertex buffer object, drawn by one
// glDrawElements per pass into the same 64 x 64 viewport.
void BM_PeerDrawElements(benchmark::State &state) {
  DrawScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no mesh scene");
  const IMESH_Mesh *mesh = ((MeshGlClientClass_Record *)scene.mesh)->Mrm->Mesh;
  std::vector<float> vertices;
  for (uint32_t v = 0; v < mesh->VertexCount; v++)
    for (float value : {mesh->Positions[3 * v], mesh->Positions[3 * v + 1], mesh->Positions[3 * v + 2], 0.0f, 0.0f,
                        1.0f})
      vertices.push_back(value);
  GLuint buffers[2] = {};
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, vertices.size() * 4, vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12ull * mesh->FaceCount, mesh->Faces,
                                 GL_STATIC_DRAW);
  glViewport(0, 0, 64, 64);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 24, nullptr);
  glNormalPointer(GL_FLOAT, 24, (const void *)12);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int64_t pass = 0; pass < state.range(0); pass++)
      glDrawElements(GL_TRIANGLES, (GLsizei)(3 * mesh->FaceCount), GL_UNSIGNED_INT, nullptr);
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(2, buffers);
  state.SetItemsProcessed(state.iterations() * (int64_t)mesh->FaceCount * state.range(0));
}
BENCHMARK(BM_PeerDrawElements)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sweep's mesh, loaded once.
MRM_Object *SweepMesh() {
  static MRM_Object *mesh = [] {
    MRM_Object *loaded = nullptr;
    if (!Scene().up || !BENCH_WriteGridFile("sweep.mrm", SweepWidth, SweepHeight) ||
        !MRM_LoadFile(&loaded, "sweep.mrm"))
      return (MRM_Object *)nullptr;
    return loaded;
  }();
  return mesh;
}

// All vertices to none and back: each vertex split undone and done again, with its face updates.
void BM_LevelOfDetailSweep(benchmark::State &state) {
  MRM_Object *mesh = SweepMesh();
  if (!mesh) return state.SkipWithError("no sweep mesh");
  const uint32_t all = mesh->Mesh->VertexCount;
  for (auto _ : state) {
    MRM_SetVertexCount(mesh, 0);
    MRM_SetVertexCount(mesh, all);
  }
  if (mesh->Mesh->VertexCount != all) state.SkipWithError("the sweep did not come back");
  state.SetItemsProcessed(state.iterations() * 2 * (int64_t)all);
}
BENCHMARK(BM_LevelOfDetailSweep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: as many 16-byte writes as the sweep makes vertex updates, each at a random place of a
// block as large as the mesh's positions, faces and updates.
void BM_PeerRandomWrites(benchmark::State &state) {
  const uint64_t count = 2ull * SweepWidth * SweepHeight;
  std::vector<uint8_t> block(64ull * SweepWidth * SweepHeight);
  const uint64_t slots = block.size() / 16;
  uint32_t seed = 12345;
  const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (auto _ : state) {
    for (uint64_t i = 0; i < count; i++) {
      seed = seed * 1664525u + 1013904223u;
      std::memcpy(block.data() + 16 * (seed % slots), value, 16);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)count);
}
BENCHMARK(BM_PeerRandomWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
