// The image readers: 2048 x 2048 x 32 and 4096 x 4096 x 32 TGA pictures opened through VIDEO_Open beside a plain read
// and byte swap of the same file and beside `cat` of the file (to /dev/null), and the frames of an MPEG-4 AVI video
// asked in order and at random.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "modules/video/video.h"
#include "support/readers_engine.h"

namespace {

constexpr uint32_t Sides[] = {2048, 4096};
constexpr uint32_t AviFrames = 250;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The engine with the reader modules in a directory of its own, the TGA picture written there and an AVI video made
// by ffmpeg (320 x 240, 250 frames of testsrc, MPEG-4 with a key frame every 25 frames); made on first use.
struct VideoSetup {
  std::string directory, avi;
  bool up = false, haveAvi = false;

  VideoSetup() {
    char pattern[] = "/tmp/readers_video_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    avi = directory + "/bench.avi";
    if (FILE *script = fopen("Setup.script", "w")) fclose(script);
    for (uint32_t side : Sides) WriteTga(side);
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " +
                                std::to_string(AviFrames) + " -c:v mpeg4 -g 25 " + avi;
    haveAvi = std::system(command.c_str()) == 0;
    GUI_InstallCallBack(Quiet);
    uint32_t started = 0;
    up = readers::StartEngine(&started) != 0;
  }
  std::string Tga(uint32_t side) const { return directory + "/bench" + std::to_string(side) + ".tga"; }
  void WriteTga(uint32_t Side) {
    FILE *out = fopen(Tga(Side).c_str(), "wb");
    if (!out) return;
    uint8_t header[18] = {0, 0, 2};
    header[12] = Side & 0xFF, header[13] = Side >> 8, header[14] = Side & 0xFF, header[15] = Side >> 8, header[16] = 32;
    fwrite(header, 1, sizeof(header), out);
    std::vector<uint8_t> row(Side * 4);
    for (size_t i = 0; i < row.size(); i++) row[i] = static_cast<uint8_t>(i * 7);
    for (uint32_t y = 0; y < Side; y++) fwrite(row.data(), 1, row.size(), out);
    fclose(out);
  }
};

VideoSetup &Setup() {
  static VideoSetup setup;
  return setup;
}

int64_t TgaBytes(int64_t side) { return side * side * 4 + 18; }

// Opened again and again (at least 2 s of opens, so that the first open of the process, which faults the picture's
// memory in, is one among many; it is reported apart as first_open_ms).
void BM_TgaOpen(benchmark::State &state) {
  VideoSetup &setup = Setup();
  if (!setup.up) return state.SkipWithError("engine did not start");
  const std::string tga = setup.Tga(static_cast<uint32_t>(state.range(0)));
  static double firstOpen[2] = {-1, -1};
  double &first = firstOpen[state.range(0) == 4096];
  if (first < 0) {
    const auto start = std::chrono::steady_clock::now();
    VIDEO_Video video{};
    if (VIDEO_Open(tga.c_str(), &video)) video.Close(&video);
    first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["first_open_ms"] = first;
  for (auto _ : state) {
    VIDEO_Video video{};
    if (!VIDEO_Open(tga.c_str(), &video)) return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(video.GetImage(&video, 0)->pixels[0]);
    video.Close(&video);
  }
  state.SetBytesProcessed(state.iterations() * TgaBytes(state.range(0)));
}
BENCHMARK(BM_TgaOpen)->ArgName("side")->Arg(2048)->Arg(4096)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The peer: the same file read into a fresh buffer in one fread and its blue and red swapped.
void BM_TgaPlainReadAndSwap(benchmark::State &state) {
  VideoSetup &setup = Setup();
  const size_t Side = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    FILE *in = fopen(setup.Tga(static_cast<uint32_t>(Side)).c_str(), "rb");
    if (!in) return state.SkipWithError("no file");
    uint8_t header[18];
    std::vector<uint8_t> pixels(size_t{Side} * Side * 4);
    if (fread(header, 1, 18, in) != 18 || fread(pixels.data(), 1, pixels.size(), in) != pixels.size())
      return state.SkipWithError("short read");
    fclose(in);
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * TgaBytes(state.range(0)));
}
BENCHMARK(BM_TgaPlainReadAndSwap)->ArgName("side")->Arg(2048)->Arg(4096)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The peer a user would pick: the file read by `cat` into /dev/null, the process started (posix_spawn, so that the
// engine's address space is not copied) and waited for.
void BM_TgaCat(benchmark::State &state) {
  VideoSetup &setup = Setup();
  std::string tga = setup.Tga(static_cast<uint32_t>(state.range(0)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char cat[] = "cat";
  char *arguments[] = {cat, tga.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, arguments, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return state.SkipWithError("cat failed");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(state.iterations() * TgaBytes(state.range(0)));
}
BENCHMARK(BM_TgaCat)->ArgName("side")->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// Every frame of the video once per iteration: in order (one decode each), or in a shuffled order (a seek to the key
// frame before each and the frames up to it decoded).
void AviFrames_(benchmark::State &state, bool shuffled) {
  VideoSetup &setup = Setup();
  if (!setup.up || !setup.haveAvi) return state.SkipWithError("no engine or no ffmpeg to make the video");
  VIDEO_Video video{};
  if (!VIDEO_Open(setup.avi.c_str(), &video)) return state.SkipWithError("open failed");
  std::vector<uint32_t> order(video.frameCount);
  for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(1));
  for (auto _ : state) {
    for (uint32_t frame : order) {
      VIDEO_Image *image = video.GetImage(&video, frame);
      if (image == nullptr) return state.SkipWithError("frame failed");
      benchmark::DoNotOptimize(image->pixels[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
  video.Close(&video);
}
void BM_AviFramesInOrder(benchmark::State &state) { AviFrames_(state, false); }
void BM_AviFramesAtRandom(benchmark::State &state) { AviFrames_(state, true); }
BENCHMARK(BM_AviFramesInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviFramesAtRandom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
