// Join, Sort and Signature: element chains joined, put into canonical order by a stable merge sort, and the parity of that order.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/List/list.h"
#include "modules/isp/evaluate/List/relink.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/equality/equality.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// A sorted run of a chain and its number of elements.
struct ISP_SortRun {
  ISP_Expression *First;
  uint64_t Length;
};

// Merges two sorted runs; among elements that take the same place the left run's come first, so
// the sort is stable. *exchanges grows by the number of pairs that the merge puts in the other
// order, the count of neighbour exchanges that sorting by exchanges would make.
ISP_SortRun ISP_MergeRuns(ISP_SortRun left, ISP_SortRun right, uint64_t *exchanges) {
  ISP_SortRun merged = {nullptr, left.Length + right.Length};
  ISP_Expression **tail = &merged.First;
  ISP_Expression *a = left.First, *b = right.First;
  uint64_t leftRemaining = left.Length;
  while (a && b) {
    if (ISP_CompareOrder(a, b) == -1) {
      *tail = b;
      tail = &b->Next;
      b = b->Next;
      *exchanges += leftRemaining;
    } else {
      *tail = a;
      tail = &a->Next;
      a = a->Next;
      leftRemaining--;
    }
  }
  *tail = a ? a : b;
  return merged;
}

// Sorts a chain of writable nodes into canonical order without allocating: bin i holds a sorted
// run of 2^i of the earliest elements not yet merged further, so every merge joins an earlier run
// to a later one.
ISP_Expression *ISP_SortChain(ISP_Expression *chain, uint64_t *exchanges) {
  ISP_SortRun bins[64] = {};
  while (chain) {
    ISP_Expression *node = chain;
    chain = chain->Next;
    node->Next = nullptr;
    ISP_SortRun carry = {node, 1};
    uint32_t i = 0;
    for (; bins[i].First; i++) {
      carry = ISP_MergeRuns(bins[i], carry, exchanges);
      bins[i] = {nullptr, 0};
    }
    bins[i] = carry;
  }
  ISP_SortRun sorted = {nullptr, 0};
  for (const ISP_SortRun &bin : bins)
    if (bin.First) sorted = sorted.First ? ISP_MergeRuns(bin, sorted, exchanges) : bin;
  return sorted.First;
}

// A chain of Integers (every element's head the record Integer, which canonical order compares
// by value alone) sorted by value, stable, through an array: the same order as the merge sort
// gives. 0 with the chain untouched when an element is no Integer or no array could be had.
uint32_t ISP_SortIntegers(ISP_Expression **chain) {
  std::vector<std::pair<int32_t, ISP_Expression *>> keyed;
  try {
    for (ISP_Expression *e = *chain; e; e = e->Next) {
      if (!ISP_HasHeadId(e, ISP_IdInteger)) return 0;
      keyed.emplace_back(ISP_GetInteger(e), e);
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &x, const auto &y) { return x.first < y.first; });
  ISP_Expression **tail = chain;
  for (const auto &k : keyed) {
    *tail = k.second;
    tail = &k.second->Next;
  }
  *tail = nullptr;
  return 1;
}

// Sorts the element chain of the call's first argument in place (a shared argument is copied
// first, so that the call can take it over). 1; 0 when no copy could be had. Without exchanges
// to count, a chain of Integers is sorted through an array.
uint32_t ISP_SortArgument(ISP_Expression *call, uint64_t *exchanges, uint32_t countExchanges = 1) {
  if (!ISP_WritableAt(&call->Args)) return 0;
  const ISP_Expression *e = call->Args;
  if (!e->Args || !e->Args->Next) return 1;
  if (!ISP_WritableChain(&call->Args->Args)) return 0;
  if (!countExchanges && e->Args->Next->Next && ISP_SortIntegers(&call->Args->Args)) return 1;
  call->Args->Args = ISP_SortChain(call->Args->Args, exchanges);
  return 1;
}

uint32_t ISP_EvaluateSort(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Sort", "1");
    return 0;
  }
  uint64_t exchanges = 0;
  if (!ISP_SortArgument(call, &exchanges, 0)) return 0;
  ISP_MoveResult(call, call->Args);
  return 1;
}

// 1 or -1 by the parity of the exchanges that sort the elements, 0 when two take the same place.
// Sorted, elements that take the same place stand side by side.
uint32_t ISP_EvaluateSignature(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("Signature", "1");
    return 0;
  }
  uint64_t exchanges = 0;
  if (!ISP_SortArgument(call, &exchanges)) return 0;
  int32_t signature = (exchanges & 1) ? -1 : 1;
  for (const ISP_Expression *element = call->Args->Args; element && element->Next; element = element->Next)
    if (ISP_CompareOrder(element, element->Next) == 0) {
      signature = 0;
      break;
    }
  ISP_WriteIntegerResult(call, signature);
  return 1;
}

const ISP_EvaluatorBinding ISP_SetEvaluators[] = {
    {ISP_IdJoin, ISP_Join},
    {ISP_IdSort, ISP_EvaluateSort},
    {ISP_IdSignature, ISP_EvaluateSignature},
};

}  // namespace

uint32_t ISP_Join(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *first = call->Args;
  // Every argument is checked before any is taken apart, so that a refused call keeps them all.
  for (const ISP_Expression *arg = first; arg; arg = arg->Next) {
    if (ISP_IsAtom(arg)) {
      ISP_ReportAtom(__func__, "Join");
      return 0;
    }
    if (arg != first && arg->Head != first->Head && !ISP_SameExpression(arg->Head, first->Head)) {
      ERR_PushMessage(ERR_Error, ERR_User, "Heads must be the same.\n");
      return 0;
    }
  }
  if (!first) {
    ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), nullptr);
    return 1;
  }
  // The last element of each argument gets a new Next: shared nodes are copied beforehand, so
  // that nothing can fail once the chains are being joined.
  for (ISP_Expression **link = &call->Args; *link; link = &(*link)->Next)
    if (!ISP_WritableAt(link) || !ISP_WritableChain(&(*link)->Args)) return 0;
  ISP_Expression *arg = call->Args;
  call->Args = nullptr;
  ISP_Expression *head = arg->Head;
  ISP_Expression *joined = nullptr;
  ISP_Expression **tail = &joined;
  while (arg) {
    ISP_Expression *next = arg->Next;
    *tail = arg->Args;
    while (*tail) tail = &(*tail)->Next;
    if (arg->Head != head) ISP_ReleaseExpression(arg->Head);
    ISP_RemoveExpressionDefine(arg);
    arg = next;
  }
  ISP_WriteCallResult(call, head, joined);
  return 1;
}

ISP_BIND_EVALUATORS(ISP_SetEvaluators);
