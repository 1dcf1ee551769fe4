// How long a streamed sound source holds the sound client's lock for one refill: a 2 s half of an MP3 (44100 Hz
// stereo) read through Mp3Class straight into the locked buffer, beside libmpg123 decoding the same 2 s on its own.
// Both report the mean and the longest of their iterations in milliseconds.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_mp3.h"
#include "kernel/gui/gui.h"
#include "modules/dsclient/levels.h"
#include "modules/vr/classes/prs/source/ds/stream.h"
#include "support/readers_engine.h"

namespace {

constexpr int Copies = 100;            // of the fixture's 0.3 s: half a minute of sound
constexpr uint32_t HalfBytes = 352800;  // 2 s of 44100 Hz stereo 16-bit

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The engine with the readers, the MP3 object "~/Bench", a sound device (OpenAL's null output) and a streaming
// source's state bound to the object with a buffer of two halves, playing and looping.
struct SourceSetup {
  std::string file;
  OBJSYS_ObjectIdClass id{};
  PLAT_SoundDevice device = 0;
  SOURCE_Stream stream;
  bool up = false;

  SourceSetup() {
    file = BENCH_MakeMp3File("sound_source_bench", Copies);
    if (file.empty()) return;
    setenv("ALSOFT_DRIVERS", "null", 1);
    GUI_InstallCallBack(Quiet);
    uint32_t started = 0;
    if (!readers::StartEngine(&started) || !readers::AddResource("Bench", "Mp3Class", file, &id)) return;
    stream.Self = readers::User();
    if (PLAT_SoundCreate(nullptr, &device) != DS_OK) return;
    stream.Format = PLAT_WaveFormat{1, 2, 44100, 176400, 4, 16, 0};
    stream.HalfBytes = HalfBytes;
    stream.BufferBytes = 2 * HalfBytes;
    const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, stream.BufferBytes,
                                    0, &stream.Format};
    if (PLAT_SoundCreateBuffer(device, &desc, &stream.SoundBuffer) != DS_OK) return;
    stream.StreamId = id;
    stream.IsPlaying = 1;
    stream.Looping = 1;
    // The source's refill thread is not started: the benchmark takes the refills in hand.
    stream.ThreadRun = 0;
    up = true;
  }
  ~SourceSetup() {
    if (device) PLAT_SoundRelease(device);
  }
};

SourceSetup &Setup() {
  static SourceSetup setup;
  return setup;
}

void Report(benchmark::State &state, const std::vector<double> &ms) {
  double sum = 0.0;
  for (double m : ms) sum += m;
  state.counters["mean_ms"] = ms.empty() ? 0.0 : sum / ms.size();
  state.counters["longest_ms"] = ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
}

// One refill of the next half as the refill thread makes it: the lock, the Read into the locked half, the unlock.
void BM_SourceRefillHoldsTheLock(benchmark::State &state) {
  SourceSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("the engine, the MP3 object or the sound device did not start");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto begun = std::chrono::steady_clock::now();
    if (!SOURCE_UpdateSoundBuffer(&setup.stream)) {
      state.SkipWithError("the refill failed");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
  }
  Report(state, ms);
}

// libmpg123 decoding the next 2 s of the same file from an open handle, starting over at its end.
void BM_Mpg123DecodesTwoSeconds(benchmark::State &state) {
  SourceSetup &setup = Setup();
  mpg123_init();
  int error = MPG123_OK;
  mpg123_handle *handle = mpg123_new(nullptr, &error);
  if (handle == nullptr || setup.file.empty() || mpg123_open(handle, setup.file.c_str()) != MPG123_OK) {
    state.SkipWithError("no decoder or no file");
    return;
  }
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  std::vector<unsigned char> buffer(HalfBytes);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto begun = std::chrono::steady_clock::now();
    size_t filled = 0;
    while (filled < HalfBytes) {
      size_t done = 0;
      const int result = mpg123_read(handle, buffer.data() + filled, HalfBytes - filled, &done);
      filled += done;
      if (result == MPG123_DONE) mpg123_seek(handle, 0, SEEK_SET);
      else if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    benchmark::DoNotOptimize(buffer.data());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
  }
  mpg123_delete(handle);
  Report(state, ms);
}

BENCHMARK(BM_SourceRefillHoldsTheLock)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Mpg123DecodesTwoSeconds)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
