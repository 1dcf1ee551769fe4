// The parametric surface on SDL's offscreen driver: a filled 100 x 100 surface drawn by the scene render pass of a camera into a 64 x 64 target every frame, its three compiled functions called through the checked call (function calls per second), beside the same quad strips sampled from inlined C++ functions in the same context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "bench_modules.h"
#include "display_open.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/shell/shell.h"

namespace {

constexpr uint32_t Samples = 100;
// Three functions at both vertices of each v sample of each of the 99 strips.
constexpr int64_t CallsPerFrame = 3 * 2 * (Samples - 1) * Samples;

// Camera C at the origin and the surface P three units ahead: a plane of the unit square bent by
// a sine along u and a cosine along v.
struct SurfaceScene {
  OBJSYS_ObjectRecord *camera = nullptr;
  bool up = false;
  SurfaceScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    const char *lines[] = {
        "~/Vr/Server/AddObject E EntityServerClass;",
        "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
        "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;",
        "~/Vr/Server/E/Graphics/C/ConEvaluate SetFar[1000.0];",
        "~/Vr/Server/E/Graphics/C/ConEvaluate SetFogging[False];",
        "~/Vr/Server/E/Graphics/AddObject P ParametricServerClass;",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetPosition[{0.0, 0.0, -3.0}];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetuTile[100];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetvTile[100];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetxFunction[\"Function[Sin[#1 * 6.0] * 0.2 + #1 - 0.5]\"];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetyFunction[\"Function[#2 - 0.5]\"];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetzFunction[\"Function[Cos[#2 * 6.0] * 0.2]\"];",
        "~/Vr/Client/ClassUsage Graphics Gl;",
        "~/Vr/Client/Connect ~/Vr/Server;",
        "~/Vr/Client/RequestUpdate;"};
    for (const char *line : lines) SHL_CallMessageDefine(line);
    camera = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/E/Graphics/C"));
    up = camera && PARAMETRIC_List.Count == 1;
  }
};

SurfaceScene &Scene() {
  static SurfaceScene scene;
  return scene;
}

// One frame: the camera's render pass with the surface.
void BM_ParametricDraw(benchmark::State &state) {
  SurfaceScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no parametric scene");
  GLCLN_RenderTarget target = BENCH_SquareTarget(64);
  BENCH_RenderFrames(state, scene.camera, &target);
  state.SetItemsProcessed(state.iterations() * CallsPerFrame);
}
BENCHMARK(BM_ParametricDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

inline float X(double u, double) { return (float)(std::sin(u * 6.0) * 0.2 + u - 0.5); }
inline float Y(double, double v) { return (float)(v - 0.5); }
inline float Z(double, double v) { return (float)(std::cos(v * 6.0) * 0.2); }

// The peer: the same strips under the projection and view that the camera's render left, the
// samples advanced as the draw advances them, each vertex from the inlined functions.
void BM_PeerInlinedSurface(benchmark::State &state) {
  SurfaceScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no parametric scene");
  GLCLN_RenderTarget target = BENCH_SquareTarget(64);
  GLCLN_DrawRoutine draw = GLCLN_DrawRoutines.ParametricDraw;
  GLCLN_DrawRoutines.ParametricDraw = nullptr;
  BENCH_PeerView(scene.camera, &target);
  GLCLN_DrawRoutines.ParametricDraw = draw;
  glTranslatef(0.0f, 0.0f, -3.0f);
  const float step = 1.0f / (float)(Samples - 1);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float u = 0.0f;
    for (uint32_t i = 0; i + 1 < Samples; i++) {
      const float next = (float)(u + step);
      glBegin(GL_QUAD_STRIP);
      float v = 0.0f;
      for (uint32_t j = 0; j < Samples; j++, v = (float)(v + step)) {
        const float a[3] = {X(u, v), Y(u, v), Z(u, v)}, b[3] = {X(next, v), Y(next, v), Z(next, v)};
        glVertex3fv(a);
        glVertex3fv(b);
      }
      glEnd();
      u = next;
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * CallsPerFrame);
}
BENCHMARK(BM_PeerInlinedSurface)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
