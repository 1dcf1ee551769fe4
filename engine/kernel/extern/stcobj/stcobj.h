// The static-object driver: "loads" a module linked into the program by finding its descriptor.
#pragma once
#include <cstdint>
#include "kernel/extern/extern.h"

extern const EXT_ModuleDriverRecord STCOBJ_Driver;
uint32_t STCOBJ_Startup();
uint32_t STCOBJ_Cleanup();
void *STCOBJ_Load(const char *path);
void *STCOBJ_GetSymbol(void *handle, const char *name);
uint32_t STCOBJ_Free(void *handle);
