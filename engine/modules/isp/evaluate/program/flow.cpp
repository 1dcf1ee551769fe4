// Control flow: CompoundExpression, If and While.
#include "kernel/error/error.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/program/program.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/isp_internal.h"

uint32_t ISP_EvaluateCompoundExpression(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *last = nullptr;
  // Every step's value but the last is dropped; the last one's too when the call's own is.
  ISP_UnusedValueScope unused;
  const bool dropped = unused.OuterValue() == call;
  for (ISP_Expression *step = call->Args; step; step = step->Next) {
    unused.Mark(step->Next || dropped ? step : nullptr);
    if (!ISP_EvaluateDef(step, context, depth)) return 0;
    last = step;
  }
  ISP_MoveResult(call, last ? last : ISP_StaticExpression(ISP_IdNull));
  return 1;
}

uint32_t ISP_EvaluateIf(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  const ISP_Expression *condition = call->Args;
  ISP_Expression *then = condition ? condition->Next : nullptr;
  if (!then) {
    ISP_WrongNumberOfArguments("If", "2-4");
    return 0;
  }
  ISP_Expression *otherwise = then->Next;
  ISP_Expression *neither = otherwise ? otherwise->Next : nullptr;
  // The then-branch runs at the caller's depth, the other two one level deeper.
  ISP_Expression *branch = nullptr;
  uint32_t branchDepth = depth + 1;
  if (ISP_IsTrue(condition)) {
    branch = then;
    branchDepth = depth;
  } else if (ISP_IsFalse(condition)) {
    if (!otherwise) {
      ISP_MoveResult(call, ISP_StaticExpression(ISP_IdNull));
      return 1;
    }
    branch = otherwise;
  } else {
    // Neither: without a fourth branch the If stands for its own value.
    if (!neither) return 1;
    branch = neither;
  }
  if (!ISP_EvaluateDef(branch, context, branchDepth)) return 0;
  ISP_MoveResult(call, branch);
  return 1;
}

namespace {

// Evaluates a fresh copy of the held expression; *value, when given, receives whether it came
// out True, and without it the value is dropped. 0 when the copy cannot be made or its
// evaluation failed.
uint32_t ISP_EvaluateCopy(const ISP_Expression *held, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t *isTrue) {
  ISP_Expression *copy = ISP_DupExpressionDefine(held);
  if (!copy) return 0;
  ISP_UnusedValueScope unused;
  unused.Mark(isTrue ? nullptr : copy);
  const uint32_t evaluated = ISP_EvaluateDef(copy, context, depth);
  if (isTrue) *isTrue = evaluated && ISP_IsTrue(copy);
  ISP_FreeExpressionDefine(copy);
  return evaluated;
}

}  // namespace

uint32_t ISP_EvaluateWhile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  const ISP_Expression *condition = call->Args;
  const ISP_Expression *body = condition ? condition->Next : nullptr;
  if (!condition || (body && body->Next)) {
    ISP_WrongNumberOfArguments("While", "1 or 2");
    return 0;
  }
  // A condition or body of the quick forms is evaluated straight from the held tree; any other
  // is evaluated as a copy.
  for (;;) {
    uint32_t isTrue = 0;
    if (!ISP_QuickCondition(condition, context, &isTrue) && !ISP_EvaluateCopy(condition, context, depth, &isTrue))
      return 0;
    if (!isTrue) break;
    if (body && !ISP_QuickStep(body, context) && !ISP_EvaluateCopy(body, context, depth, nullptr)) return 0;
  }
  ISP_MoveResult(call, ISP_StaticExpression(ISP_IdNull));
  return 1;
}

static const ISP_EvaluatorBinding ISP_FlowEvaluators[] = {{ISP_IdCompoundExpression, ISP_EvaluateCompoundExpression},
                                                          {ISP_IdIf, ISP_EvaluateIf},
                                                          {ISP_IdWhile, ISP_EvaluateWhile}};
ISP_BIND_EVALUATORS(ISP_FlowEvaluators);
