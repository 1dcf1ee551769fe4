// The code buffer (appends, patches, the x87 depth count), finished code blocks with their bindings and callees, and the checked call of compiled code.
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/code.h"
#include "modules/isp/evaluate/access.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/evaluate.h"

// A definition that compiled code reads or writes through the address of its value node.
struct ISP_CodeBinding {
  uint32_t Context;  // handle of the context that holds the definition
  uint32_t Kind;     // ISP_BindInteger or ISP_BindReal, with ISP_BindStore when the code writes it
  const ISP_Expression *Value;
  char *Name;  // the definition's name with its terminating zero, owned
  uint32_t KeyLength;
};

struct ISP_CodeUses {
  ISP_CodeBinding *Bindings;
  uint32_t BindingCount;
  void **Callees;
  uint32_t CalleeCount;
};

namespace {

// The bookkeeping of finished code. Its address lies in the first bytes of the code's own
// mapping, just before the code, so that the code alone leads to it.
struct ISP_CodeBlock {
  void *Mapping;
  size_t MappingSize;
  std::atomic<uint32_t> References;
  uint32_t Peak;
  uint32_t MaxSlot;
  ISP_CodeUses Uses;
};

ISP_CodeBlock *ISP_BlockOf(const void *code) {
  ISP_CodeBlock *block;
  std::memcpy(&block, (const uint8_t *)code - ISP_CodeHeaderBytes, sizeof block);
  return block;
}

void ISP_ReleaseUses(ISP_CodeUses *uses) {
  for (uint32_t i = 0; i < uses->BindingCount; i++) MEM_FreeMem(&uses->Bindings[i].Name);
  MEM_FreeMem(&uses->Bindings);
  for (uint32_t i = 0; i < uses->CalleeCount; i++) ISP_ReleaseCode(uses->Callees[i]);
  MEM_FreeMem(&uses->Callees);
  *uses = ISP_CodeUses{};
}

// The uses of the buffer, made on first need. Null after the allocator's report.
ISP_CodeUses *ISP_UsesOf(ISP_CodeBuffer *code) {
  if (!code->Uses) {
    code->Uses = (ISP_CodeUses *)MEM_GetMem((uint32_t)sizeof(ISP_CodeUses));
    if (code->Uses) *code->Uses = ISP_CodeUses{};
  }
  return code->Uses;
}

void ISP_ReportFinish(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_Compile", ERR_Error, ERR_Administrator, text);
}

void ISP_ReportBinding(const ISP_CodeBinding &binding, const char *after) {
  GUI_StringClass text;
  text.AddString("CompiledFunction, Variable \"").AddString(binding.Name).AddString("\"").AddString(after);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_CallCompiledCode", ERR_Error, ERR_User, text.GetData());
}

// 1 when the binding's definition is still the value node the code was compiled against, of
// its type, and (for a written one) not protected. Looked at under its context's lock; a refusal
// is reported when report is set.
uint32_t ISP_BindingHolds(const ISP_CodeBinding &binding, bool report) {
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(binding.Context);
  ISP_ContextData *data = ISP_GetContextData(&id);
  if (!data) {
    if (report) ISP_ReportBinding(binding, ": its context is gone.\n");
    return 0;
  }
  ISP_EnterContext(data, "ISP_CallCompiledCode");
  const ISP_Expression *value = ISP_FindDefinition(data, binding.Name, binding.KeyLength);
  const uint8_t type = (binding.Kind & ISP_BindInteger) ? ISP_IdInteger : ISP_IdReal;
  const uint32_t same = value == binding.Value;
  const uint32_t typed = same && ISP_HasHeadId(value, type) && !(value->Flags & ISP_FlagBuiltIn);
  const uint32_t writable = typed && (!(binding.Kind & ISP_BindStore) || !(value->Flags & ISP_FlagProtected));
  ISP_LeaveContext(data, "ISP_CallCompiledCode");
  ISP_ReleaseContextData(data);
  if (!report) return writable;
  if (!same)
    ISP_ReportBinding(binding, " is no longer the definition the code was compiled against.\n");
  else if (!typed)
    ISP_ReportBinding(binding, " no longer holds the type the code was compiled for.\n");
  else if (!writable)
    ISP_ReportBinding(binding, " is protected.\n");
  return writable;
}

// The same, reported, and for a written binding the evaluation's right to write it: compiled code
// writes past the interpreter's checks, so below the system level it may write only the
// definitions of the evaluation's own object.
uint32_t ISP_CheckBinding(const ISP_CodeBinding &binding) {
  if (!ISP_BindingHolds(binding, true)) return 0;
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(binding.Context);
  return !(binding.Kind & ISP_BindStore) || ISP_CheckContextAccess(&id, "Compile Set");
}

}  // namespace

void ISP_StartCodeBuffer(ISP_CodeBuffer *code, uint32_t limit) {
  *code = ISP_CodeBuffer{};
  code->Limit = limit;
  code->Jump = ISP_NoJump;
}

void ISP_FreeCodeBuffer(ISP_CodeBuffer *code) {
  MEM_FreeMem(&code->Data);
  if (code->Uses) {
    ISP_ReleaseUses(code->Uses);
    MEM_FreeMem(&code->Uses);
  }
  const uint32_t limit = code->Limit;
  ISP_StartCodeBuffer(code, limit);
}

uint32_t ISP_AppendCode(ISP_CodeBuffer *code, const void *bytes, uint32_t count) {
  const uint64_t length = (uint64_t)code->Length + count;
  if (length > code->Limit) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Compile, Code exceeds the longest a compilation may produce.\n");
    return ISP_CompileFails(code);
  }
  // The block grows to exactly the new length; the old one stays as it was when it cannot.
  uint8_t *grown = (uint8_t *)MEM_ReGetMem(&code->Data, (uint32_t)length);
  if (!grown) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Compile, Failed to grow the code buffer.\n");
    return ISP_CompileFails(code);
  }
  code->Data = grown;
  std::memcpy(grown + code->Length, bytes, count);
  code->Length = (uint32_t)length;
  return 1;
}

uint32_t ISP_PatchCodeAt(ISP_CodeBuffer *code, uint32_t offset, uint32_t value) {
  std::memcpy(code->Data + offset, &value, sizeof value);
  return 1;
}

uint32_t ISP_PatchCodeFromEnd(ISP_CodeBuffer *code, uint32_t distance, uint32_t value) {
  return ISP_PatchCodeAt(code, code->Length - distance, value);
}

uint32_t ISP_PatchAddress(ISP_CodeBuffer *code, uint32_t templateOffset, const void *address) {
  const uint64_t word = (uint64_t)(uintptr_t)address;
  std::memcpy(code->Data + templateOffset + ISP_AddressField, &word, sizeof word);
  return 1;
}

uint32_t ISP_TemplateLength(const uint8_t *record) {
  uint32_t length;
  std::memcpy(&length, record, sizeof length);
  return length;
}

uint32_t ISP_NeedRegisters(ISP_CodeBuffer *code, uint32_t count) {
  const uint32_t inUse = code->Depth + count;
  if (inUse > ISP_FpuRegisters) {
    if (!code->Failed)
      ERR_PushMessage(ERR_Error, ERR_User, "Compile, Expression needs more than 8 floating-point registers.\n");
    return ISP_CompileFails(code);
  }
  if (inUse > code->Peak) code->Peak = inUse;
  return 1;
}

uint32_t ISP_EmitTemplate(ISP_CodeBuffer *code, const uint8_t *record, uint32_t takes, uint32_t leaves,
                          uint32_t extra) {
  if (!ISP_NeedRegisters(code, extra)) return 0;
  if (!ISP_AppendCode(code, record + sizeof(uint32_t), ISP_TemplateLength(record))) return 0;
  // After an earlier failure fewer values may be pending than the template takes.
  code->Depth = (code->Depth > takes ? code->Depth - takes : 0) + leaves;
  if (code->Depth > code->Peak) code->Peak = code->Depth;
  return 1;
}

uint32_t ISP_AddBinding(ISP_CodeBuffer *code, const OBJSYS_ObjectIdClass *context, const char *name,
                        uint32_t keyLength, const ISP_Expression *value, uint32_t kind) {
  ISP_CodeUses *uses = ISP_UsesOf(code);
  if (!uses) return ISP_CompileFails(code);
  for (uint32_t i = 0; i < uses->BindingCount; i++)
    if (uses->Bindings[i].Value == value) {
      uses->Bindings[i].Kind |= kind;
      return 1;
    }
  char *copy = (char *)MEM_GetMem(keyLength);
  ISP_CodeBinding *grown =
      copy ? (ISP_CodeBinding *)MEM_ReGetMem(&uses->Bindings,
                                             (uint32_t)((uses->BindingCount + 1) * sizeof(ISP_CodeBinding)))
           : nullptr;
  if (!grown) {
    MEM_FreeMem(&copy);
    return ISP_CompileFails(code);
  }
  std::memcpy(copy, name, keyLength);
  uses->Bindings = grown;
  grown[uses->BindingCount++] = ISP_CodeBinding{OBJSYS_ResolveRootHandle(context->handle), kind, value, copy, keyLength};
  return 1;
}

uint32_t ISP_AddCallee(ISP_CodeBuffer *code, void *callee) {
  ISP_CodeUses *uses = ISP_UsesOf(code);
  if (!uses) return ISP_CompileFails(code);
  void **grown = (void **)MEM_ReGetMem(&uses->Callees, (uint32_t)((uses->CalleeCount + 1) * sizeof(void *)));
  if (!grown) return ISP_CompileFails(code);
  uses->Callees = grown;
  ISP_AcquireCode(callee);
  grown[uses->CalleeCount++] = callee;
  // The callee's variables are the caller's too: a call of the caller checks them.
  const ISP_CodeUses &theirs = ISP_BlockOf(callee)->Uses;
  for (uint32_t i = 0; i < theirs.BindingCount; i++) {
    const ISP_CodeBinding &b = theirs.Bindings[i];
    const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(b.Context);
    if (!ISP_AddBinding(code, &id, b.Name, b.KeyLength, b.Value, b.Kind)) return 0;
  }
  return 1;
}

namespace {

size_t ISP_MappedBytes(size_t size) {
  const size_t page = MEM_CodePageSize();
  return page ? (size + page - 1) / page * page : size;
}

}  // namespace

void *ISP_FinishCode(ISP_CodeBuffer *code, uint32_t low) {
  const size_t size = ISP_CodeHeaderBytes + (size_t)code->Length;
  void *storage = MEM_OperatorNew(sizeof(ISP_CodeBlock));
  uint8_t *mapping = storage ? (uint8_t *)MEM_MapCode(size, low) : nullptr;
  if (!mapping) {
    if (storage) ISP_ReportFinish("ISP_Compile, Failed to map memory for the code.\n");
    MEM_OperatorDelete(storage);
    ISP_FreeCodeBuffer(code);
    return nullptr;
  }
  ISP_CodeBlock *block = new (storage) ISP_CodeBlock{mapping, size, {1}, code->Peak, code->MaxSlot, {}};
  std::memcpy(mapping, &block, sizeof block);
  std::memcpy(mapping + ISP_CodeHeaderBytes, code->Data, code->Length);
  // Written while writable; from here on readable and executable only.
  if (!MEM_SealCode(mapping, size)) {
    ISP_ReportFinish("ISP_Compile, Failed to make the code executable.\n");
    MEM_ReleaseCode(mapping, size);
    block->~ISP_CodeBlock();
    MEM_OperatorDelete(storage);
    ISP_FreeCodeBuffer(code);
    return nullptr;
  }
  if (code->Uses) {
    block->Uses = *code->Uses;
    *code->Uses = ISP_CodeUses{};
  }
  ISP_FreeCodeBuffer(code);
  // Compiled code counts to the memory budget of user-level text in whole pages, as it is mapped.
  ISP_CountBudgetBytes((int64_t)ISP_MappedBytes(size));
  return mapping + ISP_CodeHeaderBytes;
}

void ISP_AcquireCode(void *code) { ISP_BlockOf(code)->References.fetch_add(1, std::memory_order_relaxed); }

void ISP_ReleaseCode(void *code) {
  if (!code) return;
  ISP_CodeBlock *block = ISP_BlockOf(code);
  if (block->References.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  ISP_ReleaseUses(&block->Uses);
  ISP_CountBudgetBytes(-(int64_t)ISP_MappedBytes(block->MappingSize));
  MEM_ReleaseCode(block->Mapping, block->MappingSize);
  block->~ISP_CodeBlock();
  MEM_OperatorDelete(block);
}

uint32_t ISP_CodePeak(const void *code) { return ISP_BlockOf(code)->Peak; }
uint32_t ISP_CodeSlots(const void *code) { return ISP_BlockOf(code)->MaxSlot; }

uint32_t ISP_CallCompiledCode(const void *code, const double *arguments, uint32_t count, double *result) {
  const ISP_CodeBlock *block = ISP_BlockOf(code);
  if (count > ISP_CompiledArgumentSlots) {
    ERR_PushMessage(ERR_Error, ERR_User, "CompiledFunction, Wrong number of arguments. (at most 8192 expected)\n");
    return 0;
  }
  if (count < block->MaxSlot) {
    GUI_StringClass text;
    text.AddString("CompiledFunction, Wrong number of arguments. (")
        .AddInt((int32_t)block->MaxSlot)
        .AddString(" or more expected)\n");
    ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
    return 0;
  }
  for (uint32_t i = 0; i < block->Uses.BindingCount; i++)
    if (!ISP_CheckBinding(block->Uses.Bindings[i])) return 0;
  *result = ISP_CallCode(code, arguments, count);
  return 1;
}

uint32_t ISP_CompiledCodeCallable(const void *code, uint32_t count) {
  if (!code) return 0;
  const ISP_CodeBlock *block = ISP_BlockOf(code);
  if (count > ISP_CompiledArgumentSlots || count < block->MaxSlot) return 0;
  for (uint32_t i = 0; i < block->Uses.BindingCount; i++)
    if (!ISP_BindingHolds(block->Uses.Bindings[i], false)) return 0;
  return 1;
}
