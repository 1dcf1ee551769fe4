// Functional operations on the first level of an expression: Apply, Map, Select, Cases, DeleteCases and Position.
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/quick_internal.h"

namespace {

// The common start: two arguments, the one named must be nonatomic. Nothing changes when it fails.
uint32_t ISP_CheckOperands(const ISP_Expression *call, const char *name, uint32_t nonatomic, const char *atomMessage,
                           const char *function) {
  const ISP_Expression *first = call->Args;
  if (!first || !first->Next) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, function, name, "2");
    return 0;
  }
  if (ISP_IsAtom(nonatomic == 1 ? first : first->Next)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, atomMessage);
    return 0;
  }
  return 1;
}

// Releases the arguments after the second; they take no part.
void ISP_DropSurplus(ISP_Expression *second) {
  if (!second->Next) return;
  ISP_FreeFullExpressionDefine(second->Next);
  second->Next = nullptr;
}

// Gives the call the head of x and x's arguments; x's node goes back to the pool.
void ISP_TakeOverArguments(ISP_Expression *call, ISP_Expression *x) {
  if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
  call->Head = x->Head;
  call->Args = x->Args;
  ISP_RemoveExpressionDefine(x);
}

uint32_t ISP_EvaluateApply(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "Apply", 2, "Apply, Only nonatomic expressions can be applied to.\n", __func__))
    return 0;
  ISP_Expression *f = call->Args;
  ISP_Expression *x = f->Next;
  ISP_DropSurplus(x);
  f->Next = nullptr;
  call->Flags = (uint16_t)(x->Flags & ~ISP_FlagStatic);
  call->SymbolId = x->SymbolId;
  call->Length = x->Length;
  call->Data = x->Data;
  if (!ISP_IsStatic(x->Head)) ISP_ReleaseExpression(x->Head);
  x->Head = f;
  ISP_TakeOverArguments(call, x);
  return ISP_EvaluateDef(call, context, depth);
}

// Map[f, h[a1, ..., an]]: each ai is wrapped in place into f[ai], f copied for all but the last,
// which takes f itself. If a node cannot be had the call stays Map[f, x], x partly mapped.
uint32_t ISP_EvaluateMap(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "Map", 2, "Map, Only nonatomic expressions can be mapped to.\n", __func__)) return 0;
  ISP_Expression *f = call->Args;
  ISP_Expression *x = f->Next;
  if (!x->Args) {
    ISP_MoveResult(call, x);
    return 1;
  }
  ISP_DropSurplus(x);
  // A Function of numbers over numbers: the elements computed from one form of it, in order, as
  // far as the form goes; the rest are wrapped as below. With every element done, f is released
  // as its last copy would have been.
  ISP_Expression **start = &x->Args;
  for (uint32_t done = ISP_MapWithForm(f, x, context, depth); done && *start; done--) start = &(*start)->Next;
  if (!*start) {
    f->Next = nullptr;
    ISP_FreeExpressionDefine(f);
    call->Args = x;
    ISP_TakeOverArguments(call, x);
    return ISP_EvaluateDef(call, context, depth);
  }
  for (ISP_Expression **link = start; *link; link = &(*link)->Next) {
    ISP_Expression *element = *link;
    ISP_Expression *next = element->Next;
    ISP_Expression *head = next ? ISP_DupExpressionDefine(f) : f;
    ISP_Expression *wrapped = head ? ISP_CreateExpression(head) : nullptr;
    if (!wrapped) {
      if (head && head != f) ISP_FreeExpressionDefine(head);
      return 0;
    }
    if (!next) {
      // f moves into the last call: x becomes the call's only argument.
      call->Args = x;
      f->Next = nullptr;
    }
    wrapped->Args = element;
    wrapped->Next = next;
    if (next) element->Next = nullptr;
    *link = wrapped;
  }
  ISP_TakeOverArguments(call, x);
  return ISP_EvaluateDef(call, context, depth);
}

// Select[h[e1, ..., en], crit]: ei stays when crit[ei], evaluated on copies, gives True. A failing
// test fails Select at once: the elements before it are filtered, it and those after it stay.
uint32_t ISP_EvaluateSelect(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "Select", 1, "Select, Nonatomic expression expected as first argument.\n", __func__))
    return 0;
  ISP_Expression *list = call->Args;
  const ISP_Expression *criterion = list->Next;
  for (ISP_Expression **link = &list->Args; *link;) {
    ISP_Expression *element = *link;
    ISP_Expression *head = ISP_DupExpressionDefine(criterion);
    ISP_Expression *test = head ? ISP_CreateExpression(head) : nullptr;
    if (!test) {
      if (head) ISP_FreeExpressionDefine(head);
      return 0;
    }
    if (!(test->Args = ISP_DupExpressionDefine(element))) {
      ISP_FreeExpressionDefine(test);
      return 0;
    }
    const uint32_t evaluated = ISP_EvaluateDef(test, context, depth);
    const uint32_t keep = evaluated && ISP_IsTrue(test);
    ISP_FreeExpressionDefine(test);
    if (!evaluated) return 0;
    if (keep) {
      link = &element->Next;
    } else {
      *link = element->Next;
      ISP_FreeExpressionDefine(element);
    }
  }
  ISP_MoveResult(call, list);
  return 1;
}

// How matching one element ended.
enum : uint32_t { ISP_ElementOther = 0, ISP_ElementMatches = 1, ISP_ElementCutOff = 2 };

// The element alone against the pattern, with fresh bindings in the table the operation keeps.
uint32_t ISP_MatchElement(ISP_Expression *element, const ISP_Expression *pattern, ISP_BindingTable *bindings,
                          OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_EmptyBindings(bindings);
  ISP_MatchState state(context, bindings, depth);
  if (ISP_MatchExpression(element, pattern, &state)) return ISP_ElementMatches;
  return state.Failed ? ISP_ElementCutOff : ISP_ElementOther;
}

// Cases and DeleteCases: the elements that match (or do not), moved into the result. A search cut
// off fails the operation with the elements before it filtered.
uint32_t ISP_Filter(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t keepMatches) {
  ISP_Expression *list = call->Args;
  const ISP_Expression *pattern = list->Next;
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  for (ISP_Expression **link = &list->Args; *link;) {
    ISP_Expression *element = *link;
    const uint32_t outcome = ISP_MatchElement(element, pattern, bindings, context, depth);
    if (outcome == ISP_ElementCutOff) {
      ISP_DestroyBindings(bindings);
      return 0;
    }
    if ((outcome == ISP_ElementMatches) == (keepMatches != 0)) {
      link = &element->Next;
    } else {
      *link = element->Next;
      ISP_FreeExpressionDefine(element);
    }
  }
  ISP_DestroyBindings(bindings);
  ISP_MoveResult(call, list);
  return 1;
}

uint32_t ISP_EvaluateCases(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "Cases", 1, "Cases, Nonatomic expression expected as first argument.\n", __func__))
    return 0;
  return ISP_Filter(call, context, depth, 1);
}

uint32_t ISP_EvaluateDeleteCases(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "DeleteCases", 1, "DeleteCases, Nonatomic expression expected as first argument.\n",
                         __func__))
    return 0;
  return ISP_Filter(call, context, depth, 0);
}

// Position[h[e1, ..., en], pat]: {{i}, ...} for the matching ei, i counted from 1.
uint32_t ISP_EvaluatePosition(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckOperands(call, "Position", 1, "Position, Nonatomic expression expected as first argument.\n", __func__))
    return 0;
  ISP_Expression *list = call->Args;
  const ISP_Expression *pattern = list->Next;
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  ISP_Expression *places = nullptr;
  ISP_Expression **tail = &places;
  int32_t index = 1;
  uint32_t ok = 1;
  for (ISP_Expression *element = list->Args; element && ok; element = element->Next, index++) {
    const uint32_t outcome = ISP_MatchElement(element, pattern, bindings, context, depth);
    if (outcome == ISP_ElementCutOff) ok = 0;
    if (outcome != ISP_ElementMatches) continue;
    ISP_Expression *place = ISP_CreateList();
    if (!place || !(place->Args = ISP_CreateLong(&index))) {
      if (place) ISP_FreeExpressionDefine(place);
      ok = 0;
      continue;
    }
    *tail = place;
    tail = &place->Next;
  }
  ISP_DestroyBindings(bindings);
  if (!ok) {
    ISP_FreeFullExpressionDefine(places);
    return 0;
  }
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), places);
  return 1;
}

// The applied readers, by the symbol id of f.
constinit ISP_ReaderFunction ISP_AppliedReaders[ISP_SymbolIdCount] = {};

const ISP_EvaluatorBinding ISP_FunctionalEvaluators[] = {{ISP_IdApply, ISP_EvaluateApply},
                                                         {ISP_IdMap, ISP_EvaluateMap},
                                                         {ISP_IdSelect, ISP_EvaluateSelect},
                                                         {ISP_IdCases, ISP_EvaluateCases},
                                                         {ISP_IdDeleteCases, ISP_EvaluateDeleteCases},
                                                         {ISP_IdPosition, ISP_EvaluatePosition}};

}  // namespace

ISP_ReaderFunction ISP_SetAppliedReader(uint8_t symbolId, ISP_ReaderFunction reader) {
  const ISP_ReaderFunction before = ISP_AppliedReaders[symbolId];
  ISP_AppliedReaders[symbolId] = reader;
  return before;
}

uint32_t ISP_ReadApply(ISP_Expression *call, OBJSYS_ObjectIdClass *context) {
  const ISP_Expression *head = call->Head;
  const ISP_Expression *f = call->Args;
  const ISP_Expression *x = f->Next;
  if (x->Next || !context || !ISP_QuickAllowed() || !ISP_SymbolsBound() || !ISP_IsUserSymbol(x) ||
      ((head->Flags | x->Flags) & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)))
    return 0;
  const ISP_BuiltinEntry &apply = ISP_SymbolIdTable[ISP_IdApply];
  if (apply.Kind != ISP_KindCall || apply.Evaluator != ISP_EvaluateApply) return 0;
  // f is a built-in record that evaluates to itself, with a reader.
  if (!(f->Flags & ISP_FlagBuiltIn) || (f->Flags & ISP_FlagUserCode) || f->Args || !f->Head ||
      !(f->Head->Flags & ISP_FlagBuiltIn))
    return 0;
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[f->SymbolId];
  const ISP_ReaderFunction reader = ISP_AppliedReaders[f->SymbolId];
  if (!reader || (row.Kind == ISP_KindSymbol && row.Evaluator)) return 0;
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, x->Data, x->Length, "ISP_EvaluateSymbol", &held, nullptr);
  if (!value) return 0;
  // Applying to an atom is reported by Apply itself; a value a user stored is evaluated at the
  // user level, within its budgets.
  uint32_t done = 0;
  if (!(value->Flags & (ISP_FlagDelayed | ISP_FlagUserCode)) && !ISP_IsAtom(value)) {
    ISP_ReaderHeld = held;
    done = reader(call, value);
    ISP_ReaderHeld = nullptr;
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  return done;
}

ISP_BIND_EVALUATORS(ISP_FunctionalEvaluators);
