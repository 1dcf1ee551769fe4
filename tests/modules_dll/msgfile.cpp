// A module in a shared library for the whole-program tests: it runs shell message files through
// the shell module's exported SHL_ExecMessageFile, "cycle<N>.msg" at its start-up and
// "update<N>.msg" in its first update, each when it exists in the current directory. N counts
// the module's start-ups in this process from 1, so that the cycle after a kernel restart runs
// the next files. "frame<K>.msg" runs at the start of the module's K-th update, K counted from 1
// over the whole process (a kernel restart goes on counting), so that a test can act after K
// frames. The module itself always starts.
#include "kernel/extern/module.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// SHL_ExecMessageFile (start object, caller id, file name): null ids stand for the Root object.
uint32_t (*ExecMessageFileSlot)(void *start, void *caller, const char *fileName) = nullptr;
int Cycle = 0;
bool Updated = false;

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
  const char *previous = std::getenv("MSGFILE_CYCLE");
  Cycle = previous ? std::atoi(previous) + 1 : 1;
  Updated = false;
  setenv("MSGFILE_CYCLE", std::to_string(Cycle).c_str(), 1);
  // The frame count lives in the environment too, since a restart may load the module again.
  if (!previous) setenv("MSGFILE_FRAME", "0", 1);
  RunIfPresent("cycle", Cycle);
  return 1;
}

uint32_t MODULE_Update() {
  const char *frames = std::getenv("MSGFILE_FRAME");
  const int frame = (frames ? std::atoi(frames) : 0) + 1;
  setenv("MSGFILE_FRAME", std::to_string(frame).c_str(), 1);
  RunIfPresent("frame", frame);
  if (!Updated) {
    Updated = true;
    RunIfPresent("update", Cycle);
  }
  return 1;
}

uint32_t MODULE_Cleanup() { return 1; }
}
