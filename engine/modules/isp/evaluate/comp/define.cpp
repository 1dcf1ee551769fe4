// Storage of members that scripts define, sized by the compiler context's SizeOf, and the own value of InvalidObject.
#include "modules/isp/evaluate/comp/define.h"

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/evaluate.h"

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
  // The size fits: at most 2^31 - 1 value bytes behind the record.
  const uint32_t bytes = (uint32_t)sizeof(ISP_DefineDataRecord) + (uint32_t)size;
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
  return record;
}

ISP_DefineDataRecord *ISP_InitDefineData(ISP_Expression *type) {
  OBJSYS_ObjectIdClass compiler = ISP_CompilerContext;
  return ISP_InitDefineDataIn(type, &compiler);
}

void ISP_FreeDefineData(ISP_DefineDataRecord *record) {
  if (!record) return;
  ISP_FreeExpressionDefine(record->TypeList);
  MEM_FreeMem(&record);
}

uint32_t ISP_EvaluateInvalidObject(ISP_Expression *node, OBJSYS_ObjectIdClass *, uint32_t) {
  const OBJSYS_ObjectIdClass none = {0, 0, 0, 0};
  ISP_Expression *value = ISP_CreateObject(&none);
  if (!value) return 0;
  ISP_MoveResult(node, value);
  return 1;
}

namespace {
const ISP_EvaluatorBinding ISP_DefineEvaluators[] = {{ISP_IdInvalidObject, ISP_EvaluateInvalidObject}};
}
ISP_BIND_EVALUATORS(ISP_DefineEvaluators);
