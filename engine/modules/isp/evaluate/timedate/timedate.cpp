// Timing of an evaluation and the engine's clock: Timing and AbsoluteTime.
#include "kernel/error/error.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/system/system.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

const double ISP_SecondsPerMicrosecond = 0.000001;

// Seconds between two time stamps; a clock that went back gives a negative time, not a huge one.
double ISP_Seconds(uint64_t from, uint64_t to) { return (double)(int64_t)(to - from) * ISP_SecondsPerMicrosecond; }

// A new Real of seconds: Numeric, but not Constant, since a time is no final value.
ISP_Expression *ISP_NewTime(double seconds) {
  ISP_Expression *node = ISP_NewRealResult(seconds);
  if (node) node->Flags &= (uint16_t)~ISP_FlagConstant;
  return node;
}

}  // namespace

uint32_t ISP_EvaluateTiming(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *first = call->Args;
  if (!first) {
    ISP_WrongNumberOfArguments("Timing", "1");
    return 0;
  }
  uint64_t start = 0, end = 0;
  TIME_GetTimeStamp(&start);
  // The first argument alone is evaluated, in place; the others follow it unevaluated.
  if (!ISP_EvaluateDef(first, context, depth)) return 0;
  TIME_GetTimeStamp(&end);
  ISP_Expression *time = ISP_NewTime(ISP_Seconds(start, end));
  if (!time) return 0;
  ISP_Expression *head = call->Head;
  time->Next = call->Args;
  call->Args = time;
  call->Head = ISP_StaticExpression(ISP_IdList);
  if (head && !ISP_IsStatic(head)) ISP_ReleaseExpression(head);
  return 1;
}

uint32_t ISP_EvaluateAbsoluteTime(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  uint64_t now = 0;
  TIME_GetTimeStamp(&now);
  ISP_WriteRealResult(call, (double)now * ISP_SecondsPerMicrosecond);
  call->Flags &= (uint16_t)~ISP_FlagConstant;
  return 1;
}

static const ISP_EvaluatorBinding ISP_TimeEvaluators[] = {{ISP_IdTiming, ISP_EvaluateTiming},
                                                          {ISP_IdAbsoluteTime, ISP_EvaluateAbsoluteTime}};
ISP_BIND_EVALUATORS(ISP_TimeEvaluators);
