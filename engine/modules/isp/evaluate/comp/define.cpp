// Members that scripts define with Define: their storage, sized by the compiler context's SizeOf,
// the built-in itself, and the own value of InvalidObject.
#include "modules/isp/evaluate/comp/define.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/intrface.h"

namespace {

uint32_t ISP_DefineRefuse(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_InitDefineData", ERR_Error, ERR_User, text);
  return 0;
}

// SizeOf[copy of the type], evaluated in the context: the Integer it gives, in *size.
uint32_t ISP_AskSizeOf(const ISP_Expression *type, OBJSYS_ObjectIdClass *context, int32_t *size) {
  static char sizeOfName[] = "SizeOf";
  ISP_Expression *head = ISP_CreateSymbol(sizeOfName, 1);
  ISP_Expression *call = head ? ISP_CreateExpression(head) : nullptr;
  ISP_Expression *copy = call ? ISP_DupExpressionDefine(type) : nullptr;
  if (!copy) {
    ISP_FreeExpressionDefine(call ? call : head);
    return 0;
  }
  call->Args = copy;
  ISP_Evaluate(call, context);
  const uint32_t integer = ISP_HasHeadId(call, ISP_IdInteger) && !call->Args;
  if (integer) *size = ISP_GetInteger(call);
  ISP_FreeExpressionDefine(call);
  return integer ? 1 : ISP_DefineRefuse("Define, Integer expected.\n");
}

}  // namespace

ISP_DefineDataRecord *ISP_InitDefineDataIn(ISP_Expression *type, OBJSYS_ObjectIdClass *context) {
  ISP_Evaluate(type, context);
  int32_t size = 0;
  if (!ISP_AskSizeOf(type, context, &size)) return nullptr;
  // A negative size would read as two gigabytes or more.
  if (size < 0) return ISP_DefineRefuse("Define, SizeOf gave a negative size.\n"), nullptr;
  // A record smaller than a value of its type would be written past its end.
  uint32_t needed = 0;
  if (!ISP_TypeSize(type, &needed)) return ISP_DefineRefuse("Define, The type has no native form.\n"), nullptr;
  if ((uint32_t)size < needed)
    return ISP_DefineRefuse("Define, SizeOf gives fewer bytes than a value of the type occupies.\n"), nullptr;
  // The places of the texts the record will own, stored behind the value bytes.
  uint32_t strings = 0;
  ISP_TypeStringOffsets(type, nullptr, 0, &strings);
  // The size fits: at most 2^31 - 1 value bytes behind the record, and no more offsets than
  // 8-byte values fit in them.
  const uint32_t bytes = (uint32_t)sizeof(ISP_DefineDataRecord) + (uint32_t)size + strings * 4u;
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression *copy = list ? ISP_DupExpressionDefine(type) : nullptr;
  void *memory = copy ? MEM_GetMem(bytes) : nullptr;
  if (!memory) {
    ISP_FreeExpressionDefine(copy);
    ISP_FreeExpressionDefine(list);
    return ISP_DefineRefuse("Define, Failed to allcoate memory for Symbol definition.\n"), nullptr;
  }
  ISP_DefineDataRecord *record = static_cast<ISP_DefineDataRecord *>(memory);
  list->Args = copy;
  record->TypeList = list;
  record->Size = (uint32_t)size;
  record->StringCount = strings;
  // Slots that a shorter value leaves alone read as zero, never as what the heap held: a text
  // address starts null.
  std::memset(ISP_DefineDataBytes(record), 0, (size_t)size);
  std::vector<uint32_t> offsets(strings);
  ISP_TypeStringOffsets(type, offsets.data(), strings, &strings);
  if (strings) std::memcpy(ISP_DefineDataBytes(record) + size, offsets.data(), (size_t)strings * 4u);
  return record;
}

ISP_DefineDataRecord *ISP_InitDefineData(ISP_Expression *type) {
  OBJSYS_ObjectIdClass compiler = ISP_CompilerContext;
  return ISP_InitDefineDataIn(type, &compiler);
}

void ISP_FreeDefineData(ISP_DefineDataRecord *record) {
  if (!record) return;
  ISP_ReleaseDefineStrings(record);
  ISP_FreeExpressionDefine(record->TypeList);
  MEM_FreeMem(&record);
}

namespace {

// The records of every Define of this run: bound functions hold them as their data word, so
// they live until the language stops, when no context is left to call them.
std::mutex ISP_DefineRecordsLock;
std::vector<ISP_DefineDataRecord *> ISP_DefineRecords;

uint32_t ISP_DefineReport(const char *function, const char *text) {
  ERR_PushMessageDefine("evaluate/comp/DefineInterface", (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

}  // namespace

uint32_t ISP_EvaluateDefine(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  ISP_Expression *name = call->Args, *type = name ? name->Next : nullptr,
                 *defaultValue = type ? type->Next : nullptr;
  if (!defaultValue)
    return ISP_DefineReport("ISP_EvaluateDefine", "Define, Wrong number of arguments. (3 expected)\n");
  if (!ISP_HasHeadId(name, ISP_IdSymbol) || name->Args || !name->Data)
    return ISP_DefineReport("ISP_EvaluateDefine", "Define, Symbol expected as first argument.\n");
  // The record's functions become definitions of the context: below the system level only of
  // the evaluation's own object.
  if (!ISP_CheckContextAccess(context, "Define")) return 0;
  const char *text = name->Data;
  ISP_DefineDataRecord *record = ISP_InitDefineData(type);
  if (!record) return 0;
  {
    std::lock_guard<std::mutex> guard(ISP_DefineRecordsLock);
    ISP_DefineRecords.push_back(record);
  }
  ISP_DefInterface(context, text, record, defaultValue, ISP_GetDefineData, ISP_SetDefineData, ISP_CompGetDefineData,
                   ISP_CompSetDefineData, type);
  // The call becomes its default.
  ISP_Expression *value = ISP_DupExpressionDefine(defaultValue);
  if (!value) return 0;
  ISP_MoveResult(call, value);
  return 1;
}

uint32_t ISP_ReleaseDefineRecords() {
  std::vector<ISP_DefineDataRecord *> records;
  {
    std::lock_guard<std::mutex> guard(ISP_DefineRecordsLock);
    records.swap(ISP_DefineRecords);
  }
  for (ISP_DefineDataRecord *record : records) ISP_FreeDefineData(record);
  return 1;
}

uint32_t ISP_EvaluateInvalidObject(ISP_Expression *node, OBJSYS_ObjectIdClass *, uint32_t) {
  const OBJSYS_ObjectIdClass none = {0, 0, 0, 0};
  ISP_Expression *value = ISP_CreateObject(&none);
  if (!value) return 0;
  ISP_MoveResult(node, value);
  return 1;
}

namespace {
const ISP_EvaluatorBinding ISP_DefineEvaluators[] = {{ISP_IdInvalidObject, ISP_EvaluateInvalidObject},
                                                     {ISP_IdDefine, ISP_EvaluateDefine}};
}
ISP_BIND_EVALUATORS(ISP_DefineEvaluators);
