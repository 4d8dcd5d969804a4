#include "core/MSpecialFunctions.h"

#include <array>
#include <cmath>

#include "core/MErrorMessages.h"

namespace orva {

namespace {

constexpr double EPS = 3e-7;
constexpr double FPMIN = 1e-30;
constexpr int MAXIT = 1000;

[[noreturn]] void Fail(const char* message) { RaiseErrorMessage(HC_Unexpected_Error, message); }

double GuardFPMIN(double v) { return std::fabs(v) < FPMIN ? FPMIN : v; }

// ln n! for n = 0 .. 99, computed once (thread-safe) and never changed.
const std::array<double, 100>& FactlnTable() {
  static const std::array<double, 100> table = [] {
    std::array<double, 100> t{};
    for (int n = 2; n < 100; ++n) t[n] = GammaLn(n + 1.0);
    return t;
  }();
  return table;
}

constexpr int kNormalPoints = 363;

// Phi(i / 100) in ten-thousandths, as the printed tables round it.
const std::array<int, kNormalPoints>& NormalTable() {
  static const std::array<int, kNormalPoints> table = [] {
    std::array<int, kNormalPoints> t{};
    for (int i = 0; i < kNormalPoints; ++i)
      t[i] = static_cast<int>(std::lround(0.5 * std::erfc(-(i / 100.0) / std::sqrt(2.0)) * 10000));
    return t;
  }();
  return table;
}

}  // namespace

double GammaLn(double x) {
  // The Lanczos sum below has no meaning for x <= 0; a NaN must not travel on as a result.
  if (!(x > 0) || std::isinf(x)) Fail("Error in GammaLn function");
  static constexpr double cof[6] = {76.18009172947146,     -86.50532032941677,
                                    24.01409824083091,     -1.231739572450155,
                                    0.001208650973866179,  -0.000005395239384953};
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  double y = x;
  for (double c : cof) ser += c / ++y;
  return -tmp + std::log(2.5066282746310005 * ser / x);
}

double GammaSer(double& gln, double a, double x) {
  gln = GammaLn(a);
  if (x <= 0) Fail("Error in GammaSer function");
  double ap = a;
  double sum = 1.0 / a;
  double del = sum;
  for (int n = 1; n <= MAXIT; ++n) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * EPS) return sum * std::exp(-x + a * std::log(x) - gln);
  }
  Fail("Error in GammaSer function");
}

double GammaCfn(double& gln, double a, double x) {
  gln = GammaLn(a);
  double b = x + 1 - a;
  double c = 1.0 / FPMIN;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i <= MAXIT; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = 1.0 / GuardFPMIN(an * d + b);
    c = GuardFPMIN(b + an / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < EPS) return std::exp(-x + a * std::log(x) - gln) * h;
  }
  Fail("Error in GammaCfn function");
}

double GammaQ(double a, double x) {
  if (x < 0 || a <= 0 || std::isnan(x) || std::isnan(a)) Fail("Error in GammaQ function");
  // Only x = 0 itself gives 1: for a small shape even x = 1e-7 leaves a lower tail far from 0
  // (P(0.1, 1e-7) is about 0.2), which a cut-off at a small x would silently drop.
  if (x == 0) return 1;
  double gln;
  if (x < a + 1) return 1 - GammaSer(gln, a, x);
  return GammaCfn(gln, a, x);
}

double Factln(int n) {
  if (n < 0) Fail("Error in Factln");
  if (n <= 1) return 0;
  if (n <= 99) return FactlnTable()[static_cast<std::size_t>(n)];
  return GammaLn(n + 1.0);
}

double BetaCfn(double a, double b, double x) {
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1;
  double d = 1.0 / GuardFPMIN(1 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= MAXIT; ++m) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 / GuardFPMIN(1 + aa * d);
    c = GuardFPMIN(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 / GuardFPMIN(1 + aa * d);
    c = GuardFPMIN(1 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < EPS) return h;
  }
  Fail("Error in BetaCfn function");
}

double Betai(double a, double b, double x) {
  if (!(x >= 0 && x <= 1)) Fail("Error in Betai function");
  const double bt = (x == 0 || x == 1) ? 0
                                        : std::exp(GammaLn(a + b) - GammaLn(a) - GammaLn(b) +
                                                   a * std::log(x) + b * std::log(1 - x));
  if (x < (a + 1) / (a + b + 2)) return bt * BetaCfn(a, b, x) / a;
  return 1 - bt * BetaCfn(b, a, 1 - x) / b;
}

double StudentTPValue(double t) { return Betai(60, 0.5, 120 / (120 + t * t)); }

double FisherExactTest(int hits1, int total1, int hits2, int total2) {
  // 64-bit cells: the margins and the products A*D, B*C leave 32 bits for large tables.
  std::int64_t A = hits1, B = static_cast<std::int64_t>(total1) - hits1;
  std::int64_t C = hits2, D = static_cast<std::int64_t>(total2) - hits2;
  const auto lf = [](std::int64_t n) {
    if (n < 0) Fail("Error in Factln");
    return n <= 99 ? Factln(static_cast<int>(n)) : GammaLn(static_cast<double>(n) + 1);
  };
  const double F = lf(A + B) + lf(C + D) + lf(B + D) + lf(A + C) - lf(A + B + C + D);
  double sum = 0;
  for (;;) {
    sum += std::exp(F - lf(A) - lf(B) - lf(C) - lf(D));
    if (A == 0 || B == 0 || C == 0 || D == 0) break;
    if (A * D - B * C < 0) {
      --A, ++B, ++C, --D;
    } else {
      ++A, --B, --C, ++D;
    }
  }
  return sum;
}

double NormalUpperTailPValue(double z) {
  if (std::isnan(z)) Fail("Calculation error - test statistic is not a number");
  if (z < 0) Fail("Calculation error - test statistic cannot be negative");
  int i = kNormalPoints - 1;
  if (z < i / 100.0) {
    // z * 100 may land just below a grid point that z equals (0.29 * 100 < 29): correct it
    // against the grid values themselves.
    i = static_cast<int>(std::floor(z * 100));
    while (i + 1 < kNormalPoints && (i + 1) / 100.0 <= z) ++i;
    while (i > 0 && i / 100.0 > z) --i;
  }
  return (10000 - NormalTable()[static_cast<std::size_t>(i)]) / 10000.0;
}

double PercentDifference(double a, double b) {
  const double mean = (std::fabs(a) + std::fabs(b)) / 2;
  if (mean == 0) return 0;
  return std::fabs(a - b) / mean * 100;
}

double PointDistance(TIntPoint a, TIntPoint b) {
  // Differences of 32-bit coordinates are exact in 64 bits, but their squares may not be.
  const auto dx = static_cast<double>(static_cast<std::int64_t>(a.X) - b.X);
  const auto dy = static_cast<double>(static_cast<std::int64_t>(a.Y) - b.Y);
  return std::hypot(dx, dy);
}

}  // namespace orva
