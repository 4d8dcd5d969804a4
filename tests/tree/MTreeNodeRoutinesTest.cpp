/*
 * Tests the routines that reroot, reorder and measure trees of linked nodes. A tree is read from
 * Newick text or filled in by hand, handed to an adapter, and then changed in place through its
 * root. Rerooting is judged by what it must keep: tip-to-tip path lengths, sound parent and child
 * links, and valid down heights. Loading already computes cluster sizes, but a test computes the
 * heights itself before a rerooting that uses them.
 */
#include "tree/MTreeNodeRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tree/MTreeData.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

struct TLoaded {
  std::unique_ptr<TTreeList> List;
  TFpNodeTreeDataAdapter Adapter;
  TNode* Root() const { return Adapter.Root(); }
  TNode* Taxon(int i) const {
    for (TNode* v : NodesPreOrder(Root()))
      if (v->IsOTU && v->Index == i) return v;
    return nullptr;
  }
  TNode* Node(int index) const {
    for (TNode* v : NodesPreOrder(Root()))
      if (v->Index == index) return v;
    return nullptr;
  }
};

std::unique_ptr<TLoaded> Load(const std::string& newick) {
  auto t = std::make_unique<TLoaded>();
  t->List = std::make_unique<TTreeList>();
  EXPECT_TRUE(t->List->ImportFromNewick(newick, nullptr)) << newick;
  t->Adapter.SetTreeData(*t->List->Items(0));
  ComputeClusterSizes(t->Root());
  return t;
}

// Tip-to-tip path lengths keyed by taxon pair.
std::map<std::pair<int, int>, double> Paths(TNode* root) {
  std::map<int, std::vector<std::pair<TNode*, double>>> up;
  for (TNode* v : NodesPreOrder(root)) {
    if (!v->IsOTU) continue;
    double d = 0;
    for (TNode* a = v; a; a = a->Anc) {
      // The distance is stored before the node's own branch is added, so a tip has 0 to itself and
      // the root's branch never counts. In ((A:1,B:2):3,C:4) the list of A reads 0, 1, 4.
      up[v->Index].push_back({a, d});
      d += a->BranchLength;
    }
  }
  std::map<std::pair<int, int>, double> m;
  for (auto& [i, a] : up)
    for (auto& [j, b] : up) {
      if (j <= i) continue;
      // The list runs from the tip upwards, so the first node also found in the other list is the
      // lowest common ancestor, and the two distances sum to the path: 1 + 2 = 3 for A and B
      // above.
      for (auto& [u, du] : a) {
        bool found = false;
        for (auto& [w, dw] : b)
          if (w == u) {
            m[{i, j}] = du + dw;
            found = true;
            break;
          }
        if (found) break;
      }
    }
  return m;
}

bool LinksConsistent(TNode* root, int noOfNodes) {
  const auto order = NodesPreOrder(root);
  // Counting the nodes reached from the root catches a lost subtree, which the parent checks alone
  // would miss.
  if (static_cast<int>(order.size()) != noOfNodes || root->Anc) return false;
  for (TNode* v : order)
    if (!v->IsOTU && (v->Des1->Anc != v || v->Des2->Anc != v)) return false;
  return true;
}

std::string RandomNewick(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> len(0.01, 1.0);
  std::vector<std::string> parts;
  for (int i = 0; i < n; ++i) parts.push_back("t" + std::to_string(i) + ":" + std::to_string(len(rng)));
  while (parts.size() > 1) {
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    const std::size_t a = pick(rng);
    std::string x = parts[a];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, parts.size() - 1);
    const std::size_t b = pick2(rng);
    // One part has already been taken out, so a size of 1 means this join makes the root, which
    // gets no branch length.
    parts[b] = "(" + x + "," + parts[b] + ")" + (parts.size() > 1 ? ":" + std::to_string(len(rng)) : "");
  }
  return parts[0] + ";";
}

TEST(MTreeNodeRoutines, ReRootingKeepsEveryPathLength) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 5 + trial * 3;
    const std::string newick = RandomNewick(n, rng);
    for (int target = 1; target < 2 * n - 1; ++target)
      for (bool useHeights : {false, true}) {
        // Loaded anew for each target and height setting, because rerooting changes the tree in
        // place.
        auto t = Load(newick);
        const auto before = Paths(t->Root());
        ComputeUpDownHeights(t->Root());
        TNode* node = t->Node(target);
        if (!node || node == t->Root()) continue;
        RerootOnBranch(t->Root(), node, useHeights);
        ASSERT_TRUE(LinksConsistent(t->Root(), 2 * n - 1)) << newick << " at " << target;
        const auto after = Paths(t->Root());
        for (const auto& [k, d] : before) EXPECT_NEAR(after.at(k), d, 1e-12 * (1 + d)) << newick << " at " << target;
        EXPECT_EQ(node->Anc, t->Root());
        // down heights stay valid: a fresh computation gives the same values
        std::vector<double> kept;
        for (TNode* v : NodesPreOrder(t->Root())) kept.push_back(v->DownHeight);
        ComputeUpDownHeights(t->Root());
        std::size_t i = 0;
        for (TNode* v : NodesPreOrder(t->Root())) {
          if (v != t->Root()) {
            EXPECT_NEAR(v->DownHeight, kept[i], 1e-9) << newick << " at " << target;
          }
          // Steps past the root's entry too, which is stored but not compared, so that the later
          // entries stay aligned.
          ++i;
        }
      }
  }
}

TEST(MTreeNodeRoutines, RootBranchCases) {
  // root child, no heights: the sum of the root branches is kept and the child keeps 9/10
  auto t = Load("((A:1,B:2):3,(C:4,D:5):7);");
  TNode* cd = t->Root()->Des2;
  RerootOnBranch(t->Root(), cd, false);
  // This is 0.9 of the branch's own 7, not of the sum 10; the other side gets the remaining 3.7.
  EXPECT_DOUBLE_EQ(cd->BranchLength, 6.3);
  EXPECT_DOUBLE_EQ(t->Root()->Des1->BranchLength + cd->BranchLength, 10.0);

  // midpoint on a deep branch, then again on the same node: the second move is 0
  auto m = Load("(((A:1,B:10):1,C:1):1,D:1);");
  ComputeUpDownHeights(m->Root());
  TNode* b = m->Taxon(2);
  RerootOnBranch(m->Root(), b, true);
  // Half of 13 fits on B's branch of 10 and leaves 3.5 on the other side; 3.5 + 1 + 1 + 1 to D is
  // 6.5 as well.
  EXPECT_NEAR(b->BranchLength, 6.5, 1e-12);  // longest path B..D is 13
  const double kept = b->BranchLength;
  // Heights are not recomputed in between, so this also relies on the first move having kept them
  // valid.
  RerootOnBranch(m->Root(), b, true);
  EXPECT_NEAR(b->BranchLength, kept, 1e-12);

  // merged root branch takes the larger statistic, not the sum
  TTreeData d(4, true, false, true);
  d.NodeArray()[0] = {0, 1};
  d.NodeArray()[1] = {2, 3};
  d.NodeArray()[2] = {4, 5};
  for (int i = 0; i < 6; ++i) d.SetBLen(i, 1);
  d.SetStats(4, 70);
  d.SetStats(5, 40);
  TFpNodeTreeDataAdapter s;
  s.SetTreeData(d);
  TNode* a = s.Root()->Des1->Des1;
  RerootOnBranch(s.Root(), a, false);
  // The sibling now joins the other tip and the clade of tips 2 and 3, in either order. That
  // clade's branch is the two old root branches made one: length 1 + 1 = 2, statistic max(70, 40)
  // = 70.
  TNode* cdNode = SiblingOf(a)->Des1->IsOTU ? SiblingOf(a)->Des2 : SiblingOf(a)->Des1;
  EXPECT_EQ(cdNode->Stats, 70);
  EXPECT_EQ(cdNode->BranchLength, 2);
}

TEST(MTreeNodeRoutines, FindOutgroupRoot) {
  struct Case {
    std::vector<int> Marked;
    std::set<int> Clade;  // taxa of the node found; empty = the root
  } cases[] = {
      {{}, {}}, {{1, 2, 3, 4, 5}, {}}, {{5}, {5}}, {{1, 2}, {1, 2}}, {{4, 5}, {4, 5}},
      // marked taxa on both sides of the root: the largest unmarked clade goes to the other side
      {{1, 2, 3}, {4, 5}},
  };
  for (const Case& c : cases) {
    auto t = Load("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);");
    for (int i = 1; i <= 5; ++i) t->Taxon(i)->Mark = false;
    for (int i : c.Marked) t->Taxon(i)->Mark = true;
    TNode* r = FindOutgroupRoot(t->Root());
    if (c.Clade.empty()) {
      EXPECT_EQ(r, t->Root());
    } else {
      std::set<int> clade;
      for (TNode* v : NodesPreOrder(r))
        if (v->IsOTU) clade.insert(v->Index);
      EXPECT_EQ(clade, c.Clade);
    }
  }
}

TEST(MTreeNodeRoutines, Ordering) {
  auto t = Load("((((A,B),C),D),E);");
  ArrangeBalancedFrom(t->Root());
  EXPECT_EQ(t->Root()->Des1->Size, 4);
  EXPECT_TRUE(t->Root()->Des2->IsOTU);
  ArrangeInputOrderFrom(t->Root());
  for (TNode* v : NodesPreOrder(t->Root()))
    if (!v->IsOTU) {
      EXPECT_LT(v->Des1->MinOTU, v->Des2->MinOTU);
    }
  // Mirroring makes E the first child and the clade of four the second. Once compressed, that
  // clade takes a single position, so the count falls from 5 to 1 + 1 = 2.
  MirrorSubtree(t->Root());
  EXPECT_TRUE(t->Root()->Des1->IsOTU);
  EXPECT_EQ(CountTipPositions(t->Root()), 5);
  t->Root()->Des2->IsCompressed = true;
  EXPECT_EQ(CountTipPositions(t->Root()), 2);
}

TEST(MTreeNodeRoutines, Levels) {
  // ((A,B)80,(C,D)30) condensed at 50: (C,D) is drawn at its ancestor's level
  auto t = Load("((A,B),(C,D));");
  t->Root()->Des1->StatsPercent = 80;
  t->Root()->Des2->StatsPercent = 30;
  ComputeLevels(t->Root(), 50);
  // (A,B) is kept at level 1, which puts the root at 2; (C,D), with 30 below 50, takes the root's
  // 2 instead of a level of its own.
  EXPECT_EQ(t->Root()->Depth, 2);
  EXPECT_EQ(t->Root()->Des1->Depth, 1);
  EXPECT_EQ(t->Root()->Des2->Depth, 2);
}

TEST(MTreeNodeRoutines, DeepCaterpillarIsIterative) {
  const int n = 100000;
  std::string s;
  for (int i = 1; i < n; ++i) s += "(";
  s += "t0";
  for (int i = 1; i < n; ++i) s += ",t" + std::to_string(i) + ":1):1";
  // Cuts the last ":1", as the outermost clade is the root. For n = 3 the text is
  // ((t0,t1:1):1,t2:1);
  s = s.substr(0, s.size() - 2) + ";";
  auto t = Load(s);
  ComputeUpDownHeights(t->Root());
  EXPECT_EQ(t->Root()->Size, n);
  // t0 sits at the bottom of the chain, so rerooting there turns around nearly 100000 links; a
  // recursive walk of that depth could exhaust the stack.
  TNode* deep = t->Taxon(1);
  RerootOnBranch(t->Root(), deep, true);
  ComputeClusterSizes(t->Root());
  EXPECT_EQ(t->Root()->Size, n);
  ArrangeBalancedFrom(t->Root());
  EXPECT_TRUE(LinksConsistent(t->Root(), 2 * n - 1));
}

}  // namespace
}  // namespace orva
