// Labels and references of the codelet assembler: label definitions in pass 1, the code block with its relocation, and the resolution of labels and external references into addresses.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/code.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"

namespace {

uint32_t ISP_Fail(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

uint32_t ISP_FailNamed(const char *function, const char *before, const char *name, const char *after) {
  GUI_StringClass text;
  text.AddString(before).AddString(name).AddString(after);
  return ISP_Fail(function, text.GetData());
}

// The head's built-in id, or -1.
int ISP_NodeId(const ISP_Expression *node) {
  const ISP_Expression *head = node->Head;
  return head && ISP_IsBuiltIn(head) && ISP_HasHeadId(head, ISP_IdSymbol) ? head->SymbolId : -1;
}

uint32_t ISP_IsSymbolAtom(const ISP_Expression *e) { return e && ISP_HasHeadId(e, ISP_IdSymbol) && e->Data; }

// Labels are kept biased by one until relocation: the tree reads a stored 0 as no key, and a
// label at offset 0 is a label like any other.
uint32_t ISP_RelocateOne(const char *, MEM_StringTreeEntry *entry, void *context) {
  entry->Value = *(const uint32_t *)context + (entry->Value - 1);
  return 1;
}

// The jump entry k of the block: jmp [rip + 0], the 64-bit target, int3 padding.
uint8_t *ISP_WriteJumpEntry(ISP_CodeGeneration *generation, const void *target) {
  if (generation->JumpsUsed >= generation->Jumps) return nullptr;
  uint8_t *entry = generation->Base + generation->Size + (size_t)generation->JumpsUsed++ * ISP_JumpEntryBytes;
  static const uint8_t jump[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
  const uint64_t address = (uint64_t)(uintptr_t)target;
  std::memcpy(entry, jump, sizeof jump);
  std::memcpy(entry + sizeof jump, &address, sizeof address);
  entry[14] = entry[15] = 0xCC;
  return entry;
}

// 1 when the export that the kernel's lookup finds under the name is the language module's own.
// Code of the language that calls the language pins nothing: it goes with the language.
uint32_t ISP_IsOwnExport(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "ISP_ResolveExternalReference");
  for (EXT_ModuleRecord *module = modules.First(); module; module = modules.Next()) {
    const MODULE_LogListRecord *info = module->Info();
    if (!info || !info->exportList) continue;
    for (const MODULE_SymbolNode *node = *info->exportList; node; node = node->next)
      if (node->name && STR_StringCompare(node->name, name)) return module->name && STR_StringCompare(module->name, "isp");
  }
  return 0;
}

// Keeps the use of another module's export for the block's life. 0 when memory runs out.
uint32_t ISP_KeepExportUse(ISP_CodeGeneration *generation, const char *name) {
  char **grown = (char **)MEM_ReGetMem(&generation->Uses, (uint32_t)((generation->UseCount + 1) * sizeof(char *)));
  char *copy = grown ? STR_StringDup(name) : nullptr;
  if (!copy) return 0;
  generation->Uses = grown;
  grown[generation->UseCount++] = copy;
  return 1;
}

}  // namespace

void ISP_ReleaseExportUses(char **uses, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    EXT_FreeSymbol(uses[i]);
    MEM_FreeMem(&uses[i]);
  }
  if (uses) MEM_FreeMem(&uses);
}

void ISP_BecomeInteger(ISP_Expression *node, uint32_t value) {
  if (!ISP_IsStatic(node->Head)) ISP_FreeExpressionDefine(node->Head);
  ISP_FreeFullExpressionDefine(node->Args);
  if (ISP_OwnsData(node)) MEM_FreeMem(&node->Data);
  node->Head = ISP_StaticExpression(ISP_IdInteger);
  node->Args = nullptr;
  node->Data = nullptr;
  node->SymbolId = 0;
  node->Flags = ISP_NumberResultFlags;
  node->Length = value;
}

uint32_t ISP_SizeLabel(ISP_CodeGeneration *generation, ISP_Expression *codelet) {
  const ISP_Expression *symbol = codelet->Args;
  if (!symbol) {
    ISP_WrongNumberOfArguments("Label", "1");
    return 0;
  }
  if (!ISP_IsSymbolAtom(symbol)) return ISP_Fail(__func__, "Label, Symbol expected as argument.\n");
  MEM_StringTreeEntry *entry = nullptr;
  if (MEM_SearchString(&generation->Labels, symbol->Data, &entry))
    return ISP_FailNamed(__func__, "Label, \"", symbol->Data, "\" already occured.\n");
  if (!MEM_AddString(&generation->Labels, symbol->Data, generation->Offset + 1))
    return ISP_FailNamed(__func__, "Label, Failed to define label \"", symbol->Data, "\".\n");
  return 1;
}

uint32_t ISP_RelocateLabels(ISP_CodeGeneration *generation) {
  // At least one byte is mapped, so that an empty list still has a block and an address.
  const size_t size = (size_t)generation->Size + (size_t)generation->Jumps * ISP_JumpEntryBytes;
  generation->Mapped = size ? size : 1;
  generation->Base = (uint8_t *)MEM_MapCode(generation->Mapped, 1);
  if (!generation->Base || (uintptr_t)generation->Base + generation->Mapped > 0x7FFFFFFFu) {
    if (generation->Base) MEM_ReleaseCode(generation->Base, generation->Mapped);
    generation->Base = nullptr;
    return ISP_Fail(__func__, "Failed to allocate memory for compiled code.\n");
  }
  const uint32_t base = (uint32_t)(uintptr_t)generation->Base;
  MEM_WalkStringTree(&generation->Labels, ISP_RelocateOne, (void *)&base);
  return 1;
}

uint32_t ISP_CountExternalReferences(const ISP_Expression *node) {
  if (!node || ISP_IsStatic(node)) return 0;
  const int id = ISP_NodeId(node);
  if (id == ISP_IdExternalReference) return 1;
  if (id == ISP_IdLabel) return 0;
  uint32_t count = ISP_CountExternalReferences(node->Head);
  for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) count += ISP_CountExternalReferences(arg);
  return count;
}

uint32_t ISP_ResolveReferences(ISP_CodeGeneration *generation, ISP_Expression *node) {
  if (!node || ISP_IsStatic(node)) return 1;
  const int id = ISP_NodeId(node);
  if (id == ISP_IdLabel) return ISP_ResolveLabel(generation, node);
  if (id == ISP_IdExternalReference) return ISP_ResolveExternalReference(generation, node);
  ISP_ResolveReferences(generation, node->Head);
  for (ISP_Expression *arg = node->Args; arg; arg = arg->Next) ISP_ResolveReferences(generation, arg);
  return 1;
}

uint32_t ISP_ResolveLabel(ISP_CodeGeneration *generation, ISP_Expression *node) {
  const ISP_Expression *symbol = node->Args;
  if (!symbol) {
    ISP_WrongNumberOfArguments("ResolveLabel", "1");
    return 0;
  }
  if (!ISP_IsSymbolAtom(symbol)) return ISP_Fail(__func__, "ResolveLabel, Symbol expected as argument.\n");
  MEM_StringTreeEntry *entry = nullptr;
  if (!MEM_SearchString(&generation->Labels, symbol->Data, &entry))
    return ISP_FailNamed(__func__, "ResolveLabel, Failed to resolve the label \"", symbol->Data, "\".\n");
  ISP_BecomeInteger(node, entry->Value);
  return 1;
}

// The export is reached through a jump entry of the block, in the low 2 GB like the code, so
// that its address fits a 32-bit Integer wherever the program itself lies.
uint32_t ISP_ResolveExternalReference(ISP_CodeGeneration *generation, ISP_Expression *node) {
  const ISP_Expression *name = node->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("ExternalReference", "1");
    return 0;
  }
  if (!ISP_HasHeadId(name, ISP_IdString) || ISP_IsBuiltIn(name) || !name->Data)
    return ISP_Fail(__func__, "ExternalReference, String expected.\n");
  void *address = EXT_GetSymbol(name->Data);
  if (!address) return ISP_FailNamed(__func__, "ExternalReference, Symbol \"", name->Data, "\" not found.\n");
  // The lookup counted a use of the export. Another module's export stays in use while the code
  // lives (the module is not removed under it); the language's own is given back at once, or the
  // language could never be cleaned up.
  if (ISP_IsOwnExport(name->Data)) {
    EXT_FreeSymbol(name->Data);
  } else if (!ISP_KeepExportUse(generation, name->Data)) {
    EXT_FreeSymbol(name->Data);
    return ISP_Fail(__func__, "Failed to allocate memory for compiled code.\n");
  }
  const uint8_t *entry = ISP_WriteJumpEntry(generation, address);
  if (!entry) return ISP_Fail(__func__, "Failed to allocate memory for compiled code.\n");
  ISP_BecomeInteger(node, (uint32_t)(uintptr_t)entry);
  return 1;
}
