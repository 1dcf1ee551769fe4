// Evaluation of held trees without copying them: numbers, comparisons and assignments of numbers read straight from the tree and the stored values.
#include "modules/isp/evaluate/quick.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/assign/assign.h"
#include "modules/isp/evaluate/equality/equality.h"
#include "modules/isp/evaluate/expressn/expressn.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/evaluate/program/program.h"
#include "modules/isp/evaluate/quick_internal.h"
#include "modules/isp/evaluate/stack.h"

namespace {

// The library's own evaluators of the built-ins that the quick forms compute themselves: a form
// is used only while the built-in is bound to its library evaluator.
struct ISP_LibraryEvaluators {
  ISP_EvaluatorFunction ById[ISP_SymbolIdCount] = {};
  ISP_LibraryEvaluators() {
    for (const uint8_t id : {ISP_IdPlus, ISP_IdTimes, ISP_IdMinus, ISP_IdLess, ISP_IdGreater, ISP_IdLessEqual,
                             ISP_IdGreaterEqual})
      ById[id] = ISP_LibraryArithmetic(id);
    ById[ISP_IdSet] = ISP_EvaluateSet;
    ById[ISP_IdIf] = ISP_EvaluateIf;
    ById[ISP_IdLength] = ISP_EvaluateLength;
    ById[ISP_IdHead] = ISP_EvaluateHead;
    ById[ISP_IdSameQ] = ISP_EvaluateSameQ;
    ById[ISP_IdPart] = ISP_EvaluatePart;
  }
};
// Filled when the module is loaded, from tables that are constant.
const ISP_LibraryEvaluators ISP_Library;
}  // namespace

namespace {
inline __attribute__((always_inline)) uint32_t ISP_BoundToLibrary(uint8_t id) {
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[id];
  return row.Kind == ISP_KindCall && row.Evaluator && row.Evaluator == ISP_Library.ById[id];
}
}  // namespace

uint32_t ISP_IsLibraryBound(uint8_t id) { return ISP_BoundToLibrary(id); }

namespace {

// The stored number of an assignment's target while the assignment holds its context's lock:
// the value's reads of that name take it instead of a look-up of their own, and no other name is
// read meanwhile (that would take a second context's lock inside the first).
struct ISP_QuickHeldPlace {
  const ISP_Expression *Target;
  const ISP_Expression *Value;
};
constinit thread_local const ISP_QuickHeldPlace *ISP_QuickHeld = nullptr;

inline uint32_t ISP_SameName(const ISP_Expression *a, const ISP_Expression *b) {
  return a->Length == b->Length && (a->Data == b->Data || std::memcmp(a->Data, b->Data, a->Length) == 0);
}

// 1 when the tree is made of number atoms, the target's name and free Plus, Times and Minus of
// those: the value of an assignment that reads no name but its own target's.
uint32_t ISP_ReadsOnlyTarget(const ISP_Expression *e, const ISP_Expression *target, uint32_t depth) {
  if (depth >= ISP_QuickDepth || (e->Flags & ISP_FlagUserCode)) return 0;
  if (ISP_IsNumberAtom(e)) return 1;
  if (ISP_IsUserSymbol(e)) return ISP_SameName(e, target);
  if (!ISP_IsFreeCallOf(e, ISP_IdPlus) && !ISP_IsFreeCallOf(e, ISP_IdTimes) && !ISP_IsFreeCallOf(e, ISP_IdMinus))
    return 0;
  for (const ISP_Expression *arg = e->Args; arg; arg = arg->Next)
    if (!ISP_ReadsOnlyTarget(arg, target, depth + 1)) return 0;
  return 1;
}

uint32_t ISP_Quick(const ISP_Expression *e, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                   uint32_t depth);
// A call of a stored Function of numbers, computed from its cached form.
uint32_t ISP_QuickCall(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                       uint32_t depth);
// The evaluation depth of the tree being computed, which calls inside it start from.
constinit thread_local uint32_t ISP_QuickAt = 0;

uint32_t ISP_QuickFold(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                       uint32_t times, uint32_t depth) {
  ISP_QuickAccumulator sum(times);
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    ISP_QuickNumber n;
    if (!ISP_Quick(arg, context, &n, depth)) return 0;
    sum.Add(n);
  }
  sum.Write(number);
  return 1;
}

// Minus of one or two numbers, as its evaluator computes it.
uint32_t ISP_QuickMinus(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                        uint32_t depth) {
  const ISP_Expression *first = call->Args;
  if (!first || (first->Next && first->Next->Next)) return 0;
  ISP_QuickNumber a, b;
  if (!ISP_Quick(first, context, &a, depth)) return 0;
  if (first->Next && !ISP_Quick(first->Next, context, &b, depth)) return 0;
  ISP_QuickDifference(a, first->Next ? &b : nullptr, number);
  return 1;
}

// A user symbol whose definition, found along the chain, is an immediate number atom: the symbol
// would become a copy of it (without the two attributes a copy drops).
uint32_t ISP_QuickSymbol(const char *name, uint32_t keyLength, const OBJSYS_ObjectIdClass *context,
                         ISP_QuickNumber *number) {
  if (!ISP_SymbolsBound()) return 0;
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, name, keyLength, "ISP_EvaluateSymbol", &held, nullptr);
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
                   uint32_t depth);

// Length[x] with x a user symbol whose definition is immediate: the number of arguments of the
// stored value, as its reader answers it.
uint32_t ISP_QuickLength(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number) {
  const ISP_Expression *x = call->Args;
  if (!x || x->Next || !ISP_IsUserSymbol(x) || (x->Flags & ISP_FlagUserCode) || !ISP_SymbolsBound() || !context)
    return 0;
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, x->Data, x->Length, "ISP_EvaluateSymbol", &held, nullptr);
  if (!value) return 0;
  const uint32_t found = !(value->Flags & ISP_FlagDelayed);
  if (found) {
    number->Head = ISP_StaticExpression(ISP_IdInteger);
    number->Flags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned;
    number->SymbolId = 0;
    number->Length = ISP_StoredLength(held, value);
    number->Real = 0.0;
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  return found;
}

// Part[x, i1, ..., ik] with x a user symbol whose definition is immediate and positive Integer
// indices that are quick numbers, when the part is a number atom: a copy of it, as the answer
// from the stored value is.
uint32_t ISP_QuickPart(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                       uint32_t depth) {
  const ISP_Expression *x = call->Args;
  if (!x || !x->Next || !ISP_IsUserSymbol(x) || (x->Flags & ISP_FlagUserCode) || !ISP_SymbolsBound() || !context)
    return 0;
  uint32_t indices[8];
  uint32_t count = 0;
  for (const ISP_Expression *index = x->Next; index; index = index->Next) {
    ISP_QuickNumber n;
    if (count == 8 || !ISP_Quick(index, context, &n, depth) || ISP_QuickIsReal(n) || (int32_t)n.Length <= 0) return 0;
    indices[count++] = n.Length;
  }
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, x->Data, x->Length, "ISP_LEvaluateSymbol", &held, nullptr);
  if (!value) return 0;
  const ISP_Expression *node = (value->Flags & ISP_FlagDelayed) ? nullptr : value;
  for (uint32_t i = 0; node && i < count; i++) node = ISP_StoredPart(held, node, indices[i]);
  const uint32_t found = node && ISP_IsNumberAtom(node);
  if (found) ISP_TakeNumber(node, number);
  ISP_LeaveContext(held, "ISP_LEvaluateSymbol");
  return found;
}

uint32_t ISP_Quick(const ISP_Expression *e, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                   uint32_t depth) {
  if (depth >= ISP_QuickDepth || (e->Flags & ISP_FlagUserCode)) return 0;
  if (ISP_IsNumberAtom(e)) {
    ISP_TakeNumber(e, number);
    return 1;
  }
  if (ISP_IsUserSymbol(e)) {
    if (const ISP_QuickHeldPlace *held = ISP_QuickHeld) {
      // Read as ISP_QuickSymbol reads the stored value, which the held place is.
      const ISP_Expression *value = held->Value;
      if (!ISP_SameName(e, held->Target) || !ISP_SymbolsBound() || (value->Flags & ISP_FlagDelayed) ||
          !ISP_IsNumberAtom(value))
        return 0;
      ISP_TakeNumber(value, number);
      number->Flags &= (uint16_t) ~(ISP_FlagProtected | ISP_FlagLocked);
      return 1;
    }
    return context && ISP_QuickSymbol(e->Data, e->Length, context, number);
  }
  if (ISP_IsFreeCallOf(e, ISP_IdPlus)) return ISP_QuickFold(e, context, number, 0, depth + 1);
  if (ISP_IsFreeCallOf(e, ISP_IdTimes)) return ISP_QuickFold(e, context, number, 1, depth + 1);
  if (ISP_IsFreeCallOf(e, ISP_IdMinus)) return ISP_QuickMinus(e, context, number, depth + 1);
  // Length and Part of stored values read another name's definition: not while a place is held.
  if (!ISP_QuickHeld && ISP_IsHoldingCallOf(e, ISP_IdLength, 0)) return ISP_QuickLength(e, context, number);
  if (!ISP_QuickHeld && ISP_IsHoldingCallOf(e, ISP_IdPart, ISP_FlagHoldFirst))
    return ISP_QuickPart(e, context, number, depth + 1);
  if (!ISP_QuickHeld && !(e->Flags & ISP_FlagBuiltIn) && !e->Data && e->Args && e->Head && ISP_IsUserSymbol(e->Head) &&
      !(e->Head->Flags & ISP_FlagUserCode))
    return ISP_QuickCall(e, context, number, depth + 1);
  return 0;
}

}  // namespace

uint32_t ISP_QuickNumberOf(const ISP_Expression *tree, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                           uint32_t depth) {
  ISP_QuickAt = depth;
  return ISP_QuickAllowed() && ISP_Quick(tree, context, number, 0);
}

uint32_t ISP_QuickCondition(const ISP_Expression *condition, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                            uint32_t *isTrue) {
  if (!ISP_QuickAllowed()) return 0;
  ISP_QuickAt = depth;
  const uint8_t id = ISP_QuickRelationOf(condition);
  if (!id) return 0;
  const ISP_Expression *first = condition->Args;
  if (!first || !first->Next || first->Next->Next) return 0;
  ISP_QuickNumber a, b;
  if (!ISP_Quick(first, context, &a, 1) || !ISP_Quick(first->Next, context, &b, 1)) return 0;
  *isTrue = ISP_QuickRelation(id, a, b);
  return 1;
}

namespace {

// ISP_QuickStep; with found, the step's value reads no name but its target's and found is the
// target's stored value, which the caller holds for a change: the step takes no look-up of its own.
uint32_t ISP_QuickStepOf(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                         ISP_QuickNumber *given, ISP_Expression *found) {
  if (!ISP_QuickAllowed() || !context || (step->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) || step->Data) return 0;
  ISP_QuickAt = depth;
  // Set holds its target and evaluates its value.
  const ISP_Expression *head = step->Head;
  if (!head || !(head->Flags & ISP_FlagBuiltIn) || head->SymbolId != ISP_IdSet || head->Args ||
      (head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) != ISP_FlagHoldFirst ||
      !ISP_IsLibraryBound(ISP_IdSet))
    return 0;
  const ISP_Expression *target = step->Args;
  const ISP_Expression *value = target ? target->Next : nullptr;
  if (!value || value->Next || !ISP_IsUserSymbol(target) || (target->Flags & ISP_FlagUserCode)) return 0;
  // A value that reads no name but the target's (k = k + 1) is computed while the place is held,
  // with one look-up for the read and the write; any other is computed first.
  const uint32_t readsOnlyTarget = found || ISP_ReadsOnlyTarget(value, target, 1);
  ISP_QuickNumber number;
  if (!readsOnlyTarget && !ISP_Quick(value, context, &number, 1)) return 0;
  // The place is the stored value where the chain of contexts holds the name; a name defined
  // nowhere, a protected one and a value other than a number atom take the assignment's own way.
  ISP_ContextData *held = nullptr;
  ISP_Expression *place =
      found ? found
            : ISP_LookupDefinition(context, target->Data, target->Length, "ISP_LeftEvaluateSymbol", &held, nullptr);
  if (!place) return 0;
  uint32_t done = 0;
  if (!(place->Flags & (ISP_FlagProtected | ISP_FlagBuiltIn)) && ISP_IsNumberAtom(place)) {
    done = 1;
    if (readsOnlyTarget) {
      const ISP_QuickHeldPlace holding = {target, place};
      ISP_QuickHeld = &holding;
      done = ISP_Quick(value, context, &number, 1);
      ISP_QuickHeld = nullptr;
    }
    if (done) ISP_StoreQuickNumber(place, number);
  }
  if (held) ISP_LeaveContext(held, "ISP_LeftEvaluateSymbol");
  if (done && given) *given = number;
  return done;
}

}  // namespace

uint32_t ISP_QuickStep(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                       ISP_QuickNumber *given) {
  return ISP_QuickStepOf(step, context, depth, given, nullptr);
}

uint32_t ISP_QuickStepInHeld(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, ISP_ContextData *held,
                             uint32_t depth, ISP_QuickNumber *value, ISP_Expression **placed) {
  // Set[x, n]: QuickStep checks the rest.
  const ISP_Expression *target = step->Args;
  const ISP_Expression *number = target ? target->Next : nullptr;
  if (!number || number->Next || !ISP_IsUserSymbol(target) || (target->Flags & ISP_FlagUserCode) ||
      !ISP_ReadsOnlyTarget(number, target, 1))
    return 0;
  ISP_Expression *place = ISP_RememberedPlace(context, target->Data, target->Length, held);
  if (!place || !ISP_QuickStepOf(step, context, depth, value, place)) return 0;
  if (placed) *placed = place;
  return 1;
}

uint32_t ISP_QuickStepAtPlace(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                              ISP_Expression *place, ISP_QuickNumber *value) {
  return ISP_QuickStepOf(step, context, depth, value, place);
}

void ISP_WriteQuickNumber(ISP_Expression *node, const ISP_QuickNumber &number) {
  if (ISP_IsNumberAtom(node)) return;
  if (ISP_OwnsData(node)) {
    ISP_CountBudgetBytes(-(int64_t)node->Length);
    MEM_FreeMem(&node->Data);
  }
  if (node->Head && !ISP_IsStatic(node->Head)) ISP_ReleaseExpression(node->Head);
  ISP_FreeFullExpressionDefine(node->Args);
  node->Args = nullptr;
  node->Data = nullptr;
  node->Head = const_cast<ISP_Expression *>(number.Head);
  node->Flags = (uint16_t)(number.Flags & ~ISP_FlagStatic);
  node->SymbolId = number.SymbolId;
  node->Length = number.Length;
  node->Real = number.Real;
}

// The cached forms of stored Functions. A thread compiles a definition Function[{p1, ..., pk},
// body] whose body is made of the quick forms, If and calls of other user symbols into a form of
// its own: parameters resolved to slots, numbers unboxed. The form keeps a print of every node
// of the definition it was made from (each node's address and every field); it is used only
// while the definition, read under its context's lock, still matches the print node for node,
// so that any change of the definition, in place or by a new value, from any thread, sends the
// next call to the tree evaluator and then to a new form. Evaluating a form writes nothing: it
// may give up at any step, and the call is then evaluated the ordinary way from the start.
namespace {

enum : uint8_t {
  ISP_FormNumber,
  ISP_FormParameter,
  ISP_FormSymbol,
  ISP_FormPlus,
  ISP_FormTimes,
  ISP_FormMinus,
  ISP_FormRelation,
  ISP_FormIf,
  ISP_FormCall,
  ISP_FormSameHead  // SameQ[Head[p], R] with p a parameter and R a built-in record
};

struct ISP_CachedForm;

// What a call of a form last found for its function: the function's form as it was made then,
// and the look-up that found the definition, which the call takes again instead of a look-up of
// its own while it holds (forms are the thread's own, and so is what their calls keep).
struct ISP_FormCallee {
  ISP_StampedLookup Lookup;
  ISP_CachedForm *Form = nullptr;
  uint64_t Version = 0;
};

struct ISP_FormNode {
  uint8_t Kind;
  uint8_t Count;  // children, which lie at Nodes[First ...]
  uint8_t Id;     // the built-in's symbol id (relations, If); the parameter's slot
  uint32_t First;
  const ISP_Expression *Record;  // the head record, whose attributes are checked when it runs
  const char *Name;              // symbols and calls: the shared name and its key length
  uint32_t KeyLength;
  ISP_QuickNumber Number;
  mutable ISP_FormCallee Callee;  // calls
};

// A value of a form: a number, or True or False.
struct ISP_FormValue {
  uint32_t IsBoolean;
  uint32_t Boolean;
  ISP_QuickNumber Number;
};

const uint32_t ISP_FormNodesMax = 128;
const uint32_t ISP_FormSlots = 16;

struct ISP_CachedForm {
  const ISP_Expression *Stored = nullptr;  // the definition's root node
  std::vector<ISP_Expression> Print;       // the definition's nodes as they were, in order
  std::vector<const ISP_Expression *> PrintAt;
  std::vector<ISP_FormNode> Nodes;  // Nodes[0] is the body
  uint32_t Parameters = 0;
  uint32_t Usable = 0;   // 0: the definition has no form (only its root was printed)
  uint32_t Busy = 0;     // evaluations of this thread inside the form
  uint64_t Stamp = 0;    // the stamp of the stored value the print was last found to match
  uint64_t Version = 0;  // raised whenever the form is made again
};

struct ISP_FormCache {
  ISP_CachedForm Slots[ISP_FormSlots];
  uint32_t Next = 0;
};
thread_local ISP_FormCache ISP_Forms;
// Raised while a call that gave up is evaluated the ordinary way: no form is tried below it.
constinit thread_local uint32_t ISP_FormsOff = 0;

uint32_t ISP_SameParameterName(const ISP_Expression *p, const ISP_Expression *name) {
  if (p->Data == name->Data) return 1;
  if (ISP_IsSharedName(p->Data) && ISP_IsSharedName(name->Data)) return 0;
  return p->Length == name->Length && std::memcmp(p->Data, name->Data, name->Length) == 0;
}

class ISP_FormCompiler {
 public:
  ISP_FormCompiler(ISP_CachedForm &form, const ISP_Expression *parameters) : Form(form), Parameters(parameters) {}

  // Compiles the node into Form.Nodes[at]; 0 when it is of no form.
  uint32_t Compile(const ISP_Expression *e, uint32_t at) {
    if (Form.Nodes.size() > ISP_FormNodesMax || (e->Flags & ISP_FlagUserCode)) return 0;
    ISP_FormNode node{};
    if (ISP_IsNumberAtom(e)) {
      node.Kind = ISP_FormNumber;
      ISP_TakeNumber(e, &node.Number);
      Form.Nodes[at] = node;
      return 1;
    }
    if (!e->Args && e->Data && ISP_HasHeadId(e, ISP_IdSymbol)) {
      // A parameter wherever its name stands, as the substitution writes it in.
      uint32_t slot = 0;
      for (const ISP_Expression *p = Parameters ? Parameters->Args : nullptr; p; p = p->Next, slot++)
        if (ISP_SameParameterName(p, e)) {
          node.Kind = ISP_FormParameter;
          node.Id = (uint8_t)slot;
          Form.Nodes[at] = node;
          return 1;
        }
      if (!ISP_IsUserSymbol(e) || !ISP_IsSharedName(e->Data) || ISP_IsStatic(e)) return 0;
      node.Kind = ISP_FormSymbol;
      node.Name = e->Data;
      node.KeyLength = e->Length;
      Form.Nodes[at] = node;
      return 1;
    }
    if (ISP_IsStatic(e) || e->Data || (e->Flags & ISP_FlagBuiltIn)) return 0;
    if (!Parameters && ISP_HasHeadId(e, ISP_IdSlot)) {
      // The body form's Slot[1], which the slot copy replaces by the one argument.
      const ISP_Expression *index = e->Args;
      if (!index || index->Next || !ISP_HasHeadId(index, ISP_IdInteger) || (index->Flags & ISP_FlagBuiltIn) ||
          index->Args || ISP_GetInteger(index) != 1)
        return 0;
      node.Kind = ISP_FormParameter;
      node.Id = 0;
      Form.Nodes[at] = node;
      return 1;
    }
    const ISP_Expression *head = e->Head;
    uint32_t count = 0;
    for (const ISP_Expression *arg = e->Args; arg; arg = arg->Next) {
      if (ISP_IsStatic(arg) || ++count > 8) return 0;
    }
    if (head && ISP_IsBuiltInRecord(head) && ISP_IsLibraryBound(head->SymbolId) && head->SymbolId == ISP_IdSameQ)
      return count == 2 && CompileSameHead(e, head, at);
    if (head && ISP_IsBuiltInRecord(head) && ISP_IsLibraryBound(head->SymbolId)) {
      node.Record = head;
      node.Id = head->SymbolId;
      switch (head->SymbolId) {
        case ISP_IdPlus:
          node.Kind = ISP_FormPlus;
          break;
        case ISP_IdTimes:
          node.Kind = ISP_FormTimes;
          break;
        case ISP_IdMinus:
          if (count < 1 || count > 2) return 0;
          node.Kind = ISP_FormMinus;
          break;
        case ISP_IdLess:
        case ISP_IdGreater:
        case ISP_IdLessEqual:
        case ISP_IdGreaterEqual:
          if (count != 2) return 0;
          node.Kind = ISP_FormRelation;
          break;
        case ISP_IdIf:
          if (count < 2 || count > 4) return 0;
          node.Kind = ISP_FormIf;
          break;
        default:
          return 0;
      }
    } else if (head && ISP_IsUserSymbol(head) && ISP_IsSharedName(head->Data) && !ISP_IsStatic(head) &&
               !(head->Flags & ISP_FlagUserCode) && count >= 1) {
      for (const ISP_Expression *p = Parameters ? Parameters->Args : nullptr; p; p = p->Next)
        if (ISP_SameParameterName(p, head)) return 0;
      node.Kind = ISP_FormCall;
      node.Name = head->Data;
      node.KeyLength = head->Length;
    } else {
      return 0;
    }
    // Children are compiled after their slots are laid out, so that a node's children lie together.
    const uint32_t first = (uint32_t)Form.Nodes.size();
    node.Count = (uint8_t)count;
    node.First = first;
    Form.Nodes.resize(first + count);
    Form.Nodes[at] = node;
    uint32_t i = 0;
    for (const ISP_Expression *arg = e->Args; arg; arg = arg->Next, i++)
      if (!Compile(arg, first + i)) return 0;
    return 1;
  }

 private:
  // The slot of a parameter reference (a parameter's name, or the body form's Slot[1]); -1 for
  // any other node.
  int32_t ParameterSlot(const ISP_Expression *e) const {
    if (e->Flags & (ISP_FlagUserCode | ISP_FlagBuiltIn)) return -1;
    if (!e->Args && e->Data && ISP_HasHeadId(e, ISP_IdSymbol)) {
      int32_t slot = 0;
      for (const ISP_Expression *p = Parameters ? Parameters->Args : nullptr; p; p = p->Next, slot++)
        if (ISP_SameParameterName(p, e)) return slot;
      return -1;
    }
    if (!Parameters && !e->Data && ISP_HasHeadId(e, ISP_IdSlot)) {
      const ISP_Expression *index = e->Args;
      if (index && !index->Next && ISP_HasHeadId(index, ISP_IdInteger) && !(index->Flags & ISP_FlagBuiltIn) &&
          !index->Args && ISP_GetInteger(index) == 1)
        return 0;
    }
    return -1;
  }

  // SameQ[Head[p], R] or SameQ[R, Head[p]]: p a parameter (a number when the form runs, whose
  // head is the record Integer or Real), R a built-in record that evaluates to itself. SameQ
  // compares two symbols by their names.
  uint32_t CompileSameHead(const ISP_Expression *e, const ISP_Expression *sameQ, uint32_t at) {
    const ISP_Expression *a = e->Args, *b = a->Next;
    for (int pass = 0; pass < 2; pass++, std::swap(a, b)) {
      const ISP_Expression *headRecord = a->Head;
      if ((a->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) || a->Data || ISP_IsStatic(a) || !headRecord ||
          !ISP_IsBuiltInRecord(headRecord) || headRecord->SymbolId != ISP_IdHead || !a->Args || a->Args->Next ||
          !ISP_IsLibraryBound(ISP_IdHead))
        continue;
      const int32_t slot = ParameterSlot(a->Args);
      if (slot < 0) continue;
      if (!(b->Flags & ISP_FlagBuiltIn) || b->Args || !b->Data || (b->Flags & ISP_FlagUserCode) ||
          !ISP_HasHeadId(b, ISP_IdSymbol))
        continue;
      const ISP_BuiltinEntry &row = ISP_SymbolIdTable[b->SymbolId];
      if (row.Kind == 0 && row.Evaluator) continue;  // a record that evaluates to something else
      ISP_FormNode node{};
      node.Kind = ISP_FormSameHead;
      node.Id = (uint8_t)slot;
      node.Record = sameQ;
      node.Name = b->Data;
      node.Number.Head = headRecord;
      Form.Nodes[at] = node;
      return 1;
    }
    return 0;
  }

  ISP_CachedForm &Form;
  const ISP_Expression *Parameters;
};

// Prints the definition's nodes in order, each before those it links to; 0 when it has more
// than a form may hold. Shared nodes (records) are not printed: their address is in their
// parent's print.
uint32_t ISP_PrintDefinition(ISP_CachedForm &form, const ISP_Expression *root) {
  form.Print.clear();
  form.PrintAt.clear();
  std::vector<const ISP_Expression *> pending{root};
  while (!pending.empty()) {
    const ISP_Expression *node = pending.back();
    pending.pop_back();
    if (ISP_IsStatic(node) || ISP_IsBuiltInRecord(node)) continue;
    if (form.Print.size() >= 2 * ISP_FormNodesMax) return 0;
    form.Print.push_back(*node);
    form.PrintAt.push_back(node);
    // Taken head first, then the arguments in order: each after the node that links to it.
    const size_t mark = pending.size();
    for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) pending.push_back(arg);
    std::reverse(pending.begin() + (std::ptrdiff_t)mark, pending.end());
    if (node->Head) pending.push_back(node->Head);
  }
  return 1;
}

// 1 while the definition is the one printed. The caller holds its context's lock; a node is
// read only once the node that links to it has been found unchanged, so that only nodes of the
// definition as it now stands are read.
uint32_t ISP_MatchesPrint(const ISP_CachedForm &form) {
  const size_t count = form.Usable ? form.Print.size() : 1;
  for (size_t i = 0; i < count; i++)
    if (std::memcmp(form.PrintAt[i], &form.Print[i], sizeof(ISP_Expression)) != 0) return 0;
  return 1;
}

// Makes the form of the definition: Usable when it is an immediate Function of plain distinct
// names whose body compiles.
void ISP_MakeForm(ISP_CachedForm &form, const ISP_Expression *function) {
  form.Stored = function;
  form.Usable = 0;
  form.Version++;
  form.Nodes.clear();
  form.Parameters = 0;
  const ISP_Expression *head = function->Head;
  const ISP_Expression *parameters = function->Args;
  const ISP_Expression *body = parameters ? parameters->Next : nullptr;
  uint32_t fits = !(function->Flags & (ISP_FlagDelayed | ISP_FlagBuiltIn | ISP_FlagUserCode | ISP_FlagHoldFirst |
                                       ISP_FlagHoldRest)) &&
                  !function->Data && head && ISP_IsBuiltInRecord(head) && head->SymbolId == ISP_IdFunction &&
                  !(head->Flags & ISP_FlagUserCode) && body && !body->Next && ISP_HasHeadId(parameters, ISP_IdList) &&
                  !(parameters->Flags & ISP_FlagBuiltIn) && !ISP_IsStatic(parameters);
  uint32_t count = 0;
  for (const ISP_Expression *p = fits ? parameters->Args : nullptr; p && fits; p = p->Next, count++) {
    if (count == 8 || !ISP_HasHeadId(p, ISP_IdSymbol) || !p->Data || p->Args) fits = 0;
    for (const ISP_Expression *q = parameters->Args; fits && q != p; q = q->Next)
      if (q->Length == p->Length && std::memcmp(q->Data, p->Data, p->Length) == 0) fits = 0;
  }
  if (fits && count && !ISP_IsStatic(body) && ISP_PrintDefinition(form, function)) {
    form.Parameters = count;
    form.Nodes.resize(1);
    ISP_FormCompiler compiler(form, parameters);
    form.Usable = compiler.Compile(body, 0);
  }
  if (!form.Usable) {
    form.Print.assign(1, *function);
    form.PrintAt.assign(1, function);
    form.Nodes.clear();
  }
}

// The form of the definition for this thread, taken (Busy) for the caller; null when it has
// none or its slot is taken by an evaluation that a changed definition would need. The caller
// holds the definition's lock.
ISP_CachedForm *ISP_TakeForm(const ISP_Expression *function, ISP_ContextData *held) {
  ISP_FormCache &cache = ISP_Forms;
  ISP_CachedForm *found = nullptr;
  for (ISP_CachedForm &slot : cache.Slots)
    if (slot.Stored == function) {
      found = &slot;
      break;
    }
  // A stamp of the stored value that this form's print was found to match says that nothing of
  // the value has changed since: the print need not be compared again.
  const uint64_t stamp = found ? ISP_FindStamp(held, function) : 0;
  if (found && stamp && stamp == found->Stamp) {
  } else if (found && !ISP_MatchesPrint(*found)) {
    if (found->Busy) return nullptr;
    ISP_MakeForm(*found, function);
    found->Stamp = ISP_MakeStamp(held, function);
  } else if (found) {
    found->Stamp = stamp ? stamp : ISP_MakeStamp(held, function);
  } else if (!found) {
    for (uint32_t tries = 0; tries < ISP_FormSlots && !found; tries++) {
      ISP_CachedForm &slot = cache.Slots[cache.Next];
      cache.Next = (cache.Next + 1) % ISP_FormSlots;
      if (!slot.Busy) found = &slot;
    }
    if (!found) return nullptr;
    ISP_MakeForm(*found, function);
    const uint64_t existing = ISP_FindStamp(held, function);
    found->Stamp = existing ? existing : ISP_MakeStamp(held, function);
  }
  if (!found->Usable) return nullptr;
  found->Busy++;
  return found;
}

// How a form's evaluation ended.
enum : uint32_t { ISP_FormGaveUp = 0, ISP_FormDone = 1, ISP_FormNone = 2 };

uint32_t ISP_CallForm(const char *name, uint32_t keyLength, const ISP_QuickNumber *arguments, uint32_t count,
                      const OBJSYS_ObjectIdClass *context, uint32_t depth, ISP_FormValue *value,
                      ISP_FormCallee *callee);

// The attributes of the head record are those the form was made for.
inline uint32_t ISP_RecordHolds(const ISP_FormNode &node, uint16_t hold) {
  return (node.Record->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) == hold &&
         ISP_BoundToLibrary(node.Id);
}

uint32_t ISP_Run(const ISP_CachedForm &form, uint32_t at, const ISP_QuickNumber *slots,
                 const OBJSYS_ObjectIdClass *context, uint32_t depth, ISP_FormValue *value);

// The number that the node gives: a number or a parameter read where it stands, any other node
// computed into *scratch. Null when the node gives up or gives True or False.
inline __attribute__((always_inline)) const ISP_QuickNumber *ISP_RunNumber(const ISP_CachedForm &form, uint32_t at,
                                                                           const ISP_QuickNumber *slots,
                                                                           const OBJSYS_ObjectIdClass *context,
                                                                           uint32_t depth, ISP_FormValue *scratch) {
  const ISP_FormNode &node = form.Nodes[at];
  if (node.Kind == ISP_FormParameter) return &slots[node.Id];
  if (node.Kind == ISP_FormNumber) return &node.Number;
  if (!ISP_Run(form, at, slots, context, depth, scratch) || scratch->IsBoolean) return nullptr;
  return &scratch->Number;
}

// A call of another function's form (or the same one's): its arguments, then the call. Out of
// line, so that the room its arguments take is not kept in the frame of every node above.
__attribute__((noinline)) uint32_t ISP_RunCall(const ISP_CachedForm &form, const ISP_FormNode &node,
                                               const ISP_QuickNumber *slots, const OBJSYS_ObjectIdClass *context,
                                               uint32_t depth, ISP_FormValue *value) {
  ISP_QuickNumber arguments[8];
  for (uint32_t i = 0; i < node.Count; i++) {
    ISP_FormValue scratch;
    const ISP_QuickNumber *n = ISP_RunNumber(form, node.First + i, slots, context, depth, &scratch);
    if (!n) return 0;
    arguments[i] = *n;
  }
  return ISP_CallForm(node.Name, node.KeyLength, arguments, node.Count, context, depth, value, &node.Callee) ==
         ISP_FormDone;
}

uint32_t ISP_Run(const ISP_CachedForm &form, uint32_t at, const ISP_QuickNumber *slots,
                 const OBJSYS_ObjectIdClass *context, uint32_t depth, ISP_FormValue *value) {
  const ISP_FormNode &node = form.Nodes[at];
  value->IsBoolean = 0;
  switch (node.Kind) {
    case ISP_FormNumber:
      value->Number = node.Number;
      return 1;
    case ISP_FormParameter:
      value->Number = slots[node.Id];
      return 1;
    case ISP_FormSymbol:
      return ISP_QuickSymbol(node.Name, node.KeyLength, context, &value->Number);
    case ISP_FormPlus:
    case ISP_FormTimes: {
      if (!ISP_RecordHolds(node, 0)) return 0;
      ISP_QuickAccumulator sum(node.Kind == ISP_FormTimes);
      for (uint32_t i = 0; i < node.Count; i++) {
        ISP_FormValue scratch;
        const ISP_QuickNumber *n = ISP_RunNumber(form, node.First + i, slots, context, depth, &scratch);
        if (!n) return 0;
        sum.Add(*n);
      }
      sum.Write(&value->Number);
      return 1;
    }
    case ISP_FormMinus: {
      if (!ISP_RecordHolds(node, 0)) return 0;
      ISP_FormValue scratchA, scratchB;
      const ISP_QuickNumber *a = ISP_RunNumber(form, node.First, slots, context, depth, &scratchA);
      if (!a) return 0;
      const ISP_QuickNumber *b = nullptr;
      if (node.Count == 2 && !(b = ISP_RunNumber(form, node.First + 1, slots, context, depth, &scratchB))) return 0;
      ISP_QuickDifference(*a, b, &value->Number);
      return 1;
    }
    case ISP_FormRelation: {
      if (!ISP_RecordHolds(node, 0)) return 0;
      ISP_FormValue scratchA, scratchB;
      const ISP_QuickNumber *a = ISP_RunNumber(form, node.First, slots, context, depth, &scratchA);
      if (!a) return 0;
      const ISP_QuickNumber *b = ISP_RunNumber(form, node.First + 1, slots, context, depth, &scratchB);
      if (!b) return 0;
      value->IsBoolean = 1;
      value->Boolean = ISP_QuickRelation(node.Id, *a, *b);
      return 1;
    }
    case ISP_FormIf: {
      // The then-branch runs at the If's depth, the other two one level deeper; without the
      // branch the condition chose, the If's value is no number.
      if (!ISP_RecordHolds(node, ISP_FlagHoldRest)) return 0;
      ISP_FormValue condition;
      if (!ISP_Run(form, node.First, slots, context, depth, &condition)) return 0;
      uint32_t branch = condition.IsBoolean ? (condition.Boolean ? 1u : 2u) : 3u;
      if (branch >= node.Count) return 0;
      return ISP_Run(form, node.First + branch, slots, context, branch == 1 ? depth : depth + 1, value);
    }
    case ISP_FormSameHead: {
      // SameQ holds nothing, Head its first argument, as when the form was made.
      if ((node.Record->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) ||
          !ISP_BoundToLibrary(ISP_IdSameQ) ||
          (node.Number.Head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) != ISP_FlagHoldFirst ||
          !ISP_BoundToLibrary(ISP_IdHead))
        return 0;
      const ISP_Expression *numberHead = slots[node.Id].Head;
      value->IsBoolean = 1;
      value->Boolean = numberHead->Data && std::strcmp(numberHead->Data, node.Name) == 0;
      return 1;
    }
    case ISP_FormCall:
      return ISP_RunCall(form, node, slots, context, depth, value);
    default:
      return 0;
  }
}

// The form of the function that the name stands for in the context, taken (Busy) for the
// caller, from a look-up of the definition; null when it has none. A form whose definition still
// holds the stamp that the form was checked against is kept by the call site, with the look-up.
__attribute__((noinline)) ISP_CachedForm *ISP_LookUpForm(const char *name, uint32_t keyLength,
                                                         const OBJSYS_ObjectIdClass *context, ISP_FormCallee *callee) {
  if (callee) callee->Form = nullptr;
  const uint64_t generation = ISP_CurrentGeneration();
  ISP_ContextData *held = nullptr;
  const ISP_Expression *function =
      ISP_LookupDefinitionToRead(context, name, keyLength, "ISP_EvaluateSymbol", &held, nullptr);
  if (!function) return nullptr;
  ISP_CachedForm *form = ISP_TakeForm(function, held);
  if (form && callee && form->Stamp && ISP_FindStamp(held, function) == form->Stamp &&
      ISP_RememberStampedLookup(&callee->Lookup, context, held, function, generation)) {
    callee->Form = form;
    callee->Version = form->Version;
  }
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  return form;
}

uint32_t ISP_CallForm(const char *name, uint32_t keyLength, const ISP_QuickNumber *arguments, uint32_t count,
                      const OBJSYS_ObjectIdClass *context, uint32_t depth, ISP_FormValue *value,
                      ISP_FormCallee *callee) {
  if (depth >= ISP_GetRecursionLimit() || !ISP_StackRoomLeft()) return ISP_FormGaveUp;
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdFunction];
  if (row.Kind != ISP_KindCallOfCall || row.Evaluator != ISP_EvaluateFunction || !ISP_SymbolsBound())
    return ISP_FormNone;
  // What the call site kept, while nothing it depends on has changed; else a look-up.
  ISP_CachedForm *form = callee ? callee->Form : nullptr;
  if (form && form->Version == callee->Version && ISP_StampedLookupHolds(callee->Lookup, context))
    form->Busy++;
  else if (!(form = ISP_LookUpForm(name, keyLength, context, callee)))
    return ISP_FormNone;
  uint32_t done = ISP_FormNone;
  if (form->Parameters == count)
    done = ISP_Run(*form, 0, arguments, context, depth + 1, value) ? ISP_FormDone : ISP_FormGaveUp;
  form->Busy--;
  return done;
}

}  // namespace

namespace {

uint32_t ISP_QuickCall(const ISP_Expression *call, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                       uint32_t depth) {
  if (ISP_FormsOff || !context) return 0;
  ISP_QuickNumber arguments[8];
  uint32_t count = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    if (count == 8 || !ISP_Quick(arg, context, &arguments[count], depth)) return 0;
    count++;
  }
  ISP_FormValue value;
  const ISP_Expression *symbol = call->Head;
  if (ISP_CallForm(symbol->Data, symbol->Length, arguments, count, context, ISP_QuickAt, &value, nullptr) !=
          ISP_FormDone ||
      value.IsBoolean)
    return 0;
  *number = value.Number;
  return 1;
}

}  // namespace

uint32_t ISP_MapWithForm(const ISP_Expression *f, ISP_Expression *list, const OBJSYS_ObjectIdClass *context,
                         uint32_t depth) {
  if (ISP_FormsOff || !ISP_QuickAllowed() || !context || depth >= ISP_GetRecursionLimit()) return 0;
  // The list and its elements: List, whose record evaluates its arguments, of number atoms.
  const ISP_Expression *listHead = list->Head;
  if (!ISP_HasHeadId(list, ISP_IdList) || !ISP_IsBuiltInRecord(listHead) ||
      (listHead->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) ||
      (list->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode)) || list->Data)
    return 0;
  uint32_t count = 0;
  for (const ISP_Expression *e = list->Args; e; e = e->Next, count++)
    if (!ISP_IsNumberAtom(e) || (e->Flags & ISP_FlagUserCode)) return 0;
  if (count < 4) return 0;
  // f is Function[{v}, body] or Function[body], applied by the library's evaluator of Function,
  // whose record holds all its arguments, and evaluated as it stands (no attribute of its own).
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdFunction];
  const ISP_Expression *head = f->Head;
  if (row.Kind != ISP_KindCallOfCall || row.Evaluator != ISP_EvaluateFunction || !ISP_SymbolsBound() ||
      (f->Flags & (ISP_FlagBuiltIn | ISP_FlagUserCode | ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagDelayed)) ||
      f->Data || ISP_IsStatic(f) || !head || !ISP_IsBuiltInRecord(head) || head->SymbolId != ISP_IdFunction ||
      (head->Flags & (ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagUserCode)) !=
          (ISP_FlagHoldFirst | ISP_FlagHoldRest))
    return 0;
  const ISP_Expression *first = f->Args;
  if (!first) return 0;
  const ISP_Expression *parameters = first->Next ? first : nullptr;
  const ISP_Expression *body = parameters ? first->Next : first;
  if (body->Next || ISP_IsStatic(body)) return 0;
  if (parameters) {
    if (!ISP_HasHeadId(parameters, ISP_IdList) || (parameters->Flags & ISP_FlagBuiltIn) || ISP_IsStatic(parameters))
      return 0;
    const ISP_Expression *p = parameters->Args;
    if (!p || p->Next || !ISP_HasHeadId(p, ISP_IdSymbol) || !p->Data || p->Args) return 0;
  }
  ISP_CachedForm form;
  form.Parameters = 1;
  form.Nodes.resize(1);
  ISP_FormCompiler compiler(form, parameters);
  if (!compiler.Compile(body, 0)) return 0;
  // The elements in order, as the evaluation of the mapped list takes them: each becomes its
  // value; where the form gives up, the rest is left to the ordinary way.
  uint32_t done = 0;
  for (ISP_Expression *e = list->Args; e; e = e->Next, done++) {
    ISP_QuickNumber argument;
    ISP_TakeNumber(e, &argument);
    ISP_FormValue value;
    if (!ISP_Run(form, 0, &argument, context, depth + 1, &value)) break;
    if (value.IsBoolean) {
      ISP_WriteBooleanResult(e, value.Boolean);
      continue;
    }
    e->Head = const_cast<ISP_Expression *>(value.Number.Head);
    e->Flags = (uint16_t)(value.Number.Flags & ~ISP_FlagStatic);
    e->SymbolId = value.Number.SymbolId;
    e->Length = value.Number.Length;
    e->Data = nullptr;
    e->Real = value.Number.Real;
  }
  return done;
}

ISP_QuickOffScope::ISP_QuickOffScope() { ISP_FormsOff++; }
ISP_QuickOffScope::~ISP_QuickOffScope() { ISP_FormsOff--; }
uint32_t ISP_CachedFormsOff() { return ISP_FormsOff; }

uint32_t ISP_ApplyCachedForm(ISP_Expression *call, const ISP_Expression *function, ISP_ContextData *held,
                             const OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (ISP_FormsOff || !ISP_QuickAllowed()) return ISP_FormNotApplied;
  ISP_QuickNumber arguments[8];
  uint32_t count = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    if (count == 8 || !ISP_IsNumberAtom(arg)) return ISP_FormNotApplied;
    ISP_TakeNumber(arg, &arguments[count++]);
  }
  ISP_CachedForm *form = ISP_TakeForm(function, held);
  if (!form) return ISP_FormNotApplied;
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  ISP_FormValue value;
  const uint32_t done = form->Parameters == count && ISP_Run(*form, 0, arguments, context, depth + 1, &value);
  form->Busy--;
  if (!done) return ISP_FormAbandoned;
  // The call becomes the body's value, as the result move of the applied copy leaves it.
  if (value.IsBoolean) {
    ISP_WriteBooleanResult(call, value.Boolean);
    return ISP_FormApplied;
  }
  ISP_ReleaseExpression(call->Head);
  ISP_FreeFullExpressionDefine(call->Args);
  call->Args = nullptr;
  call->Head = const_cast<ISP_Expression *>(value.Number.Head);
  call->Flags = (uint16_t)(value.Number.Flags & ~ISP_FlagStatic);
  call->SymbolId = value.Number.SymbolId;
  call->Length = value.Number.Length;
  call->Data = nullptr;
  call->Real = value.Number.Real;
  return ISP_FormApplied;
}

uint32_t ISP_QuickArithmetic(ISP_Expression *call, const OBJSYS_ObjectIdClass *context, uint32_t depth) {
  const uint8_t id = call->Head->SymbolId;
  if ((id != ISP_IdPlus && id != ISP_IdTimes && id != ISP_IdMinus) || !ISP_QuickAllowed()) return 0;
  ISP_QuickAt = depth;
  ISP_QuickNumber number;
  if (!ISP_Quick(call, context, &number, 0)) return 0;
  // The built-ins write their numbers with the result flags.
  if (ISP_QuickIsReal(number))
    ISP_WriteRealResult(call, number.Real);
  else
    ISP_WriteIntegerResult(call, (int32_t)number.Length);
  return 1;
}
