// The "math" module: its shared constants and its start-up and clean-up entries.
#include "modules/math/mth.h"
#include "kernel/gui/gui.h"
#include <bit>
#include <cstdint>
#include <limits>

// Constant-initialised, so every module's static initialiser already sees them.
constinit const double MTH_Degree = 3.14159265358979323846 * (1.0 / 180.0);
constinit const double MTH_Infinity = std::numeric_limits<double>::infinity();
// Set by its bits: a computed 0 * infinity may be folded to another NaN.
constinit const double MTH_Indeterminate = std::bit_cast<double>(uint64_t(0xFFF8000000000000ull));
