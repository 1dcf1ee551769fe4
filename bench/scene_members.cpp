// The scene server's hot paths: "Diffuse" member messages to a material with one local client and two notify callbacks, beside a 12-byte memcpy and two indirect calls; 10,000 materials created with their defaults, beside malloc and memset of records of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/server/server.h"

namespace {

constexpr int Materials = 10000;

uint32_t callbacks = 0;
uint32_t Heard(uint32_t) {
  callbacks++;
  return 1;
}

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// The modules started as the default project starts them, in a directory of their own, with the
// material "~/Vr/Server/M", its client "~/C" and two callbacks on "Material_Diffuse"; once a run.
void StartScene() {
  static const bool started = [] {
    char pattern[] = "/tmp/scene_bench_XXXXXX";
    if (mkdtemp(pattern)) std::filesystem::current_path(pattern);
    FILE_Startup();
    ERR_Startup();
    SYSINFO_Startup();
    EXT_Startup();
    for (const char *name : {"time", "cputime", "measure", "objsys", "shell", "isp", "isputil", "vr", "server"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) std::abort();
    SRV_AddClientNotify("Material_Diffuse", Heard);
    SRV_AddClientNotify("Material_Diffuse", Heard);
    SHL_CallMessageDefine("~/Vr/Server/AddObject M MaterialServerClass;~/AddObject C BaseClass;~/AddObject Set BaseClass;");
    OBJSYS_ObjectIdClass server = Path("~/Vr/Server/M"), client = Path("~/C");
    OBJSYS_EmptyBlock connect("Connect");
    OBJSYS_CallMethodAsyncId(&server, &client, &connect);
    return true;
  }();
  (void)started;
}

#pragma pack(push, 1)
struct DiffuseBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  float Value[3];
};
#pragma pack(pop)

void BM_SceneDiffuseMessage(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass to = Path("~/Vr/Server/M"), from = Path("~/C");
  DiffuseBlock block{};
  OBJSYS_InitSizedBlock(&block.Header, "Diffuse", sizeof(block));
  callbacks = 0;
  float value = 0.0f;
  for (auto _ : state) {
    value += 1.0f;
    block.Value[0] = block.Value[1] = block.Value[2] = value;
    benchmark::DoNotOptimize(OBJSYS_CallMethodAsyncId(&to, &from, &block.Header));
  }
  if (callbacks != 2u * (uint32_t)state.iterations()) state.SkipWithError("the callbacks did not run");
  state.counters["callbacks"] = benchmark::Counter((double)callbacks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SceneDiffuseMessage);

// The least such a message must do: copy the 12 bytes and call two callbacks through pointers.
uint32_t (*volatile peerCallbacks[2])(uint32_t) = {Heard, Heard};
void BM_PeerCopyAndTwoCalls(benchmark::State &state) {
  float field[3] = {0, 0, 0};
  DiffuseBlock block{};
  float value = 0.0f;
  for (auto _ : state) {
    value += 1.0f;
    block.Value[0] = block.Value[1] = block.Value[2] = value;
    std::memcpy(field, &block.Value, sizeof(field));
    benchmark::DoNotOptimize(field);
    peerCallbacks[0](1);
    peerCallbacks[1](1);
  }
}
BENCHMARK(BM_PeerCopyAndTwoCalls);

// Each iteration makes 10,000 materials below "~/Set", each with its object record, script
// context and defaults applied; deleting them is not timed.
void BM_SceneCreateMaterials(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectRecord *set = OBJSYS_GetObjectIdObject(Path("~/Set"));
  std::string names[Materials];
  for (int i = 0; i < Materials; i++) names[i] = "M" + std::to_string(i) + " MaterialServerClass";
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++)
      OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "AddObject", names[i].c_str(), 0, 0);
    state.PauseTiming();
    if (OBJSYS_GetChildCount(set) != (uint32_t)Materials) state.SkipWithError("materials missing");
    OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "DelChildren", "", 0, 0);
    state.ResumeTiming();
  }
  state.counters["materials"] = benchmark::Counter(Materials, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneCreateMaterials)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same records from malloc, filled with memset; freeing them is not timed.
void BM_PeerMallocMemset(benchmark::State &state) {
  StartScene();
  const size_t size = VR_RecordSize(&MaterialInterface);
  void *records[Materials];
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++) {
      records[i] = std::malloc(size);
      std::memset(records[i], 0, size);
    }
    benchmark::DoNotOptimize(records);
    state.PauseTiming();
    for (int i = 0; i < Materials; i++) std::free(records[i]);
    state.ResumeTiming();
  }
  state.counters["bytes"] = (double)size;
}
BENCHMARK(BM_PeerMallocMemset)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
