// Module records: the descriptor, information record and symbol nodes every module links
// into the kernel's lists before the program's main routine runs.
#pragma once
#include <cstdint>

// A start-up, update or clean-up entry: 1 for success, 0 for failure.
typedef uint32_t (*MODULE_Entry)();

// One export or import. In an export node address is the function or variable and timesUsed
// counts its uses; in an import node address is the slot (void**) that receives the bound
// address and timesUsed is the bound flag (0 unbound, 1 bound).
struct MODULE_SymbolNode {
  const char *name;
  void *address;
  uint32_t timesUsed;
  MODULE_SymbolNode *next;
};

// The information record: version words and where the module's counts and list heads live.
// The lists are always read through these pointers, so a list linked later is seen.
struct MODULE_LogListRecord {
  uint32_t versionMajor;
  uint32_t versionMinor;
  uint32_t versionBuild;
  uint32_t *exportCount;
  MODULE_SymbolNode **exportList;
  uint32_t *importCount;
  MODULE_SymbolNode **importList;
};

struct MODULE_DescriptorRecord {
  const char *name;
  MODULE_LogListRecord *info;
  MODULE_Entry startup;
  MODULE_Entry update;  // null for a module without per-frame work
  MODULE_Entry cleanup;
  MODULE_DescriptorRecord *next;
  uint32_t reserved;
  void (*staticInit)();
};

// Every descriptor linked into the program, the module linked last first.
struct MODULE_StaticModuleListRecord {
  MODULE_DescriptorRecord *head;
  uint32_t count;
};
extern MODULE_StaticModuleListRecord MODULE_StaticModuleList;
