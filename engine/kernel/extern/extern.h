// Module drivers, the loaded-module list, loading, binding, update, removal and replacement.
#pragma once
#include <cstdint>
#include "kernel/extern/module.h"

template <class T>
class MEM_SllClass;
template <class T>
class MEM_DllClass;
template <class T>
class MEM_WriteAccessSllClass;
template <class T>
class MEM_WriteAccessDllClass;

// A driver's GetSymbol may be given a small export ordinal (1 to 65535) in place of a name.
// Module files here export by name only: such a value names no symbol and is never read as text.
inline bool EXT_IsOrdinal(const char *name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFFu; }

// One kind of module file, named by its extension.
struct EXT_ModuleDriverRecord {
  char description[64];
  char extension[16];  // without the dot; compared ignoring case
  void *(*Load)(const char *path);
  void *(*GetSymbol)(void *handle, const char *name);
  uint32_t (*Free)(void *handle);
};

// The base exports every module offers, in lookup order.
enum : uint32_t {
  EXT_BaseLogList = 0,
  EXT_BaseInit = 1,
  EXT_BaseStartup = 2,
  EXT_BaseUpdate = 3,
  EXT_BaseCleanup = 4,
  EXT_BaseFinish = 5,
  EXT_BaseCount = 6
};

// A loaded module (the kernel included). The three texts are kernel allocator blocks, except
// the kernel's empty extension, which is a constant.
struct EXT_ModuleRecord {
  char *name;
  char *directory;  // relative to the working directory when the module lies below it
  char *extension;
  void *handle;  // the descriptor of a static module, the library of a DLL; null for the kernel
  const char *lookupNames[EXT_BaseCount];
  void *baseExports[EXT_BaseCount];
  uint32_t reserved;
  // The module file's identity (device and inode) when it was loaded from a file: the same
  // file is recognised under every spelling of its path.
  uint32_t hasFileIdentity;
  uint64_t fileDevice;
  uint64_t fileInode;

  bool operator==(const EXT_ModuleRecord &other) const { return name == other.name && handle == other.handle; }
  MODULE_LogListRecord *Info() const { return (MODULE_LogListRecord *)baseExports[EXT_BaseLogList]; }
};

typedef MEM_SllClass<EXT_ModuleDriverRecord> EXT_DriverList;
typedef MEM_DllClass<EXT_ModuleRecord> EXT_ModuleList;
typedef MEM_WriteAccessSllClass<EXT_ModuleDriverRecord> EXT_DriverAccess;
typedef MEM_WriteAccessDllClass<EXT_ModuleRecord> EXT_ModuleAccess;

// The two kernel containers, published through the kernel's export table.
extern EXT_DriverList *const EXT_ModuleDriverPtr;
extern EXT_ModuleList *const EXT_ModulePtr;

// Modes of loading and removal.
enum : uint32_t { EXT_ModeStrict = 1, EXT_ModeReplace = 2 };

// Drivers.
uint32_t EXT_InstallModuleDriver(const EXT_ModuleDriverRecord *driver);
uint32_t EXT_RemoveModuleDriver(const EXT_ModuleDriverRecord *driver);
EXT_ModuleDriverRecord *EXT_GetModuleDriver(EXT_DriverAccess *access, const char *extension);

// Kernel start-up and log-on.
uint32_t EXT_Startup();
uint32_t EXT_LogOnKernel();
uint32_t EXT_KernelStartup();
uint32_t EXT_KernelUpdate();
uint32_t EXT_KernelCleanup();

// Paths and lookups.
uint32_t EXT_GetModulePathNameExtension(const char *path, char **directory, char **name, char **extension);
EXT_ModuleRecord *EXT_GetModuleByPathNameExtension(EXT_ModuleAccess *access, const char *directory, const char *name,
                                                   const char *extension);
// The listed module loaded from the file of that identity, or null.
EXT_ModuleRecord *EXT_GetModuleByFileIdentity(EXT_ModuleAccess *access, uint64_t device, uint64_t inode);

// Loading and binding.
uint32_t EXT_AddModule(const char *path, uint32_t mode);
uint32_t EXT_StartupModule(EXT_ModuleRecord *record, uint32_t mode);
uint32_t EXT_LoadBaseExports(EXT_ModuleRecord *record, const EXT_ModuleDriverRecord *driver);
void *EXT_GetSymbol(const char *name);
uint32_t EXT_FreeSymbol(const char *name);
uint32_t EXT_ResolveSymbols(EXT_ModuleRecord *record);
uint32_t EXT_BindImports(EXT_ModuleRecord *record);
uint32_t EXT_BindExports(EXT_ModuleRecord *record);
uint32_t EXT_UnbindImports(EXT_ModuleRecord *record);
uint32_t EXT_UnbindExports(EXT_ModuleRecord *record);
void EXT_BindSymbol(MODULE_SymbolNode *import, MODULE_SymbolNode *exportNode);
void EXT_UnbindSymbol(MODULE_SymbolNode *import, MODULE_SymbolNode *exportNode);

// Update, removal, replacement and the module report.
uint32_t EXT_Update();
uint32_t EXT_UpdateModules();
// Module update entries (the kernel's not counted) that the latest pass called.
uint32_t EXT_GetUpdatedCount();
uint32_t EXT_DelModule(const char *path, uint32_t mode);
uint32_t EXT_UpdateModule(const char *path);
uint32_t EXT_CleanupModule(EXT_ModuleRecord *record, uint32_t mode);
uint32_t EXT_ExportsReleased(EXT_ModuleRecord *record);
uint32_t EXT_CleanupModules();
uint32_t EXT_LogOffKernel();
uint32_t EXT_Cleanup();
uint32_t EXT_ModuleInfo(const char *path);
void EXT_PrintModuleInfo(EXT_ModuleRecord *record);
uint32_t EXT_FindBackupNumber(const char *name, uint32_t isDirectory, void *highest);

// Finds a listed module by path: exact first, then with any extension, any directory, both.
// The access remembers the found node.
EXT_ModuleRecord *EXT_FindModuleByPath(EXT_ModuleAccess *access, const char *path);
