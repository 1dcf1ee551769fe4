// Scalar services of the maths module: the kernel's random generator, 64-bit integer
// conversions and printing, fractions reduced to lowest terms, the square of a number, the
// rounding of a double to the nearest 32-bit integer, and the test and traps of the indeterminate
// value.
#pragma once
#include <cstdint>

struct MTH_Fraction {
  int32_t numerator;
  int32_t denominator;
};

void MTH_SeedRandom(uint32_t seed);
double MTH_Random();  // from 0 up to but not including 1

int64_t MTH_Int64c(uint8_t value);  // zero-extended
uint8_t MTH_cInt64(int64_t value);  // low 8 bits
int64_t MTH_Int64s(uint16_t value);
uint16_t MTH_sInt64(int64_t value);
int64_t MTH_Int64l(int32_t value);  // zero-extended: -1 gives 4294967295
int32_t MTH_lInt64(int64_t value);
int64_t MTH_Int64d(double value);  // toward zero; NaN and out of range give INT64_MIN
double MTH_dInt64(int64_t value);

// Writes the decimal digits and a zero byte into at most size bytes; 1 when all digits fit.
uint32_t MTH_PrintInt64Dec(char *buffer, uint32_t size, int64_t value);
// Prints "0x" and 16 upper-case hexadecimal digits in colour 0; 1.
uint32_t MTH_PrintInt64Hex(int64_t value);

// Reduces to lowest terms with a positive denominator. A zero denominator leaves the fraction
// as it is; where moving the sign would need +2147483648, the signs stay where they are.
MTH_Fraction MTH_CancelDown(int32_t numerator, int32_t denominator);
void MTH_CancelDownv(MTH_Fraction *fraction);

// x × x: the squared distances of the view-cone test and of the spatial queries.
inline double MTH_Square(double x) { return x * x; }

// 1 exactly when the bits are those of the indeterminate value 0xFFF8000000000000, the NaN that
// an invalid operation gives on x86-64; any other value, another NaN included, gives 0.
uint32_t MTH_IsIndeterminateValue(double value);
// A computed float that is the indeterminate value (widened to a double) is reported with the
// text, as an Information at the level Administrator, breaks into a debugger where break points
// are on, and becomes 0.0: 0. Any other value stays as it is: 1.
uint32_t MTH_FloatTrap(float *value, const char *text);
// Catches the indeterminate value (the bits 0xFFF8000000000000 that 0 × infinity or
// infinity − infinity leave): reports "Indeterminant trapped.\n", makes it 0.0 and returns 0.
// Any other value, other not-a-number patterns included, stays as it is: 1.
uint32_t MTH_IndeterminateTrap(double *value);

// floor(x + 0.5) as a signed 32-bit integer (halves round up: -2.5 gives -2); a value outside the
// range, infinities and NaN included, gives -2147483648. The text placement's pixel rectangles.
int32_t MTH_RoundToInt(double x);
