// Getters and creators of the extended value types: plain values written into expression nodes as Reals, Integers, lists, rationals, class names and bit sets.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isputil/isputil.h"
#include "modules/isputil/isputil_internal.h"
#include "modules/objsys/class/class.h"

namespace {

// The flags of a Real a getter writes in place: a computed number.
constexpr uint16_t ISPUTIL_RealFlags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned;

// Releases what the target owns but its Next.
void ISPUTIL_EmptyTarget(ISP_Expression *target) {
  // A text flagged ISP_FlagNotOwned belongs to someone else, so only the pointer is dropped. The
  // test reads the target's old flags, which is why the callers change Flags after this call and
  // not before it.
  if (!(target->Flags & ISP_FlagNotOwned) && target->Data) MEM_FreeMem(&target->Data);
  target->Data = nullptr;
  // Head still points at the released node on return. ISPUTIL_BecomeCompound, ISPUTIL_BecomeReal
  // and ISP_GetClass each give the target a new head straight afterwards, and a further caller has
  // to do the same.
  ISP_FreeExpressionDefine(target->Head);
  ISP_FreeFullExpressionDefine(target->Args);
  target->Args = nullptr;
}

// Links the chain's nodes behind one another; null (every node freed) when one is missing.
ISP_Expression *ISPUTIL_LinkChain(ISP_Expression **nodes, uint32_t count) {
  // The creators fill the array without testing each node, so the test for a failed allocation is
  // made here for the whole array, before the first link is set.
  for (uint32_t i = 0; i < count; i++)
    if (!nodes[i]) {
      for (uint32_t j = 0; j < count; j++) ISP_FreeExpressionDefine(nodes[j]);
      return nullptr;
    }
  // Written as i + 1 < count because count - 1 would wrap round for an unsigned count of 0. With
  // three nodes it links 0 to 1 and 1 to 2.
  for (uint32_t i = 0; i + 1 < count; i++) nodes[i]->Next = nodes[i + 1];
  // An empty chain gives null just as a failed one does. A caller that may pass 0 has to tell the
  // two apart by its own count, as ISP_GetULongGroup does.
  return count ? nodes[0] : nullptr;
}

// The largest chain a getter builds at once: a row of four, or the 32 members of a bit set.
enum : uint32_t { ISPUTIL_MaxChain = 32 };

// Rows of the matrices: each a new list of its n elements.
template <class T, ISP_Expression *(*Row)(const T *)>
uint32_t ISPUTIL_GetRows(ISP_Expression *target, const T *elements, uint32_t n) {
  // Room for four rows, so n may be 4 at most; the matrix getters pass 3 and 4.
  ISP_Expression *rows[4];
  // The elements lie row after row: with n = 3, row 2 starts at element 6.
  for (uint32_t r = 0; r < n; r++) rows[r] = Row(elements + n * r);
  ISP_Expression *chain = ISPUTIL_LinkChain(rows, n);
  if (!chain) return 0;
  // The target is changed only once every row exists, so a getter that returns 0 leaves it as it
  // was.
  ISPUTIL_BecomeCompound(target, ISP_IdList, chain);
  return 1;
}

// The row functions have a fixed width, 3 here and 4 below. It must equal the n given to
// ISPUTIL_GetRows, since the template does not compare the two.
ISP_Expression *ISPUTIL_Row3d(const double *values) { return ISP_CreateVector3d(values); }
ISP_Expression *ISPUTIL_Row4f(const float *values) { return ISP_CreateVector4f(values); }

// A null chain means a node could not be made; the target is then left untouched. Not fit for an
// empty list, which would also arrive as null.
uint32_t ISPUTIL_GetList(ISP_Expression *target, ISP_Expression *chain) {
  if (!chain) return 0;
  ISPUTIL_BecomeCompound(target, ISP_IdList, chain);
  return 1;
}

// The class record still registered under the object system's class list; the name of a
// registered class copied while the list is held, null for a record that is not (or no longer)
// one of them.
char *ISPUTIL_CopyRegisteredClassName(const OBJSYS_ClassRecord *record) {
  OBJSYS_ClassList *list = OBJSYS_ClassPtr ? *OBJSYS_ClassPtr : nullptr;
  if (!list || !record) return nullptr;
  OBJSYS_ClassGuard guard(list, "ISP_GetClass");
  // The record is compared by address and its name is read only after a match, so a pointer to a
  // class that has gone is never followed. End is a sentinel node that carries no class.
  for (OBJSYS_ClassList::Node *node = list->Head.Next; node != &list->End; node = node->Next)
    if (&node->Element == record) return STR_StringDup(record->name ? record->name : "");
  return nullptr;
}

}  // namespace

// Takes over args, which may be null for an empty argument list. They must not hang below the
// target itself, because its old arguments are freed before the new ones are attached.
void ISPUTIL_BecomeCompound(ISP_Expression *target, uint8_t headId, ISP_Expression *args) {
  ISPUTIL_EmptyTarget(target);
  target->Head = ISP_StaticExpression(headId);
  target->Args = args;
  target->SymbolId = 0;
  target->Flags = 0;
  target->Length = 0;
  target->Real = 0.0;
}

void ISPUTIL_BecomeReal(ISP_Expression *target, double value) {
  ISPUTIL_EmptyTarget(target);
  target->Head = ISP_StaticExpression(ISP_IdReal);
  target->SymbolId = 0;
  // Replaces the flags whole, so nothing of the earlier node's state is left. ISP_FlagNotOwned
  // makes a later ISPUTIL_EmptyTarget pass over Data.
  target->Flags = ISPUTIL_RealFlags;
  target->Length = 0;
  target->Real = value;
}

// The count is not tested against the array, so it must not exceed ISPUTIL_MaxChain; the same
// holds for the two chains below.
ISP_Expression *ISPUTIL_RealChain(const double *values, uint32_t count) {
  ISP_Expression *nodes[ISPUTIL_MaxChain];
  for (uint32_t i = 0; i < count; i++) nodes[i] = ISP_CreateDouble(&values[i]);
  return ISPUTIL_LinkChain(nodes, count);
}

ISP_Expression *ISPUTIL_FloatChain(const float *values, uint32_t count) {
  ISP_Expression *nodes[ISPUTIL_MaxChain];
  for (uint32_t i = 0; i < count; i++) nodes[i] = ISP_CreateFloat(&values[i]);
  return ISPUTIL_LinkChain(nodes, count);
}

ISP_Expression *ISPUTIL_IntegerChain(const int32_t *values, uint32_t count) {
  ISP_Expression *nodes[ISPUTIL_MaxChain];
  for (uint32_t i = 0; i < count; i++) nodes[i] = ISP_CreateLong(&values[i]);
  return ISPUTIL_LinkChain(nodes, count);
}

// Owns the chain from the call on, whatever the outcome. A null chain passes through as null,
// which lets the creators nest the two calls without a test in between.
ISP_Expression *ISPUTIL_NewList(ISP_Expression *chain) {
  ISP_Expression *list = chain ? ISP_CreateList() : nullptr;
  if (!list) {
    ISP_FreeFullExpressionDefine(chain);
    return nullptr;
  }
  list->Args = chain;
  return list;
}

// Creators.

ISP_Expression *ISP_CreateFloat(const float *value) {
  // Widening is exact but shows the float's own rounding: 0.1f comes out as about
  // 0.100000001490116.
  const double widened = *value;
  return ISP_CreateDouble(&widened);
}

ISP_Expression *ISP_CreateRational(const int32_t *value) {
  // The pair is numerator, then denominator. {6, 1} becomes the Integer 6, while {6, 4} becomes
  // Rational[6, 4], as nothing is reduced.
  if (value[1] == 1) return ISP_CreateLong(&value[0]);
  ISP_Expression *parts = ISPUTIL_IntegerChain(value, 2);
  ISP_Expression *rational = parts ? ISP_CreateExpression(ISP_StaticExpression(ISP_IdRational)) : nullptr;
  if (!rational) {
    ISP_FreeFullExpressionDefine(parts);
    return nullptr;
  }
  rational->Args = parts;
  return rational;
}

ISP_Expression *ISP_CreateVector3f(const float *values) { return ISPUTIL_NewList(ISPUTIL_FloatChain(values, 3)); }
ISP_Expression *ISP_CreateVector4f(const float *values) { return ISPUTIL_NewList(ISPUTIL_FloatChain(values, 4)); }
ISP_Expression *ISP_CreateVector3d(const double *values) { return ISPUTIL_NewList(ISPUTIL_RealChain(values, 3)); }

// Getters.

uint32_t ISP_GetFloat(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISPUTIL_BecomeReal(target, (double)*static_cast<const float *>(value));
  return 1;
}

// Unlike ISP_CreateRational, this keeps a denominator of 1: {6, 1} reads back as Rational[6, 1].
uint32_t ISP_GetRational(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *parts = ISPUTIL_IntegerChain(static_cast<const int32_t *>(value), 2);
  if (!parts) return 0;
  ISPUTIL_BecomeCompound(target, ISP_IdRational, parts);
  return 1;
}

uint32_t ISP_GetVector2l(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_IntegerChain(static_cast<const int32_t *>(value), 2));
}
uint32_t ISP_GetVector2f(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_FloatChain(static_cast<const float *>(value), 2));
}
uint32_t ISP_GetVector3f(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_FloatChain(static_cast<const float *>(value), 3));
}
uint32_t ISP_GetVector4f(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_FloatChain(static_cast<const float *>(value), 4));
}
uint32_t ISP_GetVector2d(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_RealChain(static_cast<const double *>(value), 2));
}
uint32_t ISP_GetVector3d(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetList(target, ISPUTIL_RealChain(static_cast<const double *>(value), 3));
}

uint32_t ISP_GetMatrix3d(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetRows<double, ISPUTIL_Row3d>(target, static_cast<const double *>(value), 3);
}
uint32_t ISP_GetMatrix4f(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_GetRows<float, ISPUTIL_Row4f>(target, static_cast<const float *>(value), 4);
}

uint32_t ISP_GetQuatf(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const float *q = static_cast<const float *>(value);
  // Element 0 stands alone and elements 1 to 3 form an inner list, so 1, 2, 3, 4 gives {1, {2, 3,
  // 4}}. ISP_SetQuatf reads the same shape.
  ISP_Expression *parts[2] = {ISP_CreateFloat(&q[0]), ISP_CreateVector3f(&q[1])};
  ISP_Expression *chain = ISPUTIL_LinkChain(parts, 2);
  return ISPUTIL_GetList(target, chain);
}

uint32_t ISP_GetClass(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  // The value is a pointer to a class record. The name is fetched before the target is emptied, so
  // an unregistered class leaves the target unchanged.
  char *name = ISPUTIL_CopyRegisteredClassName(*static_cast<OBJSYS_ClassRecord *const *>(value));
  if (!name) {
    ERR_PushMessage(ERR_Error, ERR_User, "GetClass, Class is not registered.\n");
    return 0;
  }
  const uint16_t flags = target->Flags;
  ISPUTIL_EmptyTarget(target);
  target->Head = ISP_StaticExpression(ISP_IdString);
  target->SymbolId = 0;
  // With ISP_FlagNotOwned cleared the target owns the copied name, and a later ISPUTIL_EmptyTarget
  // frees it. The remaining flags are carried over.
  target->Flags = (uint16_t)(flags & ~(ISP_FlagNotOwned | ISP_FlagStatic));
  target->Data = name;
  // The length counts the terminating zero: a name of three letters gives 4.
  target->Length = (uint32_t)std::strlen(name) + 1;
  target->Real = 0.0;
  return 1;
}

uint32_t ISP_GetULongGroup(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const uint32_t set = *static_cast<const uint32_t *>(value);
  int32_t members[ISPUTIL_MaxChain];
  uint32_t count = 0;
  // Member n stands for bit n - 1, so the set 5 (binary 101) gives {1, 3}. Running n from 1 to 32
  // keeps the shift within 0 to 31 and the members in ascending order.
  for (int32_t n = 1; n <= 32; n++)
    if (set & (1u << (n - 1))) members[count++] = n;
  ISP_Expression *chain = count ? ISPUTIL_IntegerChain(members, count) : nullptr;
  // An empty set also has a null chain but is no failure: it goes on and becomes an empty list.
  if (count && !chain) return 0;
  ISPUTIL_BecomeCompound(target, ISP_IdList, chain);
  return 1;
}
