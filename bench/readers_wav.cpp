// WAV Reads through the synchronous call to a WavClass object, beside a pread loop over the same file in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "support/readers_engine.h"

namespace {

constexpr uint32_t DataSize = 32u << 20;
constexpr uint32_t DataOffset = 44;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The engine with the reader modules in a directory of its own, a 32 MiB 16-bit stereo WAV file there, read once so
// that it is in the page cache, and the object "~/Bench" reading it. Made on first use, for the whole run.
struct WavSetup {
  std::string directory, file;
  OBJSYS_ObjectIdClass id{};
  bool up = false;

  WavSetup() {
    char pattern[] = "/tmp/readers_wav_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    file = directory + "/bench.wav";
    if (FILE *script = fopen("Setup.script", "w")) fclose(script);
    WriteFile();
    GUI_InstallCallBack(Quiet);
    uint32_t started = 0;
    up = readers::StartEngine(&started) && readers::AddResource("Bench", "WavClass", file, &id);
  }
  void WriteFile() {
    FILE *out = fopen(file.c_str(), "wb");
    if (!out) return;
    auto le32 = [out](uint32_t v) {
      for (int i = 0; i < 4; i++) fputc((v >> (8 * i)) & 0xFF, out);
    };
    fwrite("RIFF", 1, 4, out);
    le32(36 + DataSize);
    fwrite("WAVEfmt ", 1, 8, out);
    le32(16);
    const uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    fwrite(format, 1, sizeof(format), out);
    fwrite("data", 1, 4, out);
    le32(DataSize);
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<uint8_t>(i * 31);
    for (uint32_t written = 0; written < DataSize; written += block.size()) fwrite(block.data(), 1, block.size(), out);
    fclose(out);
  }
};

WavSetup &Setup() {
  static WavSetup setup;
  return setup;
}

// Reads of the given size at positions that run through the data and start again at its end.
void BM_WavRead(benchmark::State &state) {
  WavSetup &setup = Setup();
  if (!setup.up) {
    state.SkipWithError("the engine or the WAV object did not start");
    return;
  }
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> buffer(chunk);
  uint32_t id = 0;
  RESOURCE_RegisterBuffer(buffer.data(), chunk, &id);
  OBJSYS_ObjectIdClass user = readers::User();
  SoundReadRequest request{id, chunk, 0};
  for (auto _ : state) {
    SoundStreamBlock stream{};
    if (!RESOURCE_CallRead(&setup.id, &user, &request, &stream)) {
      state.SkipWithError("Read failed");
      break;
    }
    request.position = stream.nextPosition + chunk > DataSize ? 0 : stream.nextPosition;
    benchmark::DoNotOptimize(buffer.data());
  }
  RESOURCE_ReleaseBuffer(id);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
}

// The same reads straight from the file with pread, the floor of what any reader of the file can do.
void BM_Pread(benchmark::State &state) {
  WavSetup &setup = Setup();
  const int fd = open(setup.file.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("no file");
    return;
  }
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> buffer(chunk);
  uint32_t position = 0;
  for (auto _ : state) {
    if (pread(fd, buffer.data(), chunk, DataOffset + position) != static_cast<ssize_t>(chunk)) {
      state.SkipWithError("pread failed");
      break;
    }
    position = position + 2 * chunk > DataSize ? 0 : position + chunk;
    benchmark::DoNotOptimize(buffer.data());
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
}

BENCHMARK(BM_WavRead)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Pread)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
