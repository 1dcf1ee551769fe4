// Steps that the memory unit's files share and no other unit needs.
#pragma once
#include <cstdint>

// Changes the current byte count by delta (atomically) and raises the peak after an increase.
void MEM_CountBytes(int64_t delta);
// Sets both counters to 0.
void MEM_ClearCounters();
// "Insufficient memory.\n" as a Fatal error at level User, named after the given function.
void MEM_ReportNoMemory(uint16_t line, const char *function);
