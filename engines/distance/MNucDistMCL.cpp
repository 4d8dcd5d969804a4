// Composite-likelihood Ruruva-Nei distances: all pairs of sequences estimated together, each
// pair with its own length b (transversion rate times time), all pairs sharing two rate ratios
// Kappa1 (A-G transitions / transversions) and Kappa2 (T-C transitions / transversions). The sum
// of the pairs' multinomial log-likelihoods is raised by alternating Newton steps, one for every
// b and one for the two ratios, until a step gains less than a tolerance scaled to the
// log-likelihood. Four estimators share the procedure: one composition for all pairs or each
// pair's own (heterogeneous patterns), equal or gamma-distributed rates among sites.
//
// The pair proportions and compositions are prepared by the whole-matrix pass (MNucDist.cpp);
// the iterations run on the calling thread and cost a few exponentials per pair.
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "core/MErrorMessages.h"
#include "engines/distance/MNucDist.h"

namespace orva {
// A named namespace rather than an anonymous one: the estimator's lambdas, which have linkage,
// hold these types.
namespace mcl {

constexpr double kTiny = 1e-12;      // smallest refined b, |second derivative|, ratio divisor
constexpr double kRatioCap = 1000.0;  // largest rate ratio after a ratio step

// The composition terms of a pair. Expected proportions:
//   E1 (A-G) = A[0] (W[0] + V[0] e - e1), E2 (T-C) = A[1] (W[1] + V[1] e - e2), E3 = HRY (1 - e),
// with the decays e = decay(2), e1 = decay(Kappa1 Dc[0] + R[0]), e2 = decay(Kappa2 Dc[1] + R[1]).
// Entry 0 of each pair of values is the A-G kind, entry 1 the T-C kind.
struct TPairComp {
  double A[2] = {}, V[2] = {}, W[2] = {}, Dc[2] = {}, R[2] = {};
  double HRY = 0;
  bool Has[2] = {};
};

// One composition (the mean of all sequences) for every pair.
TPairComp SharedComp(double gA, double gT, double gC, double gG) {
  const double gR = gA + gG, gY = gC + gT;
  TPairComp p;
  p.Has[0] = gR > 0;
  p.Has[1] = gY > 0;
  p.A[0] = p.Has[0] ? 2 * gA * gG / gR : 0;
  p.A[1] = p.Has[1] ? 2 * gT * gC / gY : 0;
  p.V[0] = p.W[1] = gY;
  p.V[1] = p.W[0] = gR;
  p.Dc[0] = p.R[1] = 2 * gR;
  p.Dc[1] = p.R[0] = 2 * gY;
  p.HRY = 2 * gR * gY;
  return p;
}

// The pair's own composition, from the two sequences' frequencies.
TPairComp HeteroComp(double Ai, double Ti, double Ci, double Gi, double Aj, double Tj, double Cj, double Gj) {
  const double Ri = Gi + Ai, Rj = Gj + Aj, Yi = Ci + Ti, Yj = Cj + Tj;
  const double hag = Ai * Gj + Aj * Gi, htc = Ti * Cj + Tj * Ci, hry = Ri * Yj + Rj * Yi;
  const double r = (Gi + Ai + Aj + Gj) * 0.5, y = (Ci + Ti + Tj + Cj) * 0.5;
  TPairComp p;
  p.HRY = hry;
  const double h[2] = {hag, htc}, half[2] = {r, y};
  for (int x = 0; x < 2; ++x) {
    p.Has[x] = half[x] > 0;
    if (!p.Has[x]) continue;
    p.A[x] = h[x] / half[x];
    p.V[x] = hry / half[x] * 0.5;
    p.W[x] = 1 - p.V[x];
  }
  p.Dc[0] = p.R[1] = Ri + Rj;
  p.Dc[1] = p.R[0] = Yi + Yj;
  return p;
}

// A decay term at b for the rate constant c, with its log-derivatives: Lam in b, Mu2 = mu + lam^2
// (so the second derivative of the decay is decay * Mu2), Nu in the ratio, Rho2 = rho + nu^2.
struct TDecay {
  double Value, Lam, Mu2, Nu, Rho2;
};

template <bool Gamma>
inline TDecay Decay(double c, double dc, double b, double a) {
  if constexpr (Gamma) {
    const double q = c * b + a;
    const double lam = -a * c / q, nu = -a * dc * b / q;
    return {std::exp(-a * std::log1p(c * b / a)), lam, a * c * c / (q * q) + lam * lam, nu,
            a * dc * dc * b * b / (q * q) + nu * nu};
  } else {
    const double nu = -b * dc;
    return {std::exp(-c * b), -c, c * c, nu, nu * nu};
  }
}

// The expected proportions of a pair at b with their derivatives.
struct TPairTerms {
  double E[3], Ed[3], Edd[3];  // A-G, T-C, transversions; in b
  bool In[3];                  // E above 0: the kind takes part
  double Dk[2], Ddk[2];        // E1 in Kappa1, E2 in Kappa2
  double S, Sd, Sdd;           // the identical proportion 1 - sum E, and its derivatives in b
};

template <bool Gamma>
inline void PairTerms(const TPairComp& p, double b, double k1, double k2, double a, TPairTerms& t) {
  const TDecay e = Decay<Gamma>(2.0, 0.0, b, a);
  t.E[2] = p.HRY * (1 - e.Value);
  t.Ed[2] = -p.HRY * e.Value * e.Lam;
  t.Edd[2] = -p.HRY * e.Value * e.Mu2;
  const double kappa[2] = {k1, k2};
  for (int x = 0; x < 2; ++x) {
    t.E[x] = t.Ed[x] = t.Edd[x] = t.Dk[x] = t.Ddk[x] = 0;
    if (!p.Has[x]) continue;
    const TDecay ex = Decay<Gamma>(kappa[x] * p.Dc[x] + p.R[x], p.Dc[x], b, a);
    t.E[x] = p.A[x] * (p.W[x] + p.V[x] * e.Value - ex.Value);
    t.Ed[x] = p.A[x] * (p.V[x] * e.Value * e.Lam - ex.Value * ex.Lam);
    t.Edd[x] = p.A[x] * (p.V[x] * e.Value * e.Mu2 - ex.Value * ex.Mu2);
    if (t.E[x] > 0) {
      t.Dk[x] = -p.A[x] * ex.Value * ex.Nu;
      t.Ddk[x] = -p.A[x] * ex.Value * ex.Rho2;
    }
  }
  t.S = 1;
  t.Sd = t.Sdd = 0;
  for (int k = 0; k < 3; ++k) {
    t.In[k] = t.E[k] > 0;
    if (!t.In[k]) continue;
    t.S -= t.E[k];
    t.Sd -= t.Ed[k];
    t.Sdd -= t.Edd[k];
  }
}

// The pair's log-likelihood term for the observed proportions O (A-G, T-C, transversions, identical).
inline double PairLogLikelihood(const double O[4], const TPairTerms& t) {
  double l = 0;
  for (int k = 0; k < 3; ++k)
    if (t.In[k]) l += O[k] * std::log(t.E[k]);
  return l + (t.S > 0 ? O[3] * std::log(t.S) : O[3]);
}

// First and second derivatives of the pair's term in b.
inline void PairLengthDerivatives(const double O[4], const TPairTerms& t, double& D1, double& D2) {
  D1 = D2 = 0;
  for (int k = 0; k < 3; ++k)
    if (t.In[k] && O[k] > 0) {
      D1 += O[k] * t.Ed[k] / t.E[k];
      D2 += O[k] * (t.Edd[k] - t.Ed[k] * t.Ed[k] / t.E[k]) / t.E[k];
    }
  if (t.S > 0) {
    D1 += O[3] * t.Sd / t.S;
    D2 += O[3] * (t.Sdd - t.Sd * t.Sd / t.S) / t.S;
  }
}

}  // namespace mcl

void TNucDist::ComputeTNDistances(PDistanceMatrix& D) { EstimateComposite<false, false>(D); }
void TNucDist::ComputeTNGammaDistances(PDistanceMatrix& D) { EstimateComposite<false, true>(D); }
void TNucDist::ComputeTNHeteroDistances(PDistanceMatrix& D) { EstimateComposite<true, false>(D); }
void TNucDist::ComputeTNHeteroGammaDistances(PDistanceMatrix& D) { EstimateComposite<true, true>(D); }

template <bool Hetero, bool Gamma>
void TNucDist::EstimateComposite(PDistanceMatrix& D) {
  using namespace mcl;
  const char* const name = Hetero ? (Gamma ? "Maximum Composite Likelihood with heterogeneous patterns and gamma rates"
                                           : "Maximum Composite Likelihood with heterogeneous patterns")
                                  : (Gamma ? "Maximum Composite Likelihood with gamma rates"
                                           : "Maximum Composite Likelihood");
  const int n = NoOfSeqs;
  const double a = Gamma ? GammaPara : 0.0;
  if (Gamma && !(a > 0 && std::isfinite(a)))
    RaiseErrorMessage(HC_Unexpected_Error, std::string(name) + ": the gamma parameter must be a positive number.");
  const double gA = FreqA, gT = FreqT, gC = FreqC, gG = FreqG, gR = FreqR, gY = FreqY;
  const TPairComp shared = SharedComp(gA, gT, gC, gG);
  const double total = static_cast<double>(n) * (n - 1) / 2.0;

  UpdateStatus(0, "Status", Hetero ? "Computing TN hetero distances" : "Computing TN distances");
  auto rowProgress = [&](int i) {
    if (ShowProgress && std::chrono::steady_clock::now() - LastProgressTime > std::chrono::milliseconds(150))
      UpdateProgress(static_cast<int>(std::lround(i * (i - 1) * 0.5 / total * 100)));
  };
  auto seq = [this](int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    return std::array<double, 4>{SeqFreqA[k], SeqFreqT[k], SeqFreqC[k], SeqFreqG[k]};
  };
  auto compOf = [&](int i, int j) -> TPairComp {
    if constexpr (Hetero) {
      const auto x = seq(i), y = seq(j);
      return HeteroComp(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3]);
    } else {
      return shared;
    }
  };
  // The heterogeneous pair's transition (F) and transversion (V) factors of its distance.
  auto heteroFV = [&](int i, int j, double k1, double k2, double& F, double& V) {
    const auto x = seq(i), y = seq(j);
    const double sA = x[0] + y[0], sT = x[1] + y[1], sC = x[2] + y[2], sG = x[3] + y[3];
    F = k1 * sA * sG + k2 * sT * sC;
    V = (sA + sG) * (sT + sC);
  };
  auto observed = [this](std::size_t k, double O[4]) {
    O[0] = PairTsMatrix.Lower[k];
    O[1] = PairTsMatrix.Upper[k];
    O[2] = PairTvMatrix.Lower[k];
    O[3] = 1 - (O[1] + O[0] + O[2]);
  };
  ArrayOfDouble& b = PairTvMatrix.Upper;

  // Starting ratios from the pairs' proportions weighted by 1 / p^2.
  double s1 = 0, s2 = 0, s3 = 0;
  for (int i = 1; i < n; ++i) {
    rowProgress(i);
    for (int j = 0; j < i; ++j) {
      const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
      if (!PairValid[k]) continue;
      const double p1 = PairTsMatrix.Lower[k], p2 = PairTsMatrix.Upper[k], q = PairTvMatrix.Lower[k];
      const double p = p1 + p2 + q;
      b[k] = p;
      if (!(p > 0)) continue;
      if constexpr (Hetero) {
        const TPairComp c = compOf(i, j);
        if (!(c.A[0] > 0 && c.A[1] > 0 && c.HRY > 0)) continue;
      }
      s1 += p1 / p / p;
      s2 += p2 / p / p;
      s3 += q / p / p;
    }
  }
  double k1 = 1.0, k2 = 1.0;
  if (s3 > 0 && gR > 0 && gY > 0) {
    k1 = gA > 0 && gG > 0 ? (s1 / gA / gG) / (s3 / gR / gY) : 1.0;
    k2 = gT > 0 && gC > 0 ? (s2 / gT / gC) / (s3 / gR / gY) : 1.0;
  }

  UpdateStatus(0, "Status", "Updating distance matrix");
  for (int i = 1; i < n; ++i) {
    rowProgress(i);
    for (int j = 0; j < i; ++j) {
      const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
      if (!PairValid[k]) continue;
      if constexpr (Hetero) {
        double F, V;
        heteroFV(i, j, k1, k2, F, V);
        b[k] = b[k] / (F + V);
      } else {
        b[k] = b[k] * 0.25 / (gG * gA * k1 + gC * gT * k2 + gY * gR);
      }
    }
  }

  // The Newton step of a pair's b from the terms t at its current b (NaN: b stays). The
  // homogeneous estimators take a long step only when it does not widen the standard error by
  // more than it moves.
  const double sites = static_cast<double>(NoOfSites);
  auto proposal = [&](const TPairComp& c, const double O[4], const TPairTerms& t, double bk) {
    constexpr double keep = std::numeric_limits<double>::quiet_NaN();
    if (!(bk > kTiny)) return keep;
    double d1, d2;
    PairLengthDerivatives(O, t, d1, d2);
    if (!(std::abs(d2) > kTiny)) return keep;
    const double step = d1 / d2;
    const double next = step <= bk ? bk - step : 0.0;
    if (!std::isfinite(next)) return keep;
    if constexpr (!Hetero) {
      if (4 * (gG * gA * k1 + gC * gT * k2 + gY * gR) * next > 1.0) {
        TPairTerms tn;
        double n1, n2;
        PairTerms<Gamma>(c, next, k1, k2, a, tn);
        PairLengthDerivatives(O, tn, n1, n2);
        if (!(std::abs(n2) > kTiny)) return keep;
        const double se0 = std::sqrt(std::abs(1 / (d2 * sites)));
        if (std::sqrt(std::abs(1 / (n2 * sites))) - se0 > std::abs(next - bk)) return keep;
      }
    }
    return next;
  };
  // The composite log-likelihood at the current values; the same terms give every pair's next b
  // step, which the following iteration applies (one evaluation of the terms serves both).
  ArrayOfDouble& proposed = CompositeProposals;
  proposed.assign(b.size(), 0.0);
  auto logLikelihood = [&] {
    double l = 0;
    TPairTerms t;
    double O[4];
    for (int i = 1; i < n; ++i) {
      rowProgress(i);
      for (int j = 0; j < i; ++j) {
        const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
        if (!PairValid[k]) continue;
        observed(k, O);
        const TPairComp c = compOf(i, j);
        PairTerms<Gamma>(c, b[k], k1, k2, a, t);
        l += PairLogLikelihood(O, t);
        proposed[k] = proposal(c, O, t, b[k]);
      }
    }
    return l;
  };
  auto fail = [&](const std::string& why) {
    RaiseErrorMessage(HC_Unexpected_Error, std::string(name) + ": " + why);
  };
  auto checkFinite = [&](double l) {
    if (!std::isfinite(l))
      fail("the composite log-likelihood is not a finite number at iteration " + std::to_string(CompositeIterations) +
           ".");
  };

  double lnL = logLikelihood();
  checkFinite(lnL);
  if (Hetero || Gamma) UpdateStatus(0, "Status", "Iterating distances");
  if (lnL < 0) {
    const double tol = std::pow(10.0, std::floor(std::log10(-lnL)) - 8);
    double gain = 0;
    do {
      ++CompositeIterations;
      if (!(Hetero && Gamma)) UpdateProgress(0);
      // Every pair's b step, then the pair's part of the ratio step at its new b (a pair's part
      // depends on its own b only, so both go in one sweep).
      TPairTerms t;
      double O[4];
      double g[2] = {}, h[2] = {};
      for (int i = 1; i < n; ++i) {
        rowProgress(i);
        for (int j = 0; j < i; ++j) {
          const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
          if (!PairValid[k]) continue;
          if (!std::isnan(proposed[k])) b[k] = proposed[k];
          observed(k, O);
          PairTerms<Gamma>(compOf(i, j), b[k], k1, k2, a, t);
          for (int x = 0; x < 2; ++x) {
            if (t.In[x] && O[x] > 0) {
              g[x] += O[x] * t.Dk[x] / t.E[x];
              h[x] += O[x] * (t.Ddk[x] - t.Dk[x] * t.Dk[x] / t.E[x]) / t.E[x];
            }
            if (t.S > 0) {
              g[x] -= O[3] * t.Dk[x] / t.S;
              h[x] -= O[3] * (t.Ddk[x] + t.Dk[x] * t.Dk[x] / t.S) / t.S;
            }
          }
        }
      }
      if (Hetero && !Gamma && ShowProgress &&
          std::chrono::steady_clock::now() - LastProgressTime > std::chrono::milliseconds(150))
        UpdateProgress(0);
      // A step that would reach 0 or below (or is not a number) is not taken.
      if (h[0] != 0 && std::abs(g[0] / h[0]) < k1) k1 -= g[0] / h[0];
      if (h[1] != 0 && std::abs(g[1] / h[1]) < k2) k2 -= g[1] / h[1];
      if (k1 > kRatioCap) k1 = kRatioCap;
      if (k2 > kRatioCap) k2 = kRatioCap;

      const double next = logLikelihood();
      checkFinite(next);
      gain = next - lnL;
      lnL = next;
      CheckStop();
      if (gain >= tol && CompositeIterations >= MaxCompositeIterations)
        fail("the estimation did not converge within " + std::to_string(MaxCompositeIterations) + " iterations.");
    } while (gain >= tol);
  }
  Kappa1 = k1;
  Kappa2 = k2;

  UpdateStatus(0, "Status", "Finalizing");
  for (int i = 1; i < n; ++i) {
    rowProgress(i);
    for (int j = 0; j < i; ++j) {
      const std::size_t k = static_cast<std::size_t>(PairIndex(i, j));
      if (!PairValid[k]) continue;
      double F, V, scale;
      if constexpr (Hetero) {
        heteroFV(i, j, k1, k2, F, V);
        scale = 1.0;
      } else {
        F = gG * gA * k1 + gC * gT * k2;
        V = gY * gR;
        scale = 4.0;
      }
      double& d = D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      switch (DistComponent) {
        case gdNone: d = scale * (F + V) * b[k]; break;
        case gdNucTsOnly: d = scale * F * b[k]; break;
        case gdNucTvOnly: d = scale * V * b[k]; break;
        case gdNucRatioTsTv:
          if constexpr (Hetero)
            d = V >= kTiny ? F / V : -1.0;
          else
            d = gY * gR >= kTiny ? F / gR / gY : -1.0;
          break;
        default: break;
      }
    }
  }
}

}  // namespace orva
