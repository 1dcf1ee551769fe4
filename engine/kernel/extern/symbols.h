// The kernel's own module records: its link functions, information record, export list and
// static initialiser. Modules use the copies their glue gives them instead.
#pragma once
#include "kernel/extern/module.h"

// The kernel's link functions: each stores the node as the new head of the list, raises the
// list's count and returns the previous head for the node's next field.
MODULE_DescriptorRecord *MODULE_LinkModuleNode(MODULE_DescriptorRecord *node, MODULE_DescriptorRecord **head);
MODULE_SymbolNode *MODULE_LinkSymbolNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head);
MODULE_SymbolNode *MODULE_LinkImportNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head);

// The kernel's information record, its export list and the kernel's static initialiser.
extern MODULE_LogListRecord EXT_KernelLogList;
extern MODULE_SymbolNode *EXT_KernelExportList;
extern uint32_t EXT_KernelExportCount;
void MODULE_StaticInit();
