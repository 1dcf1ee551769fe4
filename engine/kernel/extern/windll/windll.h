// The DLL driver: loads modules from shared libraries with the extension "dll".
#pragma once
#include <cstdint>
#include "kernel/extern/extern.h"

extern const EXT_ModuleDriverRecord WINDLL_Driver;
uint32_t WINDLL_Startup();
uint32_t WINDLL_Cleanup();
void *WINDLL_Load(const char *path);
void *WINDLL_GetSymbol(void *handle, const char *name);
uint32_t WINDLL_Free(void *handle);
