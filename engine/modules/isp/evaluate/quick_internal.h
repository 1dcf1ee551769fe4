// What the quick forms, the cached forms of stored Functions and the loop forms share: the tests of the trees they run from, numbers as evaluation leaves them, and the arithmetic of the built-ins they stand for.
#pragma once
#include <cstdint>

#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

// Trees nested deeper than this are left to the evaluator.
inline constexpr uint32_t ISP_QuickDepth = 16;

// The attributes an assignment keeps from the value it replaces (as the assignment's own list).
inline constexpr uint16_t ISP_KeptAttributes = ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagFlat |
                                               ISP_FlagOrderless | ISP_FlagListable | ISP_FlagProtected |
                                               ISP_FlagLocked;

// 1 while the built-in with the id is bound to the library's own evaluator, which the quick
// forms stand for (only the built-ins they compute themselves have one).
uint32_t ISP_IsLibraryBound(uint8_t id);
// User symbols are read as the Symbol evaluator reads them.
inline uint32_t ISP_SymbolsBound() { return ISP_SymbolIdTable[ISP_IdSymbol].Evaluator == ISP_EvaluateSymbol; }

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

// The stored number atom of an assignment's target becomes the number, as the assignment of a
// copy writes it: the attributes of the value it replaces stay, the delayed bit goes.
inline void ISP_StoreQuickNumber(ISP_Expression *place, const ISP_QuickNumber &number) {
  const uint16_t before = place->Flags;
  place->Head = const_cast<ISP_Expression *>(number.Head);
  place->SymbolId = number.SymbolId;
  place->Length = number.Length;
  place->Real = number.Real;
  place->Flags = (uint16_t)(((number.Flags & ~ISP_FlagStatic) | (before & ISP_KeptAttributes)) & ~ISP_FlagDelayed);
}

// The built-in record with the id as the head of a call that the evaluator would hand to that
// built-in's evaluator with its arguments evaluated: no Hold attribute, not marked as stored code.
inline uint32_t ISP_IsFreeCallOf(const ISP_Expression *call, uint8_t id) {
  if (call->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) return 0;
  if (call->Data) return 0;
  const ISP_Expression *head = call->Head;
  return head && (head->Flags & ISP_FlagBuiltIn) && head->SymbolId == id && !head->Args &&
         !(head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) && ISP_IsLibraryBound(id);
}

// The call with the built-in record of the id as its head, carrying exactly the hold attributes
// given (Part holds its first argument), bound to its library evaluator.
inline uint32_t ISP_IsHoldingCallOf(const ISP_Expression *call, uint8_t id, uint16_t hold) {
  if (call->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) return 0;
  if (call->Data) return 0;
  const ISP_Expression *head = call->Head;
  return head && (head->Flags & ISP_FlagBuiltIn) && head->SymbolId == id && !head->Args &&
         (head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) == hold && ISP_IsLibraryBound(id);
}

// Plus and Times fold as their evaluator folds: Integers in 32 bits with wrap-around until the
// first Real, then doubles.
struct ISP_QuickAccumulator {
  explicit ISP_QuickAccumulator(uint32_t isTimes) : times(isTimes), integer(isTimes ? 1u : 0u) {}
  void Add(const ISP_QuickNumber &n) {
    if (!ISP_QuickIsReal(n)) {
      const int32_t value = (int32_t)n.Length;
      if (realMode)
        real = times ? real * (double)value : real + (double)value;
      else
        integer = times ? integer * (uint32_t)value : integer + (uint32_t)value;
      return;
    }
    if (!realMode) {
      realMode = 1;
      real = (double)(int32_t)integer;
    }
    real = times ? real * n.Real : real + n.Real;
  }
  void Write(ISP_QuickNumber *number) const {
    if (realMode)
      ISP_WriteQuickReal(number, real);
    else
      ISP_WriteQuickInteger(number, (int32_t)integer);
  }
  uint32_t times;
  uint32_t integer;
  double real = 0.0;
  uint32_t realMode = 0;
};

// Minus of one number (a, with no b) or of two, as its evaluator computes it.
inline void ISP_QuickDifference(const ISP_QuickNumber &a, const ISP_QuickNumber *b, ISP_QuickNumber *number) {
  if (!b) {
    if (ISP_QuickIsReal(a))
      ISP_WriteQuickReal(number, 0.0 - a.Real);
    else
      ISP_WriteQuickInteger(number, (int32_t)(0u - a.Length));
    return;
  }
  if (ISP_QuickIsReal(a) || ISP_QuickIsReal(*b))
    ISP_WriteQuickReal(number, ISP_QuickValue(a) - ISP_QuickValue(*b));
  else
    ISP_WriteQuickInteger(number, (int32_t)(a.Length - b->Length));
}

// One comparison of two values of a kind; Greater and GreaterEqual are the negations of
// LessEqual and Less.
template <class T>
uint32_t ISP_QuickDecide(uint8_t id, T x, T y) {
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

// The comparisons as their evaluator decides them: two Integers compared as Integers, else as
// doubles.
inline uint32_t ISP_QuickRelation(uint8_t id, const ISP_QuickNumber &a, const ISP_QuickNumber &b) {
  if (!ISP_QuickIsReal(a) && !ISP_QuickIsReal(b)) return ISP_QuickDecide(id, (int32_t)a.Length, (int32_t)b.Length);
  return ISP_QuickDecide(id, ISP_QuickValue(a), ISP_QuickValue(b));
}

// The relation among Less, Greater, LessEqual and GreaterEqual that the call is a free call of;
// 0 for any other call.
inline uint8_t ISP_QuickRelationOf(const ISP_Expression *call) {
  for (const uint8_t relation : {ISP_IdLess, ISP_IdGreater, ISP_IdLessEqual, ISP_IdGreaterEqual})
    if (ISP_IsFreeCallOf(call, relation)) return relation;
  return 0;
}
