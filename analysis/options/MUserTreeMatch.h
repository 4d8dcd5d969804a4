#pragma once
// A user tree fitted to the taxa of an analysis without a window: the leaves of the file's first
// tree matched to the used taxon names by the tree input window's rule (case and every character
// other than letters and digits ignored), the leaves that are not in the data pruned (their
// branch joins the sibling's), and the tree written over the data's own spelling of the names.

#include <memory>
#include <string>

#include "core/MStringUtils.h"
#include "tree/MTreeData.h"

namespace orva {

class TTreeList;

struct TUserTreeMatch {
  bool AllMatched = false;  // every used taxon is a leaf of the tree
  TStringList Missing;      // used taxa that are not leaves, in data order
  TStringList Removed;      // leaves that are not used taxa, in tree order (pruned)
  bool Pruned = false;
  // Leaves left without a data name because pruning stops at two taxa (then there is no Tree).
  TStringList Unmatched;
  // When every leaf left has a data name: the pruned tree, its taxon names (the data's spelling)
  // and its Newick text.
  std::unique_ptr<TTreeData> Tree;
  TStringList Names;
  std::string Newick;
};

// Raises naming the file when it cannot be read or holds no valid Newick tree, and
// "Duplicate names found: " + the name when two used taxa match one leaf.
TUserTreeMatch MatchUserTree(const std::string& fileName, const TStringList& usedNames);
// The same fit of the first tree of List, which the caller imported from FileName's text without
// taxon names (as the call above imports it); FileName only names the file in messages.
TUserTreeMatch MatchUserTree(const TTreeList& list, const std::string& fileName, const TStringList& usedNames);

}  // namespace orva
