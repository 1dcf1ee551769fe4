// Equal and Unequal, which stay unevaluated while equality is undecided, and SameQ and UnsameQ, which never are.
#include "modules/isp/evaluate/equality/equality.h"

#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Only the first two arguments take part: they go with the call when a result is written and
// stay in it when the answer is undecided.
uint32_t ISP_EvaluateEqual(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("Equal", "2");
    return 0;
  }
  const uint32_t equal = ISP_TestEqual(a, a->Next);
  if (equal != ISP_Undecided) ISP_WriteBooleanResult(expression, equal == ISP_Equal);
  return 1;
}

uint32_t ISP_EvaluateUnequal(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("Unequal", "2");
    return 0;
  }
  const uint32_t equal = ISP_TestEqual(a, a->Next);
  if (equal != ISP_Undecided) ISP_WriteBooleanResult(expression, equal == ISP_Unequal);
  return 1;
}

uint32_t ISP_EvaluateUnsameQ(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("UnsameQ", "2");
    return 0;
  }
  ISP_WriteBooleanResult(expression, !ISP_SameExpression(a, a->Next));
  return 1;
}

}  // namespace

uint32_t ISP_EvaluateSameQ(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = expression->Args;
  if (!a || !a->Next) {
    ISP_WrongNumberOfArguments("SameQ", "2");
    return 0;
  }
  ISP_WriteBooleanResult(expression, ISP_SameExpression(a, a->Next));
  return 1;
}

namespace {

const ISP_EvaluatorBinding ISP_EqualityEvaluators[] = {
    {ISP_IdEqual, ISP_EvaluateEqual},
    {ISP_IdUnequal, ISP_EvaluateUnequal},
    {ISP_IdSameQ, ISP_EvaluateSameQ},
    {ISP_IdUnsameQ, ISP_EvaluateUnsameQ},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_EqualityEvaluators);
