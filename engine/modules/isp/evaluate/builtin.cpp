// The built-in evaluator frame: result writers and the argument-chain steps that every library unit shares.
#include "modules/isp/evaluate/builtin.h"

#include "kernel/memory/memory.h"
#include "modules/isp/isp_internal.h"

namespace {

// Releases everything the call node owns but its Next: its text, its head and its arguments
// (static ones are shared and stay).
void ISP_EmptyCall(ISP_Expression *call) {
  if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
  call->Data = nullptr;
  ISP_ReleaseExpression(call->Head);
  ISP_FreeFullExpressionDefine(call->Args);
  call->Args = nullptr;
}

void ISP_WriteNumber(ISP_Expression *call, uint8_t headId, uint32_t integerBits, double real) {
  ISP_EmptyCall(call);
  call->Head = ISP_StaticExpression(headId);
  call->SymbolId = 0;
  call->Flags = ISP_NumberResultFlags;
  call->Length = integerBits;
  call->Real = real;
}

// The call becomes a writable copy of the built-in record.
void ISP_WriteRecord(ISP_Expression *call, uint8_t id) {
  const ISP_Expression *record = ISP_StaticExpression(id);
  ISP_EmptyCall(call);
  call->SymbolId = record->SymbolId;
  call->Flags = (uint16_t)(record->Flags & ~ISP_FlagStatic);
  call->Length = record->Length;
  call->Data = record->Data;
  call->Head = record->Head;
  call->Args = record->Args;
  call->Real = 0.0;
}

ISP_Expression *ISP_NewNumber(uint8_t headId, uint32_t integerBits, double real) {
  ISP_Expression *node = ISP_NewExpressionDefine();
  if (!node) return nullptr;
  node->Next = nullptr;
  node->SymbolId = 0;
  node->Spare = 0;
  node->Flags = ISP_NumberResultFlags;
  node->Length = integerBits;
  node->Data = nullptr;
  node->Head = ISP_StaticExpression(headId);
  node->Args = nullptr;
  node->Real = real;
  return node;
}

}  // namespace

void ISP_WriteIntegerResult(ISP_Expression *call, int32_t value) {
  ISP_WriteNumber(call, ISP_IdInteger, (uint32_t)value, 0.0);
}

void ISP_WriteRealResult(ISP_Expression *call, double value) { ISP_WriteNumber(call, ISP_IdReal, 0, value); }

void ISP_WriteBooleanResult(ISP_Expression *call, uint32_t value) {
  ISP_WriteRecord(call, value ? ISP_IdTrue : ISP_IdFalse);
}

void ISP_WriteNullResult(ISP_Expression *call) { ISP_WriteRecord(call, ISP_IdNull); }

void ISP_WriteCallResult(ISP_Expression *call, ISP_Expression *head, ISP_Expression *args) {
  ISP_EmptyCall(call);
  call->SymbolId = 0;
  call->Length = 0;
  call->Real = 0.0;
  call->Head = head;
  call->Args = args;
}

ISP_Expression *ISP_NewIntegerResult(int32_t value) { return ISP_NewNumber(ISP_IdInteger, (uint32_t)value, 0.0); }

ISP_Expression *ISP_NewRealResult(double value) { return ISP_NewNumber(ISP_IdReal, 0, value); }

void ISP_DropArgument(ISP_Expression **link) {
  ISP_Expression *arg = *link;
  *link = arg->Next;
  // A static node is shared: it is only unlinked, never written or released.
  if (ISP_IsStatic(arg)) return;
  arg->Next = nullptr;
  ISP_ReleaseExpression(arg);
}

uint32_t ISP_PrependSubExpression(ISP_Expression *call, ISP_Expression *argument) {
  if (call->Args && ISP_IsStatic(argument)) {
    argument = ISP_DynamicExpressionDefine(argument);
    if (!argument) return 0;
  }
  argument->Next = call->Args;
  call->Args = argument;
  return 1;
}
