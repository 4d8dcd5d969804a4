#pragma once
// Conversions of a TTreeData between its flat arrays and linked nodes, with the operations its
// users need on the linked form: rooting on the outgroup (with the tree drawing's node records
// and routines), outgroup clusters, removing taxa and the sister-clade series.
// Node numbers follow TTreeData: taxa 0..N-1, internal node i of the array is node N+i.

#include <memory>
#include <string>
#include <vector>

#include "tree/MSimpleTreeNode.h"
#include "tree/TNode.h"

namespace orva {

class TTreeData;

class TFpNodeTreeDataAdapter {
 public:
  TFpNodeTreeDataAdapter() = default;
  virtual ~TFpNodeTreeDataAdapter() = default;
  TFpNodeTreeDataAdapter(const TFpNodeTreeDataAdapter&) = delete;
  TFpNodeTreeDataAdapter& operator=(const TFpNodeTreeDataAdapter&) = delete;

  void SetTreeData(const TTreeData& tree);
  void GetTreeData(TTreeData& tree) const;
  // True when the root was moved (an outgroup already forming one side keeps the root).
  bool RootOnOutgroup();

  TNode* Root() const { return FRoot; }
  int NoOfOTUs() const { return FNoOfOtus; }

 private:
  TNodeArray FNodes;  // one contiguous array; links point into it
  int FNoOfNodes = 0;
  int FNoOfOtus = 0;
  TNode* FRoot = nullptr;
  bool FIsBLen = false;
  bool FIsSE = false;
  bool FIsStats = false;
};

class TSimpleTreeDataAdapter {
 public:
  TSimpleTreeDataAdapter() = default;
  virtual ~TSimpleTreeDataAdapter() = default;

  // Raises "Invalid internal tree structure" when the nodes do not form a binary tree.
  void SetTreeData(const TTreeData& tree, bool isRooted);
  void SetTreeDataWithNames(const TTreeData& tree, bool isRooted, const std::vector<std::string>& otuNames);
  // Tree must have the adapter's number of taxa. The root is written as the last node.
  void GetTreeData(TTreeData& tree) const;
  // The nodes themselves; the adapter keeps owning them.
  TSimpleTreeNodeArray& GetNodes() { return FNodes; }
  void PropagateOutgroup();
  void MarkSmallerRootClade(TTreeData& tree);
  double GetTreeLength() const;
  void GetTaxonNames(std::vector<std::string>& names) const;
  TSimpleTreeNode* FindNodeByName(const std::string& name) const;
  // False when a name is unknown or cannot be removed; the others are removed.
  bool RemoveTaxa(const std::vector<std::string>& names);
  // The trees in which the sister clades of taxon 0 are cut off one by one (the caller owns
  // them), with their Newick texts and taxon names.
  std::vector<std::unique_ptr<TTreeData>> GetSisterCladeSeries(std::vector<std::string>& newickStrings,
                                                               std::vector<std::vector<std::string>>& nameLists);

  TSimpleTreeNode* Root() const { return FRoot; }
  int NoOfOtus() const { return FNoOfOtus; }
  int NoOfNodes() const { return FNoOfNodes; }

 private:
  void SetNoOfOtus(int n) {
    FNoOfOtus = n;
    FNoOfNodes = 2 * n - 1;
  }
  // Removes Node with its whole clade and renumbers the remaining nodes in their old order.
  void RemoveNode(TSimpleTreeNode* node);
  // Puts Node in its parent's place below the grandparent and removes the parent with the
  // remaining clade below it.
  void SkipParent(TSimpleTreeNode* node);
  std::unique_ptr<TTreeData> CurrentTree(std::string& newick, std::vector<std::string>& names) const;

  TSimpleTreeNodeArray FNodes;
  int FNoOfNodes = 0;
  int FNoOfOtus = 0;
  TSimpleTreeNode* FRoot = nullptr;
  double FTreeValue = 0;
};

}  // namespace orva
