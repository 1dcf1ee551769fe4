// The String value type: a fixed field of 256 bytes with a text of at most 255 characters, between plain values, script values and compiled code.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/runtime/runtime.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/vr/vr/member.h"
#include "modules/vr/vr/vr.h"

namespace {

// One byte of the field is kept back for the terminator, so a text of 300 characters is stored as
// its first 255 and a zero byte.
constexpr uint32_t VR_StringCharacters = VR_StringSize - 1;

// The length of the field's text: up to its first zero byte, at most 255 characters.
uint32_t VR_FieldLength(const char *field) {
  // The search leaves out the last byte: a field with no zero byte counts as 255, which still
  // leaves callers room for a terminator in 256 bytes.
  const void *end = std::memchr(field, 0, VR_StringCharacters);
  return end ? (uint32_t)((const char *)end - field) : VR_StringCharacters;
}

// Stores at most 255 characters of the text and zero bytes behind them.
void VR_StoreText(char *field, const char *text) {
  // A null text is stored like an empty one, with length 0.
  const void *end = text ? std::memchr(text, 0, VR_StringCharacters) : nullptr;
  const uint32_t length = !text ? 0 : end ? (uint32_t)((const char *)end - text) : VR_StringCharacters;
  std::memcpy(field, text ? text : "", length);
  // Clearing the whole tail removes what a longer earlier value left: "ab" over "abcdef" zeroes
  // 254 bytes.
  std::memset(field + length, 0, VR_StringSize - length);
}

}  // namespace

uint32_t ISP_SetString(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = call->Args;
  if (!argument) return ISP_SetterArguments("SetString");
  if ((argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdString)) {
    ERR_PushMessage(ERR_Error, ERR_User, "ISP_SetString, String expression expected.\n");
    return 0;
  }
  VR_StoreText((char *)value, argument->Data);
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_GetString(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const char *field = (const char *)value;
  const uint32_t length = VR_FieldLength(field);
  char *copy = (char *)MEM_GetMem(length + 1);
  // The copy is made before the target is touched, so a failed allocation leaves the target's old
  // value intact.
  if (!copy) return 0;
  std::memcpy(copy, field, length);
  copy[length] = 0;
  // Ownership must be tested before the flags are cleared below; afterwards the target owns the
  // new copy.
  if (!(target->Flags & ISP_FlagNotOwned) && target->Data) MEM_FreeMem(&target->Data);
  ISP_FreeExpressionDefine(target->Head);
  ISP_FreeFullExpressionDefine(target->Args);
  target->Head = ISP_StaticExpression(ISP_IdString);
  target->Args = nullptr;
  target->SymbolId = 0;
  target->Flags = (uint16_t)(target->Flags & ~(ISP_FlagNotOwned | ISP_FlagBuiltIn | ISP_FlagStatic));
  target->Data = copy;
  // The length counts the terminator: "abc" gives 4.
  target->Length = length + 1;
  target->Real = 0.0;
  return 1;
}

void ISP_CompGetString(void *top, void *value) {
  char text[VR_StringSize];
  const uint32_t length = VR_FieldLength((const char *)value);
  std::memcpy(text, value, length);
  // The text is terminated in a local buffer first, because the field itself may hold no zero byte
  // for the duplication to stop at.
  text[length] = 0;
  char *copy = ISP_StringDup(text);
  std::memcpy((uint8_t *)top - sizeof(copy), &copy, sizeof(copy));
}

void ISP_CompSetString(void *value, void *top) {
  const char *text = nullptr;
  // The slot is read by memcpy, which needs no alignment of the stack address; a null pointer in
  // it stores an empty text.
  std::memcpy(&text, (const uint8_t *)top - sizeof(text), sizeof(text));
  VR_StoreText((char *)value, text);
}

const char *ISP_CompString() { return "_String"; }
