// Named time measurements with parents, and the once-a-second report with the updates per second.
#pragma once
#include <cstdint>

struct MSR_MeasurementRecord;
typedef MSR_MeasurementRecord *MSR_Measurement;  // 0 stands for no measurement

MSR_Measurement MSR_NewMeasurement(MSR_Measurement parent);
uint32_t MSR_DelMeasurement(MSR_Measurement handle);
uint32_t MSR_MeasurementName(MSR_Measurement handle, const char *text);
uint32_t MSR_MeasurementProlog(MSR_Measurement handle, const char *text);
uint32_t MSR_MeasurementEpilog(MSR_Measurement handle, const char *text);
uint32_t MSR_BeginMeasurement(MSR_Measurement handle);
uint32_t MSR_EndMeasurement(MSR_Measurement handle);
char *MSR_GetMeasurementResult();
float MSR_GetUPS();

uint32_t MSR_Update();
uint32_t MSR_Startup();
uint32_t MSR_Cleanup();

// The clock the measurements read; the cputime module's time stamp unless a test sets another.
typedef uint32_t (*MSR_TimeSource)(uint64_t *stamp);
void MSR_SetTimeSource(MSR_TimeSource source);
