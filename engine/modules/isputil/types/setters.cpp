// Setters of the scalar and vector types: a symbol's name, Float, Rational and the vectors, read out of a call's first argument.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isputil/isputil.h"
#include "modules/isputil/isputil_internal.h"

// Each tail begins with a comma because ISPUTIL_RefuseDefine puts the short name in front. The
// extern declarations in isputil_internal.h give these constants external linkage; without that
// include they would be local to this unit and the matrix setters could not link to them.
const char ISPUTIL_ListExpected[] = ", List expected.\n";
const char ISPUTIL_ExpectingElements[] = ", Expecting vector elements.\n";
const char ISPUTIL_RealExpected[] = ", Real expected.\n";
const char ISPUTIL_IntegerExpected[] = ", Integer expected.\n";
const char ISPUTIL_ExpectingRow[] = ", Expecting row vector.\n";

// Source unit, line and function come from the caller, so the message points at the setter that
// refused and not at this helper.
uint32_t ISPUTIL_RefuseDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                              const char *suffix) {
  GUI_StringClass text;
  text.AddString(shortName).AddString(suffix);
  // If the joined text has no data, the suffix is sent alone, so the refusal is still reported.
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData() ? text.GetData() : suffix);
  return 0;
}

// Works as ISPUTIL_RefuseDefine does, with a fixed text to fall back on. For SetFloat and 1 it
// sends "SetFloat, Wrong number of arguments. (1 expected)".
uint32_t ISPUTIL_WrongCountDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                  uint32_t count) {
  GUI_StringClass text;
  text.AddString(shortName).AddString(", Wrong number of arguments. (").AddUnsigned(count).AddString(" expected)\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : "Wrong number of arguments.\n");
  return 0;
}

namespace {

inline uint32_t ISPUTIL_IsInteger(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdInteger); }

// The element rule in the element type T: the numerator of a rational is stored first, in T, and
// the quotient is formed from that stored value.
template <class T>
uint32_t ISPUTIL_Element(const char *unit, uint16_t line, const char *function, const char *shortName,
                         const ISP_Expression *element, T *out) {
  // Tried in the order Real, Integer, Rational; any other head is refused as "Real expected". With
  // T as float a Real is narrowed to single precision.
  if (ISP_HasHeadId(element, ISP_IdReal)) {
    *out = (T)ISP_GetReal(element);
    return 1;
  }
  // An Integer is converted to T, which for float is exact only up to 16777216 in size: 16777217
  // is stored as 16777216.
  if (ISPUTIL_IsInteger(element)) {
    *out = (T)ISP_GetInteger(element);
    return 1;
  }
  if (!ISP_HasHeadId(element, ISP_IdRational))
    return ISPUTIL_RefuseDefine(unit, line, function, shortName, ISPUTIL_RealExpected);
  // For Rational[1, 4] the output first holds 1 and then 0.25. As the numerator passes through T,
  // a float output rounds a large one before the division, whereas ISP_SetFloat divides the two
  // integers as doubles.
  const ISP_Expression *numerator = element->Args;
  if (!numerator) return ISPUTIL_RefuseDefine(unit, line, function, shortName, ISPUTIL_ExpectingElements);
  if (!ISPUTIL_IsInteger(numerator))
    return ISPUTIL_RefuseDefine(unit, line, function, shortName, ISPUTIL_IntegerExpected);
  *out = (T)ISP_GetInteger(numerator);
  // Looked up only after the numerator has been stored, so a missing or wrong denominator leaves
  // the numerator in the output.
  const ISP_Expression *denominator = numerator->Next;
  if (!denominator) return ISPUTIL_RefuseDefine(unit, line, function, shortName, ISPUTIL_ExpectingElements);
  if (!ISPUTIL_IsInteger(denominator))
    return ISPUTIL_RefuseDefine(unit, line, function, shortName, ISPUTIL_IntegerExpected);
  // The denominator is signed, as everywhere a Rational is read: Rational[1, -2] is -0.5.
  *out = (T)((double)*out / (double)ISP_GetInteger(denominator));
  return 1;
}

// The common frame of the list-valued setters: the first argument, a list whose first count
// elements each pass the element step; the call then becomes the list.
template <class Step>
uint32_t ISPUTIL_SetList(const char *function, const char *shortName, ISP_Expression *call, uint32_t count, Step step) {
  ISP_Expression *list = call->Args;
  if (!list) return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, function, shortName, 1);
  if (!ISP_HasHeadId(list, ISP_IdList))
    return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, function, shortName, ISPUTIL_ListExpected);
  const ISP_Expression *element = list->Args;
  // Elements beyond count are ignored: {1, 2, 3} given to a setter of two stores 1 and 2. The step
  // stores as it goes, so a refusal at k leaves the elements before it written.
  for (uint32_t k = 0; k < count; k++, element = element->Next) {
    if (!element)
      return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, function, shortName, ISPUTIL_ExpectingElements);
    // The step has pushed its own message by now, so none is added here.
    if (!step(k, element)) return 0;
  }
  ISP_MoveResult(call, list);
  return 1;
}

template <class T>
uint32_t ISPUTIL_SetNumberVector(const char *function, const char *shortName, ISP_Expression *call, T *out,
                                 uint32_t count) {
  // The names are handed in from the setter because __func__ inside the lambda would name the
  // lambda's call operator. Capturing by reference is sound, as the step is used only while
  // ISPUTIL_SetList runs.
  return ISPUTIL_SetList(function, shortName, call, count, [&](uint32_t k, const ISP_Expression *element) {
    return ISPUTIL_Element(__FILE__, (uint16_t)__LINE__, function, shortName, element, &out[k]);
  });
}

}  // namespace

// The two overloads carry the element rule to the other units, since the template itself is local
// to this one. The type of out selects the precision.
uint32_t ISPUTIL_NumberElementDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                     const ISP_Expression *element, double *out) {
  return ISPUTIL_Element(sourceUnit, line, function, shortName, element, out);
}

uint32_t ISPUTIL_NumberElementDefine(const char *sourceUnit, uint16_t line, const char *function, const char *shortName,
                                     const ISP_Expression *element, float *out) {
  return ISPUTIL_Element(sourceUnit, line, function, shortName, element, out);
}

uint32_t ISP_SetVector2l(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  int32_t *out = static_cast<int32_t *>(value);
  // Taken outside the lambda, where __func__ still names this setter.
  const char *function = __func__;
  return ISPUTIL_SetList(function, "SetVector2l", call, 2, [&](uint32_t k, const ISP_Expression *element) {
    // Only Integers pass here: unlike the number vectors, a Real or a Rational is refused and not
    // converted.
    if (!ISPUTIL_IsInteger(element))
      return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, function, "SetVector2l", ISPUTIL_IntegerExpected);
    out[k] = ISP_GetInteger(element);
    // The suffix matters: both returns of the lambda must have the same type, and the refusal
    // returns uint32_t.
    return 1u;
  });
}

// __func__ is evaluated in each of these setters, so the shared code reports under the setter's
// full name.
uint32_t ISP_SetVector2f(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetNumberVector(__func__, "SetVector2f", call, static_cast<float *>(value), 2);
}
uint32_t ISP_SetVector3f(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetNumberVector(__func__, "SetVector3f", call, static_cast<float *>(value), 3);
}
uint32_t ISP_SetVector4f(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetNumberVector(__func__, "SetVector4f", call, static_cast<float *>(value), 4);
}
uint32_t ISP_SetVector2d(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetNumberVector(__func__, "SetVector2d", call, static_cast<double *>(value), 2);
}
uint32_t ISP_SetVector3d(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  return ISPUTIL_SetNumberVector(__func__, "SetVector3d", call, static_cast<double *>(value), 3);
}

// The argument is turned into a Real holding the single-precision value stored, unless it was a
// Real already (which keeps its full double).
uint32_t ISP_SetFloat(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  static const char wrongType[] = "ISP_SetFloat, Wrong expression type.\n";
  ISP_Expression *arg = call->Args;
  if (!arg) return ISPUTIL_WrongCount("SetFloat", 1);
  float *out = static_cast<float *>(value);
  // The variable gets the narrowed value while the node is left alone: for 0.1 the call's result
  // is still the double 0.1.
  if (ISP_HasHeadId(arg, ISP_IdReal)) {
    *out = (float)ISP_GetReal(arg);
  } else if (ISPUTIL_IsInteger(arg)) {
    *out = (float)ISP_GetInteger(arg);
    // The Integer node is reused as a Real. The old head is released before the static one takes
    // its place, and the node then holds what was really stored: 16777217 becomes 16777216.
    ISP_FreeExpressionDefine(arg->Head);
    arg->Head = ISP_StaticExpression(ISP_IdReal);
    arg->Length = 0;
    ISP_SetReal(arg, (double)*out);
  } else if (ISP_HasHeadId(arg, ISP_IdRational)) {
    const ISP_Expression *numerator = arg->Args;
    const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
    // Both parts are checked before anything is written, so a refusal leaves the variable and the
    // argument as they were. A missing numerator makes the denominator null too, which ends the
    // test before the null node is examined.
    if (!denominator || !ISPUTIL_IsInteger(numerator) || !ISPUTIL_IsInteger(denominator)) {
      ERR_PushMessage(ERR_Error, ERR_User, wrongType);
      return 0;
    }
    *out = (float)((double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator));
    ISP_FreeExpressionDefine(arg->Head);
    arg->Head = ISP_StaticExpression(ISP_IdReal);
    // The node was a compound and now becomes an atom, so it takes the same flags that the getters
    // give a computed Real.
    arg->Flags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned;
    arg->Length = 0;
    ISP_SetReal(arg, (double)*out);
    // The parts are freed only now, after the quotient has been formed from them. Args must then
    // be null, or the new atom would still point at freed nodes.
    ISP_FreeFullExpressionDefine(arg->Args);
    arg->Args = nullptr;
  } else {
    ERR_PushMessage(ERR_Error, ERR_User, wrongType);
    return 0;
  }
  ISP_MoveResult(call, arg);
  return 1;
}

uint32_t ISP_SetRational(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *arg = call->Args;
  if (!arg) return ISPUTIL_WrongCount("SetRational", 1);
  int32_t *out = static_cast<int32_t *>(value);
  if (ISPUTIL_IsInteger(arg)) {
    out[0] = ISP_GetInteger(arg);
    // An Integer is stored over 1, the form that ISP_CreateRational turns back into an Integer.
    out[1] = 1;
  } else if (ISP_HasHeadId(arg, ISP_IdRational)) {
    const ISP_Expression *part = arg->Args;
    // Part 0 is the numerator and part 1 the denominator. They are stored as given, without
    // reduction or a change of sign: Rational[2, -4] is kept as 2, -4.
    for (uint32_t k = 0; k < 2; k++, part = part->Next) {
      if (!part) return ISPUTIL_Refuse("SetRational", ISPUTIL_ExpectingElements);
      if (!ISPUTIL_IsInteger(part)) return ISPUTIL_Refuse("SetRational", ISPUTIL_IntegerExpected);
      out[k] = ISP_GetInteger(part);
    }
  } else {
    ERR_PushMessage(ERR_Error, ERR_User, "SetRational, Wrong expression type.\n");
    return 0;
  }
  ISP_MoveResult(call, arg);
  return 1;
}

namespace {

// The names the setter copied: the mark by which it knows a text it may replace. Any other text
// a variable holds (a constant name, a text of the variable's owner) is never freed here.
std::mutex ISPUTIL_SymbolNamesLock;
// Keyed by address and not by spelling: two variables with the same name hold two copies and have
// two entries. Every access takes the lock above.
std::unordered_set<const char *> ISPUTIL_SymbolNames;

// Takes the copy out of the set; 1 when it was the setter's.
uint32_t ISPUTIL_ForgetSymbolName(const char *text) {
  // The entry is removed before the text is freed. If it stayed, a later allocation at the same
  // address could be taken for one of the setter's copies.
  std::lock_guard<std::mutex> guard(ISPUTIL_SymbolNamesLock);
  return text && ISPUTIL_SymbolNames.erase(text) ? 1 : 0;
}

}  // namespace

// The variable gets a copy of the name: the text the argument holds goes with the call.
uint32_t ISP_SetSymbolName(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *arg = call->Args;
  if (!arg) return ISPUTIL_WrongCount("SetSymbolName", 1);
  if (!ISP_HasHeadId(arg, ISP_IdSymbol) || !arg->Data) {
    ERR_PushMessage(ERR_Error, ERR_User, "ISP_SetSymbolName, Wrong expression.\n");
    return 0;
  }
  // The copy is made and recorded before the variable is touched, so a failure up to that point
  // leaves the old name in place.
  char *copy = STR_StringDup(arg->Data);
  if (!copy) return 0;
  {
    // The inner block ends the lock before ISP_FreeSymbolName is called. That function takes the
    // same mutex, which is not recursive, so holding it any longer would block the thread on
    // itself.
    std::lock_guard<std::mutex> guard(ISPUTIL_SymbolNamesLock);
    // An address that is already recorded cannot be entered again; the new copy is then freed and
    // the call refused.
    if (!ISPUTIL_SymbolNames.insert(copy).second) {
      MEM_FreeMem(&copy);
      return 0;
    }
  }
  char **slot = static_cast<char **>(value);
  // Frees the old text only if an earlier call of this setter made it. Any other text is left to
  // its owner, and the variable just stops pointing at it.
  ISP_FreeSymbolName(slot);
  *slot = copy;
  ISP_MoveResult(call, arg);
  return 1;
}

// For the owner of a variable to give up its name. A text that is not in the set is neither freed
// nor cleared from the variable. After a release the variable is null, so a second call does
// nothing.
void ISP_FreeSymbolName(char **variable) {
  if (!variable || !ISPUTIL_ForgetSymbolName(*variable)) return;
  MEM_FreeMem(variable);
  *variable = nullptr;
}
