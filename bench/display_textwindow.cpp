// Speed of the text window: a print with the window open, from the main thread and from a second
// thread, beside a plain fwrite of the same line to /dev/null and beside the same lines written to a
// terminal, line-flushed, at two counts of prints (the cost of one print must not grow with the
// lines held); and the paint of a full window in both modes. On SDL's offscreen driver, or on the X
// server that DISPLAY names when it is set (Xvfb: xvfb-run bench_display_textwindow).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "modules/shell/shell.h"
#include "modules/wintext/wintext.h"
#include "pty_peer.h"

namespace {

const char Line[] = "[bench] a line of text as the modules print it at start-up\n";

struct TextWindow {
  bool open = false;
  TextWindow() {
    if (!getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/bench_textwindow_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    WIN_StartupMainWindow();
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "output", "text", "wintext"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    open = WINTEXT_GetView().Window != 0;
  }
};

TextWindow &TheWindow() {
  static TextWindow window;
  return window;
}

// Prints of the line, timed by hand: on the calling thread or on a second one.
double PrintSeconds(int64_t count, bool secondThread) {
  auto run = [count] {
    for (int64_t i = 0; i < count; i++) GUI_PrintColorDefine(0, Line);
  };
  const auto start = std::chrono::steady_clock::now();
  if (secondThread)
    std::thread(run).join();
  else
    run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PrintWithTextWindow(benchmark::State &state) {
  if (!TheWindow().open) return state.SkipWithError("no text window");
  for (auto _ : state) state.SetIterationTime(PrintSeconds(state.range(0), state.range(1) != 0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrintWithTextWindow)
    ->ArgNames({"prints", "second_thread"})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FwriteLineToDevNull(benchmark::State &state) {
  FILE *file = fopen("/dev/null", "w");
  const size_t length = strlen(Line);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < state.range(0); i++) benchmark::DoNotOptimize(fwrite(Line, 1, length, file));
    fflush(file);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  fclose(file);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FwriteLineToDevNull)->ArgName("prints")->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: the lines to a terminal through a line-buffered stream, one write per line.
void BM_LinesToTerminal(benchmark::State &state) {
  bench_pty::Terminal terminal;
  if (!terminal.Stream()) return state.SkipWithError("no pseudo-terminal");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < state.range(0); i++) benchmark::DoNotOptimize(fputs(Line, terminal.Stream()));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinesToTerminal)->ArgName("prints")->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One paint of the whole client area, full of lines, on the window's thread.
void BM_PaintFullWindow(benchmark::State &state) {
  if (!TheWindow().open) return state.SkipWithError("no text window");
  SHL_CallMessageDefine(state.range(0) ? "~/Output/Text/FastDraw on;" : "~/Output/Text/FastDraw off;");
  for (int i = 0; i < 200; i++) GUI_PrintColorDefine(0, Line);
  const PLAT_Window window = WINTEXT_GetView().Window;
  for (auto _ : state) {
    PLAT_InvalidateWindow(window);
    PLAT_SendMessage(window, WM_PAINT, 0, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintFullWindow)->ArgName("fast_draw")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
