// The "cputime" module: its entries and the records through which the kernel finds its exports.
#include "modules/cputime/cputime.h"
#include "shared/module.h"

namespace {

uint32_t CpuTimeStartup() {
  MODULE_PrintBanner("cputime", "startup");
  return CPUTIME_Startup();
}

uint32_t CpuTimeCleanup() {
  MODULE_PrintBanner("cputime", "cleanup");
  return 1;
}

}  // namespace

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(TIME_GetCpuSpeed)
MODULE_EXPORT(TIME_Syncronize)
MODULE_EXPORT(TIME_Precision)
MODULE_EXPORT(TIME_GetTimeStamp)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("cputime", CpuTimeStartup, nullptr, CpuTimeCleanup)
