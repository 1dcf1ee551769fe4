// Random numbers through the kernel's generator, 64-bit integer conversions and printing,
// rounding to 32-bit integers, fractions reduced to lowest terms, and the indeterminate value's
// test and traps.
#include "modules/math/scalar.h"

#include <bit>
#include <cmath>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/tool/tool.h"

void MTH_SeedRandom(uint32_t seed) { TOOL_SetRandomSeed(seed); }

double MTH_Random() { return TOOL_GetRandomValue(); }

int64_t MTH_Int64c(uint8_t value) { return value; }
uint8_t MTH_cInt64(int64_t value) { return uint8_t(uint64_t(value)); }
int64_t MTH_Int64s(uint16_t value) { return value; }
uint16_t MTH_sInt64(int64_t value) { return uint16_t(uint64_t(value)); }
int64_t MTH_Int64l(int32_t value) { return int64_t(uint32_t(value)); }
int32_t MTH_lInt64(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

int64_t MTH_Int64d(double value) {
  // -2^63 is a double exactly; 2^63 is the first double above the range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(value);
}

double MTH_dInt64(int64_t value) { return double(value); }

int32_t MTH_RoundToInt(double x) {
  const double rounded = std::floor(x + 0.5);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return INT32_MIN;
  return int32_t(rounded);
}

// A negative value is written as a minus sign and its digits; when the text does not fit,
// its last size - 1 characters are written.
uint32_t MTH_PrintInt64Dec(char *buffer, uint32_t size, int64_t value) {
  if (size < 2) return 0;
  char text[24];
  int length = 0;
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) text[length++] = '-';
  while (count) text[length++] = digits[--count];
  const uint32_t room = size - 1;
  const uint32_t skip = uint32_t(length) > room ? uint32_t(length) - room : 0;
  uint32_t written = 0;
  for (uint32_t i = skip; i < uint32_t(length); ++i) buffer[written++] = text[i];
  buffer[written] = 0;
  return skip == 0 ? 1 : 0;
}

uint32_t MTH_PrintInt64Hex(int64_t value) {
  static const char hex[] = "0123456789ABCDEF";
  char text[19] = {'0', 'x'};
  const uint64_t bits = uint64_t(value);
  for (int i = 0; i < 16; ++i) text[2 + i] = hex[(bits >> (60 - 4 * i)) & 0xF];
  text[18] = 0;
  GUI_PrintColorDefine(0, text);
  return 1;
}

// Euclid's algorithm on the unsigned magnitudes; the divisor takes the denominator's sign so
// that the reduced denominator is positive. The quotients are formed in 64 bits: where one of
// them has no 32-bit value (a sign change of -2147483648) the signs stay as they were, and a
// zero denominator leaves the fraction as it is.
MTH_Fraction MTH_CancelDown(int32_t numerator, int32_t denominator) {
  if (denominator == 0) return MTH_Fraction{numerator, denominator};
  uint32_t a = numerator < 0 ? 0u - uint32_t(numerator) : uint32_t(numerator);
  uint32_t b = denominator < 0 ? 0u - uint32_t(denominator) : uint32_t(denominator);
  while (b) {
    const uint32_t r = a % b;
    a = b;
    b = r;
  }
  const int64_t g = denominator < 0 ? -int64_t(a) : int64_t(a);
  const int64_t n = numerator / g, d = denominator / g;
  if (n < INT32_MIN || n > INT32_MAX || d > INT32_MAX)
    return MTH_Fraction{int32_t(numerator / int64_t(a)), int32_t(denominator / int64_t(a))};
  return MTH_Fraction{int32_t(n), int32_t(d)};
}

void MTH_CancelDownv(MTH_Fraction *fraction) {
  const MTH_Fraction r = MTH_CancelDown(fraction->numerator, fraction->denominator);
  fraction->numerator = r.numerator;
  fraction->denominator = r.denominator;
}

// By the bits: a comparison with a computed 0 × infinity would depend on what the compiler folds.
uint32_t MTH_IsIndeterminateValue(double value) {
  return std::bit_cast<uint64_t>(value) == 0xFFF8000000000000ull ? 1 : 0;
}

uint32_t MTH_FloatTrap(float *value, const char *text) {
  if (!MTH_IsIndeterminateValue((double)*value)) return 1;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "MTH_FloatTrap", ERR_Information, ERR_Administrator, text);
  TOOL_BreakPoint();
  *value = 0.0f;
  return 0;
}

uint32_t MTH_IndeterminateTrap(double *value) {
  if (!MTH_IsIndeterminateValue(*value)) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Indeterminant trapped.\n");
  *value = 0.0;
  return 0;
}
