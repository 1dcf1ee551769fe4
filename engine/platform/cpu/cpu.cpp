// The processor's identification instruction, its time-stamp counter and the process clock,
// backed by <cpuid.h>, __rdtsc and clock_gettime.
#include "platform/cpu/cpu.h"

#include <cpuid.h>
#include <time.h>
#include <x86intrin.h>

static uint64_t PLAT_MonotonicNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

// The moment the process started, taken before the main routine runs (or at the first
// use, should another unit's initialiser ask earlier).
static uint64_t PLAT_ProcessStart() {
  static const uint64_t start = PLAT_MonotonicNanoseconds();
  return start;
}
static const uint64_t PLAT_ProcessStartTaken = PLAT_ProcessStart();

uint32_t PLAT_HasCpuid() { return __get_cpuid_max(0, nullptr) != 0; }

uint32_t PLAT_Cpuid(uint32_t leaf, uint32_t regs[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return 0;
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return 1;
}

uint64_t PLAT_ReadTimeStampCounter() { return __rdtsc(); }

uint64_t PLAT_GetRawNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

uint64_t PLAT_GetProcessMilliseconds() {
  (void)PLAT_ProcessStartTaken;
  return (PLAT_MonotonicNanoseconds() - PLAT_ProcessStart()) / 1000000u;
}
