// Object contexts: Context evaluates an expression in another object's context, Local in the current one without its parent context.
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/object/objarg.h"
#include "modules/isp/evaluate/object/objects.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/handle/handle.h"

namespace {

// The memory context of the object the id names (the Root for 0xFFFFFFFF), or none once the
// object has gone.
MEM_Context *ISP_MemoryContextOf(const OBJSYS_ObjectIdClass *id) {
  OBJSYS_ObjectRecord *object = id ? ISP_LocalObject(id) : nullptr;
  return object ? &object->memoryContext : nullptr;
}

}  // namespace

uint32_t ISP_EvaluateContext(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  const ISP_Expression *object = call->Args;
  ISP_Expression *expression = object ? object->Next : nullptr;
  if (!expression) {
    ISP_WrongNumberOfArguments("Context", "2");
    return 0;
  }
  OBJSYS_ObjectIdClass target;
  if (!ISP_ObjectArgument("Context", object, &target)) return 0;
  // Only a started evaluation context of this machine is entered; nothing is switched before.
  if (target.handle == OBJSYS_HandleNone || !ISP_IsLocalContext(&target)) {
    ISP_ObjectReport("Context", ", Invalid object id.\n");
    return 0;
  }
  // Text below the system level stays in the object it was sent to.
  if (!ISP_CheckContextAccess(&target, "Context")) return 0;
  // Allocations are counted to the target while its expression is evaluated, then to the caller
  // again (the memory context is switched on the main thread only).
  MEM_SetCurrentContext(ISP_MemoryContextOf(&target));
  const uint32_t evaluated = ISP_EvaluateDef(expression, &target, depth);
  MEM_SetCurrentContext(ISP_MemoryContextOf(context));
  if (!evaluated) return 0;
  ISP_MoveResult(call, expression);
  return 1;
}

uint32_t ISP_EvaluateLocal(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *expression = call->Args;
  if (!expression) {
    ISP_WrongNumberOfArguments("Local", "1");
    return 0;
  }
  uint32_t evaluated;
  {
    ISP_ParentCutScope cut(context);
    evaluated = ISP_EvaluateDef(expression, context, depth);
  }
  // The call holds the argument as far as its evaluation got, also after a failure.
  ISP_MoveResult(call, expression);
  return evaluated;
}

static const ISP_EvaluatorBinding ISP_ObjectContextEvaluators[] = {
    {ISP_IdContext, ISP_EvaluateContext},
    {ISP_IdLocal, ISP_EvaluateLocal},
};
ISP_BIND_EVALUATORS(ISP_ObjectContextEvaluators);
