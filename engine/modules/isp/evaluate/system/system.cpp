// System queries: ByteCount, ContextMemory, the memory totals, CpuSpeed, MachineName, BreakPoint, ProcessorType and OperatingSystem.
#include "modules/isp/evaluate/system/system.h"

#include <cstdint>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/tool/tool.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/compile/runtime/runtime.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/remote/remote.h"

namespace {

const int32_t ISP_LargestInteger = INT32_MAX;

// The number of a memory figure or count as the Integer scripts see.
int32_t ISP_ClampCount(uint64_t count) {
  return count > (uint64_t)ISP_LargestInteger ? ISP_LargestInteger : (int32_t)count;
}

// The call becomes a String that shares the kernel's constant text; the node keeps its marks
// (Constant among them) but stops being a built-in record's copy.
uint32_t ISP_WriteConstantText(ISP_Expression *node, const char *text) {
  ISP_Expression *head = node->Head;
  ISP_Expression *args = node->Args;
  if (ISP_OwnsData(node)) MEM_FreeMem(&node->Data);
  node->Flags = (uint16_t)((node->Flags & ~(ISP_FlagBuiltIn | ISP_FlagStatic)) | ISP_FlagNotOwned | ISP_FlagConstant);
  node->SymbolId = 0;
  node->Data = const_cast<char *>(text);
  node->Length = STR_StringLen(text) + 1;
  node->Head = ISP_StaticExpression(ISP_IdString);
  node->Args = nullptr;
  node->Real = 0.0;
  if (head && !ISP_IsStatic(head)) ISP_ReleaseExpression(head);
  ISP_FreeFullExpressionDefine(args);
  return 1;
}

// The object that a context id's handle names (0xFFFFFFFF: the Root), or null.
OBJSYS_ObjectRecord *ISP_ContextObject(const OBJSYS_ObjectIdClass *context) {
  if (!context || !OBJSYS_IsObjectIdLocal(*context)) return nullptr;
  return OBJSYS_LookupObjectHandle(OBJSYS_ResolveRootHandle(context->handle));
}

// The bytes of every value in the context's definitions, counted under its lock.
uint64_t ISP_DefinitionBytes(ISP_ContextData *data) {
  uint64_t bytes = 0;
  ISP_EnterContext(data, "ISP_ContextMemory");
  const ISP_DefinitionStore &store = data->Definitions;
  for (uint32_t i = 0; i < store.Count; i++)
    for (const ISP_DefinitionEntry *entry = &store.Data[i]; entry; entry = entry->Next)
      bytes += ISP_ByteCount((const ISP_Expression *)entry->Value);
  ISP_LeaveContext(data, "ISP_ContextMemory");
  return bytes;
}

uint32_t ISP_NoArguments(const ISP_Expression *call, const char *name) {
  if (!call->Args) return 1;
  ISP_WrongNumberOfArguments(name, "0");
  return 0;
}

}  // namespace

int32_t ISP_ClampMemoryFigure(uint32_t bytes) { return ISP_ClampCount(bytes); }

uint32_t ISP_EvaluateByteCount(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("ByteCount", "1");
    return 0;
  }
  // The count takes in every argument: the first one's siblings are counted with it.
  ISP_WriteIntegerResult(call, (int32_t)ISP_ByteCount(call->Args));
  return 1;
}

uint32_t ISP_EvaluateContextMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  // An object of the tree that is no evaluation context holds no definitions; an id that names no
  // object of this machine has nothing to measure.
  OBJSYS_ObjectRecord *object = ISP_ContextObject(context);
  if (!object) {
    ISP_ReportNoDefinitions("ContextMemory");
    return 0;
  }
  ISP_ContextData *data = ISP_GetContextData(context);
  const int32_t definitions = data ? ISP_ClampCount(ISP_DefinitionBytes(data)) : 0;
  ISP_ReleaseContextData(data);
  const int32_t raw = ISP_ClampMemoryFigure(MEM_GetContextMemoryUsage(&object->memoryContext));
  // Both nodes are had before the call changes, so that a pool that cannot grow leaves it whole.
  ISP_Expression *d = ISP_NewIntegerResult(definitions);
  ISP_Expression *m = d ? ISP_NewIntegerResult(raw) : nullptr;
  if (!m) {
    ISP_FreeExpressionDefine(d);
    return 0;
  }
  m->Flags &= (uint16_t)~ISP_FlagConstant;
  d->Flags &= (uint16_t)~ISP_FlagConstant;
  d->Next = m;
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), d);
  return 1;
}

uint32_t ISP_EvaluateTotalMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteIntegerResult(call, ISP_ClampMemoryFigure(MEM_GetTotalMemory()));
  return 1;
}

uint32_t ISP_EvaluateTotalPhysicalMemory(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteIntegerResult(call, ISP_ClampMemoryFigure(MEM_GetTotalPhysicalMemory()));
  return 1;
}

uint32_t ISP_EvaluateCpuSpeed(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_WriteRealResult(call, TIME_GetCpuSpeed());
  return 1;
}

uint32_t ISP_EvaluateMachineName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  if (!ISP_NoArguments(call, "MachineName")) return 0;
  char *name = nullptr;
  if (!context || !OBJSYS_GetMachineName(context, &name) || !name) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "MachineName, Failed to retrieve machine name.\n");
    return 0;
  }
  ISP_Expression *head = call->Head;
  if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
  call->Flags = (uint16_t)(call->Flags & ~(ISP_FlagBuiltIn | ISP_FlagStatic | ISP_FlagNotOwned));
  call->SymbolId = 0;
  call->Data = name;
  call->Length = STR_StringLen(name) + 1;
  call->Head = ISP_StaticExpression(ISP_IdString);
  call->Real = 0.0;
  if (head && !ISP_IsStatic(head)) ISP_ReleaseExpression(head);
  return 1;
}

uint32_t ISP_EvaluateBreakPoint(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  // A break stops the whole process in a debugger: not for text from a peer.
  if (!ISP_CheckSystemLevel("BreakPoint")) return 0;
  if (!ISP_NoArguments(call, "BreakPoint")) return 0;
  TOOL_BreakPoint();
  ISP_WriteNullResult(call);
  return 1;
}

uint32_t ISP_EvaluateProcessorType(ISP_Expression *symbol, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_WriteConstantText(symbol, KRN_GetArchitectureString());
}

uint32_t ISP_EvaluateOperatingSystem(ISP_Expression *symbol, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_WriteConstantText(symbol, KRN_GetOsString());
}

static const ISP_EvaluatorBinding ISP_SystemEvaluators[] = {
    {ISP_IdByteCount, ISP_EvaluateByteCount},
    {ISP_IdContextMemory, ISP_EvaluateContextMemory},
    {ISP_IdTotalMemory, ISP_EvaluateTotalMemory},
    {ISP_IdTotalPhysicalMemory, ISP_EvaluateTotalPhysicalMemory},
    {ISP_IdCpuSpeed, ISP_EvaluateCpuSpeed},
    {ISP_IdMachineName, ISP_EvaluateMachineName},
    {ISP_IdBreakPoint, ISP_EvaluateBreakPoint},
    {ISP_IdProcessorType, ISP_EvaluateProcessorType},
    {ISP_IdOperatingSystem, ISP_EvaluateOperatingSystem},
};
ISP_BIND_EVALUATORS(ISP_SystemEvaluators);
