#include "engines/likelihood/MLKernels.h"

#include <immintrin.h>

#include <algorithm>

namespace orva::mlkernel {

namespace {

template <int SN>
inline __attribute__((always_inline)) double ChildBody(int Dyn, int Rates, const double* __restrict PT,
                                                      const double* __restrict A, std::size_t AStride,
                                                      const double* __restrict B, std::size_t BStride,
                                                      double* __restrict Out) {
  const int S = SN > 0 ? SN : Dyn;
  double best = 0;
  for (int k = 0; k < Rates; ++k) {
    const double* a = A + static_cast<std::size_t>(k) * AStride;
    const double* b = B + static_cast<std::size_t>(k) * BStride;
    double* o = Out + static_cast<std::size_t>(k) * S;
    if (!PT) {
      for (int s = 0; s < S; ++s) o[s] = a[s] * b[s];
    } else {
      const double* pt = PT + static_cast<std::size_t>(k) * S * S;
      double w[SN > 0 ? SN : 64];
      for (int t = 0; t < S; ++t) w[t] = a[t] * b[t];
      for (int s = 0; s < S; ++s) o[s] = 0;
      for (int t = 0; t < S; ++t) {
        const double wt = w[t];
        const double* col = pt + static_cast<std::size_t>(t) * S;
        for (int s = 0; s < S; ++s) o[s] += col[s] * wt;
      }
    }
    for (int s = 0; s < S; ++s) best = std::max(best, o[s]);
  }
  return best;
}

template <int SN>
inline __attribute__((always_inline)) double SiteBody(int Dyn, int Rates, const double* __restrict F,
                                                     const double* __restrict A, const double* __restrict B,
                                                     const double* __restrict C) {
  const int S = SN > 0 ? SN : Dyn;
  double sum = 0;
  for (int k = 0; k < Rates; ++k) {
    const std::size_t off = static_cast<std::size_t>(k) * S;
    double part = 0;
    if (C)
      for (int s = 0; s < S; ++s) part += F[s] * A[off + s] * B[off + s] * C[off + s];
    else
      for (int s = 0; s < S; ++s) part += F[s] * A[off + s] * B[off + s];
    sum += part;
  }
  return sum;
}

double ChildPortable(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                     std::size_t BStride, double* Out) {
  if (States == 4) return ChildBody<4>(4, Rates, PT, A, AStride, B, BStride, Out);
  if (States == 20) return ChildBody<20>(20, Rates, PT, A, AStride, B, BStride, Out);
  return ChildBody<0>(States, Rates, PT, A, AStride, B, BStride, Out);
}

double SitePortable(int States, int Rates, const double* F, const double* A, const double* B, const double* C) {
  if (States == 4) return SiteBody<4>(4, Rates, F, A, B, C);
  if (States == 20) return SiteBody<20>(20, Rates, F, A, B, C);
  return SiteBody<0>(States, Rates, F, A, B, C);
}

__attribute__((target("avx2,fma"))) double Child4Avx2(int Rates, const double* PT, const double* A,
                                                       std::size_t AStride, const double* B, std::size_t BStride,
                                                       double* Out) {
  __m256d best = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const __m256d w = _mm256_mul_pd(_mm256_loadu_pd(A + static_cast<std::size_t>(k) * AStride),
                                    _mm256_loadu_pd(B + static_cast<std::size_t>(k) * BStride));
    __m256d o;
    if (!PT) {
      o = w;
    } else {
      const double* pt = PT + static_cast<std::size_t>(k) * 16;
      alignas(32) double wv[4];
      _mm256_store_pd(wv, w);
      o = _mm256_mul_pd(_mm256_loadu_pd(pt), _mm256_set1_pd(wv[0]));
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 4), _mm256_set1_pd(wv[1]), o);
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 8), _mm256_set1_pd(wv[2]), o);
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 12), _mm256_set1_pd(wv[3]), o);
    }
    _mm256_storeu_pd(Out + static_cast<std::size_t>(k) * 4, o);
    best = _mm256_max_pd(best, o);
  }
  alignas(32) double b[4];
  _mm256_store_pd(b, best);
  return std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
}

__attribute__((target("avx2,fma"))) double Site4Avx2(int Rates, const double* F, const double* A, const double* B,
                                                      const double* C) {
  const __m256d f = _mm256_loadu_pd(F);
  __m256d acc = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const std::size_t off = static_cast<std::size_t>(k) * 4;
    __m256d v = _mm256_mul_pd(_mm256_loadu_pd(A + off), _mm256_loadu_pd(B + off));
    if (C) v = _mm256_mul_pd(v, _mm256_loadu_pd(C + off));
    acc = _mm256_fmadd_pd(f, v, acc);
  }
  alignas(32) double a[4];
  _mm256_store_pd(a, acc);
  return (a[0] + a[1]) + (a[2] + a[3]);
}

__attribute__((target("avx2,fma"))) double Child20Avx2(int Rates, const double* PT, const double* A,
                                                        std::size_t AStride, const double* B, std::size_t BStride,
                                                        double* Out) {
  return ChildBody<20>(20, Rates, PT, A, AStride, B, BStride, Out);
}

__attribute__((target("avx2,fma"))) double Site20Avx2(int Rates, const double* F, const double* A, const double* B,
                                                       const double* C) {
  return SiteBody<20>(20, Rates, F, A, B, C);
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool& FastFlag() {
  static bool fast = CpuHasAvx2();
  return fast;
}

}  // namespace

bool UsingAvx2() { return FastFlag(); }

void SelectFastPath(bool Fast) { FastFlag() = Fast && CpuHasAvx2(); }

double ChildBlock(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                  std::size_t BStride, double* Out) {
  if (FastFlag()) {
    if (States == 4) return Child4Avx2(Rates, PT, A, AStride, B, BStride, Out);
    if (States == 20) return Child20Avx2(Rates, PT, A, AStride, B, BStride, Out);
  }
  return ChildPortable(States, Rates, PT, A, AStride, B, BStride, Out);
}

double SiteBlock(int States, int Rates, const double* F, const double* A, const double* B, const double* C) {
  if (FastFlag()) {
    if (States == 4) return Site4Avx2(Rates, F, A, B, C);
    if (States == 20) return Site20Avx2(Rates, F, A, B, C);
  }
  return SitePortable(States, Rates, F, A, B, C);
}

void ScaleBlock(double* Values, std::size_t N, double Factor) {
  for (std::size_t i = 0; i < N; ++i) Values[i] *= Factor;
}

}  // namespace orva::mlkernel
