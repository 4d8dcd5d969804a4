#pragma once
// A tree as a table of its internal nodes: "AncId, Desc1, Desc2, Branch Length 1, Branch Length 2",
// children before parents (the first child's subtree, then the second's, then the node), internal
// children by their index right-aligned in 5 characters, taxa by name, lengths with 10 decimals.
// Node numbers are 1-based: taxa 1..N, internal nodes N+1..2N-1.

#include <functional>
#include <string>
#include <vector>

namespace orva {

class TTreeData;

inline constexpr const char* kTreeTableHeader = "AncId, Desc1, Desc2, Branch Length 1, Branch Length 2";

struct TTreeTableAccess {
  int NoOfOtus = 0;
  int Root = 0;
  // The two children of an internal node; the name of a taxon; the length of the branch above a node.
  std::function<void(int node, int& des1, int& des2)> Children;
  std::function<std::string(int node)> Name;
  std::function<double(int node)> BranchLength;
};

// The header and one line per internal node. OnVisit, when set, is told each branch as the walk
// reaches it (the tree box follows it with its focus).
std::vector<std::string> BuildTreeTable(const TTreeTableAccess& tree, const std::function<void(int node)>& onVisit = {});

// The table of a tree record (root 2N-1) with its taxon names.
std::vector<std::string> BuildTreeTable(const TTreeData& tree, const std::vector<std::string>& names);

}  // namespace orva
