// The expression pool beside glibc's allocator (take and release on 1 and 4 threads), the release
// of a scattered million-node list, and printing a million-node expression in full form.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "isp_bench_pool.h"

namespace {

// The pool and the built-in symbols, started once for every benchmark of the run.
void StartLanguageCore() {
  static const bool started = [] {
    ERR_Startup();
    ISP_StartupPool();
    ISP_SymbolIdStartup();
    return true;
  }();
  (void)started;
}

// Each iteration takes a node, sets its fields as a constructor does, and releases it.
void BM_PoolTakeRelease(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *integer = ISP_StaticExpression(ISP_IdInteger);
  for (auto _ : state) {
    ISP_Expression *node = ISP_NewExpressionDefine();
    node->Next = nullptr;
    node->SymbolId = 0;
    node->Spare = 0;
    node->Flags = ISP_FlagNumeric | ISP_FlagNotOwned;
    node->Length = 1;
    node->Data = nullptr;
    node->Head = integer;
    node->Args = nullptr;
    node->Real = 0.0;
    benchmark::DoNotOptimize(node);
    ISP_FreeExpressionDefine(node);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolTakeRelease)->Threads(1)->Threads(4)->UseRealTime();

// The same with a node-sized block from glibc's malloc and free.
void BM_MallocFree(benchmark::State &state) {
  ISP_Expression *integer = nullptr;
  for (auto _ : state) {
    ISP_Expression *node = (ISP_Expression *)std::malloc(sizeof(ISP_Expression));
    node->Next = nullptr;
    node->SymbolId = 0;
    node->Spare = 0;
    node->Flags = ISP_FlagNumeric | ISP_FlagNotOwned;
    node->Length = 1;
    node->Data = nullptr;
    node->Head = integer;
    node->Args = nullptr;
    node->Real = 0.0;
    benchmark::DoNotOptimize(node);
    std::free(node);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(4)->UseRealTime();

// The release of a list of a million Integers whose records lie scattered over the pool (its
// elements linked in a shuffled order; the second argument 1), or lie in the order they were made
// (0). A release that large gives its records back in address order.
void BM_ReleaseList(benchmark::State &state) {
  StartLanguageCore();
  for (auto _ : state) {
    state.PauseTiming();
    ISP_Expression *list = isp_bench::ScatteredList((uint32_t)state.range(0), state.range(1) != 0);
    state.ResumeTiming();
    ISP_FreeExpressionDefine(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReleaseList)->Args({1000000, 0})->Args({1000000, 1})->Iterations(5)->Unit(benchmark::kMillisecond);

// List[0, 1, ..., 999998]: one million nodes printed to one text.
void BM_PrintMillionNodes(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  for (int32_t i = 0; i < 999999; i++) {
    *tail = ISP_CreateLong(&i);
    tail = &(*tail)->Next;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    char *text = nullptr;
    ISP_ToString(list, &text);
    bytes = std::strlen(text);
    MEM_FreeMem(&text);
  }
  state.counters["nodes"] = 1000000;
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
  ISP_FreeExpressionDefine(list);
}
BENCHMARK(BM_PrintMillionNodes)->Unit(benchmark::kMillisecond);

// A million nodes as nested compounds of Reals and strings: f[g[1.5, "s"], ...].
void BM_PrintMillionNodesMixed(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  char text[] = "text";
  char name[] = "g";
  for (int32_t i = 0; i < 249999; i++) {
    // g[1.5, "text"] with its head: four nodes
    ISP_Expression *call = ISP_CreateExpression(ISP_CreateSymbol(name, 1));
    const double value = 1.5 + i;
    call->Args = ISP_CreateDouble(&value);
    call->Args->Next = ISP_CreateString(text, 1);
    *tail = call;
    tail = &call->Next;
  }
  for (auto _ : state) {
    char *printed = nullptr;
    ISP_ToString(list, &printed);
    benchmark::DoNotOptimize(printed);
    MEM_FreeMem(&printed);
  }
  state.counters["nodes"] = 1 + 249999 * 4;
  ISP_FreeExpressionDefine(list);
}
BENCHMARK(BM_PrintMillionNodesMixed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
