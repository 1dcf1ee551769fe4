// Numeric functions: Abs to Factorial of one number, ArcTan2 and Mod, the folding Min and Max, Random and SeedRandom.
#include <cmath>

#include "kernel/error/error.h"
#include "kernel/tool/tool.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/math/mth.h"

namespace {

// A double as a 32-bit Integer: exact for every integral value in range; out of range, an
// infinity or a NaN gives -2147483648.
int32_t ISP_ToInteger32(double value) {
  return value >= -2147483648.0 && value <= 2147483647.0 ? (int32_t)value : INT32_MIN;
}

double ISP_Round(double x) { return TOOL_Floor(x + 0.5); }
double ISP_Sqrt(double x) { return x < 0.0 ? MTH_Indeterminate : std::sqrt(x); }

// The product of x, x - 1, x - 2, ... down to the last term in (1, 2], multiplied from the
// smallest term up. From 171 on the product is past the double range, so +Infinity comes at
// once; that bound also keeps the terms within the table.
double ISP_Factorial(double x) {
  if (!(x > 1.0)) return 1.0;
  if (x >= 171.0) return MTH_Infinity;
  double terms[172];
  uint32_t count = 0;
  for (double term = x; term > 1.0; term -= 1.0) terms[count++] = term;
  double product = 1.0;
  while (count) product *= terms[--count];
  return product;
}

double ISP_Abs(double x) { return std::fabs(x); }
double ISP_Sin(double x) { return std::sin(x); }
double ISP_Cos(double x) { return std::cos(x); }
double ISP_Tan(double x) { return std::tan(x); }
double ISP_ArcSin(double x) { return std::asin(x); }
double ISP_ArcCos(double x) { return std::acos(x); }
double ISP_ArcTan(double x) { return std::atan(x); }
double ISP_Exp(double x) { return std::exp(x); }
double ISP_Log(double x) { return std::log(x); }

// The functions of one number: the count is tested before the argument is looked at.
struct ISP_UnaryRow {
  const char *Name;
  const char *Function;
  double (*Compute)(double);
  uint32_t IntegerResult;
};
enum : uint32_t {
  ISP_RowAbs,
  ISP_RowRound,
  ISP_RowFloor,
  ISP_RowCeiling,
  ISP_RowSqrt,
  ISP_RowSin,
  ISP_RowCos,
  ISP_RowTan,
  ISP_RowArcSin,
  ISP_RowArcCos,
  ISP_RowArcTan,
  ISP_RowExp,
  ISP_RowLog,
  ISP_RowFactorial
};
const ISP_UnaryRow ISP_UnaryFunctions[] = {
    {"Abs", "ISP_EvaluateAbs", ISP_Abs, 0},          {"Round", "ISP_EvaluateRound", ISP_Round, 1},
    {"Floor", "ISP_EvaluateFloor", TOOL_Floor, 1},   {"Ceiling", "ISP_EvaluateCeiling", TOOL_Ceiling, 1},
    {"Sqrt", "ISP_EvaluateSqrt", ISP_Sqrt, 0},       {"Sin", "ISP_EvaluateSin", ISP_Sin, 0},
    {"Cos", "ISP_EvaluateCos", ISP_Cos, 0},          {"Tan", "ISP_EvaluateTan", ISP_Tan, 0},
    {"ArcSin", "ISP_EvaluateArcSin", ISP_ArcSin, 0}, {"ArcCos", "ISP_EvaluateArcCos", ISP_ArcCos, 0},
    {"ArcTan", "ISP_EvaluateArcTan", ISP_ArcTan, 0}, {"Exp", "ISP_EvaluateExp", ISP_Exp, 0},
    {"Log", "ISP_EvaluateLog", ISP_Log, 0},          {"Factorial", "ISP_EvaluateFactorial", ISP_Factorial, 0},
};

uint32_t ISP_EvaluateUnary(ISP_Expression *call, uint32_t rowIndex) {
  const ISP_UnaryRow &row = ISP_UnaryFunctions[rowIndex];
  const ISP_Expression *arg = call->Args;
  if (!arg || arg->Next) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, row.Function, row.Name, "1");
    return 0;
  }
  if (!ISP_IsNumber(arg)) return 1;
  const double value = row.Compute(ISP_NumberValue(arg));
  if (row.IntegerResult)
    ISP_WriteIntegerResult(call, ISP_ToInteger32(value));
  else
    ISP_WriteRealResult(call, value);
  return 1;
}

#define ISP_UNARY_EVALUATOR(name)                                                             \
  uint32_t ISP_Evaluate##name(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) { \
    return ISP_EvaluateUnary(expression, ISP_Row##name);                                      \
  }
ISP_UNARY_EVALUATOR(Abs)
ISP_UNARY_EVALUATOR(Round)
ISP_UNARY_EVALUATOR(Floor)
ISP_UNARY_EVALUATOR(Ceiling)
ISP_UNARY_EVALUATOR(Sqrt)
ISP_UNARY_EVALUATOR(Sin)
ISP_UNARY_EVALUATOR(Cos)
ISP_UNARY_EVALUATOR(Tan)
ISP_UNARY_EVALUATOR(ArcSin)
ISP_UNARY_EVALUATOR(ArcCos)
ISP_UNARY_EVALUATOR(ArcTan)
ISP_UNARY_EVALUATOR(Exp)
ISP_UNARY_EVALUATOR(Log)
ISP_UNARY_EVALUATOR(Factorial)
#undef ISP_UNARY_EVALUATOR

// ArcTan2[a, b] is the angle of the point (a, b): atan2(b, a).
double ISP_ArcTan2(double a, double b) { return std::atan2(b, a); }
// Mod[a, b] is the remainder of |a| / |b| with the sign of b, so Mod[-7, 3] is 1.0 and
// Mod[7, -3] is -1.0; -0.0 counts as not negative.
double ISP_Mod(double a, double b) { return (a < 0.0) == (b < 0.0) ? std::fmod(a, b) : std::fmod(-a, -b); }

uint32_t ISP_EvaluateBinary(ISP_Expression *call, const char *name, const char *function,
                            double (*compute)(double, double)) {
  const ISP_Expression *first = call->Args;
  if (!first || !first->Next) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, function, name, "2");
    return 0;
  }
  const ISP_Expression *second = first->Next;
  if (!ISP_IsNumber(first) || !ISP_IsNumber(second)) return 1;
  ISP_WriteRealResult(call, compute(ISP_NumberValue(first), ISP_NumberValue(second)));
  return 1;
}

uint32_t ISP_EvaluateArcTan2(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_EvaluateBinary(expression, "ArcTan2", "ISP_EvaluateArcTan2", ISP_ArcTan2);
}

uint32_t ISP_EvaluateMod(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_EvaluateBinary(expression, "Mod", "ISP_EvaluateMod", ISP_Mod);
}

// Min and Max fold their numbers into one and keep the other arguments. The result is an
// Integer when only Integers were folded, else a Real; an unchanged start value (no number, or
// only Infinity for Min) puts nothing back in front of remaining arguments.
uint32_t ISP_FoldExtremum(ISP_Expression *call, uint32_t max) {
  const double start = max ? -MTH_Infinity : MTH_Infinity;
  double extremum = start;
  uint32_t sawReal = 0;
  ISP_ConsumedArguments consumed;
  for (ISP_Expression **link = &call->Args; *link;) {
    const ISP_Expression *arg = *link;
    if (!ISP_IsNumber(arg)) {
      link = &(*link)->Next;
      continue;
    }
    const double value = ISP_NumberValue(arg);
    if (max ? value > extremum : value < extremum) extremum = value;
    sawReal |= ISP_IsReal(arg);
    consumed.Take(link);
  }
  consumed.Release();
  ISP_Expression *folded = nullptr;
  if (!sawReal && extremum != start) {
    if (!call->Args) {
      ISP_WriteIntegerResult(call, (int32_t)extremum);
      return 1;
    }
    folded = ISP_NewIntegerResult((int32_t)extremum);
  } else {
    if (!call->Args) {
      ISP_WriteRealResult(call, extremum);
      return 1;
    }
    if (extremum == start) return 1;
    folded = ISP_NewRealResult(extremum);
  }
  return folded ? ISP_PrependSubExpression(call, folded) : 0;
}

uint32_t ISP_EvaluateMin(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_FoldExtremum(expression, 0);
}

uint32_t ISP_EvaluateMax(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_FoldExtremum(expression, 1);
}

// Random draws from the evaluating thread's generator of the kernel: k / 32768 with k in 0..32767.
uint32_t ISP_EvaluateRandom(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  if (expression->Args) {
    ISP_WrongNumberOfArguments("Random", "0");
    return 0;
  }
  ISP_WriteRealResult(expression, MTH_Random());
  return 1;
}

// SeedRandom[] seeds the thread's generator with the low 32 bits of the time stamp,
// SeedRandom[n] with the Integer n; any other first argument seeds nothing. Always Null.
uint32_t ISP_EvaluateSeedRandom(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *seed = expression->Args;
  if (!seed) {
    uint64_t stamp = 0;
    TIME_GetTimeStamp(&stamp);
    MTH_SeedRandom((uint32_t)stamp);
  } else if (ISP_IsInteger(seed)) {
    MTH_SeedRandom((uint32_t)ISP_GetInteger(seed));
  }
  ISP_WriteNullResult(expression);
  return 1;
}

const ISP_EvaluatorBinding ISP_NumericEvaluators[] = {
    {ISP_IdAbs, ISP_EvaluateAbs},         {ISP_IdRound, ISP_EvaluateRound},
    {ISP_IdFloor, ISP_EvaluateFloor},     {ISP_IdCeiling, ISP_EvaluateCeiling},
    {ISP_IdSqrt, ISP_EvaluateSqrt},       {ISP_IdSin, ISP_EvaluateSin},
    {ISP_IdCos, ISP_EvaluateCos},         {ISP_IdTan, ISP_EvaluateTan},
    {ISP_IdArcSin, ISP_EvaluateArcSin},   {ISP_IdArcCos, ISP_EvaluateArcCos},
    {ISP_IdArcTan, ISP_EvaluateArcTan},   {ISP_IdExp, ISP_EvaluateExp},
    {ISP_IdLog, ISP_EvaluateLog},         {ISP_IdFactorial, ISP_EvaluateFactorial},
    {ISP_IdArcTan2, ISP_EvaluateArcTan2}, {ISP_IdMod, ISP_EvaluateMod},
    {ISP_IdMin, ISP_EvaluateMin},         {ISP_IdMax, ISP_EvaluateMax},
    {ISP_IdRandom, ISP_EvaluateRandom},   {ISP_IdSeedRandom, ISP_EvaluateSeedRandom},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_NumericEvaluators);
