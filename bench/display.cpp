// The OpenGL output window on SDL's offscreen driver: frames of the test picture drawn and swapped
// through the opengl module, beside the same picture's calls and a plain clear swapped straight on
// SDL in a window of the same size and format, and the copy of the current mode record.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "modules/opengl/opengl.h"
#include "modules/opengl/opengl_internal.h"

namespace {

// The display modules as the default project loads them, with the output window open, made
// once for the run in a directory of its own.
struct Display {
  bool open = false;
  Display() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/bench_display_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    WIN_StartupMainWindow();
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "output", "audio", "opengl"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    open = GFX_SetGfxMode("Bench") != 0;
  }
};

Display &TheDisplay() {
  static Display display;
  return display;
}

// A window of the output window's size with the same pixel format, drawn into without the module.
struct RawWindow {
  SDL_Window *window = nullptr;
  SDL_GLContext context = nullptr;
  RawWindow() {
    const GFX_ModeInfo desktop = GFX_State.FullScreen;
    struct Make {
      int w, h;
      SDL_Window *made;
    } make{desktop.width, desktop.height, nullptr};
    PLAT_RunOnVideoThread(
        [](void *user) {
          Make &m = *static_cast<Make *>(user);
          SDL_GL_ResetAttributes();
          SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
          SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
          SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
          SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
          SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
          SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
          m.made = SDL_CreateWindow("Raw", 0, 0, m.w, m.h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        },
        &make);
    window = make.made;
    if (window) context = SDL_GL_CreateContext(window);
  }
};

RawWindow &TheRawWindow() {
  static RawWindow raw;
  return raw;
}

void FramesPerSecond(benchmark::State &state) {
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ModuleTestScreenAndSwap(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  PLAT_GlMakeCurrent(GFX_State.Device, GFX_State.Context);
  for (auto _ : state) GFX_TestScreen();
  FramesPerSecond(state);
}

void BM_RawTestPictureAndSwap(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  RawWindow &raw = TheRawWindow();
  if (!raw.context || SDL_GL_MakeCurrent(raw.window, raw.context) != 0) return state.SkipWithError("no raw window");
  const GFX_ModeInfo mode = GFX_State.FullScreen;
  for (auto _ : state) {
    GFX_DrawTestPicture(mode.width, mode.height);
    SDL_GL_SwapWindow(raw.window);
  }
  FramesPerSecond(state);
}

void BM_RawClearAndSwap(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  RawWindow &raw = TheRawWindow();
  if (!raw.context || SDL_GL_MakeCurrent(raw.window, raw.context) != 0) return state.SkipWithError("no raw window");
  for (auto _ : state) {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    SDL_GL_SwapWindow(raw.window);
  }
  FramesPerSecond(state);
}

// One frame of each in every iteration, the first of the two alternating, timed apart: the sums
// meet the same drift of the machine's speed, so their ratio is the module's overhead.
void BM_ModuleAgainstRawPaired(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  RawWindow &raw = TheRawWindow();
  if (!raw.context) return state.SkipWithError("no raw window");
  const GFX_ModeInfo mode = GFX_State.FullScreen;
  using Clock = std::chrono::steady_clock;
  Clock::duration module{}, direct{};
  const auto moduleFrame = [&] {
    PLAT_GlMakeCurrent(GFX_State.Device, GFX_State.Context);
    const auto start = Clock::now();
    GFX_TestScreen();
    module += Clock::now() - start;
  };
  const auto rawFrame = [&] {
    SDL_GL_MakeCurrent(raw.window, raw.context);
    const auto start = Clock::now();
    GFX_DrawTestPicture(mode.width, mode.height);
    SDL_GL_SwapWindow(raw.window);
    direct += Clock::now() - start;
  };
  bool moduleFirst = true;
  for (auto _ : state) {
    if (moduleFirst) {
      moduleFrame();
      rawFrame();
    } else {
      rawFrame();
      moduleFrame();
    }
    moduleFirst = !moduleFirst;
  }
  const double frames = (double)state.iterations();
  state.counters["module_us"] = std::chrono::duration<double, std::micro>(module).count() / frames;
  state.counters["raw_us"] = std::chrono::duration<double, std::micro>(direct).count() / frames;
  state.counters["overhead_pct"] = 100.0 * ((double)module.count() / (double)direct.count() - 1.0);
}

void BM_GetModeInfo(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  GFX_ModeInfo mode;
  for (auto _ : state) {
    GFX_GetModeInfo(&mode);
    benchmark::DoNotOptimize(mode);
  }
}

// Run with repetitions and random interleaving, so that a drift of the machine's speed meets the
// frame loops alike.
BENCHMARK(BM_ModuleTestScreenAndSwap)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTestPictureAndSwap)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawClearAndSwap)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleAgainstRawPaired)->MinTime(5.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetModeInfo);

}  // namespace

BENCHMARK_MAIN();
