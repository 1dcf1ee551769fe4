// Time stamps and measurement pairs against the monotonic clock.
#include <benchmark/benchmark.h>
#include <ctime>
#include "modules/cputime/cputime.h"
#include "modules/measure/measure.h"

// Each engine call is timed beside its bare counterpart: one clock_gettime for the stamp, two for
// the begin and end pair, so the gap per iteration is the engine's added cost.
static void BM_TimeStamp(benchmark::State &state) {
  if (TIME_GetCpuSpeed() == 0.0) CPUTIME_Startup();
  uint64_t stamp = 0;
  for (auto _ : state) {
    TIME_GetTimeStamp(&stamp);
    benchmark::DoNotOptimize(stamp);
  }
}
BENCHMARK(BM_TimeStamp);

static void BM_ClockGettime(benchmark::State &state) {
  timespec ts;
  for (auto _ : state) {
    clock_gettime(CLOCK_MONOTONIC, &ts);
    benchmark::DoNotOptimize(ts);
  }
}
BENCHMARK(BM_ClockGettime);

static void BM_MeasurementPair(benchmark::State &state) {
  // A speed of 0.0 is taken as not started; the check stands here too because a filter may run
  // this benchmark alone.
  if (TIME_GetCpuSpeed() == 0.0) CPUTIME_Startup();
  MSR_Startup();
  // Made and deleted outside the loop, so neither is timed.
  MSR_Measurement m = MSR_NewMeasurement(nullptr);
  for (auto _ : state) {
    MSR_BeginMeasurement(m);
    MSR_EndMeasurement(m);
  }
  MSR_DelMeasurement(m);
  MSR_Cleanup();
}
BENCHMARK(BM_MeasurementPair);

static void BM_ClockGettimePair(benchmark::State &state) {
  timespec a, b;
  for (auto _ : state) {
    clock_gettime(CLOCK_MONOTONIC, &a);
    clock_gettime(CLOCK_MONOTONIC, &b);
    // Consumed only after both readings, so nothing separates them.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_ClockGettimePair);

BENCHMARK_MAIN();
