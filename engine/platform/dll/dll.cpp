// Shared libraries over the system's dynamic loader.
#include "platform/dll/dll.h"
#include <cstring>
#include <dlfcn.h>
#include <string>

void *PLAT_LibraryLoad(const char *path) {
  if (!path || !*path) return nullptr;
  // A bare name would send the loader down its search path; anchor it in the current directory.
  std::string anchored = std::strchr(path, '/') ? std::string(path) : std::string("./") + path;
  return dlopen(anchored.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *PLAT_LibrarySymbol(void *library, const char *name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

unsigned PLAT_LibraryFree(void *library) {
  if (!library) return 0;
  return dlclose(library) == 0;
}

const char *PLAT_LibraryError() { return dlerror(); }

void *PLAT_LibraryProgram() { return dlopen(nullptr, RTLD_NOW); }
