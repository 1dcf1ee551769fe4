// One KRN_Update pass over the kernel and 40 loaded modules whose update entries do nothing.
#include <benchmark/benchmark.h>
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/extern/symbols.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include <cstdio>
#include <string>

namespace {
constexpr int ModuleCount = 40;
uint32_t Nothing() { return 1; }

uint32_t NoExports = 0;
MODULE_SymbolNode *NoList = nullptr;
// Shared by all the descriptors: both export pointer pairs lead to a zero and a null list.
MODULE_LogListRecord Info = {1, 23, 35, &NoExports, &NoList, &NoExports, &NoList};
// Static storage matters here: each descriptor keeps the c_str() pointer of its name, so a string
// must not change after its descriptor is filled.
std::string Names[ModuleCount];
MODULE_DescriptorRecord Descriptors[ModuleCount];

void LoadModules() {
  FILE_Startup();
  ERR_Startup();
  EXT_Startup();
  for (int i = 0; i < ModuleCount; i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "bench%02d", i);
    Names[i] = name;
    Descriptors[i] = {Names[i].c_str(), &Info, Nothing, Nothing, Nothing, nullptr, 0, nullptr};
    // The descriptor joins the static list first, under the name that EXT_AddModule is then given.
    Descriptors[i].next = MODULE_LinkModuleNode(&Descriptors[i], &MODULE_StaticModuleList.head);
    EXT_AddModule(Names[i].c_str(), EXT_ModeStrict);
  }
}

void BM_KernelUpdatePass(benchmark::State &state) {
  // The benchmark function can be entered several times in one run; the static initialiser loads
  // the modules on the first entry only, since a second load would link the same descriptors
  // again.
  static bool loaded = (LoadModules(), true);
  (void)loaded;
  for (auto _ : state) benchmark::DoNotOptimize(KRN_Update());
  EXT_ModuleAccess modules(EXT_ModulePtr);
  state.counters["modules"] = modules.GetCount();
}
BENCHMARK(BM_KernelUpdatePass);
}  // namespace

BENCHMARK_MAIN();
