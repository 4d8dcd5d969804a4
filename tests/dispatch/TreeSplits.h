#pragma once
// A tree as its unrooted splits with their branch lengths, to compare trees whatever their root
// and node order: each split is the side without the first taxon, as '0'/'1' over the taxa; the
// two branches at the root make one split, their lengths summed.

#include <map>
#include <string>
#include <vector>

#include "tree/MTreeData.h"

namespace orva::testing {

inline std::map<std::string, double> SplitLengths(const TTreeData& Tree) {
  const int n = Tree.NoOfOTUs();
  const int root = n + Tree.GetRootIndex();  // GetRootIndex counts the internal nodes from 0
  std::vector<std::string> below(static_cast<std::size_t>(2 * n - 1), std::string(static_cast<std::size_t>(n), '0'));
  for (int i = 0; i < n; ++i) below[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = '1';
  // Down from the root, each node filled once both children are.
  std::vector<std::pair<int, bool>> stack{{root, false}};
  while (!stack.empty()) {
    auto [node, done] = stack.back();
    stack.pop_back();
    if (node < n) continue;
    const TInternalNode& d = Tree.NodeArray()[static_cast<std::size_t>(node - n)];
    if (!done) {
      stack.push_back({node, true});
      stack.push_back({d.des1, false});
      stack.push_back({d.des2, false});
      continue;
    }
    std::string& s = below[static_cast<std::size_t>(node)];
    for (int i = 0; i < n; ++i)
      if (below[static_cast<std::size_t>(d.des1)][static_cast<std::size_t>(i)] == '1' ||
          below[static_cast<std::size_t>(d.des2)][static_cast<std::size_t>(i)] == '1')
        s[static_cast<std::size_t>(i)] = '1';
  }
  std::map<std::string, double> splits;
  for (int v = 0; v < 2 * n - 1; ++v) {
    if (v == root) continue;
    std::string s = below[static_cast<std::size_t>(v)];
    if (s[0] == '1')
      for (char& c : s) c = c == '1' ? '0' : '1';
    splits[s] += Tree.isBLen() ? Tree.BLen(v) : 0.0;
  }
  return splits;
}

}  // namespace orva::testing
