// Control flow and scoping: the evaluators of CompoundExpression, If, While and Block.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

uint32_t ISP_EvaluateCompoundExpression(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateIf(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateWhile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
// Block[{x1, ..., xn}, body]: the body runs with the listed symbols defined as Null in the
// context's own definitions; afterwards every one of them is as it was.
uint32_t ISP_EvaluateBlock(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
