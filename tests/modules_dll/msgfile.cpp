// A module in a shared library for the whole-program tests: its start-up runs a shell message
// file through the shell module's exported SHL_ExecMessageFile. The file is "cycle<N>.msg" in the
// current directory, where N counts the module's start-ups in this process from 1, so that the
// cycle after a kernel restart runs the next file. The module itself always starts.
#include "kernel/extern/module.h"
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// SHL_ExecMessageFile (start object, caller id, file name): null ids stand for the Root object.
uint32_t (*ExecMessageFileSlot)(void *start, void *caller, const char *fileName) = nullptr;
}  // namespace

extern "C" {
MODULE_SymbolNode MSGFILE_Imports[] = {
    {"SHL_ExecMessageFile", &ExecMessageFileSlot, 0, nullptr},
};
uint32_t MSGFILE_ExportCount = 0;
MODULE_SymbolNode *MSGFILE_ExportList = nullptr;
uint32_t MSGFILE_ImportCount = 1;
MODULE_SymbolNode *MSGFILE_ImportList = MSGFILE_Imports;

MODULE_LogListRecord MODULE_LogList = {1,
                                       23,
                                       35,
                                       &MSGFILE_ExportCount,
                                       &MSGFILE_ExportList,
                                       &MSGFILE_ImportCount,
                                       &MSGFILE_ImportList};

uint32_t MODULE_Startup() {
  const char *previous = std::getenv("MSGFILE_CYCLE");
  const int cycle = previous ? std::atoi(previous) + 1 : 1;
  setenv("MSGFILE_CYCLE", std::to_string(cycle).c_str(), 1);
  if (ExecMessageFileSlot) ExecMessageFileSlot(nullptr, nullptr, ("cycle" + std::to_string(cycle) + ".msg").c_str());
  return 1;
}

uint32_t MODULE_Cleanup() { return 1; }
}
