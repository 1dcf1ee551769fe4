// Speed of the text output: printed lines per second into the text log (no text window) against a
// plain buffered write of the same lines and against the same lines written to a terminal,
// line-flushed (the peer a user compares with), and the cost of a message dropped by its level.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "pty_peer.h"

namespace {

const char Line[] = "[bench] a line of text as the modules print it at start-up\n";

// Runs the benchmarks in a fresh directory remembered as the working directory.
struct BenchDirectory {
  std::filesystem::path previous, directory;
  BenchDirectory() {
    previous = std::filesystem::current_path();
    directory = std::filesystem::temp_directory_path() / "h5_kernel_output_bench";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    FILE_Startup();
  }
  ~BenchDirectory() {
    GUI_Cleanup();
    FILE_Cleanup();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
};

void BM_PrintLineToLog(benchmark::State &state) {
  BenchDirectory where;
  for (auto _ : state) GUI_PrintColorDefine(0, Line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintLineToLog);

void BM_BufferedFwriteLine(benchmark::State &state) {
  BenchDirectory where;
  FILE *file = fopen("plain.txt", "w");
  size_t length = strlen(Line);
  for (auto _ : state) benchmark::DoNotOptimize(fwrite(Line, 1, length, file));
  fclose(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferedFwriteLine);

// The peer: each line to a terminal through a line-buffered stream, one write per line.
void BM_LineToTerminal(benchmark::State &state) {
  bench_pty::Terminal terminal;
  if (!terminal.Stream()) return state.SkipWithError("no pseudo-terminal");
  for (auto _ : state) benchmark::DoNotOptimize(fputs(Line, terminal.Stream()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineToTerminal);

void BM_PrintedMessage(benchmark::State &state) {
  BenchDirectory where;
  ERR_Startup();
  for (auto _ : state) ERR_PushMessage(ERR_Information, ERR_User, "a message that is printed\n");
  ERR_Cleanup();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintedMessage);

void BM_DroppedMessage(benchmark::State &state) {
  ERR_Startup();
  for (auto _ : state) benchmark::DoNotOptimize(ERR_PushMessage(ERR_Information, ERR_Debug, "dropped\n"));
  ERR_Cleanup();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DroppedMessage);

}  // namespace

BENCHMARK_MAIN();
