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

}  // namespace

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
  if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
  call->Head = ISP_StaticExpression(ISP_IdList);
  // The values are written into a copy first: the record changes only when all of them fit
  // its type and its size.
  ISP_PushTypeArgumentsFunction push = ISP_PushTypes.load();
  std::vector<uint8_t> scratch(ISP_DefineDataBytes(record), ISP_DefineDataBytes(record) + record->Size);
  uint8_t *pointer = scratch.data() + scratch.size();
  if (!push || !record->TypeList || !push(call, record->TypeList, &pointer, scratch.data())) {
    ISP_ReportMismatch(record, call);
    return 0;
  }
  if (record->Size) std::memcpy(ISP_DefineDataBytes(record), scratch.data(), record->Size);
  ISP_MoveResult(call, call->Args);
  return 1;
}

uint32_t ISP_GetDefineData(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  ISP_PopTypeResultFunction pop = ISP_PopType.load();
  const ISP_Expression *type = record->TypeList ? record->TypeList->Args : nullptr;
  uint8_t *pointer = ISP_DefineDataBytes(record) + record->Size;
  ISP_Expression *result = nullptr;
  if (!pop || !type || !pop(&result, type, &pointer, ISP_DefineDataBytes(record)) || !result) return 0;
  ISP_MoveResult(call, result);
  return 1;
}

void ISP_CompGetDefineData(void *top, void *data) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  std::memcpy((uint8_t *)top - record->Size, ISP_DefineDataBytes(record), record->Size);
}

void ISP_CompSetDefineData(void *data, void *top) {
  ISP_DefineDataRecord *record = (ISP_DefineDataRecord *)data;
  std::memcpy(ISP_DefineDataBytes(record), (const uint8_t *)top - record->Size, record->Size);
}
