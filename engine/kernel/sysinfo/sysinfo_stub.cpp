// Least body of the local date until system information lands.
#include "kernel/sysinfo/sysinfo.h"
#include <ctime>

uint32_t TIME_GetDate(TIME_DateRecord *date) {
  if (!date) return 0;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  date->second = (uint32_t)local.tm_sec;
  date->minute = (uint32_t)local.tm_min;
  date->hour = (uint32_t)local.tm_hour;
  date->day = (uint32_t)local.tm_mday;
  date->month = (uint32_t)local.tm_mon + 1;
  date->year = (uint32_t)local.tm_year + 1900;
  return 1;
}
