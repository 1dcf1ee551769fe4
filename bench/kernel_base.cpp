// Kernel base library benchmarks.
#include <benchmark/benchmark.h>
#include "kernel/memory/memory.h"
#include <cstdlib>

// Times a 64-byte block taken with MEM_GetMem and given back with MEM_FreeMem, on one and four
// threads.
static void BM_KernelAllocFree(benchmark::State &state) {
  for (auto _ : state) {
    void *p = MEM_GetMem(64);
    benchmark::DoNotOptimize(p);
    MEM_FreeMem(&p);
  }
}
BENCHMARK(BM_KernelAllocFree)->Threads(1)->Threads(4);

BENCHMARK_MAIN();
