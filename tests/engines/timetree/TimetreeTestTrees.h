#pragma once
// Trees for the timetree tests: Newick text through the tree list, and random trees built
// directly (ultrametric coalescent-like or with random lengths).

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::testing {

// The first ancestor of node A that is node B or an ancestor of B, in the computer's tree; -1 if none.
inline int Mrca(const TReltimeComputer& c, int a, int b) {
  for (const TRelTimeTreeNode* p = c.GetNode(a)->anc; p != nullptr; p = p->anc)
    for (const TRelTimeTreeNode* q = c.GetNode(b); q != nullptr; q = q->anc)
      if (q == p) return p->NodeId;
  return -1;
}

struct TNamedTree {
  std::unique_ptr<TTreeList> List;
  const TTreeData& Tree() const { return *List->Items(0); }
  int Taxon(const std::string& name) const { return List->IndexOfOtuName(name); }
};

inline TNamedTree Newick(const std::string& text, const std::vector<std::string>& outgroup = {}) {
  TNamedTree t{std::make_unique<TTreeList>()};
  EXPECT_TRUE(t.List->ImportFromNewick(text, nullptr)) << text;
  if (!outgroup.empty()) t.List->SetOutgroupMembers(outgroup);
  return t;
}

// A random rooted tree over N taxa with the root last; Ultrametric gives every leaf depth equal
// (coalescent-like joins), otherwise branch lengths are uniform in (0.01, 1). Taxon 0 is joined
// at the root as an outgroup when Outgroup is set.
inline TTreeData RandomTree(int n, unsigned seed, bool ultrametric, bool outgroup, bool se = false) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.01, 1.0);
  TTreeData tree(n, true, se, false);
  std::vector<int> active;
  std::vector<double> heights(static_cast<std::size_t>(2 * n - 1), 0.0);
  for (int i = outgroup ? 1 : 0; i < n; ++i) active.push_back(i);
  int next = n;
  double now = 0;
  const auto join = [&](int a, int b) {
    const int node = next++;
    tree.NodeArray()[static_cast<std::size_t>(node - n)] = {a, b};
    now += u(rng) / static_cast<double>(active.size() + 1);
    heights[static_cast<std::size_t>(node)] = now;
    for (const int c : {a, b})
      tree.SetBLen(c, ultrametric ? now - heights[static_cast<std::size_t>(c)] : u(rng));
    return node;
  };
  while (active.size() > 1) {
    std::uniform_int_distribution<std::size_t> pick(0, active.size() - 1);
    const std::size_t i = pick(rng);
    const int a = active[i];
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    std::uniform_int_distribution<std::size_t> pick2(0, active.size() - 1);
    const std::size_t j = pick2(rng);
    const int b = active[j];
    active[j] = join(a, b);
  }
  if (outgroup) {
    const int ingroup = active[0];
    now *= 1.5;
    join(ingroup, 0);
    tree.SetIsOutgroupMember(0, true);
  }
  if (se)
    for (int i = 0; i < 2 * n - 2; ++i) tree.SetSE(i, 0.1 * tree.BLen(i));
  return tree;
}

}  // namespace orva::testing
