// Evaluation of held trees without copying them: numbers, comparisons and assignments of numbers computed straight from the tree and the stored values, for the loops that evaluate the same held tree again and again.
#pragma once
#include <cstdint>

#include "modules/isp/evaluate/access.h"
#include "modules/isp/isp.h"
#include "modules/isp/symbolid/symbolid.h"

struct ISP_ContextData;

// 1 when evaluating a copy of the node (with its arguments) leaves it as it is, wherever it is
// evaluated: it is a built-in record or has one as its head, of a kind that no evaluation runs
// (numbers, texts, True, False, lists), and so are its arguments. ISP_IsInert asks it of the node
// and of every node behind it.
inline uint32_t ISP_IsInert(const ISP_Expression *e);
inline uint32_t ISP_IsInertNode(const ISP_Expression *e) {
  const ISP_Expression *record = (e->Flags & ISP_FlagBuiltIn) ? e : e->Head;
  return record && (record->Flags & ISP_FlagBuiltIn) && ISP_SymbolIdTable[record->SymbolId].Kind == ISP_KindNone &&
         ISP_IsInert(e->Args);
}
inline uint32_t ISP_IsInert(const ISP_Expression *e) {
  for (; e; e = e->Next)
    if (!ISP_IsInertNode(e)) return 0;
  return 1;
}

// The quick forms run only where evaluating a copy could do nothing else: at the system level
// with no budget running (no access checks, no marks of stored code, no budgets to count).
inline uint32_t ISP_QuickAllowed() { return ISP_Access.Level <= OBJSYS_LevelSystem && !ISP_Access.Running; }

// A number as the node that evaluation would leave: its head (the Integer or Real record), its
// flags and value fields.
struct ISP_QuickNumber {
  const ISP_Expression *Head;
  uint16_t Flags;
  uint8_t SymbolId;
  uint32_t Length;
  double Real;
};

// 1 with *number what evaluating a copy of the held tree at the depth would give: an Integer or
// Real atom, a user symbol whose immediate definition is such an atom, Plus, Times, Minus of
// those, or a call of a stored Function whose cached form gives a number. 0 when the tree is of
// another form or a symbol holds something else; nothing has happened then.
uint32_t ISP_QuickNumberOf(const ISP_Expression *tree, const OBJSYS_ObjectIdClass *context, ISP_QuickNumber *number,
                           uint32_t depth);

// 1 with *isTrue whether evaluating a copy of the held condition would give True, for Less,
// Greater, LessEqual and GreaterEqual of two quick numbers; 0 as above.
uint32_t ISP_QuickCondition(const ISP_Expression *condition, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                            uint32_t *isTrue);

// 1 when the held step, evaluated with its value dropped, was done here: x = n with x a user
// symbol that holds a number atom where it is defined (not protected) and n a quick number,
// written into the stored atom as the assignment of a copy would write it. 0 as above.
// *value, when given, receives the number the assignment gives (what the step's call becomes).
uint32_t ISP_QuickStep(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                       ISP_QuickNumber *value = nullptr);

// ISP_QuickStep of a step whose value reads no name but its target's, made while the caller holds
// the lock of held, the context's own, where this thread's last look-up of the target found it:
// the step reads and writes the remembered value without a look-up of its own. 0 with nothing
// done for any other step.
// *place, when given, receives the target's stored value that the step changed.
uint32_t ISP_QuickStepInHeld(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, ISP_ContextData *held,
                             uint32_t depth, ISP_QuickNumber *value, ISP_Expression **place = nullptr);
// The same step with place its target's stored value, which the caller holds for a change under
// its context's lock: no look-up is made.
uint32_t ISP_QuickStepAtPlace(const ISP_Expression *step, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                              ISP_Expression *place, ISP_QuickNumber *value);

// Remembered calls f[] of a stored Function whose body is such a step. ISP_RememberStep: after
// ISP_QuickStepInHeld did the body of f's value function, found by the look-up of f's name that
// this thread holds (only to read) in held, the context of the evaluation, with the definitions
// at the generation read before that look-up, and changed place, held's too, the context keeps
// them. ISP_RunRememberedStep: f[] (f the call's head symbol) evaluated in the context at the
// depth of its body, as that call would be, when the context remembers it and nothing that the
// look-ups found may have changed: 1 with *value what the call gives; 0 with nothing done.
void ISP_RememberStep(ISP_ContextData *held, const char *name, uint32_t keyLength, const ISP_Expression *function,
                      ISP_Expression *place, uint64_t generation);
uint32_t ISP_RunRememberedStep(const ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                               ISP_QuickNumber *value);
// The generation of the definitions, as a remembered look-up is checked against.
uint64_t ISP_CurrentGeneration();

// The node becomes the number atom as evaluation would leave it (what it owned is released).
// A number atom is left as it is.
void ISP_WriteQuickNumber(ISP_Expression *node, const ISP_QuickNumber &number);

// f[args] with number atoms as arguments, function f's immediate definition (a Function of
// plain names, checked by the caller) and held the lock of its context: the value computed from
// this thread's cached form of the definition over the quick forms, If and calls of such
// functions, written into the call as the application of a copy would leave it. The depth is the
// call's. ISP_FormApplied and ISP_FormAbandoned (the form gave up on the way; nothing has
// happened, and the caller evaluates the call the ordinary way with forms switched off below it)
// have left the lock; ISP_FormNotApplied (there is no such form) keeps it.
enum : uint32_t { ISP_FormNotApplied = 0, ISP_FormApplied = 1, ISP_FormAbandoned = 2 };
uint32_t ISP_ApplyCachedForm(ISP_Expression *call, const ISP_Expression *function, ISP_ContextData *held,
                             const OBJSYS_ObjectIdClass *context, uint32_t depth);
// Map[f, list]: with f Function[{v}, body] or Function[body] (its slot Slot[1]) whose body compiles
// to a form, and list a List of number atoms, the elements in order become f's value on each,
// computed from one form of f, as the evaluation of the application of a copy of f to each
// would leave it; the depth is Map's. The number of elements done: where the form gives up on an
// element, it and those after it are left as they were, for the caller to map the ordinary way
// (0: nothing changed).
uint32_t ISP_MapWithForm(const ISP_Expression *f, ISP_Expression *list, const OBJSYS_ObjectIdClass *context,
                         uint32_t depth);
// Switches cached forms (and the loop forms) off on this thread for the scope's life.
class ISP_QuickOffScope {
 public:
  ISP_QuickOffScope();
  ~ISP_QuickOffScope();
  ISP_QuickOffScope(const ISP_QuickOffScope &) = delete;
  ISP_QuickOffScope &operator=(const ISP_QuickOffScope &) = delete;
};
// 1 while a scope above has switched them off on this thread.
uint32_t ISP_CachedFormsOff();

// The library's own evaluator of Plus, Times, Minus, Less, Greater, LessEqual or GreaterEqual
// (null for any other id), which the quick forms stand for only while it is the one bound.
ISP_EvaluatorFunction ISP_LibraryArithmetic(uint8_t id);

// A call of Plus, Times or Minus whose arguments are all quick numbers, evaluated in place: 1
// with the call now the number its evaluation gives; 0 with nothing done.
uint32_t ISP_QuickArithmetic(ISP_Expression *call, const OBJSYS_ObjectIdClass *context, uint32_t depth);
