// Helpers of the module-system tests and two static test modules linked into this test.
#include "fixture.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/extern/symbols.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/string/string.h"
#include "shared/module.h"
#include <unistd.h>

std::string TestDll(const char *name) { return std::string(ENGINE_TEST_DLL_DIR) + "/" + name + ".dll"; }

uint32_t KernelUses(const char *name) {
  for (MODULE_SymbolNode *n = EXT_KernelExportList; n; n = n->next)
    if (STR_StringCompare(n->name, name)) return n->timesUsed;
  return 0xFFFFFFFF;
}

// Static test modules: "stest" with per-frame work and two exports, "stest2" without
// per-frame work and a second export of one of the names.
uint32_t STEST_Updates = 0;
uint32_t STEST_Value() { return 7; }
uint32_t STEST_Shared() { return 1; }

namespace {
uint32_t StestStartup() { return 1; }
uint32_t StestUpdate() {
  STEST_Updates++;
  return 1;
}
uint32_t StestCleanup() { return 1; }
}  // namespace

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(STEST_Value)
MODULE_EXPORT(STEST_Shared)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("stest", StestStartup, StestUpdate, StestCleanup)
