// Logic: Not swaps True and False.
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

uint32_t ISP_EvaluateNot(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *arg = expression->Args;
  if (!arg) {
    ISP_WrongNumberOfArguments("Not", "1");
    return 0;
  }
  if (ISP_IsBooleanTrue(arg))
    ISP_WriteBooleanResult(expression, 0);
  else if (ISP_IsBooleanFalse(arg))
    ISP_WriteBooleanResult(expression, 1);
  return 1;
}

const ISP_EvaluatorBinding ISP_BooleanEvaluators[] = {
    {ISP_IdNot, ISP_EvaluateNot},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_BooleanEvaluators);
