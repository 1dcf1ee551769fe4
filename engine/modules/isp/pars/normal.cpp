// Compound normalisation of parse results: CompoundExpression chains flattened, a lone argument given its Null.
#include <cstring>

#include "kernel/memory/memory.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"

namespace {

// A stack that starts in place and moves to the heap when it must grow, so that trees of any
// depth are walked without recursion.
template <typename Item>
class ISP_WorkList {
 public:
  ISP_WorkList() = default;
  ~ISP_WorkList() {
    if (Data != Inline) MEM_FreeMem(&Data);
  }
  ISP_WorkList(const ISP_WorkList &) = delete;
  ISP_WorkList &operator=(const ISP_WorkList &) = delete;

  uint32_t Push(const Item &item) {
    if (Count == Capacity && !Grow()) return 0;
    Data[Count++] = item;
    return 1;
  }
  uint32_t Pop(Item *item) {
    if (!Count) return 0;
    *item = Data[--Count];
    return 1;
  }
  uint32_t Empty() const { return Count == 0; }

 private:
  uint32_t Grow() {
    const uint64_t bytes = (uint64_t)Capacity * 2 * sizeof(Item);
    if (bytes > 0xFFFFFFFFu) return 0;
    Item *grown = (Item *)MEM_GetMem((uint32_t)bytes);
    if (!grown) return 0;
    std::memcpy(grown, Data, (size_t)Count * sizeof(Item));
    if (Data != Inline) MEM_FreeMem(&Data);
    Data = grown;
    Capacity *= 2;
    return 1;
  }

  Item Inline[64];
  Item *Data = Inline;
  uint32_t Count = 0;
  uint32_t Capacity = 64;
};

uint32_t ISP_IsCompound(const ISP_Expression *e) {
  return !ISP_IsStatic(e) && ISP_HasHeadId(e, ISP_IdCompoundExpression);
}

// A CompoundExpression whose arguments have taken its place in the chain: its old Next is still
// to be linked behind the last of them.
struct ISP_SpliceFrame {
  ISP_Expression *Next;
  ISP_Expression *Node;
};

// After a failure in the middle of a splice: every open frame's rest of the chain is linked
// behind the run spliced so far, so that the tree stays whole and can be released. Where the run
// ends in a static node, whose Next must not be written, that rest is released instead.
void ISP_AbandonSplice(ISP_Expression **at, ISP_WorkList<ISP_SpliceFrame> &frames) {
  ISP_SpliceFrame frame;
  ISP_Expression *last = nullptr;
  while (frames.Pop(&frame)) {
    for (; *at; at = &(*at)->Next) last = *at;
    if (last && ISP_IsStatic(last)) {
      ISP_FreeFullExpressionDefine(frame.Next);
    } else {
      *at = frame.Next;
    }
    ISP_RemoveExpressionDefine(frame.Node);
  }
}

// The CompoundExpression in the slot, if it is one, is replaced by its arguments; each of them is
// spliced the same way, so that nesting in that position flattens at any depth. Returns the slot
// after the spliced run, or null when a node could not be had (the tree is then whole again).
ISP_Expression **ISP_SpliceCompound(ISP_Expression **slot) {
  ISP_WorkList<ISP_SpliceFrame> frames;
  ISP_Expression **at = slot;
  for (;;) {
    ISP_Expression *x = *at;
    if (!x && frames.Empty()) return at;
    if (!x) {
      // The end of the arguments of the innermost compound being spliced.
      ISP_SpliceFrame frame;
      frames.Pop(&frame);
      *at = frame.Next;
      ISP_RemoveExpressionDefine(frame.Node);
      if (frames.Empty()) return at;
      continue;
    }
    if (ISP_IsCompound(x)) {
      if (!frames.Push({x->Next, x})) {
        ISP_AbandonSplice(at, frames);
        return nullptr;
      }
      *at = x->Args;
      continue;
    }
    if (frames.Empty()) return &x->Next;
    // The last of a run gets the rest of the chain as its Next: a static node (the Null of a
    // trailing ";") is never written, a writable copy takes its place.
    if (ISP_IsStatic(x)) {
      ISP_Expression *copy = ISP_DynamicExpressionDefine(x);
      if (!copy) {
        ISP_AbandonSplice(at, frames);
        return nullptr;
      }
      copy->Next = x->Next;
      *at = copy;
      x = copy;
    }
    at = &x->Next;
  }
}

uint32_t ISP_NormalizeCompound(ISP_Expression *e) {
  ISP_Expression *null = ISP_StaticExpression(ISP_IdNull);
  ISP_Expression *a = e->Args;
  if (a && !a->Next && a != null) {
    // CompoundExpression[a] becomes CompoundExpression[a, Null]: a trailing ";" gets its Null.
    ISP_Expression *copy = ISP_DynamicExpressionDefine(a);
    if (!copy) return 0;
    copy->Next = null;
    e->Args = copy;
  }
  if (e->Args && e->Args->Next && !ISP_SpliceCompound(&e->Args)) return 0;
  return 1;
}

// Visits the tree from the expression, every node or only the marked ones, normalising each
// CompoundExpression; the marks are cleared on the way.
uint32_t ISP_NormalizeTree(ISP_Expression *expression, uint32_t markedOnly) {
  ISP_WorkList<ISP_Expression *> pending;
  uint32_t ok = 1;
  const auto visit = [&](ISP_Expression *e) {
    if (!ISP_IsStatic(e) && (!markedOnly || ISP_HasCompoundMark(e))) ok = pending.Push(e);
  };
  ISP_Expression *e = nullptr;
  visit(expression);
  while (ok && pending.Pop(&e)) {
    if (!ISP_IsBuiltIn(e)) e->Spare = 0;
    if (ISP_IsCompound(e)) {
      ok = ISP_NormalizeCompound(e);
    } else if (e->Head) {
      visit(e->Head);
    }
    for (ISP_Expression *arg = e->Args; ok && arg; arg = arg->Next) visit(arg);
  }
  return ok;
}

}  // namespace

uint32_t ISP_NormalizeExpression(ISP_Expression *expression) { return ISP_NormalizeTree(expression, 0); }

uint32_t ISP_NormalizeParseResult(ISP_Expression *expression) { return ISP_NormalizeTree(expression, 1); }
