// Compiled functions as scripts hold them: Compile, the call CompiledFunction[h][args], ReleaseCompiledFunction, and the registry of their records behind the handles.
#include <mutex>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/handle/handle.h"

namespace {

// A record with its place in the registry. A handle is the registry's id of the entry: a
// released or forged handle looks up to nothing, whatever its value.
struct ISP_CompiledFunctionEntry {
  ISP_CompiledFunctionRecord Record;
  uint32_t Handle;
  ISP_CompiledFunctionEntry *Previous;
  ISP_CompiledFunctionEntry *Next;
};

// The registry: the ids and the list of live entries, both under one lock, which is held only
// to look up, link and unlink. A call takes a reference to the code under it, so that a release
// on another thread cannot unmap code that runs.
struct ISP_CompiledFunctionRegistry {
  std::mutex Lock;
  OBJSYS_HandleTable Handles;
  ISP_CompiledFunctionEntry *First = nullptr;
};
// Made on first use and never destroyed, like the object handle table.
ISP_CompiledFunctionRegistry &ISP_Registry() {
  static ISP_CompiledFunctionRegistry *registry = new ISP_CompiledFunctionRegistry;
  return *registry;
}

void ISP_Unlink(ISP_CompiledFunctionRegistry &registry, ISP_CompiledFunctionEntry *entry) {
  if (entry->Previous)
    entry->Previous->Next = entry->Next;
  else
    registry.First = entry->Next;
  if (entry->Next) entry->Next->Previous = entry->Previous;
}

// The record goes with its code and its source; its tag no longer counts it valid.
void ISP_FreeEntry(ISP_CompiledFunctionEntry *entry) {
  entry->Record.Tag = 0;
  ISP_ReleaseCode(entry->Record.Code);
  ISP_FreeExpressionDefine(entry->Record.Source);
  MEM_FreeMem(&entry);
}

// The live entry of the handle, unlinked from the registry; null for a handle that names none.
ISP_CompiledFunctionEntry *ISP_TakeEntry(uint32_t handle) {
  ISP_CompiledFunctionRegistry &registry = ISP_Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  ISP_CompiledFunctionEntry *entry = (ISP_CompiledFunctionEntry *)registry.Handles.Lookup(handle);
  if (!entry) return nullptr;
  registry.Handles.Release(handle);
  ISP_Unlink(registry, entry);
  return entry;
}

uint32_t ISP_Report(const char *function, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, level, text);
  return 0;
}

// An argument of a compiled call as a double: a Real, an Integer, or Rational[n, d] of two
// Integers. 0 after a report.
uint32_t ISP_ArgumentValue(const ISP_Expression *argument, double *value) {
  if (ISP_IsReal(argument)) {
    *value = ISP_GetReal(argument);
    return 1;
  }
  if (ISP_IsInteger(argument)) {
    *value = (double)ISP_GetInteger(argument);
    return 1;
  }
  if (!ISP_HasHeadId(argument, ISP_IdRational) || ISP_IsBuiltIn(argument))
    return ISP_Report("ISP_EvaluateCompiledFunction", ERR_User, "Function, Real expected.\n");
  const ISP_Expression *numerator = argument->Args;
  const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
  if (!numerator || !ISP_IsInteger(numerator) || !denominator || !ISP_IsInteger(denominator))
    return ISP_Report("ISP_EvaluateCompiledFunction", ERR_User, "Function, Integer expected.\n");
  *value = (double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator);
  return 1;
}

// Compile[f]: CompiledFunction[h] in place of the call; further arguments stay behind h.
uint32_t ISP_EvaluateCompile(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t) {
  ISP_Expression *function = expression->Args;
  if (!function) {
    ISP_WrongNumberOfArguments("Compile", "1");
    return 0;
  }
  void *code = ISP_Compile(function, context);
  if (!code) return 0;
  ISP_CompiledFunctionEntry *entry = (ISP_CompiledFunctionEntry *)MEM_GetMem((uint32_t)sizeof *entry);
  ISP_Expression *source = entry ? ISP_DupExpressionDefine(function) : nullptr;
  ISP_Expression *handleNode = source ? ISP_NewIntegerResult(0) : nullptr;
  uint32_t handle = 0;
  if (handleNode) {
    *entry = ISP_CompiledFunctionEntry{{code, source, ISP_CompiledFunctionTag}, 0, nullptr, nullptr};
    ISP_CompiledFunctionRegistry &registry = ISP_Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    handle = registry.Handles.Register(entry);
    if (handle) {
      entry->Handle = handle;
      entry->Next = registry.First;
      if (registry.First) registry.First->Previous = entry;
      registry.First = entry;
    }
  }
  if (!handle) {
    ISP_FreeExpressionDefine(handleNode);
    ISP_FreeExpressionDefine(source);
    MEM_FreeMem(&entry);
    ISP_ReleaseCode(code);
    return ISP_Report(__func__, ERR_Administrator, "Failed to allocate memory for Compilation.\n");
  }
  ISP_SetInteger(handleNode, (int32_t)handle);
  handleNode->Next = function->Next;
  function->Next = nullptr;
  ISP_FreeExpressionDefine(function);
  expression->Args = handleNode;
  if (!ISP_IsStatic(expression->Head)) ISP_FreeExpressionDefine(expression->Head);
  expression->Head = ISP_StaticExpression(ISP_IdCompiledFunction);
  return 1;
}

// CompiledFunction[h][a1, ..., an]: the code run with the arguments as doubles; a Real.
uint32_t ISP_EvaluateCompiledFunction(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  void *code = ISP_AcquireCompiledFunctionCode(expression->Head->Args);
  if (!code)
    return ISP_Report(__func__, ERR_User, "CompiledFunction, Compiled function handle is invalid.\n");
  // The arguments' area: no allocation per call.
  double area[ISP_CompiledArgumentSlots];
  uint32_t count = 0;
  uint32_t converted = 1;
  for (const ISP_Expression *arg = expression->Args; arg && converted; arg = arg->Next) {
    if (count == ISP_CompiledArgumentSlots) {
      converted = ISP_Report(__func__, ERR_User,
                             "CompiledFunction, Wrong number of arguments. (at most 8192 expected)\n");
      break;
    }
    converted = ISP_ArgumentValue(arg, &area[count++]);
  }
  double result = 0.0;
  const uint32_t called = converted && ISP_CallCompiledCode(code, area, count, &result);
  ISP_ReleaseCode(code);
  if (!called) return 0;
  ISP_WriteRealResult(expression, result);
  return 1;
}

// ReleaseCompiledFunction[CompiledFunction[h]]: Null.
uint32_t ISP_EvaluateReleaseCompiledFunction(ISP_Expression *expression, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *function = expression->Args;
  if (!function) {
    ISP_WrongNumberOfArguments("ReleaseCompiledFunction", "1");
    return 0;
  }
  if (!ISP_HasHeadId(function, ISP_IdCompiledFunction) || ISP_IsBuiltIn(function))
    return ISP_Report(__func__, ERR_User, "ReleaseCompiledFunction, Expecting compiled function as argument.\n");
  const ISP_Expression *handle = function->Args;
  if (!handle || !ISP_IsInteger(handle))
    return ISP_Report(__func__, ERR_User, "ReleaseCompiledFunction, Numeric compiled function handle expected.\n");
  ISP_CompiledFunctionEntry *entry = ISP_TakeEntry((uint32_t)ISP_GetInteger(handle));
  if (!entry) return ISP_Report(__func__, ERR_User, "ReleaseCompiledFunction, Compiled function handle is invalid.\n");
  ISP_FreeEntry(entry);
  ISP_WriteNullResult(expression);
  return 1;
}

const ISP_EvaluatorBinding ISP_CompiledFunctionEvaluators[] = {
    {ISP_IdCompile, ISP_EvaluateCompile},
    {ISP_IdCompiledFunction, ISP_EvaluateCompiledFunction},
    {ISP_IdReleaseCompiledFunction, ISP_EvaluateReleaseCompiledFunction},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_CompiledFunctionEvaluators);

void *ISP_AcquireCompiledFunctionCode(const ISP_Expression *handle) {
  if (!handle || !ISP_IsInteger(handle)) return nullptr;
  ISP_CompiledFunctionRegistry &registry = ISP_Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const ISP_CompiledFunctionEntry *entry =
      (const ISP_CompiledFunctionEntry *)registry.Handles.Lookup((uint32_t)ISP_GetInteger(handle));
  if (!entry) return nullptr;
  ISP_AcquireCode(entry->Record.Code);
  return entry->Record.Code;
}

uint32_t ISP_CompileCleanup() {
  ISP_CompiledFunctionRegistry &registry = ISP_Registry();
  ISP_CompiledFunctionEntry *entries = nullptr;
  {
    std::lock_guard<std::mutex> guard(registry.Lock);
    entries = registry.First;
    registry.First = nullptr;
    for (ISP_CompiledFunctionEntry *entry = entries; entry; entry = entry->Next) registry.Handles.Release(entry->Handle);
  }
  while (entries) {
    ISP_CompiledFunctionEntry *next = entries->Next;
    ISP_FreeEntry(entries);
    entries = next;
  }
  return 1;
}
