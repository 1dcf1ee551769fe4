// The GL client's reference scene (tests/fixtures/gl/reference) at 800 x 600 on SDL's offscreen
// driver: one whole frame of the frame driver, both screens with their swaps (frames per second),
// beside the reference renderer of the tests drawing the same triangles and states in plain OpenGL
// in the same context, with the same two swaps. The frame's split into the frame driver's steps is
// the measurement report of the last interval, printed when the benchmark ends.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "display_open.h"
#include "modules/glclient/glclient.h"
#include "modules/measure/measure.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/opengl.h"
#include "modules/shell/shell.h"
#include "reference.h"

namespace {

struct ReferenceScene {
  bool up = false;
  ReferenceScene() {
    // The modules as the default project loads them, the GL client's start-up opening the
    // graphics mode and its frame measurement, in a directory of the benchmark's own.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/bench_glclient_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    WIN_StartupMainWindow();
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    SYSINFO_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "output", "audio", "opengl",
                             "time", "cputime", "math", "vr", "server", "client", "glclient"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) {
        std::fprintf(stderr, "module %s did not start\n", name);
        return;
      }
    // The scene names its files in the working directory, the display's own.
    const std::filesystem::path fixtures(ENGINE_TEST_FIXTURES);
    for (const char *file : {"mesh/sheet.mrm", "mesh/cube.mrm", "mesh/inward.mrm", "mesh/bsd/square.bsd",
                             "mesh/bsd/cube.bsd", "gl/reference/tex.tga"})
      std::filesystem::copy_file(fixtures / file, std::filesystem::path(file).filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(fixtures / "gl/reference/scene.cmd");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) SHL_CallMessageDefine(line.c_str());
    up = true;
  }
};

ReferenceScene &Scene() {
  static ReferenceScene scene;
  return scene;
}

void BM_ReferenceSceneFrame(benchmark::State &state) {
  if (!Scene().up) return state.SkipWithError("no reference scene");
  uint64_t faces = 0;
  for (auto _ : state) {
    GLCLN_RenderFrame();
    glFinish();
    faces += GLCLN_FaceCount;
    MSR_Update();
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["faces"] = (double)faces / (double)state.iterations();
  if (const char *report = MSR_GetMeasurementResult()) std::fprintf(stderr, "%s\n", report);
}
BENCHMARK(BM_ReferenceSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The peer: the reference renderer's two screens, each followed by its swap.
void BM_ReferenceSceneRawGL(benchmark::State &state) {
  if (!Scene().up) return state.SkipWithError("no reference scene");
  std::string error;
  if (!glreference::Load(".", &error)) return state.SkipWithError(error.c_str());
  uint64_t faces = 0;
  for (auto _ : state) {
    faces += glreference::DrawScreen(800, 600, false);
    GFX_SwapBuffers();
    faces += glreference::DrawScreen(800, 600, true);
    GFX_SwapBuffers();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["faces"] = (double)faces / (double)state.iterations();
}
BENCHMARK(BM_ReferenceSceneRawGL)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
