// Numbers: the constants, Plus, Times, Minus, Divide and Power, and the numeric comparisons Less, Greater, LessEqual and GreaterEqual.
#include <cmath>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/quick_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/math/mth.h"

namespace {

const double ISP_Pi = 3.141592653589793;
const double ISP_E = 2.718281828459045;

// The constants overwrite their own symbol node (a pool copy of the record) with the Real.
uint32_t ISP_EvaluatePi(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(expression, ISP_Pi);
  return 1;
}

uint32_t ISP_EvaluateE(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(expression, ISP_E);
  return 1;
}

uint32_t ISP_EvaluateDegree(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(expression, MTH_Degree);
  return 1;
}

uint32_t ISP_EvaluateInfinity(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(expression, MTH_Infinity);
  return 1;
}

uint32_t ISP_EvaluateIndeterminate(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(expression, MTH_Indeterminate);
  return 1;
}

// Plus and Times fold every number into one and keep the other arguments in their order. The
// Integers seen before the first Real are folded in 32 bits with wrap-around; from the first
// Real on everything is folded as doubles.
uint32_t ISP_FoldArithmetic(ISP_Expression *call, uint32_t times) {
  uint32_t integer = times ? 1u : 0u;
  double real = 0.0;
  uint32_t realMode = 0;
  ISP_ConsumedArguments consumed;
  for (ISP_Expression **link = &call->Args; *link;) {
    const ISP_Expression *arg = *link;
    if (ISP_IsInteger(arg)) {
      const int32_t value = ISP_GetInteger(arg);
      if (realMode)
        real = times ? real * (double)value : real + (double)value;
      else
        integer = times ? integer * (uint32_t)value : integer + (uint32_t)value;
    } else if (ISP_IsReal(arg)) {
      if (!realMode) {
        realMode = 1;
        real = (double)(int32_t)integer;
      }
      real = times ? real * ISP_GetReal(arg) : real + ISP_GetReal(arg);
    } else {
      link = &(*link)->Next;
      continue;
    }
    consumed.Take(link);
  }
  consumed.Release();
  if (!call->Args) {
    if (realMode)
      ISP_WriteRealResult(call, real);
    else
      ISP_WriteIntegerResult(call, (int32_t)integer);
    return 1;
  }
  const double identity = times ? 1.0 : 0.0;
  if (realMode ? real == identity : integer == (uint32_t)identity) return 1;
  ISP_Expression *folded = realMode ? ISP_NewRealResult(real) : ISP_NewIntegerResult((int32_t)integer);
  return folded ? ISP_PrependSubExpression(call, folded) : 0;
}

uint32_t ISP_EvaluatePlus(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_FoldArithmetic(expression, 0);
}

uint32_t ISP_EvaluateTimes(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_FoldArithmetic(expression, 1);
}

uint32_t ISP_EvaluateMinus(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *first = expression->Args;
  if (!first) {
    ISP_WrongNumberOfArguments("Minus", "2");
    return 0;
  }
  const ISP_Expression *second = first->Next;
  if (!second) {
    if (ISP_IsReal(first))
      ISP_WriteRealResult(expression, 0.0 - ISP_GetReal(first));
    else if (ISP_IsInteger(first))
      ISP_WriteIntegerResult(expression, (int32_t)(0u - (uint32_t)ISP_GetInteger(first)));
    return 1;
  }
  if (!ISP_IsNumber(first) || !ISP_IsNumber(second)) return 1;
  if (second->Next) {
    ISP_WrongNumberOfArguments("Minus", "2");
    return 0;
  }
  if (ISP_IsReal(first) || ISP_IsReal(second))
    ISP_WriteRealResult(expression, ISP_NumberValue(first) - ISP_NumberValue(second));
  else
    ISP_WriteIntegerResult(expression, (int32_t)((uint32_t)ISP_GetInteger(first) - (uint32_t)ISP_GetInteger(second)));
  return 1;
}

uint32_t ISP_ReportDivide(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateDivide", ERR_Error, ERR_User, text);
  return 1;
}

// Two Integers give their quotient in lowest terms: an Integer when the denominator reduces to
// 1, else Rational[n, d] with d > 1 made of the two argument nodes. A zero divisor, and a
// quotient that has no 32-bit form (-2147483648 / -1), leave the call as it was after a message.
uint32_t ISP_EvaluateDivide(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *first = expression->Args;
  if (!first) {
    ISP_WrongNumberOfArguments("Divide", "2");
    return 0;
  }
  if (!ISP_IsNumber(first)) return 1;
  ISP_Expression *second = first->Next;
  if (!second) {
    ISP_WrongNumberOfArguments("Divide", "2");
    return 0;
  }
  if (!ISP_IsNumber(second)) return 1;
  if (ISP_IsReal(first) || ISP_IsReal(second)) {
    ISP_WriteRealResult(expression, ISP_NumberValue(first) / ISP_NumberValue(second));
    return 1;
  }
  MTH_Fraction fraction = {ISP_GetInteger(first), ISP_GetInteger(second)};
  if (fraction.denominator == 0) return ISP_ReportDivide("Divide, Division by zero.\n");
  MTH_CancelDownv(&fraction);
  // The reduction keeps the signs where the quotient would need +2147483648.
  if (fraction.denominator < 0) return ISP_ReportDivide("Divide, Quotient exceeds the Integer range.\n");
  if (fraction.denominator == 1) {
    ISP_WriteIntegerResult(expression, fraction.numerator);
    return 1;
  }
  ISP_SetInteger(first, fraction.numerator);
  ISP_SetInteger(second, fraction.denominator);
  ISP_FreeFullExpressionDefine(second->Next);
  second->Next = nullptr;
  ISP_ReleaseExpression(expression->Head);
  expression->Head = ISP_StaticExpression(ISP_IdRational);
  return 1;
}

uint32_t ISP_EvaluatePower(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *base = expression->Args;
  if (!base || !base->Next) {
    ISP_WrongNumberOfArguments("Power", "2");
    return 0;
  }
  const ISP_Expression *exponent = base->Next;
  if (!ISP_IsNumber(base) || !ISP_IsNumber(exponent)) return 1;
  ISP_WriteRealResult(expression, std::pow(ISP_NumberValue(base), ISP_NumberValue(exponent)));
  return 1;
}

// The comparisons. Greater and GreaterEqual are the negations of LessEqual and Less, so with an
// Indeterminate operand, where no relation holds, they give True.
enum : uint32_t { ISP_Less = 0, ISP_Greater = 1, ISP_LessEqual = 2, ISP_GreaterEqual = 3 };

struct ISP_ComparisonRow {
  const char *Name;
  const char *Function;
};
const ISP_ComparisonRow ISP_Comparisons[] = {
    {"Less", "ISP_EvaluateLess"},
    {"Greater", "ISP_EvaluateGreater"},
    {"LessEqual", "ISP_EvaluateLessEqual"},
    {"GreaterEqual", "ISP_EvaluateGreaterEqual"},
};

// The relation decided as the quick forms decide it, by the built-in's symbol id.
template <class T>
uint32_t ISP_Relation(uint32_t relation, T a, T b) {
  static constexpr uint8_t ids[] = {ISP_IdLess, ISP_IdGreater, ISP_IdLessEqual, ISP_IdGreaterEqual};
  return ISP_QuickDecide(ids[relation], a, b);
}

// The count is tested only once the first argument is a number, so Less[x, 1, 2] stays as it is.
uint32_t ISP_Compare(ISP_Expression *call, uint32_t relation) {
  const ISP_ComparisonRow &row = ISP_Comparisons[relation];
  const ISP_Expression *first = call->Args;
  if (first && !ISP_IsNumber(first)) return 1;
  const ISP_Expression *second = first ? first->Next : nullptr;
  if (!second || second->Next) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, row.Function, row.Name, "2");
    return 0;
  }
  if (!ISP_IsNumber(second)) return 1;
  const uint32_t holds = ISP_IsInteger(first) && ISP_IsInteger(second)
                             ? ISP_Relation(relation, ISP_GetInteger(first), ISP_GetInteger(second))
                             : ISP_Relation(relation, ISP_NumberValue(first), ISP_NumberValue(second));
  ISP_WriteBooleanResult(call, holds);
  return 1;
}

uint32_t ISP_EvaluateLess(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Compare(expression, ISP_Less);
}
uint32_t ISP_EvaluateGreater(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Compare(expression, ISP_Greater);
}
uint32_t ISP_EvaluateLessEqual(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Compare(expression, ISP_LessEqual);
}
uint32_t ISP_EvaluateGreaterEqual(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Compare(expression, ISP_GreaterEqual);
}

const ISP_EvaluatorBinding ISP_BasicEvaluators[] = {
    {ISP_IdPi, ISP_EvaluatePi},
    {ISP_Ide, ISP_EvaluateE},
    {ISP_IdDegree, ISP_EvaluateDegree},
    {ISP_IdInfinity, ISP_EvaluateInfinity},
    {ISP_IdIndeterminate, ISP_EvaluateIndeterminate},
    {ISP_IdPlus, ISP_EvaluatePlus},
    {ISP_IdTimes, ISP_EvaluateTimes},
    {ISP_IdMinus, ISP_EvaluateMinus},
    {ISP_IdDivide, ISP_EvaluateDivide},
    {ISP_IdPower, ISP_EvaluatePower},
    {ISP_IdLess, ISP_EvaluateLess},
    {ISP_IdGreater, ISP_EvaluateGreater},
    {ISP_IdLessEqual, ISP_EvaluateLessEqual},
    {ISP_IdGreaterEqual, ISP_EvaluateGreaterEqual},
};

}  // namespace

ISP_EvaluatorFunction ISP_LibraryArithmetic(uint8_t id) {
  for (const ISP_EvaluatorBinding &binding : ISP_BasicEvaluators)
    if (binding.SymbolId == id) return binding.Evaluator;
  return nullptr;
}

ISP_BIND_EVALUATORS(ISP_BasicEvaluators);
