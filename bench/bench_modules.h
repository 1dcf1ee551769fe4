// The benchmarks' start of the engine: the kernel's files, messages and module system, then the modules named, as the kernel loads them, in a fresh directory of the benchmark's own.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/objsys/path/path.h"

// prefix names the directory (/tmp/<prefix>_XXXXXX); a module that does not start ends the run.
inline void BENCH_StartModules(const char *prefix, std::initializer_list<const char *> modules) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data())) std::filesystem::current_path(pattern);
  FILE_Startup();
  ERR_Startup();
  SYSINFO_Startup();
  EXT_Startup();
  for (const char *name : modules)
    if (!EXT_AddModule(name, EXT_ModeStrict)) std::abort();
}

// The id of the object at the path from the Root; the empty id when there is none.
inline OBJSYS_ObjectIdClass BENCH_Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  return OBJSYS_GetObjectByPath(&root, path, &id) ? id : OBJSYS_ClearObjectId();
}
