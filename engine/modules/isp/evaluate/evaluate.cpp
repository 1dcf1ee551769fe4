// The evaluator: evaluation in place with the built-in dispatch, the "Error at" report, the result move, readers and the recursion limit.
#include "modules/isp/evaluate/evaluate.h"

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/stack.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/isp_internal.h"

uint32_t ISP_RecursionLimit = 1024;
constinit thread_local ISP_ContextData *ISP_ReaderHeld = nullptr;

namespace {

// The readers of built-ins that only read their one argument, by symbol id.
constinit ISP_ReaderFunction ISP_Readers[ISP_SymbolIdCount] = {};

// "Error at  " + the expression's full form + " .\n": the failed expression as it now stands.
// Once a budget is spent, its report has said why everything after it fails, and the failed
// expressions may hold as much as the budget allowed: nothing more is printed.
__attribute__((noinline)) void ISP_ReportErrorAt(const ISP_Expression *expression) {
  if (ISP_BudgetSpent()) return;
  char *text = nullptr;
  ISP_ToString(expression, &text);
  GUI_StringClass message;
  message.AddString("Error at  ").AddString(text ? text : "").AddString(" .\n");
  if (text) MEM_FreeMem(&text);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateDef", ERR_Error, ERR_User, message.GetData());
}

// How a reader's try ended: it answered (with success or after its report), or the call must
// be evaluated the ordinary way (no definition, a delayed one).
enum : uint32_t { ISP_ReadFailed = 0, ISP_ReadDone = 1, ISP_ReadNot = 2 };

// Answers of readers that this thread remembers where the quick forms run, by the reader, the
// shared name and the context the look-up started from: an atom that the call became, good while
// the look-up of the stored value it was read from holds (ISP_StampedLookup), so that the same
// call made again answers without a look-up or a lock.
struct ISP_RememberedRead {
  ISP_ReaderFunction Reader;
  const char *Name;
  uint32_t KeyLength;
  ISP_StampedLookup Lookup;
  const ISP_Expression *Head;
  uint16_t Flags;
  uint8_t SymbolId;
  uint32_t Length;
  double Real;
};
constexpr uint32_t ISP_RememberedReadBits = 6;
constinit thread_local ISP_RememberedRead ISP_RememberedReads[1u << ISP_RememberedReadBits] = {};

inline ISP_RememberedRead &ISP_RememberedReadOf(const char *name, uint32_t start) {
  const uint64_t key = (uint64_t)(uintptr_t)name ^ ((uint64_t)start * 0xC2B2AE3D27D4EB4Full);
  return ISP_RememberedReads[(key * 0x9E3779B97F4A7C15ull) >> (64 - ISP_RememberedReadBits)];
}

// f[x] with a reader for f and x a user symbol: answers from x's stored value under its
// context's lock when the definition is immediate. Kept out of line so that the evaluator's own
// frame, which every level of nesting repeats, stays small.
__attribute__((noinline)) uint32_t ISP_ReadArgument(ISP_Expression *call, const ISP_Expression *symbol,
                                                    ISP_ReaderFunction reader, OBJSYS_ObjectIdClass *context) {
  // The reader may release the symbol with the call's arguments: its name is read first.
  const char *name = symbol->Data;
  const uint32_t keyLength = symbol->Length;
  ISP_RememberedRead *memo =
      ISP_QuickAllowed() && context && ISP_IsSharedName(name) ? &ISP_RememberedReadOf(name, context->handle) : nullptr;
  if (memo && memo->Reader == reader && memo->Name == name && memo->KeyLength == keyLength &&
      ISP_StampedLookupHolds(memo->Lookup, context)) {
    // The call becomes the atom as the reader made it of the same value.
    if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
    if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
    ISP_FreeFullExpressionDefine(call->Args);
    call->Head = const_cast<ISP_Expression *>(memo->Head);
    call->Flags = memo->Flags;
    call->SymbolId = memo->SymbolId;
    call->Length = memo->Length;
    call->Data = nullptr;
    call->Real = memo->Real;
    call->Args = nullptr;
    return ISP_ReadDone;
  }
  const uint64_t generation = ISP_CurrentGeneration();
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, name, keyLength, "ISP_EvaluateSymbol", &held, nullptr);
  if (!value) return ISP_ReadNot;
  if (value->Flags & ISP_FlagDelayed) {
    ISP_LeaveContext(held, "ISP_EvaluateSymbol");
    return ISP_ReadNot;
  }
  ISP_ReaderHeld = held;
  const uint32_t result = reader(call, value);
  ISP_ReaderHeld = nullptr;
  if (memo) {
    // An answer that is an atom of a static head (a number) is kept for the next time.
    memo->Reader = nullptr;
    if (result && !call->Args && !call->Data && call->Head && ISP_IsStatic(call->Head) &&
        !(call->Flags & (ISP_FlagBuiltIn | ISP_FlagStatic)) &&
        ISP_RememberStampedLookup(&memo->Lookup, context, held, value, generation)) {
      memo->Reader = reader;
      memo->Name = name;
      memo->KeyLength = keyLength;
      memo->Head = call->Head;
      memo->Flags = call->Flags;
      memo->SymbolId = call->SymbolId;
      memo->Length = call->Length;
      memo->Real = call->Real;
    }
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  if (!result) ISP_ReportErrorAt(call);
  return result ? ISP_ReadDone : ISP_ReadFailed;
}

// Runs the governing built-in of a call whose chain of heads holds code marked as a user's at
// the user level.
__attribute__((noinline)) uint32_t ISP_CallAsUserCode(ISP_EvaluatorFunction evaluator, ISP_Expression *expression,
                                                      OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_EvaluationLevelScope level(OBJSYS_LevelUser, context);
  return evaluator(expression, context, depth);
}

// The last step of evaluating a call whose head and arguments are evaluated: the governing
// built-in, the first built-in record along the chain of heads, runs when the number of steps to
// it is its kind. result is what evaluating the first argument gave.
inline __attribute__((always_inline)) uint32_t ISP_RunGoverning(ISP_Expression *expression,
                                                                OBJSYS_ObjectIdClass *context, uint32_t depth,
                                                                uint32_t result) {
  const ISP_Expression *governing = expression;
  int32_t level = 0;
  uint16_t marks = 0;
  while (!(governing->Flags & ISP_FlagBuiltIn)) {
    governing = governing->Head;
    marks |= governing->Flags;
    level++;
  }
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[governing->SymbolId];
  if (row.Kind != level || !row.Evaluator) return result;
  // A built-in record itself is never overwritten: only pool copies of it are.
  if (level == 0 && ISP_IsBuiltInRecord(expression)) return result;
  if (row.Evaluator == ISP_EvaluateSymbol) {
    // A failure inside a delayed value has been reported where it happened.
    const uint32_t outcome = ISP_ResolveSymbol(expression, context, depth);
    if (outcome == ISP_SymbolDone) return result;
    if (outcome == ISP_SymbolFailed) ISP_ReportErrorAt(expression);
    return 0;
  }
  const uint32_t done = (marks & ISP_FlagUserCode) && ISP_GetEvaluationLevel() <= OBJSYS_LevelSystem
                            ? ISP_CallAsUserCode(row.Evaluator, expression, context, depth)
                            : row.Evaluator(expression, context, depth);
  if (!done) {
    ISP_ReportErrorAt(expression);
    return 0;
  }
  return result;
}

// What ISP_EvaluateRememberedMember gives when nothing is remembered for the call.
enum : uint32_t { ISP_RememberedNone = 2 };

// f[args] with a member call remembered for f in this context: the arguments as the member's
// Hold attributes say, then its accessor on the call. Should the arguments have changed what f
// stands for, f is written as resolving it before them made it, and the call goes on the ordinary
// way; a refused call is reported with f so written too.
__attribute__((noinline)) uint32_t ISP_EvaluateRememberedMember(ISP_Expression *expression,
                                                                OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_RememberedMember member;
  if (!ISP_RecallMember(expression->Head, context, &member)) return ISP_RememberedNone;
  uint32_t result = 1;
  if (ISP_Expression *first = expression->Args) {
    const uint16_t hold = member.Member->Flags;
    // An argument that evaluation would leave as it is (a list of numbers, a text) is taken as
    // it stands.
    if (!(hold & ISP_FlagHoldFirst) && !ISP_IsInertNode(first)) result = ISP_EvaluateDef(first, context, depth);
    if (!(hold & ISP_FlagHoldRest))
      for (ISP_Expression *arg = first->Next; arg; arg = arg->Next)
        if (!ISP_IsInertNode(arg) && !ISP_EvaluateDef(arg, context, depth)) {
          ISP_WriteMemberHead(expression->Head, member);
          return 0;
        }
  }
  if (!ISP_RememberedMemberHolds(member)) {
    if (!ISP_WriteMemberHead(expression->Head, member)) {
      ISP_ReportErrorAt(expression->Head);
      return 0;
    }
    return ISP_RunGoverning(expression, context, depth, result);
  }
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(member.Handle);
  const ISP_Expression *symbol = expression->Head;
  const char *name = symbol->Data;
  if (member.Call.Accessor(expression, &id, depth + 1, member.Call.Data)) return result;
  // A refusal leaves the call as it came, or as the accessor made it: only f itself, still in
  // place, is written as the member's head.
  if (expression->Head == symbol && ISP_IsUserSymbol(symbol) && symbol->Data == name)
    ISP_WriteMemberHead(expression->Head, member);
  ISP_ReportErrorAt(expression);
  return 0;
}

}  // namespace

uint32_t ISP_EvaluateDef(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  // Code that a user stored never runs above the user level, whoever evaluates it.
  if ((expression->Flags & ISP_FlagUserCode) && ISP_GetEvaluationLevel() <= OBJSYS_LevelSystem)
    return ISP_EvaluateAsUserCode(expression, context, depth);
  if (!ISP_CheckBudget() || !ISP_CheckStack("Evaluate")) return 0;
  // Sums, products and differences of numbers and of symbols that hold numbers, computed from the
  // tree as it stands.
  if ((expression->Head->Flags & ISP_FlagBuiltIn) && expression->Args && ISP_QuickArithmetic(expression, context, depth))
    return 1;
  if (!(expression->Head->Flags & ISP_FlagBuiltIn)) {
    if (ISP_IsUserSymbol(expression->Head)) {
      // A member of the context object that this call site found before, called straight away.
      const uint32_t called = ISP_EvaluateRememberedMember(expression, context, depth);
      if (called != ISP_RememberedNone) return called;
      // A stored Function applied straight from its definition, without a copy of the whole value.
      const uint32_t applied = ISP_ApplyStoredFunction(expression, context, depth);
      if (applied != ISP_StoredNotApplied) {
        if (applied == ISP_StoredFailed) ISP_ReportErrorAt(expression);
        return applied == ISP_StoredDone;
      }
    }
    if (!ISP_EvaluateDef(expression->Head, context, depth)) return 0;
  }
  // The Hold attributes are those of the head as it is now: for a user symbol, of its value.
  const ISP_Expression *head = expression->Head;
  uint32_t result = 1;
  if (ISP_Expression *first = expression->Args) {
    const uint16_t hold = head->Flags;
    if (!(hold & ISP_FlagHoldFirst)) {
      ISP_ReaderFunction reader = (hold & ISP_FlagBuiltIn) && !first->Next ? ISP_Readers[head->SymbolId] : nullptr;
      if (reader && ISP_IsUserSymbol(first) && ISP_SymbolIdTable[head->SymbolId].Kind == ISP_KindCall) {
        const uint32_t read = ISP_ReadArgument(expression, first, reader, context);
        if (read != ISP_ReadNot) return read;
      } else if ((hold & ISP_FlagBuiltIn) && head->SymbolId == ISP_IdApply && first->Next &&
                 ISP_ReadApply(expression, context)) {
        return 1;
      }
      result = ISP_EvaluateDef(first, context, depth);
    }
    if (!(hold & ISP_FlagHoldRest))
      for (ISP_Expression *arg = first->Next; arg; arg = arg->Next)
        if (!ISP_EvaluateDef(arg, context, depth)) return 0;
  }

  return ISP_RunGoverning(expression, context, depth, result);
}

void ISP_ReportEvaluationError(const ISP_Expression *expression) { ISP_ReportErrorAt(expression); }

uint32_t ISP_Evaluate(ISP_Expression *expression, OBJSYS_ObjectIdClass *context) {
  if (expression) ISP_EvaluateDef(expression, context, 0);
  return 1;
}

void ISP_MoveResult(ISP_Expression *call, ISP_Expression *value) {
  // A built-in record is shared; any other node is marked static for the release below, which
  // then leaves it and everything below it alone wherever it stands in the call.
  const uint32_t shared = ISP_IsStatic(value) || ISP_IsBuiltInRecord(value);
  const uint16_t flags = (uint16_t)(value->Flags & ~ISP_FlagStatic);
  if (!shared) value->Flags |= ISP_FlagStatic;
  if (ISP_OwnsData(call)) {
    ISP_CountBudgetBytes(-(int64_t)call->Length);
    MEM_FreeMem(&call->Data);
  }
  if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
  ISP_FreeFullExpressionDefine(call->Args);
  call->Flags = flags;
  call->SymbolId = value->SymbolId;
  call->Length = value->Length;
  call->Data = value->Data;
  call->Real = value->Real;
  call->Head = value->Head;
  call->Args = value->Args;
  if (!shared) ISP_RemoveExpressionDefine(value);
}

uint32_t ISP_GetRecursionLimit() { return __atomic_load_n(&ISP_RecursionLimit, __ATOMIC_RELAXED); }

uint32_t ISP_RecursionLimitDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Recursion limit of ").AddUnsigned(ISP_GetRecursionLimit()).AddString(" exceeded\n");
  return ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_Administrator, text.GetData());
}

uint32_t ISP_NoDefinitionsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Evaluation context holds no definitions.\n");
  return ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
}

ISP_ReaderFunction ISP_SetReader(uint8_t symbolId, ISP_ReaderFunction reader) {
  const ISP_ReaderFunction before = ISP_Readers[symbolId];
  ISP_Readers[symbolId] = reader;
  return before;
}
