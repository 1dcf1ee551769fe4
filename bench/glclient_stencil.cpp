// The stencil draws on SDL's offscreen driver: frames of a scene of 200 cuttable boxes (static meshes from the pool)
// with 10 Boolean meshes pushed into boxes and 10 cut-through squares before others, drawn by the scene render pass
// into a 256 x 256 target, beside the same scene with the Boolean meshes and the squares culled (frames per second).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "display_open.h"
#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/path/path.h"
#include "modules/opengl/extensions.h"
#include "modules/shell/shell.h"

namespace {

constexpr uint32_t Columns = 20, Rows = 10, Cutters = 10;

std::string Fixture(const char *file) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/" + file; }

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

void Line(const std::string &line) { SHL_CallMessageDefine(line.c_str()); }

// Before box k of the grid, 20 across and 10 up, 2.5 units apart, thirty units ahead (its front
// face at z = -29): the point at z.
std::string BoxPosition(uint32_t k, double z) {
  char text[96];
  std::snprintf(text, sizeof text, "{%f, %f, %f}", 2.5 * (k % Columns) - 23.75, 2.5 * (k / Columns) - 11.25, z);
  return text;
}

// The scene: camera C, material Mat of one stage; boxes B0 ... B199 (cube.bsd, one link to Mat),
// Boolean meshes K0 ... K9 (inward.mrm at half a box's size, pushed half into the front of every
// twentieth box), cut-through squares Q0 ... Q9 (square.bsd turned away, before the boxes between).
struct StencilScene {
  OBJSYS_ObjectRecord *camera = nullptr;
  bool up = false;
  StencilScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    GFX_LoadExtensions();
    GLCLN_DrawRangeAvailable = (uint8_t)GLCLN_DrawRangeSupported();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    NVBUFFER_TextureUnitCount = (uint32_t)units;
    if (!GLCLN_ReadStencilBits()) return;
    NVBUFFER_StaticPool.FallbackCapacity = 8192;
    NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f);
    const std::string s = "~/Vr/Server/E/Graphics/", c = "~/Vr/Client/E/Graphics/";
    for (const char *line :
         {"~/Vr/Server/AddObject E EntityServerClass;", "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
          "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;",
          "~/Vr/Server/E/Graphics/C/ConEvaluate SetFar[100.0];",
          "~/Vr/Server/E/Graphics/C/ConEvaluate SetFogging[False];",
          "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
          "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
          "~/Vr/Server/E/Graphics/Mat/S1/ConEvaluate SetOperation[0];", "~/Vr/Client/ClassUsage Graphics Gl;",
          "~/Vr/Client/Connect ~/Vr/Server;"})
      Line(line);
    auto add = [&](const std::string &name, const char *serverClass, std::initializer_list<std::string> setters,
                   const char *file) {
      Line(s + "AddObject " + name + " " + serverClass + ";");
      for (const std::string &setter : setters) Line(s + name + "/ConEvaluate " + setter + ";");
      Line(s + name + "/AddObject L LinkServerClass;");
      Line(s + name + "/L/ConEvaluate SetTarget[\"../../Mat\"];");
      Line(c + name + "/ConEvaluate SetFile[\"" + Fixture(file) + "\"];");
    };
    for (uint32_t k = 0; k < Columns * Rows; k++)
      add("B" + std::to_string(k), "StaticMeshServerClass", {"SetPosition[" + BoxPosition(k, -30.0) + "]"},
          "bsd/cube.bsd");
    for (uint32_t k = 0; k < Cutters; k++) {
      add("K" + std::to_string(k), "BooleanServerClass",
          {"SetPosition[" + BoxPosition(20 * k, -29.0) + "]", "SetScaling[{0.5, 0.5, 0.5}]"}, "inward.mrm");
      add("Q" + std::to_string(k), "StaticMeshServerClass",
          {"SetPosition[" + BoxPosition(20 * k + 10, -27.0) + "]", "SetScaling[{0.5, 0.5, 1.0}]",
           "SetRotation[{3.141592653589793, {0.0, 1.0, 0.0}}]", "SetCutThru[True]"},
          "bsd/square.bsd");
    }
    Line("~/Vr/Client/RequestUpdate;");
    NVBUFFER_Upload(&NVBUFFER_StaticPool);
    camera = OBJSYS_GetObjectIdObject(Path("~/Vr/Client/E/Graphics/C"));
    up = camera && STATICMESH_CuttableList.Count == Columns * Rows + Cutters && BOOLEAN_List.Count == Cutters &&
         STATICMESH_CutThruList.Count == Cutters;
  }
  // The Boolean meshes and the squares drawn, or culled.
  void Cutting(bool on) {
    for (uint32_t k = 0; k < Cutters; k++)
      for (const char *kind : {"K", "Q"})
        Line("~/Vr/Server/E/Graphics/" + std::string(kind) + std::to_string(k) + "/ConEvaluate SetCulling[" +
             (on ? "False" : "True") + "];");
  }
};

StencilScene &Scene() {
  static StencilScene scene;
  return scene;
}

void BM_StencilScene(benchmark::State &state) {
  StencilScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no stencil scene");
  scene.Cutting(state.range(0) != 0);
  GLCLN_RenderTarget target{};
  target.Width = target.Height = 256;
  target.AspectNumerator = target.AspectDenominator = 1.0;
  target.ClearColor = target.ClearDepth = 1;
  glViewport(0, 0, 256, 256);
  const uint64_t faces = BENCH_RenderFrames(state, scene.camera, &target);
  // Twelve faces a box; each Boolean adds its twelve in its one pass, each square its two in its
  // own draw (which culls them) and none in its marks.
  const uint64_t frame = 12ull * Columns * Rows + (state.range(0) ? Cutters * (12ull + 2ull) : 0);
  if (faces != state.iterations() * frame) state.SkipWithError("not every face was drawn");
  state.SetItemsProcessed((int64_t)state.iterations());
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["cutters"] = (double)(state.range(0) ? 2 * Cutters : 0);
}
BENCHMARK(BM_StencilScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
