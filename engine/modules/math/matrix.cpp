// The matrix family: build, products, transpose, determinant, minor matrix and inverse for
// every element type and dimension; determinant and inverse by cofactor expansion.
#include "modules/math/element.h"
#include "kernel/error/error.h"
#include <type_traits>

using namespace mth;

namespace {

// Failures of the family are reported under the unit name its callers know.
void reportFailure(const char *function, const char *text) {
  ERR_PushMessageDefine("tensor/tensor", (uint16_t)__LINE__, function, ERR_Error, ERR_Developer, text);
}

const char *const subMatrixText = "MTH_SubMatrix, Indices exceed matrix dimension\n";
const char *const inverseText = "MTH_Inverse, Inverse of a singular matrix is not defined\n";

template <class T, int N> Mat<T, N> zeroMatrix() {
  Mat<T, N> r;
  for (int i = 0; i < N * N; ++i) r.m[i] = T(0);
  return r;
}

template <class T, int N> Mat<T, N> dotMM(Mat<T, N> a, Mat<T, N> b) {
  Mat<T, N> r;
  for (int row = 0; row < N; ++row)
    for (int col = 0; col < N; ++col) {
      T sum = Elem<T>::mul(a.m[row * N], b.m[col]);
      for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(a.m[row * N + k], b.m[k * N + col]));
      r.m[row * N + col] = sum;
    }
  return r;
}

template <class T, int N> Vec<T, N> dotMV(Mat<T, N> m, Vec<T, N> v) {
  Vec<T, N> r;
  for (int row = 0; row < N; ++row) {
    T sum = Elem<T>::mul(m.m[row * N], v.v[0]);
    for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(m.m[row * N + k], v.v[k]));
    r.v[row] = sum;
  }
  return r;
}

template <class T, int N> Vec<T, N> dotVM(Vec<T, N> v, Mat<T, N> m) {
  Vec<T, N> r;
  for (int col = 0; col < N; ++col) {
    T sum = Elem<T>::mul(v.v[0], m.m[col]);
    for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(v.v[k], m.m[k * N + col]));
    r.v[col] = sum;
  }
  return r;
}

template <class T, int N> Mat<T, N> transpose(Mat<T, N> m) {
  Mat<T, N> r;
  for (int row = 0; row < N; ++row)
    for (int col = 0; col < N; ++col) r.m[row * N + col] = m.m[col * N + row];
  return r;
}

// M without row i and column j, both in range. The loops have fixed counts so that the
// compiler unrolls the whole cofactor expansion.
template <class T, int N> [[gnu::always_inline]] inline Mat<T, N - 1> minorMatrix(const Mat<T, N> &m, int i, int j) {
  Mat<T, N - 1> r;
#pragma GCC unroll 4
  for (int p = 0; p < N - 1; ++p) {
    const int row = p + (p >= i);
#pragma GCC unroll 4
    for (int q = 0; q < N - 1; ++q) r.m[p * (N - 1) + q] = m.m[row * N + q + (q >= j)];
  }
  return r;
}

// Expansion along column 0, the sum starting at 0.
template <class T, int N> [[gnu::always_inline]] inline T det(const Mat<T, N> &m) {
  if constexpr (N == 1) {
    return m.m[0];
  } else {
    T sum = T(0);
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
      T term = Elem<T>::mul(m.m[i * N], det<T, N - 1>(minorMatrix<T, N>(m, i, 0)));
      sum = Elem<T>::add(sum, (i & 1) ? Elem<T>::neg(term) : term);
    }
    return sum;
  }
}

template <class T, int N> [[gnu::always_inline]] inline typename Elem<T>::Wide cofactor(const Mat<T, N> &m, int i, int j) {
  return Elem<T>::cofactor(((i + j) & 1) != 0, det<T, N - 1>(minorMatrix<T, N>(m, i, j)));
}

template <class T, int N> Mat<T, N - 1> subMatrix(Mat<T, N> m, uint32_t i, uint32_t j, const char *function) {
  if (i >= uint32_t(N) || j >= uint32_t(N)) {
    reportFailure(function, subMatrixText);
    return zeroMatrix<T, N - 1>();
  }
  return minorMatrix<T, N>(m, int(i), int(j));
}

// The adjugate divided by the determinant. A singular matrix is reported; its result keeps
// the unscaled cofactors of column 0 in row 0 and zeros elsewhere.
template <class T, int N> Mat<T, N> inverse(Mat<T, N> m, const char *function) {
  Mat<T, N> r = zeroMatrix<T, N>();
  if constexpr (N == 1) {
    const T e = m.m[0];
    if (Elem<T>::singular(e)) {
      reportFailure(function, inverseText);
      // Float and double go on to the reciprocal, an infinity with the zero's sign or NaN.
      if constexpr (std::is_integral_v<T>) return r;
    }
    r.m[0] = Elem<T>::inverse1(e);
    return r;
  } else {
    T d = T(0);
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
      r.m[i] = Elem<T>::store(cofactor<T, N>(m, i, 0));
      d = Elem<T>::add(d, Elem<T>::mul(m.m[i * N], r.m[i]));
    }
    if (Elem<T>::singular(d)) {
      reportFailure(function, inverseText);
      return r;
    }
    Elem<T>::scaleRow0(r.m, N, d);
#pragma GCC unroll 4
    for (int j = 1; j < N; ++j)
#pragma GCC unroll 4
      for (int i = 0; i < N; ++i) r.m[j * N + i] = Elem<T>::divide(cofactor<T, N>(m, i, j), d);
    return r;
  }
}

}  // namespace

#define MTH_MATRIX_MEMBERS(n, t, T)                                                                 \
  MTH_Matrix##n##t MTH_SetMatrix##n##t(Elem<T>::Arg e0, ...) {                                      \
    MTH_Matrix##n##t r;                                                                             \
    va_list ap;                                                                                     \
    va_start(ap, e0);                                                                               \
    fillFromArgs<T>(r.m, n * n, e0, ap);                                                            \
    va_end(ap);                                                                                     \
    return r;                                                                                       \
  }                                                                                                 \
  MTH_Matrix##n##t MTH_DotMM##n##t(MTH_Matrix##n##t a, MTH_Matrix##n##t b) { return dotMM<T, n>(a, b); } \
  MTH_Vector##n##t MTH_DotMV##n##t(MTH_Matrix##n##t m, MTH_Vector##n##t v) { return dotMV<T, n>(m, v); } \
  MTH_Vector##n##t MTH_DotVM##n##t(MTH_Vector##n##t v, MTH_Matrix##n##t m) { return dotVM<T, n>(v, m); } \
  MTH_Matrix##n##t MTH_Transpose##n##t(MTH_Matrix##n##t m) { return transpose<T, n>(m); }           \
  T MTH_Det##n##t(MTH_Matrix##n##t m) { return det<T, n>(m); }                                      \
  MTH_Matrix##n##t MTH_Inverse##n##t(MTH_Matrix##n##t m) { return inverse<T, n>(m, "MTH_Inverse" #n #t); }

#define MTH_SUBMATRIX_MEMBER(n, k, t, T)                                                            \
  MTH_Matrix##k##t MTH_SubMatrix##n##t(MTH_Matrix##n##t m, uint32_t row, uint32_t column) {        \
    return subMatrix<T, n>(m, row, column, "MTH_SubMatrix" #n #t);                                  \
  }

#define MTH_MATRIX_MEMBERS_ALL_N(t, T)                                                              \
  MTH_MATRIX_MEMBERS(1, t, T) MTH_MATRIX_MEMBERS(2, t, T) MTH_MATRIX_MEMBERS(3, t, T)               \
  MTH_MATRIX_MEMBERS(4, t, T) MTH_SUBMATRIX_MEMBER(2, 1, t, T) MTH_SUBMATRIX_MEMBER(3, 2, t, T)     \
  MTH_SUBMATRIX_MEMBER(4, 3, t, T)

MTH_FOR_EACH_ELEMENT(MTH_MATRIX_MEMBERS_ALL_N)
