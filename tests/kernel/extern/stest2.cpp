// The static test module "stest2": no per-frame work, a second exporter of STEST_Shared.
#include "shared/module.h"

uint32_t STEST2_Shared() { return 2; }

namespace {
uint32_t Stest2Entry() { return 1; }
}  // namespace

MODULE_BEGIN_EXPORTS
MODULE_EXPORT_AS("STEST_Shared", &STEST2_Shared)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("stest2", Stest2Entry, nullptr, Stest2Entry)
