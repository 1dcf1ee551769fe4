// The microsecond time stamp of the engine, read from the processor's time-stamp counter.
#pragma once
#include <cstdint>

uint32_t TIME_GetTimeStamp(uint64_t *stamp);
double TIME_Precision();
uint32_t TIME_Syncronize();
double TIME_GetCpuSpeed();

uint32_t CPUTIME_Startup();
void CPUTIME_MeasureSpeed(double *ticksPerMicrosecond);
void CPUTIME_ReadTsc(uint64_t *counter);

// Converts a counter value to microseconds at a speed in ticks per microsecond, truncating;
// 0 while no speed has been measured.
uint64_t CPUTIME_CounterToMicroseconds(uint64_t counter, double ticksPerMicrosecond);
