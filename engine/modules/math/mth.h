// The maths module's exports: vectors, matrices, transforms, scalar services and the three
// shared constants.
#pragma once
#include "modules/math/scalar.h"
#include "modules/math/transform.h"

// Shared by every module: pi / 180, positive infinity and the NaN with bits 0xFFF8000000000000.
// Constant-initialised, so they hold their values before any static initialiser runs.
extern const double MTH_Degree;
extern const double MTH_Infinity;
extern const double MTH_Indeterminate;
