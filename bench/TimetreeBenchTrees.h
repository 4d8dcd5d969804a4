#pragma once
// The trees of the timetree benchmarks.

#include <random>
#include <vector>

#include "tree/MTreeData.h"

namespace orva {

// A tree of N taxa with random lengths: the ingroup (taxa 1..N-1) balanced or as a caterpillar,
// taxon 0 the outgroup joined at the root, which is the last node.
inline TTreeData MakeTree(int n, bool caterpillar, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> len(0.01, 0.2);
  TTreeData tree(n, true, true, false);
  int next = n;
  const auto join = [&](int a, int b) {
    tree.NodeArray()[static_cast<std::size_t>(next - n)] = {a, b};
    for (const int c : {a, b}) {
      tree.SetBLen(c, len(rng));
      tree.SetSE(c, 0.1 * tree.BLen(c));
    }
    return next++;
  };
  std::vector<int> level;
  for (int i = 1; i < n; ++i) level.push_back(i);
  if (caterpillar) {
    int below = level[0];
    for (std::size_t i = 1; i < level.size(); ++i) below = join(below, level[i]);
    level = {below};
  }
  while (level.size() > 1) {
    std::vector<int> up;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) up.push_back(join(level[i], level[i + 1]));
    if (level.size() % 2 == 1) up.push_back(level.back());
    level = up;
  }
  join(level[0], 0);
  tree.SetIsOutgroupMember(0, true);
  return tree;
}

}  // namespace orva
