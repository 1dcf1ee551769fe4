// List built-ins that read and rebuild the element chain of an expression by relinking its nodes: First, Last, Prepend, Append, Insert, Delete, Take, Drop, Reverse and RotateLeft.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/List/relink.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// An index must be an Integer atom.
uint32_t ISP_IsIndex(const ISP_Expression *e) { return ISP_IsInteger(e) && !(e->Flags & ISP_FlagBuiltIn); }

void ISP_ReportIndex(const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Integer expected.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text.GetData());
}

// "<name>, Element #<n> does not exist.\n", naming the index as the caller wrote it.
void ISP_ReportElement(const char *function, const char *name, int32_t n) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Element #").AddInt(n).AddString(" does not exist.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text.GetData());
}

void ISP_ReportNoElements(const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Expression contains no elements.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text.GetData());
}

// Walks steps elements from *link, making each passed node writable, since the caller writes
// the Next of the last one passed. 1 with *link the link after them; 0 when no copy could be had.
uint32_t ISP_WalkWritable(ISP_Expression ***link, int64_t steps) {
  for (int64_t i = 0; i < steps; i++) {
    if (!ISP_WritableAt(*link)) return 0;
    *link = &(**link)->Next;
  }
  return 1;
}

// The node x moves from the call's argument chain, where *from holds it, to the place *into in
// the element chain of the call's first argument.
uint32_t ISP_MoveElement(ISP_Expression **from, ISP_Expression **into) {
  if (!ISP_WritableAt(from)) return 0;
  ISP_Expression *x = *from;
  *from = x->Next;
  x->Next = *into;
  *into = x;
  return 1;
}

uint32_t ISP_EvaluateFirst(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("First", "1");
    return 0;
  }
  if (!call->Args->Args) {
    ISP_ReportNoElements(__func__, "First");
    return 0;
  }
  // The element is taken over, so the expression that holds it must be the call's own.
  if (!ISP_WritableAt(&call->Args)) return 0;
  ISP_MoveResult(call, call->Args->Args);
  return 1;
}

uint32_t ISP_EvaluateLast(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Last", "1");
    return 0;
  }
  if (!call->Args->Args) {
    ISP_ReportNoElements(__func__, "Last");
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  ISP_Expression *last = call->Args->Args;
  while (last->Next) last = last->Next;
  ISP_MoveResult(call, last);
  return 1;
}

// Prepend[e, x]: x moves in front of e's elements; any further argument goes with the call.
uint32_t ISP_EvaluatePrepend(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args || !call->Args->Next) {
    ISP_WrongNumberOfArguments("Prepend", "2");
    return 0;
  }
  if (ISP_IsAtom(call->Args)) {
    ISP_ReportAtom(__func__, "Prepend");
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  ISP_Expression *e = call->Args;
  if (!ISP_MoveElement(&e->Next, &e->Args)) return 0;
  ISP_MoveResult(call, e);
  return 1;
}

// Append[e, x, ...]: every argument after e moves behind e's last element, in order.
uint32_t ISP_EvaluateAppend(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args || !call->Args->Next) {
    ISP_WrongNumberOfArguments("Append", "2");
    return 0;
  }
  if (ISP_IsAtom(call->Args)) {
    ISP_ReportAtom(__func__, "Append");
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  ISP_Expression *e = call->Args;
  ISP_Expression **end = &e->Args;
  while (*end && (*end)->Next) end = &(*end)->Next;
  if (*end && !ISP_WritableAt(end)) return 0;
  if (*end) end = &(*end)->Next;
  // The appended arguments are written too when a later step relinks them: they must be the
  // call's own.
  if (!ISP_WritableChain(&e->Next)) return 0;
  *end = e->Next;
  e->Next = nullptr;
  ISP_MoveResult(call, e);
  return 1;
}

// Insert[e, x, n]: x moves into e's chain so that it stands at position n. A negative n stands
// for n + L; positions 0 and 1 both mean the front.
uint32_t ISP_EvaluateInsert(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *e = call->Args;
  ISP_Expression *x = e ? e->Next : nullptr;
  ISP_Expression *index = x ? x->Next : nullptr;
  if (!index) {
    ISP_WrongNumberOfArguments("Insert", "3");
    return 0;
  }
  if (!ISP_IsIndex(index)) {
    ISP_ReportIndex(__func__, "Insert");
    return 0;
  }
  if (ISP_IsAtom(e)) {
    ISP_ReportAtom(__func__, "Insert");
    return 0;
  }
  const int32_t n = ISP_GetInteger(index);
  const int64_t length = ISP_CountArguments(e);
  const int64_t position = n < 0 ? (int64_t)n + length : (int64_t)n;
  if (position < 0 || position > length + 1) {
    ISP_ReportElement(__func__, "Insert", n);
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  e = call->Args;
  ISP_Expression **at = &e->Args;
  if (!ISP_WalkWritable(&at, position - 1)) return 0;
  if (!ISP_MoveElement(&e->Next, at)) return 0;
  ISP_MoveResult(call, e);
  return 1;
}

// Delete[e, n]: e without its element at position n. A negative n stands for n + L, so the last
// element is never reached through one.
uint32_t ISP_EvaluateDelete(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *e = call->Args;
  ISP_Expression *index = e ? e->Next : nullptr;
  if (!index) {
    ISP_WrongNumberOfArguments("Delete", "2");
    return 0;
  }
  if (!ISP_IsIndex(index)) {
    ISP_ReportIndex(__func__, "Delete");
    return 0;
  }
  const int32_t n = ISP_GetInteger(index);
  const int64_t length = ISP_CountArguments(e);
  int64_t position = n < 0 ? (int64_t)n + length : (int64_t)n;
  if (position < 1) position = position < 0 ? -1 : 1;
  if (position < 0 || position > length + 1) {
    ISP_ReportElement(__func__, "Delete", n);
    return 0;
  }
  if (position == length + 1) {
    GUI_StringClass text;
    text.AddString("Delete, Cannot delete element #").AddInt(n).AddString(".\n");
    ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  e = call->Args;
  ISP_Expression **at = &e->Args;
  if (!ISP_WalkWritable(&at, position - 1)) return 0;
  ISP_DropArgument(at);
  ISP_MoveResult(call, e);
  return 1;
}

// Take and Drop cut e's chain behind element k and keep the front or the rest. n >= 1 cuts
// behind element n, which must exist; 0 cuts before the first; a negative n cuts behind element
// n + L, and before the first when that is 0 or -1.
uint32_t ISP_Cut(ISP_Expression *call, const char *function, const char *name, uint32_t keepFront) {
  ISP_Expression *e = call->Args;
  ISP_Expression *index = e ? e->Next : nullptr;
  if (!index) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, function, name, "2");
    return 0;
  }
  if (!ISP_IsIndex(index)) {
    ISP_ReportIndex(function, name);
    return 0;
  }
  const int32_t n = ISP_GetInteger(index);
  int64_t k = 0;
  if (n > 0) {
    const ISP_Expression *element = e->Args;
    for (int32_t i = 1; element && i < n; i++) element = element->Next;
    if (!element) {
      ISP_ReportElement(function, name, n);
      return 0;
    }
    k = n;
  } else if (n < 0) {
    const int64_t length = ISP_CountArguments(e);
    if ((int64_t)n + length + 1 < 0) {
      ISP_ReportElement(function, name, n);
      return 0;
    }
    k = (int64_t)n + length > 0 ? (int64_t)n + length : 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  e = call->Args;
  ISP_Expression **cut = &e->Args;
  if (!ISP_WalkWritable(&cut, k)) return 0;
  ISP_Expression *front = k ? e->Args : nullptr;
  ISP_Expression *rest = *cut;
  if (k) *cut = nullptr;
  e->Args = keepFront ? front : rest;
  ISP_FreeFullExpressionDefine(keepFront ? rest : front);
  ISP_MoveResult(call, e);
  return 1;
}

uint32_t ISP_EvaluateTake(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Cut(call, __func__, "Take", 1);
}

uint32_t ISP_EvaluateDrop(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Cut(call, __func__, "Drop", 0);
}

// Reverse[e]: e's elements relinked in reverse order; an atom stays as it is.
uint32_t ISP_EvaluateReverse(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Reverse", "1");
    return 0;
  }
  if (!ISP_WritableAt(&call->Args)) return 0;
  ISP_Expression *e = call->Args;
  if (!ISP_WritableChain(&e->Args)) return 0;
  ISP_Expression *reversed = nullptr;
  for (ISP_Expression *element = e->Args; element;) {
    ISP_Expression *next = element->Next;
    element->Next = reversed;
    reversed = element;
    element = next;
  }
  e->Args = reversed;
  ISP_MoveResult(call, e);
  return 1;
}

// RotateLeft[e] and RotateLeft[e, n]: the first element goes behind the last, n times (1 when n
// is absent; none for n <= 0). n full turns of L elements change nothing, so the rotation is
// made at once, by n modulo L.
uint32_t ISP_EvaluateRotateLeft(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *e = call->Args;
  if (!e) {
    ISP_WrongNumberOfArguments("RotateLeft", "1 or 2");
    return 0;
  }
  int32_t n = 1;
  if (const ISP_Expression *count = e->Next) {
    if (!ISP_IsIndex(count)) {
      ISP_ReportIndex(__func__, "RotateLeft");
      return 0;
    }
    n = ISP_GetInteger(count);
  }
  const uint32_t length = ISP_CountArguments(e);
  const uint32_t steps = (n > 0 && length >= 2) ? (uint32_t)n % length : 0;
  if (!ISP_WritableAt(&call->Args)) return 0;
  e = call->Args;
  if (steps) {
    ISP_Expression **cut = &e->Args;
    if (!ISP_WalkWritable(&cut, steps)) return 0;
    ISP_Expression **end = cut;
    while ((*end)->Next) end = &(*end)->Next;
    if (!ISP_WritableAt(end)) return 0;
    ISP_Expression *first = e->Args, *last = *end;
    e->Args = *cut;
    *cut = nullptr;
    last->Next = first;
  }
  ISP_MoveResult(call, e);
  return 1;
}

const ISP_EvaluatorBinding ISP_ListEvaluators[] = {
    {ISP_IdFirst, ISP_EvaluateFirst},     {ISP_IdLast, ISP_EvaluateLast},
    {ISP_IdPrepend, ISP_EvaluatePrepend}, {ISP_IdAppend, ISP_EvaluateAppend},
    {ISP_IdInsert, ISP_EvaluateInsert},   {ISP_IdDelete, ISP_EvaluateDelete},
    {ISP_IdTake, ISP_EvaluateTake},       {ISP_IdDrop, ISP_EvaluateDrop},
    {ISP_IdReverse, ISP_EvaluateReverse}, {ISP_IdRotateLeft, ISP_EvaluateRotateLeft},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_ListEvaluators);
