// The installation-directory dialog's tree expanding a directory of 5,000 subdirectories (two
// levels: the 5,000 items inserted sorted, each of them listed), beside a plain readdir of the same
// directory and beside readdir of it and of every subdirectory. Needs a display: run it under
// xvfb-run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Install/dialogs.h"
#include "Install/dirtree.h"
#include "platform/dialog/dialog.h"

namespace {

namespace fs = std::filesystem;

constexpr int Subdirectories = 5000;

struct Directory {
  std::string root, big;
  Directory() {
    char pattern[] = "/tmp/installer_tree_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    big = root + "/big";
    for (int i = 0; i < Subdirectories; i++) fs::create_directories(big + "/dir" + std::to_string(i * 7919 % 100000));
  }
  ~Directory() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
};

Directory &Big() {
  static Directory directory;
  return directory;
}

// One expansion in a fresh dialog: the time of ExpandDirectoryItem alone.
double ExpansionSeconds = 0;
void Expand(PLAT_Dialog *dialog, uint32_t notice, uint32_t, PLAT_TreeItem, void *) {
  if (notice != PLAT_DialogInit) return;
  FillDriveTree(dialog);
  const PLAT_TreeItem top = PLAT_TreeFirstChild(dialog, PathTreeId, PLAT_TreeRoot);
  const PLAT_TreeItem big = FindChildItem(dialog, top, "big");
  const auto start = std::chrono::steady_clock::now();
  ExpandDirectoryItem(dialog, big);
  ExpansionSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PLAT_EndDialog(dialog, 0);
}

void BM_TreeExpandsFiveThousand(benchmark::State &state) {
  if (Big().root.empty() || !PLAT_InitDialogs()) {
    state.SkipWithError("no directory or no display");
    return;
  }
  SetDirectoryTreeRoot(Big().root);
  for (auto _ : state) {
    PLAT_RunDialog(nullptr, SetupDialogTemplate(PathDialogId), Expand, nullptr);
    state.SetIterationTime(ExpansionSeconds);
  }
}
BENCHMARK(BM_TreeExpandsFiveThousand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int CountSubdirectories(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (!dir) return 0;
  int count = 0;
  while (dirent *entry = readdir(dir)) count += entry->d_type == DT_DIR && entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

void BM_ReaddirOfTheDirectory(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(CountSubdirectories(Big().big));
}
BENCHMARK(BM_ReaddirOfTheDirectory)->Unit(benchmark::kMillisecond);

// The file-system work of the expansion alone: the directory and each of its subdirectories.
void BM_ReaddirOfItAndEverySubdirectory(benchmark::State &state) {
  for (auto _ : state) {
    DIR *dir = opendir(Big().big.c_str());
    int count = 0;
    while (dirent *entry = readdir(dir))
      if (entry->d_type == DT_DIR && entry->d_name[0] != '.') count += CountSubdirectories(Big().big + "/" + entry->d_name) + 1;
    closedir(dir);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ReaddirOfItAndEverySubdirectory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
