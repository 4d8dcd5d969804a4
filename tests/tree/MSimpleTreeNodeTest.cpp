/*
 * Checks trees made of linked nodes: the single node, copying a whole tree, and moving its root.
 * An array owns the nodes through unique_ptr while Ancestor, Des1 and Des2 are plain pointers
 * between them, so a copy has to translate its links and a rerooting may only relink. The reroot
 * test builds random trees, copies each one afresh for every node tried, and compares the unrooted
 * splits and the taxa below a node before and after.
 */
#include "tree/MSimpleTreeNode.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace orva {
namespace {

// ((0,1)3,2)4 as linked nodes.
TSimpleTreeNodeArray ThreeTaxa() {
  // The nodes sit behind unique_ptr, so the links set below stay valid when the array grows or is
  // returned.
  TSimpleTreeNodeArray a;
  for (int i = 0; i < 5; ++i) {
    a.push_back(std::make_unique<TSimpleTreeNode>());
    a[i]->Index = i;
    a[i]->IsOTU = i < 3;
  }
  auto link = [&](int parent, int d1, int d2) {
    a[parent]->Des1 = a[d1].get();
    a[parent]->Des2 = a[d2].get();
    a[d1]->Ancestor = a[d2]->Ancestor = a[parent].get();
  };
  link(3, 0, 1);
  link(4, 3, 2);
  return a;
}

TEST(TSimpleTreeNode, SpeciesNamesAndDistanceLists) {
  TSimpleTreeNode node;
  EXPECT_EQ(node.Depth, -1);
  EXPECT_EQ(node.AuxNumber, -1);
  node.SetSpeciesName("Homo Sapiens");
  EXPECT_EQ(node.SpeciesName(), "homo sapiens");
  EXPECT_FALSE(node.HasPatristicDistances());
  // This creates an empty list, which can be filled at once but does not yet count as having
  // distances. Setting false drops the list, so the pointer is null again.
  node.SetHasPatristicDistances(true);
  EXPECT_FALSE(node.HasPatristicDistances()) << "an empty list";
  node.PatristicDistances()->Add(std::make_unique<TPatristicDist>());
  EXPECT_TRUE(node.HasPatristicDistances());
  EXPECT_EQ(node.PatristicDistances()->Items(0)->Distance, -1);
  node.SetHasPatristicDistances(false);
  EXPECT_EQ(node.PatristicDistances(), nullptr);
}

TEST(TSimpleTreeNode, CopyPointsIntoTheTargetArray) {
  TSimpleTreeNodeArray source = ThreeTaxa();
  source[0]->Name = "A";
  source[0]->SetSpeciesName("Mus");
  source[0]->AuxList = {"b", "A"};
  source[0]->AuxTexts[6] = "seven";
  source[0]->BLen = 0.5;
  source[0]->IsOutgroup = true;
  source[3]->SetHasPatristicDistances(true);
  for (int k = 0; k < 2; ++k) {
    auto d = std::make_unique<TPatristicDist>();
    d->TaxonA = k;
    d->TaxonB = 2;
    d->Distance = 1.5 + k;
    d->Name = "d" + std::to_string(k);
    source[3]->PatristicDistances()->Add(std::move(d));
  }
  source[3]->PatristicDistances()->IntValue = 4;

  TSimpleTreeNodeArray target;
  for (int i = 0; i < 5; ++i) target.push_back(std::make_unique<TSimpleTreeNode>());
  // A value different from the source's 0.5 shows that the copy leaves the length alone.
  target[0]->BLen = 9;
  CopySimpleTreeNodes(target, source);

  for (int i = 0; i < 5; ++i) {
    // A link still pointing into source would dangle once source is destroyed, so each one that is
    // set must be found among the target's own nodes.
    for (const TSimpleTreeNode* link : {target[i]->Ancestor, target[i]->Des1, target[i]->Des2}) {
      if (!link) continue;
      bool inside = false;
      for (const auto& t : target) inside = inside || t.get() == link;
      EXPECT_TRUE(inside) << "node " << i;
    }
  }
  EXPECT_EQ(target[0]->Ancestor, target[3].get());
  EXPECT_EQ(target[4]->Des1, target[3].get());
  EXPECT_EQ(target[4]->Ancestor, nullptr);
  EXPECT_EQ(target[0]->Des1, nullptr);
  EXPECT_EQ(target[0]->Name, "A");
  EXPECT_EQ(target[0]->SpeciesName(), "mus");
  EXPECT_EQ(target[0]->AuxList, source[0]->AuxList);
  EXPECT_EQ(target[0]->AuxTexts[6], "seven");
  EXPECT_EQ(target[0]->BLen, 9) << "lengths are not copied";
  EXPECT_FALSE(target[0]->IsOutgroup);
  EXPECT_EQ(target[1]->PatristicDistances(), nullptr);
  const TPatristicDistances* copied = target[3]->PatristicDistances();
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->Count(), 2);
  EXPECT_EQ(copied->IntValue, 4);
  // The list is copied deeply: another object with the same values, 1.5 + 1 = 2.5 for the second
  // entry.
  EXPECT_NE(copied->Items(1), source[3]->PatristicDistances()->Items(1));
  EXPECT_EQ(copied->Items(1)->Distance, 2.5);
  EXPECT_EQ(copied->Items(1)->Name, "d1");
}

// A random rooted binary tree of n taxa as linked nodes (leaves 0..n-1, root 2n-2).
TSimpleTreeNodeArray RandomLinked(int n, std::mt19937& rng) {
  TSimpleTreeNodeArray a;
  for (int i = 0; i < 2 * n - 1; ++i) {
    a.push_back(std::make_unique<TSimpleTreeNode>());
    a[i]->Index = i;
    a[i]->IsOTU = i < n;
  }
  std::vector<int> pool;
  for (int i = 0; i < n; ++i) pool.push_back(i);
  // The pool holds the nodes without a parent. A pick is erased at once, so the two children
  // differ; each round takes two and returns one, and after n - 1 rounds the root alone is left.
  for (int k = n; k < 2 * n - 1; ++k) {
    int picks[2];
    for (int& p : picks) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng);
      p = pool[at];
      pool.erase(pool.begin() + static_cast<long>(at));
    }
    a[k]->Des1 = a[picks[0]].get();
    a[k]->Des2 = a[picks[1]].get();
    a[picks[0]]->Ancestor = a[picks[1]]->Ancestor = a[k].get();
    pool.push_back(k);
  }
  return a;
}

std::set<int> Below(const TSimpleTreeNode* x) {
  if (x->IsOTU) return {x->Index};
  std::set<int> out = Below(x->Des1);
  const std::set<int> b = Below(x->Des2);
  out.insert(b.begin(), b.end());
  return out;
}

// The unrooted splits, each as the side without taxon 0; trivial ones left out.
std::set<std::set<int>> Splits(const TSimpleTreeNode* root, int n) {
  std::set<std::set<int>> out;
  std::vector<const TSimpleTreeNode*> stack{root};
  while (!stack.empty()) {
    const TSimpleTreeNode* x = stack.back();
    stack.pop_back();
    if (x->IsOTU) continue;
    stack.push_back(x->Des1);
    stack.push_back(x->Des2);
    // The two sides of the root give the same set once the side with taxon 0 is replaced by its
    // complement, so the place of the root leaves no trace.
    std::set<int> side = Below(x);
    if (side.count(0)) {
      std::set<int> other;
      for (int t = 0; t < n; ++t)
        if (!side.count(t)) other.insert(t);
      side = other;
    }
    // The root itself covers all taxa, its complement is empty, and it drops out here along with
    // the single taxa and their complements.
    if (side.size() >= 2 && static_cast<int>(side.size()) <= n - 2) out.insert(side);
  }
  return out;
}

TEST(TSimpleTreeNode, RerootKeepsTheUnrootedTreeAndEveryNode) {
  std::mt19937 rng(8);
  const int n = 14;
  for (int trial = 0; trial < 5; ++trial) {
    const TSimpleTreeNodeArray original = RandomLinked(n, rng);
    const std::set<std::set<int>> splits = Splits(original[2 * n - 2].get(), n);
    for (int i = 0; i < 2 * n - 1; ++i) {
      TSimpleTreeNodeArray a = RandomLinked(n, rng);
      // Both trees number their taxa 0 to 13 and the root 26, so the copy can replace the random
      // links node by node.
      CopySimpleTreeNodes(a, original);
      std::vector<const TSimpleTreeNode*> objects;
      for (const auto& nd : a) objects.push_back(nd.get());
      TSimpleTreeNode* root = a[2 * n - 2].get();
      TSimpleTreeNode* node = a[i].get();
      // The root is already next to such a node, so not a single link may change.
      const bool unchanged = node == root || node->Ancestor == root;
      std::vector<std::array<const TSimpleTreeNode*, 3>> before;
      for (const auto& nd : a) before.push_back({nd->Ancestor, nd->Des1, nd->Des2});
      // The root goes onto the branch above node. Both pointers are checked afterwards, as are the
      // addresses and indices: the same objects must stay in their places in the array.
      RerootSimpleTree(root, node);
      EXPECT_EQ(root, a[2 * n - 2].get());
      EXPECT_EQ(node, a[i].get());
      for (int k = 0; k < 2 * n - 1; ++k) {
        EXPECT_EQ(a[k].get(), objects[k]);
        EXPECT_EQ(a[k]->Index, k);
      }
      if (unchanged) {
        for (int k = 0; k < 2 * n - 1; ++k)
          EXPECT_EQ((std::array<const TSimpleTreeNode*, 3>{a[k]->Ancestor, a[k]->Des1, a[k]->Des2}), before[k]);
        continue;
      }
      EXPECT_EQ(root->Ancestor, nullptr);
      EXPECT_EQ(Splits(root, n), splits) << "node " << i;
      EXPECT_EQ(Below(root).size(), static_cast<std::size_t>(n));
      EXPECT_TRUE(root->Des1 == node || root->Des2 == node);
      // What hangs below node stays below it; only the links on the way up to the old root are
      // turned round.
      EXPECT_EQ(Below(node), Below(original[i].get()));
      for (const auto& nd : a)
        if (!nd->IsOTU) {
          EXPECT_TRUE(nd->Des1->Ancestor == nd.get() && nd->Des2->Ancestor == nd.get());
        }
    }
  }
}

}  // namespace
}  // namespace orva
