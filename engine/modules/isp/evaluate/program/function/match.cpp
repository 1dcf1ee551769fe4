// Pattern matching: the search over the choice stack, the pattern constructs, structural identity, substitution of
// bindings, and MatchQ.
#include "modules/isp/evaluate/program/match.h"

#include <cstring>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/stack.h"
#include "modules/isp/isp_internal.h"

ISP_MatchState::ISP_MatchState(OBJSYS_ObjectIdClass *context, ISP_BindingTable *bindings, uint32_t depth)
    : Context(context),
      Bindings(bindings),
      Choices(nullptr),
      Capacity(0),
      ChoiceCount(0),
      Depth(depth),
      Failed(0),
      Added(nullptr),
      AddedCount(0),
      AddedCapacity(0),
      Logging(0) {}

ISP_MatchState::~ISP_MatchState() {
  if (Choices) MEM_FreeMem(&Choices);
  if (Added) MEM_FreeMem(&Added);
}

namespace {

// The run still to match: the next expression to consume, and the element just after the run
// (null when the run ends with its chain). A top-level subject is a run of one, so its siblings
// never take part.
struct ISP_Cursor {
  ISP_Expression *At;
  const ISP_Expression *End;
  uint32_t Empty() const { return !At || At == End; }
};

uint32_t ISP_Match(ISP_Cursor *cursor, const ISP_Expression *pattern, ISP_MatchState *state);

uint32_t ISP_IsSymbolAtom(const ISP_Expression *e) { return !e->Args && e->Data && ISP_HasHeadId(e, ISP_IdSymbol); }

// The atom kind a head stands for (Symbol, String, Integer or Real), or 0.
uint8_t ISP_AtomKind(const ISP_Expression *head) {
  if (!(head->Flags & ISP_FlagBuiltIn)) return 0;
  const uint8_t id = head->SymbolId;
  return id >= ISP_IdSymbol && id <= ISP_IdReal ? id : 0;
}

// Two atoms of one kind, compared inline as the identity test compares them: integers and texts
// by value; Reals by value or by bits, so that a NaN is the same only as a NaN of the same bits.
uint32_t ISP_SameAtomValue(uint8_t kind, const ISP_Expression *a, const ISP_Expression *b) {
  switch (kind) {
    case ISP_IdInteger:
      return a->Length == b->Length;
    case ISP_IdReal: {
      const double x = ISP_GetReal(a), y = ISP_GetReal(b);
      return x == y || std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return std::strcmp(a->Data ? a->Data : "", b->Data ? b->Data : "") == 0;
  }
}

uint32_t ISP_HeadIs(const ISP_Expression *e, const ISP_Expression *head) {
  return e->Head == head || ISP_SameExpression(e->Head, head);
}

// Tests and names bound by the search of one repetition.

uint32_t ISP_LogBinding(ISP_MatchState *state, const ISP_Expression *name) {
  if (state->AddedCount == state->AddedCapacity) {
    const uint32_t capacity = state->AddedCapacity ? state->AddedCapacity * 2 : 16;
    const ISP_Expression **grown = (const ISP_Expression **)MEM_GetMem(capacity * (uint32_t)sizeof(*grown));
    if (!grown) return 0;
    if (state->AddedCount) std::memcpy(grown, state->Added, state->AddedCount * sizeof(*grown));
    if (state->Added) MEM_FreeMem(&state->Added);
    state->Added = grown;
    state->AddedCapacity = capacity;
  }
  state->Added[state->AddedCount++] = name;
  return 1;
}

void ISP_TakeBackBindings(ISP_MatchState *state) {
  for (uint32_t i = 0; i < state->AddedCount; i++) ISP_RemoveBinding(state->Bindings, state->Added[i]);
  state->AddedCount = 0;
}

// Evaluates a condition's test or a pattern test, one level below the match. 1 when it gave True.
uint32_t ISP_TestHolds(ISP_Expression *test, ISP_MatchState *state, const char *name) {
  if (state->Depth >= ISP_GetRecursionLimit()) {
    ISP_ReportRecursionLimit(name);
    state->Failed = 1;
    return 0;
  }
  return ISP_EvaluateDef(test, state->Context, state->Depth + 1) && ISP_IsTrue(test);
}

// The choice protocol. A construct with a choice finds the record at ChoiceCount free (it takes
// its shortest run and claims it), its own with a later one claimed (it takes the run again), or
// its own as the last claimed (it grows the run by one step, or releases the record). A record of
// another construct, or of this one at another place, means that this attempt left the path of
// the last one where an earlier alternative ran out of runs: the construct has no run left.
enum : uint32_t { ISP_ChoiceFresh, ISP_ChoiceReplay, ISP_ChoiceGrow, ISP_ChoiceNone };

uint32_t ISP_ChoiceAction(const ISP_MatchState *state, const ISP_Expression *construct, const ISP_Cursor *cursor) {
  const uint32_t i = state->ChoiceCount;
  if (i >= state->Capacity || !state->Choices[i].Owner) return ISP_ChoiceFresh;
  const ISP_ChoiceRecord &record = state->Choices[i];
  if (record.Owner != construct || record.First != cursor->At) return ISP_ChoiceNone;
  return i + 1 < state->Capacity && state->Choices[i + 1].Owner ? ISP_ChoiceReplay : ISP_ChoiceGrow;
}

void ISP_ReportChoiceLimit(const ISP_Expression *construct) {
  GUI_StringClass text;
  text.AddString(construct->Head->Data ? construct->Head->Data : "Pattern")
      .AddString(", Pattern needs more than ")
      .AddUnsigned(ISP_ChoiceLimit)
      .AddString(" choice points.\n");
  ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
}

// Claims the record at ChoiceCount for the run and frees the one after it, so that it becomes the
// last. The stack grows on the heap up to its limit; past that the search fails.
uint32_t ISP_Claim(ISP_MatchState *state, const ISP_Expression *construct, ISP_Expression *first, ISP_Expression *end) {
  const uint32_t i = state->ChoiceCount;
  if (i >= ISP_ChoiceLimit) {
    ISP_ReportChoiceLimit(construct);
    state->Failed = 1;
    return 0;
  }
  if (i + 1 >= state->Capacity) {
    uint32_t capacity = state->Capacity ? state->Capacity * 2 : 16;
    if (capacity > ISP_ChoiceLimit + 1) capacity = ISP_ChoiceLimit + 1;
    ISP_ChoiceRecord *grown = (ISP_ChoiceRecord *)MEM_GetMem(capacity * (uint32_t)sizeof(ISP_ChoiceRecord));
    if (!grown) {
      state->Failed = 1;
      return 0;
    }
    if (state->Capacity) std::memcpy(grown, state->Choices, state->Capacity * sizeof(ISP_ChoiceRecord));
    std::memset(grown + state->Capacity, 0, (capacity - state->Capacity) * sizeof(ISP_ChoiceRecord));
    if (state->Choices) MEM_FreeMem(&state->Choices);
    state->Choices = grown;
    state->Capacity = capacity;
  }
  state->Choices[i] = {first, end, construct};
  state->Choices[i + 1].Owner = nullptr;
  state->ChoiceCount = i + 1;
  return 1;
}

uint32_t ISP_Replay(ISP_Cursor *cursor, ISP_MatchState *state) {
  cursor->At = state->Choices[state->ChoiceCount++].End;
  return 1;
}

uint32_t ISP_Release(ISP_MatchState *state) {
  state->Choices[state->ChoiceCount].Owner = nullptr;
  return 0;
}

// One more element for the run of the last record, within the cursor's run.
uint32_t ISP_GrowSequence(ISP_Cursor *cursor, const ISP_Expression *head, ISP_MatchState *state) {
  ISP_ChoiceRecord &record = state->Choices[state->ChoiceCount];
  ISP_Expression *next = record.End;
  if (!next || next == cursor->End || (head && !ISP_HeadIs(next, head))) return ISP_Release(state);
  record.End = next->Next;
  return ISP_Replay(cursor, state);
}

// Repetitions. A run that Repeated or RepeatedNull takes is covered by repetitions of p: it is cut
// into consecutive pieces, none empty, each of which p matches exactly, and the cuts are searched
// exhaustively (the first piece shortest first), so that p's own sequence constructs get every
// split. Names that a piece binds stay bound for the pieces after it, which must agree with them.

// The names bound since the log had the size, taken back.
void ISP_TakeBackSince(ISP_MatchState *state, std::vector<const ISP_Expression *> &log, size_t size) {
  while (log.size() > size) {
    ISP_RemoveBinding(state->Bindings, log.back());
    log.pop_back();
  }
}

// p matches exactly the run from first to end, by a search over the choices inside p that never
// mixes with the records of the enclosing search. 1 with the names it bound appended to the log.
uint32_t ISP_MatchPiece(ISP_Expression *first, const ISP_Expression *end, const ISP_Expression *p,
                        ISP_MatchState *state, std::vector<const ISP_Expression *> &log) {
  ISP_MatchState inner(state->Context, state->Bindings, state->Depth);
  inner.Logging = 1;
  for (;;) {
    ISP_Cursor piece = {first, end};
    if (ISP_Match(&piece, p, &inner) && piece.Empty()) {
      log.insert(log.end(), inner.Added, inner.Added + inner.AddedCount);
      return 1;
    }
    ISP_TakeBackBindings(&inner);
    if (inner.Failed) state->Failed = 1;
    if (inner.Failed || !inner.ChoiceCount) return 0;
    inner.ChoiceCount = 0;
  }
}

// 1 when repetitions of p cover the run from first to end exactly; an empty run is covered by no
// repetition, or, when one is needed, by one that matches nothing. The cuts are kept on the heap.
uint32_t ISP_CoverRun(ISP_Expression *first, const ISP_Expression *end, const ISP_Expression *p,
                      ISP_MatchState *state, uint32_t atLeastOne, std::vector<const ISP_Expression *> &log) {
  if (first == end) return atLeastOne ? ISP_MatchPiece(first, end, p, state, log) : 1;
  struct Cut {
    ISP_Expression *Start;  // the piece begins here
    ISP_Expression *Split;  // and ends just before this element (null: the chain's end)
    size_t Logged;          // the log's size before the piece was matched
  };
  std::vector<Cut> cuts{{first, first->Next, log.size()}};
  while (!cuts.empty() && !state->Failed) {
    if (!ISP_CheckBudget()) {
      state->Failed = 1;
      break;
    }
    Cut &cut = cuts.back();
    ISP_TakeBackSince(state, log, cut.Logged);
    if (ISP_MatchPiece(cut.Start, cut.Split, p, state, log)) {
      if (cut.Split == end) return 1;
      ISP_Expression *next = cut.Split;
      cuts.push_back({next, next->Next, log.size()});
      continue;
    }
    // This piece cannot end here: the next longer one, or back to the piece before.
    for (;;) {
      Cut &last = cuts.back();
      if (last.Split != end && last.Split) {
        last.Split = last.Split->Next;
        break;
      }
      ISP_TakeBackSince(state, log, last.Logged);
      cuts.pop_back();
      if (cuts.empty()) break;
    }
  }
  ISP_TakeBackSince(state, log, cuts.empty() ? log.size() : cuts.front().Logged);
  return 0;
}

// Covers the run from first to end and hands the names it bound to the enclosing search.
uint32_t ISP_RepeatRun(ISP_Expression *first, const ISP_Expression *end, const ISP_Expression *p,
                       ISP_MatchState *state, uint32_t atLeastOne) {
  std::vector<const ISP_Expression *> log;
  if (!ISP_CoverRun(first, end, p, state, atLeastOne, log)) return 0;
  if (state->Logging)
    for (const ISP_Expression *name : log)
      if (!ISP_LogBinding(state, name)) state->Failed = 1;
  return !state->Failed;
}

// The first end, from the given one on and within the cursor's run, up to which repetitions of p
// cover the run that starts at first; null with *found 0 when there is none.
ISP_Expression *ISP_NextCoveredEnd(ISP_Expression *first, ISP_Expression *from, const ISP_Cursor *cursor,
                                   const ISP_Expression *p, ISP_MatchState *state, uint32_t atLeastOne,
                                   uint32_t *found) {
  for (ISP_Expression *end = from;; end = end->Next) {
    if (ISP_RepeatRun(first, end, p, state, atLeastOne)) {
      *found = 1;
      return end;
    }
    if (state->Failed || !end || end == cursor->End) break;
  }
  *found = 0;
  return nullptr;
}

uint32_t ISP_MatchRepetitions(ISP_Cursor *cursor, const ISP_Expression *construct, const ISP_Expression *p,
                              ISP_MatchState *state, uint32_t atLeastOne) {
  uint32_t found = 0;
  switch (ISP_ChoiceAction(state, construct, cursor)) {
    case ISP_ChoiceFresh: {
      ISP_Expression *first = cursor->At;
      ISP_Expression *end = ISP_NextCoveredEnd(first, first, cursor, p, state, atLeastOne, &found);
      if (!found || !ISP_Claim(state, construct, first, end)) return 0;
      cursor->At = end;
      return 1;
    }
    case ISP_ChoiceReplay: {
      const ISP_ChoiceRecord &record = state->Choices[state->ChoiceCount];
      if (!ISP_RepeatRun(record.First, record.End, p, state, atLeastOne)) return 0;
      return ISP_Replay(cursor, state);
    }
    case ISP_ChoiceGrow: {
      ISP_ChoiceRecord &record = state->Choices[state->ChoiceCount];
      if (!record.End || record.End == cursor->End) return ISP_Release(state);
      ISP_Expression *end =
          ISP_NextCoveredEnd(record.First, record.End->Next, cursor, p, state, atLeastOne, &found);
      if (!found) return ISP_Release(state);
      record.End = end;
      return ISP_Replay(cursor, state);
    }
    default:
      return 0;
  }
}

// The constructs, each given the cursor, its own node and the state.

uint32_t ISP_MatchBlank(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *) {
  if (cursor->Empty()) return 0;
  ISP_Expression *e = cursor->At;
  cursor->At = e->Next;
  return !construct->Args || ISP_HeadIs(e, construct->Args);
}

uint32_t ISP_MatchBlankSequence(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  if (cursor->Empty()) return 0;
  const ISP_Expression *head = construct->Args;
  switch (ISP_ChoiceAction(state, construct, cursor)) {
    case ISP_ChoiceFresh: {
      ISP_Expression *e = cursor->At;
      if (head && !ISP_HeadIs(e, head)) return 0;
      if (!ISP_Claim(state, construct, e, e->Next)) return 0;
      cursor->At = e->Next;
      return 1;
    }
    case ISP_ChoiceReplay:
      return ISP_Replay(cursor, state);
    case ISP_ChoiceGrow:
      return ISP_GrowSequence(cursor, head, state);
    default:
      return 0;
  }
}

uint32_t ISP_MatchBlankNullSequence(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  switch (ISP_ChoiceAction(state, construct, cursor)) {
    case ISP_ChoiceFresh:
      return ISP_Claim(state, construct, cursor->At, cursor->At);
    case ISP_ChoiceReplay:
      return ISP_Replay(cursor, state);
    case ISP_ChoiceGrow:
      return ISP_GrowSequence(cursor, construct->Args, state);
    default:
      return 0;
  }
}

uint32_t ISP_SameRun(const ISP_Binding *bound, const ISP_Expression *first, const ISP_Expression *end) {
  const ISP_Expression *a = bound->First, *b = first;
  for (;;) {
    const uint32_t aDone = !a || a == bound->End, bDone = !b || b == end;
    if (aDone || bDone) return aDone && bDone;
    if (!ISP_SameExpression(a, b)) return 0;
    a = a->Next;
    b = b->Next;
  }
}

uint32_t ISP_MatchPattern(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  const ISP_Expression *name = construct->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("Pattern", "2");
    return 0;
  }
  if (!ISP_HasHeadId(name, ISP_IdSymbol) || !name->Data) {
    ERR_PushMessage(ERR_Error, ERR_User, "Pattern, First argument must be a symbol");
    return 0;
  }
  const ISP_Expression *p = name->Next;
  if (!p) {
    ISP_WrongNumberOfArguments("Pattern", "2");
    return 0;
  }
  ISP_Expression *first = cursor->At;
  if (!ISP_Match(cursor, p, state)) return 0;
  ISP_Expression *end = cursor->At;
  // A name bound earlier in the attempt must stand for an identical run.
  if (const ISP_Binding *bound = ISP_FindBinding(state->Bindings, name)) return ISP_SameRun(bound, first, end);
  if (!ISP_AddBinding(state->Bindings, name, ISP_Binding{first, end})) return 0;
  if (state->Logging && !ISP_LogBinding(state, name)) state->Failed = 1;
  return !state->Failed;
}

uint32_t ISP_MatchCondition(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  const ISP_Expression *p = construct->Args;
  const ISP_Expression *test = p ? p->Next : nullptr;
  if (!test) {
    ISP_WrongNumberOfArguments("Condition", "2");
    return 0;
  }
  if (!ISP_Match(cursor, p, state)) return 0;
  ISP_Expression *copy = ISP_DupExpressionDefine(test);
  if (!copy) return 0;
  // The test must stay one expression: a name bound to a run of other than one stands for no test.
  uint32_t holds =
      ISP_SubstituteBindings(&copy, state->Bindings) && copy && !copy->Next && ISP_TestHolds(copy, state, "Condition");
  ISP_FreeFullExpressionDefine(copy);
  return holds;
}

uint32_t ISP_MatchPatternTest(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  const ISP_Expression *p = construct->Args;
  const ISP_Expression *f = p ? p->Next : nullptr;
  if (!f) {
    ISP_WrongNumberOfArguments("PatternTest", "2");
    return 0;
  }
  ISP_Expression *start = cursor->At;
  if (!ISP_Match(cursor, p, state)) return 0;
  for (ISP_Expression *x = start; x && x != cursor->At; x = x->Next) {
    ISP_Expression *head = ISP_DupExpressionDefine(f);
    if (!head) return 0;
    ISP_Expression *call = ISP_CreateExpression(head);
    if (!call) {
      ISP_FreeExpressionDefine(head);
      return 0;
    }
    if (!(call->Args = ISP_DupExpressionDefine(x))) {
      ISP_FreeExpressionDefine(call);
      return 0;
    }
    const uint32_t holds = ISP_TestHolds(call, state, "PatternTest");
    ISP_FreeExpressionDefine(call);
    if (!holds) return 0;
  }
  return 1;
}

uint32_t ISP_MatchRepeated(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  if (!construct->Args) {
    ISP_WrongNumberOfArguments("Repeated", "1");
    return 0;
  }
  if (cursor->Empty()) return 0;
  return ISP_MatchRepetitions(cursor, construct, construct->Args, state, 1);
}

uint32_t ISP_MatchRepeatedNull(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  if (!construct->Args) {
    ISP_WrongNumberOfArguments("RepeatedNull", "1");
    return 0;
  }
  return ISP_MatchRepetitions(cursor, construct, construct->Args, state, 0);
}

// The first alternative that matches at the cursor decides; names bound and records claimed by
// the ones that failed stay for the rest of the attempt.
uint32_t ISP_MatchAlternatives(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  const ISP_Cursor start = *cursor;
  for (const ISP_Expression *alternative = construct->Args; alternative; alternative = alternative->Next) {
    if (ISP_Match(cursor, alternative, state)) return 1;
    *cursor = start;
    if (state->Failed) return 0;
  }
  return 0;
}

uint32_t ISP_MatchVerbatim(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *) {
  const ISP_Expression *x = construct->Args;
  if (!x) {
    ISP_WrongNumberOfArguments("Verbatim", "1");
    return 0;
  }
  if (cursor->Empty()) return 0;
  ISP_Expression *e = cursor->At;
  if (e != x && !ISP_SameExpression(e, x)) return 0;
  cursor->At = e->Next;
  return 1;
}

uint32_t ISP_MatchHoldPattern(ISP_Cursor *cursor, const ISP_Expression *construct, ISP_MatchState *state) {
  if (!construct->Args) {
    ISP_WrongNumberOfArguments("HoldPattern", "1");
    return 0;
  }
  return ISP_Match(cursor, construct->Args, state);
}

typedef uint32_t (*ISP_ConstructStep)(ISP_Cursor *, const ISP_Expression *, ISP_MatchState *);

// Indexed by symbol id from Blank on.
const ISP_ConstructStep ISP_ConstructSteps[ISP_IdHoldPattern - ISP_IdBlank + 1] = {
    ISP_MatchBlank,        ISP_MatchBlankSequence, ISP_MatchBlankNullSequence, ISP_MatchPattern,
    ISP_MatchCondition,    ISP_MatchPatternTest,   ISP_MatchRepeated,          ISP_MatchRepeatedNull,
    ISP_MatchAlternatives, ISP_MatchVerbatim,      ISP_MatchHoldPattern};

// Matches the pattern against the run at the cursor and moves the cursor past what it consumed.
// A construct acts as its step says; an atom pattern and a structural pattern consume exactly one
// expression. Recursion follows the nesting of the pattern; argument lists are walked in a loop.
uint32_t ISP_Match(ISP_Cursor *cursor, const ISP_Expression *pattern, ISP_MatchState *state) {
  if (state->Failed) return 0;
  // A pattern nested deeper than the stack holds, or a search past its budget, ends the search.
  if (!ISP_CheckBudget() || !ISP_CheckStack("MatchQ")) {
    state->Failed = 1;
    return 0;
  }
  const ISP_Expression *head = pattern->Head;
  if ((head->Flags & ISP_FlagBuiltIn) && head->SymbolId >= ISP_IdBlank && head->SymbolId <= ISP_IdHoldPattern)
    return ISP_ConstructSteps[head->SymbolId - ISP_IdBlank](cursor, pattern, state);
  if (cursor->Empty()) return 0;
  ISP_Expression *e = cursor->At;
  cursor->At = e->Next;
  if (const uint8_t kind = ISP_AtomKind(head))
    return (e->Head->Flags & ISP_FlagBuiltIn) && e->Head->SymbolId == kind &&
           (e == pattern || ISP_SameAtomValue(kind, pattern, e));
  if (ISP_IsAtom(e)) return 0;
  ISP_Cursor headCursor = {e->Head, e->Head->Next};
  if (!ISP_Match(&headCursor, head, state)) return 0;
  ISP_Cursor args = {e->Args, nullptr};
  for (const ISP_Expression *argument = pattern->Args; argument; argument = argument->Next)
    if (!ISP_Match(&args, argument, state)) return 0;
  return args.Empty();
}

// Substitution.

// Replaces the bound symbol in *slot by fresh copies of its run, the last linked to what followed
// the symbol; *after becomes the slot behind the copies. 0 when a copy failed: the symbol stays.
uint32_t ISP_SpliceRun(ISP_Expression **slot, const ISP_Binding *run, ISP_Expression ***after) {
  ISP_Expression *symbol = *slot;
  // A run of one node that a copy would take whole (a number, a shared name, a built-in record):
  // the symbol's own node becomes that copy.
  if (ISP_Expression *e = run->First; e && e != run->End && e->Next == run->End && !e->Args &&
                                      ISP_IsStatic(e->Head) && !ISP_OwnsData(e) && ISP_IsStatic(symbol->Head) &&
                                      !ISP_OwnsData(symbol)) {
    symbol->SymbolId = e->SymbolId;
    symbol->Spare = ISP_IsStatic(e) || ISP_IsBuiltInRecord(e) ? e->Spare : 0;
    symbol->Flags = (uint16_t)(e->Flags & ~ISP_FlagStatic);
    symbol->Length = e->Length;
    symbol->Data = e->Data;
    symbol->Head = e->Head;
    symbol->Real = e->Real;
    *after = &symbol->Next;
    return 1;
  }
  ISP_Expression *copies = nullptr;
  ISP_Expression **tail = &copies;
  for (ISP_Expression *e = run->First; e && e != run->End; e = e->Next) {
    // A copy that is linked to siblings must be writable.
    ISP_Expression *copy = ISP_IsStatic(e) ? ISP_DynamicExpressionDefine(e) : ISP_DupExpressionDefine(e);
    if (!copy) {
      ISP_FreeFullExpressionDefine(copies);
      return 0;
    }
    *tail = copy;
    tail = &copy->Next;
  }
  if (copies) {
    *tail = symbol->Next;
    *slot = copies;
    *after = tail;
  } else {
    // An empty run removes the symbol: the slot holds what followed it.
    *slot = symbol->Next;
    *after = slot;
  }
  ISP_FreeExpressionDefine(symbol);
  return 1;
}

// Where substitution finds a name's run: the bindings table of a match, or the few names of a
// Function's parameter list.
struct ISP_TableFinder {
  const ISP_BindingTable *Table;
  bool Any() const { return ISP_HasBindings(Table); }
  const ISP_Binding *Find(const ISP_Expression *name) const { return ISP_FindBinding(Table, name); }
};
struct ISP_ParameterFinder {
  const ISP_ParameterBindings *Parameters;
  bool Any() const { return Parameters->Count != 0; }
  const ISP_Binding *Find(const ISP_Expression *name) const {
    // The same names as the table's: the same length and bytes, the terminating zero included.
    // Two shared names are the same name only at the same address.
    const uint32_t shared = ISP_IsSharedName(name->Data);
    for (uint32_t i = 0; i < Parameters->Count; i++) {
      const ISP_Expression *bound = Parameters->Names[i];
      if (bound->Data == name->Data) return &Parameters->Runs[i];
      if (shared && ISP_IsSharedName(bound->Data)) continue;
      if (bound->Length == name->Length && std::memcmp(bound->Data, name->Data, name->Length) == 0)
        return &Parameters->Runs[i];
    }
    return nullptr;
  }
};

template <class Finder>
uint32_t ISP_SubstituteList(ISP_Expression **slot, const Finder &bindings);
template <class Finder>
uint32_t ISP_SubstituteElement(ISP_Expression **slot, const Finder &bindings, ISP_Expression ***after);

// A head must stay one expression: a name bound to an empty run or to several cannot stand there.
template <class Finder>
uint32_t ISP_SubstituteHead(ISP_Expression **slot, const Finder &bindings) {
  ISP_Expression *head = *slot;
  if (ISP_IsSymbolAtom(head)) {
    const ISP_Binding *run = bindings.Find(head);
    if (!run) return 1;
    uint32_t count = 0;
    for (const ISP_Expression *e = run->First; e && e != run->End; e = e->Next) count++;
    if (count != 1) {
      GUI_StringClass text;
      text.AddString("Pattern, A sequence of ").AddUnsigned(count).AddString(" expressions cannot stand as a head.\n");
      ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
      return 0;
    }
    ISP_Expression *copy = ISP_DupExpressionDefine(run->First);
    if (!copy) return 0;
    ISP_FreeExpressionDefine(head);
    *slot = copy;
    return 1;
  }
  if (ISP_IsStatic(head)) return 1;
  if (!ISP_CheckStack("Pattern")) return 0;
  return ISP_SubstituteHead(&head->Head, bindings) && ISP_SubstituteList(&head->Args, bindings);
}

template <class Finder>
uint32_t ISP_SubstituteElement(ISP_Expression **slot, const Finder &bindings, ISP_Expression ***after) {
  ISP_Expression *e = *slot;
  if (ISP_IsSymbolAtom(e)) {
    if (const ISP_Binding *run = bindings.Find(e)) return ISP_SpliceRun(slot, run, after);
    *after = &e->Next;
    return 1;
  }
  *after = &e->Next;
  if (ISP_IsStatic(e)) return 1;
  if (!ISP_CheckStack("Pattern")) return 0;
  return ISP_SubstituteHead(&e->Head, bindings) && ISP_SubstituteList(&e->Args, bindings);
}

template <class Finder>
uint32_t ISP_SubstituteList(ISP_Expression **slot, const Finder &bindings) {
  if (!bindings.Any()) return 1;
  while (*slot) {
    ISP_Expression **after = nullptr;
    if (!ISP_SubstituteElement(slot, bindings, &after)) return 0;
    slot = after;
  }
  return 1;
}

// The one-walk copy with parameters written in. Outcome says why a walk stopped.
struct ISP_ParameterCopy {
  ISP_ParameterFinder Finder;
  uint32_t Outcome = ISP_CopyMade;

  ISP_Expression *Stop(uint32_t outcome) {
    Outcome = outcome;
    return nullptr;
  }

  // A bound name in an argument list becomes copies of its run (a run of one node that a copy
  // would take whole fills a node of its own, as the symbol's node is filled in place), appended
  // at **tail.
  uint32_t Splice(const ISP_Expression *symbol, const ISP_Binding *run, ISP_Expression ***tail) {
    if (const ISP_Expression *e = run->First; e && e != run->End && e->Next == run->End && !e->Args &&
                                              ISP_IsStatic(e->Head) && !ISP_OwnsData(e) &&
                                              ISP_IsStatic(symbol->Head) && !ISP_OwnsData(symbol)) {
      ISP_Expression *node = ISP_NewExpressionDefine();
      if (!node) return 0;
      node->Next = nullptr;
      node->SymbolId = e->SymbolId;
      node->Spare = ISP_IsStatic(e) || ISP_IsBuiltInRecord(e) ? e->Spare : 0;
      node->Flags = (uint16_t)(e->Flags & ~ISP_FlagStatic);
      node->Length = e->Length;
      node->Data = e->Data;
      node->Head = e->Head;
      node->Args = nullptr;
      node->Real = e->Real;
      **tail = node;
      *tail = &node->Next;
      return 1;
    }
    for (const ISP_Expression *e = run->First; e && e != run->End; e = e->Next) {
      ISP_Expression *copy = ISP_IsStatic(e) ? ISP_DynamicExpressionDefine(const_cast<ISP_Expression *>(e))
                                             : ISP_DupExpressionDefine(e);
      if (!copy) return 0;
      **tail = copy;
      *tail = &copy->Next;
    }
    return 1;
  }

  // A node that is neither shared nor a symbol atom: its own copy, then its head and arguments.
  ISP_Expression *Compound(const ISP_Expression *e, const char *function) {
    if (!ISP_CheckStackDefine(__FILE__, (uint16_t)__LINE__, function, "Pattern")) return Stop(ISP_CopyFailed);
    ISP_Expression *copy = ISP_CopyNodeAlone(e);
    if (!copy) return Stop(ISP_CopyFailed);
    if (e->Head && !(copy->Head = Head(e->Head))) {
      ISP_ReleaseExpression(copy);
      return nullptr;
    }
    if (!List(e->Args, &copy->Args)) {
      ISP_ReleaseExpression(copy);
      return nullptr;
    }
    return copy;
  }

  // A head: a bound name must stand for exactly one expression.
  ISP_Expression *Head(const ISP_Expression *head) {
    if (ISP_IsSymbolAtom(head)) {
      const ISP_Binding *run = Finder.Find(head);
      if (!run) return Copy(head);
      if (!run->First || run->First == run->End || run->First->Next != run->End) return Stop(ISP_CopyNotMade);
      return Copy(run->First);
    }
    if (ISP_IsStatic(head)) return const_cast<ISP_Expression *>(head);
    return Compound(head, "ISP_SubstituteHead");
  }

  ISP_Expression *Copy(const ISP_Expression *e) {
    ISP_Expression *copy = ISP_DupExpressionDefine(e);
    return copy ? copy : Stop(ISP_CopyFailed);
  }

  // An argument list, into *first; 0 with the part made so far released.
  uint32_t List(const ISP_Expression *arg, ISP_Expression **first) {
    *first = nullptr;
    ISP_Expression **tail = first;
    for (; arg; arg = arg->Next) {
      const uint32_t symbol = ISP_IsSymbolAtom(arg);
      const ISP_Binding *run = symbol ? Finder.Find(arg) : nullptr;
      if (ISP_IsStatic(arg)) {
        // A shared node ends its chain; one that is bound or has siblings is left to the two steps.
        if (run || arg->Next) return Fail(first, ISP_CopyNotMade);
        *tail = const_cast<ISP_Expression *>(arg);
        return 1;
      }
      if (run) {
        if (!Splice(arg, run, &tail)) return Fail(first, ISP_CopyFailed);
        continue;
      }
      ISP_Expression *copy = symbol ? Copy(arg) : Compound(arg, "ISP_SubstituteElement");
      if (!copy) return Fail(first, Outcome);
      *tail = copy;
      tail = &copy->Next;
    }
    return 1;
  }

  uint32_t Fail(ISP_Expression **first, uint32_t outcome) {
    ISP_FreeFullExpressionDefine(*first);
    *first = nullptr;
    Outcome = outcome;
    return 0;
  }
};

}  // namespace

uint32_t ISP_SubstituteBindingsList(ISP_Expression **slot, const ISP_BindingTable *bindings) {
  return ISP_SubstituteList(slot, ISP_TableFinder{bindings});
}

uint32_t ISP_SubstituteBindings(ISP_Expression **slot, const ISP_BindingTable *bindings) {
  if (!*slot || !ISP_HasBindings(bindings)) return 1;
  ISP_Expression **after = nullptr;
  return ISP_SubstituteElement(slot, ISP_TableFinder{bindings}, &after);
}

uint32_t ISP_SubstituteParameters(ISP_Expression **slot, const ISP_ParameterBindings &parameters) {
  if (!*slot || !parameters.Count) return 1;
  ISP_Expression **after = nullptr;
  return ISP_SubstituteElement(slot, ISP_ParameterFinder{&parameters}, &after);
}

uint32_t ISP_MatchAttempt(ISP_Expression *subject, const ISP_Expression *pattern, ISP_MatchState *state) {
  ISP_Cursor cursor = {subject, subject->Next};
  return ISP_Match(&cursor, pattern, state) && cursor.Empty();
}

uint32_t ISP_MatchExpression(ISP_Expression *subject, const ISP_Expression *pattern, ISP_MatchState *state) {
  for (;;) {
    if (ISP_MatchAttempt(subject, pattern, state)) return 1;
    if (state->Failed || !state->ChoiceCount) return 0;
    ISP_EmptyBindings(state->Bindings);
    state->AddedCount = 0;
    state->ChoiceCount = 0;
  }
}

uint32_t ISP_MatchCase(ISP_Expression *expression, const ISP_Expression *pattern, OBJSYS_ObjectIdClass *context,
                       uint32_t depth) {
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  ISP_MatchState state(context, bindings, depth);
  const uint32_t matched = ISP_MatchExpression(expression, pattern, &state);
  ISP_DestroyBindings(bindings);
  return matched;
}

namespace {

// MatchQ[expr, pattern]: True or False. A search cut off (too many choice points, the recursion
// limit in a test) gives no answer and fails.
uint32_t ISP_EvaluateMatchQ(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *expression = call->Args;
  const ISP_Expression *pattern = expression ? expression->Next : nullptr;
  if (!pattern) {
    ISP_WrongNumberOfArguments("MatchQ", "2");
    return 0;
  }
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  uint32_t matched = 0, failed = 0;
  {
    ISP_MatchState state(context, bindings, depth);
    matched = ISP_MatchExpression(expression, pattern, &state);
    failed = state.Failed;
  }
  ISP_DestroyBindings(bindings);
  if (failed) return 0;
  ISP_WriteBooleanResult(call, matched);
  return 1;
}

const ISP_EvaluatorBinding ISP_MatchEvaluators[] = {{ISP_IdMatchQ, ISP_EvaluateMatchQ}};

}  // namespace

ISP_BIND_EVALUATORS(ISP_MatchEvaluators);

uint32_t ISP_CopyWithParameters(const ISP_Expression *tree, const ISP_ParameterBindings &parameters,
                                ISP_Expression **copy) {
  *copy = nullptr;
  if (!parameters.Count) {
    *copy = ISP_DupExpressionDefine(tree);
    return *copy ? ISP_CopyMade : ISP_CopyFailed;
  }
  // A shared root is left to the two steps.
  if (ISP_IsStatic(tree)) return ISP_CopyNotMade;
  ISP_ParameterCopy walk{ISP_ParameterFinder{&parameters}};
  const ISP_Binding *run = ISP_IsSymbolAtom(tree) ? walk.Finder.Find(tree) : nullptr;
  if (!run) {
    *copy = ISP_IsSymbolAtom(tree) ? walk.Copy(tree) : walk.Compound(tree, "ISP_SubstituteElement");
    return *copy ? ISP_CopyMade : walk.Outcome;
  }
  ISP_Expression *chain = nullptr;
  ISP_Expression **tail = &chain;
  if (!walk.Splice(tree, run, &tail)) {
    ISP_FreeFullExpressionDefine(chain);
    return ISP_CopyFailed;
  }
  // A root bound to a run of other than one node cannot stand as the one body.
  if (!chain || chain->Next) {
    ISP_FreeFullExpressionDefine(chain);
    return ISP_CopyNotMade;
  }
  *copy = chain;
  return ISP_CopyMade;
}
