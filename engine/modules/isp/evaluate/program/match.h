// Pattern matching, bindings and their substitution, rule application, pure-function application and the element match
// of the list operations.
#pragma once
#include <cstdint>

#include "modules/isp/evaluate/equality/equality.h"  // ISP_SameExpression, the identity the matcher uses
#include "modules/isp/isp.h"

class MEM_HTableCore;

// A bound run of the subject: its first element and the element after its last (null when the
// run reaches the end of its chain); First == End is the empty run. The run points into the
// subject, nothing is copied, so a binding is valid only while the subject is unchanged.
struct ISP_Binding {
  ISP_Expression *First;
  ISP_Expression *End;
};

// The bindings table: the kernel's hash table keyed by a pattern name with its terminating zero,
// hashed with ISP_StringHash, valued ISP_Binding; 64 buckets, load factors 0.375 and 0.125.
typedef MEM_HTableCore ISP_BindingTable;
// A new empty table; null after a report when memory ran out.
ISP_BindingTable *ISP_CreateBindings();
// Frees every binding and the table; null does nothing.
void ISP_DestroyBindings(ISP_BindingTable *table);
// Unbinds every name (the entries are kept for the names bound next).
void ISP_EmptyBindings(ISP_BindingTable *table);
// The binding of the name (a symbol atom), or null.
const ISP_Binding *ISP_FindBinding(const ISP_BindingTable *table, const ISP_Expression *name);
// Binds a name that is not bound yet. 0 when it is, or when memory ran out.
uint32_t ISP_AddBinding(ISP_BindingTable *table, const ISP_Expression *name, const ISP_Binding &binding);
// Takes the name's binding back; nothing when it has none.
void ISP_RemoveBinding(ISP_BindingTable *table, const ISP_Expression *name);
// 1 when some name is bound.
uint32_t ISP_HasBindings(const ISP_BindingTable *table);

// A choice point of the search: the run that a sequence construct (BlankSequence,
// BlankNullSequence, Repeated, RepeatedNull) took, and the construct that claimed the record
// (null: free). The claimed records form a prefix of the choice stack.
struct ISP_ChoiceRecord {
  ISP_Expression *First;
  ISP_Expression *End;
  const ISP_Expression *Owner;
};

// The choice stack holds at most this many records; a pattern that needs more choice points in
// one attempt makes the match fail with a message.
enum : uint32_t { ISP_ChoiceLimit = 1024 };

// The state of one top-level match. The caller sets it up with the context in which conditions
// and pattern tests are evaluated (one level below depth), and an empty bindings table that it
// owns; the choice stack lives on the heap and is freed with the state.
struct ISP_MatchState {
  OBJSYS_ObjectIdClass *Context;
  ISP_BindingTable *Bindings;
  ISP_ChoiceRecord *Choices;  // grown as records are claimed, up to ISP_ChoiceLimit; null while none is
  uint32_t Capacity;          // records allocated
  uint32_t ChoiceCount;       // the index of the next record to visit in the current attempt
  uint32_t Depth;
  uint32_t Failed;  // set when the search cannot go on (choice stack full, memory): no further attempt
  // Names bound by the search of one repetition, so that its restarts can take them back.
  const ISP_Expression **Added;
  uint32_t AddedCount;
  uint32_t AddedCapacity;
  uint32_t Logging;

  ISP_MatchState(OBJSYS_ObjectIdClass *context, ISP_BindingTable *bindings, uint32_t depth);
  ~ISP_MatchState();
  ISP_MatchState(const ISP_MatchState &) = delete;
  ISP_MatchState &operator=(const ISP_MatchState &) = delete;
};

// 1 when the subject, alone (its siblings never take part), matches the pattern: attempts are run
// until one succeeds, each restart steering the sequence constructs to their next runs, shortest
// first, the last choice point varying fastest. After a 1 the table holds the bindings of the
// successful attempt. The subject and the pattern are not changed.
uint32_t ISP_MatchExpression(ISP_Expression *subject, const ISP_Expression *pattern, ISP_MatchState *state);
// One attempt of that search with the choice stack as it stands: the caller empties the table and
// sets ChoiceCount to 0 before it, and goes on while ChoiceCount is above 0 after it (and the
// state has not failed). 1 when the attempt matched the whole subject.
uint32_t ISP_MatchAttempt(ISP_Expression *subject, const ISP_Expression *pattern, ISP_MatchState *state);
// The subject alone against the pattern with a fresh table, conditions evaluated in the context.
uint32_t ISP_MatchCase(ISP_Expression *expression, const ISP_Expression *pattern, OBJSYS_ObjectIdClass *context,
                       uint32_t depth = 0);

// Writes the bindings into the expression in *slot, at any depth, heads included: a bound symbol
// becomes fresh copies of its run, spliced in where it stood (an empty run removes it, and the
// slot then holds what followed it). 0 after a report when a head would become a run of other than
// one expression, or when a copy failed; the expression stays a valid tree.
uint32_t ISP_SubstituteBindings(ISP_Expression **slot, const ISP_BindingTable *bindings);
// The same for the expression in *slot and every sibling after it.
uint32_t ISP_SubstituteBindingsList(ISP_Expression **slot, const ISP_BindingTable *bindings);
// The few names of a Function's parameter list, each bound to a run of the call's arguments; no
// name occurs twice. ISP_SubstituteParameters writes them in as ISP_SubstituteBindings does.
enum : uint32_t { ISP_ParameterBindingsMax = 8 };
struct ISP_ParameterBindings {
  uint32_t Count;
  const ISP_Expression *Names[ISP_ParameterBindingsMax];
  ISP_Binding Runs[ISP_ParameterBindingsMax];
};
uint32_t ISP_SubstituteParameters(ISP_Expression **slot, const ISP_ParameterBindings &parameters);
// The tree copied with the parameters written in: the tree that a deep copy followed by
// ISP_SubstituteParameters would make, made in one walk without writing the source. *copy
// receives it. ISP_CopyMade; ISP_CopyFailed after a report (nothing of the copy is left);
// ISP_CopyNotMade, with nothing reported, when the tree holds a shared node that the two steps
// would treat differently, or a head bound to other than one expression (the two steps then
// take it, and report it).
enum : uint32_t { ISP_CopyFailed = 0, ISP_CopyMade = 1, ISP_CopyNotMade = 2 };
uint32_t ISP_CopyWithParameters(const ISP_Expression *tree, const ISP_ParameterBindings &parameters,
                                ISP_Expression **copy);

// One pass of the rules over the expression in *slot, top-down: at each place the rules are tried
// in order and the first that matches replaces it; a place not replaced has its head and
// arguments visited. mode 0: 1 when something was replaced; mode 1 (ReplaceRepeated): 1 when
// something changed. 0 also after a message about a malformed rule list. The slot keeps exactly
// one expression.
uint32_t ISP_ReplaceExpressionByList(ISP_Expression **slot, const ISP_Expression *rules, OBJSYS_ObjectIdClass *context,
                                     uint32_t mode, uint32_t depth = 0);

// The evaluator of Function[..][args]: body form with slots, parameter form with names or a
// pattern; the body is evaluated one level deeper, up to the recursion limit.
uint32_t ISP_EvaluateFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
// A deep copy of the node and its following siblings in which every Slot expression is replaced
// by a copy of what it selects in the call (Slot[0]: the call's head); nested Function
// expressions are copied as they are. Null after a report.
ISP_Expression *ISP_SubstituteSlots(const ISP_Expression *node, const ISP_Expression *call);
