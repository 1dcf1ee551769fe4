// The walk that compares two expressions in step, and on it canonical order, equality and structural identity.
#include <cstring>

#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/equality/equality.h"
#include "modules/isp/isp_internal.h"

namespace {

// Kinds of an expression, told by its head alone.
enum : uint32_t { ISP_KindInteger, ISP_KindReal, ISP_KindString, ISP_KindSymbol, ISP_KindOther };

uint32_t ISP_KindOf(const ISP_Expression *e) {
  const ISP_Expression *head = e->Head;
  if (!head || !(head->Flags & ISP_FlagBuiltIn)) return ISP_KindOther;
  switch (head->SymbolId) {
    case ISP_IdInteger:
      return ISP_KindInteger;
    case ISP_IdReal:
      return ISP_KindReal;
    case ISP_IdString:
      return ISP_KindString;
    case ISP_IdSymbol:
      return ISP_KindSymbol;
    default:
      return ISP_KindOther;
  }
}

enum : uint32_t { ISP_RelationOrder, ISP_RelationEqual, ISP_RelationSame };
// A leaf's answer that sends the walk into the heads and then the arguments of both.
const int32_t ISP_Descend = 3;

const char *ISP_TextOf(const ISP_Expression *e) { return e->Data ? e->Data : ""; }

// Bytes compared as unsigned up to and including the terminating zero: the smaller byte comes
// first, so a prefix comes before its longer texts.
int32_t ISP_TextOrder(const char *a, const char *b) {
  for (;; a++, b++) {
    const uint8_t x = (uint8_t)*a, y = (uint8_t)*b;
    if (x != y) return x < y ? 1 : -1;
    if (!x) return 0;
  }
}

int32_t ISP_OrderLeaf(const ISP_Expression *a, const ISP_Expression *b) {
  const uint32_t kb = ISP_KindOf(b);
  switch (ISP_KindOf(a)) {
    case ISP_KindInteger: {
      const int32_t x = ISP_GetInteger(a);
      if (kb == ISP_KindInteger) {
        const int32_t y = ISP_GetInteger(b);
        return x < y ? 1 : x == y ? 0 : -1;
      }
      if (kb == ISP_KindReal) return (double)x > ISP_GetReal(b) ? -1 : 1;
      return 1;
    }
    case ISP_KindReal: {
      const double x = ISP_GetReal(a);
      if (kb == ISP_KindInteger) return x >= (double)ISP_GetInteger(b) ? -1 : 1;
      if (kb == ISP_KindReal) {
        const double y = ISP_GetReal(b);
        return x > y ? -1 : x == y ? 0 : 1;
      }
      return 1;
    }
    case ISP_KindString:
      if (kb == ISP_KindInteger || kb == ISP_KindReal) return -1;
      if (kb == ISP_KindString) return ISP_TextOrder(ISP_TextOf(a), ISP_TextOf(b));
      return 1;
    case ISP_KindSymbol:
      if (kb == ISP_KindInteger || kb == ISP_KindReal || kb == ISP_KindString) return -1;
      if (kb == ISP_KindSymbol) return ISP_TextOrder(ISP_TextOf(a), ISP_TextOf(b));
      return 1;
    default:
      return ISP_Descend;
  }
}

// Reals are equal, and the same, when their values are equal or their bits are, so that a NaN
// such as Indeterminate is equal to and the same as itself.
uint32_t ISP_SameReal(double x, double y) { return x == y || std::memcmp(&x, &y, sizeof x) == 0; }

// Two values that are not equal differ for certain only when both are constants.
int32_t ISP_ConstantRule(const ISP_Expression *a, const ISP_Expression *b) {
  return (a->Flags & ISP_FlagConstant) && (b->Flags & ISP_FlagConstant) ? (int32_t)ISP_Unequal : (int32_t)ISP_Undecided;
}

int32_t ISP_EqualLeaf(const ISP_Expression *a, const ISP_Expression *b) {
  const uint32_t kb = ISP_KindOf(b);
  switch (ISP_KindOf(a)) {
    case ISP_KindInteger:
      if (kb == ISP_KindInteger) return ISP_GetInteger(a) == ISP_GetInteger(b);
      if (kb == ISP_KindReal) return (double)ISP_GetInteger(a) == ISP_GetReal(b);
      return ISP_ConstantRule(a, b);
    case ISP_KindReal:
      if (kb == ISP_KindInteger) return ISP_GetReal(a) == (double)ISP_GetInteger(b);
      if (kb == ISP_KindReal) return (int32_t)ISP_SameReal(ISP_GetReal(a), ISP_GetReal(b));
      return ISP_ConstantRule(a, b);
    case ISP_KindString:
      if (kb == ISP_KindString) return (int32_t)STR_StringCompare(ISP_TextOf(a), ISP_TextOf(b));
      return ISP_ConstantRule(a, b);
    case ISP_KindSymbol:
      if (kb == ISP_KindSymbol && STR_StringCompare(ISP_TextOf(a), ISP_TextOf(b))) return ISP_Equal;
      return ISP_ConstantRule(a, b);
    default:
      // A compound against an atom follows the atom's rule, so that the test is symmetric.
      if (kb != ISP_KindOther) return ISP_ConstantRule(a, b);
      return ISP_Descend;
  }
}

int32_t ISP_SameLeaf(const ISP_Expression *a, const ISP_Expression *b) {
  if (a == b) return 1;
  const uint32_t ka = ISP_KindOf(a);
  if (ka != ISP_KindOf(b)) return 0;
  switch (ka) {
    case ISP_KindInteger:
      return ISP_GetInteger(a) == ISP_GetInteger(b);
    case ISP_KindReal:
      return (int32_t)ISP_SameReal(ISP_GetReal(a), ISP_GetReal(b));
    case ISP_KindString:
    case ISP_KindSymbol:
      return std::strcmp(ISP_TextOf(a), ISP_TextOf(b)) == 0;
    default:
      return ISP_Descend;
  }
}

// One pair of compounds under comparison: the arguments still to compare, the compound of the
// first side (whose head the equality test asks for Determined), and whether the heads are done.
struct ISP_PairFrame {
  const ISP_Expression *NextA;
  const ISP_Expression *NextB;
  const ISP_Expression *CompoundA;
  uint32_t HeadDone;
};

// The frames of the walk: a few on the stack, more from the allocator only for deep nesting, so
// that nesting of any depth is compared without recursion.
class ISP_PairStack {
 public:
  ISP_PairStack() : Frames(Inline), Count(0), Capacity(sizeof(Inline) / sizeof(Inline[0])) {}
  ~ISP_PairStack() {
    if (Frames != Inline) MEM_FreeMem(&Frames);
  }
  ISP_PairStack(const ISP_PairStack &) = delete;
  ISP_PairStack &operator=(const ISP_PairStack &) = delete;

  uint32_t Push(const ISP_PairFrame &frame) {
    if (Count == Capacity && !Grow()) return 0;
    Frames[Count++] = frame;
    return 1;
  }
  uint32_t Empty() const { return Count == 0; }
  ISP_PairFrame &Top() { return Frames[Count - 1]; }
  void Pop() { Count--; }

 private:
  uint32_t Grow() {
    if (Capacity > 0x7FFFFFFFu / sizeof(ISP_PairFrame) / 2) return 0;
    ISP_PairFrame *grown = (ISP_PairFrame *)MEM_GetMem((uint32_t)(Capacity * 2 * sizeof(ISP_PairFrame)));
    if (!grown) return 0;
    std::memcpy(grown, Frames, Count * sizeof(ISP_PairFrame));
    if (Frames != Inline) MEM_FreeMem(&Frames);
    Frames = grown;
    Capacity *= 2;
    return 1;
  }

  ISP_PairFrame Inline[32];
  ISP_PairFrame *Frames;
  uint32_t Count;
  uint32_t Capacity;
};

// Compares in step: a leaf decides a pair of atoms; a pair of compounds is decided by its heads
// and then by its arguments in order. The first answer other than the neutral one (0 for the
// order, 1 for equality and identity) is the answer of the whole.
int32_t ISP_WalkRelation(uint32_t relation, const ISP_Expression *a, const ISP_Expression *b) {
  const int32_t neutral = relation == ISP_RelationOrder ? 0 : 1;
  ISP_PairStack stack;
  for (;;) {
    const int32_t leaf = relation == ISP_RelationOrder   ? ISP_OrderLeaf(a, b)
                         : relation == ISP_RelationEqual ? ISP_EqualLeaf(a, b)
                                                         : ISP_SameLeaf(a, b);
    if (leaf == ISP_Descend) {
      // Out of memory for a frame: the nesting cannot be followed, and the answer is the one
      // that claims least (the same place, undecided, not the same).
      if (!stack.Push(ISP_PairFrame{a->Args, b->Args, a, 0}))
        return relation == ISP_RelationOrder ? 0 : relation == ISP_RelationEqual ? (int32_t)ISP_Undecided : 0;
      a = a->Head;
      b = b->Head;
      continue;
    }
    if (leaf != neutral) return leaf;
    for (;;) {
      if (stack.Empty()) return neutral;
      ISP_PairFrame &frame = stack.Top();
      if (!frame.HeadDone) {
        frame.HeadDone = 1;
        // Equal heads decide nothing about the arguments unless the head is Determined.
        if (relation == ISP_RelationEqual && !(frame.CompoundA->Head->Flags & ISP_FlagDetermined)) return ISP_Undecided;
      }
      if (frame.NextA && frame.NextB) {
        a = frame.NextA;
        b = frame.NextB;
        frame.NextA = a->Next;
        frame.NextB = b->Next;
        break;
      }
      // One list ran out: for the order the shorter comes first; for the others they differ.
      int32_t end = neutral;
      if (frame.NextA || frame.NextB) end = relation == ISP_RelationOrder ? (frame.NextA ? -1 : 1) : 0;
      stack.Pop();
      if (end != neutral) return end;
    }
  }
}

}  // namespace

int32_t ISP_CompareOrder(const ISP_Expression *a, const ISP_Expression *b) {
  // A pair of atoms (the usual case of a sort) is decided by its leaf, without the walk's stack.
  const int32_t leaf = ISP_OrderLeaf(a, b);
  if (leaf != ISP_Descend) return leaf;
  return ISP_WalkRelation(ISP_RelationOrder, a, b);
}

uint32_t ISP_TestEqual(const ISP_Expression *a, const ISP_Expression *b) {
  return (uint32_t)ISP_WalkRelation(ISP_RelationEqual, a, b);
}

uint32_t ISP_SameExpression(const ISP_Expression *a, const ISP_Expression *b) {
  return (uint32_t)ISP_WalkRelation(ISP_RelationSame, a, b);
}
