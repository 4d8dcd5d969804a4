// The bounded pair searches of neighbour-joining and UPGMA against the plain scan of every pair at
// every step: the same pairs, in the same order, with the same lengths, on matrices full of ties
// (small integers, so every value is exact) and on tree-like matrices with noise.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <tuple>

#include "engines/distance/MNJCore.h"
#include "tests/engines/distance/TreeTestHelpers.h"

namespace orva {
namespace {

using testing::Patristic;
using testing::RandomTree;

enum class TKind { NJ, WeightedNJ, UPGMA };

// The plain scan: slots 0..c-1, pairs b = 1..c-1, a = 0..b-1 in order (or in a drawn order), the
// net divergences summed afresh at every step, the last pair with the smallest value joined.
void ReferenceJoin(TTreeData& tree, PDistanceMatrix d, TKind kind, TRandomGenerator* random) {
  const int n = tree.NoOfOTUs();
  std::vector<int> node(static_cast<std::size_t>(n)), size(static_cast<std::size_t>(n), 1);
  std::iota(node.begin(), node.end(), 0);
  std::vector<int> slot(node);  // slot -> matrix row
  auto D = [&](int a, int b) -> double& { return d[static_cast<std::size_t>(slot[static_cast<std::size_t>(a)])][static_cast<std::size_t>(slot[static_cast<std::size_t>(b)])]; };
  auto set = [&](int a, int b, double v) { D(a, b) = v; D(b, a) = v; };
  while (static_cast<int>(slot.size()) >= 2) {
    const int c = static_cast<int>(slot.size());
    std::vector<int> rank(static_cast<std::size_t>(c));
    std::iota(rank.begin(), rank.end(), 0);
    if (random) {
      std::vector<int> order(rank);
      for (int p = 0; p < c; ++p) std::swap(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(p + random->URan(c - p))]);
      for (int x = 0; x < c; ++x) rank[static_cast<std::size_t>(order[static_cast<std::size_t>(x)])] = x;
    }
    std::vector<double> r(static_cast<std::size_t>(c), 0.0);
    for (int a = 0; a < c; ++a)
      for (int b = 0; b < c; ++b)
        if (a != b) r[static_cast<std::size_t>(a)] += D(a, b);
    int bi = 0, bj = 1;
    if (c > 2) {
      const double A = kind == TKind::UPGMA ? 1.0 : c - 2;
      double best = 0;
      int kh = -1, kl = -1;
      for (int b = 1; b < c; ++b)
        for (int a = 0; a < b; ++a) {
          const int ka = rank[static_cast<std::size_t>(a)], kb = rank[static_cast<std::size_t>(b)];
          const int hi = std::max(ka, kb), lo = std::min(ka, kb);
          const double rh = r[static_cast<std::size_t>(ka > kb ? a : b)], rl = r[static_cast<std::size_t>(ka > kb ? b : a)];
          double q = kind == TKind::UPGMA ? D(a, b) : (A * D(a, b) - rh) - rl;
          // Three or four clusters tie in exact arithmetic (every pair; a pair and its complement).
          if (kind != TKind::UPGMA && c == 3) q = 0;
          if (kind != TKind::UPGMA && c == 4) {
            int o[2], m = 0;
            for (int t = 0; t < 4; ++t)
              if (t != a && t != b) o[m++] = t;
            q = D(a, b) + D(o[0], o[1]);
          }
          if (kh < 0 || q < best || (q == best && (hi > kh || (hi == kh && lo > kl)))) {
            best = q;
            kh = hi;
            kl = lo;
            bi = a;
            bj = b;
          }
        }
    }
    const double dij = D(bi, bj);
    double li = 0.5 * dij, lj = 0.5 * dij;
    if (kind != TKind::UPGMA && c > 2) {
      const double cm2 = c - 2, ri = r[static_cast<std::size_t>(bi)], rj = r[static_cast<std::size_t>(bj)];
      li = (cm2 * dij + ri - rj) / cm2 * 0.5;
      lj = (cm2 * dij - ri + rj) / cm2 * 0.5;
      const double l = kind == TKind::WeightedNJ ? (dij < 1e-12 ? 0.5 : 0.5 + ((rj - ri) / 2 / cm2) / dij) : 0.5;
      for (int k = 0; k < c; ++k)
        if (k != bi && k != bj)
          set(bi, k, kind == TKind::WeightedNJ ? l * D(bi, k) + (1 - l) * D(bj, k) - (1 - l) * l * dij : (D(bi, k) + D(bj, k) - dij) * 0.5);
    } else if (kind == TKind::UPGMA) {
      const double ni = size[static_cast<std::size_t>(bi)], nj = size[static_cast<std::size_t>(bj)];
      for (int k = 0; k < c; ++k)
        if (k != bi && k != bj) set(bi, k, (ni * D(bi, k) + nj * D(bj, k)) / (ni + nj));
      size[static_cast<std::size_t>(bi)] += size[static_cast<std::size_t>(bj)];
      size.erase(size.begin() + bj);
    }
    TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(n - c)];
    nd = {node[static_cast<std::size_t>(bi)], node[static_cast<std::size_t>(bj)]};
    tree.SetBLen(nd.des1, li);
    tree.SetBLen(nd.des2, lj);
    node[static_cast<std::size_t>(bi)] = 2 * n - c;
    node.erase(node.begin() + bj);
    slot.erase(slot.begin() + bj);
  }
}

void Join(TTreeData& tree, PDistanceMatrix& d, TKind kind, TRandomGenerator* random) {
  if (kind == TKind::UPGMA) {
    UPGMAJoin(tree, d, nullptr);
    return;
  }
  TNJOptions options;
  options.Weighted = kind == TKind::WeightedNJ;
  options.Random = random;
  NeighborJoin(tree, d, options);
}

// Lengths agree to rounding of the net divergences (kept up to date here, summed afresh in the
// scan); the weighted reduction on matrices that are far from any tree takes L far outside
// [0, 1] and magnifies that rounding, so it gets the looser bound.
void ExpectSameTree(const TTreeData& got, const TTreeData& want, const std::string& what, double tol) {
  const int n = got.NoOfOTUs();
  for (int k = 0; k < n - 1; ++k) {
    ASSERT_EQ(got.NodeArray()[static_cast<std::size_t>(k)].des1, want.NodeArray()[static_cast<std::size_t>(k)].des1) << what << " merge " << k;
    ASSERT_EQ(got.NodeArray()[static_cast<std::size_t>(k)].des2, want.NodeArray()[static_cast<std::size_t>(k)].des2) << what << " merge " << k;
  }
  for (int x = 0; x < 2 * n - 2; ++x)
    EXPECT_NEAR(got.BLen(x), want.BLen(x), tol * (1 + std::fabs(want.BLen(x)))) << what << " node " << x;
}

// Small integers: most pairs tie, and every value the builders form is exact.
PDistanceMatrix TiedMatrix(int n, std::mt19937& rng, int levels) {
  PDistanceMatrix d = CreateSquareMatrix(n);
  std::uniform_int_distribution<int> v(1, levels);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = d[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v(rng);
  return d;
}

PDistanceMatrix NoisyTreeMatrix(int n, std::mt19937& rng) {
  PDistanceMatrix d = Patristic(RandomTree(n, rng));
  std::uniform_real_distribution<double> noise(0.95, 1.05);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = d[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] *= noise(rng);
  return d;
}

// Taxa on a star (each its own length from one centre, with noise): the values the joins compare
// lie close together, the lists' bound prunes little, and the builder scans every pair in runs.
PDistanceMatrix StarMatrix(int n, std::mt19937& rng) {
  PDistanceMatrix d = CreateSquareMatrix(n);
  std::uniform_real_distribution<double> tip(0.04, 0.06), noise(0.97, 1.03);
  std::vector<double> t(static_cast<std::size_t>(n));
  for (double& v : t) v = tip(rng);
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) d[i][j] = d[j][i] = (t[i] + t[j]) * noise(rng);
  return d;
}

TEST(NJCoreTest, BoundedSearchesJoinThePairsOfThePlainScan) {
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 4 + trial * 7;
    const std::vector<std::pair<std::string, PDistanceMatrix>> matrices = {
        {"ties of 3 levels", TiedMatrix(n, rng, 3)},
        {"ties of 20 levels", TiedMatrix(n, rng, 20)},
        {"noisy tree", NoisyTreeMatrix(n, rng)},
        {"star", StarMatrix(n, rng)}};
    for (const auto& [name, m] : matrices)
      for (TKind kind : {TKind::NJ, TKind::WeightedNJ, TKind::UPGMA})
        for (bool random : {false, true}) {
          if (random && kind == TKind::UPGMA) continue;
          const std::string what = name + " n=" + std::to_string(n) + " kind=" + std::to_string(static_cast<int>(kind)) + (random ? " random" : "");
          TTreeData want(n, true, false, false), got(n, true, false, false);
          TRandomGenerator g1(trial + 1), g2(trial + 1);
          ReferenceJoin(want, m, kind, random ? &g1 : nullptr);
          PDistanceMatrix d = m;
          Join(got, d, kind, random ? &g2 : nullptr);
          EXPECT_EQ(d, m) << what;
          ExpectSameTree(got, want, what, kind == TKind::WeightedNJ && name != "noisy tree" ? 1e-6 : 1e-9);
          if (random) {
            EXPECT_EQ(g1.URan(1000000), g2.URan(1000000)) << what;
          }
          // The lower triangle alone (row i holding i values, as the distance data keep it, or
          // i + 1 with the diagonal) builds the same tree to the bit and is left as it was.
          for (const std::size_t diagonal : {0u, 1u}) {
            PDistanceMatrix lower(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < lower.size(); ++i) lower[i].assign(m[i].begin(), m[i].begin() + static_cast<std::ptrdiff_t>(i + diagonal));
            const PDistanceMatrix kept = lower;
            TTreeData fromLower(n, true, false, false);
            TRandomGenerator g3(trial + 1);
            Join(fromLower, lower, kind, random ? &g3 : nullptr);
            EXPECT_EQ(lower, kept) << what;
            ExpectSameTree(fromLower, got, what + " lower triangle", 0);
          }
        }
  }
}

// Rows longer than the first part a taxon's list holds: the scans continue those lists from the
// matrix row when they run out, ties everywhere and without (and on a star, where runs of steps
// scan every pair), and join the plain scan's pairs; so many merged clusters that both builders squeeze their rows again and again and the rows fill
// several pieces on the way.
TEST(NJCoreTest, LongRowsAndManyMergedRowsJoinThePairsOfThePlainScan) {
  std::mt19937 rng(404);
  const int n = 400;
  // Points on a line with noise and the last taxon far off: every other taxon joins before it,
  // so its list runs out again and again.
  PDistanceMatrix line = CreateSquareMatrix(n);
  std::uniform_real_distribution<double> at(0, 1), noise(0.98, 1.02);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (double& v : x) v = at(rng);
  x.back() = 50;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) line[i][j] = line[j][i] = (std::fabs(x[i] - x[j]) + 0.01) * noise(rng);
  // The last taxon's sister (taxon 1) lies beyond its 150 nearest, a tight clade that joins
  // first: the sister is found only by continuing the last taxon's list.
  PDistanceMatrix hidden = CreateSquareMatrix(n);
  const auto group = [](int i) { return i == 0 ? 'x' : i == 399 ? 'u' : i <= 150 ? 'A' : 'B'; };
  const auto tip = [&](int i) { return group(i) == 'u' ? 0.5 : group(i) == 'x' ? 1.0 : group(i) == 'A' ? 0.101 : 5.05; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const char a = group(i), b = group(j);
      const double v = a == b ? (a == 'A' ? 0.002 : 0.1) : tip(i) + tip(j) + ((a == 'u' || a == 'x') && (b == 'u' || b == 'x') ? 0 : 0.4);
      hidden[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = hidden[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v * noise(rng);
    }
  for (const auto& [name, m] : std::vector<std::pair<std::string, PDistanceMatrix>>{
           {"ties of 3 levels", TiedMatrix(n, rng, 3)}, {"noisy tree", NoisyTreeMatrix(n, rng)}, {"line and outlier", line},
           {"sister beyond the nearest", hidden}, {"star", StarMatrix(n, rng)}})
    for (TKind kind : {TKind::NJ, TKind::WeightedNJ, TKind::UPGMA}) {
      const std::string what = name + (kind == TKind::WeightedNJ ? " weighted" : kind == TKind::UPGMA ? " UPGMA" : "");
      TTreeData want(n, true, false, false), got(n, true, false, false);
      ReferenceJoin(want, m, kind, nullptr);
      PDistanceMatrix d = m;
      Join(got, d, kind, nullptr);
      ExpectSameTree(got, want, what, kind == TKind::WeightedNJ && name != "noisy tree" ? 1e-6 : 1e-9);
    }
}

// The sorting at the start of a large build shared out over threads: the same joins and the
// same lengths to the bit, with ties everywhere and without.
TEST(NJCoreTest, SortingOnThreadsGivesTheSameTree) {
  std::mt19937 rng(77);
  const int n = 300;
  for (const auto& [name, m, weighted] : std::vector<std::tuple<std::string, PDistanceMatrix, bool>>{
           {"ties of 3 levels", TiedMatrix(n, rng, 3), false}, {"noisy tree", NoisyTreeMatrix(n, rng), true}}) {
    std::vector<TTreeData> trees;
    for (const int threads : {1, 4}) {
      TNJOptions options;
      options.Weighted = weighted;
      options.Threads = threads;
      PDistanceMatrix d = m;
      trees.emplace_back(n, true, false, false);
      NeighborJoin(trees.back(), d, options);
    }
    ExpectSameTree(trees[1], trees[0], name + (weighted ? " weighted" : ""), 0);
  }
}

TEST(NJCoreTest, StopsWhenAskedAndLeavesTheMatrixAsItWas) {
  std::mt19937 rng(5);
  const PDistanceMatrix m = NoisyTreeMatrix(40, rng);
  for (bool upgma : {false, true}) {
    PDistanceMatrix d = m;
    TTreeData tree(40, true, false, false);
    int calls = 0;
    auto stopAt10 = [&](int c) { ++calls; return c == 30; };
    bool done;
    if (upgma) {
      done = UPGMAJoin(tree, d, stopAt10);
    } else {
      TNJOptions options;
      options.OnMerge = stopAt10;
      done = NeighborJoin(tree, d, options);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(d, m);
  }
}

}  // namespace
}  // namespace orva
