/*
 * Turns the counted base-pair table of two sequences into a distance, one function per
 * substitution model, with the variance where the model supplies one. Control runs the same way
 * through the models: proportions are formed from the counts, arguments too close to zero for a
 * logarithm or power are turned away through Failed, the distance goes through Checked, and SetVar
 * adds the variance last because it reads the code Checked left. Component selects transitions,
 * transversions, their ratio or the total, and Gamma replaces logarithms by powers of Shape. The
 * functions keep no state between calls, so a result depends on the arguments alone.
 */
#include "engines/distance/MNucDistFormulas.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/MErrorMessages.h"
#include "engines/distance/MSeqDistBase.h"

namespace orva {

namespace {

using nucidx::A;
using nucidx::C;
using nucidx::G;
using nucidx::T;
// Lowest accepted argument of the logarithms and powers in the Kimura and Ruruva models. Below it
// a tiny change in the proportions moves the distance wildly, and at zero or less the logarithm
// has no finite value.
constexpr double kMinW = 0.01;

struct TFailure {
  int Code;
  const char* Msg;
};
// Codes are not unique per failure: 4509 and 4518 each stand with two different messages, so only
// the message tells those cases apart.
constexpr TFailure kJC{4508, "Jukes-Cantor distance incalculable."};
constexpr TFailure kK2{4509, "Kimura (1980) distance incalculable."};
constexpr TFailure kK2Gamma{4509, "Kimura (1980) distance incalculable. Please check your option parameters."};
constexpr TFailure kTN{4517, "Tajima-Nei distance incalculable."};
constexpr TFailure kGC{4518, "G+C content is 0% or 100% for a given pair."};
constexpr TFailure kT3{4518, "Ruruva-distance incalculable for some pairs."};
constexpr TFailure kRN{4519, "Ruruva-Nei distance could not be computed"};
constexpr TFailure kLogDet{4520, "LogDet distance could not be computed"};
constexpr TFailure kRatio{HC_Unexpected_Error, "Transition/transversion ratio incalculable: the pair has no transversions."};
constexpr TFailure kEmbryo{HC_Unexpected_Error, "Embryo distance incalculable for the sequence pair."};
constexpr TFailure kRandom{HC_Unexpected_Error, "Randomness statistic incalculable for the sequence pair."};

// Code and message are set together with InvalidDistValue, so a caller that looks only at D still
// sees that the pair has no distance.
TNucPairResult Failed(const TFailure& F) {
  TNucPairResult r;
  r.Code = F.Code;
  r.Msg = F.Msg;
  r.D = InvalidDistValue;
  return r;
}

// The result, or the model's failure when the distance is not a finite number. A variance that
// is not finite is dropped (not computable) while the distance stands.
TNucPairResult Checked(double D, const TFailure& F) {
  // Catches what the range tests let through, such as the NaN of a 0/0 proportion, which compares
  // false with every limit.
  if (!std::isfinite(D)) return Failed(F);
  TNucPairResult r;
  r.D = D;
  return r;
}

// Does nothing when no variance is wanted or the distance failed, so callers may call it
// unconditionally after Checked. A variance that is not finite still sets HasV, with
// InvalidDistValue in V; readers must test V as well, as NoOfDiffOf does.
void SetVar(TNucPairResult& R, const TNucPairTable& Tb, double V) {
  if (!Tb.WantVar || R.Code != 0) return;
  R.HasV = true;
  R.V = std::isfinite(V) ? V : InvalidDistValue;
}

// Delta-method variance over the proportions (c_k, pi_k) of L sites.
template <std::size_t K>
double Delta(const std::array<double, 2 * K>& CX, double L) {
  // Layout handed to DeltaMethodVariance: coefficient and proportion alternate, then L comes last
  // at index 2K. For K = 2 that is {cP, P, cQ, Q, L} with 4 as the index of L.
  std::array<double, 2 * K + 1> v;
  std::copy(CX.begin(), CX.end(), v.begin());
  v[2 * K] = L;
  return TSeqDistBase::DeltaMethodVariance(v.data(), v.size(), static_cast<int>(2 * K));
}

double Pow(double w, double e) { return std::pow(w, e); }

}  // namespace

// Share of base b among the 2L bases of both sequences: an identical site holds it twice, a
// mismatch once. With L = 10, four b-b sites and two mismatches involving b, this gives (8 + 2) *
// 0.5 / 10 = 0.5.
double TNucPairTable::BaseFreq(int b) const {
  double s = 2 * N[b][b];
  for (int y = 0; y < 4; ++y)
    if (y != b) s += Sym(b, y);
  return s * 0.5 / L;
}

double TNucPairTable::Transversions() const { return Sym(A, T) + Sym(A, C) + Sym(G, T) + Sym(G, C); }

// The plain proportions have binomial variances. In the ratio's variance the squared mean term of
// the delta method cancels, leaving two terms: P = 0.1, Q = 0.05 and L = 100 give a ratio of 2 and
// a variance of (40 + 80) / 100 = 1.2.
TNucPairResult PDistanceOf(const TNucPairTable& Tb) {
  const double P = Tb.Transitions() / Tb.L, Q = Tb.Transversions() / Tb.L, L = Tb.L;
  TNucPairResult r;
  switch (Tb.Component) {
    case gdNucTsOnly:
      r = Checked(P, kRatio);
      SetVar(r, Tb, P * (1 - P) / L);
      break;
    case gdNucTvOnly:
      r = Checked(Q, kRatio);
      SetVar(r, Tb, Q * (1 - Q) / L);
      break;
    case gdNucRatioTsTv:
      if (Q == 0) return Failed(kRatio);
      r = Checked(P / Q, kRatio);
      SetVar(r, Tb, (P / (Q * Q) + P * P / (Q * Q * Q)) / L);
      break;
    default:
      r = Checked(P + Q, kRatio);
      SetVar(r, Tb, (P + Q) * (1 - P - Q) / L);
      break;
  }
  return r;
}

// Rescales the proportion to a count. The ratio has no scale and is returned as it is; a variance
// grows with L squared, so p = 0.1 at L = 200 gives 20 differences with variance 0.00045 * 40000 =
// 18. An InvalidDistValue variance must not be multiplied, or it would no longer be recognised.
TNucPairResult NoOfDiffOf(const TNucPairTable& Tb) {
  TNucPairResult r = PDistanceOf(Tb);
  if (r.Code != 0 || Tb.Component == gdNucRatioTsTv) return r;
  r.D *= Tb.L;
  if (r.HasV && IsValidDist(r.V)) r.V *= Tb.L * Tb.L;
  return r;
}

TNucPairResult JukesCantorOf(const TNucPairTable& Tb) {
  const double p = Tb.D / Tb.L, L = Tb.L;
  // The logarithm diverges at p = 0.75; stopping at 0.74 keeps w at about 0.0133 or more. For p =
  // 0.3, w is 0.6 and the distance without gamma is about 0.383.
  if (p > 0.74) return Failed(kJC);
  const double w = 1 - p / 0.75;
  TNucPairResult r;
  if (!Tb.Gamma) {
    r = Checked(-0.75 * std::log(w), kJC);
    SetVar(r, Tb, p * (1 - p) / (w * w * L));
  } else {
    const double a = Tb.Shape;
    r = Checked(0.75 * a * (Pow(w, -1 / a) - 1), kJC);
    SetVar(r, Tb, p * (1 - p) * Pow(w, -2 * (1 + 1 / a)) / L);
  }
  return r;
}

TNucPairResult TajimaNeiOf(const TNucPairTable& Tb, bool Hetero) {
  TNucPairResult r;
  // Identical sequences are answered first, because a pair made of a single base has b = 0 and
  // would otherwise be rejected below as incalculable.
  if (Tb.D == 0) {
    SetVar(r, Tb, 0);
    return r;
  }
  const double p = Tb.D / Tb.L, L = Tb.L, a = Tb.Shape;
  if (Hetero) {
    // f is the composition of the first sequence (rows) and e that of the second (columns). The
    // table must therefore not be symmetrised beforehand, which would make f and e equal.
    std::array<double, 4> f{}, e{};
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) {
        f[x] += Tb.N[x][y] / L;
        e[y] += Tb.N[x][y] / L;
      }
    double fe = 0, sq = 0;
    for (int x = 0; x < 4; ++x) {
      fe += f[x] * e[x];
      sq += (f[x] + e[x]) * (f[x] + e[x]);
    }
    // b1 is the mismatch share expected if the two compositions were paired at random; B is the
    // same quantity for their average composition. With f equal to e both become 1 minus the sum
    // of squared frequencies. This branch supplies no variance.
    const double b1 = 1 - fe, B = 1 - 0.25 * sq;
    if (!(b1 > 0) || p / b1 > 0.99) return Failed(kTN);
    const double w = 1 - p / b1;
    return Checked(Tb.Gamma ? B * a * (Pow(w, -1 / a) - 1) : -B * std::log(w), kTN);
  }
  const std::array<double, 4> g{Tb.BaseFreq(A), Tb.BaseFreq(T), Tb.BaseFreq(C), Tb.BaseFreq(G)};
  const double sumSq = g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
  double b;
  if (!Tb.Gamma) {
    const double b0 = 0.5 * (1 - sumSq);
    // Stays at -1 when a base is missing from the pair, so that no term is divided by a zero
    // frequency and b0 is used alone.
    double h = -1;
    if (g[0] > 0 && g[1] > 0 && g[2] > 0 && g[3] > 0) {
      h = 0;
      for (int x = 0; x < 4; ++x)
        for (int y = x + 1; y < 4; ++y) {
          const double xy = Tb.Sym(x, y) / L;
          h += 0.5 * xy * xy / (g[x] * g[y]);
        }
    }
    // Corrects b for unevenly spread mismatches. With four equal frequencies and p shared evenly
    // by the six base pairs, h is 4/3 p squared, so b = 0.375 + 0.375 = 0.75, the Jukes-Cantor
    // constant.
    b = h > 0 ? b0 + p * p / (2 * h) : b0;
  } else {
    b = 1 - sumSq;
  }
  // The negated test also rejects a NaN b. The 0.99 limit keeps w at 0.01 or above, up to
  // rounding.
  if (!(b > 0) || p / b > 0.99) return Failed(kTN);
  const double w = 1 - p / b;
  if (!Tb.Gamma) {
    r = Checked(-b * std::log(w), kTN);
    SetVar(r, Tb, p * (1 - p) / (w * w * L));
  } else {
    r = Checked(b * a * (Pow(w, -1 / a) - 1), kTN);
    SetVar(r, Tb, p * (1 - p) * Pow(w, -2 * (1 + 1 / a)) / L);
  }
  return r;
}

// LU decomposition with scaled row pivoting, then the product of the diagonal. The matrix is taken
// by value because it is overwritten. A row with no entry of at least 1e-15 ends the work with 0
// before its scale would be divided by zero.
double Determinant4(std::array<std::array<double, 4>, 4> M) {
  constexpr double kTiny = 1e-15;
  std::array<double, 4> scale{};
  for (int i = 0; i < 4; ++i) {
    double big = 0;
    for (int j = 0; j < 4; ++j) big = std::max(big, std::abs(M[i][j]));
    if (big < kTiny) return 0;
    scale[i] = 1 / big;
  }
  double det = 1;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = M[i][j];
      for (int k = 0; k < i; ++k) sum -= M[i][k] * M[k][j];
      M[i][j] = sum;
    }
    double big = 0;
    int imax = j;
    for (int i = j; i < 4; ++i) {
      double sum = M[i][j];
      for (int k = 0; k < j; ++k) sum -= M[i][k] * M[k][j];
      M[i][j] = sum;
      // Pivots are compared relative to the largest original entry of their row, so a row of large
      // numbers does not win by size alone.
      const double dum = scale[i] * std::abs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      std::swap(M[imax], M[j]);
      // Each row exchange reverses the sign of the determinant. Only scale[imax] needs updating,
      // since row j is finished and is not a pivot candidate again.
      det = -det;
      scale[imax] = scale[j];
    }
    // Avoids dividing by a zero pivot; the determinant then carries the tiny factor instead of
    // becoming NaN.
    if (M[j][j] == 0) M[j][j] = kTiny;
    if (j != 3) {
      const double dum = 1 / M[j][j];
      for (int i = j + 1; i < 4; ++i) M[i][j] *= dum;
    }
  }
  for (int j = 0; j < 4; ++j) det *= M[j][j];
  return det;
}

TNucPairResult LogDetOf(const TNucPairTable& Tb) {
  std::array<std::array<double, 4>, 4> F{}, Pi{};
  std::array<double, 4> r{}, c{};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      F[x][y] = Tb.N[x][y] / Tb.L;
      r[x] += F[x][y];
      c[y] += F[x][y];
    }
  double sumPi = 0;
  for (int x = 0; x < 4; ++x) {
    Pi[x][x] = r[x] * c[x];
    const double pi = (r[x] + c[x]) / 2;
    sumPi += pi * pi;
  }
  const double d1 = Determinant4(F), d2 = Determinant4(Pi);
  // A base absent from either sequence makes Pi singular and ends here, as does a negative
  // determinant. For identical sequences with equal frequencies d1 is 1/256 and d2 its square, so
  // the two logarithms cancel to distance 0.
  if (d1 < 1e-15 || d2 < 1e-15) return Failed(kLogDet);
  return Checked((-std::log(d1) + 0.5 * std::log(d2)) * (1 - sumPi) / 3.0, kLogDet);
}

TNucPairResult Kimura2Of(const TNucPairTable& Tb) {
  const double L = Tb.L, P = Tb.Transitions() / L, Q = Tb.Transversions() / L;
  // With P = 0.1 and Q = 0.05, w1 is 0.75 and w2 is 0.9: transitions give about 0.1175,
  // transversions 0.0527 and the total 0.1702.
  const double w1 = 1 - 2 * P - Q, w2 = 1 - 2 * Q;
  if (w1 < kMinW || w2 < kMinW) return Failed(kK2);
  TNucPairResult r;
  // cP and cQ are the partial derivatives of the chosen component by P and Q, for the delta
  // method. The transversion part depends on Q alone, so it takes a closed variance through tvOnly
  // instead.
  double cP = 0, cQ = 0;
  bool tvOnly = false;
  double tvVar = 0;
  if (!Tb.Gamma) {
    const double l1 = std::log(w1), l2 = std::log(w2);
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(-0.5 * l1 + 0.25 * l2, kK2);
        cP = 1 / w1;
        cQ = 0.5 * (1 / w1 - 1 / w2);
        break;
      case gdNucTvOnly:
        r = Checked(-0.5 * l2, kK2);
        tvOnly = true;
        tvVar = Q * (1 - Q) / (w2 * w2 * L);
        break;
      case gdNucRatioTsTv:
        // Without transversions l2 is 0, the quotient is not finite, and Checked reports the
        // failure.
        r = Checked(l1 / l2 - 0.5, kK2);
        cP = -2 / (w1 * l2);
        cQ = -1 / (w1 * l2) + 2 * l1 / (w2 * l2 * l2);
        break;
      default:
        r = Checked(-0.5 * l1 - 0.25 * l2, kK2);
        cP = 1 / w1;
        cQ = 0.5 * (1 / w1 + 1 / w2);
        break;
    }
  } else {
    const double a = Tb.Shape;
    const double X1 = Pow(w1, -1 / a), X2 = Pow(w2, -1 / a);
    // A small shape can overflow the power: w = 0.01 with shape 0.005 asks for 1e400. This gets
    // its own message, which points to the options.
    if (!std::isfinite(X1) || !std::isfinite(X2)) return Failed(kK2Gamma);
    const double Y1 = Pow(w1, -1 / a - 1), Y2 = Pow(w2, -1 / a - 1);
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(a / 2 * (X1 - X2 / 2 - 0.5), kK2);
        cP = Y1;
        cQ = 0.5 * (Y1 - Y2);
        break;
      case gdNucTvOnly:
        r = Checked(a / 2 * (X2 - 1), kK2);
        tvOnly = true;
        tvVar = Y2 * Y2 * Q * (1 - Q) / L;
        break;
      case gdNucRatioTsTv:
        r = Checked((X1 - 1) / (X2 - 1) - 0.5, kK2);
        cP = 2 * Y1 / (a * (X2 - 1));
        cQ = ((Y1 - Y2) * (X2 - 1) - 2 * Y2 * (X1 - X2 / 2 - 0.5)) / (a * (X2 - 1) * (X2 - 1));
        break;
      default:
        r = Checked(a / 2 * (X1 + X2 / 2 - 1.5), kK2);
        cP = Y1;
        cQ = 0.5 * (Y1 + Y2);
        break;
    }
  }
  SetVar(r, Tb, tvOnly ? tvVar : Delta<2>({cP, P, cQ, Q}, L));
  return r;
}

namespace {

// Ruruva 3-parameter distance from h, w1, w2 and the proportions (variance only when P, Q given).
TNucPairResult Ruruva3From(const TNucPairTable& Tb, double h, double w1, double w2, double P, double Q) {
  // With h = 0.5, that is G+C of one half, the formulas below reduce to those of Kimura2Of.
  if (w1 < kMinW || w2 < kMinW) return Failed(kT3);
  const double L = Tb.L;
  TNucPairResult r;
  double cP = 0, cQ = 0, tvVar = 0;
  bool tvOnly = false;
  if (!Tb.Gamma) {
    const double l1 = std::log(w1), l2 = std::log(w2);
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(-h * l1 + 0.5 * h * l2, kT3);
        cP = 1 / w1;
        cQ = h * (1 / w1 - 1 / w2);
        break;
      case gdNucTvOnly:
        r = Checked(-0.5 * l2, kT3);
        tvOnly = true;
        tvVar = Q * (1 - Q) / (w2 * w2 * L);
        break;
      case gdNucRatioTsTv:
        r = Checked(2 * h * l1 / l2 - h, kT3);
        cP = -2 / (w1 * l2);
        cQ = h * (-2 / (w1 * l2) + 4 * l1 / (w2 * l2 * l2));
        break;
      default:
        r = Checked(-h * l1 - 0.5 * (1 - h) * l2, kT3);
        cP = 1 / w1;
        cQ = h / w1 + (1 - h) / w2;
        break;
    }
  } else {
    const double a = Tb.Shape;
    const double X1 = Pow(w1, -1 / a), X2 = Pow(w2, -1 / a);
    const double Y1 = Pow(w1, -1 / a - 1), Y2 = Pow(w2, -1 / a - 1);
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(0.5 * a * (2 * h * X1 - h * X2 - h), kT3);
        cP = Y1;
        cQ = h * (Y1 - Y2);
        break;
      case gdNucTvOnly:
        r = Checked(0.5 * a * (X2 - 1), kT3);
        tvOnly = true;
        tvVar = Y2 * Y2 * Q * (1 - Q) / L;
        break;
      case gdNucRatioTsTv: {
        const double v = 0.5 * a * (X2 - 1);
        const double R = h * (2 * X1 - X2 - 1) / (X2 - 1);
        r = Checked(R, kT3);
        // Quotient rule for R = s / v: each coefficient is the derivative of s, less R times that
        // of v, over v. P does not enter v, so cP has one term only.
        cP = Y1 / v;
        cQ = (h * (Y1 - Y2) - R * Y2) / v;
        break;
      }
      default:
        r = Checked(0.5 * a * (2 * h * X1 + (1 - h) * X2 - h - 1), kT3);
        cP = Y1;
        cQ = h * Y1 + (1 - h) * Y2;
        break;
    }
  }
  SetVar(r, Tb, tvOnly ? tvVar : Delta<2>({cP, P, cQ, Q}, L));
  return r;
}

}  // namespace

TNucPairResult Ruruva3Of(const TNucPairTable& Tb, bool Hetero) {
  const double L = Tb.L;
  if (!Hetero) {
    const double theta = Tb.BaseFreq(G) + Tb.BaseFreq(C);
    const double h = 2 * theta * (1 - theta);
    // h is zero when the pair has no G or C, or nothing else, and P / h would be undefined.
    if (!(h > 0)) return Failed(kGC);
    const double P = Tb.Transitions() / L, Q = Tb.Transversions() / L;
    return Ruruva3From(Tb, h, 1 - P / h - Q, 1 - 2 * Q, P, Q);
  }
  double t1 = 0, t2 = 0;
  for (int y = 0; y < 4; ++y) {
    t1 += (Tb.N[C][y] + Tb.N[G][y]) / L;
    t2 += (Tb.N[y][C] + Tb.N[y][G]) / L;
  }
  const double h = (t1 + t2) * (1 - (t1 + t2) / 2);
  if (!(h > 0)) return Failed(kGC);
  const double P = Tb.Transitions() / L, Q = Tb.Transversions() / L;
  // Expected share of sites where one sequence has G or C and the other does not. For t1 = 0.4 and
  // t2 = 0.6 it is 0.52 while h is 0.5; the two agree only when t1 equals t2.
  const double den = t1 * (1 - t2) + t2 * (1 - t1);
  if (!(den > 0)) return Failed(kT3);
  // The coefficients in Ruruva3From assume w1 = 1 - P / h - Q. Here den replaces h, so they would
  // not be the derivatives, and the variance is switched off on a copy of the table.
  TNucPairTable noVar = Tb;
  noVar.WantVar = false;
  return Ruruva3From(noVar, h, 1 - P / den - Q, 1 - 2 * Q, P, Q);
}

TNucPairResult RuruvaNeiOf(const TNucPairTable& Tb, bool Hetero) {
  const double L = Tb.L;
  std::array<double, 4> g{};
  double P1, P2, Q, w1, w2, w3;
  std::array<double, 4> f{}, e{};
  if (!Hetero) {
    for (int x = 0; x < 4; ++x) g[x] = Tb.BaseFreq(x);
    P1 = Tb.Sym(A, G) / L;
    P2 = Tb.Sym(T, C) / L;
    Q = Tb.Transversions() / L;
  } else {
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) {
        f[x] += Tb.N[x][y] / L;
        e[y] += Tb.N[x][y] / L;
      }
    for (int x = 0; x < 4; ++x) g[x] = (f[x] + e[x]) / 2;
    P1 = Tb.Sym(A, G) / L;
    P2 = Tb.Sym(T, C) / L;
    Q = Tb.Transversions() / L;
  }
  const double gA = g[A], gT = g[T], gC = g[C], gG = g[G];
  const double gR = gA + gG, gY = gT + gC;
  if (!(gR > 0) || !(gY > 0)) return Failed(kRN);
  const double k1 = 2 * gA * gG / gR, k2 = 2 * gT * gC / gY;
  const double k3 = 2 * (gR * gY - gA * gG * gY / gR - gT * gC * gR / gY);
  // As the frequencies sum to 1, k4 equals k1 + k2 + k3, which makes the gamma distance 0 for
  // identical sequences. Equal frequencies give 0.25 for each of the three and 0.75 for k4.
  const double k4 = 2 * (gR * gY + gA * gG + gT * gC);
  const double ry = 2 * gR * gY;
  if (!Hetero) {
    w1 = 1 - P1 / k1 - Q / (2 * gR);
    w2 = 1 - P2 / k2 - Q / (2 * gY);
    w3 = 1 - Q / ry;
  } else {
    // Purine and pyrimidine shares per sequence. With equal compositions these three expressions
    // become the homogeneous ones above.
    const double R1 = f[G] + f[A], Y1 = f[C] + f[T], R2 = e[G] + e[A], Y2 = e[C] + e[T];
    w1 = 1 - gR * P1 / (f[G] * e[A] + e[G] * f[A]) - Q / (2 * gR);
    w2 = 1 - gY * P2 / (f[C] * e[T] + e[C] * f[T]) - Q / (2 * gY);
    w3 = 1 - Q / (Y1 * R2 + Y2 * R1);
  }
  // A base pair absent from both sequences leaves k1 or k2 at 0 and the w undefined.
  if (!(w1 >= kMinW) || !(w2 >= kMinW) || !(w3 >= kMinW)) return Failed(kRN);

  TNucPairResult r;
  double c1 = 0, c2 = 0, cQ = 0, tvVar = 0;
  bool tvOnly = false;
  if (!Tb.Gamma) {
    // k3 covers the total, so the transversion share ry is taken out here and comes back when s
    // and v are added.
    const double s = -k1 * std::log(w1) - k2 * std::log(w2) - (k3 - ry) * std::log(w3);
    const double v = -ry * std::log(w3);
    const double dQs = k1 / (2 * gR * w1) + k2 / (2 * gY * w2) + (k3 - ry) / (ry * w3);
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(s, kRN);
        c1 = 1 / w1;
        c2 = 1 / w2;
        cQ = dQs;
        break;
      case gdNucTvOnly:
        r = Checked(v, kRN);
        tvOnly = true;
        tvVar = Q * (1 - Q) / (w3 * w3 * L);
        break;
      case gdNucRatioTsTv: {
        double R;
        if (Hetero) {
          R = s / v;
        } else {
          // The transition estimate can fall slightly below zero; it is clamped, and a zero gives
          // ratio 0 even when v is also 0, where dividing would yield NaN.
          const double sc = std::max(s, 0.0), vc = std::max(v, 0.0);
          R = sc == 0 ? 0.0 : sc / vc;
        }
        r = Checked(R, kRN);
        c1 = 1 / (w1 * v);
        c2 = 1 / (w2 * v);
        cQ = (dQs - R / w3) / v;
        break;
      }
      default:
        r = Checked(s + v, kRN);
        c1 = 1 / w1;
        c2 = 1 / w2;
        cQ = k1 / (2 * gR * w1) + k2 / (2 * gY * w2) + k3 / (ry * w3);
        break;
    }
  } else {
    const double a = Tb.Shape;
    const double X1 = Pow(w1, -1 / a), X2 = Pow(w2, -1 / a), X3 = Pow(w3, -1 / a);
    const double Y1 = Pow(w1, -1 / a - 1), Y2 = Pow(w2, -1 / a - 1), Y3 = Pow(w3, -1 / a - 1);
    const double s = a * (k1 * X1 + k2 * X2 + (k3 - ry) * X3 - (k4 - ry));
    const double v = ry * a * (X3 - 1);
    const double dQs = k1 * Y1 / (2 * gR) + k2 * Y2 / (2 * gY) + (k3 - ry) * Y3 / ry;
    switch (Tb.Component) {
      case gdNucTsOnly:
        r = Checked(s, kRN);
        c1 = Y1;
        c2 = Y2;
        cQ = dQs;
        break;
      case gdNucTvOnly:
        r = Checked(v, kRN);
        tvOnly = true;
        tvVar = Y3 * Y3 * Q * (1 - Q) / L;
        break;
      case gdNucRatioTsTv:
        r = Checked(s / v, kRN);
        c1 = Y1 / v;
        c2 = Y2 / v;
        cQ = (dQs - (s / v) * Y3) / v;
        break;
      default:
        r = Checked(a * (k1 * X1 + k2 * X2 + k3 * X3 - k4), kRN);
        c1 = Y1;
        c2 = Y2;
        cQ = k1 * Y1 / (2 * gR) + k2 * Y2 / (2 * gY) + k3 * Y3 / ry;
        break;
    }
  }
  // The coefficients are derivatives of the homogeneous w1, w2 and w3, so they do not fit the
  // Hetero ones and no variance is set.
  if (!Hetero) SetVar(r, Tb, tvOnly ? tvVar : Delta<3>({c1, P1, c2, P2, cQ, Q}, L));
  return r;
}

TNucPairResult EmbryoOf(const TNucPairTable& Tb, TDistType Model) {
  // Sites pairing A with T, in either order. With 2 A-A, 5 T-T and 3 such sites out of 10, whole
  // is 0.3, expression 3 / 5 = 0.6 and their mean 0.45. A pair with no A-A, T-T or A-T site makes
  // whole 0/0, which Checked turns into a failure.
  const double m = Tb.N[A][T] + Tb.N[T][A];
  const double whole = m / (Tb.N[A][A] + Tb.N[T][T] + m);
  // Sites with T in both sequences are left out of the base; when nothing else remains the answer
  // is 0 rather than 0/0.
  const double expression = Tb.N[T][T] == Tb.L ? 0.0 : m / (Tb.L - Tb.N[T][T]);
  switch (Model) {
    case gdEmbryoWhole: return Checked(whole, kEmbryo);
    case gdEmbryoExpression: return Checked(expression, kEmbryo);
    default: return Checked((whole + expression) * 0.5, kEmbryo);
  }
}

// Observed identity minus the identity expected by chance from BaseCounts. With L = 100, D = 20
// and equal counts it is 0.8 - 0.25 = 0.55. Counts that are all zero give NaN and so a failure.
TNucPairResult TestRandomOf(const TNucPairTable& Tb, const std::array<double, 4>& BaseCounts) {
  const double total = BaseCounts[0] + BaseCounts[1] + BaseCounts[2] + BaseCounts[3];
  double expected = 0;
  for (double c : BaseCounts) expected += (c / total) * (c / total);
  return Checked((Tb.L - Tb.D) / Tb.L - expected, kRandom);
}

}  // namespace orva
