// The maths module's 4x4 float product, matrix-vector product and inverse, beside the same
// operations written with Eigen where it is available.
#include "modules/math/mth.h"
#include <benchmark/benchmark.h>
#ifdef ENGINE_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// In each row the diagonal outweighs the sum of the other magnitudes (first row: 4 against 3.5),
// so the matrix is invertible, which the inverse benchmarks need. Keep that when changing a
// number.
const float kMatrix[16] = {4, 1, 0.5f, 2, 1, 5, 1, 0, 0, 2, 6, 1, 1, 0, 1, 3};
const float kOther[16] = {1, 0.25f, 0, 2, 0, 1, 3, 0, 0.5f, 0, 1, 0, 0, 1, 0, 1};

// Copies in storage order without transposing; e must point to at least 16 floats.
MTH_Matrix4f load(const float *e) {
  MTH_Matrix4f m;
  for (int i = 0; i < 16; ++i) m.m[i] = e[i];
  return m;
}

void BM_DotMM4f(benchmark::State &state) {
  MTH_Matrix4f a = load(kMatrix), b = load(kOther);
  for (auto _ : state) {
    // The inputs pass through DoNotOptimize in every round, so the compiler can't compute the
    // constant product once and reuse it.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    MTH_Matrix4f r = MTH_DotMM4f(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DotMM4f);

void BM_DotMV4fv(benchmark::State &state) {
  float m[16], v[4] = {1, 2, 3, 1}, r[4];
  for (int i = 0; i < 16; ++i) m[i] = kMatrix[i];
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(v);
    MTH_DotMV4fv(r, m, v);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DotMV4fv);

void BM_Inverse4f(benchmark::State &state) {
  MTH_Matrix4f a = load(kMatrix);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    MTH_Matrix4f r = MTH_Inverse4f(a);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Inverse4f);

#ifdef ENGINE_HAVE_EIGEN
using Matrix4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

void BM_Eigen_DotMM4f(benchmark::State &state) {
  // Map views the constant arrays as row-major, and the assignment copies them, so the loop works
  // on matrices of its own.
  Matrix4 a = Eigen::Map<const Matrix4>(kMatrix), b = Eigen::Map<const Matrix4>(kOther);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // a * b alone is only an expression; eval() does the arithmetic inside the timed loop.
    Matrix4 r = (a * b).eval();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Eigen_DotMM4f);

void BM_Eigen_DotMV4fv(benchmark::State &state) {
  Matrix4 m = Eigen::Map<const Matrix4>(kMatrix);
  Eigen::Vector4f v(1, 2, 3, 1), r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(v);
    // noalias() writes straight into r without a temporary, which is right only while r is neither
    // operand. The first element is 4*1 + 1*2 + 0.5*3 + 2*1 = 9.5.
    r.noalias() = m * v;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Eigen_DotMV4fv);

void BM_Eigen_Inverse4f(benchmark::State &state) {
  Matrix4 a = Eigen::Map<const Matrix4>(kMatrix);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // Storing into a Matrix4 is what evaluates the inverse; with auto, r would hold an unevaluated
    // expression.
    Matrix4 r = a.inverse();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Eigen_Inverse4f);
#endif

}  // namespace

BENCHMARK_MAIN();
