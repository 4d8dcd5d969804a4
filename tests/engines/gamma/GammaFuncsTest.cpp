/*
 * Checks the rates of the discrete gamma model and the precomputed table behind them. The table
 * holds the mean rates of 100 equally probable bins for shapes on a logarithmic grid;
 * InterpolateGammaBinRates derives the bins for a given shape, and GetDiscreteGammaRates averages
 * them into K categories. Shapes beyond the grid are computed directly by
 * ComputeGammaBinRatesByRule, which also serves as the reference for the table. The tests go from
 * the table, through interpolation and averaging, to refused input and concurrent use.
 */
#include "engines/gamma/GammaFuncs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

#include "tests/core/ExpectError.h"
#include "engines/gamma/GammaBinRule.h"

namespace orva {
namespace {

// The shape at grid point j: it doubles every 8 points, from 0.04 at j = 0 through 40.96 at j = 80
// to about 212.5 at j = 99.
double Alpha(int j) { return 0.04 * std::exp2(j / 8.0); }

// The vector is sized to exactly k, so k must not be negative here; calls with k of zero or less
// are tested directly on the function.
std::vector<double> Rates(int k, double alpha) {
  std::vector<double> r(static_cast<std::size_t>(k));
  GetDiscreteGammaRates(k, r, alpha);
  return r;
}

std::array<double, GammaBins> Interpolated(double alpha) {
  std::array<double, GammaBins> v;
  InterpolateGammaBinRates(v, alpha);
  return v;
}

double Mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

TEST(GammaTables, GridAndTableInvariants) {
  const TGammaTables& T = GammaTables();
  const struct {
    int j;
    double x;
  } grid[] = {{0, -3.218875824868}, {1, -3.132232427298}, {50, 1.113294053631},
              {59, 1.893084631761}, {64, 2.326301619611}, {72, 3.019448800171},
              {80, 3.712595980731}, {88, 4.405743161291}, {99, 5.358820534561}};
  // The grid stores the logarithm of the shape, so neighbors are ln(2) / 8 = 0.0866 apart: -3.2189
  // is ln(0.04), and the next point is -3.1322.
  for (const auto& g : grid) EXPECT_NEAR(T.GammaLnAlphaGrid[g.j], g.x, 1e-13) << g.j;
  for (int j = 0; j < GammaGridPoints; ++j) {
    EXPECT_NEAR(T.GammaLnAlphaGrid[j], std::log(Alpha(j)), 5e-13);
    double sum = 0;
    for (int i = 0; i < GammaBins; ++i) {
      sum += T.GammaBinRates[i][j];
      if (i > 0) {
        EXPECT_GT(T.GammaBinRates[i][j], T.GammaBinRates[i - 1][j]) << i << "," << j;
      }
    }
    // The bins are equally probable, so a sum of 100 over 100 bins means a mean rate of 1.
    EXPECT_NEAR(sum, 100, 1e-8) << j;
  }
  // Bins 0..51 rise with the shape, bins 97..99 fall; the spread narrows.
  for (int j = 1; j < GammaGridPoints; ++j) {
    for (int i = 0; i <= 51; ++i) EXPECT_GT(T.GammaBinRates[i][j], T.GammaBinRates[i][j - 1]) << i << "," << j;
    for (int i = 97; i < GammaBins; ++i) EXPECT_LT(T.GammaBinRates[i][j], T.GammaBinRates[i][j - 1]) << i << "," << j;
  }
  for (int i = 0; i < GammaBins; ++i) {
    // Both end entries are exactly zero, as in a natural cubic spline, whose second derivative
    // vanishes at its ends.
    EXPECT_EQ(T.GammaBinRateSplines[i][0], 0);
    EXPECT_EQ(T.GammaBinRateSplines[i][GammaGridPoints - 1], 0);
  }
}

// Reference values of the table, known to agree with the rule only to its stated precision
// (1e-7 from grid point 59 on, relative 1e-5 below it; R's qgamma agrees with our values more
// closely); the top bin takes up what the others leave, so it differs most.
TEST(GammaTables, TellingValues) {
  const struct {
    int j, bin;
    double value;
  } cases[] = {
      {0, 0, 3.62422e-50},   {0, 1, 2.43218e-42},   {0, 49, 3.46381e-7},   {0, 50, 5.70425e-7},
      {0, 98, 18.87167807},  {0, 99, 39.42310254},  {40, 0, 0.013630508},  {40, 1, 0.033153083},
      {40, 49, 0.745709501}, {40, 50, 0.764385289}, {40, 98, 3.792861905}, {40, 99, 4.826195143},
      {50, 0, 0.110919575},  {50, 1, 0.170282912},  {50, 49, 0.886214736}, {50, 50, 0.899648863},
      {50, 98, 2.639137735}, {50, 99, 3.160733458},
      {59, 0, 0.272010196},  {59, 1, 0.346114560},  {59, 2, 0.388925814},  {59, 10, 0.553076033},
      {59, 49, 0.945565723}, {59, 50, 0.955007224}, {59, 90, 1.533609866}, {59, 97, 1.896659001},
      {59, 98, 2.031727978}, {59, 99, 2.325056986}, {64, 0, 0.369531949},  {64, 49, 0.963811061},
      {64, 99, 2.020239377}, {72, 0, 0.515292629},  {72, 50, 0.986520423}, {72, 99, 1.680776960},
      {80, 0, 0.637488538},  {80, 49, 0.989927261}, {80, 99, 1.460836767}, {88, 10, 0.864034369},
      {88, 98, 1.257299679}, {99, 0, 0.828967824},  {99, 1, 0.855779361},  {99, 49, 0.997573053},
      {99, 50, 0.999291269}, {99, 98, 1.156185549}, {99, 99, 1.190030319},
  };
  const TGammaTables& T = GammaTables();
  for (const auto& c : cases) {
    // Below grid point 59 the tolerance has to be relative, because the values run from about
    // 1e-50 to 39: any fixed tolerance fit for the large ones would accept anything for the small
    // ones.
    const double tol = c.j >= 59 ? (c.bin == 99 ? 3e-6 : 1e-7) : 1e-5 * c.value;
    EXPECT_NEAR(T.GammaBinRates[c.bin][c.j], c.value, tol) << "grid point " << c.j << " bin " << c.bin;
  }
}

TEST(GammaTables, TableFollowsItsRule) {
  const TGammaTables& T = GammaTables();
  for (int j : {0, 7, 33, 58, 59, 80, 99}) {
    std::array<long double, GammaBins> exact;
    // The reference is computed in long double, so that its own rounding stays small beside the
    // tolerance below.
    ComputeGammaBinRatesByRule(0.04L * std::exp2(j / 8.0L), exact);
    for (int i = 0; i < GammaBins; ++i) {
      const double e = static_cast<double>(exact[i]);
      // The two limits meet at a rate of 0.001: smaller rates are held to 6e-9 absolute, larger
      // ones to 6e-6 relative, about 2.4e-4 for a rate of 39.4.
      EXPECT_NEAR(T.GammaBinRates[i][j], e, std::max(6e-9, 6e-6 * e)) << i << "," << j;
    }
  }
}

TEST(GammaRates, PublishedCategoryRates) {
  // The number of categories is taken from the length of each rate list, and relTol follows the
  // digits of the reference values. Shape 40.96 is grid point 80 itself.
  const struct {
    double alpha;
    std::vector<double> rates;
    double relTol;
  } cases[] = {
      {1, {0.136965, 0.476774, 1.00007, 2.38619}, 1e-5},
      {0.5, {0.0334148, 0.251959, 0.820384, 2.89424}, 1e-5},
      {200, {0.911616, 0.975633, 1.02151, 1.09124}, 1e-5},
      {2, {0.25490, 0.54920, 0.84267, 1.2309, 2.1223}, 1e-4},  // given to five digits
      {40.96, {0.80898583, 0.94253680, 1.04353341, 1.20494397}, 1e-7},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = Rates(static_cast<int>(c.rates.size()), c.alpha);
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.rates[i], c.relTol * c.rates[i]) << "alpha " << c.alpha << " category " << i;
  }
}

TEST(GammaRates, WalkOverTheBins) {
  for (double alpha : {0.3, 1.7, 12.0}) {
    const auto v = Interpolated(alpha);
    // A single category averages the whole distribution, whose mean is 1.
    EXPECT_NEAR(Rates(1, alpha)[0], 1, 1e-10);
    // K = 100 gives the bins themselves; a K that divides 100 the plain means of its bins.
    const std::vector<double> r100 = Rates(100, alpha);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(r100[i], v[i], 1e-12 * std::max(1.0, v[i]));
    for (int k : {2, 4, 5, 10, 20, 25, 50}) {
      const std::vector<double> r = Rates(k, alpha);
      // For K = 4 each category takes 25 whole bins, so no bin has to be split.
      const int per = 100 / k;
      for (int c = 0; c < k; ++c) {
        double mean = 0;
        for (int i = c * per; i < (c + 1) * per; ++i) mean += v[i];
        EXPECT_NEAR(r[c], mean / per, 1e-12 * std::max(1.0, r[c])) << k << " " << c;
      }
    }
    // K = 3: bin 33 is split 1/3 - 0.33 to the first category, 0.34 - 1/3 to the second.
    const std::vector<double> r3 = Rates(3, alpha);
    // Each bin covers 0.01 of probability. The first category ends at 1/3, so it takes bins 0 to
    // 32 whole (0.33) and 0.00333 of bin 33; the second takes the remaining 0.00667 of that bin,
    // bins 34 to 65, and 0.00667 of bin 66.
    double first = 0, second = 0;
    for (int i = 0; i < 33; ++i) first += v[i] / 100;
    first += (1.0 / 3 - 0.33) * v[33];
    second += (0.34 - 1.0 / 3) * v[33];
    for (int i = 34; i < 66; ++i) second += v[i] / 100;
    second += (2.0 / 3 - 0.66) * v[66];
    // The sums are weighted by probability, so they are divided by the category's own probability
    // of 1/3 to give a mean rate.
    EXPECT_NEAR(r3[0], 3 * first, 1e-12);
    EXPECT_NEAR(r3[1], 3 * second, 1e-12);
  }
}

TEST(GammaRates, GridPointsGiveTheirColumns) {
  const TGammaTables& T = GammaTables();
  // The two end points are left to ShapesOutsideTheGrid, which compares them with the end columns.
  for (int j = 1; j <= 98; ++j) {
    const auto v = Interpolated(Alpha(j));
    for (int i = 0; i < GammaBins; ++i)
      EXPECT_NEAR(v[i], T.GammaBinRates[i][j], 1e-9 * std::max(1.0, v[i])) << i << "," << j;
  }
}

TEST(GammaRates, MeansAreOneOverTheGridAndAllCategoryCounts) {
  std::vector<double> shapes;
  for (int j = 0; j < GammaGridPoints; ++j) shapes.push_back(Alpha(j));
  // Steps of 1.37 do not follow the grid's spacing, so these shapes mostly fall between grid
  // points and exercise the interpolation.
  for (double a = 0.05; a <= 200.2; a *= 1.37) shapes.push_back(a);
  shapes.push_back(200.2);
  for (double alpha : shapes)
    for (int k = 1; k <= 100; ++k) {
      const std::vector<double> r = Rates(k, alpha);
      ASSERT_NEAR(Mean(r), 1, 1e-10) << "alpha " << alpha << " k " << k;
      // Strict order is asked only above 0.1. For smaller shapes the lowest rates are almost zero,
      // around 1e-50 for the bottom bin at 0.04, too small to demand a clear step between
      // neighbors.
      if (alpha > 0.1) {
        for (int c = 1; c < k; ++c) ASSERT_GT(r[c], r[c - 1]) << "alpha " << alpha << " k " << k;
      }
    }
}

// Shapes beyond the grid come from the rule, not from the grid's other end.
TEST(GammaRates, ShapesOutsideTheGrid) {
  const TGammaTables& T = GammaTables();
  // The end shapes themselves are the end columns.
  const auto low = Interpolated(0.04), high = Interpolated(Alpha(99));
  for (int i = 0; i < GammaBins; ++i) {
    EXPECT_NEAR(low[i], T.GammaBinRates[i][0], 1e-9 * std::max(1.0, low[i]));
    EXPECT_NEAR(high[i], T.GammaBinRates[i][99], 1e-9);
  }
  // 0.039 and 213 lie just outside the ends at 0.04 and about 212.5; the others lie far outside.
  for (double alpha : {0.01, 0.039, 213.0, 1000.0, 1e5}) {
    const auto v = Interpolated(alpha);
    std::array<long double, GammaBins> exact;
    ComputeGammaBinRatesByRule(alpha, exact);
    for (int i = 0; i < GammaBins; ++i) EXPECT_NEAR(v[i], static_cast<double>(exact[i]), 1e-12);
    for (int k : {1, 4, 16, 100}) {
      const std::vector<double> r = Rates(k, alpha);
      EXPECT_NEAR(Mean(r), 1, 1e-10);
      // Zero and equal neighbors are accepted here, unlike inside the grid, because extreme shapes
      // give rates that are tiny or nearly the same.
      for (int c = 0; c < k; ++c) EXPECT_GE(r[c], 0) << alpha;
      for (int c = 1; c < k; ++c) EXPECT_GE(r[c], r[c - 1]) << alpha;
    }
  }
  // Continuous across the ends; large shapes narrow toward 1, small ones spread.
  const std::vector<double> inside = Rates(4, 212.0), outside = Rates(4, 213.0);
  // 212 is still interpolated and 213 comes from the rule, so a jump between the two methods would
  // show here.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(inside[c], outside[c], 1e-3);
  EXPECT_LT(Rates(4, 1e5)[3], 1.01);
  // Four rates with a mean of 1 add up to 4, so a top rate above 3.9 leaves less than 0.1 for the
  // other three together.
  EXPECT_GT(Rates(4, 0.01)[3], 3.9);
}

TEST(GammaRates, RefusesWhatTheTableCannotServe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The value -5 is no possible rate, so any write shows. With room for 200, the request for 101
  // categories can only be refused for their number, not for lack of space.
  std::vector<double> big(200, -5);
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { GetDiscreteGammaRates(101, big, 1); }, "The discrete gamma model allows at most 100 rate categories (101 were asked for)."},
      {[&] { GetDiscreteGammaRates(4, std::span<double>(big).first(3), 1); }, "GetDiscreteGammaRates: room for 3 rates, 4 asked for"},
      {[&] { GetDiscreteGammaRates(4, big, 0); }, "The gamma shape parameter must be a positive number (it is 0)."},
      {[&] { GetDiscreteGammaRates(4, big, -2); }, "The gamma shape parameter must be a positive number (it is -2)."},
      {[&] { GetDiscreteGammaRates(4, big, nan); }, "The gamma shape parameter must be a positive number (it is NAN)."},
      {[&] { GetDiscreteGammaRates(4, big, inf); }, "The gamma shape parameter must be a positive number (it is INF)."},
  };
  for (const auto& c : cases) EXPECT_TRUE(testing::RaisesMessage(c.call, c.message));
  for (double x : big) EXPECT_EQ(x, -5) << "a refused call writes nothing";
  // A count of zero or less is no error: the call returns without throwing and leaves the buffer
  // alone.
  GetDiscreteGammaRates(0, big, 1);
  GetDiscreteGammaRates(-3, big, 1);
  for (double x : big) EXPECT_EQ(x, -5);
}

// The tables are immutable once filled; 8 threads querying at once (ThreadSanitizer watches
// this test in the tsan preset) get what one thread gets.
TEST(GammaRates, ConcurrentQueries) {
  std::vector<double> shapes;
  for (double a = 0.05; a < 200; a *= 1.1) shapes.push_back(a);
  std::vector<std::vector<double>> serial;
  for (double a : shapes) serial.push_back(Rates(8, a));
  // All slots exist before the threads start and each thread writes only to its own row, so the
  // test itself needs no lock.
  std::vector<std::vector<std::vector<double>>> results(8, std::vector<std::vector<double>>(shapes.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Thread t starts at shape t and wraps around, so the threads ask for different shapes at
      // the same time; the comparison with the serial results applies the same shift.
      for (int rep = 0; rep < 5; ++rep)
        for (std::size_t s = 0; s < shapes.size(); ++s) results[t][s] = Rates(8, shapes[(s + t) % shapes.size()]);
    });
  // The results may be read only after every thread has been joined. The comparison is exact,
  // since the same calculation on the same tables must give the same bits.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t)
    for (std::size_t s = 0; s < shapes.size(); ++s) EXPECT_EQ(results[t][s], serial[(s + t) % shapes.size()]);
}

}  // namespace
}  // namespace orva
