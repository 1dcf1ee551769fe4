// The typed constructors of expressions, and the machine address of object ids as a number.
#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

const double ISP_TwoTo32 = 4294967296.0;

// The built-in record of the id as a head; null after a report while the symbol table is down.
ISP_Expression *ISP_HeadRecord(uint8_t symbolId, const char *function) {
  ISP_Expression *record = ISP_StaticExpression(symbolId);
  if (!record)
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                          "ISP_Create, The built-in symbols are not set up.\n");
  return record;
}

// A node with every field set: the given head, flags, length and data, no arguments.
ISP_Expression *ISP_NewNode(ISP_Expression *head, uint16_t flags, uint32_t length, char *data) {
  ISP_Expression *node = ISP_NewExpressionDefine();
  if (!node) return nullptr;
  node->Next = nullptr;
  node->SymbolId = 0;
  node->Spare = 0;
  node->Flags = flags;
  node->Length = length;
  node->Data = data;
  node->Head = head;
  node->Args = nullptr;
  node->Real = 0.0;
  return node;
}

ISP_Expression *ISP_NewInteger(uint32_t bits, const char *function) {
  ISP_Expression *head = ISP_HeadRecord(ISP_IdInteger, function);
  return head ? ISP_NewNode(head, ISP_FlagNumeric | ISP_FlagNotOwned, bits, nullptr) : nullptr;
}

ISP_Expression *ISP_NewReal(double value, const char *function) {
  ISP_Expression *head = ISP_HeadRecord(ISP_IdReal, function);
  ISP_Expression *node = head ? ISP_NewNode(head, ISP_FlagNumeric | ISP_FlagNotOwned, 0, nullptr) : nullptr;
  if (node) ISP_SetReal(node, value);
  return node;
}

// A text atom under the record of the id; the text is taken over unless notOwned.
ISP_Expression *ISP_NewText(uint8_t symbolId, uint16_t flags, char *text, uint8_t notOwned, const char *function) {
  ISP_Expression *head = ISP_HeadRecord(symbolId, function);
  if (!head) return nullptr;
  const uint32_t length = text ? (uint32_t)std::strlen(text) + 1 : 0;
  ISP_Expression *node = ISP_NewNode(head, (uint16_t)(flags | (notOwned ? ISP_FlagNotOwned : 0)), length, text);
  if (node && !notOwned && text) ISP_CountBudgetBytes(length);
  return node;
}

// Links the arguments, in order, below the compound; releases all when one is missing.
ISP_Expression *ISP_WithArguments(ISP_Expression *compound, ISP_Expression *const *args, uint32_t count) {
  bool complete = compound != nullptr;
  for (uint32_t i = 0; i < count; i++) complete = complete && args[i] != nullptr;
  if (!complete) {
    ISP_FreeExpressionDefine(compound);
    for (uint32_t i = 0; i < count; i++) ISP_FreeExpressionDefine(args[i]);
    return nullptr;
  }
  ISP_Expression **tail = &compound->Args;
  for (uint32_t i = 0; i < count; i++) {
    *tail = args[i];
    tail = &args[i]->Next;
  }
  return compound;
}

}  // namespace

ISP_Expression *ISP_CreateExpression(ISP_Expression *head) {
  if (!head) return nullptr;
  return ISP_NewNode(head, 0, 0, nullptr);
}

ISP_Expression *ISP_CreateString(char *text, uint8_t notOwned) {
  return ISP_NewText(ISP_IdString, 0, text, notOwned, "ISP_CreateString");
}

ISP_Expression *ISP_CreateSymbol(char *name, uint8_t notOwned) {
  return ISP_NewText(ISP_IdSymbol, ISP_FlagDetermined, name, notOwned, "ISP_CreateSymbol");
}

ISP_Expression *ISP_CreateBoolean(const uint8_t *value) {
  ISP_Expression *record = ISP_HeadRecord(*value ? ISP_IdTrue : ISP_IdFalse, "ISP_CreateBoolean");
  return record ? ISP_DynamicExpressionDefine(record) : nullptr;
}

ISP_Expression *ISP_CreateULong(const uint32_t *value) { return ISP_NewInteger(*value, "ISP_CreateULong"); }

ISP_Expression *ISP_CreateLong(const int32_t *value) { return ISP_NewInteger((uint32_t)*value, "ISP_CreateLong"); }

ISP_Expression *ISP_CreateDouble(const double *value) { return ISP_NewReal(*value, "ISP_CreateDouble"); }

ISP_Expression *ISP_CreateList() {
  ISP_Expression *head = ISP_HeadRecord(ISP_IdList, "ISP_CreateList");
  return head ? ISP_NewNode(head, 0, 0, nullptr) : nullptr;
}

ISP_Expression *ISP_CreateVector2l(const int32_t *values) {
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression *elements[2] = {list ? ISP_CreateLong(&values[0]) : nullptr,
                                 list ? ISP_CreateLong(&values[1]) : nullptr};
  return ISP_WithArguments(list, elements, 2);
}

ISP_Expression *ISP_CreateObject(const OBJSYS_ObjectIdClass *id) {
  ISP_Expression *head = ISP_HeadRecord(ISP_IdObject, "ISP_CreateObject");
  ISP_Expression *object = head ? ISP_NewNode(head, 0, 0, nullptr) : nullptr;
  if (!object) return nullptr;
  // The Root's stand-in handle names this machine's Root only in a local id; in an id of another
  // machine it names that machine's Root and stays as it is.
  const uint32_t handle = OBJSYS_IsObjectIdLocal(*id) ? OBJSYS_ResolveRootHandle(id->handle) : id->handle;
  ISP_Expression *parts[3] = {ISP_NewInteger(id->driver, "ISP_CreateObject"),
                              ISP_NewReal(ISP_GetObjectIdAddress(id), "ISP_CreateObject"),
                              ISP_NewInteger(handle, "ISP_CreateObject")};
  return ISP_WithArguments(object, parts, 3);
}

double ISP_GetObjectIdAddress(const OBJSYS_ObjectIdClass *id) {
  return (double)id->addressHalf * ISP_TwoTo32 + (double)id->addressWord;
}

void ISP_SetObjectIdAddress(OBJSYS_ObjectIdClass *id, double value) {
  // Computed on the integer part with exact remainders, so that any value (negative, huge or
  // not finite) gives defined parts.
  double low = 0.0, high = 0.0;
  if (std::isfinite(value)) {
    low = std::fmod(std::trunc(value), ISP_TwoTo32);
    if (low < 0.0) low += ISP_TwoTo32;
    high = std::fmod(std::trunc(value / ISP_TwoTo32), 65536.0);
    if (high < 0.0) high += 65536.0;
  }
  id->addressWord = (uint32_t)low;
  id->addressHalf = (uint16_t)high;
}
