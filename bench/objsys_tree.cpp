// Object-tree costs: resolving a five-level path with 10, 100 and 1,000 siblings on each level
// beside five look-ups in hash maps of the same names, and deleting every child of an object,
// which must grow linearly with the number of children.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"

namespace {

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The kernel's module system with "objsys" started, in a temporary working directory.
struct ObjectSystem {
  std::filesystem::path previous, dir;
  ObjectSystem() {
    previous = std::filesystem::current_path();
    // mkdtemp overwrites the X's in place, so this must be a writable array; each instance gets a
    // directory of its own.
    char pattern[] = "/tmp/bench_tree_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    // Changed before the kernel starts, so that relative file names used from here on resolve
    // inside dir.
    std::filesystem::current_path(dir);
    FILE_Startup();
    ERR_Startup();
    GUI_InstallCallBack(Quiet);
    // The module is added only if EXT_Startup succeeded. An abort skips the destructor and leaves
    // the directory behind.
    if (!EXT_Startup() || !EXT_AddModule("objsys", EXT_ModeStrict)) std::abort();
  }
  // Undoes the constructor in reverse order. The old working directory is restored before
  // remove_all, so the process doesn't stand in a directory being deleted.
  ~ObjectSystem() {
    EXT_DelModule("objsys", EXT_ModeStrict);
    EXT_Cleanup();
    GUI_RemoveCallBack(Quiet);
    ERR_Cleanup();
    FILE_Cleanup();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  static OBJSYS_ObjectIdClass Resolve(const char *path) {
    OBJSYS_ObjectIdClass root, id{};
    OBJSYS_GetRootObjectId(&root);
    if (!OBJSYS_GetObjectByPath(&root, path, &id)) std::abort();
    return id;
  }
  // The text is the new object's name and its class, as in "L1_0 BaseClass". The parent is both
  // target and caller of the call, and no answer is taken.
  static void Add(OBJSYS_ObjectIdClass parent, const std::string &text) {
    if (!OBJSYS_CallStringMethodSyncId(&parent, &parent, "AddObject", text.c_str(), 0, nullptr)) std::abort();
  }
};

void BM_ResolveFiveLevelPath(benchmark::State &state) {
  ObjectSystem system;
  const int siblings = (int)state.range(0);
  std::string path = "~";
  // Only the middle child of each level gets children, so the tree grows by 5 * siblings objects
  // and not by a power of it. With 10 siblings the path ends as ~/L1_5/L2_5/L3_5/L4_5/L5_5.
  for (int level = 1; level <= 5; level++) {
    // Resolved before path is extended below, so it names the middle object added in the previous
    // round, or "~" in the first.
    const OBJSYS_ObjectIdClass parent = ObjectSystem::Resolve(path.c_str());
    for (int i = 0; i < siblings; i++)
      ObjectSystem::Add(parent, "L" + std::to_string(level) + "_" + std::to_string(i) + " BaseClass");
    path += "/L" + std::to_string(level) + "_" + std::to_string(siblings / 2);
  }
  OBJSYS_ObjectIdClass root, id{};
  OBJSYS_GetRootObjectId(&root);
  for (auto _ : state) {
    benchmark::DoNotOptimize(OBJSYS_GetObjectByPath(&root, path.c_str(), &id));
  }
  // Checked once after the loop to keep the test out of the timing; id starts zeroed.
  if (id.handle == 0) state.SkipWithError("path not found");
  state.SetLabel(path);
}
BENCHMARK(BM_ResolveFiveLevelPath)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The peer: the same five names looked up level by level in one hash map per level, each map
// holding the level's siblings.
void BM_FiveHashMapLookups(benchmark::State &state) {
  const int siblings = (int)state.range(0);
  std::vector<std::unordered_map<std::string, int>> levels(5);
  std::vector<std::string> path;
  for (int level = 1; level <= 5; level++) {
    for (int i = 0; i < siblings; i++) levels[level - 1]["L" + std::to_string(level) + "_" + std::to_string(i)] = i;
    path.push_back("L" + std::to_string(level) + "_" + std::to_string(siblings / 2));
  }
  for (auto _ : state) {
    int found = 0;
    // find() is dereferenced unchecked: siblings / 2 is below siblings for any positive count, so
    // the name was inserted above. With 10 siblings found ends as 5 * 5 = 25.
    for (int level = 0; level < 5; level++) found += levels[level].find(path[level])->second;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FiveHashMapLookups)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_DelChildren(benchmark::State &state) {
  ObjectSystem system;
  const OBJSYS_ObjectIdClass machine = ObjectSystem::Resolve("~");
  ObjectSystem::Add(machine, "Parent BaseClass");
  OBJSYS_ObjectIdClass parent = ObjectSystem::Resolve("~/Parent");
  const int children = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    // Refilled with the timer stopped, so only the deletion is measured. The names C0, C1 and so
    // on can be used again because the previous round deleted their holders.
    for (int i = 0; i < children; i++) ObjectSystem::Add(parent, "C" + std::to_string(i) + " BaseClass");
    state.ResumeTiming();
    if (!OBJSYS_CallStringMethodSyncId(&parent, &parent, "DelChildren", "", 0, nullptr)) std::abort();
  }
  // Gives Complexity() the size to fit the times against. With linear cost, the items per second
  // stay about equal for 1,000 and 10,000 children.
  state.SetComplexityN(children);
  state.SetItemsProcessed(state.iterations() * children);
}
BENCHMARK(BM_DelChildren)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
