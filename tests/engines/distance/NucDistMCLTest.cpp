/*
 * Exercises the composite-likelihood nucleotide distances in four settings: equal or
 * gamma-distributed rates, each with shared or per-pair base composition. Tests make or write out
 * sequences and hand them to a wrapper that completes the distance options, attaches them to an
 * engine and runs it. They then read the pair distances from the fixture, and the two transition
 * ratios and the iteration count from the engine. Engine settings such as a stop callback or an
 * iteration limit are made between construction and the run. Failures and stops arrive as
 * exceptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "core/EOrvaError.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MNucDist.h"
#include "tests/engines/distance/DistanceTestData.h"

namespace orva::testing {
namespace {

// Sequences made from one by swapping sites: every sequence has the same base counts.
std::vector<std::string> SameCounts(int N, int L, unsigned Seed) {
  std::mt19937 g(Seed);
  std::string anc = Diverged(1, L, Seed)[0];
  std::vector<std::string> out;
  for (int i = 0; i < N; ++i) {
    std::string s = anc;
    // A swap only permutes the sites of one sequence, so the base counts cannot change. Later
    // sequences get more swaps: with L = 600, sequence 0 gets 50 and sequence 7 gets 71.
    for (int k = 0; k < L / 12 + 3 * i; ++k) std::swap(s[g() % L], s[g() % L]);
    out.push_back(s);
  }
  return out;
}

// One engine run under composite likelihood. The constructor puts every type and the gamma shape
// into the pack before Attach; a Gamma of 0 means equal rates and leaves gdGamma out. Component
// asks for a part of the distance, such as the transition/transversion ratio, in place of the
// whole.
struct TMCL {
  TNucFixture F;
  TMCL(const std::vector<std::string>& Seqs, bool Hetero, double Gamma, TDistType Component = gdNone)
      : F(Seqs, {gdMCL}) {
    if (Hetero) F.Pack.AddType(gdHetero);
    if (Gamma > 0) {
      F.Pack.AddType(gdGamma);
      F.Pack.GammaParameter = Gamma;
    }
    if (Component != gdNone) F.Pack.AddType(Component);
    F.Attach();
  }
  TNucDist& E() { return *F.Engine; }
  TMCL& Run() {
    E().ComputeDistancesSE();
    return *this;
  }
  int N() const { return static_cast<int>(F.Codes.size()); }
};

struct TEstimator {
  const char* Name;
  bool Hetero;
  double Gamma;
};
const TEstimator kEstimators[] = {{"plain", false, 0}, {"gamma", false, 0.8}, {"hetero", true, 0}, {"hetero gamma", true, 0.8}};

TEST(NucDistComposite, EdgeCasesOfTheFourEstimators) {
  for (const TEstimator& est : kEstimators) {
    SCOPED_TRACE(est.Name);
    {
      SCOPED_TRACE("an identical pair among others");
      std::vector<std::string> s = Diverged(5, 300, 3);
      // Diverged gives indices 0 to 4, so the copy of sequence 2 becomes index 5 and the pair
      // (5,2) has no differences.
      s.push_back(s[2]);
      TMCL m(s, est.Hetero, est.Gamma);
      m.Run();
      EXPECT_EQ(m.F.Dist(5, 2), 0.0);
      EXPECT_GT(m.F.Dist(5, 0), 0.0);
      EXPECT_GT(m.E().CompositeIterations, 0);
    }
    {
      SCOPED_TRACE("all sequences identical");
      const std::vector<std::string> s(4, "AACGTTTGGCAGTCCA");
      TMCL d(s, est.Hetero, est.Gamma);
      d.Run();
      // Without a single difference there is nothing to estimate: both ratios stay at 1 and no
      // iteration is counted.
      EXPECT_EQ(d.E().Kappa1, 1.0);
      EXPECT_EQ(d.E().Kappa2, 1.0);
      EXPECT_EQ(d.E().CompositeIterations, 0);
      for (int i = 1; i < 4; ++i)
        for (int j = 0; j < i; ++j) EXPECT_EQ(d.F.Dist(i, j), 0.0);
      TMCL r(s, est.Hetero, est.Gamma, gdNucRatioTsTv);
      r.Run();
      // With both ratios at 1 the expected value depends on the base frequencies alone. Each base
      // fills 4 of the 16 sites, so frequencies of 1/4 give (1/16 + 1/16) / (1/2) / (1/2) = 0.5.
      const TNucDist& e = r.E();
      // The pair's own composition equals the shared one here.
      EXPECT_NEAR(r.F.Dist(3, 1), (e.FreqG * e.FreqA + e.FreqC * e.FreqT) / e.FreqR / e.FreqY, 1e-14);
    }
    {
      SCOPED_TRACE("no G: the A-G ratio stays 1");
      std::vector<std::string> s = Diverged(5, 400, 5);
      // Turning G into A removes every A-G difference but leaves the C-T ones, so only Kappa2 can
      // move from 1.
      for (std::string& x : s) std::replace(x.begin(), x.end(), 'G', 'A');
      TMCL m(s, est.Hetero, est.Gamma);
      m.Run();
      EXPECT_EQ(m.E().Kappa1, 1.0);
      EXPECT_NE(m.E().Kappa2, 1.0);
      EXPECT_GT(m.F.Dist(4, 0), 0.0);
    }
    {
      SCOPED_TRACE("no C or T: the ratio component is -1");
      std::vector<std::string> s = {"AAGGAGAGGA", "AGGGAGAAGA", "GAGGAGAGGG"};
      TMCL m(s, est.Hetero, est.Gamma, gdNucRatioTsTv);
      m.Run();
      for (auto [i, j] : {std::pair{1, 0}, {2, 0}, {2, 1}}) EXPECT_EQ(m.F.Dist(i, j), -1.0);
    }
    {
      SCOPED_TRACE("ratios stay in (0, 1000] after the steps");
      for (unsigned seed = 1; seed <= 12; ++seed) {
        TMCL m(Diverged(4, 60, seed, 0.15), est.Hetero, est.Gamma);
        m.Run();
        EXPECT_GT(m.E().Kappa1, 0.0);
        EXPECT_GT(m.E().Kappa2, 0.0);
        // The upper limit is checked only when the estimation has taken steps.
        if (m.E().CompositeIterations > 0) {
          EXPECT_LE(m.E().Kappa1, 1000.0);
          EXPECT_LE(m.E().Kappa2, 1000.0);
        }
      }
    }
  }
}

TEST(NucDistComposite, TwoSequencesGiveTheClosedFormDistance) {
  // One pair fits its three proportions exactly: the composite estimate is the closed form's.
  for (unsigned seed : {11u, 12u, 13u}) {
    const std::vector<std::string> s = Diverged(2, 2000, seed, 0.1);
    TMCL m(s, false, 0);
    m.Run();
    // The closed form is computed on the same two sequences and serves as the reference, with a
    // relative tolerance.
    TNucFixture closed(s, {gdRuruvaNei});
    closed.Engine->ComputeDistances();
    // Within what the alternating steps reach before their gain falls below the tolerance.
    EXPECT_NEAR(m.F.Dist(1, 0), closed.Dist(1, 0), 1e-4 * closed.Dist(1, 0));
  }
}

// Of the 400 sites with a purine in both sequences, 120 + 110 = 230 differ, or 57.5%, against 12
// C-T differences in 192 sites. Only the A-G ratio should therefore reach the limit, and it must
// equal 1000 exactly because it is cut off there.
TEST(NucDistComposite, RatioCap) {
  // Nearly saturated A-G changes with a single transversion drive the A-G ratio up to the cap.
  const std::vector<std::string> s = PairWith({{"AG", 120}, {"GA", 110}, {"AA", 90}, {"GG", 80}, {"CT", 12},
                                               {"CC", 90}, {"TT", 90}, {"AC", 1}});
  TMCL m(s, false, 0);
  m.Run();
  EXPECT_GT(m.E().CompositeIterations, 0);
  EXPECT_EQ(m.E().Kappa1, 1000.0);
  EXPECT_LT(m.E().Kappa2, 1000.0);
  EXPECT_GT(m.F.Dist(1, 0), 0.0);
}

TEST(NucDistComposite, HeterogeneousEqualsHomogeneousWhenCompositionsAgree) {
  const std::vector<std::string> s = SameCounts(8, 600, 21);
  // With equal base counts throughout, each pair's own composition is the shared one, so both
  // estimators face the same problem.
  for (double a : {0.0, 0.6}) {
    SCOPED_TRACE(a);
    TMCL homo(s, false, a), het(s, true, a);
    homo.Run();
    het.Run();
    EXPECT_NEAR(het.E().Kappa1, homo.E().Kappa1, 1e-6 * homo.E().Kappa1);
    for (int i = 1; i < 8; ++i)
      for (int j = 0; j < i; ++j) EXPECT_NEAR(het.F.Dist(i, j), homo.F.Dist(i, j), 1e-6);
  }
}

TEST(NucDistComposite, LargeGammaShapeApproachesEqualRates) {
  const std::vector<std::string> s = Diverged(8, 800, 31);
  for (bool hetero : {false, true}) {
    // Gamma rates with mean 1 have variance 1/shape, here 1/5000 = 0.0002, so they are nearly
    // equal across sites.
    TMCL equal(s, hetero, 0), gamma(s, hetero, 5000);
    equal.Run();
    gamma.Run();
    for (int i = 1; i < 8; ++i)
      for (int j = 0; j < i; ++j) EXPECT_NEAR(gamma.F.Dist(i, j), equal.F.Dist(i, j), 1e-3 * equal.F.Dist(i, j));
  }
}

TEST(NucDistComposite, HeterogeneousPairWithoutCKeepsItsDistance) {
  // Sequences 0 and 1 hold no C: their pair has HTC = 0 and stays out of the starting sums.
  std::vector<std::string> s = Diverged(4, 400, 41);
  // Sequences 2 and 3 keep their C, so the data as a whole still hold C-T differences.
  for (int k : {0, 1}) std::replace(s[static_cast<std::size_t>(k)].begin(), s[static_cast<std::size_t>(k)].end(), 'C', 'T');
  TMCL m(s, true, 0);
  m.Run();
  EXPECT_GT(m.F.Dist(1, 0), 0.0);
  // The check for a positive value would also pass on infinity.
  EXPECT_TRUE(std::isfinite(m.F.Dist(1, 0)));
}

TEST(NucDistComposite, PairsWithoutCommonSites) {
  std::vector<std::string> s = Diverged(5, 200, 51);
  // Sequence 1 loses sites 0 to 99 and sequence 3 loses 100 to 199. They share no site, yet each
  // still has 100 in common with every other sequence.
  for (int k = 0; k < 100; ++k) s[1][static_cast<std::size_t>(k)] = '-';
  for (int k = 100; k < 200; ++k) s[3][static_cast<std::size_t>(k)] = '-';
  {
    TMCL m(s, false, 0);
    try {
      m.Run();
      FAIL();
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.HelpContext(), 4511);
      // The message counts sequences from one, so the pair with indices 3 and 1 appears as (4,2).
      // Searching backwards from position 0 makes this a test of the prefix only.
      EXPECT_EQ(e.Message().rfind("No common sites found for the sequence pair (4,2).", 0), 0u);
    }
  }
  TMCL m(s, false, 0);
  // With the abort off, the bad pair is marked with InvalidDistValue and the other nine pairs
  // still get their distances.
  m.E().AbortOnInvalid = false;
  m.Run();
  EXPECT_EQ(m.F.Dist(3, 1), InvalidDistValue);
  for (int i = 1; i < 5; ++i)
    for (int j = 0; j < i; ++j)
      if (i != 3 || j != 1) {
        EXPECT_GT(m.F.Dist(i, j), 0.0);
      }
}

TEST(NucDistComposite, StopAndNonConvergenceWriteNoDistances) {
  const std::vector<std::string> s = Diverged(6, 500, 61);
  // The matrix is filled with 7.0 before the run, so any entry that differs afterwards shows that
  // a distance was written.
  auto untouched = [](const TMCL& m) {
    for (int i = 1; i < m.N(); ++i)
      for (int j = 0; j < i; ++j)
        if (m.F.Dist(i, j) != 7.0) return false;
    return true;
  };
  auto fill = [](TMCL& m) {
    for (auto& row : m.F.D) std::fill(row.begin(), row.end(), 7.0);
  };
  {
    TMCL m(s, false, 0.5);
    fill(m);
    TNucDist* e = &m.E();
    // The callback asks for a stop once one iteration has been counted, and the count must still
    // be 1 afterwards. An empty message tells a stop from a failure.
    e->SetStopBtn([e] { return e->CompositeIterations >= 1; });
    try {
      m.Run();
      FAIL();
    } catch (const EOrvaError& err) {
      EXPECT_TRUE(err.Message().empty());
    }
    EXPECT_EQ(m.E().CompositeIterations, 1);
    EXPECT_TRUE(untouched(m));
  }
  {
    TMCL m(s, true, 0);
    fill(m);
    // A single iteration is too few for these data to converge, which forces the error.
    m.E().MaxCompositeIterations = 1;
    try {
      m.Run();
      FAIL();
    } catch (const EOrvaError& err) {
      EXPECT_EQ(err.Message(),
                "Maximum Composite Likelihood with heterogeneous patterns: the estimation did not converge within 1 "
                "iterations.");
      EXPECT_LT(err.HelpContext(), 1);
    }
    EXPECT_TRUE(untouched(m));
  }
}

TEST(NucDistComposite, BootstrapCopiesCountTheirPairStores) {
  TMCL m(Diverged(40, 100, 71), false, 0);
  TSeqDistBootComputer mcl(m.E(), &m.F.D);
  // Forty sequences make 40 * 39 / 2 = 780 pairs, so at 32 per pair the copy must report at least
  // 24960. The closed-form method below reports none.
  EXPECT_GE(mcl.WorkMemory(), 40.0 * 39 / 2 * 32);
  TNucFixture k2p(Diverged(40, 100, 71), {gdKimura2para});
  TSeqDistBootComputer closed(*k2p.Engine, &k2p.D);
  EXPECT_EQ(closed.WorkMemory(), 0.0);
}

}  // namespace
}  // namespace orva::testing

namespace orva::testing {
namespace {

// Within-group means of the composite-likelihood matrix, with bootstrap variances and ratio
// statistics that do not depend on the threads.
TEST(NucDistComposite, GroupMeansAndBootstrapStatistics) {
  const std::vector<std::string> s = Diverged(6, 400, 81);
  TMCL pairs(s, false, 0.5);
  pairs.Run();
  auto within = [&](int threads) {
    TNucFixture f(s, {gdMCL, gdWithinGroupMean, gdGamma, gdBootstrapVar});
    f.Pack.GammaParameter = 0.5;
    f.Pack.BootReps = 30;
    f.Pack.RandSeed = 9;
    f.Attach();
    std::vector<double> means(2), vars(2);
    TNucDist& e = *f.Engine;
    // Sequences 0 to 2 form the first group and 3 to 5 the second. The engine writes through
    // pointers to the local vectors, which must therefore outlive the computation.
    e.NoOfGps = 2;
    e.GpId = {0, 0, 0, 1, 1, 1};
    e.WithinDist = &means;
    e.WithinVar = &vars;
    e.NoOfThreads = threads;
    e.ComputeDistancesSE();
    // The tuple holds copies, since the fixture and its engine end with this call.
    return std::tuple{means, vars, e.BootStatSum, e.BootStatSumSq};
  };
  const auto [means, vars, statMean, statVar] = within(1);
  // Each group of three has three pairs. Passing the indices in rising order puts the larger one
  // first in every Dist call.
  auto mean = [&](int a, int b, int c) { return (pairs.F.Dist(b, a) + pairs.F.Dist(c, a) + pairs.F.Dist(c, b)) / 3; };
  EXPECT_NEAR(means[0], mean(0, 1, 2), 1e-14);
  EXPECT_NEAR(means[1], mean(3, 4, 5), 1e-14);
  EXPECT_GT(vars[0], 0.0);
  EXPECT_GT(statVar[0], 0.0);
  // After the run BootStatSum holds a mean: a plain sum over 30 replicates would lie near 30 times
  // Kappa1, far outside this 50% margin.
  EXPECT_NEAR(statMean[0], pairs.E().Kappa1, 0.5 * pairs.E().Kappa1);
  // The comparison is exact, so with the same seed three threads must reproduce every mean,
  // variance and ratio statistic of one thread.
  EXPECT_EQ(within(3), within(1));
}

}  // namespace
}  // namespace orva::testing
