#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "core/EOrvaError.h"
#include "engines/distance/MMETreeComputer.h"
#include "engines/likelihood/MDistTreeUtils.h"
#include "tests/engines/distance/TreeTestHelpers.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using testing::MaxDiff;
using testing::Patristic;
using testing::RandomTree;
using testing::Matrix;

// A tree-like matrix: path lengths of a random tree, each changed by a few per cent (no ties).
PDistanceMatrix Noisy(int n, std::mt19937& rng, double sd = 0.05) {
  PDistanceMatrix d = Patristic(RandomTree(n, rng));
  std::lognormal_distribution<double> noise(0, sd);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = d[i][j] * noise(rng);
  return d;
}

// The splits of a tree as sets of the taxa on the side without taxon 0 (nontrivial ones only).
std::set<std::vector<int>> Splits(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  const std::vector<int> parent = tree.ParentArray();
  std::set<std::vector<int>> out;
  for (int x = n; x < 2 * n - 1; ++x) {
    std::vector<char> in(static_cast<std::size_t>(n), 0);
    for (int t = 0; t < n; ++t)
      for (int y = t; y >= 0; y = parent[static_cast<std::size_t>(y)])
        if (y == x) in[static_cast<std::size_t>(t)] = 1;
    const bool flip = in[0] != 0;
    std::vector<int> side;
    for (int t = 0; t < n; ++t)
      if ((in[static_cast<std::size_t>(t)] != 0) != flip) side.push_back(t);
    if (side.size() >= 2 && static_cast<int>(side.size()) <= n - 2) out.insert(side);
  }
  return out;
}

using TBuilder = void (*)(TTreeData&, PDistanceMatrix&, TRandomGenerator*);

struct TNJCase {
  const char* Name;
  TBuilder Build;
  std::vector<std::vector<double>> D;
  std::vector<TInternalNode> Pairs;
  std::vector<double> BLens;
};

// Hand-computed builds. Three taxa whose distances are multiples of 1/8 tie exactly on every pair,
// so the last pair scanned, (1, 2), is joined; its distance 0 makes the weighted reduction use
// L = 1/2 (no division by it) and gives taxon 2 a negative length. The five-taxon matrix's first
// join has L = -2.5, used unclamped, so the weighted tree differs from the plain one. With four
// clusters a pair and its complement tie in exact arithmetic, and the tie rule (not rounding)
// picks: the weighted build joins (5, 4) before (2, 3).
const std::vector<std::vector<double>> KThree = {{0, 0.5, 0.25}, {0.5, 0, 0}, {0.25, 0, 0}};
const std::vector<std::vector<double>> KFive = {{0, 0.1, 0.9, 1.0, 1.1},
                                                {0.1, 0, 0.3, 0.4, 0.5},
                                                {0.9, 0.3, 0, 0.6, 0.7},
                                                {1.0, 0.4, 0.6, 0, 0.8},
                                                {1.1, 0.5, 0.7, 0.8, 0}};
const std::vector<TNJCase> KNJCases = {
    {"two taxa", MakeNJTree, {{0, 0.3}, {0.3, 0}}, {{0, 1}}, {0.15, 0.15}},
    {"two taxa weighted", MakeWeightedNJTree, {{0, 0.3}, {0.3, 0}}, {{0, 1}}, {0.15, 0.15}},
    {"three taxa", MakeNJTree, KThree, {{1, 2}, {0, 3}}, {0.1875, 0.125, -0.125, 0.1875}},
    {"three taxa weighted, distance 0", MakeWeightedNJTree, KThree, {{1, 2}, {0, 3}}, {0.1875, 0.125, -0.125, 0.1875}},
    {"five taxa", MakeNJTree, KFive, {{0, 1}, {2, 4}, {6, 3}, {5, 7}}, {0.35, -0.25, 0.25, 0.35, 0.45, 0.15, 0.0, 0.15}},
    {"five taxa weighted, L outside 0..1", MakeWeightedNJTree, KFive, {{0, 1}, {5, 4}, {2, 3}, {6, 7}},
     {0.35, -0.25, 0.25, 0.35, 0.45, -0.575, 0.0572916666666667, 0.0572916666666667}},
};

TEST(DistTreeUtils, NeighbourJoiningBuildsTheHandComputedTrees) {
  for (const TNJCase& c : KNJCases) {
    SCOPED_TRACE(c.Name);
    const int n = static_cast<int>(c.D.size());
    PDistanceMatrix d = Matrix(c.D);
    const PDistanceMatrix before = d;
    TTreeData tree(n, true, false, false);
    c.Build(tree, d, nullptr);
    for (int k = 0; k < n - 1; ++k) {
      EXPECT_EQ(tree.NodeArray()[k].des1, c.Pairs[k].des1) << "node " << n + k;
      EXPECT_EQ(tree.NodeArray()[k].des2, c.Pairs[k].des2) << "node " << n + k;
    }
    for (int i = 0; i < 2 * n - 2; ++i) EXPECT_NEAR(tree.BLen(i), c.BLens[i], 1e-12) << "branch " << i;
    EXPECT_EQ(tree.GetRootIndex(), n - 2);
    EXPECT_EQ(d, before);  // both triangles restored
  }
}

// NJ tie rule on a star: every pair ties, the last one scanned (positions 2 and 3) goes first.
TEST(DistTreeUtils, TiesJoinTheLastPairScannedOrARandomOne) {
  const std::vector<std::vector<double>> star = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
  PDistanceMatrix d = Matrix(star);
  TTreeData tree(4, true, false, false);
  MakeNJTree(tree, d, nullptr);
  EXPECT_EQ(tree.NodeArray()[0].des1, 2);
  EXPECT_EQ(tree.NodeArray()[0].des2, 3);

  // Random order: a seed gives one tree; over seeds each of the three first joins of a tie occurs.
  std::set<std::pair<int, int>> firsts;
  for (int seed = 1; seed <= 40; ++seed) {
    PDistanceMatrix m = Matrix(KThree);
    TTreeData a(3, true, false, false), b(3, true, false, false);
    TRandomGenerator ra(ReplicateSeed(seed, 0)), rb(ReplicateSeed(seed, 0));
    MakeNJTree(a, m, &ra);
    MakeNJTree(b, m, &rb);
    EXPECT_TRUE(a.IsSameTree(b)) << "seed " << seed;
    EXPECT_EQ(m, Matrix(KThree));
    firsts.insert({a.NodeArray()[0].des1, a.NodeArray()[0].des2});
  }
  EXPECT_EQ(firsts, (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));

  // Without ties the random order changes nothing.
  std::mt19937 rng(3);
  PDistanceMatrix m = Noisy(30, rng);
  TTreeData fixed(30, true, false, false), random(30, true, false, false);
  TRandomGenerator r(17);
  MakeWeightedNJTree(fixed, m, nullptr);
  MakeWeightedNJTree(random, m, &r);
  // The scan order may number the nodes differently; the splits must agree.
  EXPECT_EQ(Splits(fixed), Splits(random));
}

TEST(DistTreeUtils, BuildersRecoverAdditiveTrees) {
  std::mt19937 rng(11);
  for (int k = 0; k < 10; ++k) {
    const int n = 5 + 4 * k;
    const TTreeData truth = RandomTree(n, rng);
    PDistanceMatrix d = Patristic(truth);
    for (TBuilder build : {MakeNJTree, MakeWeightedNJTree, MakeMETree}) {
      TTreeData tree(n, true, false, false);
      build(tree, d, nullptr);
      EXPECT_EQ(Splits(tree), Splits(truth)) << "n = " << n;
      // The weighted reduction subtracts (1 - L) L d, not the two branch lengths, so its lengths
      // are not the tree's even on additive distances; only its topology is.
      if (build != MakeWeightedNJTree) {
        EXPECT_LT(MaxDiff(Patristic(tree), d, n), 1e-9) << "n = " << n;
      }
    }
  }
}

TEST(DistTreeUtils, RefusesInputThatWouldBuildAWrongTree) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct TCase {
    const char* Name;
    int Taxa;
    bool BLens;
    std::vector<std::vector<double>> D;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"missing", 4, true, {{0, 1, 1, 1}, {1, 0, 1, -1}, {1, 1, 0, 1}, {1, -1, 1, 0}}, "between taxa 2 and 4 is missing"},
      {"not a number", 4, true, {{0, 1, nan, 1}, {1, 0, 1, 1}, {nan, 1, 0, 1}, {1, 1, 1, 0}}, "between taxa 1 and 3 is not a finite number"},
      {"infinite", 4, true, {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, inf}, {1, 1, inf, 0}}, "between taxa 3 and 4 is not a finite number"},
      {"small matrix", 5, true, {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}, "4 rows, fewer than the 5 taxa"},
      {"no branch lengths", 4, false, {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}, "has no branch lengths"},
  };
  const std::vector<std::pair<const char*, std::function<void(TTreeData&, PDistanceMatrix&)>>> routines = {
      {"NJ", [](TTreeData& t, PDistanceMatrix& d) { MakeNJTree(t, d, nullptr); }},
      {"weighted NJ", [](TTreeData& t, PDistanceMatrix& d) { MakeWeightedNJTree(t, d, nullptr); }},
      {"ME", [](TTreeData& t, PDistanceMatrix& d) { MakeMETree(t, d, nullptr); }},
      {"OLS", [](TTreeData& t, PDistanceMatrix& d) { ComputeOLSBLens(t, d); }},
  };
  for (const TCase& c : cases)
    for (const auto& [name, routine] : routines) {
      SCOPED_TRACE(std::string(c.Name) + ", " + name);
      TTreeData tree(c.Taxa, c.BLens, false, false);
      for (int k = 0; k < c.Taxa - 1; ++k) tree.NodeArray()[k] = {k == 0 ? 0 : c.Taxa + k - 1, k + 1};
      PDistanceMatrix d = Matrix(c.D);
      try {
        routine(tree, d);
        ADD_FAILURE() << "accepted";
      } catch (const EOrvaError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
      }
    }
}

TEST(DistTreeUtils, FillMissingDistances) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<double>> D, Filled;
  };
  const double m = -1;
  const std::vector<TCase> cases = {
      {"nothing missing",
       {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}},
       {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}},
      {"two taxa, nothing known", {{0, m}, {m, 0}}, {{0, 0}, {0, 0}}},
      // 3's nearest is 1 (0.5), closer than 0's nearest 1 (1): d(3, 0) := d(1, 0).
      {"nearest neighbour of the closer side",
       {{0, 1, 2, m}, {1, 0, 3, 0.5}, {2, 3, 0, 4}, {m, 0.5, 4, 0}},
       {{0, 1, 2, 1}, {1, 0, 3, 0.5}, {2, 3, 0, 4}, {1, 0.5, 4, 0}}},
      // 3's distances above 10 are no neighbours, so nothing is nearer to 3 than 0 itself: 0.
      {"distances above 10 are never nearest",
       {{0, 1, 2, m}, {1, 0, 3, 12}, {2, 3, 0, 15}, {m, 12, 15, 0}},
       {{0, 1, 2, 0}, {1, 0, 3, 12}, {2, 3, 0, 15}, {0, 12, 15, 0}}},
      // Taxon 3 knows nothing: d(3, 0) becomes 0, and later pairs use it, placing 3 on taxon 0.
      {"a taxon without distances",
       {{0, 1, 2, m}, {1, 0, 3, m}, {2, 3, 0, m}, {m, m, m, 0}},
       {{0, 1, 2, 0}, {1, 0, 3, 1}, {2, 3, 0, 2}, {0, 1, 2, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PDistanceMatrix d = Matrix(c.D);
    FillMissingDistances(d, static_cast<int>(c.D.size()));
    EXPECT_EQ(d, Matrix(c.Filled));
  }
}

TEST(DistTreeUtils, LeastSquaresLengthsOfThreeTaxaAndAnyRoot) {
  // Three taxa: three-point lengths; taxon 2's is held by the internal node next to it.
  PDistanceMatrix d = Matrix({{0, 0.3, 0.5}, {0.3, 0, 0.6}, {0.5, 0.6, 0}});
  d[1][1] = 7;  // the diagonal is set to 0
  TTreeData three(3, true, false, false);
  three.NodeArray()[0] = {0, 1};
  three.NodeArray()[1] = {3, 2};
  EXPECT_NEAR(ComputeOLSBLens(three, d), 0.7, 1e-12);
  EXPECT_EQ(d[1][1], 0);
  EXPECT_NEAR(three.BLen(0), 0.1, 1e-12);
  EXPECT_NEAR(three.BLen(1), 0.2, 1e-12);
  EXPECT_NEAR(three.BLen(3), 0.4, 1e-12);
  EXPECT_EQ(three.BLen(2), 0);

  // Two taxa: one edge of the whole distance (the formulas would give 0 to both branches).
  PDistanceMatrix d2 = Matrix({{0, 0.4}, {0.4, 0}});
  TTreeData two(2, true, false, false);
  two.NodeArray()[0] = {0, 1};
  EXPECT_NEAR(ComputeOLSBLens(two, d2), 0.4, 1e-15);
  EXPECT_NEAR(two.BLen(0) + two.BLen(1), 0.4, 1e-15);

  // The same unrooted tree rooted next to taxon n-1 and elsewhere: the same edge lengths, the
  // edge of the root split whole on one side.
  std::mt19937 rng(5);
  const int n = 12;
  const TTreeData truth = RandomTree(n, rng);
  ASSERT_NE(truth.ParentArray()[n - 1], 2 * n - 2);
  PDistanceMatrix m = Noisy(n, rng, 0.1);
  TTreeData a(n, true, false, false);
  a.Assign(truth);
  const double la = ComputeOLSBLens(a, m);
  TTreeList list;
  list.Add(truth.Clone());
  TMETreeComputer rerooter(&list, &m);
  TTreeData c(n, true, false, false);
  c.Assign(*rerooter.ComputeBLens());
  ASSERT_EQ(c.ParentArray()[n - 1], 2 * n - 2);
  c.SetBLen(n - 1, 99);  // overwritten
  EXPECT_NEAR(ComputeOLSBLens(c, m), la, 1e-12);
  EXPECT_LT(MaxDiff(Patristic(a), Patristic(c), n), 1e-12);
  const int rootKids[2] = {a.NodeArray()[n - 2].des1, a.NodeArray()[n - 2].des2};
  EXPECT_EQ(std::min(a.BLen(rootKids[0]), a.BLen(rootKids[1])), 0);

  // A root that is not node 2n-2 (internal nodes numbered in reverse): the same lengths, except
  // that node 2n-2, no longer the root, has no slot for its branch.
  TTreeData b(n, true, false, false);
  auto relabel = [n](int x) { return x < n ? x : 3 * n - 2 - x; };
  for (int k = 0; k < n - 1; ++k) {
    const TInternalNode nd = truth.NodeArray()[k];
    b.NodeArray()[static_cast<std::size_t>(relabel(n + k) - n)] = {relabel(nd.des1), relabel(nd.des2)};
  }
  EXPECT_NEAR(ComputeOLSBLens(b, m), la, 1e-12);
  for (int i = 0; i < 2 * n - 2; ++i)
    if (relabel(i) != 2 * n - 2) {
      EXPECT_NEAR(b.BLen(relabel(i)), a.BLen(i), 1e-12) << "branch " << i;
    }
}

TEST(DistTreeUtils, MinimumEvolutionSearch) {
  std::mt19937 rng(21);
  // Equals the distance engine's search from the same NJ tree, never longer than NJ's OLS length.
  for (int k = 0; k < 8; ++k) {
    const int n = 8 + 3 * k;
    PDistanceMatrix d = Noisy(n, rng, 0.2);
    TTreeData nj(n, true, false, false), me(n, true, false, false);
    MakeNJTree(nj, d, nullptr);
    TTreeData ols(n, true, false, false);
    ols.Assign(nj);
    const double njLength = ComputeOLSBLens(ols, d);
    me.Assign(nj);
    const double length = SearchMETree(me.NodeArray(), me.BLenArray(), n, d);
    EXPECT_NEAR(length, me.SBL(), 1e-12);
    EXPECT_LE(length, njLength + 1e-12);

    TTreeList list;
    list.Add(nj.Clone());
    TMETreeComputer computer(&list, &d);
    computer.InitialTreeByNJ = false;
    computer.ComputeTree();
    EXPECT_TRUE(list.Items(0)->IsSameTree(me)) << "n = " << n;
  }
  // At the optimum nothing is accepted: the tree stays, rooted on taxon n-1's branch.
  const TTreeData truth = RandomTree(15, rng);
  PDistanceMatrix d = Patristic(truth);
  TTreeData me(15, true, false, false);
  me.Assign(truth);
  SearchMETree(me.NodeArray(), me.BLenArray(), 15, d);
  EXPECT_EQ(Splits(me), Splits(truth));
  const std::vector<int> parent = me.ParentArray();
  EXPECT_EQ(parent[14], 28);
  // Equal lengths everywhere (a star): every rearrangement ties, so the NJ topology stays.
  PDistanceMatrix star = Matrix({{0, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1},
                                 {1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0}});
  TTreeData njStar(6, true, false, false), meStar(6, true, false, false);
  MakeNJTree(njStar, star, nullptr);
  MakeMETree(meStar, star, nullptr);
  EXPECT_EQ(Splits(meStar), Splits(njStar));
}

}  // namespace
}  // namespace orva
