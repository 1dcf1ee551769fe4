// Scoping: Block, which localises symbols in the definitions of the context it runs in and puts back what it displaced.
#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/program/program.h"
#include "modules/isp/isp_internal.h"

namespace {

const char ISP_BlockOwner[] = "ISP_EvaluateBlock";

// While the body runs, the Args of each listed symbol holds the value it displaced from the
// store (null when it had none there).
uint32_t ISP_Localise(ISP_ContextData *data, ISP_Expression *symbol) {
  ISP_Expression *null = ISP_DynamicExpressionDefine(ISP_StaticExpression(ISP_IdNull));
  if (!null) return 0;
  if (ISP_Expression *value = ISP_FindDefinition(data, symbol->Data, symbol->Length)) {
    symbol->Args = value;
    ISP_SetDefinition(data, symbol->Data, symbol->Length, null);
    return 1;
  }
  if (ISP_AddDefinition(data, symbol->Data, symbol->Length, null)) return 1;
  ISP_FreeExpressionDefine(null);
  return 0;
}

void ISP_Restore(ISP_ContextData *data, ISP_Expression *symbol) {
  ISP_Expression *saved = symbol->Args;
  symbol->Args = nullptr;
  ISP_Expression *current = ISP_FindDefinition(data, symbol->Data, symbol->Length);
  if (saved) {
    if (current) {
      ISP_FreeExpressionDefine(current);
      ISP_SetDefinition(data, symbol->Data, symbol->Length, saved);
    } else if (!ISP_AddDefinition(data, symbol->Data, symbol->Length, saved)) {
      // The body took the name out and there is no memory to put it back.
      ISP_FreeExpressionDefine(saved);
    }
  } else if (ISP_Expression *removed = ISP_RemoveDefinition(data, symbol->Data, symbol->Length)) {
    ISP_FreeExpressionDefine(removed);
  }
}

// Reverses the chain of siblings from first up to (not including) stop; the old first links to
// stop. Gives the new first.
ISP_Expression *ISP_ReverseChain(ISP_Expression *first, ISP_Expression *stop) {
  ISP_Expression *reversed = stop;
  for (ISP_Expression *node = first; node != stop;) {
    ISP_Expression *next = node->Next;
    node->Next = reversed;
    reversed = node;
    node = next;
  }
  return reversed;
}

// Restores the variables before stop, the last one first, so that a symbol listed twice gets
// back what it had before the Block. The list is reversed for the walk and then put back.
void ISP_RestoreAll(ISP_ContextData *data, ISP_Expression *list, ISP_Expression *stop) {
  ISP_Expression *first = list->Args;
  if (first == stop) return;
  ISP_Expression *last = ISP_ReverseChain(first, stop);
  for (ISP_Expression *symbol = last; symbol != stop; symbol = symbol->Next) ISP_Restore(data, symbol);
  ISP_ReverseChain(last, stop);
  list->Args = first;
}

void ISP_ReportNoSymbolList() {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, ISP_BlockOwner, ERR_Error, ERR_User,
                        "Block, List of atomic symbols expected as first argument.\n");
}

}  // namespace

uint32_t ISP_EvaluateBlock(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *list = call->Args;
  ISP_Expression *body = list ? list->Next : nullptr;
  if (!body) {
    ISP_WrongNumberOfArguments("Block", "2");
    return 0;
  }
  if (!ISP_HasHeadId(list, ISP_IdList) || (list->Flags & ISP_FlagBuiltIn)) {
    ISP_ReportNoSymbolList();
    return 0;
  }
  if (!OBJSYS_IsObjectIdLocal(*context)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Block, Only local contexts are supported yet.\n");
    return 0;
  }
  // Localising changes the context's definitions for every thread that evaluates in it.
  if (!ISP_CheckContextAccess(context, "Block")) return 0;
  // The pin keeps the context, and what Block displaced into it, until the restore: a body may
  // delete the context's object, whose definitions then go when the pin is let go.
  ISP_ContextData *data = ISP_GetContextData(context);
  if (!data) {
    ISP_ReportNoDefinitions("Block");
    return 0;
  }

  ISP_EnterContext(data, ISP_BlockOwner);
  for (ISP_Expression *symbol = list->Args; symbol; symbol = symbol->Next) {
    // Only a user symbol can be localised (a built-in record must not carry a save slot).
    const uint32_t isVariable = ISP_IsUserSymbol(symbol);
    if (!isVariable || !ISP_Localise(data, symbol)) {
      ISP_RestoreAll(data, list, symbol);
      ISP_LeaveContext(data, ISP_BlockOwner);
      ISP_ReleaseContextData(data);
      if (!isVariable) ISP_ReportNoSymbolList();
      return 0;
    }
  }
  ISP_LeaveContext(data, ISP_BlockOwner);

  const uint32_t evaluated = ISP_EvaluateDef(body, context, depth);

  ISP_EnterContext(data, ISP_BlockOwner);
  ISP_RestoreAll(data, list, nullptr);
  ISP_LeaveContext(data, ISP_BlockOwner);
  ISP_ReleaseContextData(data);
  if (!evaluated) return 0;
  ISP_MoveResult(call, body);
  return 1;
}

static const ISP_EvaluatorBinding ISP_ScopingEvaluators[] = {{ISP_IdBlock, ISP_EvaluateBlock}};
ISP_BIND_EVALUATORS(ISP_ScopingEvaluators);
