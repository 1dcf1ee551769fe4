// The "math" module: its shared constants, its start-up and clean-up entries and the records
// through which the kernel finds it and its 314 exports by name.
#include "modules/math/mth.h"
#include "shared/module.h"
#include <bit>
#include <cstdint>
#include <limits>

// Constant-initialised, so every module's static initialiser already sees them.
constinit const double MTH_Degree = 3.14159265358979323846 * (1.0 / 180.0);
constinit const double MTH_Infinity = std::numeric_limits<double>::infinity();
// Set by its bits: a computed 0 * infinity may be folded to another NaN.
constinit const double MTH_Indeterminate = std::bit_cast<double>(uint64_t(0xFFF8000000000000ull));

namespace {

// The module has no state of its own to start or clean up.
uint32_t MathStartup() {
  MODULE_PrintBanner("math", "startup");
  return 1;
}

uint32_t MathCleanup() {
  MODULE_PrintBanner("math", "cleanup");
  return 1;
}

}  // namespace

MODULE_BEGIN_EXPORTS
#include "modules/math/exports.inc"
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("math", MathStartup, nullptr, MathCleanup)
