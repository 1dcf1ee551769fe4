// Recording a target screen's frames: 640 x 480 frames recorded as a TGA sequence and as an uncompressed AVI file by
// the screen's recorders, with a read-back that copies a prepared frame, beside ffmpeg muxing the same frames into a
// raw AVI file from its standard input. Each iteration records one whole recording; the rate is frames per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "modules/vr/classes/prs/camera/screen/Streaming/streaming.h"
#include "platform/avi/avi.h"

namespace {

constexpr uint32_t Width = 640, Height = 480, Frames = 300;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The prepared frame, the kernel's files and messages, in a directory of its own that goes at exit.
struct RecordingSetup {
  std::string directory;
  std::vector<uint8_t> frame;
  bool up = false;

  RecordingSetup() : frame(3ull * Width * Height) {
    for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(i * 7 + i / 1920);
    char pattern[] = "/tmp/glclient_recording_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    GUI_InstallCallBack(Quiet);
    FILE_Startup();
    ERR_Startup();
    PLAT_AviFileInit();
    up = true;
  }
  ~RecordingSetup() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

RecordingSetup &Setup() {
  static RecordingSetup setup;
  return setup;
}

void CopyPrepared(SCREEN_Recording *recording) {
  std::memcpy(recording->FrameBuffer, Setup().frame.data(), Setup().frame.size());
}

void Record(benchmark::State &state, uint32_t kind) {
  RecordingSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("no directory");
    return;
  }
  SCREEN_Recording screen;
  SCREEN_SetRecordedRectangle(&screen, 0, 0, Width, Height);
  screen.Kind = kind;
  std::vector<uint8_t> buffer(SCREEN_FrameBufferSize(screen));
  screen.FrameBuffer = buffer.data();
  screen.ReadBack = CopyPrepared;
  for (auto _ : state) {
    const uint32_t started = kind == 0 ? AVI_StartStreaming(&screen, "bench") : IFL_StartStreaming(&screen, "bench");
    if (!started) {
      state.SkipWithError("the recording did not start");
      return;
    }
    uint32_t written = 0;
    for (uint32_t k = 0; k < Frames; k++) written += kind == 0 ? AVI_StreamFrame(&screen) : IFL_StreamFrame(&screen);
    kind == 0 ? AVI_StopStreaming(&screen) : IFL_StopStreaming(&screen);
    if (written != Frames) {
      state.SkipWithError("a frame was not written");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Frames * setup.frame.size());
}

void BM_RecordTgaSequence(benchmark::State &state) { Record(state, 1); }
void BM_RecordAvi(benchmark::State &state) { Record(state, 0); }

// ffmpeg started for each recording and fed the frames through a pipe, its start included.
void BM_FfmpegRawAvi(benchmark::State &state) {
  RecordingSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("no directory");
    return;
  }
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(Width) + "x" +
                              std::to_string(Height) + " -r 30 -i - -c:v rawvideo ffmpeg.avi";
  for (auto _ : state) {
    std::FILE *pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) {
      state.SkipWithError("no ffmpeg");
      return;
    }
    for (uint32_t k = 0; k < Frames; k++) std::fwrite(setup.frame.data(), 1, setup.frame.size(), pipe);
    if (pclose(pipe) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Frames * setup.frame.size());
}

}  // namespace

BENCHMARK(BM_RecordTgaSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RecordAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FfmpegRawAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
