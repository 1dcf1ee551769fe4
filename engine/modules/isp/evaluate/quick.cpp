// Evaluation of held trees without copying them: numbers, comparisons and assignments of numbers read straight from the tree and the stored values.
#include "modules/isp/evaluate/quick.h"

#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Trees nested deeper than this are left to the evaluator.
const uint32_t ISP_QuickDepth = 16;

// The attributes an assignment keeps from the value it replaces (as the assignment's own list).
constexpr uint16_t ISP_KeptAttributes = ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagFlat | ISP_FlagOrderless |
                                        ISP_FlagListable | ISP_FlagProtected | ISP_FlagLocked;

// 1 when the node is a number atom as the evaluator leaves it alone: an Integer or Real head
// record that governs no evaluation of its own, no arguments, no text.
inline uint32_t ISP_IsNumberAtom(const ISP_Expression *e) {
  if (e->Args || e->Data || (e->Flags & ISP_FlagBuiltIn)) return 0;
  const ISP_Expression *head = e->Head;
  if (!head || !(head->Flags & ISP_FlagBuiltIn) || !ISP_IsStatic(head)) return 0;
  if (head->SymbolId != ISP_IdInteger && head->SymbolId != ISP_IdReal) return 0;
  return ISP_SymbolIdTable[head->SymbolId].Kind != ISP_KindCall;
}

inline void ISP_TakeNumber(const ISP_Expression *e, ISP_QuickNumber *number) {
  number->Head = e->Head;
  number->Flags = (uint16_t)(e->Flags & ~ISP_FlagStatic);
  number->SymbolId = e->SymbolId;
  number->Length = e->Length;
  number->Real = e->Real;
}

inline uint32_t ISP_QuickIsReal(const ISP_QuickNumber &n) { return n.Head->SymbolId == ISP_IdReal; }
inline double ISP_QuickValue(const ISP_QuickNumber &n) {
  return ISP_QuickIsReal(n) ? n.Real : (double)(int32_t)n.Length;
}

// A number as a built-in writes it.
inline void ISP_WriteQuickInteger(ISP_QuickNumber *number, int32_t value) {
  number->Head = ISP_StaticExpression(ISP_IdInteger);
  number->Flags = ISP_NumberResultFlags;
  number->SymbolId = 0;
  number->Length = (uint32_t)value;
  number->Real = 0.0;
}
inline void ISP_WriteQuickReal(ISP_QuickNumber *number, double value) {
  number->Head = ISP_StaticExpression(ISP_IdReal);
  number->Flags = ISP_NumberResultFlags;
  number->SymbolId = 0;
  number->Length = 0;
  number->Real = value;
}

// The built-in record with the id as the head of a call that the evaluator would hand to that
// built-in's evaluator with its arguments evaluated: no Hold attribute, not marked as stored code.
inline uint32_t ISP_IsFreeCallOf(const ISP_Expression *call, uint8_t id) {
  if (call->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) return 0;
  if (call->Data) return 0;
  const ISP_Expression *head = call->Head;
  return head && (head->Flags & ISP_FlagBuiltIn) && head->SymbolId == id && !head->Args &&
         !(head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) &&
         ISP_SymbolIdTable[id].Kind == ISP_KindCall;
}

uint32_t ISP_Quick(const ISP_Expression *e, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                   uint32_t depth);

// Plus and Times fold as their evaluator folds: Integers in 32 bits with wrap-around until the
// first Real, then doubles.
uint32_t ISP_QuickFold(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                       uint32_t times, uint32_t depth) {
  uint32_t integer = times ? 1u : 0u;
  double real = 0.0;
  uint32_t realMode = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    ISP_QuickNumber n;
    if (!ISP_Quick(arg, context, &n, depth)) return 0;
    if (!ISP_QuickIsReal(n)) {
      const int32_t value = (int32_t)n.Length;
      if (realMode)
        real = times ? real * (double)value : real + (double)value;
      else
        integer = times ? integer * (uint32_t)value : integer + (uint32_t)value;
    } else {
      if (!realMode) {
        realMode = 1;
        real = (double)(int32_t)integer;
      }
      real = times ? real * n.Real : real + n.Real;
    }
  }
  if (realMode)
    ISP_WriteQuickReal(number, real);
  else
    ISP_WriteQuickInteger(number, (int32_t)integer);
  return 1;
}

// Minus of one or two numbers, as its evaluator computes it.
uint32_t ISP_QuickMinus(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                        uint32_t depth) {
  const ISP_Expression *first = call->Args;
  if (!first || (first->Next && first->Next->Next)) return 0;
  ISP_QuickNumber a;
  if (!ISP_Quick(first, context, &a, depth)) return 0;
  if (!first->Next) {
    if (ISP_QuickIsReal(a))
      ISP_WriteQuickReal(number, 0.0 - a.Real);
    else
      ISP_WriteQuickInteger(number, (int32_t)(0u - a.Length));
    return 1;
  }
  ISP_QuickNumber b;
  if (!ISP_Quick(first->Next, context, &b, depth)) return 0;
  if (ISP_QuickIsReal(a) || ISP_QuickIsReal(b))
    ISP_WriteQuickReal(number, ISP_QuickValue(a) - ISP_QuickValue(b));
  else
    ISP_WriteQuickInteger(number, (int32_t)(a.Length - b.Length));
  return 1;
}

// A user symbol whose definition, found along the chain, is an immediate number atom: the symbol
// would become a copy of it (without the two attributes a copy drops).
uint32_t ISP_QuickSymbol(const ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number) {
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinition(context, symbol->Data, symbol->Length, "ISP_EvaluateSymbol", &held, nullptr);
  if (!value) return 0;
  const uint32_t found = !(value->Flags & ISP_FlagDelayed) && ISP_IsNumberAtom(value);
  if (found) {
    ISP_TakeNumber(value, number);
    number->Flags &= (uint16_t) ~(ISP_FlagProtected | ISP_FlagLocked);
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  return found;
}

uint32_t ISP_Quick(const ISP_Expression *e, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                   uint32_t depth) {
  if (depth >= ISP_QuickDepth || (e->Flags & ISP_FlagUserCode)) return 0;
  if (ISP_IsNumberAtom(e)) {
    ISP_TakeNumber(e, number);
    return 1;
  }
  if (ISP_IsUserSymbol(e)) return context && ISP_QuickSymbol(e, context, number);
  if (ISP_IsFreeCallOf(e, ISP_IdPlus)) return ISP_QuickFold(e, context, number, 0, depth + 1);
  if (ISP_IsFreeCallOf(e, ISP_IdTimes)) return ISP_QuickFold(e, context, number, 1, depth + 1);
  if (ISP_IsFreeCallOf(e, ISP_IdMinus)) return ISP_QuickMinus(e, context, number, depth + 1);
  return 0;
}

// The comparisons as their evaluator decides them: two Integers compared as Integers, else as
// doubles; Greater and GreaterEqual are the negations of LessEqual and Less.
uint32_t ISP_QuickRelation(uint8_t id, const ISP_QuickNumber &a, const ISP_QuickNumber &b) {
  if (!ISP_QuickIsReal(a) && !ISP_QuickIsReal(b)) {
    const int32_t x = (int32_t)a.Length, y = (int32_t)b.Length;
    switch (id) {
      case ISP_IdLess:
        return x < y;
      case ISP_IdGreater:
        return !(x <= y);
      case ISP_IdLessEqual:
        return x <= y;
      default:
        return !(x < y);
    }
  }
  const double x = ISP_QuickValue(a), y = ISP_QuickValue(b);
  switch (id) {
    case ISP_IdLess:
      return x < y;
    case ISP_IdGreater:
      return !(x <= y);
    case ISP_IdLessEqual:
      return x <= y;
    default:
      return !(x < y);
  }
}

}  // namespace

uint32_t ISP_QuickNumberOf(const ISP_Expression *tree, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number) {
  return ISP_QuickAllowed() && ISP_Quick(tree, context, number, 0);
}

uint32_t ISP_QuickCondition(const ISP_Expression *condition, const OBJSYS_ObjectIdClass *context, uint32_t *isTrue) {
  if (!ISP_QuickAllowed()) return 0;
  uint8_t id = 0;
  for (const uint8_t relation : {ISP_IdLess, ISP_IdGreater, ISP_IdLessEqual, ISP_IdGreaterEqual})
    if (ISP_IsFreeCallOf(condition, relation)) id = relation;
  if (!id) return 0;
  const ISP_Expression *first = condition->Args;
  if (!first || !first->Next || first->Next->Next) return 0;
  ISP_QuickNumber a, b;
  if (!ISP_Quick(first, context, &a, 1) || !ISP_Quick(first->Next, context, &b, 1)) return 0;
  *isTrue = ISP_QuickRelation(id, a, b);
  return 1;
}

uint32_t ISP_QuickStep(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context) {
  if (!ISP_QuickAllowed() || !context || (step->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) || step->Data) return 0;
  // Set holds its target and evaluates its value.
  const ISP_Expression *head = step->Head;
  if (!head || !(head->Flags & ISP_FlagBuiltIn) || head->SymbolId != ISP_IdSet || head->Args ||
      (head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) != ISP_FlagHoldFirst ||
      ISP_SymbolIdTable[ISP_IdSet].Kind != ISP_KindCall)
    return 0;
  const ISP_Expression *target = step->Args;
  const ISP_Expression *value = target ? target->Next : nullptr;
  if (!value || value->Next || !ISP_IsUserSymbol(target) || (target->Flags & ISP_FlagUserCode)) return 0;
  ISP_QuickNumber number;
  if (!ISP_Quick(value, context, &number, 1)) return 0;
  // The place is the stored value where the chain of contexts holds the name; a name defined
  // nowhere, a protected one and a value other than a number atom take the assignment's own way.
  ISP_ContextData *held = nullptr;
  ISP_Expression *place =
      ISP_LookupDefinition(context, target->Data, target->Length, "ISP_LeftEvaluateSymbol", &held, nullptr);
  if (!place) return 0;
  const uint16_t before = place->Flags;
  if ((before & (ISP_FlagProtected | ISP_FlagBuiltIn)) || !ISP_IsNumberAtom(place)) {
    ISP_LeaveContext(held, "ISP_LeftEvaluateSymbol");
    return 0;
  }
  place->Head = const_cast<ISP_Expression *>(number.Head);
  place->SymbolId = number.SymbolId;
  place->Length = number.Length;
  place->Real = number.Real;
  place->Flags = (uint16_t)(((number.Flags & ~ISP_FlagStatic) | (before & ISP_KeptAttributes)) & ~ISP_FlagDelayed);
  ISP_LeaveContext(held, "ISP_LeftEvaluateSymbol");
  return 1;
}

uint32_t ISP_IsInertArithmetic(const ISP_Expression *tree) {
  struct Walk {
    static uint32_t Inert(const ISP_Expression *e, uint32_t depth) {
      if (depth >= ISP_QuickDepth || (e->Flags & ISP_FlagUserCode)) return 0;
      if (ISP_IsNumberAtom(e)) return 1;
      const uint32_t minus = ISP_IsFreeCallOf(e, ISP_IdMinus);
      if (!minus && !ISP_IsFreeCallOf(e, ISP_IdPlus) && !ISP_IsFreeCallOf(e, ISP_IdTimes)) return 0;
      uint32_t count = 0;
      for (const ISP_Expression *arg = e->Args; arg; arg = arg->Next, count++)
        if (!Inert(arg, depth + 1)) return 0;
      return !minus || count == 1 || count == 2;
    }
  };
  return Walk::Inert(tree, 0);
}
