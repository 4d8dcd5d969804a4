#include "core/MRandom.h"

#include <gtest/gtest.h>

#include <climits>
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

// First draws worked out by hand from the three streams and the shuffle table.
TEST(RandomGenerator, ReproducesTheDesignedSequence) {
  const struct {
    int seed;
    std::vector<double> first;
  } cases[] = {
      {1, {0.3900425101203423, 0.17114841363267583, 0.6423839040900616, 0.8688522399785014,
           0.1705670426593729}},
      {12345, {0.14444817251588843, 0.5430696868019425, 0.5110078163277242, 0.4379550479522605,
               0.06016670651631779}},
      // the most negative seed: -abs must not overflow, and 54773 - seed leaves 32 bits
      {INT_MIN, {0.9226792098895357, 0.8303500906338538, 0.051124358996784115,
                 0.35318177189384825, 0.43772825672421545}},
  };
  for (const auto& c : cases) {
    TRandomGenerator g;
    g.InitRandomSeed(c.seed);
    const std::vector<double> got = Draw(g, 5);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.first[i]) << c.seed;
  }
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
