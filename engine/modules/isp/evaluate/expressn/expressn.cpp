// Head, Part and Length, and the family that finds a node inside a stored value so that Head and Part copy only what they answer.
#include "modules/isp/evaluate/expressn/expressn.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/isp_internal.h"

namespace {

// Raised while Head and Part answer from a stored value: the located node is only copied.
constinit thread_local uint32_t ISP_LocatingToRead = 0;

// A symbol's stored value, when it is immediate; a delayed value has to be evaluated to be known.
uint32_t ISP_LSymbol(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **, ISP_ContextData **held) {
  const ISP_Expression *symbol = *place;
  if (!ISP_IsUserSymbol(symbol)) return 0;
  ISP_ContextData *data = nullptr;
  ISP_Expression *value =
      ISP_LocatingToRead
          ? const_cast<ISP_Expression *>(ISP_LookupDefinitionToRead(context, symbol->Data, symbol->Length,
                                                                     "ISP_LEvaluateSymbol", &data, nullptr))
          : ISP_LookupDefinition(context, symbol->Data, symbol->Length, "ISP_LEvaluateSymbol", &data, nullptr);
  if (!value) return 0;
  if (value->Flags & ISP_FlagDelayed) {
    ISP_LeaveContext(data, "ISP_LEvaluateSymbol");
    return 0;
  }
  *place = value;
  *held = data;
  return 1;
}

const ISP_TargetFamily ISP_LocatingFamily = {
    ISP_LSymbol, "LPart", "LHead", "LContext", "ISP_LEvaluatePart", "ISP_LEvaluateHead", "ISP_LEvaluateContext", 0};

uint32_t ISP_Locate(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held,
                    uint32_t depth) {
  if (!context) return 0;
  OBJSYS_ObjectIdClass id = *context;
  ISP_PrepareTarget(*place, &id, depth);
  char *key = nullptr;
  return ISP_LocateTarget(&ISP_LocatingFamily, place, &id, &key, held);
}

// Head and Part on a stored value: the call becomes a copy of the located node, taken before
// the lock is left. 1 when the target was located. The call's own indices have been evaluated by
// the evaluator (only the first argument is held): only the held target is prepared, so that
// every index is evaluated once.
uint32_t ISP_AnswerFromStore(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, const char *owner,
                             uint32_t *result) {
  if (!context) return 0;
  OBJSYS_ObjectIdClass id = *context;
  if (call->Args) ISP_PrepareTarget(call->Args, &id, depth);
  ISP_Expression *place = call;
  ISP_ContextData *held = nullptr;
  char *key = nullptr;
  ISP_LocatingToRead++;
  const uint32_t located = ISP_LocateTarget(&ISP_LocatingFamily, &place, &id, &key, &held);
  ISP_LocatingToRead--;
  if (!located) return 0;
  *result = ISP_ReplaceExpressionDefine(call, place);
  ISP_LeaveContext(held, owner);
  return 1;
}

// The call becomes the Integer atom of the number of arguments of the expression.
uint32_t ISP_AnswerLength(ISP_Expression *call, const ISP_Expression *of) {
  uint32_t count = 0;
  if (ISP_ContextData *held = ISP_ReaderHeld)
    count = ISP_StoredLength(held, of);
  else
    for (const ISP_Expression *arg = of->Args; arg; arg = arg->Next) count++;
  if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
  if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
  ISP_FreeFullExpressionDefine(call->Args);
  call->Head = ISP_StaticExpression(ISP_IdInteger);
  call->Flags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned;
  call->SymbolId = 0;
  call->Length = count;
  call->Data = nullptr;
  call->Real = 0.0;
  call->Args = nullptr;
  return 1;
}

}  // namespace

uint32_t ISP_LEvaluateSymbol(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held) {
  return ISP_Locate(place, context, held, 0);
}
uint32_t ISP_LEvaluatePart(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held) {
  return ISP_Locate(place, context, held, 0);
}
uint32_t ISP_LEvaluateHead(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held) {
  return ISP_Locate(place, context, held, 0);
}
uint32_t ISP_LEvaluateContext(ISP_Expression **place, const OBJSYS_ObjectIdClass *context, ISP_ContextData **held) {
  return ISP_Locate(place, context, held, 0);
}

uint32_t ISP_EvaluateHead(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  uint32_t result = 0;
  if (ISP_AnswerFromStore(call, context, depth, "ISP_EvaluateHead", &result)) return result;
  ISP_Expression *of = call->Args;
  if (!of) {
    ISP_WrongNumberOfArguments("Head", "1");
    return 0;
  }
  // A failure of the argument has been reported; Head answers from what it became.
  ISP_EvaluateDef(of, context, depth);
  ISP_MoveResult(call, of->Head);
  return 1;
}

uint32_t ISP_EvaluatePart(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  uint32_t result = 0;
  if (ISP_AnswerFromStore(call, context, depth, "ISP_EvaluatePart", &result)) return result;
  ISP_Expression *of = call->Args;
  if (!of) {
    ISP_WrongNumberOfArguments("Part", "at least 1");
    return 0;
  }
  ISP_EvaluateDef(of, context, depth);
  ISP_Expression *node = of;
  for (const ISP_Expression *index = of->Next; index; index = index->Next) {
    if (!ISP_HasHeadId(index, ISP_IdInteger) || (index->Flags & ISP_FlagBuiltIn)) {
      ERR_PushMessage(ERR_Error, ERR_User, "Part, Integer expected.\n");
      return 0;
    }
    const int32_t n = ISP_GetInteger(index);
    if (n == 0) {
      node = node->Head;
      continue;
    }
    ISP_Expression *arg = n > 0 ? node->Args : nullptr;
    for (int32_t i = 1; arg && i < n; i++) arg = arg->Next;
    if (!arg) {
      GUI_StringClass text;
      text.AddString("Part, Part ").AddInt(n).AddString(" does not exist.\n");
      ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
      return 0;
    }
    node = arg;
  }
  ISP_MoveResult(call, node);
  return 1;
}

uint32_t ISP_EvaluateLength(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Length", "1");
    return 0;
  }
  return ISP_AnswerLength(call, call->Args);
}

static const ISP_EvaluatorBinding ISP_ExpressionEvaluators[] = {
    {ISP_IdHead, ISP_EvaluateHead}, {ISP_IdPart, ISP_EvaluatePart}, {ISP_IdLength, ISP_EvaluateLength}};
ISP_BIND_EVALUATORS(ISP_ExpressionEvaluators);
// Length[x] counts the arguments of x's stored value where it stands, instead of a copy of it.
static const struct ISP_LengthReaderSetter {
  ISP_LengthReaderSetter() { ISP_SetReader(ISP_IdLength, ISP_AnswerLength); }
} ISP_LengthReader;
