/*
 * Checks the relative-time computation from rooting to heights, rates, variances and confidence
 * limits. Setting the tree data roots the tree on its outgroup, with the ingroup as the root's
 * first child, and the full run goes on to fit the heights and returns a new tree, or null with
 * one log line on failure. Small trees are compared with numbers worked out by hand. Larger random
 * trees are checked against path depths, against a second way of computing the same values, or for
 * scale.
 */
#include "engines/timetree/MReltimeComputer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "tests/engines/timetree/TimetreeTestTrees.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::Newick;
using testing::RandomTree;

// Finds the lowest common ancestor: it climbs from the first taxon and, for each ancestor, walks
// the whole path up from the second, so the first match is the lowest. The cost grows with the
// square of the depth, which is fine for small trees only.
const TRelTimeTreeNode* Parent(const TReltimeComputer& c, int taxonA, int taxonB) {
  const TRelTimeTreeNode* a = c.GetNode(taxonA);
  for (const TRelTimeTreeNode* p = a->anc; p != nullptr; p = p->anc)
    for (const TRelTimeTreeNode* b = c.GetNode(taxonB); b != nullptr; b = b->anc)
      if (b == p) return p;
  return nullptr;
}

TEST(TReltimeComputer, RootingOnTheOutgroup) {
  struct TCase {
    const char* Newick;
    std::vector<std::string> Outgroup;
    // Taxa of the root's first child, and the lengths of the root's two branches.
    std::vector<std::string> FirstSide;
    double First, Second;
  };
  // The root's two branches are really one edge, so only their sum has a meaning and the rooting
  // decides which side carries it. In the first row 0.3 + 0.7 goes to the second child as 1.0. In
  // the fourth the old root disappears inside the ingroup, and the edge to O of length 0.5 becomes
  // the new root edge.
  const TCase cases[] = {
      // no outgroup: the root stays, the length goes to the second child
      {"((A:0.1,B:0.2):0.3,(C:0.1,D:0.2):0.7);", {}, {"A", "B"}, 0.0, 1.0},
      // already the second child
      {"((A:0.1,B:0.2):0.3,O:0.7);", {"O"}, {"A", "B"}, 0.0, 1.0},
      // the first child: swapped, the whole length to the new first child
      {"(O:0.3,(A:0.1,B:0.2):0.7);", {"O"}, {"A", "B"}, 1.0, 0.0},
      // inside a root child: the path is reversed, the ingroup root gets the branch
      {"(((A:0.1,B:0.2):0.4,O:0.5):0.3,(C:0.1,D:0.2):0.7);", {"O"}, {"A", "B", "C", "D"}, 0.5, 0.0},
      // outgroup taxa on both sides: the largest outgroup-free clade is the ingroup
      {"((O1:0.1,(A:0.1,B:0.2):0.2):0.3,(O2:0.4,(C:0.1,(D:0.1,E:0.2):0.1):0.6):0.7);", {"O1", "O2"},
       {"C", "D", "E"}, 0.6, 0.0},
  };
  for (const TCase& c : cases) {
    const auto t = Newick(c.Newick, c.Outgroup);
    TReltimeComputer computer;
    // Setting the tree is enough to root it; no heights are computed in this test.
    computer.SetTreeData(t.Tree());
    const TRelTimeTreeNode* root = computer.Root();
    EXPECT_EQ(root->NodeId, 2 * t.Tree().NoOfOTUs() - 2) << c.Newick;
    EXPECT_EQ(root->des1->size, static_cast<int>(c.FirstSide.size())) << c.Newick;
    for (const std::string& name : c.FirstSide) {
      // Each named taxon must climb to the root's first child. Together with the size compared
      // above, this fixes the exact set of taxa on that side.
      const TRelTimeTreeNode* node = computer.GetNode(t.Taxon(name));
      while (node->anc != root) node = node->anc;
      EXPECT_EQ(node, root->des1) << c.Newick << " " << name;
    }
    EXPECT_NEAR(root->des1->blen(), c.First, 1e-15) << c.Newick;
    EXPECT_NEAR(root->des2->blen(), c.Second, 1e-15) << c.Newick;
    // Path lengths between taxa are those of the input tree.
    double total = 0;
    for (int i = 0; i < computer.GetNumNodes(); ++i) total += computer.GetNode(i)->blen();
    // Rerooting may move length between branches but not create or lose any, so the sum over all
    // nodes must equal that of the input tree.
    EXPECT_NEAR(total, t.Tree().SBL(), 1e-12) << c.Newick;
  }
}

TEST(TReltimeComputer, CherriesZeroBranchesAndBounds) {
  // Sisters 0.1 and 0.4 meet at 0.2; 0.01 and 0.4 reach the ratio bound: 0.4 / 20, and the
  // first leaf takes its parent's rate.
  for (const auto& [a, b, height, rateA] : {std::tuple{0.1, 0.4, 0.2, 0.5}, std::tuple{0.01, 0.4, 0.02, 1.0}}) {
    const auto t = Newick("((A:" + std::to_string(a) + ",B:" + std::to_string(b) + "):0.5,O:0.5);", {"O"});
    TReltimeComputer computer;
    const auto result = computer.ComputeRelTimeBLens(t.Tree(), 20.0);
    ASSERT_NE(result, nullptr);
    const TRelTimeTreeNode* ab = Parent(computer, t.Taxon("A"), t.Taxon("B"));
    EXPECT_NEAR(ab->height(), height, 1e-15);
    EXPECT_NEAR(computer.GetNode(t.Taxon("A"))->rate(), rateA, 1e-12);
    EXPECT_NEAR(computer.GetNode(t.Taxon("B"))->rate(), b / height, 1e-12);
    // The tips sit at time 0, so in the returned tree a tip's branch is as long as its parent is
    // high.
    EXPECT_NEAR(result->BLen(t.Taxon("A")), height, 1e-15);
  }
  // A zero-length branch takes its parent's rate.
  const auto t = Newick("(((A:0.2,B:0.2):0.0,(C:0.1,D:0.3):0.4):0.5,O:1.0);", {"O"});
  TReltimeComputer computer;
  ASSERT_NE(computer.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
  const TRelTimeTreeNode* ab = Parent(computer, t.Taxon("A"), t.Taxon("B"));
  // Exact equality is intended: the rate is taken over from the parent, not computed from the
  // empty branch.
  EXPECT_EQ(ab->rate(), ab->anc->rate());
}

// When all tips are equally far from the root, the relative heights must be the plain path depths
// and no lineage may run faster than another. The rate check covers the tips and the outgroup too
// and leaves out just the root.
TEST(TReltimeComputer, StrictClockGivesDepthsAndRateOne) {
  for (const int n : {10, 100, 1000}) {
    const TTreeData tree = RandomTree(n, 17 + n, true, true);
    TReltimeComputer computer;
    const auto result = computer.ComputeRelTimeBLens(tree, 20.0);
    ASSERT_NE(result, nullptr);
    const TRelTimeTreeNode* r = computer.Root()->des1;
    // Depth from the ingroup root's leaves: the path to any leaf below.
    for (int i = n; i < 2 * n - 1; ++i) {
      const TRelTimeTreeNode* node = computer.GetNode(i);
      if (node == computer.Root() || node->isOutgroup) continue;
      const TRelTimeTreeNode* leaf = node;
      double depth = 0;
      while (!leaf->IsLeaf()) {
        depth += leaf->des1->blen();
        leaf = leaf->des1;
      }
      // The first-child path could end in an outgroup leaf, whose depth says nothing about the
      // ingroup heights.
      if (!leaf->isOutgroup && node != r->anc) {
        EXPECT_NEAR(node->height(), depth, 1e-9 * depth) << n << " " << i;
      }
    }
    for (int i = 0; i < 2 * n - 1; ++i) {
      if (computer.GetNode(i) == computer.Root()) continue;
      EXPECT_NEAR(computer.GetNode(i)->rate(), 1.0, 1e-9);
    }
  }
}

// The default height pass and the direct one must agree on trees of 12 to 215 taxa, with and
// without an outgroup or standard errors. The tolerances are relative to the direct result, so a
// value that is 0 there has to be exactly 0 in both.
TEST(TReltimeComputer, DeferredStretchEqualsTheDirectPass) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    const TTreeData tree = RandomTree(5 + static_cast<int>(seed) * 7, seed, false, seed % 2 == 0, seed % 3 == 0);
    TReltimeComputer fast, direct;
    // The switch has to be set before the run, as it selects how the heights are computed.
    direct.UseDirectHeightPass = true;
    const auto a = fast.ComputeRelTimeBLens(tree, 20.0);
    const auto b = direct.ComputeRelTimeBLens(tree, 20.0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < fast.GetNumNodes(); ++i) {
      const TRelTimeTreeNode* x = fast.GetNode(i);
      const TRelTimeTreeNode* y = direct.GetNode(i);
      EXPECT_NEAR(x->height(), y->height(), 1e-12 * std::fabs(y->height())) << seed << " " << i;
      EXPECT_NEAR(x->rate(), y->rate(), 1e-12 * std::fabs(y->rate())) << seed << " " << i;
      EXPECT_NEAR(x->Vh(), y->Vh(), 1e-11 * std::fabs(y->Vh())) << seed << " " << i;
    }
  }
}

// The relative-time run computes its variances on arrays; the public node-by-node pass, run again
// on the finished nodes, must find the very same values.
TEST(TReltimeComputer, VariancesOfTheRunEqualTheNodePass) {
  struct TCase {
    int Taxa;
    bool Ultrametric, Outgroup, SE;
    double Ratio;
  };
  const TCase cases[] = {{12, false, true, false, 20.0}, {60, false, false, true, 20.0}, {150, true, true, true, 20.0},
                         {300, false, true, true, 3.0},  {500, false, true, false, 1.5}, {1000, false, false, true, 20.0}};
  unsigned seed = 3;
  for (const TCase& c : cases) {
    const TTreeData tree = RandomTree(c.Taxa, ++seed, c.Ultrametric, c.Outgroup, c.SE);
    TReltimeComputer computer;
    ASSERT_NE(computer.ComputeRelTimeBLens(tree, c.Ratio), nullptr) << c.Taxa;
    std::vector<std::array<double, 5>> run;
    // The values are copied out first because the pass below writes its results into the same
    // nodes. The comparison is exact, so even a different order of additions in one of the two
    // computations can make it fail.
    for (const TRelTimeTreeNode* x : computer.Nodes()) run.push_back({x->Vh(), x->vh0(), x->vh1(), x->vh2(), x->vr()});
    computer.ComputeVariances();
    for (int i = 0; i < computer.GetNumNodes(); ++i) {
      const TRelTimeTreeNode* x = computer.GetNode(i);
      const std::array<double, 5> again{x->Vh(), x->vh0(), x->vh1(), x->vh2(), x->vr()};
      EXPECT_EQ(run[static_cast<std::size_t>(i)], again) << c.Taxa << " node " << i;
    }
  }
}

TEST(TReltimeComputer, VariancesIntervalsAndTheRateComponent) {
  // Every internal node has a zero-length child: no branch pair counts, so no rate-variance
  // component is estimated and the rate variances from the height variances stay.
  const auto t = Newick("(((A:0,B:0.3):0,(C:0,D:0.1):0.3):0.5,O:1.0);", {"O"});
  auto withSE = t.Tree().Clone();
  withSE->SetisSE(true);
  // The constant 0.01 keeps the error positive on branches of length 0. A branch of 0.3 gets 0.04.
  // Five taxa have 9 nodes, and the loop covers the 8 that have a branch.
  for (int i = 0; i < 8; ++i) withSE->SetSE(i, 0.01 + 0.1 * withSE->BLen(i));
  TReltimeComputer computer;
  ASSERT_NE(computer.ComputeRelTimeBLens(*withSE, 20.0), nullptr);
  // With a component every rate variance would be K blen^2 (or 0): C's branch has length 0.
  EXPECT_GT(computer.GetNode(t.Taxon("C"))->vr(), 0.0);
  EXPECT_GT(computer.GetNode(t.Taxon("A"))->vr(), 0.0);

  // Large standard errors: lower bounds stop at 0, upper bounds are height + 1.96 sqrt(Vh).
  TTreeData tree = RandomTree(30, 5, false, true, true);
  // An error of three times the branch length makes the intervals wide enough to reach below 0,
  // where the lower limit has to stop.
  for (int i = 0; i < 2 * 30 - 2; ++i) tree.SetSE(i, 3 * tree.BLen(i));
  TReltimeComputer wide;
  const auto result = wide.ComputeRelTimeBLens(tree, 20.0);
  ASSERT_NE(result, nullptr);
  int clipped = 0;
  for (int i = 30; i < 59; ++i) {
    const TRelTimeTreeNode* node = wide.GetNode(i);
    EXPECT_GE(node->minh(), 0.0);
    // Nodes at height 0 are not counted, since their lower limit would be 0 without any cutting.
    // The final count proves that the cutting took place at least once.
    if (node->minh() == 0.0 && node->height() > 0) ++clipped;
    if (node != wide.Root() && !node->isOutgroup) {
      EXPECT_NEAR(node->maxh(), node->height() + 1.96 * std::sqrt(node->Vh()), 1e-12);
      // The returned tree carries the standard error of the node height, not that of the input
      // branch.
      EXPECT_NEAR(result->SE(i), std::sqrt(node->Vh()), 1e-15);
    }
  }
  EXPECT_GT(clipped, 0);
}

TEST(TReltimeComputer, FailuresLeaveOneLogLineAndNoTree) {
  struct TCase {
    std::string Newick;
    std::vector<std::string> Outgroup;
    std::string Line;
  };
  // In the first tree the outgroup takes two of the three taxa and leaves A alone. In the second
  // there is no outgroup, and the root's first child is a single tip.
  const TCase cases[] = {
      {"(A:0.1,(B:0.2,C:0.3):0.4);", {"B", "C"},
       "Error when computing node heights: the ingroup needs at least two taxa"},
      {"(A:0.1,B:0.2);", {}, "Error when computing node heights: the ingroup needs at least two taxa"},
  };
  for (const TCase& c : cases) {
    const auto t = Newick(c.Newick, c.Outgroup);
    TReltimeComputer computer;
    EXPECT_EQ(computer.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
    ASSERT_EQ(computer.Log().size(), 1u) << c.Newick;
    EXPECT_EQ(computer.Log()[0], c.Line);
  }
  // A length that is not a number, and a broken tree.
  TTreeData bad = RandomTree(6, 3, false, true);
  // The tree data takes the value without complaint; the error comes up when the length is passed
  // on to a node, whose message is the one logged here.
  bad.SetBLen(2, std::numeric_limits<double>::quiet_NaN());
  TTreeData broken = RandomTree(6, 3, false, true);
  // Gives one child to two internal nodes, so the links no longer form a tree. This must be
  // noticed and reported before a walk over them goes astray.
  broken.NodeArray()[1].des1 = broken.NodeArray()[0].des1;
  for (const auto& [tree, line] :
       {std::pair<TTreeData*, std::string>{&bad, "Error when computing Reltime branch lengths: blen for node 2 is not a valid value "
                        "(probably division by zero)"},
        std::pair<TTreeData*, std::string>{&broken, "Error when computing Reltime branch lengths: node " +
                               std::to_string(broken.NodeArray()[0].des1) + " has more than one parent"}}) {
    TReltimeComputer computer;
    EXPECT_EQ(computer.ComputeRelTimeBLens(*tree, 20.0), nullptr);
    ASSERT_EQ(computer.Log().size(), 1u);
    EXPECT_EQ(computer.Log()[0], line);
  }
}

// The nodes point to each other, so a copy needs its own nodes with links among themselves. The
// source is destroyed at the end of the inner block, after which a link still leading into it
// would be dangling.
TEST(TReltimeComputer, AssignCopiesOutliveTheSource) {
  const TTreeData tree = RandomTree(40, 9, false, true, true);
  TReltimeComputer copy;
  std::vector<double> expected;
  {
    auto source = std::make_unique<TReltimeComputer>();
    ASSERT_NE(source->ComputeRelTimeBLens(tree, 20.0), nullptr);
    source->GetNodeHeights(expected);
    copy.Assign(*source);
  }
  std::vector<double> heights;
  copy.GetNodeHeights(heights);
  EXPECT_EQ(heights, expected);
  for (int i = 0; i < copy.GetNumNodes(); ++i) {
    const TRelTimeTreeNode* node = copy.GetNode(i);
    if (node->anc != nullptr) {
      EXPECT_TRUE(node->anc->des1 == node || node->anc->des2 == node);
    }
  }
  EXPECT_EQ(copy.Root()->anc, nullptr);
  // Ids just outside the range on both sides give null instead of reading past the nodes.
  EXPECT_EQ(copy.GetNode(-1), nullptr);
  EXPECT_EQ(copy.GetNode(copy.GetNumNodes()), nullptr);
}

// A tree nearly 100000 levels deep would use up a thread's stack if a pass called itself once per
// level, so the passes have to manage with loops.
TEST(TReltimeComputer, DeepCaterpillarOnAWorkerThread) {
  const int n = 100000;
  TTreeData tree(n, true, false, false);
  int below = 0;
  for (int k = 0; k < n - 1; ++k) {
    // Joins the tree built so far with the next tip. The first node joins tips 0 and 1, and the
    // last is the root, which takes tip n - 1, the outgroup.
    tree.NodeArray()[static_cast<std::size_t>(k)] = {below, k + 1};
    tree.SetBLen(below, 0.01 + 0.001 * (k % 7));
    tree.SetBLen(k + 1, 0.02);
    below = n + k;
  }
  tree.SetIsOutgroupMember(n - 1, true);
  bool ok = false;
  std::thread worker([&] {
    TReltimeComputer computer;
    ok = computer.ComputeRelTimeBLens(tree, 20.0) != nullptr;
  });
  // The result may be read only after the join, which also makes the worker's write visible to
  // this thread.
  worker.join();
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace orva
