// The structural built-ins Head, Part and Length, and the family that finds a node inside a stored value without copying it.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

struct ISP_ContextData;

// Finds the existing node that the target in *place names inside a stored value: a symbol with
// an immediate definition, Part[t, i...], Head[t] or Context[o, t]; index and object
// expressions are evaluated first. 1 with *place that node and the lock of *held held, so that
// nothing changes or frees the node until the caller has copied it and left the lock
// (ISP_LeaveContext); 0 with no lock held (no definition, a delayed one, a bad part: the last
// reported).
uint32_t ISP_LEvaluateSymbol(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held);
uint32_t ISP_LEvaluatePart(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held);
uint32_t ISP_LEvaluateHead(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held);
uint32_t ISP_LEvaluateContext(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held);

uint32_t ISP_EvaluateHead(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluatePart(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateLength(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
