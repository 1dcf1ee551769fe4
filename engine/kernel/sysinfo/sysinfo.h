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
