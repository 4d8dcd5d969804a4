// Outgroup rooting and the clock-constrained tree: the rooting cases as a table, the height step's
// guard, the drivers' outputs, cancels and failures, outgroups of several taxa and the copy of a
// tree with relative times. Peers (ape's root, baseml's clock fit, the reltime verb) live in
// tests/peers/ancestral_peers.py, phangorn's rooted fit in mlclock_peers.py.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
TSeqStrings ClockSeqs(int n, int L, unsigned seed) {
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
  const TSeqStrings seqs = ClockSeqs(6, 300, 1);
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
  const TSeqStrings four = ClockSeqs(4, 200, 2);
  THKYModel m(false, 0, 1);
  m.SetParamsFromSeqs(four);
  TTreeData in = Tree(4, {{0, 1}, {2, 3}, {4, 5}});
  in.SetIsOutgroupMember(0, true);
  in.SetIsOutgroupMember(2, true);
  TMLTree t(four, in, &m);
  t.RootOnOutgroup();
  EXPECT_EQ(t.Root->des1->index, 1);
}

// A caterpillar of N taxa: (0, 1) first, then each next taxon joins the tree so far.
std::vector<std::pair<int, int>> CaterpillarPairs(int n) {
  std::vector<std::pair<int, int>> pairs{{0, 1}};
  for (int i = 2; i < n; ++i) pairs.emplace_back(n + i - 2, i);
  return pairs;
}

// The last taxon is the outgroup.
struct TClockFixture {
  TSeqStrings S;
  THKYModel Model{false, 0, 1};
  TTreeData In;
  std::unique_ptr<TMLTree> T;
  explicit TClockFixture(int n = 8, unsigned seed = 4) : S(ClockSeqs(n, 600, seed)), In(Tree(n, CaterpillarPairs(n))) {
    Model.SetParamsFromSeqs(S);
    Model.Kappa = 2;
    In.SetIsOutgroupMember(n - 1, true);
    T = std::make_unique<TMLTree>(S, In, &Model);
    T->Initialize(false);
    T->OptimizeBLens(TCheckCancelFunc(), 0, std::string());
    T->GetTreeData(In);
    In.SetIsOutgroupMember(n - 1, true);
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

// The refit ends at an optimum on data far from clock-like: no height moved alone, no subtree's
// heights scaled together and no scale of the whole tree gives a better likelihood, each one
// computed afresh from the lengths written. The larger tree's start is far from its optimum.
TEST(ClockTree, RefitEndsAtAnOptimum) {
  for (const auto& [n, seed] : std::vector<std::pair<int, unsigned>>{{8, 4}, {24, 9}}) {
    SCOPED_TRACE(n);
    TClockFixture f(n, seed);
    TTreeData fit(n, true, true, false);
    fit.Assign(f.In);
    f.T->OptimizeClockTree(fit, true, {}, 20, TCheckCancelFunc());
    const std::size_t count = static_cast<std::size_t>(2 * n - 1);
    const auto des = [&](int v) { return fit.NodeArray()[static_cast<std::size_t>(v - n)]; };
    std::vector<int> parent(count, -1);
    for (int v = n; v < 2 * n - 1; ++v)
      parent[static_cast<std::size_t>(des(v).des1)] = parent[static_cast<std::size_t>(des(v).des2)] = v;
    int root = n;
    while (parent[static_cast<std::size_t>(root)] >= 0) root = parent[static_cast<std::size_t>(root)];
    std::vector<double> h(count, 0);
    const std::function<double(int)> height = [&](int v) {
      return v < n ? 0.0 : (h[static_cast<std::size_t>(v)] = height(des(v).des1) + fit.BLen(des(v).des1));
    };
    height(root);
    const auto lnl = [&](const std::vector<double>& H) {
      TTreeData t(n, true, true, false);
      t.Assign(fit);
      for (std::size_t i = 0; i < count; ++i)
        if (parent[i] >= 0) t.SetBLen(static_cast<int>(i), H[static_cast<std::size_t>(parent[i])] - H[i]);
      TMLTree m(f.S, t, &f.Model);
      m.Initialize(false);
      return m.LogLikelihood;
    };
    const double best = lnl(h);
    EXPECT_NEAR(best, fit.Value, 1e-6 * std::fabs(best));
    const auto inSubtree = [&](int x, int v) {
      while (x >= 0 && x != v) x = parent[static_cast<std::size_t>(x)];
      return x == v;
    };
    for (int v = n; v < 2 * n - 1; ++v) {
      const std::size_t at = static_cast<std::size_t>(v);
      const double top = v == root ? 2 * h[at] : h[static_cast<std::size_t>(parent[at])];
      const double low = std::max(h[static_cast<std::size_t>(des(v).des1)], h[static_cast<std::size_t>(des(v).des2)]);
      for (double sign : {-1.0, 1.0}) {
        std::vector<double> moved = h;
        moved[at] += sign * 0.05 * (sign > 0 ? top - h[at] : h[at] - low);
        EXPECT_LE(lnl(moved), best + 1e-4) << "node " << v << " moved " << sign;
        std::vector<double> scaled = h;
        for (int x = n; x < 2 * n - 1; ++x)
          if (inSubtree(x, v)) scaled[static_cast<std::size_t>(x)] *= std::exp(sign * 0.02);
        if (scaled[at] < top) {
          EXPECT_LE(lnl(scaled), best + 1e-4) << "subtree of " << v << " scaled " << sign;
        }
      }
    }
  }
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
  // Progress stays below 100 until the closing call, even past MaxIter passes.
  TClockFixture g;
  g.T->MaxIter = 1;
  TTreeData limited(8, true, true, false);
  limited.Assign(g.In);
  std::vector<int> progress;
  g.T->OptimizeClockTree(limited, true, {}, 20, [&](int p, const std::string&) {
    progress.push_back(p);
    return false;
  });
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.back(), 100);
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_LT(progress[i], 100) << i;
  // No relative times (the computer needs the root as the last node): the computer's message,
  // Tree untouched.
  TTreeData odd = Tree(4, {{0, 1}, {4, 6}, {2, 3}});
  odd.SetIsOutgroupMember(3, true);
  const TSeqStrings four = ClockSeqs(4, 200, 5);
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

// Heights of a written tree (leaves 0), from its lengths; Parent receives each node's parent.
std::vector<double> HeightsOf(const TTreeData& t, std::vector<int>& parent) {
  const int n = t.NoOfOTUs();
  parent.assign(static_cast<std::size_t>(2 * n - 1), -1);
  for (int k = 0; k < n - 1; ++k)
    for (int c : {t.NodeArray()[static_cast<std::size_t>(k)].des1, t.NodeArray()[static_cast<std::size_t>(k)].des2})
      parent[static_cast<std::size_t>(c)] = n + k;
  // Depth from the root first, then height = the deepest leaf's depth less the node's depth.
  std::vector<double> depth(static_cast<std::size_t>(2 * n - 1), -1);
  const auto depthOf = [&](auto&& self, int x) -> double {
    double& d = depth[static_cast<std::size_t>(x)];
    if (d < 0) d = parent[static_cast<std::size_t>(x)] < 0 ? 0 : self(self, parent[static_cast<std::size_t>(x)]) + t.BLen(x);
    return d;
  };
  double deepest = 0;
  for (int i = 0; i < 2 * n - 1; ++i) deepest = std::max(deepest, depthOf(depthOf, i));
  std::vector<double> h(depth.size());
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = deepest - depth[i];
  return h;
}

double LnLOf(const TSeqStrings& s, const TTreeData& t, THKYModel& m) {
  TMLTree x(s, t, &m);
  x.Initialize(false);
  return x.LogLikelihood;
}

TEST(ClockTree, OutgroupOfSeveralTaxaGetsHeights) {
  // The caterpillar of the fixture, whose last taxa form unrooted clades of one, two and three.
  struct TCase {
    std::vector<int> Outgroup;
    int Ingroup;
  };
  const TCase cases[] = {{{7}, 7}, {{6, 7}, 6}, {{5, 6, 7}, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Outgroup));
    TClockFixture f;
    for (int i = 0; i < 8; ++i) f.In.SetIsOutgroupMember(i, false);
    for (int i : c.Outgroup) f.In.SetIsOutgroupMember(i, true);
    TTreeData fit(8, true, true, false);
    fit.Assign(f.In);
    EXPECT_EQ(f.T->OptimizeClockTree(fit, true, {}, 20, TCheckCancelFunc()), c.Ingroup);
    std::vector<int> parent;
    const std::vector<double> h = HeightsOf(fit, parent);
    // The outgroup's nodes: those all of whose leaves are outgroup taxa.
    std::vector<int> leaves(15, 0), outgroupLeaves(15, 0);
    for (int i = 0; i < 8; ++i)
      for (int x = i; x >= 0; x = parent[static_cast<std::size_t>(x)]) {
        ++leaves[static_cast<std::size_t>(x)];
        if (fit.IsOutgroupMember(i)) ++outgroupLeaves[static_cast<std::size_t>(x)];
      }
    const auto inOutgroup = [&](int x) { return outgroupLeaves[static_cast<std::size_t>(x)] == leaves[static_cast<std::size_t>(x)]; };
    // Every leaf at height 0 (the clock); every branch inside the outgroup has a length.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(h[static_cast<std::size_t>(i)], 0, 1e-9) << i;
    for (int i = 0; i < 14; ++i)
      if (inOutgroup(i) && inOutgroup(parent[static_cast<std::size_t>(i)])) {
        EXPECT_GT(fit.BLen(i), 1e-6) << i;
      }
    // The written lengths give the likelihood reported, and no height in the outgroup moved by a
    // twentieth of its room raises it: those heights are fitted like the ingroup's.
    const double best = LnLOf(f.S, fit, f.Model);
    EXPECT_NEAR(best, f.T->LogLikelihood, 1e-9 * std::fabs(best));
    for (int v = 8; v < 14; ++v) {
      if (!inOutgroup(v)) continue;
      const auto k = static_cast<std::size_t>(v - 8);
      const int c1 = fit.NodeArray()[k].des1, c2 = fit.NodeArray()[k].des2;
      const double low = std::max(h[static_cast<std::size_t>(c1)], h[static_cast<std::size_t>(c2)]);
      const int a = parent[static_cast<std::size_t>(v)];
      const double room = h[static_cast<std::size_t>(a)] - low;
      for (double sign : {-1.0, 1.0}) {
        TTreeData moved(8, true, true, false);
        moved.Assign(fit);
        const double dh = sign * 0.05 * room;
        moved.SetBLen(c1, moved.BLen(c1) + dh);
        moved.SetBLen(c2, moved.BLen(c2) + dh);
        moved.SetBLen(v, moved.BLen(v) - dh);
        EXPECT_LE(LnLOf(f.S, moved, f.Model), best + 1e-3) << "node " << v << " moved by " << dh;
      }
    }
    // The relative-time computer holds the fitted heights, so its timetree is the clock tree.
    const TReltimeComputer& rt = f.T->OwnReltimeComputer();
    for (int i = 8; i < 15; ++i) EXPECT_NEAR(rt.GetNodeHeight(i), h[static_cast<std::size_t>(i)], 1e-9) << i;
  }
}

TEST(ClockTree, CopyKeepsTheRelativeTimes) {
  TClockFixture f;
  f.In.SetIsOutgroupMember(6, true);
  TTreeData fit(8, true, true, false);
  fit.Assign(f.In);
  f.T->OptimizeClockTree(fit, true, {}, 20, TCheckCancelFunc());
  f.T->SetCheckTimeConstraints(false);
  std::vector<double> want;
  f.T->OwnReltimeComputer().GetNodeHeights(want);
  TMLTree copy;
  copy.Assign(*f.T);
  f.T.reset();
  std::vector<double> got;
  copy.OwnReltimeComputer().GetNodeHeights(got);
  EXPECT_EQ(got, want);
  EXPECT_FALSE(copy.OwnReltimeComputer().CheckConstraints());
}

}  // namespace
}  // namespace orva
