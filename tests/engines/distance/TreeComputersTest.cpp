/*
 * Checks the distance-tree builders (neighbor joining, UPGMA and minimum evolution) on matrices
 * whose right answer is known. Most tests turn a tree into its path lengths with Patristic, give
 * that matrix to a computer and compare the path lengths of the tree that comes back, so node
 * numbering and child order play no part. The two agglomerative computers are given the caller's
 * matrix by pointer and must leave it as they found it, even when stopped. The minimum evolution
 * tests pass a tree list that holds the start tree before the call and the results after it.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/EOrvaError.h"
#include "engines/distance/MMETreeComputer.h"
#include "engines/distance/MTreeSearchThread.h"
#include "tests/engines/distance/TreeTestHelpers.h"

namespace orva {
namespace {

using testing::MaxDiff;
using testing::Patristic;
using testing::RandomTree;
using testing::Matrix;

// Every pair of an additive matrix made from a random tree: the computer must give the tree back.
TEST(NJTreeComputerTest, RecoversAdditiveTreesAndRestoresTheMatrix) {
  // The seed fixes the generator, but the results of the standard distributions differ between
  // library implementations, so the checks must hold for whatever tree comes out.
  std::mt19937 rng(7);
  for (int n : {4, 5, 9, 30}) {
    const TTreeData truth = RandomTree(n, rng);
    PDistanceMatrix d = Patristic(truth);
    const PDistanceMatrix before = d;
    TTreeData tree(n, true, false, false);
    TNJTreeComputer nj(&tree, &d);
    nj.ComputeTree();
    // Exact equality: rounding left behind by undoing the merges arithmetically would already fail
    // here.
    EXPECT_EQ(d, before) << n;
    EXPECT_LT(MaxDiff(Patristic(tree), before, n), 1e-12) << n;
  }
}

TEST(UPGMATreeComputerTest, UltrametricMatrixComesBackAsRootToTipHeights) {
  // ((a:1,b:1):2,(c:2,(d:1,e:1):1):1): every taxon at height 3.
  PDistanceMatrix d = Matrix({{0, 2, 6, 6, 6}, {2, 0, 6, 6, 6}, {6, 6, 0, 4, 4}, {6, 6, 4, 0, 2}, {6, 6, 4, 2, 0}});
  const PDistanceMatrix before = d;
  TTreeData tree(5, true, false, false);
  TUPGMATreeComputer upgma(&tree, &d);
  upgma.ComputeTree();
  EXPECT_EQ(d, before);
  EXPECT_LT(MaxDiff(Patristic(tree), before, 5), 1e-12);
  // A branch is the difference of two merge heights. The merges here are at 1, 1, 2 and 3, so the
  // clade (d,e) gets 2 - 1 = 1 and (a,b) gets 3 - 1 = 2.
  for (double b : tree.BLenArray()) EXPECT_GE(b, 0);
}

TEST(AgglomerationTest, SmallCasesAndTheTieRule) {
  // Two taxa: one merge, both branches half the distance.
  for (bool nj : {false, true}) {
    PDistanceMatrix d = Matrix({{0, 0.3}, {0.3, 0}});
    TTreeData tree(2, true, false, false);
    std::unique_ptr<TTreeComputer> c;
    if (nj) c = std::make_unique<TNJTreeComputer>(&tree, &d);
    else c = std::make_unique<TUPGMATreeComputer>(&tree, &d);
    c->ComputeTree();
    EXPECT_EQ(tree.NodeArray()[0].des1, 0);
    EXPECT_EQ(tree.NodeArray()[0].des2, 1);
    EXPECT_DOUBLE_EQ(tree.BLen(0), 0.15);
    EXPECT_DOUBLE_EQ(tree.BLen(1), 0.15);
  }
  // Three equal distances: the pair scanned last (slots 1 and 2) is joined first.
  PDistanceMatrix d = Matrix({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}});
  TTreeData tree(3, true, false, false);
  TNJTreeComputer nj(&tree, &d);
  nj.ComputeTree();
  EXPECT_EQ(tree.NodeArray()[0].des1, 1);
  EXPECT_EQ(tree.NodeArray()[0].des2, 2);
  // Children from n upward are merged nodes: 3 is the node made by merge 0, since merge k gets
  // number n + k.
  EXPECT_EQ(tree.NodeArray()[1].des1, 0);
  EXPECT_EQ(tree.NodeArray()[1].des2, 3);
  // First join: c - 2 = 1, each of taxa 1 and 2 gets 0.5; the rest 0.5 x (1 + 1 - 1) / 2 each.
  EXPECT_DOUBLE_EQ(tree.BLen(1), 0.5);
  // Taxon 0 lies (1 + 1 - 1) / 2 = 0.5 from the joined pair, and the last merge splits that evenly
  // over the root's two branches.
  EXPECT_DOUBLE_EQ(tree.BLen(0), 0.25);
  EXPECT_DOUBLE_EQ(tree.BLen(3), 0.25);
}

TEST(NJTreeComputerTest, NegativeLengthsStayAndProgressCountsMerges) {
  PDistanceMatrix d = Matrix({{0, 1, 1, 4}, {1, 0, 4, 1}, {1, 4, 0, 1}, {4, 1, 1, 0}});
  TTreeData tree(4, true, false, false);
  TNJTreeComputer nj(&tree, &d);
  std::vector<std::pair<std::string, int>> reports;
  // Returning false lets the run go on; true asks it to stop.
  nj.ProgressProc = [&](const std::string& s, int v) {
    reports.push_back({s, v});
    return false;
  };
  nj.ComputeTree();
  // With m clusters left the report is n(n - 1) - m(m - 1): for n = 4 that is 12 - 6 = 6, 12 - 2 =
  // 10 and 12 - 0 = 12. The last entry is the closing report, which repeats the maximum.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Searching NJ Tree", 6}, {"Searching NJ Tree", 10}, {"Searching NJ Tree", 12}, {"Searching NJ Tree", 12}};
  EXPECT_EQ(reports, expected);
  // A matrix far from additive: taxon 1 gets (1 + 2 - 11) / 2 = -4, stored as it is.
  PDistanceMatrix bad = Matrix({{0, 1, 10}, {1, 0, 1}, {10, 1, 0}});
  TTreeData three(3, true, false, false);
  TNJTreeComputer nj3(&three, &bad);
  nj3.ComputeTree();
  EXPECT_DOUBLE_EQ(three.BLen(1), -4);
}

// Twelve taxa need eleven merges, so a stop at the third report leaves the work half done. The
// restoring must therefore also happen on the early way out.
TEST(AgglomerationTest, StoppedRunRestoresTheMatrix) {
  std::mt19937 rng(3);
  const TTreeData truth = RandomTree(12, rng);
  for (bool nj : {false, true}) {
    PDistanceMatrix d = Patristic(truth);
    const PDistanceMatrix before = d;
    TTreeData tree(12, true, false, false);
    std::unique_ptr<TTreeComputer> c;
    if (nj) c = std::make_unique<TNJTreeComputer>(&tree, &d);
    else c = std::make_unique<TUPGMATreeComputer>(&tree, &d);
    int calls = 0;
    // True is returned for the third call alone; the closing report gets false.
    c->ProgressProc = [&](const std::string&, int) { return ++calls == 3; };
    c->ComputeTree();
    EXPECT_EQ(calls, 4);  // three merges, then the final report
    EXPECT_EQ(d, before);
  }
}

// --- minimum evolution ---

struct TMEFixture {
  // The computer receives pointers to both members and uses them in later calls, so the fixture
  // has to outlive it. The matrix is the fixture's own copy.
  TTreeList list;
  PDistanceMatrix d;
  TMEFixture(const PDistanceMatrix& m, const TTreeData* start) : d(m) {
    const int n = static_cast<int>(m.size());
    auto t = std::make_unique<TTreeData>(n, true, false, false);
    if (start) t->Assign(*start);
    list.Add(t);
  }
};

TEST(METreeComputerTest, ComputeBLensOfAFourTaxonTree) {
  // Additive on ((0:1,1:2):3,(2:4,3:5)): OLS lengths are the true ones; taxon 3's branch is
  // carried by the root's other child, taxon 3 itself gets 0.
  TTreeData start(4, true, false, false);
  // Entry k describes node 4 + k, so these are nodes 4 and 5, and the root is node 6.
  start.NodeArray()[0] = {0, 1};
  start.NodeArray()[1] = {2, 3};
  start.NodeArray()[2] = {4, 5};
  // The inner branch of length 3 is given as 1.5 on each side of the root, because a rooted tree
  // splits it in two.
  for (auto [node, len] : std::vector<std::pair<int, double>>{{0, 1}, {1, 2}, {2, 4}, {3, 5}, {4, 1.5}, {5, 1.5}})
    start.SetBLen(node, len);
  TMEFixture f(Patristic(start), &start);
  TMETreeComputer me(&f.list, &f.d);
  TTreeData* out = me.ComputeBLens();
  EXPECT_DOUBLE_EQ(out->BLen(3), 0);
  EXPECT_NEAR(out->BLen(0), 1, 1e-12);
  EXPECT_NEAR(out->BLen(1), 2, 1e-12);
  EXPECT_NEAR(out->BLen(2), 4, 1e-12);
  EXPECT_NEAR(out->Value, 1 + 2 + 3 + 4 + 5, 1e-12);
  EXPECT_LT(MaxDiff(Patristic(*out), f.d, 4), 1e-12);
  EXPECT_EQ(out->NodeArray()[2].des1, 3);  // the root's first child is taxon 3
}

// With InitialTreeByNJ left on, the start for an additive matrix would already be the true tree
// and the search would have nothing to prove. Turning it off makes the random tree the start.
TEST(METreeComputerTest, SearchRecoversAdditiveTreesFromAnyStart) {
  std::mt19937 rng(11);
  for (int n : {3, 6, 12, 25}) {
    const TTreeData truth = RandomTree(n, rng);
    const TTreeData wrong = RandomTree(n, rng);  // a random start far from the truth
    TMEFixture f(Patristic(truth), &wrong);
    TMETreeComputer me(&f.list, &f.d);
    me.InitialTreeByNJ = false;
    me.ComputeTree();
    ASSERT_EQ(f.list.Count(), 1);
    EXPECT_LT(MaxDiff(Patristic(*f.list.Items(0)), f.d, n), 1e-9) << n;
  }
}

TEST(METreeComputerTest, KeepsSeveralTreesOnlyWithinTheTolerance) {
  std::mt19937 rng(5);
  const TTreeData truth = RandomTree(10, rng);
  PDistanceMatrix d = Patristic(truth);
  // The noise multiplies each distance by a factor close to 1, which keeps it positive but breaks
  // additivity, so that different trees can have similar lengths.
  std::normal_distribution<double> noise(0, 0.05);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = d[i][j] * std::exp(noise(rng));
  TMEFixture f(d, nullptr);
  TMETreeComputer me(&f.list, &f.d);
  me.MaxTrees = 3;
  // Delta is relative to the shortest tree: with a best length of 2.0, trees up to 2.1 may stay.
  me.Delta = 0.05;
  std::vector<int> progress;
  me.ProgressProc = [&](const std::string&, int v) {
    progress.push_back(v);
    return false;
  };
  me.ComputeTree();
  ASSERT_GE(f.list.Count(), 1);
  ASSERT_LE(f.list.Count(), 3);
  const double best = f.list.Items(0)->Value;
  for (int i = 1; i < f.list.Count(); ++i) {
    EXPECT_LE(f.list.Items(i - 1)->Value, f.list.Items(i)->Value);
    EXPECT_LE(f.list.Items(i)->Value, (1 + 0.05) * best);
  }
  // Every kept tree's Value is its OLS length: recomputing it gives the same.
  for (int i = 0; i < f.list.Count(); ++i) {
    TMEFixture g(d, f.list.Items(i));
    TMETreeComputer ols(&g.list, &g.d);
    EXPECT_NEAR(ols.ComputeBLens()->Value, f.list.Items(i)->Value, 1e-9) << i;
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(progress.front(), 33);
  EXPECT_EQ(progress.back(), 100);
}

TEST(METreeComputerTest, LastTaxonPlacementsAreSortedAndCountTwoNMinusFive) {
  std::mt19937 rng(9);
  for (int n : {3, 4, 5, 8}) {
    const TTreeData truth = RandomTree(n, rng);
    TMEFixture f(Patristic(truth), &truth);
    TMETreeComputer me(&f.list, &f.d);
    me.SearchLastOTUPosition();
    // The last taxon can go on each branch of the unrooted tree of the other n - 1 taxa, which has
    // 2(n - 1) - 3 = 2n - 5 branches: 1 for n = 3 and 11 for n = 8.
    ASSERT_EQ(f.list.Count(), 2 * n - 5) << n;
    for (int i = 1; i < f.list.Count(); ++i) EXPECT_LE(f.list.Items(i - 1)->Value, f.list.Items(i)->Value);
    // The best placement of an additive matrix is the true one.
    EXPECT_LT(MaxDiff(Patristic(*f.list.Items(0)), f.d, n), 1e-9) << n;
  }
}

TEST(METreeComputerTest, RefusesATreeThatIsNotOneBinaryTree) {
  TTreeData bad(4, true, false, false);
  bad.NodeArray()[0] = {0, 1};
  bad.NodeArray()[1] = {0, 2};  // taxon 0 twice
  bad.NodeArray()[2] = {4, 5};
  TMEFixture f(CreateSquareMatrix(4), &bad);
  TMETreeComputer me(&f.list, &f.d);
  EXPECT_THROW(me.ComputeBLens(), EOrvaError);
  // Without this the computer would build its own start tree and the malformed one would not be
  // used.
  me.InitialTreeByNJ = false;
  try {
    me.ComputeTree();
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "ME tree making failed.");
  }
}

}  // namespace
}  // namespace orva
