// The "measure" module: its entries and the records through which the kernel finds its exports.
#include "modules/measure/measure.h"
#include "shared/module.h"

namespace {

uint32_t MeasureStartup() {
  MODULE_PrintBanner("measure", "startup");
  return MSR_Startup();
}

uint32_t MeasureCleanup() {
  MODULE_PrintBanner("measure", "cleanup");
  return MSR_Cleanup();
}

}  // namespace

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(MSR_GetUPS)
MODULE_EXPORT(MSR_GetMeasurementResult)
MODULE_EXPORT(MSR_EndMeasurement)
MODULE_EXPORT(MSR_BeginMeasurement)
MODULE_EXPORT(MSR_MeasurementEpilog)
MODULE_EXPORT(MSR_MeasurementProlog)
MODULE_EXPORT(MSR_MeasurementName)
MODULE_EXPORT(MSR_DelMeasurement)
MODULE_EXPORT(MSR_NewMeasurement)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("measure", MeasureStartup, MSR_Update, MeasureCleanup)
