#include "core/MRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "core/EOrvaError.h"

namespace orva {
namespace {

std::vector<double> Draw(TRandomGenerator& g, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(g.Ran1());
  return v;
}

// First draws of xoshiro256** seeded by splitmix64 from abs(seed), worked out independently
// from the published reference algorithms.
TEST(RandomGenerator, ReproducesTheReferenceSequence) {
  const struct {
    int seed;
    std::vector<double> first;
  } cases[] = {
      {1, {0.7029218331588505, 0.5204366199388569, 0.5741057000197225, 0.39132860204190445,
           0.6971784165599615}},
      {12345, {0.7438081631565894, 0.13004553462783452, 0.9633344930128545,
               0.048340114836345816, 0.5551828553264562}},
      // the most negative seed: abs must not overflow
      {INT_MIN, {0.6330464806748086, 0.7509568133810314, 0.007420467508220341,
                 0.40309614081707856, 0.4748379281565942}},
  };
  for (const auto& c : cases) {
    TRandomGenerator g;
    g.InitRandomSeed(c.seed);
    const std::vector<double> got = Draw(g, 5);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.first[i]) << c.seed;
  }
}

// Bootstrap variance of a p-distance whose differences sit at a given set of sites: the
// multinomial resampling gives exactly p(1 - p)/L. A generator whose draws correlate with the
// site index (as small congruential streams do) misses it by tens of percent on periodic sets.
TEST(RandomGenerator, BootstrapVariancesMatchTheMultinomial) {
  constexpr int L = 1000, Replicates = 20000;
  TRandomGenerator placer(4242);
  std::vector<char> randomSites(L);
  for (char& c : randomSites) c = placer.Ran1() < 0.3 ? 1 : 0;
  const struct {
    const char* name;
    std::function<bool(int)> differs;
  } cases[] = {
      {"random sites", [&](int k) { return randomSites[static_cast<std::size_t>(k)] != 0; }},
      {"every 3rd site", [](int k) { return k % 3 == 0; }},
      {"every 10th site", [](int k) { return k % 10 == 0; }},
  };
  for (const auto& c : cases) {
    int d = 0;
    for (int k = 0; k < L; ++k) d += c.differs(k) ? 1 : 0;
    const double p = static_cast<double>(d) / L;
    TRandomGenerator g(777);
    std::vector<int> w(L);
    double sum = 0, sum2 = 0;
    for (int r = 0; r < Replicates; ++r) {
      g.GenerateBootstrapWeights(w);
      int hits = 0;
      for (int k = 0; k < L; ++k)
        if (c.differs(k)) hits += w[static_cast<std::size_t>(k)];
      const double pr = static_cast<double>(hits) / L;
      sum += pr;
      sum2 += pr * pr;
    }
    const double mean = sum / Replicates;
    const double variance = (sum2 - Replicates * mean * mean) / (Replicates - 1);
    EXPECT_NEAR(variance / (p * (1 - p) / L), 1.0, 0.03) << c.name;
  }
}

// 10^6 draws of site weights: Pearson's chi-square over the sites stays below the 0.1 % point
// of its distribution, for a site count that is not a power of two and one that is.
TEST(RandomGenerator, SiteWeightsAreUniform) {
  for (const int n : {1000, 1024}) {
    TRandomGenerator g(31337);
    std::vector<int> w(static_cast<std::size_t>(n));
    std::vector<double> total(static_cast<std::size_t>(n), 0.0);
    const int rounds = 1000000 / n;
    for (int r = 0; r < rounds; ++r) {
      g.GenerateBootstrapWeights(w);
      for (int k = 0; k < n; ++k) total[static_cast<std::size_t>(k)] += w[static_cast<std::size_t>(k)];
    }
    const double expected = rounds;
    double chi2 = 0;
    for (double t : total) chi2 += (t - expected) * (t - expected) / expected;
    const double df = n - 1;
    // Wilson-Hilferty: the 99.9 % point of chi-square with df degrees of freedom.
    const double z = 3.090232;
    const double upper = df * std::pow(1 - 2 / (9 * df) + z * std::sqrt(2 / (9 * df)), 3);
    EXPECT_LT(chi2, upper) << n;
    EXPECT_GT(chi2, df / 2) << n;  // not suspiciously even either
  }
  // A range just above 2^31 / 2 is where truncation of a scaled double or a modulo is most
  // uneven; multiply-and-reject halves fall evenly around the midpoint.
  TRandomGenerator g(5);
  const int n = (1 << 30) + (1 << 29);
  int low = 0;
  for (int i = 0; i < 200000; ++i) low += g.URan(n) < n / 2 ? 1 : 0;
  EXPECT_NEAR(low / 200000.0, 0.5, 0.005);
}

TEST(RandomGenerator, SeedSignAndZeroSeed) {
  TRandomGenerator plus(5), minus(-5), fresh, minusOne(-1);
  EXPECT_EQ(Draw(plus, 50), Draw(minus, 50));
  EXPECT_EQ(Draw(fresh, 20), Draw(minusOne, 20));  // a new generator draws seed -1

  // Seed 0 goes on from the current state; another seed starts again.
  TRandomGenerator a(7), b(7);
  Draw(a, 3);
  const std::vector<double> continued = (Draw(b, 3), Draw(b, 10));
  a.InitRandomSeed(0);
  EXPECT_EQ(Draw(a, 10), continued);
  a.InitRandomSeed(7);
  TRandomGenerator c(7);
  EXPECT_EQ(Draw(a, 10), Draw(c, 10));

  // On a generator that has not drawn yet, seed 0 keeps the pending start (never a table of
  // zeros).
  TRandomGenerator zero, pending(-1);
  zero.InitRandomSeed(0);
  EXPECT_EQ(Draw(zero, 10), Draw(pending, 10));
}

TEST(RandomGenerator, UniformIntegersAndBootstrapWeights) {
  TRandomGenerator g(99);
  std::vector<int> counts(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const int r = g.URan(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    ++counts[static_cast<std::size_t>(r)];
  }
  for (int c : counts) EXPECT_NEAR(c, 1000, 150);
  EXPECT_EQ(g.URan(1), 0);
  EXPECT_THROW(g.URan(0), EOrvaError);

  for (int n : {1, 2, 37, 500}) {
    std::vector<int> w(static_cast<std::size_t>(n), 42);
    g.GenerateBootstrapWeights(w);
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), n);
    for (int x : w) EXPECT_GE(x, 0);
  }
  std::vector<int> none;
  g.GenerateBootstrapWeights(none);
}

// One generator per replicate seeded from the run's seed: the same weights whatever thread
// draws them, and no state shared between threads (ThreadSanitizer watches this test).
TEST(RandomGenerator, ReplicatesDoNotDependOnThreads) {
  const int runSeed = 2024, replicates = 16, sites = 300;
  const auto weightsOf = [&](int rep) {
    TRandomGenerator g(ReplicateSeed(runSeed, rep));
    std::vector<int> w(sites);
    g.GenerateBootstrapWeights(w);
    return w;
  };
  std::vector<std::vector<int>> serial, parallel(replicates);
  for (int r = 0; r < replicates; ++r) serial.push_back(weightsOf(r));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int r = t; r < replicates; r += 8) parallel[static_cast<std::size_t>(r)] = weightsOf(r);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(serial, parallel);

  std::set<int> seeds;
  for (int r = 0; r < 1000; ++r) seeds.insert(ReplicateSeed(runSeed, r));
  EXPECT_EQ(seeds.size(), 1000u);
  EXPECT_EQ(seeds.count(0), 0u);
  EXPECT_NE(serial[0], serial[1]);
}

}  // namespace
}  // namespace orva
