// The kernel's symbol table, the kernel's information record, the static-module list, the
// link functions and the kernel's static initialiser, which links everything before main.
#include "kernel/extern/symbols.h"
#include "kernel/extern/extern.h"
#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/tree/tree.h"
#include "kernel/os/os.h"
#include "kernel/tool/tool.h"
#include "kernel/script/script.h"
#include "kernel/string/string.h"
#include "kernel/sync/sync.h"
#include "kernel/sysinfo/sysinfo.h"

MODULE_StaticModuleListRecord MODULE_StaticModuleList = {nullptr, 0};

namespace {
uint32_t EXT_KernelImportCount = 0;
MODULE_SymbolNode *EXT_KernelImportList = nullptr;
}  // namespace

uint32_t EXT_KernelExportCount = 0;
MODULE_SymbolNode *EXT_KernelExportList = nullptr;
MODULE_LogListRecord EXT_KernelLogList = {
    1, 0, 5, &EXT_KernelExportCount, &EXT_KernelExportList, &EXT_KernelImportCount, &EXT_KernelImportList};

MODULE_DescriptorRecord *MODULE_LinkModuleNode(MODULE_DescriptorRecord *node, MODULE_DescriptorRecord **head) {
  MODULE_DescriptorRecord *previous = *head;
  *head = node;
  MODULE_StaticModuleList.count++;
  return previous;
}

MODULE_SymbolNode *MODULE_LinkSymbolNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head) {
  MODULE_SymbolNode *previous = *head;
  *head = node;
  EXT_KernelExportCount++;
  return previous;
}

MODULE_SymbolNode *MODULE_LinkImportNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head) {
  MODULE_SymbolNode *previous = *head;
  *head = node;
  EXT_KernelImportCount++;
  return previous;
}

namespace {
// The data exports carry their container's address once the static initialiser has run.
#define EXT_FUNC(name) {#name, reinterpret_cast<void *>(&name), 0, nullptr},
#define EXT_DATA(name) {#name, nullptr, 0, nullptr},
MODULE_SymbolNode EXT_KernelExports[] = {
#include "kernel/extern/exports.inc"
};
#undef EXT_FUNC
#undef EXT_DATA
constexpr uint32_t EXT_KernelExportTotal = sizeof(EXT_KernelExports) / sizeof(EXT_KernelExports[0]);
static_assert(EXT_KernelExportTotal == 199, "the kernel exports 199 symbols");

void EXT_Publish(const char *name, void *address) {
  for (MODULE_SymbolNode &node : EXT_KernelExports)
    if (STR_StringCompare(node.name, name)) node.address = address;
}
}  // namespace

void MODULE_StaticInit() {
  EXT_Publish("EXT_ModuleDriverPtr", EXT_ModuleDriverPtr);
  EXT_Publish("EXT_ModulePtr", EXT_ModulePtr);
  EXT_Publish("GUI_TextBufferPtr", GUI_TextBufferPtr);
  EXT_Publish("ERR_MessageStackPtr", ERR_MessageStackPtr);
  EXT_Publish("ERR_LevelPtr", ERR_LevelPtr);
  // Linked from the last to the first, so that the list runs in table order.
  for (uint32_t i = EXT_KernelExportTotal; i-- > 0;)
    EXT_KernelExports[i].next = MODULE_LinkSymbolNode(&EXT_KernelExports[i], &EXT_KernelExportList);
  MEM_RecordMainThread();
}

namespace {
// Runs before every module's initialiser: the kernel's objects come first in the link.
struct EXT_KernelStaticInit {
  EXT_KernelStaticInit() { MODULE_StaticInit(); }
} EXT_KernelStaticInitObject;
}  // namespace
