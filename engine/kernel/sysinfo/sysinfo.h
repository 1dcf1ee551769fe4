// System information and clocks: the processor report, capability queries, process time, date.
#pragma once
#include <cstdint>

struct TIME_DateRecord {
  uint32_t second;
  uint32_t minute;
  uint32_t hour;
  uint32_t day;
  uint32_t month;  // 1 to 12
  uint32_t year;   // full year
};

uint32_t TIME_GetDate(TIME_DateRecord *date);
// The processor's time-stamp counter, and the system's raw monotonic clock in nanoseconds (no
// change of the system time moves it), for the modules that measure the counter's rate.
uint64_t SYSINFO_ReadTimeStampCounter();
uint64_t SYSINFO_GetRawNanoseconds();
// Seconds since the process started, in steps of 0.001.
void TIME_GetTime(double *seconds);

// Identifies the processor and prints its report; 0 when it cannot identify itself.
uint32_t SYSINFO_Startup();
// All bits set when the named feature is present, else 0 (also before SYSINFO_Startup).
uint32_t SYSINFO_IsCapAvailable(const char *name);

// Operating-system codes of KRN_GetOs.
enum : uint32_t { KRN_OsDos = 1, KRN_OsWin9x = 2, KRN_OsWinNt = 3 };
uint32_t KRN_GetOs();
const char *KRN_GetOsString();
const char *KRN_GetArchitectureString();
