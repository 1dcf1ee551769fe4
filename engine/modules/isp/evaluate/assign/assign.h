// Assignment: the evaluators of Set and SetDelayed, and the family that finds the place an assignment changes.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Finds what the target in *place names for an assignment: a symbol, Part[t, i...], Head[t] or
// Context[o, t]; index and object expressions are evaluated first. With a place: 1, *place the
// node to change inside a stored value, *context the id of the context that holds it, whose lock
// is held by the calling thread until the caller leaves it. Without: 1, *place null, *key the
// name to define in the context *context names (no lock held). 0 with no lock held: no left
// expression, a protected symbol or a bad part, reported except for the first.
uint32_t ISP_LeftEvaluateSymbol(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key);
uint32_t ISP_LeftEvaluatePart(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key);
uint32_t ISP_LeftEvaluateHead(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key);
uint32_t ISP_LeftEvaluateContext(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key);
// The same for an evaluator that runs at a depth: the index and object expressions are
// evaluated at that depth, so that a definition reached through them counts towards the
// recursion limit.
uint32_t ISP_LeftEvaluateSymbolDef(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key, uint32_t depth);

uint32_t ISP_EvaluateSet(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateSetDelayed(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
