// Setters of the matrix, quaternion, class and bit-set types, read out of a call's first argument.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isputil/isputil.h"
#include "modules/isputil/isputil_internal.h"
#include "modules/objsys/class/class.h"

namespace {

// n rows of n numbers, stored row by row as each passes; a later row that is missing is
// reported under the setter's full name, the first one under its short name.
template <class T>
uint32_t ISPUTIL_SetMatrix(const char *shortName, const char *fullName, ISP_Expression *call, T *out, uint32_t n) {
  ISP_Expression *matrix = call->Args;
  // The full name is passed by hand here and below, because the ISPUTIL_WrongCount and
  // ISPUTIL_Refuse macros would take __func__, which is this template's name and not the setter's.
  if (!matrix) return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, fullName, shortName, 1);
  if (!ISP_HasHeadId(matrix, ISP_IdList))
    return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, fullName, shortName, ISPUTIL_ListExpected);
  const ISP_Expression *row = matrix->Args;
  // Just the first n rows, and the first n elements of each, are read; what follows them is
  // ignored. Stepping to Next is sound because the body has already returned on a null row.
  for (uint32_t r = 0; r < n; r++, row = row->Next) {
    if (!row)
      return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, fullName, r == 0 ? shortName : fullName,
                                  ISPUTIL_ExpectingRow);
    if (!ISP_HasHeadId(row, ISP_IdList))
      return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, fullName, shortName, ISPUTIL_ListExpected);
    const ISP_Expression *element = row->Args;
    for (uint32_t c = 0; c < n; c++, element = element->Next) {
      if (!element)
        return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, fullName, shortName, ISPUTIL_ExpectingElements);
      // The index runs row by row: with n = 3, row 1 and column 2 go to element 5. If that element
      // is refused, elements 0 to 4 already hold new values.
      if (!ISPUTIL_NumberElementDefine(__FILE__, (uint16_t)__LINE__, fullName, shortName, element, &out[n * r + c]))
        return 0;
    }
  }
  // Reached only when all n * n elements have passed; after a refusal the call keeps its argument.
  ISP_MoveResult(call, matrix);
  return 1;
}

}  // namespace

// The cast selects the element type of the template: nine doubles here, sixteen floats for the 4
// by 4 matrix below.
uint32_t ISP_SetMatrix3d(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetMatrix("SetMatrix3d", "ISP_SetMatrix3d", call, static_cast<double *>(value), 3);
}

uint32_t ISP_SetMatrix4f(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetMatrix("SetMatrix4f", "ISP_SetMatrix4f", call, static_cast<float *>(value), 4);
}

uint32_t ISP_SetQuatf(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  static const char name[] = "SetQuatf";
  float *out = static_cast<float *>(value);
  ISP_Expression *quaternion = call->Args;
  if (!quaternion) return ISPUTIL_WrongCount(name, 1);
  if (!ISP_HasHeadId(quaternion, ISP_IdList)) return ISPUTIL_Refuse(name, ISPUTIL_ListExpected);
  const ISP_Expression *scalar = quaternion->Args;
  if (!scalar) return ISPUTIL_Refuse(name, ISPUTIL_ExpectingRow);
  // The scalar is stored before the inner list is looked at, so a fault in that list leaves out[0]
  // already changed.
  if (!ISPUTIL_NumberElement(name, scalar, &out[0])) return 0;
  // A missing inner list gets the same message as a missing scalar.
  const ISP_Expression *vector = scalar->Next;
  if (!vector) return ISPUTIL_Refuse(name, ISPUTIL_ExpectingRow);
  if (!ISP_HasHeadId(vector, ISP_IdList)) return ISPUTIL_Refuse(name, ISPUTIL_ListExpected);
  const ISP_Expression *element = vector->Args;
  // Starts at 1 because out[0] holds the scalar: {1, {2, 3, 4}} is stored as 1, 2, 3, 4.
  for (uint32_t k = 1; k < 4; k++, element = element->Next) {
    if (!element) return ISPUTIL_Refuse(name, ISPUTIL_ExpectingElements);
    if (!ISPUTIL_NumberElement(name, element, &out[k])) return 0;
  }
  ISP_MoveResult(call, quaternion);
  return 1;
}

// The class list is held for the look-up alone; a name that no class bears is refused without a
// message of its own.
uint32_t ISP_SetClass(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *name = call->Args;
  if (!name) return ISPUTIL_WrongCount("SetClass", 1);
  // Both tests are needed, as the look-up below works on the text itself and not on the node.
  if (!ISP_HasHeadId(name, ISP_IdString) || !name->Data) {
    ERR_PushMessage(ERR_Error, ERR_User, "SetClass, Class identitifying string expected.\n");
    return 0;
  }
  OBJSYS_ClassList *list = OBJSYS_ClassPtr ? *OBJSYS_ClassPtr : nullptr;
  // Without a class list there is nothing to search, and the call is refused without a message.
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, "ISP_SetClass");
  const uint32_t found = OBJSYS_GetClass(&guard, name->Data, static_cast<OBJSYS_ClassRecord **>(value));
  // Closed ahead of the result test, so the list is given back on both paths and is not held while
  // the expression is moved.
  guard.Close();
  if (!found) return 0;
  ISP_MoveResult(call, name);
  return 1;
}

// Nothing is written unless every element passes.
uint32_t ISP_SetULongGroup(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  static const char name[] = "SetULongGroup";
  ISP_Expression *list = call->Args;
  if (!list) return ISPUTIL_WrongCount(name, 1);
  if (!ISP_HasHeadId(list, ISP_IdList)) return ISPUTIL_Refuse(name, ISPUTIL_ListExpected);
  // The bits are gathered in a local and stored after the loop. An empty list passes and stores 0,
  // the empty set.
  uint32_t set = 0;
  for (const ISP_Expression *element = list->Args; element; element = element->Next) {
    if (!ISP_HasHeadId(element, ISP_IdInteger)) return ISPUTIL_Refuse(name, ISPUTIL_IntegerExpected);
    // Read as unsigned, a negative number becomes a huge one and fails the upper bound: -1 turns
    // into 4294967295. The range test also keeps the shift below within 0 to 31.
    const uint32_t n = (uint32_t)ISP_GetInteger(element);
    if (n < 1 || n > 32) return ISPUTIL_Refuse(name, ", Only integers between 1 and 32 are allowed.\n");
    // {1, 3} gives 1 + 4 = 5. A member named twice sets the same bit again, so {1, 3, 3} gives 5
    // too.
    set |= 1u << (n - 1);
  }
  *static_cast<uint32_t *>(value) = set;
  ISP_MoveResult(call, list);
  return 1;
}
