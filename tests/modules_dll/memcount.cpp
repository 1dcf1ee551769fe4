// A module in a shared library for the whole-program tests: it reads the kernel's byte counter
// at its start-up and at its clean-up and writes what it read into "memcount.txt" in the current
// directory, one line each: "startup <bytes> <text bytes>" and "cleanup <bytes> <text bytes>".
// Added first to a project's start-up file and removed last in its clean-up file, it brackets
// every other module.
//
// <bytes> is MEM_GetCurrentBytes. <text bytes> is what of it the kernel's text-line buffer holds,
// read under the buffer's lock together with the counter: the buffer keeps every line printed
// (up to its limit) until the kernel's own clean-up, after the last module's, so it grows between
// the two readings however clean the modules are. The counter counts a block as the heap's usable
// size of it, header included; the header of an ordinary block is the 16 bytes in front of its
// data.
//
// The kernel's lists of print callbacks and of main-window activation callbacks keep their storage
// once it is made, also when they are empty again (wintext and inpdx install one each): the module
// installs a callback of each kind before its first reading and removes them after its second, so
// that both lists hold storage at both readings.
#include "kernel/extern/module.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"

#include <malloc.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {
uint32_t (*CurrentBytesSlot)() = nullptr;
MEM_ArrayClass<GUI_TextLine> *TextBufferSlot = nullptr;
uint32_t (*EnterSlot)(SYNC_CriticalSection *section, const char *who) = nullptr;
uint32_t (*LeaveSlot)(SYNC_CriticalSection *section, const char *who) = nullptr;
uint32_t (*InstallPrintSlot)(GUI_OutputCallback callback) = nullptr;
uint32_t (*RemovePrintSlot)(GUI_OutputCallback callback) = nullptr;
uint32_t (*InstallActivationSlot)(uint32_t (*callback)(uint32_t active)) = nullptr;
uint32_t (*RemoveActivationSlot)(uint32_t (*callback)(uint32_t active)) = nullptr;

uint32_t OnPrint(const char *, uint32_t) { return 1; }
uint32_t OnActivation(uint32_t) { return 1; }

constexpr size_t BlockHeaderBytes = 16;

size_t Counted(const void *data) {
  return data ? malloc_usable_size((void *)((const uint8_t *)data - BlockHeaderBytes)) : 0;
}

void Record(const char *when) {
  if (!CurrentBytesSlot || !TextBufferSlot || !EnterSlot || !LeaveSlot) return;
  EnterSlot(&TextBufferSlot->Lock.Section, "memcount");
  const uint32_t bytes = CurrentBytesSlot();
  size_t text = Counted(TextBufferSlot->Data);
  for (uint32_t i = 0; i < TextBufferSlot->Count; i++) text += Counted(TextBufferSlot->Data[i].text);
  LeaveSlot(&TextBufferSlot->Lock.Section, "memcount");
  if (std::FILE *file = std::fopen("memcount.txt", "a")) {
    std::fprintf(file, "%s %" PRIu32 " %zu\n", when, bytes, text);
    std::fclose(file);
  }
}
}  // namespace

extern "C" {
MODULE_SymbolNode MEMCOUNT_Imports[] = {
    {"MEM_GetCurrentBytes", &CurrentBytesSlot, 0, &MEMCOUNT_Imports[1]},
    {"GUI_TextBufferPtr", &TextBufferSlot, 0, &MEMCOUNT_Imports[2]},
    {"SYNC_EnterCriticalSectionDefine", &EnterSlot, 0, &MEMCOUNT_Imports[3]},
    {"SYNC_LeaveCriticalSectionDefine", &LeaveSlot, 0, &MEMCOUNT_Imports[4]},
    {"GUI_InstallCallBack", &InstallPrintSlot, 0, &MEMCOUNT_Imports[5]},
    {"GUI_RemoveCallBack", &RemovePrintSlot, 0, &MEMCOUNT_Imports[6]},
    {"WIN_InstallActivationCallback", &InstallActivationSlot, 0, &MEMCOUNT_Imports[7]},
    {"WIN_RemoveActivationCallback", &RemoveActivationSlot, 0, nullptr},
};
uint32_t MEMCOUNT_ExportCount = 0;
MODULE_SymbolNode *MEMCOUNT_ExportList = nullptr;
uint32_t MEMCOUNT_ImportCount = 8;
MODULE_SymbolNode *MEMCOUNT_ImportList = MEMCOUNT_Imports;

MODULE_LogListRecord MODULE_LogList = {
    1, 0, 1, &MEMCOUNT_ExportCount, &MEMCOUNT_ExportList, &MEMCOUNT_ImportCount, &MEMCOUNT_ImportList};

uint32_t MODULE_Startup() {
  if (!InstallPrintSlot || !InstallPrintSlot(OnPrint)) return 0;
  if (!InstallActivationSlot || !InstallActivationSlot(OnActivation)) {
    RemovePrintSlot(OnPrint);
    return 0;
  }
  Record("startup");
  return 1;
}

uint32_t MODULE_Update() { return 1; }

uint32_t MODULE_Cleanup() {
  Record("cleanup");
  RemoveActivationSlot(OnActivation);
  RemovePrintSlot(OnPrint);
  return 1;
}
}
