// The module glue a static module compiles in: its descriptor, information record, export
// list and the static initialiser that links them into the kernel's lists before main.
//
// A module names its records once, in one of its source files:
//
//   #include "shared/module.h"
//
//   static uint32_t Startup() { ... return 1; }
//   static uint32_t Cleanup() { ... return 1; }
//
//   MODULE_BEGIN_EXPORTS
//     MODULE_EXPORT(MTH_AddVector3f)
//     MODULE_EXPORT_AS("MTH_Degree", &MTH_Degree)
//   MODULE_END_EXPORTS
//   MODULE_BEGIN_IMPORTS
//     MODULE_IMPORT(OBJSYS_GetObjectByPath)
//   MODULE_END_IMPORTS
//   MODULE_DEFINE("math", Startup, nullptr, Cleanup)
//
// The update entry may be null (no per-frame work); a module without exports writes
// MODULE_NO_EXPORTS instead of the export block, one that calls no other module
// MODULE_NO_IMPORTS instead of the import block. A module imports every export of another
// module that it calls: the kernel then loads it only after that module and does not remove
// that module while it is loaded. The calls themselves go straight to the linked functions; an
// import's slot only receives the bound address. Everything the macros define has internal
// linkage, so the same names in every module never clash; the kernel finds the module by the
// descriptor's name. Exports and imports are linked in the reverse of their order here, so
// their lists run in the order written.
#pragma once
#include <cstdint>
#include "kernel/extern/module.h"

// Prints a module's banner, "[" name "] " what " ...\n", in colour 0 ("startup", "cleanup").
void MODULE_PrintBanner(const char *moduleName, const char *what);

// The version every module record carries.
enum : uint32_t { MODULE_VersionMajor = 1, MODULE_VersionMinor = 23, MODULE_VersionBuild = 35 };

#define MODULE_EXPORT(symbol) {#symbol, reinterpret_cast<void *>(&symbol), 0, nullptr},
#define MODULE_EXPORT_AS(name, address) {name, (void *)(address), 0, nullptr},

#define MODULE_BEGIN_EXPORTS \
  namespace {                \
  MODULE_SymbolNode MODULE_ExportNodes[] = {
#define MODULE_END_EXPORTS                                                                                \
  }                                                                                                       \
  ;                                                                                                       \
  constexpr uint32_t MODULE_ExportNodeCount = sizeof(MODULE_ExportNodes) / sizeof(MODULE_ExportNodes[0]); \
  }
#define MODULE_NO_EXPORTS                                \
  namespace {                                            \
  MODULE_SymbolNode *const MODULE_ExportNodes = nullptr; \
  constexpr uint32_t MODULE_ExportNodeCount = 0;         \
  }

#define MODULE_IMPORT(symbol) {#symbol, nullptr, 0, nullptr},

#define MODULE_BEGIN_IMPORTS \
  namespace {                \
  MODULE_SymbolNode MODULE_ImportNodes[] = {
#define MODULE_END_IMPORTS                                                                                \
  }                                                                                                       \
  ;                                                                                                       \
  constexpr uint32_t MODULE_ImportNodeCount = sizeof(MODULE_ImportNodes) / sizeof(MODULE_ImportNodes[0]); \
  void *MODULE_ImportSlots[MODULE_ImportNodeCount];                                                       \
  }
#define MODULE_NO_IMPORTS                                \
  namespace {                                            \
  MODULE_SymbolNode *const MODULE_ImportNodes = nullptr; \
  constexpr uint32_t MODULE_ImportNodeCount = 0;         \
  void **const MODULE_ImportSlots = nullptr;             \
  }

#define MODULE_DEFINE(moduleName, startupEntry, updateEntry, cleanupEntry)                                        \
  namespace {                                                                                                     \
  namespace MODULE_Glue {                                                                                         \
  uint32_t MODULE_ExportCount = 0;                                                                                \
  MODULE_SymbolNode *MODULE_ExportList = nullptr;                                                                 \
  uint32_t MODULE_ImportCount = 0;                                                                                \
  MODULE_SymbolNode *MODULE_ImportList = nullptr;                                                                 \
  MODULE_LogListRecord MODULE_LogList = {MODULE_VersionMajor, MODULE_VersionMinor, MODULE_VersionBuild,           \
                                         &MODULE_ExportCount, &MODULE_ExportList,  &MODULE_ImportCount,           \
                                         &MODULE_ImportList};                                                     \
  void MODULE_StaticInit();                                                                                       \
  MODULE_DescriptorRecord MODULE_Descriptor = {                                                                   \
      moduleName, &MODULE_LogList, startupEntry, updateEntry, cleanupEntry, nullptr, 0, MODULE_StaticInit};       \
  MODULE_DescriptorRecord *MODULE_LinkModuleNode(MODULE_DescriptorRecord *node, MODULE_DescriptorRecord **head) { \
    MODULE_DescriptorRecord *previous = *head;                                                                    \
    *head = node;                                                                                                 \
    MODULE_StaticModuleList.count++;                                                                              \
    return previous;                                                                                              \
  }                                                                                                               \
  MODULE_SymbolNode *MODULE_LinkSymbolNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head) {                   \
    MODULE_SymbolNode *previous = *head;                                                                          \
    *head = node;                                                                                                 \
    MODULE_ExportCount++;                                                                                         \
    return previous;                                                                                              \
  }                                                                                                               \
  MODULE_SymbolNode *MODULE_LinkImportNode(MODULE_SymbolNode *node, MODULE_SymbolNode **head) {                   \
    MODULE_SymbolNode *previous = *head;                                                                          \
    *head = node;                                                                                                 \
    MODULE_ImportCount++;                                                                                         \
    return previous;                                                                                              \
  }                                                                                                               \
  void MODULE_StaticInit() {                                                                                      \
    for (uint32_t i = MODULE_ExportNodeCount; i-- > 0;)                                                           \
      MODULE_ExportNodes[i].next = (MODULE_LinkSymbolNode)(&MODULE_ExportNodes[i], &MODULE_ExportList);           \
    for (uint32_t i = MODULE_ImportNodeCount; i-- > 0;) {                                                         \
      MODULE_ImportNodes[i].address = &MODULE_ImportSlots[i];                                                     \
      MODULE_ImportNodes[i].next = (MODULE_LinkImportNode)(&MODULE_ImportNodes[i], &MODULE_ImportList);           \
    }                                                                                                             \
    MODULE_Descriptor.next = (MODULE_LinkModuleNode)(&MODULE_Descriptor, &MODULE_StaticModuleList.head);          \
  }                                                                                                               \
  struct MODULE_StaticInitRunner {                                                                                \
    MODULE_StaticInitRunner() { MODULE_StaticInit(); }                                                            \
  } MODULE_StaticInitObject;                                                                                      \
  }                                                                                                               \
  }
