// Structure built-ins that change the nesting of lists: Flatten splices nested lists into their parents, Thread distributes a head over list arguments, Transpose moves the first index behind the others.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/List/relink.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// The counts of elements still to visit at each open level of a splice. It starts in place and
// moves to the heap when it must grow, so that nesting of any depth is flattened without
// recursion.
class ISP_LevelStack {
 public:
  ISP_LevelStack() = default;
  ~ISP_LevelStack() {
    if (Data != Inline) MEM_FreeMem(&Data);
  }
  ISP_LevelStack(const ISP_LevelStack &) = delete;
  ISP_LevelStack &operator=(const ISP_LevelStack &) = delete;

  uint32_t Push(uint64_t count) {
    if (Count == Capacity && !Grow()) return 0;
    Data[Count++] = count;
    return 1;
  }
  uint64_t Pop() { return Data[--Count]; }

 private:
  uint32_t Grow() {
    const uint64_t bytes = (uint64_t)Capacity * 2 * sizeof(uint64_t);
    if (bytes > 0xFFFFFFFFu) return 0;
    uint64_t *grown = (uint64_t *)MEM_GetMem((uint32_t)bytes);
    if (!grown) return 0;
    std::memcpy(grown, Data, (size_t)Count * sizeof(uint64_t));
    if (Data != Inline) MEM_FreeMem(&Data);
    Data = grown;
    Capacity *= 2;
    return 1;
  }

  uint64_t Inline[64];
  uint64_t *Data = Inline;
  uint32_t Count = 0;
  uint32_t Capacity = 64;
};

// Splices the lists of the chain at *chain into it, depth first: a list at a level of 0 or more
// gives way to its elements, which stand one level lower; nodes at a negative level and leaves
// stay. unlimited: every level is 0 or more. 0 when a node or the stack could not be had; the
// chain is whole at every step.
uint32_t ISP_SpliceLists(ISP_Expression **chain, int64_t level, uint32_t unlimited) {
  ISP_LevelStack open;
  uint64_t remaining = UINT64_MAX;  // nodes still to visit at this level; the outermost runs to the end
  for (ISP_Expression **link = chain; *link;) {
    if (!remaining) {
      remaining = open.Pop();
      level++;
      continue;
    }
    remaining--;
    // A node whose Next may be written, or whose elements may move, must be the chain's own.
    if (!ISP_WritableAt(link)) return 0;
    ISP_Expression *node = *link;
    if (level < 0 || !ISP_IsList(node)) {
      link = &node->Next;
      continue;
    }
    uint64_t count = 0;
    ISP_Expression **last = nullptr;
    for (ISP_Expression **at = &node->Args; *at; at = &(*at)->Next) {
      last = at;
      count++;
    }
    if (last && !ISP_WritableAt(last)) return 0;
    if (count && !unlimited && !open.Push(remaining)) return 0;
    if (last) {
      (*last)->Next = node->Next;
      *link = node->Args;
    } else {
      *link = node->Next;
    }
    node->Next = nullptr;
    node->Args = nullptr;
    ISP_FreeExpressionDefine(node);
    if (count && !unlimited) {
      remaining = count;
      level--;
    }
  }
  return 1;
}

// Flatten[e] and Flatten[e, n]: the lists nested in the list e (n levels of them) are spliced
// into their parents; the result is a List. An e that is no list, and n < 0, leave e as it is.
uint32_t ISP_EvaluateFlatten(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *e = call->Args;
  if (!e) {
    ISP_WrongNumberOfArguments("Flatten", "1 or 2");
    return 0;
  }
  const uint32_t unlimited = e->Next == nullptr;
  int64_t level = INT64_MAX;
  if (!unlimited) {
    if (!ISP_IsInteger(e->Next) || (e->Next->Flags & ISP_FlagBuiltIn)) {
      ERR_PushMessage(ERR_Error, ERR_User, "Flatten, Integer level specification expected as second argument.\n");
      return 0;
    }
    level = ISP_GetInteger(e->Next);
  }
  // A shared argument is copied before the call takes it over or takes it apart.
  if (!ISP_WritableAt(&call->Args)) return 0;
  e = call->Args;
  if (level < 0 || !ISP_IsList(e)) {
    ISP_MoveResult(call, e);
    return 1;
  }
  ISP_Expression *chain = e->Args;
  e->Args = nullptr;
  if (!ISP_SpliceLists(&chain, level - 1, unlimited)) {
    e->Args = chain;
    return 0;
  }
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), chain);
  return 1;
}

// Thread[f[a1, ..., ak]]: one row f[...] for each position of the shortest list argument, made
// of the list arguments' elements at that position (moved) and copies of the other arguments;
// the rows form a List. No list argument leaves the argument as it is; an empty one gives {}.
uint32_t ISP_EvaluateThread(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *a = call->Args;
  if (!a || a->Next) {
    ISP_WrongNumberOfArguments("Thread", "1");
    return 0;
  }
  uint64_t rows = UINT64_MAX;
  for (const ISP_Expression *arg = a->Args; arg; arg = arg->Next)
    if (ISP_IsList(arg)) {
      const uint64_t length = ISP_CountArguments(arg);
      if (length < rows) rows = length;
    }
  if (!ISP_WritableAt(&call->Args)) return 0;
  a = call->Args;
  if (rows == UINT64_MAX) {
    ISP_MoveResult(call, a);
    return 1;
  }
  // The list arguments give up their elements: they and the elements must be the call's own.
  if (!ISP_WritableChain(&a->Args)) return 0;
  for (ISP_Expression *arg = a->Args; arg; arg = arg->Next)
    if (ISP_IsList(arg) && !ISP_WritableChain(&arg->Args)) return 0;

  ISP_Expression *made = nullptr;
  ISP_Expression **rowTail = &made;
  for (uint64_t r = 0; r < rows; r++) {
    ISP_Expression *head = ISP_DupExpressionDefine(a->Head);
    ISP_Expression *row = head ? ISP_CreateExpression(head) : nullptr;
    if (!row) {
      if (head) ISP_FreeExpressionDefine(head);
      ISP_FreeFullExpressionDefine(made);
      return 0;
    }
    *rowTail = row;
    rowTail = &row->Next;
    ISP_Expression **argTail = &row->Args;
    for (ISP_Expression *arg = a->Args; arg; arg = arg->Next) {
      ISP_Expression *element;
      if (ISP_IsList(arg)) {
        element = arg->Args;
        arg->Args = element->Next;
        element->Next = nullptr;
      } else if (!(element = ISP_DupExpressionDefine(arg))) {
        ISP_FreeFullExpressionDefine(made);
        return 0;
      }
      *argTail = element;
      argTail = &element->Next;
    }
  }
  ISP_FreeFullExpressionDefine(a->Args);
  ISP_FreeExpressionDefine(a->Head);
  a->Head = ISP_StaticExpression(ISP_IdList);
  a->Args = made;
  ISP_MoveResult(call, a);
  return 1;
}

// Transpose works on a copy when its rows differ in shape, so that a row that does not fit
// leaves the argument as it was; its steps recurse once per level of nesting, which is bounded
// by the recursion limit beforehand.
enum : uint32_t { ISP_TensorReady = 0, ISP_TensorTooDeep = 1, ISP_TensorNoMemory = 2 };

// Makes every node of the list chains below the list at *link the expression's own, and checks
// that the nesting of lists stays within the limit.
uint32_t ISP_PrepareTensor(ISP_Expression **link, uint32_t depth, uint32_t limit) {
  if (!ISP_WritableAt(link)) return ISP_TensorNoMemory;
  if (!ISP_IsList(*link)) return ISP_TensorReady;
  if (depth >= limit) return ISP_TensorTooDeep;
  for (ISP_Expression **at = &(*link)->Args; *at; at = &(*at)->Next)
    if (const uint32_t outcome = ISP_PrepareTensor(at, depth + 1, limit)) return outcome;
  return ISP_TensorReady;
}

// 1 when both are leaves, or lists of the same length whose elements have the same shapes.
uint32_t ISP_SameShape(const ISP_Expression *a, const ISP_Expression *b) {
  if (ISP_IsList(a) != ISP_IsList(b)) return 0;
  const ISP_Expression *x = ISP_IsList(a) ? a->Args : nullptr, *y = ISP_IsList(b) ? b->Args : nullptr;
  for (; x && y; x = x->Next, y = y->Next)
    if (!ISP_SameShape(x, y)) return 0;
  return x == y;
}

// Replaces the node at *link by a new one-element list holding it. 0 when no node could be had.
uint32_t ISP_WrapInList(ISP_Expression **link) {
  ISP_Expression *leaf = *link;
  ISP_Expression *list = ISP_CreateList();
  if (!list) return 0;
  list->Next = leaf->Next;
  leaf->Next = nullptr;
  list->Args = leaf;
  *link = list;
  return 1;
}

// The last row as the accumulator: a leaf is wrapped in a list, a list has each of its leaves
// wrapped and each of its lists prepared the same way.
uint32_t ISP_PrepareAccumulator(ISP_Expression **link) {
  if (!ISP_IsList(*link)) return ISP_WrapInList(link);
  for (ISP_Expression **at = &(*link)->Args; *at; at = &(*at)->Next)
    if (!ISP_PrepareAccumulator(at)) return 0;
  return 1;
}

void ISP_ReportNonRectangular() {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_TransposeRow", ERR_Error, ERR_User,
                        "Dot, Non-rectangular tensor occured.\n");
}

// Merges the row (or element) at *link into the accumulator: a leaf goes in front of the
// accumulator's elements, a list's elements are merged one by one into the accumulator's
// elements in order and the emptied list goes. On success *link holds the successor. 0 after the
// report when the shapes do not fit.
uint32_t ISP_TransposeRow(ISP_Expression *acc, ISP_Expression **link) {
  ISP_Expression *x = *link;
  if (!ISP_IsList(acc)) {
    ISP_ReportNonRectangular();
    return 0;
  }
  if (!ISP_IsList(x)) {
    *link = x->Next;
    x->Next = acc->Args;
    acc->Args = x;
    return 1;
  }
  for (ISP_Expression *pair = acc->Args; x->Args; pair = pair->Next) {
    if (!pair) {
      ISP_ReportNonRectangular();
      return 0;
    }
    if (!ISP_TransposeRow(pair, &x->Args)) return 0;
  }
  *link = x->Next;
  x->Next = nullptr;
  ISP_FreeExpressionDefine(x);
  return 1;
}

// Rebuilds the list m, whose first element is a list and whose nodes are all its own: the rows
// are reversed, the last one becomes the accumulator, and the others are merged into it from the
// second-to-last back to the first, so that every column keeps the row order. 0 after a report,
// m's nodes then still all below m.
uint32_t ISP_TransposeRows(ISP_Expression *m) {
  ISP_Expression *rows = nullptr;
  for (ISP_Expression *row = m->Args; row;) {
    ISP_Expression *next = row->Next;
    row->Next = rows;
    rows = row;
    row = next;
  }
  m->Args = rows;
  if (!ISP_PrepareAccumulator(&m->Args)) return 0;
  ISP_Expression *acc = m->Args;
  ISP_Expression **rest = &acc->Next;
  while (*rest)
    if (!ISP_TransposeRow(acc, rest)) return 0;
  m->Args = acc->Args;
  acc->Args = nullptr;
  ISP_FreeExpressionDefine(acc);
  return 1;
}

// The argument at *link transposed in place. Not a list: reported, left as it is, and taken as
// the result all the same; an empty list, or one whose first element is no list, is left as it is
// silently. 0 after a report when a row does not fit, the argument then as it was.
uint32_t ISP_TransposeFirst(ISP_Expression **link) {
  ISP_Expression *m = *link;
  if (!ISP_IsList(m)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Dot, List expected as second argument.\n");
    return 1;
  }
  if (!m->Args || !ISP_IsList(m->Args)) return 1;
  switch (ISP_PrepareTensor(link, 0, ISP_GetRecursionLimit())) {
    case ISP_TensorTooDeep:
      ISP_ReportRecursionLimit("Transpose");
      return 0;
    case ISP_TensorNoMemory:
      return 0;
    default:
      break;
  }
  m = *link;
  const ISP_Expression *last = m->Args;
  while (last->Next) last = last->Next;
  uint32_t regular = 1;
  for (const ISP_Expression *row = m->Args; row && regular; row = row->Next) regular = ISP_SameShape(row, last);
  // Rows of one shape always fit and are transposed where they stand.
  if (regular) return ISP_TransposeRows(m);
  ISP_Expression *work = ISP_DupExpressionDefine(m);
  if (!work) return 0;
  if (!ISP_TransposeRows(work)) {
    ISP_FreeExpressionDefine(work);
    return 0;
  }
  work->Next = m->Next;
  m->Next = nullptr;
  *link = work;
  ISP_FreeExpressionDefine(m);
  return 1;
}

uint32_t ISP_EvaluateTranspose(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Transpose", "1");
    return 0;
  }
  if (!ISP_WritableAt(&call->Args) || !ISP_TransposeFirst(&call->Args)) return 0;
  ISP_MoveResult(call, call->Args);
  return 1;
}

const ISP_EvaluatorBinding ISP_StructureEvaluators[] = {
    {ISP_IdFlatten, ISP_EvaluateFlatten},
    {ISP_IdThread, ISP_EvaluateThread},
    {ISP_IdTranspose, ISP_EvaluateTranspose},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_StructureEvaluators);
