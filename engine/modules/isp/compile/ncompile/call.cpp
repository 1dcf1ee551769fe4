// The built-in NCompiledFunction: the call's arguments laid out as native values, the code run through the trampoline, its result read back by the result type.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/compile/ncompile/ncompile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

uint32_t ISP_Fail(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateNCompiledFunction", ERR_Error, ERR_User, text);
  return 0;
}

// "NCompiledFunction, Arguments do not match the defined function. (Defined: <types> , Called
// with: <arguments as a list>).\n"
void ISP_ReportMismatch(const ISP_Expression *types, const ISP_Expression *arguments) {
  char *defined = nullptr, *called = nullptr;
  if (types) ISP_ToString(types, &defined);
  ISP_ToString(arguments, &called);
  GUI_StringClass text;
  text.AddString("NCompiledFunction, Arguments do not match the defined function. (Defined: ");
  text.AddString(defined ? defined : "").AddString(" , Called with: ").AddString(called ? called : "").AddString(").\n");
  if (defined) MEM_FreeMem(&defined);
  if (called) MEM_FreeMem(&called);
  ISP_Fail(text.GetData());
}

// The code that the head NCompiledFunction[a, b, id] names, with the size of its code; null when
// its third argument is no id of a block that NCompile made.
const void *ISP_CodeOf(const ISP_Expression *function, uint32_t *size) {
  const ISP_Expression *a = function->Args, *b = a ? a->Next : nullptr, *id = b ? b->Next : nullptr;
  if (!id || !ISP_IsInteger(id) || ISP_IsBuiltIn(id)) return nullptr;
  return ISP_LookupNCompiledCode(id->Length, size);
}

// The call's arguments as native values, the header below them, in one run of whole 8-byte words
// from *start: the layout the code is entered with. ISP_PushDone, or the writer's refusal.
uint32_t ISP_LayOut(const ISP_Expression *call, uint8_t *area, uint32_t handle, uint8_t *results, uint8_t **start,
                    uint32_t *words) {
  uint8_t *const top = area + ISP_NativeHeaderBytes + ISP_NativeArgumentBytes;
  uint8_t *pointer = top;
  const uint32_t pushed = ISP_PushArguments(call, &pointer, area + ISP_NativeHeaderBytes);
  if (pushed != ISP_PushDone) return pushed;
  // The values move down to a whole number of words, so that the header below them is aligned;
  // the bytes freed above the first value are never read by the code.
  const size_t used = (size_t)(top - pointer), pad = (8 - used % 8) % 8;
  if (pad) {
    if ((size_t)(pointer - area) < ISP_NativeHeaderBytes + pad) return ISP_PushNoRoom;
    std::memmove(pointer - pad, pointer, used);
    pointer -= pad;
  }
  uint8_t *header = pointer - ISP_NativeHeaderBytes;
  const uint64_t handleWord = handle, resultWord = (uint64_t)(uintptr_t)results;
  std::memcpy(header, &handleWord, 8);
  std::memcpy(header + 8, &resultWord, 8);
  *start = header;
  *words = (uint32_t)((ISP_NativeHeaderBytes + used + pad) / 8);
  return ISP_PushDone;
}

}  // namespace

uint32_t ISP_EvaluateNCompiledFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  ISP_BeginCompiledMeasurement(ISP_CompiledCalling);
  ISP_Expression *function = call->Head;
  uint32_t codeSize = 0;
  const void *code = ISP_CodeOf(function, &codeSize);
  if (!code) {
    ISP_EndCompiledMeasurement(ISP_CompiledCalling);
    return ISP_Fail("NCompiledFunction, Compiled function handle is invalid.\n");
  }
  // For the time of the call the call is the list of its arguments.
  call->Head = ISP_StaticExpression(ISP_IdList);
  alignas(16) uint8_t area[ISP_NativeHeaderBytes + ISP_NativeArgumentBytes];
  alignas(16) uint8_t results[ISP_NativeResultBytes];
  uint8_t *start = nullptr;
  uint32_t words = 0;
  const uint32_t handle = OBJSYS_ResolveRootHandle(context->handle);
  const uint32_t laid = ISP_LayOut(call, area, handle, results + sizeof results, &start, &words);
  if (laid != ISP_PushDone) {
    if (laid == ISP_PushNoRoom)
      ISP_Fail("NCompiledFunction, Arguments exceed the argument area. (at most 65520 bytes)\n");
    else
      ISP_ReportMismatch(function->Args, call);
    call->Head = function;
    ISP_EndCompiledMeasurement(ISP_CompiledCalling);
    return 0;
  }
  // The bytes the result type reads start as zero, whatever the code leaves of them.
  const ISP_Expression *type = function->Args->Next;
  uint32_t resultSize = 0;
  if (ISP_TypeSize(type, &resultSize) && resultSize <= sizeof results)
    std::memset(results + sizeof results - resultSize, 0, resultSize);
  ISP_EndCompiledMeasurement(ISP_CompiledCalling);

  // An empty block has no instruction to run, not even a return: calling it returns at once.
  ISP_BeginCompiledMeasurement(ISP_CompiledExecution);
  if (codeSize) ISP_CallCode(code, (const double *)(const void *)start, words);
  ISP_EndCompiledMeasurement(ISP_CompiledExecution);

  ISP_BeginCompiledMeasurement(ISP_CompiledCalling);
  uint8_t *pointer = results + sizeof results;
  ISP_Expression *result = nullptr;
  const uint32_t built = ISP_PopTypeResult(&result, type, &pointer, results);
  if (!ISP_IsStatic(function)) ISP_FreeExpressionDefine(function);
  // A result type that is none of the readable forms leaves the list of the arguments.
  if (built) ISP_MoveResult(call, result);
  ISP_EndCompiledMeasurement(ISP_CompiledCalling);
  return 1;
}

namespace {

const ISP_EvaluatorBinding ISP_NCompiledFunctionEvaluators[] = {
    {ISP_IdNCompiledFunction, ISP_EvaluateNCompiledFunction},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_NCompiledFunctionEvaluators);
