// System queries of scripts: the byte counts of expressions and contexts, the machine's memory, speed and name, break points, and the platform's texts.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// A 32-bit memory figure as a script's Integer: figures from 2^31 on read as the largest Integer,
// never as negative numbers.
int32_t ISP_ClampMemoryFigure(uint32_t bytes);

uint32_t ISP_EvaluateByteCount(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateContextMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateTotalMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateTotalPhysicalMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateCpuSpeed(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateMachineName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateBreakPoint(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateProcessorType(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateOperatingSystem(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);

// Timing and the engine's clock.
uint32_t ISP_EvaluateTiming(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateAbsoluteTime(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
