// The DLL driver: a module in a shared library offers its base exports under their own names.
#include "kernel/extern/windll/windll.h"
#include "kernel/extern/report.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "platform/dll/dll.h"

const EXT_ModuleDriverRecord WINDLL_Driver = {"Windows DLL Loader for PE/NE format", "dll", WINDLL_Load,
                                              WINDLL_GetSymbol, WINDLL_Free};

uint32_t WINDLL_Startup() {
  if (EXT_InstallModuleDriver(&WINDLL_Driver)) return 1;
  EXT_Report("extern/windll/windll.cpp", ERR_FatalError, ERR_Administrator, "Failed to install module driver.\n");
  return 0;
}

uint32_t WINDLL_Cleanup() {
  if (EXT_RemoveModuleDriver(&WINDLL_Driver)) return 1;
  EXT_Report("extern/windll/windll.cpp", ERR_FatalError, ERR_Administrator, "Failed to remove module driver.\n");
  return 0;
}

// A path without a directory is taken in the current directory (the command file's while a
// command file runs), never looked for along the system's library path.
void *WINDLL_Load(const char *path) {
  if (!path || !*path) return nullptr;
  char *copy = STR_StringDup(path);
  if (!copy) return nullptr;
  FILE_ConvertBackslashToSlash(copy);
  void *library = PLAT_LibraryLoad(copy);
  MEM_FreeMem(&copy);
  return library;
}

void *WINDLL_GetSymbol(void *handle, const char *name) {
  if (EXT_IsOrdinal(name)) return nullptr;
  return PLAT_LibrarySymbol(handle, name);
}

uint32_t WINDLL_Free(void *handle) { return PLAT_LibraryFree(handle); }
