// Element arithmetic shared by the maths module's own sources (not for other modules): IEEE
// arithmetic for float and double, two's complement wrapping at the element width for the
// integers, computed in unsigned types so that no overflow is undefined.
#pragma once
#include "modules/math/matrix.h"
#include <cmath>
#include <cstdarg>
#include <cstdint>

namespace mth {

// Float and double: every sum and product is rounded to the element type.
template <class T>
struct RealElem {
  using Arg = double;  // how SetVector and SetMatrix read their arguments
  using Wide = T;      // a cofactor as computed, before it is stored
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T mul(T a, T b) { return a * b; }
  static T neg(T a) { return -a; }
  static T fromArg(double x) { return static_cast<T>(x); }
  static T store(Wide w) { return w; }
  static bool singular(T d) { return d == 0 || std::isnan(d); }
  static T length1(T a) { return std::fabs(a); }
  static T root(T sum) { return std::sqrt(sum); }
  static Wide cofactor(bool negative, T det) { return negative ? -det : det; }
  static T divide(Wide c, T det) { return c / det; }
  static void scaleRow0(T *row, int n, T det) {
    const T r = T(1) / det;
    for (int i = 0; i < n; ++i) row[i] = row[i] * r;
  }
  static T inverse1(T m) { return T(1) / m; }
};

// 32-, 16- and 8-bit signed integers: results reduced modulo 2^width and read as signed.
template <class T>
struct IntElem {
  using Arg = int;
  // For the 16- and 8-bit members a cofactor is exact in 32 bits before it is stored; for the
  // 32-bit members it has wrapped already.
  using Wide = int32_t;
  static T wrap(uint32_t x) { return static_cast<T>(x); }
  static T add(T a, T b) { return wrap(uint32_t(a) + uint32_t(b)); }
  static T sub(T a, T b) { return wrap(uint32_t(a) - uint32_t(b)); }
  static T mul(T a, T b) { return wrap(uint32_t(a) * uint32_t(b)); }
  static T neg(T a) { return wrap(0u - uint32_t(a)); }
  static T fromArg(int x) { return wrap(uint32_t(x)); }
  static T store(Wide w) { return wrap(uint32_t(w)); }
  static bool singular(T d) { return d == 0; }
  static T length1(T a) { return a < 0 ? neg(a) : a; }
  // The integer square root of a non-negative sum; a sum that wrapped negative gives the most
  // negative 32-bit value, or 0 for the narrower members.
  static T root(T sum) {
    if (sum < 0) return sizeof(T) == 4 ? wrap(0x80000000u) : T(0);
    const uint64_t s = uint64_t(sum);
    uint64_t r = uint64_t(std::sqrt(double(s)));
    while (r * r > s) --r;
    while ((r + 1) * (r + 1) <= s) ++r;
    return T(r);
  }
  static Wide cofactor(bool negative, T det) {
    const uint32_t d = uint32_t(int32_t(det));
    return int32_t(negative ? 0u - d : d);
  }
  // Truncates toward zero; the quotient of the most negative value by -1 wraps to itself.
  static T divide(Wide c, T det) {
    const int32_t d = det;
    return wrap(d == -1 ? 0u - uint32_t(c) : uint32_t(c / d));
  }
  static void scaleRow0(T *row, int n, T det) {
    for (int i = 0; i < n; ++i) row[i] = divide(row[i], det);
  }
  static T inverse1(T m) { return m == 1 ? T(1) : m == -1 ? T(-1) : T(0); }
};

template <class T>
struct Elem;
template <>
struct Elem<float> : RealElem<float> {};
template <>
struct Elem<double> : RealElem<double> {};
template <>
struct Elem<int32_t> : IntElem<int32_t> {};
template <>
struct Elem<int16_t> : IntElem<int16_t> {};
template <>
struct Elem<int8_t> : IntElem<int8_t> {};

// The family's value types by element type and dimension.
template <class T, int N>
struct Types;
#define MTH_FAMILY_TYPES(n, t, T) \
  template <>                     \
  struct Types<T, n> {            \
    using Vec = MTH_Vector##n##t; \
    using Mat = MTH_Matrix##n##t; \
  };
#define MTH_FAMILY_TYPES_ALL_N(t, T) \
  MTH_FAMILY_TYPES(1, t, T) MTH_FAMILY_TYPES(2, t, T) MTH_FAMILY_TYPES(3, t, T) MTH_FAMILY_TYPES(4, t, T)
MTH_FAMILY_TYPES_ALL_N(f, float)
MTH_FAMILY_TYPES_ALL_N(d, double)
MTH_FAMILY_TYPES_ALL_N(l, int32_t)
MTH_FAMILY_TYPES_ALL_N(s, int16_t)
MTH_FAMILY_TYPES_ALL_N(c, int8_t)
#undef MTH_FAMILY_TYPES_ALL_N
#undef MTH_FAMILY_TYPES

template <class T, int N>
using Vec = typename Types<T, N>::Vec;
template <class T, int N>
using Mat = typename Types<T, N>::Mat;

// Fills count elements from the first, named argument and the variable argument list.
template <class T>
void fillFromArgs(T *e, int count, typename Elem<T>::Arg first, va_list ap) {
  e[0] = Elem<T>::fromArg(first);
  for (int i = 1; i < count; ++i) e[i] = Elem<T>::fromArg(va_arg(ap, typename Elem<T>::Arg));
}

}  // namespace mth

// The five element letters with their element types, for the macros that define the members.
#define MTH_FOR_EACH_ELEMENT(X) \
  X(f, float)                   \
  X(d, double)                  \
  X(l, int32_t)                 \
  X(s, int16_t)                 \
  X(c, int8_t)
