/*
 * Turns a gamma shape into category rates by table lookup, spline interpolation and averaging,
 * with no quantile search for shapes inside the grid. The shared tables are built in one fixed
 * order: grid, bin rates, then spline coefficients, which need both. A query finds the grid
 * interval around ln Alpha, evaluates the 100 splines there, and averages the resulting step
 * function over equal probability bands. Shapes beyond the grid go to the defining rule instead.
 * After they are built the tables are only read, so queries share them without locking.
 */
#include "engines/gamma/GammaFuncs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "engines/gamma/GammaBinRule.h"

namespace orva {

namespace {

#include "engines/gamma/GammaBinRateConstants.inc"

// Column fills of the two halves of the grid.
constexpr int kFirstUpperColumn = 59;

// ln alpha_0 and ln alpha_99 lie 2e-13 outside the rounded abscissae; shapes that close to the
// ends count as the ends themselves.
constexpr double kGridEndSlack = 1e-12;

// The constants are stored one grid point after another, while the table keeps one bin per row, so
// the indices swap here. A spline fit can then run along a contiguous row.
void CopyColumn(TGammaTables& T, int j) {
  for (int i = 0; i < GammaBins; ++i) T.GammaBinRates[i][j] = kGammaBinRateColumns[j][i];
}

// Both bounds are inclusive. Grid point 59, for instance, is refused by FillGammaBinRateColumn and
// accepted by FillGammaRateColumn.
void CheckColumn(int j, int from, int to, const char* routine) {
  if (j < from || j > to)
    RaiseErrorMessage(HC_Unexpected_Error, std::string(routine) + ": grid point " +
                                               std::to_string(j) + " is outside " +
                                               std::to_string(from) + ".." + std::to_string(to));
}

// Written as !(Alpha > 0) so that NaN is refused along with zero and negative shapes; infinity
// needs its own test.
void CheckShape(double Alpha) {
  if (!(Alpha > 0) || std::isinf(Alpha))
    RaiseErrorMessage(HC_Unexpected_Error, "The gamma shape parameter must be a positive number (it is " +
                                               FloatToStrGeneral(Alpha) + ").");
}

}  // namespace

void FillGammaLnAlphaGrid(TGammaTables& T) {
  for (int j = 0; j < GammaGridPoints; ++j) T.GammaLnAlphaGrid[j] = kGammaLnAlphaGridValues[j];
}

void FillGammaBinRateColumn(TGammaTables& T, int j) {
  CheckColumn(j, 0, kFirstUpperColumn - 1, "FillGammaBinRateColumn");
  CopyColumn(T, j);
}

void FillGammaRateColumn(TGammaTables& T, int j) {
  CheckColumn(j, kFirstUpperColumn, GammaGridPoints - 1, "FillGammaRateColumn");
  CopyColumn(T, j);
}

void FillGammaBinRateTable(TGammaTables& T) {
  for (int j = 0; j < kFirstUpperColumn; ++j) FillGammaBinRateColumn(T, j);
  for (int j = kFirstUpperColumn; j < GammaGridPoints; ++j) FillGammaRateColumn(T, j);
}

void BuildGammaBinRateSplines(TGammaTables& T) {
  constexpr int n = GammaGridPoints;
  const auto& x = T.GammaLnAlphaGrid;
  std::array<double, n> h{}, d{}, r{};
  for (int j = 0; j + 1 < n; ++j) h[j] = x[j + 1] - x[j];
  for (int i = 0; i < GammaBins; ++i) {
    const TGammaBinRow& y = T.GammaBinRates[i];
    TGammaBinRow& m = T.GammaBinRateSplines[i];
    // One equation per inner grid point: the right side is the change of slope between the two
    // neighbouring intervals. The usual factor 6 is absent because m holds a sixth of the second
    // derivative. d is refilled for every bin, since the elimination below overwrites it.
    for (int j = 1; j + 1 < n; ++j) {
      d[j] = 2 * (x[j + 1] - x[j - 1]);
      r[j] = (y[j + 1] - y[j]) / h[j] - (y[j] - y[j - 1]) / h[j - 1];
    }
    // Forward elimination removes the entry below the diagonal, so each equation keeps only m[j]
    // and m[j + 1].
    for (int j = 1; j + 2 < n; ++j) {
      const double f = h[j] / d[j];
      r[j + 1] -= f * r[j];
      d[j + 1] -= f * h[j];
    }
    // Zero curvature at both ends is the natural boundary condition; it must be set before the
    // back-substitution, which starts from m[n - 1].
    m[0] = m[n - 1] = 0;
    for (int j = n - 2; j >= 1; --j) m[j] = (r[j] - h[j] * m[j + 1]) / d[j];
  }
}

// The function-local static is initialised exactly once even when several threads arrive together;
// the others wait until the tables are complete.
const TGammaTables& GammaTables() {
  static const TGammaTables tables = [] {
    TGammaTables t;
    FillGammaLnAlphaGrid(t);
    FillGammaBinRateTable(t);
    BuildGammaBinRateSplines(t);
    return t;
  }();
  return tables;
}

void GammaFuncsInit() { GammaTables(); }

namespace {
// Like a unit initialisation: the tables are filled while the program starts, before any
// analysis thread exists.
[[maybe_unused]] const bool kGammaFuncsInitialized = (GammaFuncsInit(), true);
}  // namespace

void InterpolateGammaBinRates(std::span<double, GammaBins> Values, double Alpha) {
  CheckShape(Alpha);
  const TGammaTables& T = GammaTables();
  const auto& x = T.GammaLnAlphaGrid;
  double u = std::log(Alpha);
  if (u < x[0] - kGridEndSlack || u > x[GammaGridPoints - 1] + kGridEndSlack) {
    // Outside the grid the spline has nothing to stand on: the rule itself gives the values.
    std::array<long double, GammaBins> exact;
    ComputeGammaBinRatesByRule(Alpha, exact);
    for (int i = 0; i < GammaBins; ++i) Values[i] = static_cast<double>(exact[i]);
    return;
  }
  u = std::clamp(u, x[0], x[GammaGridPoints - 1]);
  // Binary search for the first grid point not below u. The clamp above guarantees that one
  // exists.
  int lo = 0, hi = GammaGridPoints - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (x[mid] >= u)
      hi = mid;
    else
      lo = mid + 1;
  }
  // The interval starts one point to the left of the one found; u equal to the first abscissa has
  // no left neighbour and uses interval 0.
  const int j = lo > 0 ? lo - 1 : 0;
  const double h = x[j + 1] - x[j];
  const double b = (u - x[j]) / h;
  const double a = 1 - b;
  for (int i = 0; i < GammaBins; ++i) {
    const TGammaBinRow& y = T.GammaBinRates[i];
    const TGammaBinRow& m = T.GammaBinRateSplines[i];
    // The linear part joins the two table values and the cubic part adds the curvature. At a grid
    // point a or b is 0 and the other is 1, so the cubic terms vanish and the table value comes
    // back.
    Values[i] = h * h * (b * (b * b - 1) * m[j + 1] + a * (a * a - 1) * m[j]) + (a * y[j] + b * y[j + 1]);
  }
}

void GetDiscreteGammaRates(int K, std::span<double> Rates, double Alpha) {
  if (K <= 0) return;
  if (K > MaxGammaRateCategories)
    RaiseErrorMessage(HC_Unexpected_Error,
                      "The discrete gamma model allows at most " +
                          std::to_string(MaxGammaRateCategories) + " rate categories (" +
                          std::to_string(K) + " were asked for).");
  if (Rates.size() < static_cast<std::size_t>(K))
    RaiseErrorMessage(HC_Unexpected_Error, "GetDiscreteGammaRates: room for " +
                                               std::to_string(Rates.size()) + " rates, " +
                                               std::to_string(K) + " asked for");
  std::array<double, GammaBins> v;
  InterpolateGammaBinRates(v, Alpha);
  // Step function v[b] on [b/100, (b+1)/100); band c is [c/K, (c+1)/K). The bin position only
  // moves forward. Edges are quotients, so coinciding edges compare equal.
  int b = 0;
  // With K = 3 the first band ends at 0.3333: it takes bins 0 to 32 whole and 0.0033 of bin 33.
  // The second band starts with the remaining 0.0067 of bin 33.
  for (int c = 0; c < K; ++c) {
    const double L = static_cast<double>(c) / K;
    const double U = static_cast<double>(c + 1) / K;
    double rate = 0;
    while (b / 100.0 <= L && b < GammaBins - 1) ++b;
    // The loop above has moved b past the bin containing L, so b is at least 1 and v[b - 1] is
    // that bin. This adds its part from L to its upper edge.
    rate += (b / 100.0 - L) * v[b - 1];
    while ((b + 1) / 100.0 < U && b < GammaBins - 1) {
      rate += v[b] / 100;
      ++b;
    }
    rate += (U - b / 100.0) * v[b];
    // The band has probability 1/K, so multiplying its integral by K gives the mean rate within
    // it.
    Rates[c] = rate * K;
  }
}

}  // namespace orva
