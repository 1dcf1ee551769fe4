// The static-object driver: a module linked into the program is found by name on the
// static-module list, and offers its base exports through its descriptor.
#include "kernel/extern/stcobj/stcobj.h"
#include "kernel/extern/report.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

const EXT_ModuleDriverRecord STCOBJ_Driver = {"Pseudoloader for static object modules", "obj", STCOBJ_Load,
                                              STCOBJ_GetSymbol, STCOBJ_Free};

uint32_t STCOBJ_Startup() {
  if (EXT_InstallModuleDriver(&STCOBJ_Driver)) return 1;
  EXT_Report("extern/stcobj/stcobj.cpp", ERR_FatalError, ERR_Administrator, "Failed to install module driver.\n");
  return 0;
}

uint32_t STCOBJ_Cleanup() {
  if (EXT_RemoveModuleDriver(&STCOBJ_Driver)) return 1;
  EXT_Report("extern/stcobj/stcobj.cpp", ERR_FatalError, ERR_Administrator, "Failed to remove module driver.\n");
  return 0;
}

// The descriptor whose name equals the path without its extension, case-sensitively.
void *STCOBJ_Load(const char *path) {
  if (!path) return nullptr;
  char *name = FILE_RemoveExtension(path);
  if (!name) return nullptr;
  MODULE_DescriptorRecord *found = nullptr;
  for (MODULE_DescriptorRecord *d = MODULE_StaticModuleList.head; d; d = d->next)
    if (d->name && STR_StringCompare(d->name, name)) {
      found = d;
      break;
    }
  MEM_FreeMem(&name);
  return found;
}

void *STCOBJ_GetSymbol(void *handle, const char *name) {
  MODULE_DescriptorRecord *d = (MODULE_DescriptorRecord *)handle;
  if (!d || EXT_IsOrdinal(name)) return nullptr;
  if (STR_StringCompare(name, "MODULE_LogList")) return d->info;
  if (STR_StringCompare(name, "MODULE_Startup")) return reinterpret_cast<void *>(d->startup);
  if (STR_StringCompare(name, "MODULE_Update")) return reinterpret_cast<void *>(d->update);
  if (STR_StringCompare(name, "MODULE_Cleanup")) return reinterpret_cast<void *>(d->cleanup);
  return nullptr;
}

uint32_t STCOBJ_Free(void *) { return 1; }
