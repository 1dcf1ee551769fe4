// Logic: And and Or, which evaluate their arguments themselves and stop at the first that decides, and Not.
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Or evaluates its arguments from the first on: True decides (the arguments behind it are never
// evaluated), False is dropped, anything else stays. With none left the call is False. And is
// the same with True and False exchanged. The arguments' own failures stand as they reported.
uint32_t ISP_EvaluateJunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t decider) {
  for (ISP_Expression **link = &call->Args; *link;) {
    ISP_EvaluateDef(*link, context, depth);
    const ISP_Expression *arg = *link;
    if (decider ? ISP_IsTrue(arg) : ISP_IsFalse(arg)) {
      ISP_WriteBooleanResult(call, decider);
      return 1;
    }
    if (decider ? ISP_IsFalse(arg) : ISP_IsTrue(arg))
      ISP_DropArgument(link);
    else
      link = &(*link)->Next;
  }
  if (!call->Args) ISP_WriteBooleanResult(call, !decider);
  return 1;
}

uint32_t ISP_EvaluateOr(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  return ISP_EvaluateJunction(expression, context, depth, 1);
}

uint32_t ISP_EvaluateAnd(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  return ISP_EvaluateJunction(expression, context, depth, 0);
}

uint32_t ISP_EvaluateNot(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *arg = expression->Args;
  if (!arg) {
    ISP_WrongNumberOfArguments("Not", "1");
    return 0;
  }
  if (ISP_IsTrue(arg))
    ISP_WriteBooleanResult(expression, 0);
  else if (ISP_IsFalse(arg))
    ISP_WriteBooleanResult(expression, 1);
  return 1;
}

const ISP_EvaluatorBinding ISP_BooleanEvaluators[] = {
    {ISP_IdAnd, ISP_EvaluateAnd},
    {ISP_IdOr, ISP_EvaluateOr},
    {ISP_IdNot, ISP_EvaluateNot},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_BooleanEvaluators);
