#pragma once
// The one Newick writer: a tree walked without recursion, so depth costs no stack, with the texts
// around its names (lengths, supports, labels) chosen by the caller. The tree list's Newick output
// and the runner's trees are both written here.

#include <functional>
#include <string>
#include <vector>

#include "tree/MTreeData.h"

namespace orva {

struct TNewickStyle {
  // Rooted: the root's two branches written as two. Unrooted: as one, with the sum of their
  // lengths, so that the root becomes a node of three branches.
  bool Rooted = true;
  // A branch length as written after its colon; none: no lengths.
  std::function<std::string(double)> Length;
  // What follows the closing parenthesis of an internal node (0-based over all nodes) before its
  // length: label, event tag, support. Joined: the node carries the joined branch of an unrooted
  // root. None: nothing.
  std::function<std::string(int node, bool joined)> NodeText;
  // Whether an internal node is written as a group of its own; none: every node. A node not kept
  // has its children written in its place (a collapsed branch).
  std::function<bool(int node)> Kept;
  // What follows the root's closing parenthesis.
  std::string RootText;
};

// The tree as one Newick line ending in ';'; names are the taxa's names as they stand (quoted or
// not as TTreeList::GetNewickName decides), a missing one empty. Throws EOrvaError on a tree
// whose nodes do not form one binary tree (no root, a missing node, a cycle, a node named twice).
std::string WriteNewick(const TTreeData& tree, const std::vector<std::string>& names, const TNewickStyle& style);

}  // namespace orva
