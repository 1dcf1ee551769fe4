// Compiled interfaces to members: ISP_DefInterface, which binds every member's Set and Get functions with their compiled descriptors, and the accessors of Define storage.
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"

namespace {

std::atomic<ISP_PushTypeArgumentsFunction> ISP_PushTypes{nullptr};
std::atomic<ISP_PopTypeResultFunction> ISP_PopType{nullptr};

// A symbol over a constant name (not owned).
ISP_Expression *ISP_ConstantSymbol(const char *name) { return ISP_CreateSymbol((char *)name, 1); }

// F[{T}, T, KeXSet] (with the argument) or F[{}, T, KeXGet], from copies of the type; null when
// memory ran out.
ISP_Expression *ISP_Descriptor(const ISP_Expression *type, uint32_t setter) {
  ISP_Expression *head = ISP_ConstantSymbol("F");
  ISP_Expression *descriptor = head ? ISP_CreateExpression(head) : nullptr;
  ISP_Expression *arguments = ISP_CreateList();
  ISP_Expression *argument = setter ? ISP_DupExpressionDefine(type) : nullptr;
  ISP_Expression *result = ISP_DupExpressionDefine(type);
  ISP_Expression *kind = ISP_ConstantSymbol(setter ? "KeXSet" : "KeXGet");
  if (!descriptor || !arguments || (setter && !argument) || !result || !kind) {
    if (!descriptor) ISP_FreeExpressionDefine(head);
    for (ISP_Expression *e : {descriptor, arguments, argument, result, kind}) ISP_FreeExpressionDefine(e);
    return nullptr;
  }
  arguments->Args = argument;
  arguments->Next = result;
  result->Next = kind;
  descriptor->Args = arguments;
  return descriptor;
}

// Binds prefix + name to the accessor, with its descriptor when compiled access is given.
uint32_t ISP_BindAccessor(OBJSYS_ObjectIdClass *context, const std::string &name, void *variable,
                          ISP_BoundFunction accessor, ISP_CompiledAccessor compiled, const ISP_Expression *type,
                          uint32_t setter) {
  ISP_Expression *descriptor = compiled && type ? ISP_Descriptor(type, setter) : nullptr;
  const uint32_t bound = ISP_DefFunctionInterface(context, name.c_str(), accessor, variable,
                                                  descriptor ? compiled : nullptr, descriptor, setter ? 0 : 1);
  ISP_FreeExpressionDefine(descriptor);
  return bound;
}

// Set<name>[copy of the default], evaluated in the context: the setter stores the default.
void ISP_ApplyDefault(OBJSYS_ObjectIdClass *context, const std::string &setName, const ISP_Expression *defaultValue) {
  ISP_Expression *head = ISP_CreateSymbol(STR_StringDup(setName.c_str()), 0);
  ISP_Expression *call = head && head->Data ? ISP_CreateExpression(head) : nullptr;
  ISP_Expression *argument = call && defaultValue ? ISP_DupExpressionDefine(defaultValue) : nullptr;
  if (!call || (defaultValue && !argument)) {
    if (!call) ISP_FreeExpressionDefine(head);
    ISP_FreeExpressionDefine(call);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_DefInterface, Failed to apply the default.\n");
    return;
  }
  call->Args = argument;
  ISP_Evaluate(call, context);
  ISP_FreeExpressionDefine(call);
}

// "SetDefineData, Parameters do not match the defined type. (Defined: <types> , Called with:
// <arguments>).\n"
void ISP_ReportMismatch(const ISP_DefineDataRecord *record, const ISP_Expression *arguments) {
  char *defined = nullptr, *called = nullptr;
  ISP_ToString(record->TypeList, &defined);
  ISP_ToString(arguments, &called);
  GUI_StringClass message;
  message.AddString("SetDefineData, Parameters do not match the defined type. (Defined: ");
  message.AddString(defined ? defined : "").AddString(" , Called with: ").AddString(called ? called : "");
  message.AddString(").\n");
  if (defined) MEM_FreeMem(&defined);
  if (called) MEM_FreeMem(&called);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_SetDefineData", ERR_Error, ERR_User,
                        message.GetData() ? message.GetData() : "SetDefineData, Parameters do not match.\n");
}

// The record's texts: the address at the k-th string offset below a value area's top.
uint32_t ISP_StringOffset(ISP_DefineDataRecord *record, uint32_t k) {
  uint32_t offset = 0;
  std::memcpy(&offset, ISP_DefineDataBytes(record) + record->Size + 4u * k, 4);
  return offset;
}
char *ISP_TextAt(const uint8_t *top, uint32_t offset) {
  char *text = nullptr;
  std::memcpy(&text, top - offset, sizeof text);
  return text;
}
void ISP_PutTextAt(uint8_t *top, uint32_t offset, char *text) { std::memcpy(top - offset, &text, sizeof text); }

// Stores a new image of the value bytes. The record keeps copies of its own of the texts the
// image names; a text it already holds stays as it is. 0 when a copy cannot be made: the record
// is then unchanged.
uint32_t ISP_StoreDefineValue(ISP_DefineDataRecord *record, std::vector<uint8_t> &image) {
  uint8_t *const top = image.data() + record->Size, *const held = ISP_DefineDataBytes(record) + record->Size;
  for (uint32_t k = 0; k < record->StringCount; k++) {
    const uint32_t offset = ISP_StringOffset(record, k);
    const char *text = ISP_TextAt(top, offset);
    char *copy = nullptr;
    if (text != ISP_TextAt(held, offset) && text && !(copy = STR_StringDup(text))) {
      // Copies made so far go again.
      for (uint32_t j = 0; j < k; j++) {
        const uint32_t before = ISP_StringOffset(record, j);
        char *made = ISP_TextAt(top, before);
        if (made != ISP_TextAt(held, before) && made) MEM_FreeMem(&made);
      }
      return 0;
    }
    if (text != ISP_TextAt(held, offset)) ISP_PutTextAt(top, offset, copy);
  }
  for (uint32_t k = 0; k < record->StringCount; k++) {
    const uint32_t offset = ISP_StringOffset(record, k);
    char *old = ISP_TextAt(held, offset);
    if (old && old != ISP_TextAt(top, offset)) MEM_FreeMem(&old);
  }
  if (record->Size) std::memcpy(ISP_DefineDataBytes(record), image.data(), record->Size);
  return 1;
}

// The value bytes into the area below top, each text a new copy for whoever reads the value (a
// text that cannot be copied reads as null). 0 when a text is null or could not be copied.
uint32_t ISP_CopyDefineValue(ISP_DefineDataRecord *record, uint8_t *top) {
  if (record->Size) std::memcpy(top - record->Size, ISP_DefineDataBytes(record), record->Size);
  uint32_t complete = 1;
  for (uint32_t k = 0; k < record->StringCount; k++) {
    const uint32_t offset = ISP_StringOffset(record, k);
    const char *text = ISP_TextAt(top, offset);
    char *copy = text ? STR_StringDup(text) : nullptr;
    if (!copy) complete = 0;
    ISP_PutTextAt(top, offset, copy);
  }
  return complete;
}

// Frees the texts of a value area below top laid out as the record's (their addresses become null).
void ISP_ReleaseTexts(ISP_DefineDataRecord *record, uint8_t *top) {
  for (uint32_t k = 0; k < record->StringCount; k++) {
    const uint32_t offset = ISP_StringOffset(record, k);
    char *text = ISP_TextAt(top, offset);
    if (text) MEM_FreeMem(&text);
    ISP_PutTextAt(top, offset, nullptr);
  }
}

}  // namespace

uint32_t ISP_ReleaseDefineStrings(ISP_DefineDataRecord *record) {
  ISP_ReleaseTexts(record, ISP_DefineDataBytes(record) + record->Size);
  return 1;
}

uint32_t ISP_DefInterface(OBJSYS_ObjectIdClass *context, const char *name, void *variable,
                          const ISP_Expression *defaultValue, ISP_BoundFunction getter, ISP_BoundFunction setter,
                          ISP_CompiledAccessor compiledGetter, ISP_CompiledAccessor compiledSetter,
                          const ISP_Expression *type) {
  if (!name) return 0;
  const std::string setName = std::string("Set") + name, getName = std::string("Get") + name;
  const uint32_t set = ISP_BindAccessor(context, setName, variable, setter, compiledSetter, type, 1);
  if (set) ISP_ApplyDefault(context, setName, defaultValue);
  const uint32_t get = ISP_BindAccessor(context, getName, variable, getter, compiledGetter, type, 0);
  return set && get;
}

void ISP_SetTypeMarshalling(ISP_PushTypeArgumentsFunction push, ISP_PopTypeResultFunction pop) {
  ISP_PushTypes.store(push);
  ISP_PopType.store(pop);
}

uint32_t ISP_SetDefineData(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  if (!call->Args) {
    ISP_WrongNumberOfArguments("SetDefineData", "1");
    return 0;
  }
  // The values are written into a copy first: the record changes only when all of them fit
  // its type and its size. A refused call is left as it came.
  ISP_PushTypeArgumentsFunction push = ISP_PushTypes.load();
  std::vector<uint8_t> scratch(ISP_DefineDataBytes(record), ISP_DefineDataBytes(record) + record->Size);
  uint8_t *pointer = scratch.data() + scratch.size();
  if (!push || !record->TypeList || !push(call, record->TypeList, &pointer, scratch.data())) {
    // The arguments are shown as their list.
    ISP_Expression *head = call->Head;
    call->Head = ISP_StaticExpression(ISP_IdList);
    ISP_ReportMismatch(record, call);
    call->Head = head;
    return 0;
  }
  if (!ISP_StoreDefineValue(record, scratch)) return 0;
  ISP_MoveResult(call, call->Args);
  return 1;
}

uint32_t ISP_GetDefineData(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  ISP_PopTypeResultFunction pop = ISP_PopType.load();
  const ISP_Expression *type = record->TypeList ? record->TypeList->Args : nullptr;
  if (!pop || !type) return 0;
  // The value is read from a copy whose texts the new expression takes over.
  std::vector<uint8_t> copy(record->Size);
  uint8_t *pointer = copy.data() + copy.size();
  if (!ISP_CopyDefineValue(record, pointer)) {
    ISP_ReleaseTexts(record, pointer);
    return 0;
  }
  ISP_Expression *result = nullptr;
  // A value that cannot be built (no memory for its nodes) may have taken some of the copies
  // with it: the others are left, never freed twice.
  if (!pop(&result, type, &pointer, copy.data()) || !result) return 0;
  ISP_MoveResult(call, result);
  return 1;
}

void ISP_CompGetDefineData(void *top, void *data) {
  ISP_CopyDefineValue((ISP_DefineDataRecord *)data, (uint8_t *)top);
}

void ISP_CompSetDefineData(void *data, void *top) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  std::vector<uint8_t> image((const uint8_t *)top - record->Size, (const uint8_t *)top);
  ISP_StoreDefineValue(record, image);
}
