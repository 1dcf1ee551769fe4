// PrependTo: a copy of a value put in front of the elements of a variable's stored value, under the lock of the context that holds it.
#include "modules/isp/evaluate/assign/assign.h"

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/List/relink.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

const char *const ISP_PrependToOwner = "ISP_EvaluatePrependTo";

void ISP_ReportNoLeftSide() {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, ISP_PrependToOwner, ERR_Error, ERR_User,
                        "PrependTo, Only left expressions can be assigned to.\n");
}

// Links a copy of the value in front of the place's elements and makes the call a copy of the
// changed place; the caller holds the lock of the context that holds the place. 0 after a report,
// the place and the call as they were.
uint32_t ISP_PrependCopy(ISP_Expression *call, ISP_Expression *place, const ISP_Expression *value) {
  // An atom has no elements to put the copy in front of.
  if (ISP_IsAtom(place)) {
    ISP_ReportAtom(ISP_PrependToOwner, "PrependTo");
    return 0;
  }
  // A shared node inside a stored value cannot be changed where it stands.
  if (ISP_IsStatic(place) || ISP_IsBuiltInRecord(place)) {
    ISP_ReportNoLeftSide();
    return 0;
  }
  ISP_Expression *copy = ISP_DupExpressionDefine(value);
  if (!copy || !ISP_WritableAt(&copy)) return 0;
  ISP_MarkStoredValue(copy);
  copy->Next = place->Args;
  place->Args = copy;
  // Nobody reads the changed list from a call whose value is dropped: the call stays as it is,
  // and the loop that grows a list step by step costs no copy of it at each step.
  if (ISP_IsValueUnused(call)) return 1;
  if (!ISP_ReplaceExpressionDefine(call, place)) {
    place->Args = copy->Next;
    copy->Next = nullptr;
    ISP_FreeExpressionDefine(copy);
    return 0;
  }
  return 1;
}

// PrependTo[x, y]: x is held, y evaluated. The lock that the search of x hands over is kept until
// the stored value is changed and copied, and left on every path.
uint32_t ISP_EvaluatePrependTo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *target = call->Args;
  const ISP_Expression *value = target ? target->Next : nullptr;
  if (!value) {
    ISP_WrongNumberOfArguments("PrependTo", "2");
    return 0;
  }
  OBJSYS_ObjectIdClass id = *context;
  ISP_Expression *place = target;
  char *key = nullptr;
  if (!ISP_LeftEvaluateSymbolDef(&place, &id, &key, depth)) {
    ISP_ReportNoLeftSide();
    return 0;
  }
  if (!place) {
    ERR_PushMessage(ERR_Error, ERR_User, "PrependTo, Left side is no variable with a value assigned to.\n");
    return 0;
  }
  // The search left the lock of the context that holds the place entered (and its pin); id
  // names it, and the context stays while that pin is held.
  ISP_ContextData *held = ISP_GetContextData(&id);
  const uint32_t result = ISP_CheckContextAccess(&id, "PrependTo") && ISP_PrependCopy(call, place, value);
  if (held) {
    ISP_LeaveContext(held, ISP_PrependToOwner);
    ISP_ReleaseContextData(held);
  }
  return result;
}

const ISP_EvaluatorBinding ISP_PrependToEvaluators[] = {{ISP_IdPrependTo, ISP_EvaluatePrependTo}};

}  // namespace

ISP_BIND_EVALUATORS(ISP_PrependToEvaluators);
