/*
 * Multiplies, sums and rescales the per-site state vectors of the likelihood, each kernel in a
 * portable form and an AVX2+FMA form. The public functions at the end read one process-wide flag
 * and the state count, then pass the whole job to a matching body. Counts 4 and 20 have fixed-size
 * code; the others run a body with a run-time count. The row and gather forms loop inside the
 * chosen body, so the choice is made once per batch and not per pattern. Callers own all buffers,
 * and nothing here allocates.
 */
#include "engines/likelihood/MLKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orva::mlkernel {

namespace {

// Shared: one matrix for every rate, and the largest magnitude returned (the output may be
// negative).
template <int SN, bool Shared = false>
inline __attribute__((always_inline)) double ChildBody(int Dyn, int Rates, const double* __restrict PT,
                                                      const double* __restrict A, std::size_t AStride,
                                                      const double* __restrict B, std::size_t BStride,
                                                      double* __restrict Out) {
  // A nonzero SN makes the loop bounds compile-time constants, and Dyn is then ignored. Out must
  // not overlap the inputs, because the pointers are declared restrict.
  const int S = SN > 0 ? SN : Dyn;
  // Starting at 0 means a block of zeros returns 0, and without Shared a negative entry can't
  // become the result.
  double best = 0;
  for (int k = 0; k < Rates; ++k) {
    const double* a = A + static_cast<std::size_t>(k) * AStride;
    const double* b = B + static_cast<std::size_t>(k) * BStride;
    double* o = Out + static_cast<std::size_t>(k) * S;
    // With no matrix the product goes straight to Out, which is what multiplying by the identity
    // would give.
    if (!PT) {
      for (int s = 0; s < S; ++s) o[s] = a[s] * b[s];
    } else {
      const double* pt = Shared ? PT : PT + static_cast<std::size_t>(k) * S * S;
      // With a run-time count the buffer holds 64 weights, so Dyn must not exceed 64 when a matrix
      // is given.
      double w[SN > 0 ? SN : 64];
      for (int t = 0; t < S; ++t) w[t] = a[t] * b[t];
      for (int s = 0; s < S; ++s) o[s] = 0;
      // Walks the matrix by child state t. Because it is stored transposed, the S entries for one
      // t are adjacent: with S = 4, t = 2 reads pt[8..11]. The inner loop then scales one run and
      // adds it to the output, with no strided reads.
      for (int t = 0; t < S; ++t) {
        const double wt = w[t];
        const double* col = pt + static_cast<std::size_t>(t) * S;
        for (int s = 0; s < S; ++s) o[s] += col[s] * wt;
      }
    }
    if constexpr (Shared)
      for (int s = 0; s < S; ++s) best = std::max(best, std::fabs(o[s]));
    else
      for (int s = 0; s < S; ++s) best = std::max(best, o[s]);
  }
  return best;
}

// Sums over rates and states without dividing by the number of rates. Unlike ChildBody it takes no
// strides: A, B and C must each hold a full vector for every rate, S values apart.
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

// Out[p] = sum_i X[p][i] * Y[i] for Count rows of N values, with four partial sums.
inline __attribute__((always_inline)) void RowDotsBody(std::size_t Count, std::size_t N, const double* __restrict X,
                                                      const double* __restrict Y, double* __restrict Out) {
  for (std::size_t p = 0; p < Count; ++p) {
    const double* x = X + p * N;
    double part[4] = {0, 0, 0, 0};
    // Element i goes to partial sum i % 4, the lane it would have in a four-wide vector. With N =
    // 8, part[0] collects products 0 and 4. Keeping this grouping and the order of the final
    // additions holds the result close to RowDotsAvx2.
    for (std::size_t i = 0; i < N; ++i) part[i % 4] += x[i] * Y[i];
    Out[p] = (part[0] + part[1]) + (part[2] + part[3]);
  }
}

// Turns the run-time count into a template argument, so 4 and 20 get fixed loop bounds. SN = 0 is
// the fallback that reads States.
double ChildPortable(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                     std::size_t BStride, double* Out) {
  if (States == 4) return ChildBody<4>(4, Rates, PT, A, AStride, B, BStride, Out);
  if (States == 20) return ChildBody<20>(20, Rates, PT, A, AStride, B, BStride, Out);
  return ChildBody<0>(States, Rates, PT, A, AStride, B, BStride, Out);
}

__attribute__((target("avx2,fma"))) inline double MaxOf4(__m256d V) {
  // _mm256_store_pd faults on an address that isn't a multiple of 32, hence the alignas.
  alignas(32) double b[4];
  _mm256_store_pd(b, V);
  return std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
}

// ChildBody<4> with one vector per rate: the four output states fill one register, and each matrix
// column is scaled by one child weight and added. It is always inlined, so its callers must be
// compiled for the same avx2,fma target.
__attribute__((target("avx2,fma"), always_inline)) inline double Child4Avx2(int Rates, const double* PT, const double* A,
                                                                            std::size_t AStride, const double* B,
                                                                            std::size_t BStride, double* Out) {
  __m256d best = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const __m256d w = _mm256_mul_pd(_mm256_loadu_pd(A + static_cast<std::size_t>(k) * AStride),
                                    _mm256_loadu_pd(B + static_cast<std::size_t>(k) * BStride));
    __m256d o;
    if (!PT) {
      o = w;
    } else {
      // Each rate has its own 4 x 4 matrix, so rate k starts 16 * k values in.
      const double* pt = PT + static_cast<std::size_t>(k) * 16;
      // The weights go through memory so that each can be broadcast to all four lanes in turn.
      alignas(32) double wv[4];
      _mm256_store_pd(wv, w);
      o = _mm256_mul_pd(_mm256_loadu_pd(pt), _mm256_set1_pd(wv[0]));
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 4), _mm256_set1_pd(wv[1]), o);
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 8), _mm256_set1_pd(wv[2]), o);
      o = _mm256_fmadd_pd(_mm256_loadu_pd(pt + 12), _mm256_set1_pd(wv[3]), o);
    }
    _mm256_storeu_pd(Out + static_cast<std::size_t>(k) * 4, o);
    // Four running maxima, one per state, are reduced to a single value only after the last rate.
    best = _mm256_max_pd(best, o);
  }
  return MaxOf4(best);
}

__attribute__((target("avx2,fma"))) double Site4Avx2(int Rates, const double* F, const double* A, const double* B,
                                                      const double* C) {
  const __m256d f = _mm256_loadu_pd(F);
  // Lane s collects the terms of state s over all rates, and the lanes are added at the end.
  // SiteBody finishes each rate first, so the two can differ in the last bits.
  __m256d acc = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const std::size_t off = static_cast<std::size_t>(k) * 4;
    __m256d v = _mm256_mul_pd(_mm256_loadu_pd(A + off), _mm256_loadu_pd(B + off));
    // C is optional here as in SiteBody; without it the product has only two factors.
    if (C) v = _mm256_mul_pd(v, _mm256_loadu_pd(C + off));
    acc = _mm256_fmadd_pd(f, v, acc);
  }
  alignas(32) double a[4];
  _mm256_store_pd(a, acc);
  return (a[0] + a[1]) + (a[2] + a[3]);
}

// 20 states as five vectors of four, the sum over the child's states split in two halves held in
// registers apart (ten accumulators), added at the end.
template <bool Shared>
__attribute__((target("avx2,fma"), always_inline)) inline double Child20Body(int Rates, const double* PT, const double* A,
                                                              std::size_t AStride, const double* B, std::size_t BStride,
                                                              double* Out) {
  // Without a matrix there are no columns to add up, so the generic body forms the plain product.
  if (!PT) return ChildBody<20, Shared>(20, Rates, PT, A, AStride, B, BStride, Out);
  // -0.0 has only its sign bit set, so the andnot below clears the sign and yields the absolute
  // value.
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d best = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const double* a = A + static_cast<std::size_t>(k) * AStride;
    const double* b = B + static_cast<std::size_t>(k) * BStride;
    // A shared matrix stays in place for every rate; otherwise rate k has its own 20 x 20 matrix,
    // 400 values further on for each step.
    const double* pt = Shared ? PT : PT + static_cast<std::size_t>(k) * 400;
    double* o = Out + static_cast<std::size_t>(k) * 20;
    __m256d x0 = _mm256_setzero_pd(), x1 = x0, x2 = x0, x3 = x0, x4 = x0;
    __m256d y0 = x0, y1 = x0, y2 = x0, y3 = x0, y4 = x0;
    // Each pass handles columns t and t + 10. The x registers sum columns 0 to 9 and the y
    // registers 10 to 19, so the two chains of additions don't wait for each other.
    for (int t = 0; t < 10; ++t) {
      const __m256d w = _mm256_set1_pd(a[t] * b[t]);
      const double* c = pt + t * 20;
      x0 = _mm256_fmadd_pd(_mm256_loadu_pd(c), w, x0);
      x1 = _mm256_fmadd_pd(_mm256_loadu_pd(c + 4), w, x1);
      x2 = _mm256_fmadd_pd(_mm256_loadu_pd(c + 8), w, x2);
      x3 = _mm256_fmadd_pd(_mm256_loadu_pd(c + 12), w, x3);
      x4 = _mm256_fmadd_pd(_mm256_loadu_pd(c + 16), w, x4);
      const __m256d v = _mm256_set1_pd(a[t + 10] * b[t + 10]);
      // Ten columns of 20 values further on: for t = 3, c is at pt + 60 and d at pt + 260, the
      // start of column 13.
      const double* d = c + 200;
      y0 = _mm256_fmadd_pd(_mm256_loadu_pd(d), v, y0);
      y1 = _mm256_fmadd_pd(_mm256_loadu_pd(d + 4), v, y1);
      y2 = _mm256_fmadd_pd(_mm256_loadu_pd(d + 8), v, y2);
      y3 = _mm256_fmadd_pd(_mm256_loadu_pd(d + 12), v, y3);
      y4 = _mm256_fmadd_pd(_mm256_loadu_pd(d + 16), v, y4);
    }
    const __m256d r[5] = {_mm256_add_pd(x0, y0), _mm256_add_pd(x1, y1), _mm256_add_pd(x2, y2), _mm256_add_pd(x3, y3),
                          _mm256_add_pd(x4, y4)};
    // Vector i holds output states 4i to 4i + 3. The maximum is taken over magnitudes only for a
    // shared matrix, whose output may be negative.
    for (int i = 0; i < 5; ++i) {
      _mm256_storeu_pd(o + 4 * i, r[i]);
      best = _mm256_max_pd(best, Shared ? _mm256_andnot_pd(sign, r[i]) : r[i]);
    }
  }
  return MaxOf4(best);
}

__attribute__((target("avx2,fma"))) double Child20Avx2(int Rates, const double* PT, const double* A,
                                                        std::size_t AStride, const double* B, std::size_t BStride,
                                                        double* Out) {
  return Child20Body<false>(Rates, PT, A, AStride, B, BStride, Out);
}

// Child4Avx2 for one matrix used by all rates, so its four columns are loaded once, before the
// loop. M is read without a null test and must be given.
__attribute__((target("avx2,fma"), always_inline)) inline double Transform4Avx2(int Rates, const double* M,
                                                                                const double* A, std::size_t AStride,
                                                                                const double* B, std::size_t BStride,
                                                                                double* Out) {
  const __m256d m0 = _mm256_loadu_pd(M), m1 = _mm256_loadu_pd(M + 4), m2 = _mm256_loadu_pd(M + 8),
                m3 = _mm256_loadu_pd(M + 12);
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d best = _mm256_setzero_pd();
  for (int k = 0; k < Rates; ++k) {
    const __m256d w = _mm256_mul_pd(_mm256_loadu_pd(A + static_cast<std::size_t>(k) * AStride),
                                    _mm256_loadu_pd(B + static_cast<std::size_t>(k) * BStride));
    // The permute constants 0x00, 0x55, 0xAA and 0xFF repeat the two-bit index 0, 1, 2 or 3 in all
    // four fields, so each copies one weight to every lane without a trip through memory.
    __m256d o = _mm256_mul_pd(m0, _mm256_permute4x64_pd(w, 0x00));
    o = _mm256_fmadd_pd(m1, _mm256_permute4x64_pd(w, 0x55), o);
    o = _mm256_fmadd_pd(m2, _mm256_permute4x64_pd(w, 0xAA), o);
    o = _mm256_fmadd_pd(m3, _mm256_permute4x64_pd(w, 0xFF), o);
    _mm256_storeu_pd(Out + static_cast<std::size_t>(k) * 4, o);
    // Entries may be negative, so signs are cleared before comparing; a block of -3 and 2 must
    // report 3.
    best = _mm256_max_pd(best, _mm256_andnot_pd(sign, o));
  }
  return MaxOf4(best);
}

__attribute__((target("avx2,fma"))) double Transform20Avx2(int Rates, const double* M, const double* A,
                                                            std::size_t AStride, const double* B, std::size_t BStride,
                                                            double* Out) {
  return Child20Body<true>(Rates, M, A, AStride, B, BStride, Out);
}

__attribute__((target("avx2,fma"))) void RowDotsAvx2(std::size_t Count, std::size_t N, const double* X, const double* Y,
                                                      double* Out) {
  // The vector loop reads four values at a time and has no tail, so any other length goes to the
  // portable body and never reads past a row's end.
  if (N % 4 != 0) {
    RowDotsBody(Count, N, X, Y, Out);
    return;
  }
  for (std::size_t p = 0; p < Count; ++p) {
    const double* x = X + p * N;
    __m256d acc = _mm256_setzero_pd();
    for (std::size_t i = 0; i < N; i += 4) acc = _mm256_fmadd_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(Y + i), acc);
    // lo holds lanes a0 and a1, hi holds a2 and a3. Unpacking gives (a0, a2) and (a1, a3), whose
    // sum is (a0 + a1, a2 + a3).
    const __m128d lo = _mm256_castpd256_pd128(acc), hi = _mm256_extractf128_pd(acc, 1);
    // (a0 + a1) + (a2 + a3), as the portable path adds them.
    const __m128d pair = _mm_add_pd(_mm_unpacklo_pd(lo, hi), _mm_unpackhi_pd(lo, hi));
    Out[p] = _mm_cvtsd_f64(pair) + _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
  }
}

// The third factor can be absent in two ways: C null drops it for every site, a null C[i] for site
// i alone.
template <int SN>
inline __attribute__((always_inline)) void SiteRowsBody(int Dyn, int Rates, const double* __restrict F, std::size_t Count,
                                                       const double* const* A, const double* const* B,
                                                       const double* const* C, double* __restrict Out) {
  for (std::size_t i = 0; i < Count; ++i) Out[i] = SiteBody<SN>(Dyn, Rates, F, A[i], B[i], C ? C[i] : nullptr);
}

__attribute__((target("avx2,fma"))) void Site4RowsAvx2(int Rates, const double* F, std::size_t Count,
                                                        const double* const* A, const double* const* B,
                                                        const double* const* C, double* Out) {
  for (std::size_t i = 0; i < Count; ++i) Out[i] = Site4Avx2(Rates, F, A[i], B[i], C ? C[i] : nullptr);
}

// Has no intrinsics of its own: the generic 20-state body is inlined here and so compiled for the
// avx2,fma target.
__attribute__((target("avx2,fma"))) void Site20RowsAvx2(int Rates, const double* F, std::size_t Count,
                                                         const double* const* A, const double* const* B,
                                                         const double* const* C, double* Out) {
  SiteRowsBody<20>(20, Rates, F, Count, A, B, C, Out);
}

// One group of four: every site simple and within range, else nothing is changed.
inline __attribute__((always_inline)) bool ProductGroupBody(const double* L, const std::uint8_t* Simple, double Rates,
                                                           double Keep, double* Prod, std::int64_t* Exp) {
  double v[4];
  for (int l = 0; l < 4; ++l) {
    // Divide first, then multiply, just as ProductRowsAvx2 does. Another order could round
    // differently and break the bit-for-bit match of the two paths.
    v[l] = L[l] / Rates * Keep;
    // Written as a negated range test so that NaN is refused too. The limits keep the product
    // normal: with Prod in [1, 2) it stays between 2^-1000 and 2^501, so its exponent field can be
    // read directly, with no zero, subnormal or infinity to handle.
    if (!Simple[l] || !(v[l] >= 0x1p-1000 && v[l] <= 0x1p500)) return false;
  }
  // A second loop, because all four lanes must pass before any is changed. With Prod = 1.5 and v =
  // 0.25 the product 0.375 is 1.5 * 2^-2, so Prod stays 1.5 and Exp drops by 2.
  for (int l = 0; l < 4; ++l) MulRenormalised(Prod[l], Exp[l], v[l]);
  return true;
}

// Prod and Exp each hold four values that carry over from group to group. They must come in valid,
// with Prod in [1, 2), since they are multiplied into and not reset.
void ProductRowsPortable(std::size_t Groups, const double* L, const std::uint8_t* Simple, double Rates, double Keep,
                         double* Prod, std::int64_t* Exp, std::uint8_t* Done) {
  for (std::size_t g = 0; g < Groups; ++g) Done[g] = ProductGroupBody(L + 4 * g, Simple + 4 * g, Rates, Keep, Prod, Exp);
}

__attribute__((target("avx2,fma"))) void ProductRowsAvx2(std::size_t Groups, const double* L, const std::uint8_t* Simple,
                                                          double Rates, double Keep, double* Prod, std::int64_t* Exp,
                                                          std::uint8_t* Done) {
  // The running lanes stay in registers for the whole loop and are stored once at the end. A
  // refused group leaves the registers alone, and with no groups the stored values are those just
  // read.
  __m256d prod = _mm256_loadu_pd(Prod);
  __m256i exp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Exp));
  const __m256d rates = _mm256_set1_pd(Rates), keep = _mm256_set1_pd(Keep);
  const __m256d lo = _mm256_set1_pd(0x1p-1000), hi = _mm256_set1_pd(0x1p500);
  // expMask selects the 11 exponent bits of a double; one holds the biased exponent 1023 in that
  // place, which is the bit pattern of 1.0.
  const __m256i expMask = _mm256_set1_epi64x(0x7ff0000000000000LL), one = _mm256_set1_epi64x(0x3ff0000000000000LL);
  const __m256i bias = _mm256_set1_epi64x(1023);
  for (std::size_t g = 0; g < Groups; ++g) {
    // Reads four flag bytes as one integer to test them together. Each flag must be 0 or 1, as the
    // comparison accepts a byte only when it is exactly 1.
    std::uint32_t simple;
    std::memcpy(&simple, Simple + 4 * g, 4);
    const __m256d v = _mm256_mul_pd(_mm256_div_pd(_mm256_loadu_pd(L + 4 * g), rates), keep);
    // The ordered comparisons are false for NaN, and 0xF means that all four lanes lie in range.
    const int inRange = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(v, lo, _CMP_GE_OQ), _mm256_cmp_pd(v, hi, _CMP_LE_OQ)));
    if (simple != 0x01010101u || inRange != 0xF) {
      Done[g] = 0;
      continue;
    }
    // Works on the product's bits as MulRenormalised does, four lanes at once. A product of 12 is
    // 1.5 * 2^3 with exponent field 1026: subtracting 1023 adds 3 to the lane's exponent, and
    // writing 1023 into the field leaves 1.5.
    const __m256i bits = _mm256_castpd_si256(_mm256_mul_pd(prod, v));
    exp = _mm256_add_epi64(exp, _mm256_sub_epi64(_mm256_srli_epi64(_mm256_and_si256(bits, expMask), 52), bias));
    prod = _mm256_castsi256_pd(_mm256_or_si256(_mm256_andnot_si256(expMask, bits), one));
    Done[g] = 1;
  }
  _mm256_storeu_pd(Prod, prod);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Exp), exp);
}

// The row forms: pattern p's blocks at A + p * APattern, B + p * BPattern and Out + p * Block.
template <class TBlock>
inline __attribute__((always_inline)) void RowsOf(TBlock&& Block, std::size_t Count, const double* A, std::size_t APattern,
                                                 const double* B, std::size_t BPattern, std::size_t OutPattern,
                                                 double* Out, double* Best) {
  // A pattern step of 0 hands the same input block to every call, while Out and Best still
  // advance.
  for (std::size_t p = 0; p < Count; ++p) Best[p] = Block(A + p * APattern, B + p * BPattern, Out + p * OutPattern);
}

// The loop sits inside the avx2,fma function so that Child4Avx2 can be inlined into it, sparing a
// call per pattern.
__attribute__((target("avx2,fma"))) void Child4RowsAvx2(int Rates, std::size_t Count, const double* PT, const double* A,
                                                         std::size_t AStride, std::size_t APattern, const double* B,
                                                         std::size_t BStride, std::size_t BPattern, double* Out,
                                                         double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Child4Avx2(Rates, PT, A + p * APattern, AStride, B + p * BPattern, BStride, Out + p * 4 * Rates);
}

// Output blocks are packed without gaps: with 4 rates each takes 80 values, so pattern 3 starts at
// Out + 240.
__attribute__((target("avx2,fma"))) void Child20RowsAvx2(int Rates, std::size_t Count, const double* PT, const double* A,
                                                          std::size_t AStride, std::size_t APattern, const double* B,
                                                          std::size_t BStride, std::size_t BPattern, double* Out,
                                                          double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Child20Body<false>(Rates, PT, A + p * APattern, AStride, B + p * BPattern, BStride, Out + p * 20 * Rates);
}

// The same M serves every pattern and rate; only the A, B and Out positions move. Best receives
// magnitudes.
__attribute__((target("avx2,fma"))) void Transform4RowsAvx2(int Rates, std::size_t Count, const double* M, const double* A,
                                                             std::size_t AStride, std::size_t APattern, const double* B,
                                                             std::size_t BStride, std::size_t BPattern, double* Out,
                                                             double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Transform4Avx2(Rates, M, A + p * APattern, AStride, B + p * BPattern, BStride, Out + p * 4 * Rates);
}

// The true argument keeps the matrix pointer fixed across rates and makes Best a magnitude.
__attribute__((target("avx2,fma"))) void Transform20RowsAvx2(int Rates, std::size_t Count, const double* M, const double* A,
                                                              std::size_t AStride, std::size_t APattern, const double* B,
                                                              std::size_t BStride, std::size_t BPattern, double* Out,
                                                              double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Child20Body<true>(Rates, M, A + p * APattern, AStride, B + p * BPattern, BStride, Out + p * 20 * Rates);
}

// An ordinary function around the inlined body. ChildBlock isn't compiled for AVX2, and an
// always_inline function can't be inlined into a caller lacking its target features.
__attribute__((target("avx2,fma"))) double Child4OneAvx2(int Rates, const double* PT, const double* A, std::size_t AStride,
                                                          const double* B, std::size_t BStride, double* Out) {
  return Child4Avx2(Rates, PT, A, AStride, B, BStride, Out);
}

__attribute__((target("avx2,fma"))) double Transform4OneAvx2(int Rates, const double* M, const double* A, std::size_t AStride,
                                                              const double* B, std::size_t BStride, double* Out) {
  return Transform4Avx2(Rates, M, A, AStride, B, BStride, Out);
}

// Patterns may lie anywhere in memory, as each has its own pointers. Within a pattern the rates
// are still AStride and BStride apart, and the output is packed as in the row form.
__attribute__((target("avx2,fma"))) void Child4GatherAvx2(int Rates, std::size_t Count, const double* PT,
                                                           const double* const* A, std::size_t AStride,
                                                           const double* const* B, std::size_t BStride, double* Out,
                                                           double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Child4Avx2(Rates, PT, A[p], AStride, B[p], BStride, Out + p * 4 * Rates);
}

__attribute__((target("avx2,fma"))) void Child20GatherAvx2(int Rates, std::size_t Count, const double* PT,
                                                            const double* const* A, std::size_t AStride,
                                                            const double* const* B, std::size_t BStride, double* Out,
                                                            double* Best) {
  for (std::size_t p = 0; p < Count; ++p)
    Best[p] = Child20Body<false>(Rates, PT, A[p], AStride, B[p], BStride, Out + p * 20 * Rates);
}

// Both features are required because the fast bodies are compiled for both and may use either. The
// init call lets the test work even when it is first reached during static initialisation.
bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The processor is tested on the first call, and the static's initialisation is thread-safe. Later
// writes through the reference are not synchronised, so the path must not be switched while other
// threads run kernels.
bool& FastFlag() {
  static bool fast = CpuHasAvx2();
  return fast;
}

}  // namespace

bool UsingAvx2() { return FastFlag(); }

// A request for the fast path is granted only if the processor supports it; otherwise the first
// AVX2 instruction would crash the program.
void SelectFastPath(bool Fast) { FastFlag() = Fast && CpuHasAvx2(); }

double ChildBlock(int States, int Rates, const double* PT, const double* A, std::size_t AStride, const double* B,
                  std::size_t BStride, double* Out) {
  // The flag alone isn't enough: counts other than 4 and 20 have no vector form and fall through
  // to the portable code.
  if (FastFlag()) {
    if (States == 4) return Child4OneAvx2(Rates, PT, A, AStride, B, BStride, Out);
    if (States == 20) return Child20Avx2(Rates, PT, A, AStride, B, BStride, Out);
  }
  return ChildPortable(States, Rates, PT, A, AStride, B, BStride, Out);
}

double TransformBlock(int States, int Rates, const double* M, const double* A, std::size_t AStride, const double* B,
                      std::size_t BStride, double* Out) {
  if (FastFlag()) {
    if (States == 4) return Transform4OneAvx2(Rates, M, A, AStride, B, BStride, Out);
    if (States == 20) return Transform20Avx2(Rates, M, A, AStride, B, BStride, Out);
  }
  // Shared = true reads one matrix for every rate and returns the largest magnitude.
  if (States == 4) return ChildBody<4, true>(4, Rates, M, A, AStride, B, BStride, Out);
  if (States == 20) return ChildBody<20, true>(20, Rates, M, A, AStride, B, BStride, Out);
  return ChildBody<0, true>(States, Rates, M, A, AStride, B, BStride, Out);
}

void ChildRows(int States, int Rates, std::size_t Count, const double* PT, const double* A, std::size_t AStride,
               std::size_t APattern, const double* B, std::size_t BStride, std::size_t BPattern, double* Out, double* Best) {
  if (FastFlag()) {
    if (States == 4) return Child4RowsAvx2(Rates, Count, PT, A, AStride, APattern, B, BStride, BPattern, Out, Best);
    if (States == 20) return Child20RowsAvx2(Rates, Count, PT, A, AStride, APattern, B, BStride, BPattern, Out, Best);
  }
  const std::size_t block = static_cast<std::size_t>(States) * Rates;
  // PT and the rate strides are the same for all patterns, so the lambda captures them and RowsOf
  // moves only the block pointers.
  RowsOf([&](const double* a, const double* b, double* o) { return ChildPortable(States, Rates, PT, a, AStride, b, BStride, o); },
         Count, A, APattern, B, BPattern, block, Out, Best);
}

void ChildGather(int States, int Rates, std::size_t Count, const double* PT, const double* const* A, std::size_t AStride,
                 const double* const* B, std::size_t BStride, double* Out, double* Best) {
  if (FastFlag()) {
    if (States == 4) return Child4GatherAvx2(Rates, Count, PT, A, AStride, B, BStride, Out, Best);
    if (States == 20) return Child20GatherAvx2(Rates, Count, PT, A, AStride, B, BStride, Out, Best);
  }
  // Spacing of the output blocks, computed as size_t so that p * block can't overflow an int.
  const std::size_t block = static_cast<std::size_t>(States) * Rates;
  for (std::size_t p = 0; p < Count; ++p) Best[p] = ChildPortable(States, Rates, PT, A[p], AStride, B[p], BStride, Out + p * block);
}

void TransformRows(int States, int Rates, std::size_t Count, const double* M, const double* A, std::size_t AStride,
                   std::size_t APattern, const double* B, std::size_t BStride, std::size_t BPattern, double* Out,
                   double* Best) {
  if (FastFlag()) {
    if (States == 4) return Transform4RowsAvx2(Rates, Count, M, A, AStride, APattern, B, BStride, BPattern, Out, Best);
    if (States == 20) return Transform20RowsAvx2(Rates, Count, M, A, AStride, APattern, B, BStride, BPattern, Out, Best);
  }
  const std::size_t block = static_cast<std::size_t>(States) * Rates;
  // TransformBlock tests the flag again, but this point is reached only with the flag off or with
  // a count that has no vector form, so it ends in a portable body.
  RowsOf([&](const double* a, const double* b, double* o) { return TransformBlock(States, Rates, M, a, AStride, b, BStride, o); },
         Count, A, APattern, B, BPattern, block, Out, Best);
}

void RowDots(std::size_t Count, std::size_t N, const double* X, const double* Y, double* Out) {
  if (FastFlag()) RowDotsAvx2(Count, N, X, Y, Out);
  else RowDotsBody(Count, N, X, Y, Out);
}

// Out[i] is a sum over rates, not a mean, so dividing by the number of rates is left to a later
// step.
void SiteRows(int States, int Rates, const double* F, std::size_t Count, const double* const* A, const double* const* B,
              const double* const* C, double* Out) {
  if (FastFlag()) {
    if (States == 4) return Site4RowsAvx2(Rates, F, Count, A, B, C, Out);
    if (States == 20) return Site20RowsAvx2(Rates, F, Count, A, B, C, Out);
  }
  if (States == 4) return SiteRowsBody<4>(4, Rates, F, Count, A, B, C, Out);
  if (States == 20) return SiteRowsBody<20>(20, Rates, F, Count, A, B, C, Out);
  SiteRowsBody<0>(States, Rates, F, Count, A, B, C, Out);
}

// A group with Done[g] = 0 has entered neither Prod nor Exp, so its four sites still have to be
// accounted for separately.
void ProductRows(std::size_t Groups, const double* L, const std::uint8_t* Simple, double Rates, double Keep, double* Prod,
                 std::int64_t* Exp, std::uint8_t* Done) {
  if (FastFlag()) ProductRowsAvx2(Groups, L, Simple, Rates, Keep, Prod, Exp, Done);
  else ProductRowsPortable(Groups, L, Simple, Rates, Keep, Prod, Exp, Done);
}

// Works in place with a single loop that doesn't consult the path flag; N = 0 leaves Values
// untouched.
void ScaleBlock(double* Values, std::size_t N, double Factor) {
  for (std::size_t i = 0; i < N; ++i) Values[i] *= Factor;
}

}  // namespace orva::mlkernel
