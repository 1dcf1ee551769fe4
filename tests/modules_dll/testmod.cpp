// A module in a shared library for the loader and whole-program tests. One source builds
// several variants, chosen by TESTMOD_VARIANT:
//   1 "testmod": imports two kernel exports, exports TESTMOD_GetUpdates, asks the kernel to
//     exit after its third update;
//   2 "nocleanup": has no clean-up entry;
//   3 "failstart": its start-up entry fails;
//   4 "restart": asks for a restart in the first cycle of the process, exits in the second;
//   5 "deep": nests KRN_Update in its update entry until the kernel refuses, then exits;
//   6 "critical": reports a critical error from its start-up entry, which succeeds.
#include "kernel/extern/module.h"
#include <cstdint>
#include <cstdlib>

namespace {
uint32_t (*PrintSlot)(uint32_t colour, const char *text) = nullptr;
uint32_t (*ExitSlot)(uint32_t flag) = nullptr;
[[maybe_unused]] uint32_t (*RestartSlot)(uint32_t flag) = nullptr;
[[maybe_unused]] uint32_t (*UpdateSlot)() = nullptr;
[[maybe_unused]] uint32_t (*ReportSlot)(const char *, uint16_t, const char *, uint32_t, uint32_t,
                                        const char *) = nullptr;
uint32_t Updates = 0;
[[maybe_unused]] uint32_t DeepState = 0;

void Print(const char *text) {
  if (PrintSlot) PrintSlot(0, text);
}
}  // namespace

extern "C" {
uint32_t TESTMOD_GetUpdates() { return Updates; }
// 1 when the print import is bound (its slot holds an address).
uint32_t TESTMOD_IsBound() { return PrintSlot != nullptr; }

MODULE_SymbolNode TESTMOD_Imports[] = {
    {"GUI_PrintColorDefine", &PrintSlot, 0, &TESTMOD_Imports[1]},
    {"KRN_SetKernelExit", &ExitSlot, 0, &TESTMOD_Imports[2]},
    {"KRN_SetKernelRestart", &RestartSlot, 0, &TESTMOD_Imports[3]},
    {"KRN_Update", &UpdateSlot, 0, &TESTMOD_Imports[4]},
    {"ERR_PushMessageDefine", &ReportSlot, 0, nullptr},
};
MODULE_SymbolNode TESTMOD_Exports[] = {
    {"TESTMOD_GetUpdates", (void *)&TESTMOD_GetUpdates, 0, &TESTMOD_Exports[1]},
    {"TESTMOD_IsBound", (void *)&TESTMOD_IsBound, 0, nullptr},
};
uint32_t TESTMOD_ExportCount = 2;
MODULE_SymbolNode *TESTMOD_ExportList = TESTMOD_Exports;
uint32_t TESTMOD_ImportCount = 5;
MODULE_SymbolNode *TESTMOD_ImportList = TESTMOD_Imports;

MODULE_LogListRecord MODULE_LogList = {
    1, 23, 35, &TESTMOD_ExportCount, &TESTMOD_ExportList, &TESTMOD_ImportCount, &TESTMOD_ImportList};

uint32_t MODULE_Startup() {
  Updates = 0;
#if TESTMOD_VARIANT == 3
  Print("[testmod] startup fails\n");
  return 0;
#elif TESTMOD_VARIANT == 6
  ReportSlot("testmod", 1, "MODULE_Startup", 3, 0, "[testmod] critical\n");
#elif TESTMOD_VARIANT == 4
  Print(std::getenv("TESTMOD_RESTARTED") ? "[testmod] cycle two\n" : "[testmod] cycle one\n");
#else
  Print("[testmod] startup\n");
#endif
  return 1;
}

uint32_t MODULE_Update() {
  Updates++;
#if TESTMOD_VARIANT == 4
  if (!std::getenv("TESTMOD_RESTARTED")) {
    setenv("TESTMOD_RESTARTED", "1", 1);
    RestartSlot(1);
  }
  ExitSlot(1);
#elif TESTMOD_VARIANT == 5
  if (DeepState == 0) DeepState = 1;
  if (DeepState == 1) {
    if (!UpdateSlot()) DeepState = 2;
  } else if (DeepState == 2) {
    DeepState = 3;
    ExitSlot(1);
  }
#else
  if (Updates == 3 && ExitSlot) ExitSlot(1);
#endif
  return 1;
}

#if TESTMOD_VARIANT != 2
uint32_t MODULE_Cleanup() {
  Print("[testmod] cleanup\n");
  return 1;
}
#endif
}
