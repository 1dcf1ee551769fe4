// What the evaluator's own units share: symbol resolution with its outcomes, object ids read from expressions, and the walk that finds the place a target names.
#pragma once
#include <cstdint>

#include "modules/isp/evaluate/evaluate.h"

// How resolving a symbol ended: done; failed, to be reported with the "Error at" line; failed
// inside a delayed value, which has been reported already.
enum : uint32_t { ISP_SymbolDone = 0, ISP_SymbolFailed = 1, ISP_SymbolFailedReported = 2 };
uint32_t ISP_ResolveSymbol(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);

// f[args] with f a user symbol whose immediate definition is Function[{p1, ..., pk}, body] of k
// distinct plain names and the k arguments quick numbers (numbers, symbols that hold them, sums,
// products and differences of them): the value from the thread's cached form of the definition,
// or else the body copied once from the stored definition with the arguments written in, without
// the copy of the whole Function value that evaluating f makes, and evaluated as the application
// of that copy would be. ISP_StoredNotApplied when the call is of another kind (its arguments
// may have been evaluated, to numbers that evaluate to themselves); ISP_StoredFailed when it
// failed and the "Error at" report of the call is still to be made.
enum : uint32_t { ISP_StoredNotApplied = 0, ISP_StoredDone = 1, ISP_StoredFailed = 2 };
uint32_t ISP_ApplyStoredFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

// A thread's own object reached through a plain thread-local pointer, so that reaching it costs
// no check of a thread-local's initialisation: its owner, a thread-local of its own whose
// initialisation ISP_OwnOnThisThread makes when the object is first made, deletes it when the
// thread ends.
template <class T>
struct ISP_ThreadOwner {
  T *&Owned;
  ~ISP_ThreadOwner() {
    delete Owned;
    Owned = nullptr;
  }
};
template <class T>
inline void ISP_OwnOnThisThread(ISP_ThreadOwner<T> &owner) {
  ISP_ThreadOwner<T> *volatile touched = &owner;
  (void)touched;
}

// Apply[f, x] answered by f's applied reader from x's stored value (see ISP_SetAppliedReader): 1
// with the call's value written; 0 when the call is of another kind or the reader declined
// (nothing has happened).
uint32_t ISP_ReadApply(ISP_Expression *call, OBJSYS_ObjectIdClass *context);

// The node being evaluated whose value the caller drops unread (a step of a CompoundExpression
// but its last, the body of While): an evaluator whose value costs work of its own (PrependTo's
// copy of the whole changed list) may leave such a call as it stands. Set for the one node; the
// scope puts back what was set before.
extern constinit thread_local const ISP_Expression *ISP_UnusedValue;
inline uint32_t ISP_IsValueUnused(const ISP_Expression *call) { return ISP_UnusedValue == call; }
class ISP_UnusedValueScope {
 public:
  ISP_UnusedValueScope() : Outer(ISP_UnusedValue) {}
  ~ISP_UnusedValueScope() { ISP_UnusedValue = Outer; }
  void Mark(const ISP_Expression *node) { ISP_UnusedValue = node; }
  const ISP_Expression *OuterValue() const { return Outer; }
  ISP_UnusedValueScope(const ISP_UnusedValueScope &) = delete;
  ISP_UnusedValueScope &operator=(const ISP_UnusedValueScope &) = delete;

 private:
  const ISP_Expression *Outer;
};

// Member calls remembered per call site: what resolving a user symbol f in a context found when
// f was defined nowhere along the context chain and named a data method of the context object's
// class, kept per thread by f's name and the context. Recall gives a copy of it for f[args]
// evaluated in that context where the quick forms run, while no definition, context or member
// table has changed since and the evaluators of Symbol and of the member's head are the ones it
// was found with; 0 otherwise (nothing has happened). Holds tells whether that is still so (the
// arguments may have changed it); WriteHead makes f the member's head applied to the object, as
// resolving f writes it (1, or 0 when memory is short).
struct ISP_RememberedMember {
  const ISP_Expression *Member;  // the member's value in the class's table
  uint32_t Handle;               // the object's handle
  uint8_t HeadId;                // the symbol id of the member's head
  uint64_t Generation;
  ISP_MemberCall Call;
};
uint32_t ISP_RecallMember(const ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context,
                          ISP_RememberedMember *member);
uint32_t ISP_RememberedMemberHolds(const ISP_RememberedMember &member);
uint32_t ISP_WriteMemberHead(ISP_Expression *symbol, const ISP_RememberedMember &member);

// Reads Object[Integer driver id, Real machine address, Integer handle] into *id.
enum : uint32_t { ISP_ObjectIdRead = 0, ISP_ObjectIdNoObject = 1, ISP_ObjectIdMalformed = 2 };
uint32_t ISP_ExpressionToObjectId(const ISP_Expression *expression, OBJSYS_ObjectIdClass *id);
// 1 when the id names an evaluation context of this machine.
uint32_t ISP_IsLocalContext(const OBJSYS_ObjectIdClass *id);

// Targets: a user symbol, Part[t, i...], Head[t] or Context[o, t], nested. Their index and
// object expressions are evaluated first, in the context each is written in, before any lock is
// taken; the walk then evaluates nothing, so that no definition's lock is held while code runs.
void ISP_PrepareTarget(ISP_Expression *target, const OBJSYS_ObjectIdClass *context, uint32_t depth);

// The two families that walk a target differ in their names, in how they find a symbol and in
// whether a part of an atom is "longer than the depth of the object".
struct ISP_TargetFamily {
  // Finds the symbol's place. Found: 1, *place the stored value, *context the id of the context
  // that holds it, *held that context with its lock held. Not found: 1 with *place null and *key
  // the name (when the family defines new names), or 0. Refused: 0 after a report, no lock held.
  uint32_t (*LocateSymbol)(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key, ISP_ContextData **held);
  const char *PartName;  // names the reports: "LeftPart" or "LPart", and so on
  const char *HeadName;
  const char *ContextName;
  const char *PartFunction;  // the reporting functions
  const char *HeadFunction;
  const char *ContextFunction;
  uint32_t DepthCheck;  // a part of a node without arguments is "longer than depth of object"
};

// Finds the place the target in *place names. 1 with *place the node inside a stored value and
// the lock of *held held (the caller leaves it), or 1 with *place null and *key the name to
// define (no lock held); 0 with no lock held. *context becomes the id of the context the place
// or the new name belongs to.
uint32_t ISP_LocateTarget(const ISP_TargetFamily *family, ISP_Expression **place, OBJSYS_ObjectIdClass *context,
                          char **key, ISP_ContextData **held);
