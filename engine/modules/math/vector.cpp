// The vector family: build, sum, difference, scaling, length and dot product for every element
// type and dimension, each member a fixed instance of one small template.
#include "modules/math/element.h"

using namespace mth;

namespace {

// Elem<T> supplies the arithmetic for the element type, so the same loop serves the floating-point
// members and the integer ones that must wrap at their own width.
template <class T, int N>
Vec<T, N> addVector(Vec<T, N> a, Vec<T, N> b) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.v[i] = Elem<T>::add(a.v[i], b.v[i]);
  return r;
}

template <class T, int N>
Vec<T, N> subVector(Vec<T, N> a, Vec<T, N> b) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.v[i] = Elem<T>::sub(a.v[i], b.v[i]);
  return r;
}

// The factor has the element type too, so an integer vector can only be scaled by an integer.
template <class T, int N>
Vec<T, N> scaleVector(Vec<T, N> v, T s) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.v[i] = Elem<T>::mul(v.v[i], s);
  return r;
}

// The squares are summed in index order in the element type, so a narrow integer sum wraps
// before its root is taken.
template <class T, int N>
T lengthVector(Vec<T, N> v) {
  // A single component goes to length1 as it is, without a sum of squares being formed here first.
  if constexpr (N == 1) {
    return Elem<T>::length1(v.v[0]);
  } else {
    T sum = Elem<T>::mul(v.v[0], v.v[0]);
    // For 8-bit components 10 and 10 the squares 100 + 100 = 200 wrap to -56, and that is the
    // value root receives.
    for (int i = 1; i < N; ++i) sum = Elem<T>::add(sum, Elem<T>::mul(v.v[i], v.v[i]));
    return Elem<T>::root(sum);
  }
}

// Starting from the first product needs N to be at least 1 and keeps a negative zero, which adding
// to 0.0 would lose. The result stays in the element type: 8-bit 16 * 16 = 256 wraps to 0.
template <class T, int N>
T dotVV(Vec<T, N> a, Vec<T, N> b) {
  T sum = Elem<T>::mul(a.v[0], b.v[0]);
  for (int i = 1; i < N; ++i) sum = Elem<T>::add(sum, Elem<T>::mul(a.v[i], b.v[i]));
  return sum;
}

}  // namespace

// Defines the six functions of one dimension n, suffix t and element type T. Variable arguments
// arrive promoted, float as double and the narrow integers as int, so c0 has the type
// Elem<T>::Arg. A caller must pass n values of that promoted type, since nothing checks their
// number or type.
#define MTH_VECTOR_MEMBERS(n, t, T)                                                                              \
  MTH_Vector##n##t MTH_SetVector##n##t(Elem<T>::Arg c0, ...) {                                                   \
    MTH_Vector##n##t r;                                                                                          \
    va_list ap;                                                                                                  \
    va_start(ap, c0);                                                                                            \
    fillFromArgs<T>(r.v, n, c0, ap);                                                                             \
    va_end(ap);                                                                                                  \
    return r;                                                                                                    \
  }                                                                                                              \
  MTH_Vector##n##t MTH_AddVector##n##t(MTH_Vector##n##t a, MTH_Vector##n##t b) { return addVector<T, n>(a, b); } \
  MTH_Vector##n##t MTH_SubVector##n##t(MTH_Vector##n##t a, MTH_Vector##n##t b) { return subVector<T, n>(a, b); } \
  MTH_Vector##n##t MTH_ScaleVector##n##t(MTH_Vector##n##t v, T s) { return scaleVector<T, n>(v, s); }            \
  T MTH_LengthVector##n##t(MTH_Vector##n##t v) { return lengthVector<T, n>(v); }                                 \
  T MTH_DotVV##n##t(MTH_Vector##n##t a, MTH_Vector##n##t b) { return dotVV<T, n>(a, b); }

#define MTH_VECTOR_MEMBERS_ALL_N(t, T) \
  MTH_VECTOR_MEMBERS(1, t, T) MTH_VECTOR_MEMBERS(2, t, T) MTH_VECTOR_MEMBERS(3, t, T) MTH_VECTOR_MEMBERS(4, t, T)

// The names are pasted together here, so a text search for MTH_AddVector3f finds no definition in
// this file.
MTH_FOR_EACH_ELEMENT(MTH_VECTOR_MEMBERS_ALL_N)

MTH_Vector3f MTH_DivVector3f(MTH_Vector3f v, float s) { return scaleVector<float, 3>(v, 1.0f / s); }

MTH_Vector3d MTH_AddInPlaceVector3d(MTH_Vector3d *v, double x, double y, double z) {
  v->v[0] += x;
  v->v[1] += y;
  v->v[2] += z;
  return *v;
}

// The factor is passed by value, so it may be one of the vector's own components. The loop
// variable must be a reference, or only copies would be scaled.
MTH_Vector3d MTH_ScaleInPlaceVector3d(MTH_Vector3d *v, double s) {
  for (double &c : v->v) c *= s;
  return *v;
}

// Unary minus flips the sign of zero as well: 0.0 becomes -0.0, where 0.0 - x would give 0.0.
MTH_Vector3d MTH_NegateVector3d(const MTH_Vector3d *v) { return MTH_Vector3d{{-v->v[0], -v->v[1], -v->v[2]}}; }
