// The Function value type: a script function compiled into an embedded compiled-function record, and read back as the Compile call that made it.
#include "kernel/error/error.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isputil/isputil.h"
#include "modules/isputil/isputil_internal.h"

// The earlier function stays in force until the new one has compiled: a record never holds a
// function without code.
uint32_t ISP_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t, void *value) {
  ISP_Expression *function = call->Args;
  if (!function) return ISPUTIL_WrongCount("SetFunction", 1);
  void *code = ISP_Compile(function, context);
  if (!code) return 0;
  ISP_Expression *source = ISP_DupExpressionDefine(function);
  if (!source) {
    ISP_ReleaseCode(code);
    return 0;
  }
  ISP_CompiledFunctionRecord *record = static_cast<ISP_CompiledFunctionRecord *>(value);
  if (record->Tag == ISP_CompiledFunctionTag) {
    ISP_ReleaseCode(record->Code);
    ISP_FreeExpressionDefine(record->Source);
  }
  record->Code = code;
  record->Source = source;
  record->Tag = ISP_CompiledFunctionTag;
  ISP_MoveResult(call, function);
  return 1;
}

uint32_t ISP_GetFunction(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const ISP_CompiledFunctionRecord *record = static_cast<const ISP_CompiledFunctionRecord *>(value);
  if (record->Tag != ISP_CompiledFunctionTag || !record->Source) {
    ERR_PushMessage(ERR_Error, ERR_User, "GetFunction, Invalid compiled function handle.\n");
    return 0;
  }
  ISP_Expression *source = ISP_DupExpressionDefine(record->Source);
  if (!source) return 0;
  source->Next = nullptr;
  ISPUTIL_BecomeCompound(target, ISP_IdCompile, source);
  return 1;
}
