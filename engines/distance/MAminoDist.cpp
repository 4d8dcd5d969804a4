/*
 * Estimates the distance between two amino-acid sequences, one pair at a time. DoComputeDistances
 * has CountPair reduce the two rows to the numbers of shared and differing sites, plus a 20 x 20
 * residue table for the models that need one; RunModel then turns these into a distance and, for
 * some models, a variance. The JTT and Dayhoff models search for the most likely time with
 * EstimateEmpiricalDistance. Counts and results pass through members (PairL, PairD, CurD, CurV),
 * so one object must not work on two pairs at once.
 */
#include "engines/distance/MAminoDist.h"

#include <algorithm>
#include <cmath>

#include "core/MErrorMessages.h"
#include "core/MRandom.h"
#include "engines/distance/MNucDist.h"

namespace orva {

namespace {

// Smallest time the search may return; multiplied by kPamUnit it is also the convergence
// tolerance, 0.000001 PAM.
constexpr double kLowerT = 0.0001;   // PAM
constexpr double kPamUnit = 0.01;    // substitutions per site of one PAM
constexpr int kMaxPasses = 100;
constexpr int kPoissonCode = 4516, kPoissonGammaCode = 4503, kEqualInputCode = 4522;

bool Finite(double x) { return std::isfinite(x); }

}  // namespace

namespace {

// The estimation, compiled once for processors with AVX2 and FMA and once without; the loop over
// cells is what vectorises.
__attribute__((always_inline)) inline TAminoEstimate EstimateLoop(const TAminoModelTables& Model,
                                                                  const double (&N)[20][20], double Shape) {
  // The cells that hold pairs (a <= b: f is symmetric, so N[a][b] and N[b][a] go together),
  // with their products U[k][a] U[k][b] stored by k, so that the loop over cells vectorises.
  constexpr int kMaxCells = 210;
  // Pairs a <= b of 20 residues number 20 * 21 / 2 = 210, so the arrays hold even a full table.
  alignas(64) double coef[20][kMaxCells];
  alignas(64) double weight[kMaxCells];
  int count = 0;
  for (int a = 0; a < 20; ++a)
    for (int b = a; b < 20; ++b) {
      // The diagonal is taken once, the rest from both sides: N[0][1] = 3 and N[1][0] = 2 give one
      // cell of weight 5.
      const double n = a == b ? N[a][a] : N[a][b] + N[b][a];
      // Written as a negation so that a NaN count is dropped too. If no cell remains, the first
      // pass ends with "undefined likelihood".
      if (!(n > 0)) continue;
      weight[count] = n;
      for (int k = 0; k < 20; ++k) coef[k][count] = Model.U[k][a] * Model.U[k][b];
      ++count;
    }
  const bool gamma = Shape > 0;
  const auto& lam = Model.Lambda;
  TAminoEstimate r;
  // The search starts at 10 PAM. The step of 5 serves only passes where Newton's method cannot be
  // used.
  double t = 10, tPrev = 10, step = 5;
  alignas(64) double f[kMaxCells], f1[kMaxCells], f2[kMaxCells];
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    r.Passes = pass;
    // The 20 exponentials (or gamma factors) of this t, with the factors of f' and f''.
    std::array<double, 20> e0{}, e1{}, e2{};
    for (int k = 0; k < 20; ++k) {
      const double l = lam[static_cast<std::size_t>(k)];
      if (gamma) {
        // Averaging exp(l * t * rate) over gamma-distributed rates of mean 1 gives x to the power
        // -Shape; e1 and e2 are its first and second derivatives in t. With l = -0.01, t = 10 and
        // Shape = 1, x is 1.1 and e0 about 0.909, against 0.905 without gamma.
        const double x = 1.0 - l * t / Shape;
        e0[k] = std::pow(x, -Shape);
        e1[k] = e0[k] * l / x;
        e2[k] = e0[k] * l * l * (1.0 / Shape + 1.0) / (x * x);
      } else {
        e0[k] = std::exp(l * t);
        e1[k] = e0[k] * l;
        e2[k] = e1[k] * l;
      }
    }
    for (int c = 0; c < count; ++c) f[c] = f1[c] = f2[c] = 0;
    for (int k = 0; k < 20; ++k) {
      const double x0 = e0[k], x1 = e1[k], x2 = e2[k];
      const double* ck = coef[k];
      for (int c = 0; c < count; ++c) {
        f[c] += ck[c] * x0;
        f1[c] += ck[c] * x1;
        f2[c] += ck[c] * x2;
      }
    }
    // Cells with f <= 0 are left out (weight 0); the per-cell terms vectorise, the sums stay in
    // cell order.
    int good = 0;
    for (int c = 0; c < count; ++c) {
      // A cell with f <= 0 has no logarithm. Dividing by 1 and weighting by 0 removes it without a
      // branch or a division by zero.
      const bool ok = f[c] > 0;
      good += ok;
      const double fc = ok ? f[c] : 1.0, wc = ok ? weight[c] : 0.0;
      const double q = f1[c] / fc;
      // From here f1 and f2 no longer hold derivatives of f but the cell's share of the first and
      // second derivative of the log likelihood, n * ln f.
      f1[c] = wc * q;
      f2[c] = wc * (f2[c] / fc - q * q);
    }
    const bool bad = good < count;
    double g1 = 0, g2 = 0;
    for (int c = 0; c < count; ++c) {
      g1 += f1[c];
      g2 += f2[c];
    }
    if (good == 0) {
      r.Why = "undefined likelihood";
      return r;
    }
    bool done = false;
    // With cells left out the sums are incomplete and cannot steer the search, so it turns back by
    // half the last step: a step of 5 becomes -2.5. Such a pass never counts as converged.
    if (bad) {
      step = -step / 2;
      t += step;
    } else if (g2 < 0) {
      // The curve bends downward here, so the Newton step leads towards a maximum.
      t -= g1 / g2;
      if (t > 10000) {
        r.Why = "diverged";
        return r;
      }
      // A maximum at the lower bound: the Newton step keeps pointing below it.
      done = std::abs(t - tPrev) < kLowerT * kPamUnit || (t < kLowerT && tPrev <= kLowerT);
    } else {
      // Where the curve does not bend downward a Newton step could lead to a minimum. The search
      // walks uphill instead, and reverses at half size when the slope opposes the step.
      if ((g1 > 0 && step < 0) || (g1 < 0 && step > 0)) step = -step / 2;
      // At the lower bound with the likelihood still falling (identical sequences, whose
      // likelihood is log-convex in t): the maximum is the bound.
      done = t <= kLowerT && g1 <= 0;
      t += step;
    }
    if (!Finite(t)) {
      r.Why = "undefined likelihood";
      return r;
    }
    // The clamp comes before tPrev is stored, so the next pass can recognise that it already stood
    // at the bound, and the returned T is not below it.
    if (t < kLowerT) t = kLowerT;
    tPrev = t;
    if (done) {
      r.T = t;
      r.Ok = true;
      return r;
    }
  }
  r.Why = "did not converge";
  return r;
}

// EstimateLoop is forced inline so that its body is compiled for these instructions. Call this
// only after the processor check in EstimateEmpiricalDistance.
__attribute__((target("avx2,fma"))) TAminoEstimate EstimateAvx2(const TAminoModelTables& Model, const double (&N)[20][20],
                                                                double Shape) {
  return EstimateLoop(Model, N, Shape);
}

TAminoEstimate EstimatePortable(const TAminoModelTables& Model, const double (&N)[20][20], double Shape) {
  return EstimateLoop(Model, N, Shape);
}

}  // namespace

// Shape 0 means no rate variation. The processor is queried once, on the first call, and the
// answer kept for later ones.
TAminoEstimate EstimateEmpiricalDistance(const TAminoModelTables& Model, const double (&N)[20][20], double Shape) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return (avx2 ? EstimateAvx2 : EstimatePortable)(Model, N, Shape);
}

std::unique_ptr<TSeqDistBase> TAminoDist::CreateCopy() const {
  auto copy = std::make_unique<TAminoDist>();
  copy->Assign(*this);
  return copy;
}

// The whole-matrix route always raises; callers must go through DoComputeDistances for each pair.
void TAminoDist::DoComputeDistancesSE(PDistanceMatrix&, bool) {
  RaiseErrorMessage(HC_Unexpected_Error, "Amino-acid distances are computed pair by pair.");
}

// Codes 0 to 19 are residues; a site counts only when both rows have one. Site weights, when
// present, multiply the count, so a differing site of weight 3 adds 3 to both L and d.
void TAminoDist::CountPair(const std::uint8_t* A, const std::uint8_t* B, bool Table, double (&N)[20][20]) {
  const int m = ScanLength;
  const std::int32_t* w = SiteFreq.empty() ? nullptr : SiteFreq.data();
  std::int64_t L = 0, d = 0;
  // Branch-free loops the compiler vectorises (many residues per instruction).
  if (!w) {
    for (int s = 0; s < m; ++s) {
      const int a = A[s], b = B[s];
      // Bitwise & on the 0/1 results avoids the short-circuit branch of &&, which would hinder
      // vectorising.
      const int valid = (a < 20) & (b < 20);
      L += valid;
      d += valid & (a != b);
    }
  } else {
    for (int s = 0; s < m; ++s) {
      const int a = A[s], b = B[s];
      const std::int64_t valid = (a < 20) & (b < 20);
      L += valid * w[s];
      d += (valid & (a != b)) * w[s];
    }
  }
  PairL = static_cast<double>(L);
  PairD = static_cast<double>(d);
  if (DistCorrection == gdTestRandom) {
    TestRandomCount.fill(0);
    for (int s = 0; s < m; ++s) {
      const int a = A[s], b = B[s];
      if (a < 20 && b < 20) {
        ++TestRandomCount[static_cast<std::size_t>(a)];
        ++TestRandomCount[static_cast<std::size_t>(b)];
      }
    }
  }
  // N and the residue counts are left untouched here; RunModel reads them only for the corrections
  // that DoComputeDistances asks a table for.
  if (!Table) return;
  // One pass over the two rows into a 21 x 21 table of codes (20 collects everything else).
  std::array<std::int64_t, 21 * 21> cell{};
  for (int s = 0; s < m; ++s) {
    const int a = std::min<int>(A[s], 20), b = std::min<int>(B[s], 20);
    cell[static_cast<std::size_t>(a * 21 + b)] += w ? std::max<std::int32_t>(w[s], 0) : 1;
  }
  ResidueCountA.fill(0);
  ResidueCountB.fill(0);
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) {
      const std::int64_t c = cell[static_cast<std::size_t>(a * 21 + b)];
      // N is reordered to the residue order of the model tables, while ResidueCountA and
      // ResidueCountB keep the order of the sequence codes. Do not index one with the other's
      // order.
      N[kAminoModelIndex[static_cast<std::size_t>(a)]][kAminoModelIndex[static_cast<std::size_t>(b)]] = static_cast<double>(c);
      ResidueCountA[static_cast<std::size_t>(a)] += c;
      ResidueCountB[static_cast<std::size_t>(b)] += c;
    }
}

void TAminoDist::DoComputeDistances(int I, int J) {
  const std::uint8_t* A = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* B = Seqs[static_cast<std::size_t>(J)];
  ScanLength = SiteFreq.empty() ? NoOfSites : SiteFreqCount;
  // Reset first, so that a pair that fails or has no model cannot show the previous pair's values.
  CurD = InvalidDistValue;
  CurV = InvalidDistValue;
  EmpiricalPasses = 0;
  const bool table = DistCorrection == gdEqualInput || DistCorrection == gdJones || DistCorrection == gdDayhoff;
  double N[20][20] = {};
  CountPair(A, B, table, N);
  // Answered before the check for empty overlap, because zero common sites is a proper result
  // here.
  if (DistComponent == gdCommonSites) {
    CurD = PairL;
    return;
  }
  // RunModel divides by PairL, so a pair without common sites must stop here.
  if (PairL < 1) {
    if (AbortOnInvalid)
      RaiseErrorMessage(HC_No_Common_Sites, "No common sites were found for the sequence pair (" + std::to_string(I + 1) +
                                                "," + std::to_string(J + 1) + ")." + kNoCommonSitesAdvice);
    return;
  }
  int code = 0;
  std::string msg;
  if (!RunModel(I, J, N, code, msg)) {
    CurD = InvalidDistValue;
    CurV = InvalidDistValue;
    if (AbortOnInvalid) RaiseErrorMessage(code, msg, true);
    return;
  }
  // A value the formulas could not form never stands as a distance.
  if (!Finite(CurD) || (IsValidDist(CurV) && !Finite(CurV))) {
    CurD = InvalidDistValue;
    CurV = InvalidDistValue;
    if (AbortOnInvalid)
      RaiseErrorMessage(HC_Unexpected_Error, "Some pairwise distances could not be estimated. For example, between sequences " +
                                                 std::to_string(I + 1) + " and " + std::to_string(J + 1) + ".", true);
  }
}

// Returns false with Code and Msg filled when the pair has no estimate; the caller then discards
// CurD and CurV. The tests on DistPack come first and override DistCorrection.
bool TAminoDist::RunModel(int I, int J, const double (&N)[20][20], int& Code, std::string& Msg) {
  const std::uint8_t* A = Seqs[static_cast<std::size_t>(I)];
  const std::uint8_t* B = Seqs[static_cast<std::size_t>(J)];
  const double L = PairL, d = PairD, p = d / L, a = GammaPara;
  auto has = [this](TDistType t) { return DistPack && DistPack->ContainsDistType(t); };
  auto fail = [&](int code) {
    Code = code;
    Msg = "Some pairwise distances could not be estimated. For example, between sequences " + std::to_string(I + 1) +
          " and " + std::to_string(J + 1) + ".";
    return false;
  };

  if (has(gdDisparityIndexTest)) {
    if (!SiteFreq.empty()) {
      Code = HC_Unexpected_Error;
      Msg = "Disparity Index Test cannot have FreqTable non-nil.";
      return false;
    }
    CurD = 0;
    CurV = 0;
    // Without differences the result is 1.0 at once and no random numbers are drawn.
    if (d == 0) {
      CurD = 1.0;
      return true;
    }
    const double observed = CompositionStatistic(20, A, B, 20) - d;
    // Each pair draws from its own stream, so the test does not depend on the order of pairs.
    Random.InitRandomSeed(ReplicateSeed(DistPack ? DistPack->RandSeed : 1, PairIndex(I, J)));
    DisparityIndexTest(static_cast<int>(d), static_cast<int>(L), A, B, 20, observed, 20);
    return true;
  }
  if (has(gdDisparityIndex)) {
    CurD = 0;
    CurV = 0;
    // Floored at 0: with L = 100 and d = 8, a statistic of 12 gives 0.04 and one of 5 gives 0.
    if (d > 0) CurD = std::max(0.0, (CompositionStatistic(20, A, B, 20) - d) / L);
    return true;
  }
  if (has(gdCompositionDistance) || has(gdAlleleFreqDist)) {
    CurD = 0;
    CurV = 0;
    if (d > 0) CurD = CompositionStatistic(20, A, B, 20) / L;
    return true;
  }

  const bool var = VarType == gdAnalyticalVar;
  switch (DistCorrection) {
    case gdNoOfDiff:
      // L * p is the plain count d: 20 differences in 100 sites give 20 with variance 16.
      CurD = L * p;
      if (var) CurV = L * p * (1 - p);
      return true;
    case gdPropDist:
      CurD = p;
      if (var) CurV = p * (1 - p) / L;
      return true;
    case gdPoisson:
      // 1 - p <= 0.01, tested on p so that p = 0.99 fails whatever the rounding of 1 - p.
      if (p >= 0.99) return fail(HasGamma ? kPoissonGammaCode : kPoissonCode);
      if (HasGamma) {
        CurD = a * (std::pow(1 - p, -1 / a) - 1);
        if (var) CurV = p * std::pow(1 - p, -(2 / a + 1)) / L;
      } else {
        // For p = 0.2 and L = 100 this gives 0.223 with variance 0.0025; the gamma form above with
        // a = 2 gives 0.236.
        CurD = -std::log(1 - p);
        if (var) CurV = p / ((1 - p) * L);
      }
      return true;
    case gdEqualInput: {
      double sumSq = 0, sumCross = 0;
      for (int r = 0; r < 20; ++r) {
        const double na = static_cast<double>(ResidueCountA[static_cast<std::size_t>(r)]);
        const double nb = static_cast<double>(ResidueCountB[static_cast<std::size_t>(r)]);
        // Frequency of the residue in both sequences pooled, hence the division by 2 * L.
        const double f = (na + nb) / (2 * L);
        sumSq += f * f;
        sumCross += na * nb / (L * L);
      }
      const double b = 1 - sumSq;
      // The expected share of differing sites between unrelated sequences; for IsHetero it uses
      // each sequence's own composition instead of the pooled one.
      const double bPrime = IsHetero ? 1 - sumCross : b;
      // Keeps the logarithm and the power away from zero or negative arguments. With 20 equally
      // frequent residues b is 0.95, so p = 0.2 gives 0.225, and p from about 0.9405 upward fails.
      if (bPrime <= 0 || p / bPrime >= 0.99) return fail(kEqualInputCode);
      CurD = HasGamma ? a * b * (std::pow(1 - p / bPrime, -1 / a) - 1) : -b * std::log(1 - p / bPrime);
      return true;
    }
    case gdJones:
    case gdDayhoff: {
      Model = DistCorrection == gdJones ? &JTTTables() : &DayhoffTables();
      const TAminoEstimate e = EstimateEmpiricalDistance(*Model, N, HasGamma ? a : 0.0);
      EmpiricalPasses = e.Passes;
      if (!e.Ok) {
        Code = HC_Unexpected_Error;
        Msg = std::string(DistCorrection == gdJones ? "The JTT" : "The Dayhoff") + " distance between sequences " +
              std::to_string(I + 1) + " and " + std::to_string(J + 1) + " could not be estimated (" + e.Why + ").";
        return false;
      }
      // The search works in PAM and the result is substitutions per site: 25 PAM become 0.25.
      CurD = e.T * kPamUnit;
      return true;
    }
    case gdTestRandom: {
      // Both residues of a site were counted, so frequencies are taken over S, not L. The result
      // is observed identity minus the identity expected by chance: p = 0.2 with 20 equally
      // frequent residues gives 0.8 - 0.05 = 0.75.
      double S = 0, sq = 0;
      for (std::int32_t c : TestRandomCount) S += c;
      for (std::int32_t c : TestRandomCount) sq += (c / S) * (c / S);
      CurD = (1 - p) - sq;
      return true;
    }
    default:
      return true;  // no model: the pair keeps no value, and no error
  }
}

}  // namespace orva
