// Order and OrderedQ: the canonical order of two expressions as an Integer or a Boolean.
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/equality/equality.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Only the first two arguments take part; the others go with the call.
uint32_t ISP_EvaluateOrder(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("Order", "2");
    return 0;
  }
  ISP_WriteIntegerResult(expression, ISP_CompareOrder(a, a->Next));
  return 1;
}

uint32_t ISP_EvaluateOrderedQ(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("OrderedQ", "2");
    return 0;
  }
  ISP_WriteBooleanResult(expression, ISP_CompareOrder(a, a->Next) != -1);
  return 1;
}

const ISP_EvaluatorBinding ISP_OrderEvaluators[] = {
    {ISP_IdOrder, ISP_EvaluateOrder},
    {ISP_IdOrderedQ, ISP_EvaluateOrderedQ},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_OrderEvaluators);
