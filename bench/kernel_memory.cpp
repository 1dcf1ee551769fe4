// The kernel allocator's allocate-and-free path beside the C heap's, on one and four threads.
#include "kernel/memory/memory.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

static void BM_KernelGetFree(benchmark::State &state) {
  const uint32_t size = (uint32_t)state.range(0);
  for (auto _ : state) {
    void *block = MEM_GetMem(size);
    benchmark::DoNotOptimize(block);
    MEM_FreeMem(&block);
  }
}

static void BM_HeapMallocFree(benchmark::State &state) {
  const size_t size = (size_t)state.range(0);
  for (auto _ : state) {
    void *block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}

// A growing buffer, as containers and the text builder use it: many small resizes in place.
static void BM_KernelGrowByElement(benchmark::State &state) {
  for (auto _ : state) {
    void *block = nullptr;
    for (uint32_t count = 1; count <= 64; count++) block = MEM_ReGetMem(&block, count * 4);
    MEM_FreeMem(&block);
  }
}

static void BM_HeapGrowByElement(benchmark::State &state) {
  for (auto _ : state) {
    void *block = nullptr;
    for (size_t count = 1; count <= 64; count++) block = std::realloc(block, count * 4);
    std::free(block);
  }
}

BENCHMARK(BM_KernelGetFree)->Arg(16)->Arg(256)->Arg(4096)->Threads(1)->Threads(4);
BENCHMARK(BM_HeapMallocFree)->Arg(16)->Arg(256)->Arg(4096)->Threads(1)->Threads(4);
BENCHMARK(BM_KernelGrowByElement)->Threads(1)->Threads(4);
BENCHMARK(BM_HeapGrowByElement)->Threads(1)->Threads(4);
BENCHMARK_MAIN();
