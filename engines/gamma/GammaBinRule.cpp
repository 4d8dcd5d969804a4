#include "engines/gamma/GammaBinRule.h"

#include <cmath>
#include <algorithm>
#include <limits>

#include "core/EOrvaError.h"

namespace orva {

namespace {

constexpr long double kTol = 1e-18L;

// Iterations the series and the fraction may need: they converge in a few times sqrt(a) terms.
long long IterationLimit(long double a) { return 2000 + static_cast<long long>(60 * std::sqrt(a)); }

// P(a, x) by the series (x < a + 1), Q(a, x) by the modified-Lentz continued fraction (above);
// Upper tells which of the two the caller wants, so the small one is never a difference.
long double IncompleteGamma(long double a, long double x, bool Upper) {
  if (x <= 0) return Upper ? 1 : 0;
  const long double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
  const long long limit = IterationLimit(a);
  if (x < a + 1) {
    long double ap = a, del = 1 / a, sum = del;
    for (long long n = 0; n < limit; ++n) {
      ap += 1;
      del *= x / ap;
      sum += del;
      if (std::fabs(del) < std::fabs(sum) * kTol) return Upper ? 1 - sum * front : sum * front;
    }
    throw EOrvaError("gamma series did not converge");
  }
  constexpr long double tiny = 1e-300L;
  long double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (long long i = 1; i < limit; ++i) {
    const long double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const long double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kTol) return Upper ? front * h : 1 - front * h;
  }
  throw EOrvaError("gamma continued fraction did not converge");
}

long double LowerGamma(long double a, long double x) { return IncompleteGamma(a, x, false); }

}  // namespace

long double UpperIncompleteGamma(long double a, long double x) { return IncompleteGamma(a, x, true); }

long double GammaQuantile(long double Alpha, long double p) {
  // Newton's method on t = ln x, kept inside a bracket that bisection narrows whenever a step
  // would leave it; P rises with t, and dP/dt = x * density(x).
  long double t = std::log(Alpha);
  long double lo = -std::numeric_limits<long double>::infinity();
  long double hi = std::numeric_limits<long double>::infinity();
  // A start close to the root: the small-x approximation P ~ x^a / Gamma(a + 1) below the
  // mean, the Wilson-Hilferty cube above it.
  const long double small = (std::log(p) + std::lgamma(Alpha + 1)) / Alpha;
  if (small < std::log(Alpha)) t = small;
  for (int it = 0; it < 400; ++it) {
    const long double x = std::exp(t);
    const long double f = LowerGamma(Alpha, x) - p;
    if (f == 0) return x;
    if (f < 0)
      lo = t;
    else
      hi = t;
    const long double slope = std::exp(Alpha * t - x - std::lgamma(Alpha));
    // At most a factor e^2 per step: far from the root the slope says little.
    long double next = t - std::clamp(f / slope, -2.0L, 2.0L);
    if (!(next > lo && next < hi) || !std::isfinite(next)) {
      next = std::isinf(lo) ? hi - 2 : std::isinf(hi) ? lo + 2 : (lo + hi) / 2;
    }
    const long double close = 1e-17L * std::max<long double>(1, std::fabs(t));
    if (std::fabs(next - t) < close || hi - lo < close) return std::exp(next);
    t = next;
  }
  throw EOrvaError("gamma quantile did not converge");
}

void ComputeGammaBinRatesByRule(long double Alpha, std::span<long double, 100> Values) {
  const auto q = [Alpha](long double p) { return GammaQuantile(Alpha, p) / Alpha; };
  long double upper[100];  // upper[i] = q((i + 1) / 100)
  for (int i = 0; i < 99; ++i) upper[i] = q((i + 1) / 100.0L);
  Values[0] = q(0.0025L) / 2 + q(0.005L) / 4 + upper[0] / 4;
  long double sum = Values[0];
  for (int i = 1; i < 99; ++i) {
    Values[i] = (upper[i - 1] + upper[i]) / 2;
    sum += Values[i];
  }
  Values[99] = 100 - sum;
}

}  // namespace orva
