// The processor's identification instruction, its time-stamp counter and the process clock.
#pragma once
#include <cstdint>

// 1 when the processor has the identification instruction.
uint32_t PLAT_HasCpuid();
// Runs the identification instruction for a leaf: eax, ebx, ecx, edx in regs. 0 when the
// leaf is beyond what the processor offers.
uint32_t PLAT_Cpuid(uint32_t leaf, uint32_t regs[4]);
uint64_t PLAT_ReadTimeStampCounter();
// The system's raw monotonic clock in nanoseconds: neither a change of the system time nor the
// slewing of the time service moves it or changes its rate.
uint64_t PLAT_GetRawNanoseconds();
// Wall time since the process started, in whole milliseconds, from the monotonic clock:
// a change of the system time does not move it.
uint64_t PLAT_GetProcessMilliseconds();
