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
#include "modules/isp/isp.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"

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

// The server root on fixed steps of 1 / rate seconds (the modules "server" and "shell" started).
inline void BENCH_FixedSteps(int rate) {
  OBJSYS_ObjectIdClass server = BENCH_Path("~/Vr/Server");
  const std::string text = "{SetRealTime[False], SetUpdateRate[Rational[" + std::to_string(rate) + ", 1]]}";
  ISP_FreeExpressionDefine(ISP_EvaluateString(text.c_str(), &server));
}

// A new object "~/<name>" of the class, as its record; a class that makes none ends the run.
template <class Record>
Record *BENCH_AddObject(const std::string &name, const char *className) {
  if (!SHL_CallMessageDefine(("~/AddObject " + name + " " + className + ";").c_str())) std::abort();
  auto *record = reinterpret_cast<Record *>(OBJSYS_GetObjectIdObject(BENCH_Path(("~/" + name).c_str())));
  if (!record) std::abort();
  return record;
}
