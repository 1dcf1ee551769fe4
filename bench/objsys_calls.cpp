// Local method calls through the class chain against a plain virtual call.
#include <benchmark/benchmark.h>
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"

namespace {

uint32_t Nop(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) { return 1; }

// Classes Top <- Middle <- Bottom; "Nop" is defined by Top, the target is of class Bottom, so
// every call walks three classes.
struct CallSetup {
  OBJSYS_ObjectRecord caller{}, target{};
  OBJSYS_ObjectIdClass to{};
  OBJSYS_MethodBlock *block = nullptr;

  CallSetup() {
    OBJSYS_CreateClassContext();
    OBJSYS_CreateCallMethod();
    OBJSYS_AddClass("Top", nullptr);
    OBJSYS_AddClass("Middle", "Top");
    OBJSYS_AddClass("Bottom", "Middle");
    OBJSYS_ClassRecord *top = nullptr, *bottom = nullptr;
    {
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      OBJSYS_GetClass(&guard, "Top", &top);
      OBJSYS_GetClass(&guard, "Bottom", &bottom);
    }
    OBJSYS_AddMethod(top, "Nop", Nop, 1);
    for (auto [object, record] : {std::pair{&caller, top}, std::pair{&target, bottom}}) {
      OBJSYS_InitObjectRecord(object, record);
      object->handle = OBJSYS_RegisterObjectHandle(object);
    }
    to = OBJSYS_MakeLocalObjectId(target.handle);
    OBJSYS_InitStringBlock(&block, "Nop", "", 0, 1);
  }
  ~CallSetup() {
    MEM_FreeMem(&block);
    for (OBJSYS_ObjectRecord *o : {&caller, &target}) {
      OBJSYS_ReleaseObjectHandle(o->handle);
      OBJSYS_ExitObjectRecord(o);
    }
    OBJSYS_CleanupCallMethod();
    OBJSYS_DestroyClassContext();
  }
};

void BM_SyncLocalCall(benchmark::State &state) {
  CallSetup setup;
  for (auto _ : state) {
    OBJSYS_MethodBlock *answer = nullptr;
    benchmark::DoNotOptimize(OBJSYS_CallMethodSync(&setup.to, &setup.caller, setup.block, &answer));
    OBJSYS_ReleaseBlock(answer);
  }
}
BENCHMARK(BM_SyncLocalCall);

// The same call when the caller does not take the answer (a command line's call): no copy of the
// acknowledge is handed out.
void BM_SyncLocalCallWithoutAnswer(benchmark::State &state) {
  CallSetup setup;
  for (auto _ : state) benchmark::DoNotOptimize(OBJSYS_CallMethodSync(&setup.to, &setup.caller, setup.block, nullptr));
}
BENCHMARK(BM_SyncLocalCallWithoutAnswer);

void BM_AsyncLocalCall(benchmark::State &state) {
  CallSetup setup;
  for (auto _ : state) benchmark::DoNotOptimize(OBJSYS_CallMethodAsync(&setup.to, &setup.caller, setup.block));
}
BENCHMARK(BM_AsyncLocalCall);

struct Top {
  virtual ~Top() = default;
  virtual uint32_t Nop() { return 1; }
};
struct Middle : Top {};
struct Bottom : Middle {};

void BM_VirtualCall(benchmark::State &state) {
  Bottom object;
  Top *volatile pointer = &object;
  for (auto _ : state) benchmark::DoNotOptimize(pointer->Nop());
}
BENCHMARK(BM_VirtualCall);

}  // namespace

BENCHMARK_MAIN();
