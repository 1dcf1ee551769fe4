// The matrix family: build, products, transpose, determinant, minor matrix and inverse for
// every element type and dimension; determinant and inverse by cofactor expansion.
#include "modules/math/element.h"
#include "kernel/error/error.h"
#include <type_traits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace mth;

namespace {

// Failures of the family are reported under the unit name its callers know.
void reportFailure(const char *function, const char *text) {
  ERR_PushMessageDefine("tensor/tensor", (uint16_t)__LINE__, function, ERR_Error, ERR_Developer, text);
}

const char *const subMatrixText = "MTH_SubMatrix, Indices exceed matrix dimension\n";
const char *const inverseText = "MTH_Inverse, Inverse of a singular matrix is not defined\n";

template <class T, int N>
Mat<T, N> zeroMatrix() {
  Mat<T, N> r;
  for (int i = 0; i < N * N; ++i) r.m[i] = T(0);
  return r;
}

template <class T, int N>
Mat<T, N> dotMM(const Mat<T, N> &a, const Mat<T, N> &b) {
  Mat<T, N> r;
  for (int row = 0; row < N; ++row)
    for (int col = 0; col < N; ++col) {
      T sum = Elem<T>::mul(a.m[row * N], b.m[col]);
      for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(a.m[row * N + k], b.m[k * N + col]));
      r.m[row * N + col] = sum;
    }
  return r;
}

template <class T, int N>
Vec<T, N> dotMV(Mat<T, N> m, Vec<T, N> v) {
  Vec<T, N> r;
  for (int row = 0; row < N; ++row) {
    T sum = Elem<T>::mul(m.m[row * N], v.v[0]);
    for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(m.m[row * N + k], v.v[k]));
    r.v[row] = sum;
  }
  return r;
}

template <class T, int N>
Vec<T, N> dotVM(Vec<T, N> v, Mat<T, N> m) {
  Vec<T, N> r;
  for (int col = 0; col < N; ++col) {
    T sum = Elem<T>::mul(v.v[0], m.m[col]);
    for (int k = 1; k < N; ++k) sum = Elem<T>::add(sum, Elem<T>::mul(v.v[k], m.m[k * N + col]));
    r.v[col] = sum;
  }
  return r;
}

template <class T, int N>
Mat<T, N> transpose(Mat<T, N> m) {
  Mat<T, N> r;
  for (int row = 0; row < N; ++row)
    for (int col = 0; col < N; ++col) r.m[row * N + col] = m.m[col * N + row];
  return r;
}

// M without row i and column j, both in range. The loops have fixed counts so that the
// compiler unrolls the whole cofactor expansion.
template <class T, int N>
[[gnu::always_inline]] inline Mat<T, N - 1> minorMatrix(const Mat<T, N> &m, int i, int j) {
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
template <class T, int N>
[[gnu::always_inline]] inline T det(const Mat<T, N> &m) {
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

template <class T, int N>
[[gnu::always_inline]] inline typename Elem<T>::Wide cofactor(const Mat<T, N> &m, int i, int j) {
  return Elem<T>::cofactor(((i + j) & 1) != 0, det<T, N - 1>(minorMatrix<T, N>(m, i, j)));
}

template <class T, int N>
Mat<T, N - 1> subMatrix(Mat<T, N> m, uint32_t i, uint32_t j, const char *function) {
  if (i >= uint32_t(N) || j >= uint32_t(N)) {
    reportFailure(function, subMatrixText);
    return zeroMatrix<T, N - 1>();
  }
  return minorMatrix<T, N>(m, int(i), int(j));
}

// The adjugate divided by the determinant. A singular matrix is reported; its result keeps
// the unscaled cofactors of column 0 in row 0 and zeros elsewhere.
template <class T, int N>
Mat<T, N> inverse(const Mat<T, N> &m, const char *function) {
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

#if defined(__SSE__)
// The 4x4 float product and inverse four lanes at a time. Each lane does the operations the
// element-wise forms above do, in the same order (products rounded to float, sums from 0 in the
// same order, negation before the addition), so the results are the same to the bit.

// Row r of A·B: A(r,0)·B0 + A(r,1)·B1 + A(r,2)·B2 + A(r,3)·B3, rows of B as lanes.
template <>
Mat<float, 4> dotMM<float, 4>(const Mat<float, 4> &a, const Mat<float, 4> &b) {
  const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4), b2 = _mm_loadu_ps(b.m + 8),
               b3 = _mm_loadu_ps(b.m + 12);
  Mat<float, 4> r;
#pragma GCC unroll 4
  for (int row = 0; row < 4; ++row) {
    const float *e = a.m + row * 4;
    __m128 sum = _mm_mul_ps(_mm_set1_ps(e[0]), b0);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(e[1]), b1));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(e[2]), b2));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(e[3]), b3));
    _mm_storeu_ps(r.m + row * 4, sum);
  }
  return r;
}

inline __m128 negate(__m128 x) { return _mm_xor_ps(x, _mm_set1_ps(-0.0f)); }

// Lane i of a column picked for the minor without row i: its first, second and third row.
// The rows left are (1,2,3), (0,2,3), (0,1,3), (0,1,2).
struct MinorRows {
  __m128 first, second, third;
};
inline MinorRows minorRows(__m128 column) {
  return {_mm_shuffle_ps(column, column, _MM_SHUFFLE(0, 0, 0, 1)),
          _mm_shuffle_ps(column, column, _MM_SHUFFLE(1, 1, 2, 2)),
          _mm_shuffle_ps(column, column, _MM_SHUFFLE(2, 3, 3, 3))};
}

// 0 + p·s + -(q·t), the two-by-two determinant expanded along its column 0, as p·s - q·t: the
// two differ at most in the sign of a zero, and the three-by-three sum below starts from 0 as
// well, which turns either zero into the same value.
inline __m128 det2(__m128 p, __m128 s, __m128 q, __m128 t) { return _mm_sub_ps(_mm_mul_ps(p, s), _mm_mul_ps(q, t)); }

// Lane i: the determinant of M without row i and without the column that is not k0, k1 or k2
// (k0 < k1 < k2), expanded along k0.
inline __m128 det3(const MinorRows &k0, const MinorRows &k1, const MinorRows &k2) {
  const __m128 d12 = det2(k1.second, k2.third, k1.third, k2.second);  // rows second and third
  const __m128 d02 = det2(k1.first, k2.third, k1.third, k2.first);
  const __m128 d01 = det2(k1.first, k2.second, k1.second, k2.first);
  __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(k0.first, d12));
  sum = _mm_add_ps(sum, negate(_mm_mul_ps(k0.second, d02)));
  return _mm_add_ps(sum, _mm_mul_ps(k0.third, d01));
}

// Lane i of cofactor vector j is C(i, j); row j of the result is C(., j) / det.
template <>
Mat<float, 4> inverse<float, 4>(const Mat<float, 4> &m, const char *function) {
  __m128 c0 = _mm_loadu_ps(m.m), c1 = _mm_loadu_ps(m.m + 4), c2 = _mm_loadu_ps(m.m + 8), c3 = _mm_loadu_ps(m.m + 12);
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // now the columns of M
  const MinorRows k0 = minorRows(c0), k1 = minorRows(c1), k2 = minorRows(c2), k3 = minorRows(c3);
  const __m128 evenSigns = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f), oddSigns = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  const __m128 cof0 = _mm_xor_ps(det3(k1, k2, k3), evenSigns);
  const __m128 cof1 = _mm_xor_ps(det3(k0, k2, k3), oddSigns);
  const __m128 cof2 = _mm_xor_ps(det3(k0, k1, k3), evenSigns);
  const __m128 cof3 = _mm_xor_ps(det3(k0, k1, k2), oddSigns);

  Mat<float, 4> r = zeroMatrix<float, 4>();
  _mm_storeu_ps(r.m, cof0);
  // det = 0 + M(0,0)·C(0,0) + M(1,0)·C(1,0) + ..., one lane after the other.
  const __m128 terms = _mm_mul_ps(c0, cof0);
  __m128 sum = _mm_add_ss(_mm_setzero_ps(), terms);
  sum = _mm_add_ss(sum, _mm_shuffle_ps(terms, terms, _MM_SHUFFLE(1, 1, 1, 1)));
  sum = _mm_add_ss(sum, _mm_shuffle_ps(terms, terms, _MM_SHUFFLE(2, 2, 2, 2)));
  sum = _mm_add_ss(sum, _mm_shuffle_ps(terms, terms, _MM_SHUFFLE(3, 3, 3, 3)));
  const float d = _mm_cvtss_f32(sum);
  if (Elem<float>::singular(d)) {
    reportFailure(function, inverseText);
    return r;
  }
  const __m128 det = _mm_shuffle_ps(sum, sum, 0);
  _mm_storeu_ps(r.m, _mm_mul_ps(cof0, _mm_div_ps(_mm_set1_ps(1.0f), det)));
  _mm_storeu_ps(r.m + 4, _mm_div_ps(cof1, det));
  _mm_storeu_ps(r.m + 8, _mm_div_ps(cof2, det));
  _mm_storeu_ps(r.m + 12, _mm_div_ps(cof3, det));
  return r;
}
#endif

}  // namespace

#define MTH_MATRIX_MEMBERS(n, t, T)                                                                      \
  MTH_Matrix##n##t MTH_SetMatrix##n##t(Elem<T>::Arg e0, ...) {                                           \
    MTH_Matrix##n##t r;                                                                                  \
    va_list ap;                                                                                          \
    va_start(ap, e0);                                                                                    \
    fillFromArgs<T>(r.m, n * n, e0, ap);                                                                 \
    va_end(ap);                                                                                          \
    return r;                                                                                            \
  }                                                                                                      \
  MTH_Matrix##n##t MTH_DotMM##n##t(MTH_Matrix##n##t a, MTH_Matrix##n##t b) { return dotMM<T, n>(a, b); } \
  MTH_Vector##n##t MTH_DotMV##n##t(MTH_Matrix##n##t m, MTH_Vector##n##t v) { return dotMV<T, n>(m, v); } \
  MTH_Vector##n##t MTH_DotVM##n##t(MTH_Vector##n##t v, MTH_Matrix##n##t m) { return dotVM<T, n>(v, m); } \
  MTH_Matrix##n##t MTH_Transpose##n##t(MTH_Matrix##n##t m) { return transpose<T, n>(m); }                \
  T MTH_Det##n##t(MTH_Matrix##n##t m) { return det<T, n>(m); }                                           \
  MTH_Matrix##n##t MTH_Inverse##n##t(MTH_Matrix##n##t m) { return inverse<T, n>(m, "MTH_Inverse" #n #t); }

#define MTH_SUBMATRIX_MEMBER(n, k, t, T)                                                    \
  MTH_Matrix##k##t MTH_SubMatrix##n##t(MTH_Matrix##n##t m, uint32_t row, uint32_t column) { \
    return subMatrix<T, n>(m, row, column, "MTH_SubMatrix" #n #t);                          \
  }

#define MTH_MATRIX_MEMBERS_ALL_N(t, T)                                                                                 \
  MTH_MATRIX_MEMBERS(1, t, T)                                                                                          \
  MTH_MATRIX_MEMBERS(2, t, T) MTH_MATRIX_MEMBERS(3, t, T) MTH_MATRIX_MEMBERS(4, t, T) MTH_SUBMATRIX_MEMBER(2, 1, t, T) \
      MTH_SUBMATRIX_MEMBER(3, 2, t, T) MTH_SUBMATRIX_MEMBER(4, 3, t, T)

MTH_FOR_EACH_ELEMENT(MTH_MATRIX_MEMBERS_ALL_N)

MTH_Matrix4f MTH_MulMatrix4f(MTH_Matrix4f a, MTH_Matrix4f b) { return MTH_DotMM4f(a, b); }

MTH_Vector4f MTH_MulMatrixVector4f(MTH_Matrix4f m, MTH_Vector4f v) { return MTH_DotMV4f(m, v); }
