// A key event pushed into SDL's queue until its binding's Pressed (and then Released) is evaluated: SDL's video
// thread pumps it into the keyboard's buffer, and the input devices' update, run as fast as the main loop runs it,
// sends it to the key's atom. Beside it, in the same program, one SDL_PushEvent/SDL_PollEvent round trip on the video
// thread, the least that any event costs there.
#include <benchmark/benchmark.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/os/os.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"

namespace {

uint64_t Pressed = 0, Released = 0;
uint32_t Count(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ++*static_cast<uint64_t *>(data);
  return 1;
}

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// Runs the update until the count moves; false after ten seconds without.
bool UpdateUntil(const uint64_t &count, uint64_t before) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count == before) {
    INPDX_Update();
    if (std::chrono::steady_clock::now() > end) return false;
  }
  return true;
}

void PushKey(bool down) {
  SDL_Event event;
  SDL_zero(event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = SDL_SCANCODE_A;
  event.key.keysym.sym = SDLK_a;
  SDL_PushEvent(&event);
}

// The main window on the offscreen driver with the focus, the modules as the default project loads them, and the key
// A bound to "~/T", whose Pressed and Released count; made once for the run.
struct Keys {
  bool ready = false;
  Keys() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/bench_keys_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    std::ofstream("Layout.script") << "Null";
    WIN_StartupMainWindow();
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "inpdx"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    SHL_CallMessageDefine("~/AddObject T IspClass;");
    OBJSYS_ObjectIdClass t = Path("~/T"), key = Path("~/Input/Keyboard1/A");
    ISP_DefFunctionInterface(&t, "Pressed", Count, &Pressed, nullptr, nullptr, 0);
    ISP_DefFunctionInterface(&t, "Released", Count, &Released, nullptr, nullptr, 0);
    ISP_EvaluateStringVoid("SetBindList[{InputBind[GetObject[\"~/T\"], \"Global\", 1]}]", &key);
    PLAT_PushWindowEvent(WIN_GetMainWindow(), PLAT_EventFocusGained, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!INPDX_State.Focus.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    INPDX_Update();
    PushKey(true);
    ready = UpdateUntil(Pressed, 0);
    PushKey(false);
    ready = ready && UpdateUntil(Released, 0);
  }
};

void BM_SdlPushPollRoundTrip(benchmark::State &state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!PLAT_WindowSystemAvailable()) {
    state.SkipWithError("no video system");
    return;
  }
  PLAT_RunOnVideoThread(
      [](void *user) {
        benchmark::State &s = *static_cast<benchmark::State *>(user);
        static const Uint32 type = SDL_RegisterEvents(1);
        for (auto _ : s) {
          SDL_Event event;
          SDL_zero(event);
          event.type = type;
          SDL_PushEvent(&event);
          SDL_Event got;
          while (SDL_PollEvent(&got) && got.type != type) {
          }
        }
      },
      &state);
}
BENCHMARK(BM_SdlPushPollRoundTrip)->UseRealTime();

// One iteration is a press and a release: two key events, each waited for until its binding ran.
void BM_SdlKeyToPressed(benchmark::State &state) {
  static Keys keys;
  if (!keys.ready) {
    state.SkipWithError("the key did not reach its binding");
    return;
  }
  for (auto _ : state) {
    PushKey(true);
    const bool pressed = UpdateUntil(Pressed, Pressed);
    PushKey(false);
    if (!pressed || !UpdateUntil(Released, Released)) {
      state.SkipWithError("a key did not reach its binding");
      break;
    }
  }
  state.counters["per_event"] =
      benchmark::Counter(2.0 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SdlKeyToPressed)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
