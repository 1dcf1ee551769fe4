// Loading a BSD file of one surface with 100,000 vertices and 299,994 indices (about 5 MB) into blocks of its own, beside a raw read of the same file into a buffer with the C library; the rate is the file's bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_bsd.h"
#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"

namespace {

constexpr uint32_t Vertices = 100000;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The file, the kernel's files and messages, in a directory of its own that goes at exit.
struct BsdSetup {
  std::string directory;
  size_t bytes = 0;
  bool up = false;

  BsdSetup() {
    char pattern[] = "/tmp/glclient_bsd_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    const std::vector<uint8_t> file = bench_bsd::MakeFile(Vertices);
    bytes = file.size();
    std::FILE *out = std::fopen("mesh.bsd", "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) return;
    std::fclose(out);
    GUI_InstallCallBack(Quiet);
    FILE_Startup();
    ERR_Startup();
    up = true;
  }
  ~BsdSetup() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

BsdSetup &Setup() {
  static BsdSetup setup;
  return setup;
}

void BM_LoadBsd(benchmark::State &state) {
  BsdSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("no file");
    return;
  }
  for (auto _ : state) {
    BsdGeometry geometry{};
    if (!RES_LoadBsd(&geometry, "mesh.bsd", 0)) {
      state.SkipWithError("the file did not load");
      return;
    }
    benchmark::DoNotOptimize(geometry.Surfaces[0].OwnVertices);
    BSD_FreeGeometry(&geometry);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.bytes));
}

// The same bytes read into a buffer that is taken and freed each time, as the reader does.
void BM_ReadFileRaw(benchmark::State &state) {
  BsdSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("no file");
    return;
  }
  for (auto _ : state) {
    std::FILE *in = std::fopen("mesh.bsd", "rb");
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(setup.bytes));
    const size_t read = in && buffer ? std::fread(buffer, 1, setup.bytes, in) : 0;
    if (in) std::fclose(in);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    if (read != setup.bytes) {
      state.SkipWithError("short read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.bytes));
}

}  // namespace

BENCHMARK(BM_LoadBsd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
