#pragma once
// Discrete-gamma category rates without evaluating a gamma quantile at run time. A built-in
// table gives, for 100 shapes alpha_j = 0.04 * 2^(j/8) (0.04 .. 212.47, evenly spaced in
// ln alpha), a representative rate for each of the 100 percentile bins of the mean-one gamma
// distribution. At start-up a natural cubic spline along ln alpha is fitted through each bin's
// 100 values; a query interpolates the 100 bin rates at the requested shape and averages them
// over each category's probability band.
//
// The tables are filled once, on first use or by GammaFuncsInit at program start, and are
// read-only afterwards: any number of threads may query at the same time without locks.
// Shapes outside the grid are computed from the rule that defines the table (GammaBinRule.h)
// instead of being interpolated.

#include <array>
#include <span>

namespace orva {

inline constexpr int GammaGridPoints = 100;
inline constexpr int GammaBins = 100;
// The most categories the walk over 100 bins can serve: each category must span a whole bin.
inline constexpr int MaxGammaRateCategories = GammaBins;

using TGammaBinRow = std::array<double, GammaGridPoints>;

struct TGammaTables {
  // x_j = ln alpha_j rounded to 12 decimals.
  std::array<double, GammaGridPoints> GammaLnAlphaGrid{};
  // [bin i][grid point j]: one row holds one bin across the grid.
  std::array<TGammaBinRow, GammaBins> GammaBinRates{};
  // [bin i][grid point j]: one sixth of the second derivative of the natural spline of row i.
  std::array<TGammaBinRow, GammaBins> GammaBinRateSplines{};
};

// The start-up steps, in this order; each needs the one before.
void FillGammaLnAlphaGrid(TGammaTables& T);
// Grid point j's 100 built-in bin rates into column j, for j = 0..58 and j = 59..99.
void FillGammaBinRateColumn(TGammaTables& T, int j);
void FillGammaRateColumn(TGammaTables& T, int j);
// All 100 columns in order of j.
void FillGammaBinRateTable(TGammaTables& T);
// The 100 tridiagonal systems of the natural splines, from the grid and the complete table.
void BuildGammaBinRateSplines(TGammaTables& T);

// The program's tables, filled on first use and never changed.
const TGammaTables& GammaTables();
// Fills the tables now (program start-up), so no query pays for it.
void GammaFuncsInit();

// The 100 bin rates at shape Alpha: the splines inside the grid, the defining rule outside it.
// Alpha must be a positive finite number.
void InterpolateGammaBinRates(std::span<double, GammaBins> Values, double Alpha);

// Rates of K equal-probability categories at shape Alpha into Rates[0..K-1]: K times the
// integral of the bin-rate step function over each band. They average one. K <= 0 writes
// nothing; K above MaxGammaRateCategories, a Rates shorter than K and a shape that is not a
// positive finite number are refused with a message.
void GetDiscreteGammaRates(int K, std::span<double> Rates, double Alpha);

}  // namespace orva
