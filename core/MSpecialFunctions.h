#pragma once
// Special functions for p-values: Lanczos log-gamma, the regularised incomplete gamma and beta
// functions by series and modified-Lentz continued fractions (relative precision 3e-7, at most
// 1000 terms), ln n!, Student's t with 120 degrees of freedom, a one-tailed Fisher exact test
// and the upper tail of the standard normal distribution from a four-decimal table. No routine
// keeps mutable state; all may run on any number of threads at once.
//
// Failures raise EOrvaError with code 4523 and no dialog ("Error in GammaQ function", ...).

#include <cstdint>

namespace orva {

// ln Gamma(x), x > 0.
double GammaLn(double x);
// P(a, x) by its series; gln := ln Gamma(a).
double GammaSer(double& gln, double a, double x);
// Q(a, x) by its continued fraction; gln := ln Gamma(a).
double GammaCfn(double& gln, double a, double x);
// Q(a, x) = 1 - P(a, x), the upper tail of the regularised incomplete gamma function.
double GammaQ(double a, double x);
// ln n!.
double Factln(int n);
// Continued fraction of the incomplete beta function.
double BetaCfn(double a, double b, double x);
// Regularised incomplete beta function I_x(a, b).
double Betai(double a, double b, double x);
// Two-sided p-value of t with 120 degrees of freedom.
double StudentTPValue(double t);
// One-tailed p-value of the 2x2 table (hits1, total1 - hits1 / hits2, total2 - hits2): the
// observed table and all tables further out in the direction of its association.
double FisherExactTest(int hits1, int total1, int hits2, int total2);
// 1 - Phi(z) from the table of Phi at z = 0.00, 0.01 .. 3.62 rounded to four decimals; z is
// taken down to the grid.
double NormalUpperTailPValue(double z);
// abs(a - b) relative to the mean of abs(a) and abs(b), in percent; 0 when both are 0.
double PercentDifference(double a, double b);

struct TIntPoint {
  int X = 0;
  int Y = 0;
};
// Euclidean distance of two integer points.
double PointDistance(TIntPoint a, TIntPoint b);

}  // namespace orva
