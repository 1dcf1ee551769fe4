// Sort and Signature of 10^3 and 10^4 random Integers beside std::stable_sort of the same nodes under the same canonical order, and beside sorting by neighbour exchanges.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/equality/equality.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// The pool and the built-in symbols with their evaluators, started once for the run.
void StartLanguageCore() {
  static const bool started = [] {
    ERR_Startup();
    ISP_StartupPool();
    ISP_SymbolIdStartup();
    return true;
  }();
  (void)started;
}

// head[List[n random Integers]], the same numbers in every benchmark of one length.
ISP_Expression *RandomCall(uint8_t head, int64_t count) {
  std::mt19937 random((uint32_t)count);
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  for (int64_t i = 0; i < count; i++) {
    const int32_t value = (int32_t)random();
    *tail = ISP_CreateLong(&value);
    tail = &(*tail)->Next;
  }
  ISP_Expression *call = ISP_CreateExpression(ISP_StaticExpression(head));
  call->Args = list;
  return call;
}

using Clock = std::chrono::steady_clock;

// The built-in's evaluator alone on a fresh copy of the call; the copy and its release are not
// timed.
void EvaluatorRuns(benchmark::State &state, uint8_t head) {
  StartLanguageCore();
  ISP_Expression *call = RandomCall(head, state.range(0));
  const ISP_EvaluatorFunction evaluate = ISP_SymbolIdTable[head].Evaluator;
  OBJSYS_ObjectIdClass context{};
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(call);
    const auto start = Clock::now();
    evaluate(copy, &context, 0);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    benchmark::DoNotOptimize(copy->Args);
    if (head == ISP_IdSort)
      for (const ISP_Expression *element = copy->Args; element && element->Next; element = element->Next)
        if (ISP_CompareOrder(element, element->Next) == -1) state.SkipWithError("Sort left two elements out of order");
    ISP_FreeExpressionDefine(copy);
  }
  ISP_FreeExpressionDefine(call);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IspSort(benchmark::State &state) { EvaluatorRuns(state, ISP_IdSort); }
BENCHMARK(BM_IspSort)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_IspSignature(benchmark::State &state) { EvaluatorRuns(state, ISP_IdSignature); }
BENCHMARK(BM_IspSignature)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: std::stable_sort of pointers to the same nodes, ordered by the same relation, on a
// fresh copy of the pointer array; the copy is not timed.
void BM_StdStableSort(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *call = RandomCall(ISP_IdSort, state.range(0));
  std::vector<const ISP_Expression *> nodes;
  for (const ISP_Expression *element = call->Args->Args; element; element = element->Next) nodes.push_back(element);
  std::vector<const ISP_Expression *> work;
  for (auto _ : state) {
    work = nodes;
    const auto start = Clock::now();
    std::stable_sort(work.begin(), work.end(),
                     [](const ISP_Expression *a, const ISP_Expression *b) { return ISP_CompareOrder(a, b) == 1; });
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    benchmark::DoNotOptimize(work.data());
  }
  ISP_FreeExpressionDefine(call);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStableSort)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// For scale: walks of neighbour exchanges over the chain until one makes none, the quadratic way
// of sorting a chain in place.
void BM_NeighbourExchangeSort(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *call = RandomCall(ISP_IdSort, state.range(0));
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(call);
    const auto start = Clock::now();
    for (uint32_t exchanged = 1; exchanged;) {
      exchanged = 0;
      for (ISP_Expression **link = &copy->Args->Args; *link && (*link)->Next; link = &(*link)->Next) {
        ISP_Expression *a = *link, *b = a->Next;
        if (ISP_CompareOrder(a, b) != -1) continue;
        a->Next = b->Next;
        b->Next = a;
        *link = b;
        exchanged = 1;
      }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    ISP_FreeExpressionDefine(copy);
  }
  ISP_FreeExpressionDefine(call);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NeighbourExchangeSort)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
