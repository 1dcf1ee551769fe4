// Control flow: CompoundExpression, If and While.
#include "kernel/error/error.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/program/loopform.h"
#include "modules/isp/evaluate/program/program.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/evaluate/stack.h"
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

// The number node that a quick assignment step leaves where its call stood.
ISP_Expression *ISP_NewQuickValue(const ISP_QuickNumber &number) {
  ISP_Expression *node = ISP_NewExpressionDefine();
  if (!node) return nullptr;
  node->Next = nullptr;
  node->SymbolId = number.SymbolId;
  node->Spare = 0;
  node->Flags = (uint16_t)(number.Flags & ~ISP_FlagStatic);
  node->Length = number.Length;
  node->Data = nullptr;
  node->Head = const_cast<ISP_Expression *>(number.Head);
  node->Args = nullptr;
  node->Real = number.Real;
  return node;
}

// How the steps of a held compound ended.
enum : uint32_t { ISP_StepsFailed = 0, ISP_StepsDone = 1, ISP_StepsNot = 2 };

// A held body CompoundExpression[s1, ..., sn] whose value is dropped, evaluated a step at a time:
// a quick step straight from the held tree, any other from a copy of that step alone. When a step
// fails, the compound is reported as the evaluation of its whole copy would have left it: the
// steps before as their values, the failed one as it stands, the rest as written.
// ISP_StepsNot when the body is no such compound (nothing has happened). A round that the loop
// form began goes on from step from, the steps before it done with the values before.
uint32_t ISP_EvaluateSteps(const ISP_Expression *body, OBJSYS_ObjectIdClass *context, uint32_t depth,
                           uint32_t from = 0, const ISP_QuickNumber *before = nullptr) {
  if (!from && (!ISP_QuickAllowed() || !ISP_IsHeldCompound(body))) return ISP_StepsNot;
  const ISP_Expression *head = body->Head;
  uint32_t count = 0;
  for (const ISP_Expression *step = body->Args; step; step = step->Next) count++;
  if (!ISP_CheckStack("Evaluate")) return ISP_StepsFailed;
  // What each step left: the copy it was evaluated in, or the number of a quick one.
  ISP_Expression *copies[ISP_StepsMax] = {};
  ISP_QuickNumber numbers[ISP_StepsMax];
  uint32_t i = 0, failed = 0;
  const ISP_Expression *step = body->Args;
  for (; i < from; step = step->Next, i++) numbers[i] = before[i];
  for (; step; step = step->Next, i++) {
    if (ISP_QuickStep(step, context, depth, &numbers[i])) continue;
    ISP_Expression *copy = ISP_DupExpressionDefine(step);
    if (!copy) {
      failed = 2;
      break;
    }
    copies[i] = copy;
    ISP_UnusedValueScope unused;
    unused.Mark(copy);
    if (!ISP_EvaluateDef(copy, context, depth)) {
      failed = 1;
      break;
    }
  }
  if (failed == 1) {
    ISP_Expression *stands = ISP_CopyNodeAlone(body);
    if (stands) {
      stands->Head = ISP_DupExpressionDefine(head);
      ISP_Expression **tail = &stands->Args;
      const ISP_Expression *rest = body->Args;
      for (uint32_t k = 0; rest; rest = rest->Next, k++) {
        ISP_Expression *node = k < i ? (copies[k] ? copies[k] : ISP_NewQuickValue(numbers[k]))
                                     : k == i ? copies[k] : ISP_DupExpressionDefine(rest);
        copies[k] = nullptr;
        if (!node) break;
        *tail = node;
        tail = &node->Next;
      }
      ISP_ReportEvaluationError(stands);
      ISP_FreeExpressionDefine(stands);
    }
  }
  for (uint32_t k = 0; k < count; k++) ISP_FreeExpressionDefine(copies[k]);
  return failed ? ISP_StepsFailed : ISP_StepsDone;
}

}  // namespace

uint32_t ISP_IsHeldCompound(const ISP_Expression *body) {
  const ISP_Expression *head = body->Head;
  if (body->Data || (body->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) || !head || !ISP_IsBuiltInRecord(head) ||
      head->SymbolId != ISP_IdCompoundExpression ||
      (head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) !=
          (ISP_FlagHoldFirst | ISP_FlagHoldRest) ||
      ISP_SymbolIdTable[ISP_IdCompoundExpression].Evaluator != ISP_EvaluateCompoundExpression ||
      ISP_SymbolIdTable[ISP_IdCompoundExpression].Kind != ISP_KindCall || !body->Args)
    return 0;
  uint32_t count = 0;
  for (const ISP_Expression *step = body->Args; step; step = step->Next)
    if (++count > ISP_StepsMax || ISP_IsStatic(step)) return 0;
  return 1;
}

uint32_t ISP_EvaluateWhile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  const ISP_Expression *condition = call->Args;
  const ISP_Expression *body = condition ? condition->Next : nullptr;
  if (!condition || (body && body->Next)) {
    ISP_WrongNumberOfArguments("While", "1 or 2");
    return 0;
  }
  // Rounds run from the loop's compact form while it can; a condition or body of the quick forms
  // is evaluated straight from the held tree; any other is evaluated as a copy.
  ISP_LoopFormPointer form = ISP_MakeLoopForm(condition, body);
  for (;;) {
    ISP_LoopStop stop = {};
    uint32_t ran = ISP_LoopAtCondition;
    if (form) {
      ran = ISP_RunLoopForm(*form, context, &stop);
      if (ran == ISP_LoopGoesOn) continue;
      if (ran == ISP_LoopDone) break;
    }
    if (ran != ISP_LoopAtStep) {
      uint32_t isTrue = 0;
      if (!ISP_QuickCondition(condition, context, depth, &isTrue) &&
          !ISP_EvaluateCopy(condition, context, depth, &isTrue))
        return 0;
      if (!isTrue) break;
    }
    if (body && ran == ISP_LoopAtStep && stop.Step) {
      if (ISP_EvaluateSteps(body, context, depth, stop.Step, stop.Numbers) == ISP_StepsFailed) return 0;
    } else if (body && !ISP_QuickStep(body, context, depth)) {
      const uint32_t steps = ISP_EvaluateSteps(body, context, depth);
      if (steps == ISP_StepsFailed) return 0;
      if (steps == ISP_StepsNot && !ISP_EvaluateCopy(body, context, depth, nullptr)) return 0;
    }
    if (form && !stop.Again) form.reset();
  }
  ISP_MoveResult(call, ISP_StaticExpression(ISP_IdNull));
  return 1;
}

static const ISP_EvaluatorBinding ISP_FlowEvaluators[] = {{ISP_IdCompoundExpression, ISP_EvaluateCompoundExpression},
                                                          {ISP_IdIf, ISP_EvaluateIf},
                                                          {ISP_IdWhile, ISP_EvaluateWhile}};
ISP_BIND_EVALUATORS(ISP_FlowEvaluators);
