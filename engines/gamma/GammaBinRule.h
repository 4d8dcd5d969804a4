#pragma once
// The rule that defines the discrete-gamma bin rates, evaluated directly: quantiles of the
// mean-one gamma distribution and the 100 percentile-bin values built from them. The build
// uses it to generate the built-in table; at run time it serves only shapes outside the
// table's grid.

#include <span>

namespace orva {

// The p-quantile of the gamma distribution with shape Alpha and rate 1 (0 < p < 1): the x with
// P(Alpha, x) = p for the regularised lower incomplete gamma function P. Accurate to about 1e-15
// relative.
long double GammaQuantile(long double Alpha, long double p);

// The regularised upper incomplete gamma function Q(a, x) = 1 - P(a, x) (a > 0), computed
// directly where it is small, to about 1e-18 relative.
long double UpperIncompleteGamma(long double a, long double x);

// The 100 bin values at shape Alpha (rate Alpha, mean 1): bin 0 = q(0.0025)/2 + q(0.005)/4 +
// q(0.01)/4; bin i = (q(i/100) + q((i+1)/100))/2 for i = 1..98; bin 99 = 100 minus the others.
void ComputeGammaBinRatesByRule(long double Alpha, std::span<long double, 100> Values);

}  // namespace orva
