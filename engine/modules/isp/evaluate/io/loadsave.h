// Saving and loading object trees: one directory per script object with "object.script", "state.script" and "data.script".
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

uint32_t ISP_EvaluateSave(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateLoad(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
