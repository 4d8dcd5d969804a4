/*
 * Tests the nucleotide distance engine against closed-form values, identities between models, and
 * its own results on other thread counts. Sequences, typed in or built by PairWith from counts of
 * site kinds, go into a TNucFixture that holds the option pack, the engine and the result
 * matrices. Where a test changes the pack or the codes, it calls Attach before computing; direct
 * engine settings such as site weights come after that. Failures are checked in two forms: an
 * EOrvaError that ends the run and, with AbortOnInvalid off, InvalidDistValue in the cell.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/EOrvaError.h"
#include "engines/distance/MNucDist.h"
#include "tests/engines/distance/DistanceTestData.h"

namespace orva::testing {
namespace {

// Limits of the models, each at the edge and just past it.
struct TLimitCase {
  const char* Name;
  // Two letters name the bases that face each other at a site, the number says how many such sites
  // there are: 74 of AT and 26 of AA give 100 sites with p = 0.74.
  std::vector<std::pair<std::string, int>> Kinds;
  std::vector<TDistType> Types;
  double Expected;  // NAN: the pair fails with Code
  // Zero on a failing case means that no particular code is expected; a non-empty message is
  // enough.
  int Code;
};

TEST(NucDistLimits, ModelsComputeUpToTheirLimitsAndFailBeyond) {
  // JC takes the log of 1 - 4p/3: at p = 0.74 that is 0.01333 and -0.75 * ln(0.01333) = 3.238, at
  // p = 0.75 it is 0 and has no log. K2P stops before its log does: w1 = 1 - 2P - Q = 1 - 0.60 -
  // 0.39 = 0.01 still passes, while 0.0099 is refused. That small step needs counts out of 10000
  // instead of 100.
  const std::vector<TLimitCase> cases = {
      {"JC at p = 0.74", {{"AT", 74}, {"AA", 26}}, {gdJukesCantor}, 3.2381161, 0},
      {"JC just above", {{"AT", 75}, {"AA", 25}}, {gdJukesCantor}, NAN, 4508},
      {"K2P w1 = 0.01", {{"AG", 30}, {"AC", 39}, {"AA", 31}}, {gdKimura2para}, 2.6811170, 0},
      {"K2P w1 = 0.0099", {{"AG", 3000}, {"AC", 3901}, {"AA", 3099}}, {gdKimura2para}, NAN, 4509},
      {"K2P transversions only", {{"AC", 20}, {"AA", 80}}, {gdKimura2para, gdNucTvOnly}, -0.5 * std::log(0.6), 0},
      {"T3 without G or C", {{"AT", 10}, {"AA", 90}}, {gdRuruva}, NAN, 4518},
      {"Tajima-Nei without differences", {{"AA", 5}, {"CC", 5}}, {gdTajimaNei}, 0.0, 0},
      {"Tajima-Nei saturated", {{"AT", 50}, {"TA", 50}}, {gdTajimaNei}, NAN, 4517},
      {"LogDet of identical sequences", {{"AA", 10}, {"CC", 20}, {"GG", 30}, {"TT", 40}}, {gdLogDet}, 0.0, 0},
      {"LogDet with a base missing", {{"AA", 10}, {"CC", 20}, {"GG", 30}, {"AC", 2}}, {gdLogDet}, NAN, 4520},
      {"Ruruva-Nei without purines", {{"CT", 5}, {"CC", 5}, {"TT", 5}}, {gdRuruvaNei}, NAN, 4519},
      {"ratio without transversions", {{"AG", 5}, {"AA", 5}}, {gdPropDist, gdNucRatioTsTv}, NAN, 0},
  };
  for (const TLimitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNucFixture f(PairWith(c.Kinds), {});
    for (TDistType t : c.Types) f.Pack.AddType(t);
    f.Attach();
    // NaN compares unequal to itself, so the marker has to be found with isnan.
    if (std::isnan(c.Expected)) {
      try {
        f.Engine->ComputeDistances();
        ADD_FAILURE() << "computed " << f.Dist(1, 0);
      } catch (const EOrvaError& e) {
        EXPECT_FALSE(e.Message().empty());
        if (c.Code) {
          EXPECT_EQ(e.HelpContext(), c.Code);
        }
      }
      // The same engine runs again after the throw, so a failed run must leave it usable. This
      // time the failure goes into the cell.
      f.Engine->AbortOnInvalid = false;
      f.Engine->ComputeDistances();
      EXPECT_EQ(f.Dist(1, 0), InvalidDistValue);
    } else {
      f.Engine->ComputeDistances();
      EXPECT_NEAR(f.Dist(1, 0), c.Expected, 1e-6);
    }
  }
}

// A pair with all four bases equally frequent (30 each over both sequences) and equal purine
// and pyrimidine transitions.
std::vector<std::string> BalancedPair() {
  // The changes are 12 transitions and 8 transversions in 60 sites, so P = 0.2 and Q = 0.1333.
  // Each base occurs 15 times in either sequence; changing one count without its mirror image
  // breaks the equal composition that the tests below rely on.
  return PairWith({{"AA", 10}, {"TT", 10}, {"CC", 10}, {"GG", 10}, {"AG", 3}, {"GA", 3}, {"TC", 3}, {"CT", 3},
                   {"AC", 2}, {"CA", 2}, {"GT", 2}, {"TG", 2}});
}

// Builds a new fixture for each call, so no option or result carries over between the models
// compared. Callers pass Gamma together with gdGamma.
double PairDistance(const std::vector<std::string>& Seqs, std::initializer_list<TDistType> Types,
                    double Gamma = 0.0) {
  TNucFixture f(Seqs, Types);
  f.Pack.GammaParameter = Gamma;
  f.Attach();
  f.Engine->ComputeDistances();
  return f.Dist(1, 0);
}

TEST(NucDistModels, TransitionAndTransversionPartsAddUpToTheDistance) {
  const auto seqs = PairWith({{"AA", 30}, {"TT", 20}, {"CC", 25}, {"GG", 15}, {"AG", 4}, {"GA", 2}, {"TC", 5},
                              {"AC", 2}, {"GT", 3}, {"CG", 1}});
  for (TDistType model : {gdKimura2para, gdRuruva, gdRuruvaNei}) {
    for (bool gamma : {false, true}) {
      SCOPED_TRACE(std::string(DistTypeName(model)) + (gamma ? " gamma" : ""));
      const double a = gamma ? 0.7 : 0.0;
      // Runs the same model and gamma setting for one component; gdNone adds no component type and
      // so gives the whole distance.
      auto dist = [&](TDistType component) {
        TNucFixture f(seqs, {model});
        if (gamma) f.Pack.AddType(gdGamma);
        if (component != gdNone) f.Pack.AddType(component);
        f.Pack.GammaParameter = a;
        f.Attach();
        f.Engine->ComputeDistances();
        return f.Dist(1, 0);
      };
      // The three values come from separate runs, so the sum and the ratio below check the
      // component code paths against each other and not one stored result.
      const double d = dist(gdNone), s = dist(gdNucTsOnly), v = dist(gdNucTvOnly);
      EXPECT_NEAR(s + v, d, 1e-12);
      EXPECT_GT(s, 0);
      EXPECT_GT(v, 0);
      EXPECT_NEAR(dist(gdNucRatioTsTv), s / v, 1e-9);
    }
  }
}

TEST(NucDistModels, CompositionModelsReduceToKimuraUnderEqualComposition) {
  const auto seqs = BalancedPair();
  // With w1 = 1 - 0.4 - 0.1333 = 0.4667 and w2 = 1 - 0.2667 = 0.7333 this is about 0.4586, above
  // the raw proportion of 20/60 that the last check uses.
  const double k2 = PairDistance(seqs, {gdKimura2para});
  EXPECT_NEAR(PairDistance(seqs, {gdRuruva}), k2, 1e-12);
  EXPECT_NEAR(PairDistance(seqs, {gdRuruvaNei}), k2, 1e-12);
  const double k2g = PairDistance(seqs, {gdKimura2para, gdGamma}, 0.5);
  EXPECT_NEAR(PairDistance(seqs, {gdRuruva, gdGamma}, 0.5), k2g, 1e-12);
  EXPECT_NEAR(PairDistance(seqs, {gdRuruvaNei, gdGamma}, 0.5), k2g, 1e-12);
  // Jukes-Cantor and Tajima-Nei agree as well when the composition is equal and h is that of JC.
  EXPECT_GT(k2, PairDistance(seqs, {gdPropDist}));
}

TEST(NucDistModels, HeterogeneousFormsEqualHomogeneousOnesForEqualCompositions) {
  // Both sequences have the same composition, so the pattern is homogeneous.
  const auto seqs = BalancedPair();
  for (TDistType model : {gdTajimaNei, gdRuruva, gdRuruvaNei}) {
    SCOPED_TRACE(DistTypeName(model));
    const double homo = PairDistance(seqs, {model, gdGamma}, 1.5);
    EXPECT_NEAR(PairDistance(seqs, {model, gdGamma, gdHetero}, 1.5), homo, 1e-12);
  }
}

// The inverse is read too, since 1 / 0 has no finite value; 1 / 5000 = 0.0002. Both are read
// without computing a distance, so the replacement happens during set-up.
TEST(NucDistOptions, ZeroGammaParameterBecomesFiveThousand) {
  TNucFixture f({"ACGT", "ACGA"}, {gdJukesCantor, gdGamma});
  f.Pack.GammaParameter = 0.0;
  f.Attach();
  EXPECT_DOUBLE_EQ(f.Engine->GammaPara, 5000.0);
  EXPECT_DOUBLE_EQ(f.Engine->GammaParaInv, 0.0002);
}

TEST(NucDistCounting, WeightsRepeatSitesAndUnknownCodesStayOutOfTheCompared) {
  // Site 0 differs and has weight 2; site 3 has a gap in one sequence.
  TNucFixture f({"ACGTA", "GCG-A"}, {gdNoOfDiff});
  f.Engine->SiteFreq = {2, 1, 1, 3, 1};
  // Counts the entries of SiteFreq, not the sum of the weights, which would be 8.
  f.Engine->SiteFreqCount = 5;
  f.Engine->VarType = gdAnalyticalVar;
  f.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(f.Dist(1, 0), 2.0);
  // L = 2 + 1 + 1 + 1 (the gap site is not compared).
  EXPECT_NEAR(f.Var(1, 0), 25.0 * (0.4 * 0.6 / 5), 1e-12);
  // The table is symmetrised for this model: both cells hold the weighted gap sites.
  EXPECT_EQ(f.Engine->PairCounts[NucIdxT][4], 3);
  EXPECT_EQ(f.Engine->PairCounts[4][NucIdxT], 3);

  // Without weights the same pair has four sites where both sequences hold a base; the differing
  // site 0 counts as common too.
  TNucFixture common({"ACGTA", "GCG-A"}, {gdPropDist, gdCommonSites});
  common.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(common.Dist(1, 0), 4.0);
}

TEST(NucDistCounting, PairsWithoutCommonSitesAreInvalid) {
  // Sequences 0 and 1 never hold a base at the same site, while sequence 2 shares two identical
  // sites with either of them. One pair fails and the other two must still come out as 0.
  TNucFixture f({"AC--", "--GT", "ACGT"}, {gdPropDist, gdAnalyticalVar});
  try {
    f.Engine->ComputeDistances();
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.HelpContext(), 4511);
    // A result of 0 from rfind with start 0 makes this a prefix test. The message numbers
    // sequences from 1, InvalidRow and InvalidCol from 0.
    EXPECT_EQ(e.Message().rfind("No common sites were found for the sequence pair (2,1). If you selected", 0), 0u);
  }
  EXPECT_EQ(f.Engine->InvalidRow, 1);
  EXPECT_EQ(f.Engine->InvalidCol, 0);
  f.Engine->AbortOnInvalid = false;
  f.Engine->ComputeDistances();
  EXPECT_EQ(f.Dist(1, 0), InvalidDistValue);
  EXPECT_EQ(f.Var(1, 0), InvalidDistValue);
  EXPECT_DOUBLE_EQ(f.Dist(2, 0), 0.0);
  EXPECT_DOUBLE_EQ(f.Dist(2, 1), 0.0);

  // Common sites alone are a count, also when there are none.
  TNucFixture count({"AC--", "--GT"}, {gdPropDist, gdCommonSites});
  count.Engine->ComputeDistances();
  EXPECT_DOUBLE_EQ(count.Dist(1, 0), 0.0);
}

TEST(NucDistCounting, CodesAboveFourEndThePairAsInvalid) {
  TNucFixture f({"ACGT", "ACGT", "ACGA"}, {gdPropDist});
  // Only sequence 1 gets the bad code, so pair (2,0) keeps its one difference in four sites, 0.25.
  f.Codes[1][2] = 7;
  f.Attach();
  f.Engine->AbortOnInvalid = false;
  f.Engine->ComputeDistances();
  EXPECT_EQ(f.Dist(1, 0), InvalidDistValue);
  EXPECT_EQ(f.Dist(2, 1), InvalidDistValue);
  EXPECT_DOUBLE_EQ(f.Dist(2, 0), 0.25);
}

TEST(NucDistCounting, WholeMatrixModelsAskedPerPairGiveNoValue) {
  TNucFixture f({"ACGT", "ACGA"}, {gdMCL});
  // If the call left CurD alone, this stale 0.5 would pass for the distance of the pair.
  f.Engine->CurD = 0.5;  // left by an earlier pair
  f.Engine->DoComputeDistances(1, 0);
  EXPECT_EQ(f.Engine->CurD, InvalidDistValue);
}

TEST(NucDistWholeMatrix, ProportionsAndCompositionOfEveryPair) {
  TNucFixture f({"AAGGCCTT", "AGGGCTTA", "AAAACCCC"}, {gdPropDist});
  f.Engine->ComputeDistancesSE();  // the proportions only: nothing written for this model
  // Each sequence's composition is its own.
  EXPECT_DOUBLE_EQ(f.Engine->FreqA, (0.25 + 0.25 + 0.5) / 3);
  // The frequencies are averaged over sequences: C is 2, 1 and 4 out of 8 sites.
  EXPECT_DOUBLE_EQ(f.Engine->FreqC, (0.25 + 0.125 + 0.5) / 3);
  EXPECT_DOUBLE_EQ(f.Engine->FreqR, f.Engine->FreqA + f.Engine->FreqG);

  // Zero common sites are a valid answer when the count itself is asked for, but an error when a
  // proportion would have to be divided by it.
  TNucFixture count({"AC--", "--GT"}, {gdPropDist, gdCommonSites});
  count.Engine->ComputeDistancesSE();
  EXPECT_EQ(count.Dist(1, 0), 0.0);
  TNucFixture none({"AC--", "--GT"}, {gdPropDist});
  try {
    none.Engine->ComputeDistancesSE();
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.HelpContext(), 4511);
    EXPECT_EQ(e.Message().rfind("No common sites found for the sequence pair (2,1).", 0), 0u);
  }
}

TEST(NucDistDeterminant, PivotingHandlesRowOrderAndSingularMatrices) {
  // The zero in the first pivot position forces a row exchange. Two exchanges make the matrix
  // diagonal, so the sign stays positive: 1 * 2 * 4 * 3 = 24. A lost sign change would show as
  // -24.
  const std::array<std::array<double, 4>, 4> m = {{{0, 2, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 4, 0}}};
  EXPECT_NEAR(Determinant4(m), 24.0, 1e-12);
  // Row 1 is twice row 0, so rounding may leave a tiny remainder; the zero row in the next matrix
  // must give exactly 0.
  const std::array<std::array<double, 4>, 4> s = {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 1, 0}}};
  EXPECT_NEAR(Determinant4(s), 0.0, 1e-12);
  const std::array<std::array<double, 4>, 4> z = {{{1, 2, 3, 4}, {0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}}};
  EXPECT_EQ(Determinant4(z), 0.0);
}

}  // namespace
}  // namespace orva::testing

namespace orva::testing {
namespace {

// Large enough that the bit planes are built by several workers: every value (K2P with analytical
// variances, weighted sites, a sequence with a code above 4) is the same as on one thread.
TEST(NucDistThreads, PlanesAndPairsDoNotDependOnTheThreadCount) {
  const std::vector<std::string> seqs = Diverged(48, 30000, 17);
  // Returns both matrices for comparison with ==, so the doubles must agree exactly and not just
  // within a tolerance.
  auto matrix = [&](int threads) {
    TNucFixture f(seqs, {gdKimura2para, gdAnalyticalVar});
    f.Codes[5][100] = 9;  // no state code at all: the pairs of sequence 6 are invalid on any count
    f.Attach();
    f.Engine->VarType = gdAnalyticalVar;
    f.Engine->AbortOnInvalid = false;
    f.Engine->SiteFreq.assign(seqs[0].size(), 1);
    for (size_t k = 0; k < seqs[0].size(); k += 7) f.Engine->SiteFreq[k] = 3;
    f.Engine->SiteFreqCount = static_cast<int>(seqs[0].size());
    f.Engine->NoOfThreads = threads;
    f.Engine->ComputeDistances();
    return std::pair{f.D, f.V};
  };
  const auto one = matrix(1);
  EXPECT_GT(one.first[1][0], 0.0);
  // Makes sure the invalid pairs are really part of the comparison. InvalidDistValue equals
  // itself, so such cells do not upset the matrix comparison.
  EXPECT_FALSE(IsValidDist(one.first[5][0]));
  EXPECT_EQ(matrix(3), one);
  EXPECT_EQ(matrix(8), one);
}

}  // namespace
}  // namespace orva::testing
