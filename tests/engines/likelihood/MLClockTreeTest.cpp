// Outgroup rooting and the clock-constrained tree: the rooting cases as a table, the height step's
// guard, the drivers' outputs, cancels and failures. Peers (ape's root, baseml's clock fit, the
// reltime verb) live in tests/peers/ancestral_peers.py.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "core/EOrvaError.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTree.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// A tree of N taxa from (des1, des2) pairs of internal nodes N.., lengths 0.05 + 0.01 i.
TTreeData Tree(int n, std::vector<std::pair<int, int>> pairs) {
  TTreeData t(n, true, true, false);
  for (std::size_t k = 0; k < pairs.size(); ++k) t.NodeArray()[k] = {pairs[k].first, pairs[k].second};
  for (int i = 0; i < 2 * n - 2; ++i) {
    t.SetBLen(i, 0.05 + 0.01 * i);
    t.SetSE(i, 0.001 * (i + 1));
  }
  return t;
}

// Sequences that evolve down a caterpillar-like history: taxon i differs from the first in a
// share of sites growing with i, so the data carry a tree.
TSeqStrings Seqs(int n, int L, unsigned seed) {
  std::mt19937 rng(seed);
  std::string base(static_cast<std::size_t>(L), 'A');
  for (char& c : base) c = "ACGT"[rng() % 4];
  TSeqStrings s(static_cast<std::size_t>(n), base);
  for (int i = 1; i < n; ++i) {
    s[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i - 1)];
    for (char& c : s[static_cast<std::size_t>(i)])
      if (rng() % 100 < 8) c = "ACGT"[rng() % 4];
  }
  return s;
}

// The leaf set below each child of the root.
std::set<int> Below(const TMLTreeNode* x) {
  std::set<int> r;
  std::vector<const TMLTreeNode*> stack{x};
  while (!stack.empty()) {
    const TMLTreeNode* y = stack.back();
    stack.pop_back();
    if (y->IsOTU()) {
      r.insert(y->index);
    } else {
      stack.push_back(y->des1);
      stack.push_back(y->des2);
    }
  }
  return r;
}

double TotalLength(const TMLTree& t) {
  double s = 0;
  for (int i = 0; i < 2 * t.NoOfOTUs - 1; ++i) s += t.Node[static_cast<std::size_t>(i)]->blen;
  return s;
}

TEST(RootOnOutgroup, Cases) {
  // Six taxa: ((0,1),(2,(3,(4,5)))) with nodes 6 = (0,1), 7 = (4,5), 8 = (3,7), 9 = (2,8), root 10.
  const std::vector<std::pair<int, int>> six = {{0, 1}, {4, 5}, {3, 7}, {2, 8}, {6, 9}};
  struct TCase {
    const char* Name;
    std::vector<int> Outgroup;
    bool StaleSizes;
    std::set<int> Des1, Des2;
  };
  const TCase cases[] = {
      {"no outgroup", {}, false, {0, 1, 2, 3, 4, 5}, {}},
      {"outgroup on both sides: the largest ingroup clade", {0, 2}, false, {3, 4, 5}, {0, 1, 2}},
      {"sizes left stale by a search are renewed first", {0, 2}, true, {3, 4, 5}, {0, 1, 2}},
      {"outgroup clade inside one side", {4, 5}, false, {0, 1, 2, 3}, {4, 5}},
      {"single outgroup taxon deep in the tree", {3}, false, {0, 1, 2, 4, 5}, {3}},
      {"outgroup is the root's des1", {0, 1}, false, {2, 3, 4, 5}, {0, 1}},
  };
  const TSeqStrings seqs = Seqs(6, 300, 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THKYModel m(false, 0, 1);
    m.SetParamsFromSeqs(seqs);
    TTreeData in = Tree(6, six);
    for (int i : c.Outgroup) in.SetIsOutgroupMember(i, true);
    TMLTree t(seqs, in, &m);
    t.Initialize(false);
    const double lnl = t.LogLikelihood, total = TotalLength(t);
    const double rootSE = std::hypot(in.SE(6), in.SE(9));
    if (c.StaleSizes) t.Node[8]->size = 0;
    TMLTreeNode* root = t.Root;
    t.RootOnOutgroup();
    EXPECT_EQ(t.Root, root);
    if (c.Outgroup.empty()) {
      EXPECT_EQ(t.Root->des1->index, 6);
      EXPECT_EQ(t.Root->des2->index, 9);
      continue;
    }
    EXPECT_EQ(Below(t.Root->des1), c.Des1);
    EXPECT_EQ(Below(t.Root->des2), c.Des2);
    // One branch at the root, on des1; the tree length and the likelihood stay.
    EXPECT_EQ(t.Root->des2->blen, 0);
    EXPECT_NEAR(TotalLength(t), total, 1e-12);
    EXPECT_EQ(t.Root->des1->size + t.Root->des2->size, 6);
    t.Initialize(false);
    EXPECT_NEAR(t.LogLikelihood, lnl, 1e-9 * std::fabs(lnl));
    // The old root branch, now inside the tree, carries the two halves' combined error.
    if (std::string(c.Name) == "outgroup is the root's des1") {
      EXPECT_NEAR(t.Root->des1->SE(), rootSE, 1e-12);
    }
  }
  // A tie between two single-taxon ingroup clades: the first found wins.
  const TSeqStrings four = Seqs(4, 200, 2);
  THKYModel m(false, 0, 1);
  m.SetParamsFromSeqs(four);
  TTreeData in = Tree(4, {{0, 1}, {2, 3}, {4, 5}});
  in.SetIsOutgroupMember(0, true);
  in.SetIsOutgroupMember(2, true);
  TMLTree t(four, in, &m);
  t.RootOnOutgroup();
  EXPECT_EQ(t.Root->des1->index, 1);
}

struct TClockFixture {
  TSeqStrings S = Seqs(8, 600, 4);
  THKYModel Model{false, 0, 1};
  TTreeData In = Tree(8, {{0, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 5}, {12, 6}, {13, 7}});
  std::unique_ptr<TMLTree> T;
  TClockFixture() {
    Model.SetParamsFromSeqs(S);
    Model.Kappa = 2;
    In.SetIsOutgroupMember(7, true);
    T = std::make_unique<TMLTree>(S, In, &Model);
    T->Initialize(false);
    T->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    T->GetTreeData(In);
    In.SetIsOutgroupMember(7, true);
  }
};

TEST(ClockTree, RelativeTimesAndTheRefit) {
  TClockFixture f;
  // Without the refit: 0 passes, the computer's relative times as lengths.
  TTreeData rel(8, true, true, false);
  rel.Assign(f.In);
  EXPECT_EQ(f.T->OptimizeClockTree(rel, false, {}, 20, TCheckCancelFunc()), 0);
  TReltimeComputer direct;
  auto want = direct.ComputeRelTimeBLens(f.In, 20);
  ASSERT_TRUE(want);
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(rel.BLen(i), want->BLen(i), 1e-12) << i;
  // Refitted from the same relative times: the likelihood is no worse than theirs, and the
  // lengths written give the likelihood reported.
  TClockFixture g;
  TMLTree relTree(g.S, rel, &g.Model);
  relTree.Initialize(false);
  TTreeData fit(8, true, true, false);
  fit.Assign(g.In);
  const int leaves = g.T->OptimizeClockTree(fit, true, {}, 20, TCheckCancelFunc());
  EXPECT_EQ(leaves, 7);
  EXPECT_GE(g.T->LogLikelihood, relTree.LogLikelihood - 1e-6);
  EXPECT_NEAR(fit.Value, g.T->LogLikelihood, 1e-9);
  TMLTree check(g.S, fit, &g.Model);
  check.Initialize(false);
  EXPECT_NEAR(check.LogLikelihood, g.T->LogLikelihood, 1e-9 * std::fabs(check.LogLikelihood));
}

TEST(ClockTree, GuardCancelAndFailures) {
  TClockFixture f;
  // Heights all 0: the range is 0 and the step changes nothing.
  TMLTreeNode& x = *f.T->Root->des1;
  const double before[3] = {x.blen, x.des1->blen, x.des2->blen};
  double lnl = f.T->LogLikelihood;
  f.T->OptimizeNodeHeight(x, lnl, 0.01);
  EXPECT_EQ(lnl, f.T->LogLikelihood);
  EXPECT_EQ(x.blen, before[0]);
  EXPECT_EQ(x.des1->blen, before[1]);
  EXPECT_EQ(x.des2->blen, before[2]);
  // A cancel after the first pass keeps the heights reached and still writes the tree.
  TTreeData tree(8, true, true, false);
  tree.Assign(f.In);
  int calls = 0;
  f.T->OptimizeClockTree(tree, true, {}, 20, [&](int, const std::string&) { return ++calls == 1; });
  EXPECT_EQ(calls, 2);  // the cancel, then the closing 100 %
  EXPECT_NEAR(tree.Value, f.T->LogLikelihood, 1e-9);
  for (int i = 0; i < 14; ++i) EXPECT_GE(tree.BLen(i), 0);
  // No relative times (the computer needs the root as the last node): the computer's message,
  // Tree untouched.
  TTreeData odd = Tree(4, {{0, 1}, {4, 6}, {2, 3}});
  odd.SetIsOutgroupMember(3, true);
  const TSeqStrings four = Seqs(4, 200, 5);
  THKYModel m(false, 0, 1);
  m.SetParamsFromSeqs(four);
  TMLTree t4(four, odd, &m);
  t4.Initialize(false);
  TTreeData keep(4, true, true, false);
  keep.Assign(odd);
  try {
    t4.OptimizeClockTree(keep, true, {}, 20, TCheckCancelFunc());
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error when computing Reltime branch lengths: ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(keep.IsSameTree(odd));
  EXPECT_EQ(keep.BLen(0), odd.BLen(0));
}

TEST(ClockTree, AnchoredTimes) {
  TClockFixture f;
  const int nodes = 15;
  // A minimum above a maximum on an ancestor cannot hold.
  std::vector<double> lo(nodes, 0), hi(nodes, 0);
  lo[9] = 50;
  hi[13] = 10;
  TTreeData tree(8, true, true, false);
  tree.Assign(f.In);
  const double len0 = tree.BLen(0);
  try {
    f.T->ComputeAnchoredTimes(tree, lo, hi, 20);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Invalid divergence time constraints");
  }
  EXPECT_EQ(tree.BLen(0), len0);
  // A calibration that holds gives times and writes the tree.
  std::vector<double> lo2(nodes, 0), hi2(nodes, 0);
  lo2[12] = 20;
  hi2[12] = 30;
  EXPECT_TRUE(f.T->ComputeAnchoredTimes(tree, lo2, hi2, 20));
  EXPECT_NE(tree.BLen(0), len0);
}

}  // namespace
}  // namespace orva
