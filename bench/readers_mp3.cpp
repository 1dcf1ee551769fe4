// MP3 decoding through Mp3Class in 16 KiB Reads over the synchronous call, beside libmpg123 reading the same file
// itself, the decoder under Mp3Class without the resource around it. Both report how many seconds of sound they
// decode per second (the real-time factor).
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "bench_mp3.h"
#include "support/readers_engine.h"

namespace {

constexpr uint32_t ReadSize = 16 << 10;
constexpr int Copies = 880;  // of the fixture's 0.3 s: about five minutes of sound
constexpr double BytesPerSecond = 44100.0 * 4;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The engine with the reader modules in a directory of its own, the file there (the 128 kbit/s stereo fixture's
// frames behind its first, repeated) and the object "~/Bench" reading it. Made on first use, for the whole run.
struct Mp3Setup {
  std::string file;
  OBJSYS_ObjectIdClass id{};
  bool up = false;

  Mp3Setup() {
    file = BENCH_MakeMp3File("readers_mp3_bench", Copies);
    if (file.empty()) return;
    GUI_InstallCallBack(Quiet);
    uint32_t started = 0;
    up = readers::StartEngine(&started) && readers::AddResource("Bench", "Mp3Class", file, &id);
  }
};

Mp3Setup &Setup() {
  static Mp3Setup setup;
  return setup;
}

void ReportSound(benchmark::State &state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(bytes) / BytesPerSecond, benchmark::Counter::kIsRate);
}

// The whole sound from position 0 to endOfData, Read by Read.
void BM_Mp3ClassReads(benchmark::State &state) {
  Mp3Setup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("the engine or the MP3 object did not start");
    return;
  }
  std::vector<uint8_t> buffer(ReadSize);
  uint32_t id = 0;
  RESOURCE_RegisterBuffer(buffer.data(), ReadSize, &id);
  OBJSYS_ObjectIdClass user = readers::User();
  uint64_t bytes = 0;
  for (auto _ : state) {
    SoundReadRequest request{id, ReadSize, 0};
    for (;;) {
      SoundStreamBlock stream{};
      if (!RESOURCE_CallRead(&setup.id, &user, &request, &stream)) {
        state.SkipWithError("Read failed");
        break;
      }
      bytes += stream.bytesRead;
      benchmark::DoNotOptimize(buffer.data());
      if (stream.endOfData) break;
      request.position = stream.nextPosition;
    }
  }
  RESOURCE_ReleaseBuffer(id);
  ReportSound(state, bytes);
}

// libmpg123 opening the file itself and decoding it into the same 16 KiB buffer.
void BM_Mpg123Reads(benchmark::State &state) {
  Mp3Setup &setup = Setup();
  mpg123_init();
  int error = MPG123_OK;
  mpg123_handle *handle = mpg123_new(nullptr, &error);
  if (handle == nullptr || setup.file.empty()) {
    state.SkipWithError("no decoder or no file");
    return;
  }
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  std::vector<unsigned char> buffer(ReadSize);
  uint64_t bytes = 0;
  for (auto _ : state) {
    if (mpg123_open(handle, setup.file.c_str()) != MPG123_OK) {
      state.SkipWithError("open failed");
      break;
    }
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
      bytes += done;
      benchmark::DoNotOptimize(buffer.data());
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  ReportSound(state, bytes);
}

BENCHMARK(BM_Mp3ClassReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123Reads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
