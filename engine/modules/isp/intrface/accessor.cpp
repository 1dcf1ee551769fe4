// Typed value accessors of the basic types: Boolean, Double, Long, ULong, DynString and Object, between plain values and script values.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"

namespace {

// A refusal of a setter: its short name and the tail of the refusal, "Error" at level "User".
uint32_t ISP_Refuse(const char *function, const char *shortName, const char *tail) {
  GUI_StringClass text;
  text.AddString(shortName).AddString(tail);
  // Each setter passes its own __func__ as the function, because __FILE__ and __LINE__ here point
  // at this helper and not at the setter that refused. If the joined text has no data, the tail
  // alone still goes out as the message.
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : tail);
  // The constant 0 lets a setter refuse and leave in one return statement.
  return 0;
}

// The form check of the setter frame: the call's first argument, or null after the
// wrong-number message.
ISP_Expression *ISP_SetterArgument(ISP_Expression *call, const char *function, const char *shortName) {
  if (!call->Args) ISP_SetterArgumentsDefine(__FILE__, (uint16_t)__LINE__, function, shortName);
  return call->Args;
}

// True and False are recognised by their symbol id, which counts only while the built-in flag is
// set; the atom tests below ask for that flag to be clear and compare the head instead.
uint32_t ISP_IsRecordOf(const ISP_Expression *e, uint8_t id) {
  return (e->Flags & ISP_FlagBuiltIn) && e->SymbolId == id;
}

// The argument turned into the Real value in place: its head becomes Real (the old one released
// unless static); for a rational its parts go and its flags become those of a computed Real.
void ISP_MakeReal(ISP_Expression *argument, double value, uint32_t rational) {
  // The old head has to go before the pointer is overwritten, or it would be lost. A static head
  // is left alone.
  if (argument->Head && !ISP_IsStatic(argument->Head)) ISP_ReleaseExpression(argument->Head);
  argument->Head = ISP_StaticExpression(ISP_IdReal);
  ISP_SetReal(argument, value);
  argument->Length = 0;
  if (rational) {
    // The value was worked out by the caller, so the numerator and denominator are no longer
    // needed. Pointers the caller still holds to them are dangling from here on.
    ISP_FreeFullExpressionDefine(argument->Args);
    argument->Args = nullptr;
    argument->Flags = ISP_NumberResultFlags;
  }
}

// A null expression gives 0, so callers can test the next part of a list without first checking
// that the list goes on.
uint32_t ISP_IsIntegerAtom(const ISP_Expression *e) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, ISP_IdInteger);
}
uint32_t ISP_IsRealAtom(const ISP_Expression *e) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, ISP_IdReal);
}

}  // namespace

// Runs as the last step of a setter that succeeded, once the value has been stored, and makes the
// argument the result of the call. A refused setter never gets here.
void ISP_SetterResult(ISP_Expression *call, ISP_Expression *argument) { ISP_MoveResult(call, argument); }

uint32_t ISP_SetterArgumentsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  ISP_WrongNumberOfArgumentsDefine(sourceUnit, line, function, name, "1");
  return 0;
}

uint32_t ISP_SetBoolean(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetBoolean");
  if (!argument) return 0;
  // Only the two symbols pass. An Integer atom such as 1 is refused, and the variable keeps its
  // old byte.
  if (!ISP_IsRecordOf(argument, ISP_IdTrue) && !ISP_IsRecordOf(argument, ISP_IdFalse))
    return ISP_Refuse(__func__, "SetBoolean", ", Wrong expression type.\n");
  *(uint8_t *)value = ISP_IsRecordOf(argument, ISP_IdTrue) ? 1 : 0;
  ISP_SetterResult(call, argument);
  return 1;
}

// Takes a Real, an Integer or a Rational of two Integers, and turns the last two into a Real in
// place, so the call's result shows what was stored: Integer 3 stores 3.0 and the call yields the
// Real 3.0.
uint32_t ISP_SetDouble(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetDouble");
  if (!argument) return 0;
  if (ISP_IsRealAtom(argument)) {
    *(double *)value = ISP_GetReal(argument);
  } else if (ISP_IsIntegerAtom(argument)) {
    // Read before ISP_MakeReal, which overwrites the number held in the argument.
    const double real = (double)ISP_GetInteger(argument);
    *(double *)value = real;
    ISP_MakeReal(argument, real, 0);
  } else if (!(argument->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(argument, ISP_IdRational)) {
    const ISP_Expression *numerator = argument->Args;
    const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
    // Both parts are checked before anything is written, so a refused Rational leaves the variable
    // and the argument as they were. A missing part fails the same test, since null is no Integer
    // atom.
    if (!ISP_IsIntegerAtom(numerator) || !ISP_IsIntegerAtom(denominator))
      return ISP_Refuse(__func__, "SetDouble", ", Wrong expression type.\n");
    // Both sides are converted before dividing, so 1/4 gives 0.25 and not the 0 of an integer
    // division.
    const double real = (double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator);
    *(double *)value = real;
    ISP_MakeReal(argument, real, 1);
  } else {
    return ISP_Refuse(__func__, "SetDouble", ", Wrong expression type.\n");
  }
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_SetLong(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetLong");
  if (!argument) return 0;
  // No conversion takes place here: a Real is refused even when it is whole, such as 2.0.
  if (!ISP_IsIntegerAtom(argument)) return ISP_Refuse(__func__, "SetLong", ", Wrong expression type.\n");
  *(int32_t *)value = ISP_GetInteger(argument);
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_SetULong(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetULong");
  if (!argument) return 0;
  // The 32 bits are then taken as they stand from Length, the counterpart of the cast in
  // ISP_GetULong.
  if (!ISP_IsIntegerAtom(argument)) return ISP_Refuse(__func__, "SetULong", ", Wrong expression type.\n");
  *(uint32_t *)value = argument->Length;
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_SetDynString(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetDynString");
  if (!argument) return 0;
  if ((argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdString))
    return ISP_Refuse(__func__, "SetDynString", ", Wrong expression.\n");
  // The copy is made first, so that a copy that cannot be had leaves the old text in place.
  char *copy = STR_StringDup(argument->Data ? argument->Data : "");
  if (!copy) return ISP_Refuse(__func__, "SetDynString", ", Insufficient memory for string.\n");
  char **text = (char **)value;
  // The variable owns its text, so the old one is freed before the pointer is replaced. A null
  // pointer means there is no text yet and nothing to free.
  if (*text) MEM_FreeMem(text);
  *text = copy;
  ISP_SetterResult(call, argument);
  return 1;
}

// Expects an Object with exactly three parts in this order: Integer driver, Real address, Integer
// handle.
uint32_t ISP_SetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = ISP_SetterArgument(call, __func__, "SetObject");
  if (!argument) return 0;
  if ((argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdObject))
    return ISP_Refuse(__func__, "SetObject", ", Object identifier is expected as argument.\n");
  // The parts are written as they pass their checks: a refusal keeps those written before it.
  OBJSYS_ObjectIdClass *id = (OBJSYS_ObjectIdClass *)value;
  const ISP_Expression *driver = argument->Args;
  if (!ISP_IsIntegerAtom(driver)) return ISP_Refuse(__func__, "SetObject", ", Invalid object identifier.\n");
  // The driver field is 16 bits wide, so only the low half of Length is kept.
  id->driver = (uint16_t)driver->Length;
  const ISP_Expression *address = driver->Next;
  if (!ISP_IsRealAtom(address)) return ISP_Refuse(__func__, "SetObject", ", Invalid object identifier.\n");
  ISP_SetObjectIdAddress(id, ISP_GetReal(address));
  const ISP_Expression *handle = address->Next;
  // A fourth part is refused as well as a missing handle. By this point driver and address have
  // already been replaced, while the handle is still the old one.
  if (!ISP_IsIntegerAtom(handle) || handle->Next)
    return ISP_Refuse(__func__, "SetObject", ", Invalid object identifier.\n");
  id->handle = handle->Length;
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_GetBoolean(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_WriteBooleanResult(target, *(const uint8_t *)value);
  return 1;
}

uint32_t ISP_GetDouble(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_WriteRealResult(target, *(const double *)value);
  return 1;
}

uint32_t ISP_GetLong(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_WriteIntegerResult(target, *(const int32_t *)value);
  return 1;
}

uint32_t ISP_GetULong(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  // The bits stay the same but read as signed: 4294967295 comes out as Integer -1.
  ISP_WriteIntegerResult(target, (int32_t) * (const uint32_t *)value);
  return 1;
}

uint32_t ISP_GetDynString(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  // A variable that holds no text yet reads as the empty String.
  const char *text = *(char *const *)value;
  char *copy = STR_StringDup(text ? text : "");
  // The copy is made before the target is touched, so a failure leaves the target unchanged.
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "GetDynString, Insufficient memory for string.\n");
    return 0;
  }
  // Taken before ISP_WriteCallResult and put back after it, so the target keeps its other flags.
  // The three cleared ones would not fit a target that now holds its own copy of the text.
  const uint16_t flags = (uint16_t)(target->Flags & ~(ISP_FlagNotOwned | ISP_FlagBuiltIn | ISP_FlagStatic));
  ISP_WriteCallResult(target, ISP_StaticExpression(ISP_IdString), nullptr);
  target->Flags = flags;
  target->Data = copy;
  // The length counts the closing zero: "abc" gives 4 and the empty String gives 1.
  target->Length = (uint32_t)std::strlen(copy) + 1;
  return 1;
}

uint32_t ISP_GetObject(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *object = ISP_CreateObject((const OBJSYS_ObjectIdClass *)value);
  if (!object) return 0;
  ISP_Expression *parts = object->Args;
  // The parts are detached because the target takes them over; left in place, they would be freed
  // along with the temporary object below.
  object->Args = nullptr;
  ISP_WriteCallResult(target, object->Head, parts);
  target->Flags = 0;
  // Comes last, since the head is still read from the object when the result is written.
  ISP_FreeExpressionDefine(object);
  return 1;
}

// Compiled access: component 0 lies in the slot just below the top.
void ISP_CompGetBoolean(void *top, void *value) {
  // The byte is widened so that all four bytes of the slot are defined. ISP_CompSetBoolean reads
  // back only the byte at the slot's lowest address, which is the low byte on a little-endian
  // machine.
  const uint32_t word = *(const uint8_t *)value;
  std::memcpy((uint8_t *)top - 4, &word, 4);
}
// The destination comes first in both directions, so the setters take value and then top, the
// reverse of the getters.
void ISP_CompSetBoolean(void *value, void *top) { *(uint8_t *)value = *((const uint8_t *)top - 4); }
// A Double fills eight bytes below the top, where the other copied types use four. Copying with
// memcpy puts no alignment demand on the slot.
void ISP_CompGetDouble(void *top, void *value) { std::memcpy((uint8_t *)top - 8, value, 8); }
void ISP_CompSetDouble(void *value, void *top) { std::memcpy(value, (const uint8_t *)top - 8, 8); }
void ISP_CompGetLong(void *top, void *value) { std::memcpy((uint8_t *)top - 4, value, 4); }
void ISP_CompSetLong(void *value, void *top) { std::memcpy(value, (const uint8_t *)top - 4, 4); }
void ISP_CompGetULong(void *top, void *value) { std::memcpy((uint8_t *)top - 4, value, 4); }
void ISP_CompSetULong(void *value, void *top) { std::memcpy(value, (const uint8_t *)top - 4, 4); }
// DynString and Object move nothing in compiled access; their type functions below return null to
// match.
void ISP_CompGetDynString(void *, void *) {}
void ISP_CompSetDynString(void *, void *) {}
void ISP_CompGetObject(void *, void *) {}
void ISP_CompSetObject(void *, void *) {}

// The pattern names the script values that ISP_SetBoolean accepts.
const char *ISP_CompBoolean() { return "True|False"; }
const char *ISP_CompDouble() { return "_Real"; }
const char *ISP_CompLong() { return "_Integer"; }
// Same pattern as Long, so the pattern alone does not tell signed from unsigned.
const char *ISP_CompULong() { return "_Integer"; }
const char *ISP_CompDynString() { return nullptr; }
const char *ISP_CompObject() { return nullptr; }
