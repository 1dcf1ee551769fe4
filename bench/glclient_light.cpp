// The light volumes and glows on SDL's offscreen driver: a light's depth render of a 32 x 32 grid mesh plus its volume drawn from the map at 16 x 16 and 64 x 64 samples (a frame's work for one light, ms) and the volume's draw alone, beside a bare glReadPixels of the same depth rectangle and gluUnProject of the same samples; and a glow drawn with its one-pixel depth read beside one without.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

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
#include "modules/vr/classes/prs/object/light/gl/gl.h"
#include "mrm_grid.h"

namespace {

OBJSYS_ObjectRecord *Object(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return OBJSYS_GetObjectIdObject(id);
}

// The scene: the volume-casting light V at the origin looking along -z at a 32 x 32 grid mesh that
// covers the middle of its view, and the glowing light G ahead of the camera with a material of
// one pass.
struct LightScene {
  OBJSYS_ObjectRecord *volume = nullptr, *glow = nullptr;
  bool up = false;
  LightScene() {
    if (!TheDisplay().open) return;
    SYSINFO_Startup();
    for (const char *name : {"time", "cputime", "math", "vr", "server", "client"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
        !GLCLN_InitClientClasses())
      return;
    GFX_LoadExtensions();
    if (!BENCH_WriteGridFile("grid.mrm", 32, 32)) return;
    const char *lines[] = {"~/Vr/Server/AddObject E EntityServerClass;",
                           "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                           "~/Vr/Server/E/Graphics/AddObject M MeshServerClass;",
                           "~/Vr/Server/E/Graphics/M/ConEvaluate SetPosition[{-0.75, -0.75, -6.0}];",
                           "~/Vr/Server/E/Graphics/M/ConEvaluate SetScaling[{0.05, 0.05, 0.05}];",
                           "~/Vr/Server/E/Graphics/AddObject V LightServerClass;",
                           "~/Vr/Server/E/Graphics/V/ConEvaluate SetVolumeDetail[1.0];",
                           "~/Vr/Server/E/Graphics/V/ConEvaluate SetVolumeCasting[True];",
                           "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/AddObject G LightServerClass;",
                           "~/Vr/Server/E/Graphics/G/ConEvaluate SetPosition[{0.0, 0.0, -5.0}];",
                           "~/Vr/Server/E/Graphics/G/ConEvaluate SetGlow[True];",
                           "~/Vr/Server/E/Graphics/G/AddObject L0 LinkServerClass;",
                           "~/Vr/Server/E/Graphics/G/L0/ConEvaluate SetTarget[\"../../Mat\"];",
                           "~/Vr/Client/ClassUsage Graphics Gl;",
                           "~/Vr/Client/Connect ~/Vr/Server;",
                           "~/Vr/Client/E/Graphics/M/ConEvaluate SetFile[\"grid.mrm\"];",
                           "~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"};
    for (const char *line : lines) SHL_CallMessageDefine(line);
    for (uint32_t m = 1; m < 8; m++)
      SHL_CallMessageDefine(("~/Vr/Server/E/Graphics/M/AddObject L" + std::to_string(m) + " LinkServerClass;").c_str());
    SHL_CallMessageDefine("~/Vr/Client/RequestUpdate;");
    volume = Object("~/Vr/Client/E/Graphics/V");
    glow = Object("~/Vr/Client/E/Graphics/G");
    up = volume && glow && ((LightGlClientClass_Record *)volume)->DepthMap;
  }
  void MapSize(int64_t samples) {
    const std::string size = std::to_string(samples);
    SHL_CallMessageDefine(("~/Vr/Server/E/Graphics/V/ConEvaluate SetVolumeMap[{" + size + ", " + size + "}];").c_str());
  }
};

LightScene &Scene() {
  static LightScene scene;
  return scene;
}

// A camera at the origin looking along -z into a 256 x 256 viewport, its matrices in OpenGL and in
// the view, and the writes, depth test and lighting, as the scene pass leaves them for the volumes.
GLCLN_RenderTarget ViewTarget{256, 256, 1.0, 1.0, 1, 1, 0};
GLCLN_RenderView View() {
  GLCLN_RenderView view{};
  glViewport(0, 0, 256, 256);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1.0, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glGetFloatv(GL_MODELVIEW_MATRIX, view.ViewMatrix);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.ViewMatrixd);
  glGetDoublev(GL_PROJECTION_MATRIX, view.ProjectionMatrix);
  glGetIntegerv(GL_VIEWPORT, view.Viewport);
  view.FOV = 0.785398f;
  view.Near = 1.0f;
  view.Far = 100.0f;
  view.Detail = 1.0f;
  view.VisibleGroup = ~0u;
  view.ViewDirection[2] = -1.0f;
  view.Target = &ViewTarget;
  return view;
}

void BM_DepthRenderAndVolume(benchmark::State &state) {
  LightScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no light scene");
  scene.MapSize(state.range(0));
  const LightGlClientClass_Record *record = (const LightGlClientClass_Record *)scene.volume;
  if (record->MapWidth != state.range(0)) return state.SkipWithError("no map of the size");
  for (auto _ : state) {
    LIGHT_RenderDepthMap(scene.volume->handle);
    GLCLN_RenderView view = View();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LIGHT_DrawVolume(scene.volume, &view);
    glFinish();
  }
  // The grid stands in the middle of the map, the far plane around it.
  const float middle = record->DepthMap[(record->MapHeight / 2) * record->MapWidth + record->MapWidth / 2];
  if (!(middle < 1.0f) || record->DepthMap[0] != 1.0f) state.SkipWithError("the grid is not in the map");
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_DepthRenderAndVolume)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The volume's draw alone, from a map rendered once: its unprojection of every sample and its fans.
void BM_VolumeDraw(benchmark::State &state) {
  LightScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no light scene");
  scene.MapSize(state.range(0));
  LIGHT_RenderDepthMap(scene.volume->handle);
  GLCLN_RenderView view = View();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LIGHT_DrawVolume(scene.volume, &view);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_VolumeDraw)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers: the same depth rectangle read back after the pipeline has finished, and the same
// samples unprojected one by one through the map's projection and viewport.
void BM_PeerReadPixels(benchmark::State &state) {
  const int32_t size = (int32_t)state.range(0);
  std::vector<float> depth((size_t)size * size);
  if (!Scene().up) return state.SkipWithError("no light scene");
  for (auto _ : state) {
    glFinish();
    glReadPixels(0, 0, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    benchmark::DoNotOptimize(depth.data());
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_PeerReadPixels)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerUnProject(benchmark::State &state) {
  LightScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no light scene");
  scene.MapSize(state.range(0));
  LIGHT_RenderDepthMap(scene.volume->handle);
  const LightGlClientClass_Record *record = (const LightGlClientClass_Record *)scene.volume;
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int32_t size = (int32_t)state.range(0);
  for (auto _ : state) {
    double sum = 0.0;
    for (int32_t y = 0; y < size; y++)
      for (int32_t x = 0; x < size; x++) {
        double q[3];
        gluUnProject(x, y, record->DepthMap[y * size + x], identity, record->LightProjection, record->LightViewport,
                     &q[0], &q[1], &q[2]);
        sum += q[2];
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_PeerUnProject)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// A glow on the view's centre, with GlowOcclusion (1, one depth value read back) and without (0),
// in the glow layer as the scene pass sets it.
void BM_Glow(benchmark::State &state) {
  LightScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no light scene");
  ((LightGlClientClass_Record *)scene.glow)->GlowOcclusion = (uint8_t)state.range(0);
  GLCLN_RenderView view = View();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The glow writes no depth: the far depth of one clear stays under it.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (auto _ : state) {
    LIGHT_DrawGlow(scene.glow, &view);
    glFinish();
  }
  float pixel[3] = {};
  glReadPixels(128, 128, 1, 1, GL_RGB, GL_FLOAT, pixel);
  if (pixel[0] == 0.0f) state.SkipWithError("no glow was drawn");
  state.counters["occlusion"] = (double)state.range(0);
}
BENCHMARK(BM_Glow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
