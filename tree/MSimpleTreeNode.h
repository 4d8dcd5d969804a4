#pragma once
// A tree node as a linked object, for the algorithms that walk a tree by its links rather than
// by the flat arrays of TTreeData. A tree is an array of nodes, taxa first, pointing at each
// other; the array owns its nodes.

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tree/MPatristicDist.h"

namespace orva {

class TSimpleTreeNode {
 public:
  TSimpleTreeNode() = default;
  virtual ~TSimpleTreeNode() = default;
  TSimpleTreeNode(const TSimpleTreeNode&) = delete;
  TSimpleTreeNode& operator=(const TSimpleTreeNode&) = delete;

  const std::string& SpeciesName() const { return FSpeciesName; }
  // Stored in lower case.
  void SetSpeciesName(const std::string& name);

  int Depth = -1;
  TSimpleTreeNode* Ancestor = nullptr;
  TSimpleTreeNode* Des1 = nullptr;
  TSimpleTreeNode* Des2 = nullptr;
  int Index = -1;
  int AuxIndex = -1;
  bool IsGeneDuplication = false;
  bool IsSpeciation = false;
  bool IsOTU = false;
  bool IsOutgroup = false;
  bool AuxFlag = false;
  std::string Name;
  std::string AuxText;
  std::set<std::string> AuxList;  // sorted, case-sensitive
  int AuxNumber = -1;
  std::array<std::string, 7> AuxTexts;
  double DataCoverage = 0;
  double SE = 0;
  double BLen = 0;
  double AuxValue = 0;

  TPatristicDistances* PatristicDistances() const { return FPatristicDistances.get(); }
  void SetHasPatristicDistances(bool value);
  bool HasPatristicDistances() const;

 private:
  std::string FSpeciesName;
  std::unique_ptr<TPatristicDistances> FPatristicDistances;
};

using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;

// Copies Source into Target, which already holds as many nodes; links are re-pointed into
// Target by index. IsOutgroup, AuxText, DataCoverage, SE and BLen keep Target's values.
void CopySimpleTreeNodes(TSimpleTreeNodeArray& target, const TSimpleTreeNodeArray& source);

// Moves the root onto the branch above Node, keeping the unrooted tree, every node object and its
// index: the path from Node's parent up to the root's child is reversed and the root's two old
// branches become one. Nothing when Node is the root or a child of the root. No lengths change.
void RerootSimpleTree(TSimpleTreeNode*& Root, TSimpleTreeNode*& Node);

}  // namespace orva
