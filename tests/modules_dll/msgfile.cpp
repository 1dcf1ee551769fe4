// A module in a shared library for the whole-program tests: it runs shell message files through
// the shell module's exported SHL_ExecMessageFile, "cycle<N>.msg" at its start-up and
// "update<N>.msg" in its first update, each when it exists in the current directory. N counts
// the module's start-ups in this process from 1, so that the cycle after a kernel restart runs
// the next files. "frame<K>.msg" runs at the start of the module's K-th update, K counted from 1
// over the whole process (a kernel restart goes on counting), so that a test can act after K
// frames. The module itself always starts.
#include "kernel/extern/module.h"
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
// SHL_ExecMessageFile (start object, caller id, file name): null ids stand for the Root object.
uint32_t (*ExecMessageFileSlot)(void *start, void *caller, const char *fileName) = nullptr;
// The counts live in the library, which stays loaded for the rest of the process once it has
// started (a restart loads the module again and finds them). They are not kept in the environment:
// the engine's other threads read it (the video and sound libraries), and changing it while they
// do is a data race.
int Cycle = 0;
int Frame = 0;
bool Updated = false;

void StayLoaded() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&StayLoaded), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void RunIfPresent(const char *kind, int number) {
  const std::string name = kind + std::to_string(number) + ".msg";
  std::FILE *file = std::fopen(name.c_str(), "r");
  if (!file) return;
  std::fclose(file);
  if (ExecMessageFileSlot) ExecMessageFileSlot(nullptr, nullptr, name.c_str());
}
}  // namespace

extern "C" {
MODULE_SymbolNode MSGFILE_Imports[] = {
    {"SHL_ExecMessageFile", &ExecMessageFileSlot, 0, nullptr},
};
uint32_t MSGFILE_ExportCount = 0;
MODULE_SymbolNode *MSGFILE_ExportList = nullptr;
uint32_t MSGFILE_ImportCount = 1;
MODULE_SymbolNode *MSGFILE_ImportList = MSGFILE_Imports;

MODULE_LogListRecord MODULE_LogList = {
    1, 23, 35, &MSGFILE_ExportCount, &MSGFILE_ExportList, &MSGFILE_ImportCount, &MSGFILE_ImportList};

uint32_t MODULE_Startup() {
  StayLoaded();
  Cycle++;
  Updated = false;
  RunIfPresent("cycle", Cycle);
  return 1;
}

uint32_t MODULE_Update() {
  RunIfPresent("frame", ++Frame);
  if (!Updated) {
    Updated = true;
    RunIfPresent("update", Cycle);
  }
  return 1;
}

uint32_t MODULE_Cleanup() { return 1; }
}
