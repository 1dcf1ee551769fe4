// The text draw on SDL's offscreen driver: 1,000 text objects of a scene placed and printed by the render pass's text layer of their camera in the output window (texts per second), beside GFX_Print of the same strings at fixed pixel positions in the same context and projection.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "display_open.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/opengl/text/text.h"
#include "modules/shell/shell.h"

namespace {

constexpr uint32_t TextCount = 1000;

std::string Label(uint32_t i) { return "Text " + std::to_string(i); }
// Where text i stands: a 40 x 25 grid over the view, five units ahead.
double Across(uint32_t i) { return -2.5 + 5.0 * (i % 40) / 40.0; }
double Up(uint32_t i) { return -1.9 + 3.8 * (i / 40) / 25.0; }

// The scene: camera C and the texts T0 to T999 of this machine, mirrored by GL clients.
struct TextScene {
  OBJSYS_ObjectRecord *camera = nullptr;
  bool up = false;
  TextScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    for (const char *line : {"~/Vr/Server/AddObject E EntityServerClass;",
                             "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;"})
      SHL_CallMessageDefine(line);
    for (uint32_t i = 0; i < TextCount; i++) {
      const std::string name = "~/Vr/Server/E/Graphics/T" + std::to_string(i);
      SHL_CallMessageDefine(("~/Vr/Server/E/Graphics/AddObject T" + std::to_string(i) + " TextServerClass;").c_str());
      SHL_CallMessageDefine((name + "/ConEvaluate SetText[\"" + Label(i) + "\"];").c_str());
      SHL_CallMessageDefine((name + "/ConEvaluate SetPosition[{" + std::to_string(Across(i)) + ", " +
                             std::to_string(Up(i)) + ", -5.0}];")
                                .c_str());
    }
    SHL_CallMessageDefine("~/Vr/Client/ClassUsage Graphics Gl;");
    SHL_CallMessageDefine("~/Vr/Client/Connect ~/Vr/Server;");
    camera = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/E/Graphics/C"));
    up = camera && TEXT_List.Count == TextCount;
  }
};

TextScene &Scene() {
  static TextScene scene;
  return scene;
}

// The output window's size, which the draw and its peer both fill.
GFX_ModeInfo Window() {
  GFX_ModeInfo mode{};
  GFX_GetModeInfo(&mode);
  return mode;
}

GLCLN_RenderTarget Target() {
  const GFX_ModeInfo mode = Window();
  GLCLN_RenderTarget target{};
  target.Width = (uint32_t)mode.width;
  target.Height = (uint32_t)mode.height;
  target.AspectNumerator = mode.width;
  target.AspectDenominator = mode.height;
  target.ClearColor = 1;
  target.ClearDepth = 1;
  return target;
}

void BM_TextDraw(benchmark::State &state) {
  TextScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no text scene");
  GLCLN_RenderTarget target = Target();
  glViewport(0, 0, (GLsizei)target.Width, (GLsizei)target.Height);
  for (auto _ : state) {
    CAMERA_RenderScene(scene.camera, &target);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)TextCount);
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same strings in the default font at fixed pixel positions, under the text
// layer's projection and state.
void BM_PeerPrint(benchmark::State &state) {
  if (!Scene().up) return state.SkipWithError("no text scene");
  std::vector<std::string> labels;
  for (uint32_t i = 0; i < TextCount; i++) labels.push_back(Label(i));
  const GFX_ModeInfo mode = Window();
  glViewport(0, 0, mode.width, mode.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, mode.width - 1.0, 0.0, mode.height - 1.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  GLTXT_InvalidateFont();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLTXT_SetFont(GLTXT_GetFont());
    for (uint32_t i = 0; i < TextCount; i++) {
      glPushMatrix();
      glTranslatef((float)(20 * (i % 40)), (float)(24 * (i / 40)), 0.0f);
      GFX_Print(labels[i].c_str());
      glPopMatrix();
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)TextCount);
}
BENCHMARK(BM_PeerPrint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
