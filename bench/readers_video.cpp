// The image readers: a 2048 x 2048 x 32 TGA picture opened through VIDEO_Open beside a plain read and byte swap of the
// same file, and the frames of an MPEG-4 AVI video asked in order and at random.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "modules/video/video.h"
#include "support/readers_engine.h"

namespace {

constexpr uint32_t Side = 2048;
constexpr uint32_t AviFrames = 250;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The engine with the reader modules in a directory of its own, the TGA picture written there and an AVI video made
// by ffmpeg (320 x 240, 250 frames of testsrc, MPEG-4 with a key frame every 25 frames); made on first use.
struct VideoSetup {
  std::string directory, tga, avi;
  bool up = false, haveAvi = false;

  VideoSetup() {
    char pattern[] = "/tmp/readers_video_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    tga = directory + "/bench.tga";
    avi = directory + "/bench.avi";
    if (FILE *script = fopen("Setup.script", "w")) fclose(script);
    WriteTga();
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " +
                                std::to_string(AviFrames) + " -c:v mpeg4 -g 25 " + avi;
    haveAvi = std::system(command.c_str()) == 0;
    GUI_InstallCallBack(Quiet);
    uint32_t started = 0;
    up = readers::StartEngine(&started) != 0;
  }
  void WriteTga() {
    FILE *out = fopen(tga.c_str(), "wb");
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

constexpr int64_t TgaBytes = int64_t{Side} * Side * 4 + 18;

void BM_TgaOpen(benchmark::State &state) {
  VideoSetup &setup = Setup();
  if (!setup.up) return state.SkipWithError("engine did not start");
  for (auto _ : state) {
    VIDEO_Video video{};
    if (!VIDEO_Open(setup.tga.c_str(), &video)) return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(video.GetImage(&video, 0)->pixels[0]);
    video.Close(&video);
  }
  state.SetBytesProcessed(state.iterations() * TgaBytes);
}
BENCHMARK(BM_TgaOpen)->Unit(benchmark::kMillisecond);

// The peer: the same file read into a fresh buffer in one fread and its blue and red swapped.
void BM_TgaPlainReadAndSwap(benchmark::State &state) {
  VideoSetup &setup = Setup();
  for (auto _ : state) {
    FILE *in = fopen(setup.tga.c_str(), "rb");
    if (!in) return state.SkipWithError("no file");
    uint8_t header[18];
    std::vector<uint8_t> pixels(size_t{Side} * Side * 4);
    if (fread(header, 1, 18, in) != 18 || fread(pixels.data(), 1, pixels.size(), in) != pixels.size())
      return state.SkipWithError("short read");
    fclose(in);
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * TgaBytes);
}
BENCHMARK(BM_TgaPlainReadAndSwap)->Unit(benchmark::kMillisecond);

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
