// The client module's full update: one RequestUpdate at the client root over a mirror of 10,000 entities (100 below the server root, 99 below each of them), each mirror asking its server, which answers with its ClientLoad text, evaluated in the mirror, and its blocks; beside 10,000 local asynchronous calls of an empty method.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_modules.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/isp/isp.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"

namespace {

constexpr uint32_t Top = 100, Below = 99, Entities = Top + Top * Below;

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

OBJSYS_ObjectRecord *Object(const char *path) { return OBJSYS_GetObjectIdObject(Path(path)); }

uint32_t nopCalls = 0;
uint32_t Empty(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  nopCalls++;
  return 1;
}

// The modules as the default project starts them, in a directory of their own; the entity tree
// below ~/Vr/Server, mirrored below ~/Vr/Client; an object "~/Nop" with an empty method. Once a run.
void StartScene() {
  static const bool started = [] {
    BENCH_StartModules("scene_clients", {"time", "cputime", "math", "measure", "objsys", "shell", "isp", "isputil",
                                         "vr", "server", "client"});
    OBJSYS_ObjectRecord *server = Object("~/Vr/Server");
    for (uint32_t i = 0; i < Top; i++) {
      const std::string top = "E" + std::to_string(i);
      OBJSYS_CallLocalClassStringMethod(server, nullptr, server->classRecord, "AddObject",
                                        (top + " EntityServerClass").c_str(), 0, 0);
      OBJSYS_ObjectRecord *parent = Object(("~/Vr/Server/" + top).c_str());
      for (uint32_t j = 0; j < Below; j++)
        OBJSYS_CallLocalClassStringMethod(parent, nullptr, parent->classRecord, "AddObject",
                                          ("F" + std::to_string(j) + " EntityServerClass").c_str(), 0, 0);
    }
    SHL_CallMessageDefine("~/Vr/Client/Connect ~/Vr/Server;");
    uint32_t mirrors = 0;
    OBJSYS_ChildList tops;
    OBJSYS_CopyChildren(Object("~/Vr/Client"), &tops);
    for (uint32_t i = 0; i < tops.Count; i++)
      mirrors += 1 + OBJSYS_GetChildCount(OBJSYS_GetObjectIdObject(tops.Data[i]));
    if (mirrors != Entities) std::abort();
    OBJSYS_AddClass("NopClass", "BaseClass");
    OBJSYS_ClassRecord *nop = nullptr;
    {
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      OBJSYS_GetClass(&guard, "NopClass", &nop);
    }
    OBJSYS_AddMethod(nop, "Nop", Empty, OBJSYS_LevelUser);
    SHL_CallMessageDefine("~/AddObject Nop NopClass;");
    // The last mirror of the tree runs its server's ClientLoad text at a RequestUpdate (the text is
    // then a plain symbol again, as the others' are).
    OBJSYS_ObjectIdClass last = Path("~/Vr/Server/E99/F98"), mirror = Path("~/Vr/Client/E99/F98");
    ISP_EvaluateStringVoid("ClientLoad = Function[seen = 1]", &last);
    SHL_CallMessageDefine("~/Vr/Client/RequestUpdate;");
    ISP_Expression *seen = ISP_EvaluateString("seen", &mirror);
    if (!seen || !ISP_HasHeadId(seen, ISP_IdInteger)) std::abort();
    ISP_FreeExpressionDefine(seen);
    ISP_EvaluateStringVoid("ClientLoad = Idle", &last);
    return true;
  }();
  (void)started;
}

// One RequestUpdate at the root: every mirror's block goes to its server, which sends it its
// ClientLoad text (evaluated in the mirror) and calls its own UpdateAllData.
void BM_ClientRequestUpdate(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass root = Path("~/Vr/Client"), from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock request("RequestUpdate");
  request.flags = 1;  // the user level, as a script or a command line asks
  for (auto _ : state) {
    request.flags = 1;
    benchmark::DoNotOptimize(OBJSYS_CallMethodAsyncId(&root, &from, &request));
  }
  state.counters["entities"] = benchmark::Counter(Entities, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClientRequestUpdate)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

// The least one block each: 10,000 local asynchronous calls of a method that does nothing.
void BM_PeerLocalAsyncCalls(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass nop = Path("~/Nop"), from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock call("Nop");
  nopCalls = 0;
  for (auto _ : state)
    for (uint32_t i = 0; i < Entities; i++) benchmark::DoNotOptimize(OBJSYS_CallMethodAsyncId(&nop, &from, &call));
  if (nopCalls != Entities * (uint32_t)state.iterations()) state.SkipWithError("the empty method did not run");
  state.counters["calls"] = benchmark::Counter(Entities, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerLocalAsyncCalls)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
