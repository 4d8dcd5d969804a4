#include "core/MSpecialFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/EOrvaError.h"
#include "tests/core/ExpectError.h"

namespace orva {
namespace {

// Values checked by hand; the accuracy over wide ranges is checked against R (tests/peers).
TEST(SpecialFunctions, EdgeValues) {
  const struct {
    const char* what;
    double got;
    double expected;
    double tol;
  } cases[] = {
      {"GammaLn(1)", GammaLn(1), 0, 1e-10},
      {"GammaLn(0.5)", GammaLn(0.5), std::log(std::sqrt(M_PI)), 1e-10},
      {"GammaLn(10)", GammaLn(10), std::log(362880.0), 1e-10},
      {"GammaQ(a, 0)", GammaQ(2.5, 0), 1, 0},
      {"GammaQ(1, x) = exp(-x)", GammaQ(1, 2), std::exp(-2.0), 1e-7},
      {"GammaQ(1, small x)", GammaQ(1, 3), std::exp(-3.0), 1e-7},
      // a tiny x still leaves a large lower tail when the shape is small
      {"GammaQ(0.1, 1e-7)", GammaQ(0.1, 1e-7), 1 - std::exp(0.1 * std::log(1e-7) - std::lgamma(1.1)), 1e-6},
      {"Factln(0)", Factln(0), 0, 0},
      {"Factln(1)", Factln(1), 0, 0},
      {"Factln(5)", Factln(5), std::log(120.0), 1e-10},
      {"Factln(100)", Factln(100), GammaLn(101), 0},
      {"Betai at 0", Betai(2, 3, 0), 0, 0},
      {"Betai at 1", Betai(2, 3, 1), 1, 0},
      {"Betai(1, 1, x) = x", Betai(1, 1, 0.3), 0.3, 1e-7},
      {"StudentTPValue(0)", StudentTPValue(0), 1, 1e-7},
      // zero cell: the probability of the table alone, C(5,0) C(5,3) / C(10,3)
      {"Fisher zero cell", FisherExactTest(0, 5, 3, 5), 10.0 / 120.0, 1e-12},
      // (2,3 / 3,2): tables 2,3,3,2 + 1,4,4,1 + 0,5,5,0 = (100 + 25 + 1) / 252
      {"Fisher negative association", FisherExactTest(2, 5, 3, 5), 126.0 / 252.0, 1e-12},
      // products A*D of 3e9 pass 32 bits; a wrong sign would walk toward the other tail
      {"Fisher in 64 bits", FisherExactTest(60000, 100000, 50000, 100000), 0, 1e-100},
      {"Fisher in 64 bits, mirrored", FisherExactTest(50000, 100000, 60000, 100000), 0, 1e-100},
      {"Normal at 0", NormalUpperTailPValue(0), 0.5, 1e-15},
      {"Normal 1.965 takes 1.96", NormalUpperTailPValue(1.965), 0.025, 1e-15},
      {"Normal on a grid point", NormalUpperTailPValue(0.29), 1 - 0.6141, 1e-15},
      {"Normal at 3.62", NormalUpperTailPValue(3.62), 0.0001, 1e-15},
      {"Normal beyond the table", NormalUpperTailPValue(40), 0.0001, 1e-15},
      {"Normal infinite", NormalUpperTailPValue(std::numeric_limits<double>::infinity()), 0.0001, 1e-15},
      {"PercentDifference", PercentDifference(1, 3), 100, 1e-12},
      {"PercentDifference of zeros", PercentDifference(0, 0), 0, 0},
      {"PointDistance", PointDistance({0, 0}, {3, 4}), 5, 0},
      {"PointDistance far apart", PointDistance({-2000000000, 0}, {2000000000, 0}), 4e9, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.expected, c.tol) << c.what;
}

TEST(SpecialFunctions, Failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { GammaQ(0, 1); }, "Error in GammaQ function"},
      {[] { GammaQ(1, -1); }, "Error in GammaQ function"},
      {[&] { GammaQ(nan, 1); }, "Error in GammaQ function"},
      {[] { double g; GammaSer(g, 1, 0); }, "Error in GammaSer function"},
      // the series needs about sqrt(a) terms beyond a; far out it stops at 1000
      {[] { double g; GammaSer(g, 1e7, 1e7 - 1); }, "Error in GammaSer function"},
      {[] { Factln(-1); }, "Error in Factln"},
      {[] { Betai(1, 1, 1.5); }, "Error in Betai function"},
      {[] { Betai(1, 1, -0.1); }, "Error in Betai function"},
      {[] { GammaLn(0); }, "Error in GammaLn function"},
      {[] { GammaLn(-2.5); }, "Error in GammaLn function"},
      {[] { NormalUpperTailPValue(-0.1); }, "Calculation error - test statistic cannot be negative"},
      {[&] { NormalUpperTailPValue(nan); }, "Calculation error - test statistic is not a number"},
      {[] { FisherExactTest(6, 5, 1, 5); }, "Error in Factln"},
  };
  for (const auto& c : cases) EXPECT_TRUE(testing::RaisesMessage(c.call, c.message));
  // code 4523 travels without a help context
  try {
    GammaQ(0, 1);
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.HelpContext(), 0);
  }
}

}  // namespace
}  // namespace orva
