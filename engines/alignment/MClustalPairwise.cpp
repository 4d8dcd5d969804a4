/*
 * Computes pairwise distances by local alignment in linear memory. For a pair, a forward sweep
 * finds the best score and its end cell, a backward sweep finds the start cell, Diff rebuilds the
 * path between them by divide and conquer, and TraceIdentities counts the matches on it.
 * ClustalPairwiseDistances hands blocks of pairs to worker threads, each with its own aligner;
 * AVX2 versions of the sweeps and of Diff's first split take eight pairs at once. The steps share
 * the aligner's buffers and penalties, so SetPenalties must run for a pair before its sweeps.
 */
#include "engines/alignment/MClustalPairwise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVA_CLUSTAL_X86 1
#endif

#include "core/EOrvaError.h"

namespace orva {

// Residues sit at positions 1 to the text length, between a 0 in front and kClustalEnd behind,
// which is the numbering the sweeps use. AC-G becomes 0, 0, 2, 31, 6, 253. A letter without a
// usable code raises, with its position counted from 1.
TClustalRow EncodeClustalRow(const std::string& text) {
  TClustalRow row;
  row.reserve(text.size() + 2);
  row.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      row.push_back(kClustalInputGap);
      continue;
    }
    const int code = ClustalResidueCode(c);
    if (code < 0 || code > kClustalMaxAA)
      throw EOrvaError("Invalid residue '" + std::string(1, c) + "' at position " + std::to_string(i + 1));
    row.push_back(static_cast<std::uint8_t>(code));
  }
  row.push_back(kClustalEnd);
  return row;
}

// Picks the matrix and its scale. Any other protein name gets Gonnet 250 at scale 10, any other
// nucleotide name the IUB matrix. Negative scores are kept, since the local sweeps need them to
// pull a bad stretch down to 0. Returns false when the matrix cannot be built.
bool MakeClustalPairScores(const TClustalSettings& s, TClustalPairScores& out) {
  TClustalStoredMatrix m = smGonnet250;
  out.Scale = 100;
  out.GapOpenScale = out.GapExtendScale = 1.0;
  if (s.IsDNA) {
    if (s.PWDNAMatrix == "clustalw") {
      m = smClustalNucleotide;
      out.GapOpenScale = 0.6667;
      out.GapExtendScale = 0.751;
    } else {
      m = smIUB;
    }
  } else if (s.PWProteinMatrix == "blosum") {
    m = smBlosum30;
  } else if (s.PWProteinMatrix == "pam") {
    m = smPam350;
  } else if (s.PWProteinMatrix == "id") {
    m = smIdentity;
  } else {
    m = smGonnet250;
    out.Scale = 10;
  }
  if (BuildClustalScoreMatrix(m, out.Scale, true, out.M) == 0) return false;
  if (s.IsDNA) ApplyPairwiseTransitionWeight(out.M, s.TransitionWeight);
  return true;
}

// maxLength must cover the longest row given later, because the buffers are indexed by position.
// FDispl has room for one entry per residue of both rows, and a script entry uses up at least one
// residue. FMat refers to the cells inside scores, which must outlive the aligner.
TClustalPairAligner::TClustalPairAligner(const TClustalPairScores& scores, const TClustalSettings& settings,
                                         int maxLength)
    : FScores(scores), FSettings(settings), FMat(scores.M.Cell), FMaxLength(maxLength) {
  const auto len = static_cast<std::size_t>(maxLength) + 2;
  FHH.assign(len, 0);
  FDD.assign(len, 0);
  FRR.assign(len, 0);
  FSS.assign(len, 0);
  FDispl.assign(2 * len + 1, 0);
}

// A gap of k residues costs FG + k x FGH, in integers scaled like the matrix. For proteins FG
// grows with the logarithm of the shorter length, which must be at least 1: without a positive
// mean mismatch, scale 10, open 10 and length 100 give 20 x (10 + 4.605), cut to 292. FGH does not
// depend on the lengths, which lets the vector sweeps use one value for their lanes.
void TClustalPairAligner::SetPenalties(int n, int m) {
  // Single precision as ClustalW 2.1 keeps its penalties and scales, so the truncations agree.
  const float open = static_cast<float>(FSettings.PWGapOpen()), ext = static_cast<float>(FSettings.PWGapExtend());
  const int scale = FScores.Scale;
  if (FSettings.IsDNA) {
    FG = static_cast<int>(2 * open * static_cast<float>(scale) * static_cast<float>(FScores.GapOpenScale));
    FGH = static_cast<int>(ext * static_cast<float>(scale) * static_cast<float>(FScores.GapExtendScale));
    return;
  }
  const double lnMin = std::log(static_cast<double>(std::min(n, m)));
  const double openD = ClustalSingle(FSettings.PWGapOpen());
  if (FScores.M.MeanMismatch <= 0)
    FG = static_cast<int>(2.0 * scale * (openD + lnMin));
  else
    FG = static_cast<int>(2 * FScores.M.MeanMismatch * (openD + lnMin) * ClustalSingle(FScores.GapOpenScale));
  FGH = static_cast<int>(ext * static_cast<float>(scale));
}

// Smith-Waterman with affine gaps, keeping one row. HH[j] holds the score of the row above until
// it is overwritten, DD[j] the best score that ends in a gap along the column, and f the one in a
// gap along the row. Cells are cut at 0, so an alignment may start anywhere, and the strict
// comparison keeps the first best cell in row order.
void TClustalPairAligner::Forward(int n, int m) {
  const TClustalRow& s1 = *FS1;
  const TClustalRow& s2 = *FS2;
  FMaxScore = 0;
  FSe1 = FSe2 = 0;
  for (int j = 0; j <= m; ++j) {
    FHH[static_cast<std::size_t>(j)] = 0;
    FDD[static_cast<std::size_t>(j)] = -FG;
  }
  int* HH = FHH.data();
  int* DD = FDD.data();
  const int gOpenExt = FG + FGH;
  for (int i = 1; i <= n && !FCancelled; ++i) {
    int hh = 0, p = 0, f = -FG;
    const std::int32_t* row = FMat[s1[static_cast<std::size_t>(i)]];
    for (int j = 1; j <= m; ++j) {
      f -= FGH;
      int t = hh - gOpenExt;
      if (f < t) f = t;
      DD[j] -= FGH;
      t = HH[j] - gOpenExt;
      if (DD[j] < t) DD[j] = t;
      hh = p + row[s2[static_cast<std::size_t>(j)]];
      if (hh < f) hh = f;
      if (hh < DD[j]) hh = DD[j];
      if (hh < 0) hh = 0;
      // The old HH[j] is the diagonal neighbour of the next column, so it must be saved before the
      // overwrite.
      p = HH[j];
      HH[j] = hh;
      if (hh > FMaxScore) {
        FMaxScore = hh;
        FSe1 = i;
        FSe2 = j;
      }
    }
    SweepSteps(i, n, 1);
    if ((*FTerminated)()) FCancelled = true;
  }
  if (!FCancelled) SweepTail(n, 1);
}

// Spreads about FUnit steps over a sweep: 200 rows with a unit of 40 step at each fifth row, 40
// times. times is above 1 when one row stands for several pairs.
void TClustalPairAligner::SweepSteps(int row, int rows, int times) {
  if (!FProgress || row % std::max(1, rows / FUnit) != 0) return;
  for (int k = 0; k < times; ++k) FProgress->PairwiseStep();
}

// A sweep with fewer rows than FUnit steps once per row. For 30 rows and a unit of 40 the tail
// adds the missing 10, so short sequences fill the same share of the bar.
void TClustalPairAligner::SweepTail(int rows, int times) {
  if (!FProgress || rows >= FUnit) return;
  for (int k = 0; k < (FUnit - rows) * times; ++k) FProgress->PairwiseStep();
}

#ifdef ORVA_CLUSTAL_X86
namespace {

// The forward sweeps of one row sequence against eight column sequences, one per 32-bit lane:
// the scalar recurrence cell for cell, so every lane ends on the scalar sweep's best cell.
// Profile(c) holds, per column j, the eight scores of code c against the lanes' codes.
struct TLaneSweep {
  const std::uint8_t* A;
  int N, Columns;
  std::int32_t* HH;
  std::int32_t* DD;
  const int* G;  // per lane: the opening penalty follows the shorter length for proteins
  int GH;
  const int* M;
};

// Column j of lane k lies at index 8 x j + k, so kClustalLanes has to be 8. Shorter lanes run on
// to the common column count with score 0; a cell depends on columns up to its own, so this cannot
// reach a lane's real cells, and the inside mask keeps the extra ones out of the best score.
// Callers must have checked for AVX2 through ClustalVectorSweeps.
__attribute__((target("avx2"))) bool SweepLanes(const TLaneSweep& w, const std::int32_t* (*profile)(void*, int),
                                                void* ctx, const std::function<bool()>& terminated,
                                                const std::function<void(int)>& rowDone, TClustalForward* out) {
  const __m256i gh = _mm256_set1_epi32(w.GH), zero = _mm256_setzero_si256();
  const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.G));
  const __m256i goe = _mm256_add_epi32(g, gh), negG = _mm256_sub_epi32(zero, g);
  const __m256i mEnd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.M));
  for (int j = 0; j <= w.Columns; ++j) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.HH + 8 * j), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.DD + 8 * j), negG);
  }
  __m256i best = zero, bestI = zero, bestJ = zero;
  for (int i = 1; i <= w.N; ++i) {
    const std::int32_t* prof = profile(ctx, w.A[i]);
    const __m256i iv = _mm256_set1_epi32(i);
    __m256i hh = zero, p = zero, f = negG;
    __m256i jv = zero;
    const __m256i one = _mm256_set1_epi32(1);
    for (int j = 1; j <= w.Columns; ++j) {
      jv = _mm256_add_epi32(jv, one);
      __m256i* hj = reinterpret_cast<__m256i*>(w.HH + 8 * j);
      __m256i* dj = reinterpret_cast<__m256i*>(w.DD + 8 * j);
      f = _mm256_max_epi32(_mm256_sub_epi32(f, gh), _mm256_sub_epi32(hh, goe));
      const __m256i h = _mm256_loadu_si256(hj);
      const __m256i d = _mm256_max_epi32(_mm256_sub_epi32(_mm256_loadu_si256(dj), gh), _mm256_sub_epi32(h, goe));
      _mm256_storeu_si256(dj, d);
      hh = _mm256_add_epi32(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prof + 8 * j)));
      hh = _mm256_max_epi32(_mm256_max_epi32(hh, f), _mm256_max_epi32(d, zero));
      p = h;
      _mm256_storeu_si256(hj, hh);
      // Strictly better, and only inside the lane's own row.
      const __m256i inside = _mm256_cmpgt_epi32(mEnd, _mm256_sub_epi32(jv, one));
      const __m256i take = _mm256_and_si256(_mm256_cmpgt_epi32(hh, best), inside);
      best = _mm256_blendv_epi8(best, hh, take);
      bestI = _mm256_blendv_epi8(bestI, iv, take);
      bestJ = _mm256_blendv_epi8(bestJ, jv, take);
    }
    rowDone(i);
    if (terminated()) return false;
  }
  alignas(32) std::int32_t b[8], bi[8], bj[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b), best);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bi), bestI);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bj), bestJ);
  for (int k = 0; k < 8; ++k) out[k] = TClustalForward{b[k], bi[k], bj[k]};
  return true;
}

// The backward sweeps of eight pairs from their forward best cells, one per lane: lane k walks
// row E1[k] - t at step t and column E2[k] - s at column step s, so every lane keeps the scalar
// sweep's order; a lane stops where its score reaches Max[k] or its rows run out.
struct TLaneBack {
  const std::uint8_t* A;
  const std::int32_t* Mat;    // 32 x 32
  const std::int32_t* Codes;  // per column step, the lanes' column codes (0 past a lane's end)
  std::int32_t* HH;
  std::int32_t* DD;
  int Rows, Columns;
  const int* E1;
  const int* E2;
  const int* Max;
  const int* G;
  int GH;
};

__attribute__((target("avx2"))) bool BackLanes(const TLaneBack& w, const std::function<bool()>& terminated,
                                               const std::function<void(int, unsigned)>& rowDone, int* sb1, int* sb2) {
  const __m256i gh = _mm256_set1_epi32(w.GH), minus1 = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
  const __m256i goe = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.G)), gh);
  const __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.E1));
  const __m256i e2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.E2));
  const __m256i maxMinus1 = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.Max)), minus1);
  for (int s = 0; s < w.Columns; ++s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.HH + 8 * s), minus1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.DD + 8 * s), minus1);
  }
  __m256i cost = zero, best1 = _mm256_set1_epi32(1), best2 = best1;
  // Lanes still sweeping: a row and a column to start from.
  __m256i live = _mm256_and_si256(_mm256_cmpgt_epi32(e1, zero), _mm256_cmpgt_epi32(e2, zero));
  for (int t = 0; t < w.Rows; ++t) {
    const __m256i rowNo = _mm256_sub_epi32(e1, _mm256_set1_epi32(t));
    live = _mm256_and_si256(live, _mm256_cmpgt_epi32(rowNo, zero));
    const unsigned started = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(live)));
    if (started == 0) break;
    alignas(32) std::int32_t rows[8], base[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows), rowNo);
    // A lane that has run out of rows has no valid row number, so lanes that are not live use
    // matrix row 0 instead of indexing A. Their results are masked away.
    for (int k = 0; k < 8; ++k) base[k] = (started >> k) & 1u ? 32 * w.A[rows[k]] : 0;
    const __m256i rowBase = _mm256_load_si256(reinterpret_cast<const __m256i*>(base));
    // The path must begin at the forward end cell: its diagonal 0 exists in the first row alone,
    // while the other borders hold -1, so a path from elsewhere starts one point down.
    __m256i active = live, hh = minus1, f = minus1, p = t == 0 ? zero : minus1;
    for (int s = 0; s < w.Columns; ++s) {
      __m256i* hs = reinterpret_cast<__m256i*>(w.HH + 8 * s);
      __m256i* ds = reinterpret_cast<__m256i*>(w.DD + 8 * s);
      const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.Codes + 8 * s));
      const __m256i idx = _mm256_add_epi32(rowBase, codes);
      f = _mm256_max_epi32(_mm256_sub_epi32(f, gh), _mm256_sub_epi32(hh, goe));
      const __m256i h = _mm256_loadu_si256(hs);
      const __m256i d = _mm256_max_epi32(_mm256_sub_epi32(_mm256_loadu_si256(ds), gh), _mm256_sub_epi32(h, goe));
      _mm256_storeu_si256(ds, d);
      hh = _mm256_add_epi32(p, _mm256_i32gather_epi32(w.Mat, idx, 4));
      hh = _mm256_max_epi32(hh, _mm256_max_epi32(f, d));
      p = h;
      _mm256_storeu_si256(hs, hh);
      const __m256i sv = _mm256_set1_epi32(s);
      const __m256i take =
          _mm256_and_si256(_mm256_and_si256(active, _mm256_cmpgt_epi32(e2, sv)), _mm256_cmpgt_epi32(hh, cost));
      cost = _mm256_blendv_epi8(cost, hh, take);
      best1 = _mm256_blendv_epi8(best1, rowNo, take);
      best2 = _mm256_blendv_epi8(best2, _mm256_sub_epi32(e2, sv), take);
      // A lane whose score reached the forward best stops here, as the scalar sweep breaks.
      const __m256i hit = _mm256_and_si256(take, _mm256_cmpgt_epi32(cost, maxMinus1));
      active = _mm256_andnot_si256(hit, active);
      if (_mm256_testz_si256(active, active)) break;
    }
    // started was taken before the row ran, so a lane that reaches its score in this row still
    // reports the row and then drops out.
    live = active;
    rowDone(t, started);
    if (terminated()) return false;
  }
  alignas(32) std::int32_t b1[8], b2[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b1), best1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(b2), best2);
  for (int k = 0; k < 8; ++k) {
    sb1[k] = b1[k];
    sb2[k] = b2[k];
  }
  return true;
}

// One half pass of the first divide-and-conquer call of eight pairs, one per lane: Rows[k] rows
// (row code A[RowStart[k] + RowDir x r] at step r) against Cols[k] columns (codes per column in
// Codes), the global recurrence of the scalar call cell for cell; a lane's rows past its own end
// leave H and D as they were.
struct TLaneHalf {
  const std::uint8_t* A;
  const std::int32_t* Mat;
  const std::int32_t* Codes;
  std::int32_t* H;
  std::int32_t* D;
  const int* RowStart;
  int RowDir;
  const int* Rows;
  int MaxRows, MaxCols;
  const int* G;
  int GH;
};

// The borders charge extension alone (H[q] = -q x gh), because the top call of Diff has tb and te
// of 0; D starts one opening lower. When the lanes differ in rows, the act mask leaves a finished
// lane's H and D as its last row wrote them, ready for FirstSplits to read.
__attribute__((target("avx2"))) void HalfPass(const TLaneHalf& w) {
  const __m256i gh = _mm256_set1_epi32(w.GH), zero = _mm256_setzero_si256();
  const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.G));
  const __m256i goe = _mm256_add_epi32(g, gh);
  const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.Rows));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.H), zero);
  __m256i t = zero;
  for (int q = 1; q <= w.MaxCols; ++q) {
    t = _mm256_sub_epi32(t, gh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.H + 8 * q), t);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.D + 8 * q), _mm256_sub_epi32(t, g));
  }
  t = zero;
  for (int r = 1; r <= w.MaxRows; ++r) {
    const __m256i act = _mm256_cmpgt_epi32(rows, _mm256_set1_epi32(r - 1));
    const unsigned on = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(act)));
    alignas(32) std::int32_t base[8];
    for (int k = 0; k < 8; ++k) base[k] = (on >> k) & 1u ? 32 * w.A[w.RowStart[k] + w.RowDir * r] : 0;
    const __m256i rowBase = _mm256_load_si256(reinterpret_cast<const __m256i*>(base));
    __m256i* h0 = reinterpret_cast<__m256i*>(w.H);
    __m256i s = _mm256_loadu_si256(h0);
    t = _mm256_sub_epi32(t, gh);
    _mm256_storeu_si256(h0, _mm256_blendv_epi8(s, t, act));
    __m256i hh = t, f = _mm256_sub_epi32(t, g);
    for (int q = 1; q <= w.MaxCols; ++q) {
      __m256i* hq = reinterpret_cast<__m256i*>(w.H + 8 * q);
      __m256i* dq = reinterpret_cast<__m256i*>(w.D + 8 * q);
      const __m256i h = _mm256_loadu_si256(hq), d = _mm256_loadu_si256(dq);
      f = _mm256_max_epi32(_mm256_sub_epi32(f, gh), _mm256_sub_epi32(hh, goe));
      const __m256i e = _mm256_max_epi32(_mm256_sub_epi32(d, gh), _mm256_sub_epi32(h, goe));
      const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.Codes + 8 * q));
      const __m256i idx = _mm256_add_epi32(rowBase, codes);
      hh = _mm256_add_epi32(s, _mm256_i32gather_epi32(w.Mat, idx, 4));
      hh = _mm256_max_epi32(hh, _mm256_max_epi32(f, e));
      s = h;
      _mm256_storeu_si256(hq, _mm256_blendv_epi8(h, hh, act));
      _mm256_storeu_si256(dq, _mm256_blendv_epi8(d, e, act));
    }
  }
}

}  // namespace
#endif

bool ClustalVectorSweeps() {
#ifdef ORVA_CLUSTAL_X86
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// Lanes beyond count keep length 0, so the sweep takes no score from them, and the first count
// results are copied out. The lane buffers are allocated on first use for the longest row and
// reused after that.
bool TClustalPairAligner::ForwardVector(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m,
                                        int count, TClustalForward* out) {
#ifdef ORVA_CLUSTAL_X86
  const auto lanes = static_cast<std::size_t>(kClustalLanes);
  const auto width = static_cast<std::size_t>(FMaxLength) + 2;
  if (FLaneHH.empty()) {
    FProfile.assign(kClustalCodes * width * lanes, 0);
    FLaneHH.assign(width * lanes, 0);
    FLaneDD.assign(width * lanes, 0);
  }
  int lens[kClustalLanes] = {}, opens[kClustalLanes] = {};
  int columns = 0;
  for (int k = 0; k < count; ++k) {
    lens[k] = m[k];
    columns = std::max(columns, m[k]);
    SetPenalties(n, m[k]);
    opens[k] = FG;
  }
  struct TCtx {
    TClustalPairAligner* self;
    const TClustalRow* const* b;
    const int* lens;
    int count, columns;
    std::size_t width;
  } ctx{this, b, lens, count, columns, width};
  // The profile depends on the lanes' sequences, so its bits are cleared per call and a row is
  // filled again when its code first turns up in a. One bit per code fits because codes stay below
  // 32.
  FProfileCodes = 0;
  auto profile = [](void* c, int code) -> const std::int32_t* {
    auto& x = *static_cast<TCtx*>(c);
    std::int32_t* prof = x.self->FProfile.data() + static_cast<std::size_t>(code) * x.width * kClustalLanes;
    if (!(x.self->FProfileCodes & (1u << code))) {
      const std::int32_t* row = x.self->FMat[code];
      for (int k = 0; k < kClustalLanes; ++k) {
        const std::uint8_t* codes = k < x.count ? x.b[k]->data() : nullptr;
        for (int j = 1; j <= x.columns; ++j)
          prof[static_cast<std::size_t>(j) * kClustalLanes + static_cast<std::size_t>(k)] =
              codes && j <= x.lens[k] ? row[codes[j]] : 0;
      }
      x.self->FProfileCodes |= 1u << code;
    }
    return prof;
  };
  const TLaneSweep w{a.data(), n, columns, FLaneHH.data(), FLaneDD.data(), opens, FGH, lens};
  const std::function<void(int)> rowDone = [this, n, count](int row) { SweepSteps(row, n, count); };
  TClustalForward res[kClustalLanes];
  if (!SweepLanes(w, profile, &ctx, *FTerminated, rowDone, res)) return false;
  for (int k = 0; k < count; ++k) out[k] = res[k];
  SweepTail(n, count);
  return true;
#else
  (void)a, (void)n, (void)b, (void)m, (void)count, (void)out;
  return false;
#endif
}

// Gives the best score and end cell of a against count sequences, in vector lanes when there are
// at least two and the processor has AVX2. terminated is kept by address, so it has to live
// through the call. False means cancelled, and out must not be used then.
bool TClustalPairAligner::ForwardSweeps(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m,
                                        int count, const std::function<bool()>& terminated, TClustalForward* out,
                                        bool vector) {
  FTerminated = &terminated;
  FCancelled = false;
  FS1 = &a;
  if (count > 1 && vector && ClustalVectorSweeps()) return ForwardVector(a, n, b, m, count, out);
  for (int k = 0; k < count; ++k) {
    FS2 = b[k];
    SetPenalties(n, m[k]);
    Forward(n, m[k]);
    if (FCancelled) return false;
    out[k] = TClustalForward{FMaxScore, FSe1, FSe2};
  }
  return true;
}

bool TClustalPairAligner::BackwardVector(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m,
                                         int count, const TClustalForward* forward, TClustalStart* out) {
#ifdef ORVA_CLUSTAL_X86
  const auto lanes = static_cast<std::size_t>(kClustalLanes);
  const auto width = static_cast<std::size_t>(FMaxLength) + 2;
  if (FLaneCodes.empty()) FLaneCodes.assign(width * lanes, 0);
  if (FLaneHH.empty()) {
    FLaneHH.assign(width * lanes, 0);
    FLaneDD.assign(width * lanes, 0);
  }
  int e1[kClustalLanes] = {}, e2[kClustalLanes] = {}, mx[kClustalLanes] = {}, opens[kClustalLanes] = {};
  int rows = 0, columns = 0;
  for (int k = 0; k < count; ++k) {
    e1[k] = forward[k].End1;
    e2[k] = forward[k].End2;
    mx[k] = forward[k].MaxScore;
    rows = std::max(rows, e1[k]);
    columns = std::max(columns, e2[k]);
    SetPenalties(n, m[k]);
    opens[k] = FG;
  }
  // Codes are stored backwards from the end cell: with e2 = 5 the steps 0 to 4 read positions 5 to
  // 1. Past that a 0 keeps the gather index inside the matrix, and BackLanes masks those cells.
  for (int k = 0; k < kClustalLanes; ++k) {
    const std::uint8_t* codes = k < count ? b[k]->data() : nullptr;
    for (int s = 0; s < columns; ++s)
      FLaneCodes[static_cast<std::size_t>(s) * lanes + static_cast<std::size_t>(k)] =
          codes && s < e2[k] ? codes[e2[k] - s] : 0;
  }
  const TLaneBack w{a.data(), &FMat[0][0], FLaneCodes.data(), FLaneHH.data(), FLaneDD.data(), rows, columns,
                    e1, e2, mx, opens, FGH};
  // The lanes have different row counts here, so progress is paced by each lane's own e1, unlike
  // the forward sweep with its common rows.
  const std::function<void(int, unsigned)> rowDone = [this, &e1](int t, unsigned started) {
    for (int k = 0; k < kClustalLanes; ++k)
      if ((started >> k) & 1u) SweepSteps(t + 1, e1[k], 1);
  };
  int sb1[kClustalLanes], sb2[kClustalLanes];
  if (!BackLanes(w, *FTerminated, rowDone, sb1, sb2)) return false;
  for (int k = 0; k < count; ++k) {
    out[k] = TClustalStart{sb1[k], sb2[k]};
    SweepTail(e1[k], 1);
  }
  return true;
#else
  (void)a, (void)n, (void)b, (void)m, (void)count, (void)forward, (void)out;
  return false;
#endif
}

// forward must come from ForwardSweeps on the same sequences: its score tells the sweep when to
// stop and its end cell where to begin. A best score of 0 comes with end cell 0, 0; no row runs
// then and the start stays 1, 1, which FinishPair reads as an empty alignment.
bool TClustalPairAligner::BackwardSweeps(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m,
                                         int count, const TClustalForward* forward,
                                         const std::function<bool()>& terminated, TClustalStart* out, bool vector) {
  FTerminated = &terminated;
  FCancelled = false;
  FS1 = &a;
  if (count > 1 && vector && ClustalVectorSweeps()) return BackwardVector(a, n, b, m, count, forward, out);
  for (int k = 0; k < count; ++k) {
    FS2 = b[k];
    SetPenalties(n, m[k]);
    FMaxScore = forward[k].MaxScore;
    FSe1 = forward[k].End1;
    FSe2 = forward[k].End2;
    Backward();
    if (FCancelled) return false;
    out[k] = TClustalStart{FSb1, FSb2};
  }
  return true;
}

// Works out the first split of Diff for several pairs at once, the largest single step since it
// covers the full segment. A split left at its default makes FinishPair run Diff from the top, so
// skipping the work here affects speed and not the result.
bool TClustalPairAligner::FirstSplits(const TClustalRow& a, int n, const TClustalRow* const* b, const int* m, int count,
                                      const TClustalForward* forward, const TClustalStart* start,
                                      const std::function<bool()>& terminated, TClustalSplit* out, bool vector) {
  for (int k = 0; k < count; ++k) out[k] = TClustalSplit{};
  if (count < 2 || !vector || !ClustalVectorSweeps()) return true;
  if (terminated()) return false;
#ifdef ORVA_CLUSTAL_X86
  const auto lanes = static_cast<std::size_t>(kClustalLanes);
  const auto width = static_cast<std::size_t>(FMaxLength) + 2;
  if (FLaneRR.empty()) {
    FLaneRR.assign(width * lanes, 0);
    FLaneSS.assign(width * lanes, 0);
    FLaneCodes2.assign(width * lanes, 0);
  }
  if (FLaneHH.empty()) {
    FLaneHH.assign(width * lanes, 0);
    FLaneDD.assign(width * lanes, 0);
  }
  if (FLaneCodes.empty()) FLaneCodes.assign(width * lanes, 0);
  // The top call of each pair: segment (A, B, M, N); lanes with a base case stay portable.
  int A[kClustalLanes] = {}, B[kClustalLanes] = {}, M[kClustalLanes] = {}, N[kClustalLanes] = {};
  int half[kClustalLanes] = {}, rest[kClustalLanes] = {}, back[kClustalLanes] = {}, opens[kClustalLanes] = {};
  int maxHalf = 0, maxRest = 0, maxCols = 0, used = 0;
  for (int k = 0; k < count; ++k) {
    // The segment's residues are A + 1 to A + M: a start of 11 and an end of 30 give A = 10 and M
    // = 20, with 10 rows for each half. back is one past the last row, so step r of the reverse
    // half reads back - r.
    A[k] = start[k].Start1 - 1;
    B[k] = start[k].Start2 - 1;
    M[k] = forward[k].End1 - start[k].Start1 + 1;
    N[k] = forward[k].End2 - start[k].Start2 + 1;
    SetPenalties(n, m[k]);
    opens[k] = FG;
    // These are Diff's base cases, which write the script directly and have no split.
    if (M[k] <= 1 || N[k] <= 0) continue;
    ++used;
    half[k] = M[k] / 2;
    rest[k] = M[k] - half[k];
    back[k] = A[k] + M[k] + 1;
    maxHalf = std::max(maxHalf, half[k]);
    maxRest = std::max(maxRest, rest[k]);
    maxCols = std::max(maxCols, N[k]);
  }
  if (used < 2) return true;
  for (int k = 0; k < kClustalLanes; ++k) {
    const bool on = k < count && half[k] > 0;
    const std::uint8_t* codes = on ? b[k]->data() : nullptr;
    for (int q = 1; q <= maxCols; ++q) {
      const auto at = static_cast<std::size_t>(q) * lanes + static_cast<std::size_t>(k);
      FLaneCodes[at] = on && q <= N[k] ? codes[B[k] + q] : 0;
      // The second half is swept from the far end, so its columns are reversed: step 1 reads
      // residue B + N.
      FLaneCodes2[at] = on && q <= N[k] ? codes[B[k] + N[k] + 1 - q] : 0;
    }
  }
  const std::int32_t* mat = &FMat[0][0];
  HalfPass(TLaneHalf{a.data(), mat, FLaneCodes.data(), FLaneHH.data(), FLaneDD.data(), A, 1, half, maxHalf, maxCols,
                     opens, FGH});
  HalfPass(TLaneHalf{a.data(), mat, FLaneCodes2.data(), FLaneRR.data(), FLaneSS.data(), back, -1, rest, maxRest,
                     maxCols, opens, FGH});
  for (int k = 0; k < count; ++k) {
    if (half[k] == 0) continue;
    const int cols = N[k], g = opens[k];
    auto cell = [&](const std::vector<std::int32_t>& v, int q) {
      return v[static_cast<std::size_t>(q) * lanes + static_cast<std::size_t>(k)];
    };
    // Forward values by column j, backward ones by j = cols - q; D(0) is H(0), S(cols) is R(cols).
    auto HHj = [&](int j) { return cell(FLaneHH, j); };
    auto DDj = [&](int j) { return j == 0 ? cell(FLaneHH, 0) : cell(FLaneDD, j); };
    auto RRj = [&](int j) { return cell(FLaneRR, cols - j); };
    auto SSj = [&](int j) { return j == cols ? cell(FLaneRR, 0) : cell(FLaneSS, cols - j); };
    // The choice must follow the end of Diff cell for cell, including the tie rule and the
    // direction of both scans. Otherwise ties could take another path and change the identities
    // counted.
    int midh = HHj(0) + RRj(0), midj = 0, type = 1;
    for (int j = 0; j <= cols; ++j) {
      const int hh = HHj(j) + RRj(j);
      if (hh > midh || (hh == midh && HHj(j) != DDj(j) && RRj(j) == SSj(j))) {
        midh = hh;
        midj = j;
      }
    }
    for (int j = cols; j >= 0; --j) {
      const int hh = DDj(j) + SSj(j) + g;
      if (hh > midh) {
        midh = hh;
        midj = j;
        type = 2;
      }
    }
    out[k] = TClustalSplit{true, half[k], midj, type};
  }
  return true;
#else
  (void)a, (void)n, (void)b, (void)m, (void)forward, (void)start;
  return true;
#endif
}

// Sweeps from the end cell towards the origin, without the cut at 0, until the score reaches
// FMaxScore; the cell where that happens is the start. It expects the pair's rows, penalties,
// FMaxScore, FSe1 and FSe2 to be set, and overwrites FHH and FDD.
void TClustalPairAligner::Backward() {
  const TClustalRow& s1 = *FS1;
  const TClustalRow& s2 = *FS2;
  int cost = 0;
  FSb1 = FSb2 = 1;
  int* HH = FHH.data();
  int* DD = FDD.data();
  for (int j = FSe2; j > 0; --j) HH[j] = DD[j] = -1;
  const int gOpenExt = FG + FGH;
  const int rows = FSe1;
  for (int i = FSe1; i > 0; --i) {
    int hh = -1, f = -1;
    int p = i == FSe1 ? 0 : -1;
    const std::int32_t* row = FMat[s1[static_cast<std::size_t>(i)]];
    for (int j = FSe2; j > 0; --j) {
      f -= FGH;
      int t = hh - gOpenExt;
      if (f < t) f = t;
      DD[j] -= FGH;
      t = HH[j] - gOpenExt;
      if (DD[j] < t) DD[j] = t;
      hh = p + row[s2[static_cast<std::size_t>(j)]];
      if (hh < f) hh = f;
      if (hh < DD[j]) hh = DD[j];
      p = HH[j];
      HH[j] = hh;
      if (hh > cost) {
        cost = hh;
        FSb1 = i;
        FSb2 = j;
        if (cost >= FMaxScore) break;
      }
    }
    SweepSteps(rows - i + 1, rows, 1);
    // Checked before the stop request, so a sweep that has already found its start does not count
    // as cancelled.
    if (cost >= FMaxScore) break;
    if ((*FTerminated)()) {
      FCancelled = true;
      break;
    }
  }
  if (!FCancelled) SweepTail(rows, 1);
}

// In the script a 0 is a matched pair, v > 0 means v residues of the second row against a gap, and
// v < 0 means -v residues of the first. After a deletion the insertion is slipped in before it, so
// that Del can still extend the deletion: -2 and then Add(3) becomes 3, -2, and Del(1) makes it 3,
// -3.
void TClustalPairAligner::Add(int v) {
  if (FLastPrint < 0) {
    FDispl[static_cast<std::size_t>(FPrintPtr - 1)] = v;
    FDispl[static_cast<std::size_t>(FPrintPtr++)] = FLastPrint;
  } else {
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr++)] = v;
  }
}

void TClustalPairAligner::Del(int k) {
  if (FLastPrint < 0)
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr - 1)] -= k;
  else
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr++)] = -k;
}

namespace {

// One cell of Diff's sweeps: S the diagonal neighbour (becomes UpH for the next cell), HH the
// left one (becomes this cell's value), F the gap along the row, UpH and UpE the column values of
// the row before; E gets this cell's gap along the column.
[[gnu::always_inline]] inline void SweepCell(int& s, int& hh, int& f, int upH, int upE, int score, int gh,
                                             int gOpenExt, int& e) {
  hh -= gOpenExt;
  f -= gh;
  if (hh > f) f = hh;
  int h = upH - gOpenExt;
  e = upE - gh;
  if (h > e) e = h;
  h = s + score;
  if (f > h) h = f;
  if (e > h) h = e;
  s = upH;
  hh = h;
}

}  // namespace

// Aligns the M residues after A with the N residues after B globally, as Myers and Miller do, and
// appends the script. tb and te are the opening penalties of gaps touching the top and bottom
// edge. It sweeps down to the middle row and up to it, picks the column with the best sum, and
// solves the two parts in order, so the script grows from left to right.
int TClustalPairAligner::Diff(int A, int B, int M, int N, int tb, int te, int depth) {
  // One progress unit when a call at the stepping depth returns.
  struct TStepOnReturn {
    TClustalProgress* p;
    ~TStepOnReturn() {
      if (p) p->PairwiseStep();
    }
  } stepOnReturn{depth == FDiffDepth ? FProgress : nullptr};
  // After a cancel the whole recursion returns at once and leaves the script incomplete, so
  // callers must look at FCancelled and not at the score.
  if (FCancelled || (*FTerminated)()) {
    FCancelled = true;
    return 0;
  }
  const int gh = FGH, g = FG;
  auto tbgap = [gh](int k, int t) { return k <= 0 ? 0 : t + gh * k; };
  if (N <= 0) {
    if (M > 0) Del(M);
    return -tbgap(M, tb);
  }
  if (M <= 1) {
    if (M <= 0) {
      Add(N);
      return -tbgap(N, tb);
    }
    // One residue against N. The two starting values delete it, before or after inserting the N,
    // which midj = 0 stands for; the loop tries a match with each column instead. For N = 4 and
    // midj = 3 the script gets 2, 0, 1.
    int midh = -(tb + gh) - tbgap(N, te);
    int hh = -(te + gh) - tbgap(N, tb);
    if (hh > midh) midh = hh;
    int midj = 0;
    for (int j = 1; j <= N; ++j) {
      hh = Score(1, j, A, B) - tbgap(N - j, te) - tbgap(j - 1, tb);
      if (hh > midh) {
        midh = hh;
        midj = j;
      }
    }
    if (midj == 0) {
      Del(1);
      Add(N);
    } else {
      if (midj > 1) Add(midj - 1);
      FDispl[static_cast<std::size_t>(FPrintPtr++)] = FLastPrint = 0;
      if (midj < N) Add(N - midj);
    }
    return midh;
  }
  int* HH = FHH.data();
  int* DD = FDD.data();
  int* RR = FRR.data();
  int* SS = FSS.data();
  const int midi = M / 2;
  const int gOpenExt = g + gh;
  const std::uint8_t* const s1 = FS1->data() + A;
  HH[0] = 0;
  int t = -tb;
  for (int j = 1; j <= N; ++j) {
    HH[j] = t = t - gh;
    DD[j] = t - g;
  }
  // Rows in pairs, the second one column behind the first: the two rows' chains through the
  // left neighbour are independent, so they overlap. The first row hands its values to the second
  // in registers; the second writes the pair's result, which is what the plain row by row order
  // leaves in the arrays.
  t = -tb;
  int i = 1;
  for (; i + 1 <= midi; i += 2) {
    // sa and sb are the diagonal neighbours for column 1, so HH[0] is read before the new border
    // value goes in. sb thus gets the border of row i, not that of the row above it.
    int sa = HH[0], ha, fa;
    HH[0] = ha = t = t - gh;
    fa = t - g;
    int sb = HH[0], hb, fb;
    HH[0] = hb = t = t - gh;
    fb = t - g;
    const std::int32_t* rowA = FMat[s1[i]];
    const std::int32_t* rowB = FMat[s1[i + 1]];
    const std::uint8_t* s2 = FS2->data() + B;
    int ea, eb;
    SweepCell(sa, ha, fa, HH[1], DD[1], rowA[s2[1]], gh, gOpenExt, ea);
    for (int j = 2; j <= N; ++j) {
      // The second row first, on the first row's values of the column before.
      SweepCell(sb, hb, fb, ha, ea, rowB[s2[j - 1]], gh, gOpenExt, eb);
      HH[j - 1] = hb;
      DD[j - 1] = eb;
      SweepCell(sa, ha, fa, HH[j], DD[j], rowA[s2[j]], gh, gOpenExt, ea);
    }
    // The second row runs one column behind, so its last column is still open after the loop. N is
    // at least 1 here; with N = 1 the loop does not run and this cell is column 1.
    SweepCell(sb, hb, fb, ha, ea, rowB[s2[N]], gh, gOpenExt, eb);
    HH[N] = hb;
    DD[N] = eb;
  }
  for (; i <= midi; ++i) {
    int s = HH[0], hh, f;
    HH[0] = hh = t = t - gh;
    f = t - g;
    const std::int32_t* row = FMat[s1[i]];
    const std::uint8_t* s2 = FS2->data() + B;
    for (int j = 1; j <= N; ++j) {
      int e;
      SweepCell(s, hh, f, HH[j], DD[j], row[s2[j]], gh, gOpenExt, e);
      HH[j] = hh;
      DD[j] = e;
    }
  }
  // The sweeps fill DD from column 1 on. In column 0 the path is a pure deletion, so its gap value
  // equals HH[0]; SS[N] gets RR[N] below for the same reason.
  DD[0] = HH[0];
  RR[N] = 0;
  t = -te;
  for (int j = N - 1; j >= 0; --j) {
    RR[j] = t = t - gh;
    SS[j] = t - g;
  }
  // The same backwards, the second row one column behind (to the right of) the first.
  t = -te;
  // The lower half covers residues M down to midi + 1. Row i scores residue i + 1, and the shifted
  // s2 likewise makes s2[j] the residue j + 1 of the segment.
  i = M - 1;
  for (; i - 1 >= midi; i -= 2) {
    int sa = RR[N], ha, fa;
    RR[N] = ha = t = t - gh;
    fa = t - g;
    int sb = RR[N], hb, fb;
    RR[N] = hb = t = t - gh;
    fb = t - g;
    const std::int32_t* rowA = FMat[s1[i + 1]];
    const std::int32_t* rowB = FMat[s1[i]];
    const std::uint8_t* s2 = FS2->data() + B + 1;
    int ea, eb;
    SweepCell(sa, ha, fa, RR[N - 1], SS[N - 1], rowA[s2[N - 1]], gh, gOpenExt, ea);
    for (int j = N - 2; j >= 0; --j) {
      SweepCell(sb, hb, fb, ha, ea, rowB[s2[j + 1]], gh, gOpenExt, eb);
      RR[j + 1] = hb;
      SS[j + 1] = eb;
      SweepCell(sa, ha, fa, RR[j], SS[j], rowA[s2[j]], gh, gOpenExt, ea);
    }
    SweepCell(sb, hb, fb, ha, ea, rowB[s2[0]], gh, gOpenExt, eb);
    RR[0] = hb;
    SS[0] = eb;
  }
  for (; i >= midi; --i) {
    int s = RR[N], hh, f;
    RR[N] = hh = t = t - gh;
    f = t - g;
    const std::int32_t* row = FMat[s1[i + 1]];
    const std::uint8_t* s2 = FS2->data() + B + 1;
    for (int j = N - 1; j >= 0; --j) {
      int e;
      SweepCell(s, hh, f, RR[j], SS[j], row[s2[j]], gh, gOpenExt, e);
      RR[j] = hh;
      SS[j] = e;
    }
  }
  SS[N] = RR[N];
  int midh = HH[0] + RR[0];
  int midj = 0;
  int type = 1;
  // Joins the halves where no deletion runs across the middle. A tie moves midj when the upper
  // value is not a gap value while the lower one is.
  for (int j = 0; j <= N; ++j) {
    const int hh = HH[j] + RR[j];
    if (hh > midh || (hh == midh && HH[j] != DD[j] && RR[j] == SS[j])) {
      midh = hh;
      midj = j;
    }
  }
  for (int j = N; j >= 0; --j) {
    // Here a deletion crosses the middle. Both halves have charged its opening, so one g is given
    // back: with g = 300, DD = -350 and SS = -320 the sum is -370.
    const int hh = DD[j] + SS[j] + g;
    if (hh > midh) {
      midh = hh;
      midj = j;
      type = 2;
    }
  }
  // The recursive calls overwrite the four arrays, so the split is settled before them. In type 2
  // the residues midi and midi + 1 lie in the gap: Del(2) writes them, and the inner edges get
  // opening 0 because that gap is already paid for.
  if (type == 1) {
    Diff(A, B, midi, midj, tb, g, depth + 1);
    Diff(A + midi, B + midj, M - midi, N - midj, g, te, depth + 1);
  } else {
    Diff(A, B, midi - 1, midj, tb, 0, depth + 1);
    Del(2);
    Diff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, te, depth + 1);
  }
  return midh;
}

// Replays the script from the start cell. Of the pairs marked 0 those with equal codes count,
// except gaps from the input, which can be paired like residues but are no identity.
int TClustalPairAligner::TraceIdentities(int sb1, int sb2) const {
  int i1 = sb1, i2 = sb2, count = 0;
  const int toDo = FPrintPtr - 1;
  for (int i = 1; i <= toDo; ++i) {
    const int op = FDispl[static_cast<std::size_t>(i)];
    if (op == 0) {
      const int r1 = (*FS1)[static_cast<std::size_t>(i1)], r2 = (*FS2)[static_cast<std::size_t>(i2)];
      if (r1 != kClustalGap && r1 != kClustalInputGap && r2 != kClustalGap && r2 != kClustalInputGap && r1 == r2)
        ++count;
      ++i1;
      ++i2;
    } else if (op > 0) {
      i2 += op;
    } else {
      i1 -= op;
    }
  }
  return count;
}

bool TClustalPairAligner::PercentIdentity(const TClustalRow& a, int n, const TClustalRow& b, int m,
                                          const std::function<bool()>& terminated, double& percent) {
  const TClustalRow* rows[1] = {&b};
  TClustalForward forward;
  if (!ForwardSweeps(a, n, rows, &m, 1, terminated, &forward, false)) return false;
  return FinishPair(a, n, b, m, forward, nullptr, terminated, percent);
}

// Finds the start unless it is given, rebuilds the path and sets percent to the identities over
// the shorter count of non-gap residues: 45 identities with 60 and 90 residues give 75. With a
// best score of 0, M and N come out as 0, the script stays empty and percent is 0. percent is
// written only when the pair completes.
bool TClustalPairAligner::FinishPair(const TClustalRow& a, int n, const TClustalRow& b, int m,
                                     const TClustalForward& forward, const TClustalStart* start,
                                     const std::function<bool()>& terminated, double& percent,
                                     const TClustalSplit* split) {
  FS1 = &a;
  FS2 = &b;
  FTerminated = &terminated;
  FCancelled = false;
  int len1 = 0, len2 = 0;
  for (int i = 1; i <= n; ++i)
    if (a[static_cast<std::size_t>(i)] != kClustalGap && a[static_cast<std::size_t>(i)] != kClustalInputGap) ++len1;
  for (int i = 1; i <= m; ++i)
    if (b[static_cast<std::size_t>(i)] != kClustalGap && b[static_cast<std::size_t>(i)] != kClustalInputGap) ++len2;
  SetPenalties(n, m);
  FMaxScore = forward.MaxScore;
  FSe1 = forward.End1;
  FSe2 = forward.End2;
  if (start) {
    FSb1 = start->Start1;
    FSb2 = start->Start2;
  } else {
    Backward();
    if (FCancelled) return false;
  }
  // Script entries start at index 1, and a last entry of 0 tells Add and Del that there is no
  // deletion to extend.
  FLastPrint = 0;
  FPrintPtr = 1;
  const int A = FSb1 - 1, B = FSb2 - 1, M = FSe1 - FSb1 + 1, N = FSe2 - FSb2 + 1;
  if (split && split->Valid) {
    // The top call's halves, as Diff recurses after its split.
    const int midi = split->Mid1, midj = split->Mid2;
    // Depth 1 makes the halves report progress as if the top call had made them. When the stepping
    // depth is 0, the step of that missing top call is made up for below.
    if (split->Type == 1) {
      Diff(A, B, midi, midj, 0, FG, 1);
      Diff(A + midi, B + midj, M - midi, N - midj, FG, 0, 1);
    } else {
      Diff(A, B, midi - 1, midj, 0, 0, 1);
      Del(2);
      Diff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, 0, 1);
    }
    if (FProgress && FDiffDepth == 0) FProgress->PairwiseStep();
  } else {
    Diff(A, B, M, N, 0, 0, 0);
  }
  if (FCancelled) return false;
  const int ids = TraceIdentities(FSb1, FSb2);
  // Single precision, as ClustalW 2.1 keeps the score: the guide tree's ties fall on these values.
  percent = (len1 == 0 || len2 == 0) ? 0.0
                                     : static_cast<double>(static_cast<float>(100 * ids) / static_cast<float>(std::min(len1, len2)));
  return true;
}

// 75 percent identity gives 0.25, and 0 percent gives 1, the distance also used for empty rows.
double ClustalDistance(double percent) {
  return static_cast<double>((100.0f - static_cast<float>(percent)) / 100.0f);
}

// The steps planned for a run. From ten sequences on, a pair has three: two sweeps and the top
// call of Diff. Below that it has s for each sweep and p2, the greatest power of two up to s, for
// the calls of Diff at one depth. Four sequences make 6 pairs, s = 13 and p2 = 8, so 6 x 34 = 204.
int ClustalPairwiseBarMax(int n) {
  if (n < 2) return 0;
  const int pairs = n * (n - 1) / 2;
  if (n >= 10) return 3 * pairs;
  const int s = 80 / pairs;
  int p2 = 1;
  while (p2 * 2 <= s) p2 *= 2;
  return (2 * s + p2) * n * (n - 1) / 2;
}

int ClustalMultipleStepUnit(int n) { return n - 1 > 15 ? 1 : (n > 1 ? 15 / (n - 1) : 1); }

// Sixteen times the n - 1 steps times their unit, which must agree with ClustalMultipleStepUnit: 4
// sequences give 16 x 3 x 5 = 240, and 20 sequences give 16 x 19 = 304.
int ClustalMultipleBarMax(int n) {
  if (n < 2) return 0;
  return n - 1 > 15 ? 16 * (n - 1) : 16 * (n - 1) * (15 / (n - 1));
}

// Fills run.D outside the diagonal. Returns 1 when done, 0 when cancelled and -1 when the matrix
// cannot be built, and raises when a worker threw. A pair's result does not depend on which worker
// takes its block, so the number of workers does not change the distances.
int ClustalPairwiseDistances(TClustalRun& run, int workers, bool vector) {
  const int n = run.NumSeqs();
  TClustalPairScores scores;
  if (!MakeClustalPairScores(run.Settings, scores)) return -1;
  int maxLen = 0;
  for (int l : run.Lengths) maxLen = std::max(maxLen, l);
  // Work in row-major order: row i against the next kClustalLanes sequences after it, one block
  // at a time; a worker takes the next block. Each pair writes only its own two cells.
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; j += kClustalLanes) blocks.emplace_back(i, j);
  const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  // The progress unit per sweep and the depth of the divide and conquer that steps.
  int unit = 1, depth = 0;
  if (n < 10 && pairs > 0) {
    // unit is the s of ClustalPairwiseBarMax and 2^depth its p2: a unit of 13 gives depth 3, where
    // Diff can make up to 8 calls.
    unit = std::max(1, static_cast<int>(80 / pairs));
    while ((2 << depth) <= unit) ++depth;
  }
  auto work = [&] {
    try {
      TClustalPairAligner aligner(scores, run.Settings, maxLen);
      aligner.SetProgress(run.Progress, unit, depth);
      // Joins the shared stop flag to the run's own, so a failure in one worker also interrupts
      // the sweeps of the others.
      std::function<bool()> terminated = [&] { return stop.load(std::memory_order_relaxed) || run.Terminated(); };
      for (;;) {
        const std::size_t k = next.fetch_add(1);
        if (k >= blocks.size() || stop.load()) return;
        const int i = blocks[k].first;
        const auto ui = static_cast<std::size_t>(i);
        const int li = run.Lengths[ui];
        // Empty rows are at distance 1 from everything; the others share the sweep.
        const TClustalRow* rows[kClustalLanes];
        int lens[kClustalLanes], index[kClustalLanes], count = 0;
        for (int j = blocks[k].second; j < std::min(n, blocks[k].second + kClustalLanes); ++j) {
          const auto uj = static_cast<std::size_t>(j);
          if (li == 0 || run.Lengths[uj] == 0) {
            run.D[ui][uj] = run.D[uj][ui] = 1.0;
            continue;
          }
          // index remembers which sequence a lane holds, since skipped empty rows put lanes and
          // sequence numbers out of step.
          rows[count] = &run.Seqs[uj];
          lens[count] = run.Lengths[uj];
          index[count++] = j;
        }
        if (count == 0) continue;
        TClustalForward forward[kClustalLanes];
        if (!aligner.ForwardSweeps(run.Seqs[ui], li, rows, lens, count, terminated, forward, vector)) {
          stop = true;
          return;
        }
        TClustalStart start[kClustalLanes];
        if (!aligner.BackwardSweeps(run.Seqs[ui], li, rows, lens, count, forward, terminated, start, vector)) {
          stop = true;
          return;
        }
        TClustalSplit split[kClustalLanes];
        if (!aligner.FirstSplits(run.Seqs[ui], li, rows, lens, count, forward, start, terminated, split, vector)) {
          stop = true;
          return;
        }
        for (int c = 0; c < count; ++c) {
          double p = 0;
          if (!aligner.FinishPair(run.Seqs[ui], li, *rows[c], lens[c], forward[c], &start[c], terminated, p,
                                  &split[c])) {
            stop = true;
            return;
          }
          const auto uj = static_cast<std::size_t>(index[c]);
          run.D[ui][uj] = run.D[uj][ui] = ClustalDistance(p);
        }
        if (run.Terminated()) {
          stop = true;
          return;
        }
      }
    } catch (...) {
      // An exception leaving a thread would end the program, so it becomes a flag that is raised
      // as an error once the threads are joined.
      failed = true;
      stop = true;
    }
  };
  const auto most = std::max<long long>(1, static_cast<long long>(blocks.size()));
  const int count = static_cast<int>(std::clamp<long long>(workers, 1, most));
  if (count == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(count));
    for (int w = 0; w < count; ++w) pool.emplace_back(work);
    for (auto& t : pool) t.join();
  }
  // Tested first because a failure also sets stop and would otherwise pass for a cancel.
  if (failed) throw EOrvaError("The pairwise alignment stage failed.");
  if (stop || run.Terminated()) return 0;
  // Empty rows and backward sweeps that stop early report fewer steps than planned, so the bar is
  // moved to its end here.
  if (run.Progress) run.Progress->PairwisePos.store(run.Progress->PairwiseMax.load());
  return 1;
}

}  // namespace orva
