// The built-in NCompile: the call handed to the compiler script, its result taken as codelets and assembled, the fall-back to Function, and the registry of the code blocks.
#include "modules/isp/compile/ncompile/ncompile.h"

#include <cstring>
#include <mutex>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/code.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/handle/handle.h"

namespace {

// A block that NCompile made. Blocks live until the language's clean-up.
struct ISP_NCompiledBlock {
  void *Code;
  size_t Mapped;
  uint32_t Size;  // of the code, without the jump entries after it
  uint32_t Id;
  char **Uses;  // exports of other modules the code reaches
  uint32_t UseCount;
  ISP_NCompiledBlock *Next;
};
struct ISP_NCompiledRegistry {
  std::mutex Lock;
  OBJSYS_HandleTable Ids;
  ISP_NCompiledBlock *First = nullptr;
};
// Made on first use and never destroyed, like the code it names.
ISP_NCompiledRegistry &ISP_Registry() {
  static ISP_NCompiledRegistry *registry = new ISP_NCompiledRegistry;
  return *registry;
}

}  // namespace

uint32_t ISP_FindCompilerContext(OBJSYS_ObjectIdClass *context) {
  if (OBJSYS_IsObjectIdValid(ISP_CompilerContext)) {
    *context = ISP_CompilerContext;
    return 1;
  }
  ERR_PushMessage(ERR_Error, ERR_User, "NCompile, The compiler context \"~/Isp/Compiler\" is missing.\n");
  return 0;
}

uint32_t ISP_RegisterNCompiledCode(void *block, size_t mapped, uint32_t size, char **uses, uint32_t useCount) {
  ISP_NCompiledBlock *entry = (ISP_NCompiledBlock *)MEM_GetMem((uint32_t)sizeof(ISP_NCompiledBlock));
  if (!entry) return 0;
  *entry = ISP_NCompiledBlock{block, mapped, size, 0, uses, useCount, nullptr};
  ISP_NCompiledRegistry &registry = ISP_Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  entry->Id = registry.Ids.Register(entry);
  if (!entry->Id) {
    MEM_FreeMem(&entry);
    return 0;
  }
  entry->Next = registry.First;
  registry.First = entry;
  return entry->Id;
}

uint32_t ISP_NCompileCleanup() {
  ISP_NCompiledRegistry &registry = ISP_Registry();
  ISP_NCompiledBlock *entries = nullptr;
  {
    std::lock_guard<std::mutex> guard(registry.Lock);
    entries = registry.First;
    registry.First = nullptr;
    for (ISP_NCompiledBlock *entry = entries; entry; entry = entry->Next) registry.Ids.Release(entry->Id);
  }
  while (entries) {
    ISP_NCompiledBlock *next = entries->Next;
    MEM_ReleaseCode(entries->Code, entries->Mapped);
    ISP_ReleaseExportUses(entries->Uses, entries->UseCount);
    MEM_FreeMem(&entries);
    entries = next;
  }
  return 1;
}

const void *ISP_LookupNCompiledCode(uint32_t id, uint32_t *size) {
  ISP_NCompiledRegistry &registry = ISP_Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const ISP_NCompiledBlock *entry = (const ISP_NCompiledBlock *)registry.Ids.Lookup(id);
  if (entry && size) *size = entry->Size;
  return entry ? entry->Code : nullptr;
}

// The codelet list of the script's result Comp[a, b, list], or null after the Warning.
ISP_Expression *ISP_PostCompile(ISP_Expression *call) {
  const ISP_Expression *head = call->Head;
  const uint32_t named = head && ISP_HasHeadId(head, ISP_IdSymbol) && !ISP_IsBuiltIn(head) && head->Data &&
                         std::strcmp(head->Data, "Comp") == 0;
  if (named && !ISP_IsAtom(call) && ISP_CountArguments(call) == 3) return call->Args->Next->Next;
  char *printed = nullptr;
  ISP_ToString(call, &printed);
  GUI_StringClass text;
  text.AddString("NCompile, Compilation failed.\n").AddString(printed ? printed : "").AddString("\n");
  if (printed) MEM_FreeMem(&printed);
  ERR_PushMessage(ERR_Warning, ERR_User, text.GetData());
  return nullptr;
}

// The call becomes Function[x1, ..., xn] with the arguments of the copy, as they came in.
uint32_t ISP_RestoreFunction(ISP_Expression *call, ISP_Expression *copy) {
  if (!ISP_IsStatic(call->Head)) ISP_FreeExpressionDefine(call->Head);
  ISP_FreeFullExpressionDefine(call->Args);
  // Whatever the script's result was (an atom included), the call is a call again.
  if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
  call->Data = nullptr;
  call->Length = 0;
  call->SymbolId = 0;
  call->Flags = (uint16_t)(copy->Flags & ~ISP_FlagStatic);
  call->Head = ISP_StaticExpression(ISP_IdFunction);
  call->Args = copy->Args;
  copy->Args = nullptr;
  ISP_FreeExpressionDefine(copy);
  return 1;
}

// The machine code NCompile runs comes only from a DoCompile that the system level stored: one
// stored, or copied from what was stored, below it is refused with "NCompile, access denied.\n".
uint32_t ISP_CheckDoCompile(const OBJSYS_ObjectIdClass *compiler) {
  static const char name[] = "DoCompile";
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value = ISP_LookupDefinition(compiler, name, sizeof name, "ISP_EvaluateNCompile", &held, nullptr);
  if (!value) return 1;
  const uint32_t user = ISP_HoldsUserCode(value);
  ISP_LeaveContext(held, "ISP_EvaluateNCompile");
  if (!user) return 1;
  ERR_PushMessage(ERR_Error, ERR_User, "NCompile, access denied.\n");
  return 0;
}

uint32_t ISP_EvaluateNCompile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckSystemLevel("NCompile")) return 0;
  ISP_Expression *copy = ISP_DupExpressionDefine(call);
  if (!copy) return 0;
  OBJSYS_ObjectIdClass compiler{};
  ISP_Expression *doCompile = ISP_CreateSymbol((char *)"DoCompile", 1);
  ISP_Expression *object = doCompile ? ISP_CreateObject(context) : nullptr;
  if (!object || !ISP_FindCompilerContext(&compiler) || !ISP_CheckDoCompile(&compiler)) {
    ISP_FreeExpressionDefine(doCompile);
    ISP_FreeExpressionDefine(object);
    return ISP_RestoreFunction(call, copy);
  }
  if (!ISP_IsStatic(call->Head)) ISP_FreeExpressionDefine(call->Head);
  call->Head = doCompile;
  object->Next = call->Args;
  call->Args = object;
  // The script's depth counts on from the caller's, so that a script that compiles itself ends
  // at the recursion limit. Its result is looked at whatever the evaluation reported.
  ISP_EvaluateDef(call, &compiler, depth + 1);
  ISP_Expression *list = ISP_PostCompile(call);
  if (!list || !ISP_GenerateCode(list)) return ISP_RestoreFunction(call, copy);
  if (!ISP_IsStatic(call->Head)) ISP_FreeExpressionDefine(call->Head);
  call->Head = ISP_StaticExpression(ISP_IdNCompiledFunction);
  ISP_FreeExpressionDefine(copy);
  return 1;
}

namespace {

const ISP_EvaluatorBinding ISP_NCompileEvaluators[] = {
    {ISP_IdNCompile, ISP_EvaluateNCompile},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_NCompileEvaluators);
