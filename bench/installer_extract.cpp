// The setup program's copy step unpacking a 200 MB archive of deflated files, beside Info-ZIP's
// `unzip -q` unpacking the same archive, each into a fresh directory per iteration.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Install/extract.h"
#include "Install/setup.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

int Spawn(std::vector<std::string> arguments) {
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The archive, written once by Python's zipfile: 34 files of 10 MiB, each of bytes drawn from 16
// values, so that deflate halves them.
struct Archive {
  std::string directory, file;
  uint64_t bytes = 0;
  bool made = false;
  Archive() {
    char pattern[] = "/tmp/installer_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    directory = pattern;
    file = directory + "/OrmelisPlayer.zip";
    static const char script[] =
        "import os, sys, zipfile\n"
        "table = bytes(b'abcdefghijklmnop'[i % 16] for i in range(256))\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(34):\n"
        "        z.writestr('data/part%02d.bin' % i, os.urandom(10 << 20).translate(table))\n";
    made = Spawn({"python3", "-c", script, file}) == 0;
    bytes = 34ull * (10 << 20);
  }
  ~Archive() {
    std::error_code ignored;
    if (!directory.empty()) fs::remove_all(directory, ignored);
  }
  std::string Target() const { return directory + "/target"; }
  void FreshTarget() const {
    std::error_code ignored;
    fs::remove_all(Target(), ignored);
    fs::create_directories(Target());
  }
};

Archive &TheArchive() {
  static Archive archive;
  return archive;
}

void NoProgress(uint32_t, const char *, double, double, void *) {}

// Times the step, each time into a fresh target directory, and reports the archive's bytes.
template <typename Step>
void TimeEach(benchmark::State &state, const char *failure, Step step) {
  Archive &archive = TheArchive();
  if (!archive.made) {
    state.SkipWithError("the archive could not be written");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    archive.FreshTarget();
    SetupResetState();
    state.ResumeTiming();
    if (!step(archive)) {
      state.SkipWithError(failure);
      return;
    }
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * archive.bytes));
  state.counters["archive_MB"] = (double)fs::file_size(archive.file) / 1e6;
}

void BM_ExtractArchive(benchmark::State &state) {
  TimeEach(state, "the extraction failed", [](const Archive &archive) {
    return ExtractArchive(archive.file.c_str(), archive.Target(), NoProgress, nullptr) == 1;
  });
}

void BM_UnzipPeer(benchmark::State &state) {
  TimeEach(state, "unzip failed", [](const Archive &archive) {
    return Spawn({"unzip", "-q", "-o", archive.file, "-d", archive.Target()}) == 0;
  });
}

BENCHMARK(BM_ExtractArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnzipPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
