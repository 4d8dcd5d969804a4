#pragma once
// The node record of the tree drawing and the three of its rooting routines that the tree-data
// adapter needs. The drawing installs its routines at start-up (it may hand out records of a
// derived type carrying its own fields); the adapter reaches them only through this seam.

#include <cstdint>
#include <memory>
#include <string>

namespace orva {

struct TNode {
  virtual ~TNode() = default;
  std::int32_t Index = 0;  // 1-based node number
  TNode* Anc = nullptr;
  TNode* Des1 = nullptr;
  TNode* Des2 = nullptr;
  std::int32_t Size = 0;    // taxa below the node
  std::int32_t MinOTU = 0;  // smallest taxon number below it
  double BranchLength = 0;
  double SE = 0;
  double Stats = 0;
  double DataCoverage = 0;
  bool IsOTU = false;
  bool IsOutgroup = false;
  bool Mark = false;  // scratch mark of the outgroup search
  bool IsCompressed = false;
  bool IsHidden = false;
  bool IsGeneDuplication = false;
  bool IsSpeciation = false;
  std::string Name;
  std::string SpeciesName;
};

class ITreeNodeRouting {
 public:
  virtual ~ITreeNodeRouting() = default;
  // A record with the drawing's defaults.
  virtual std::unique_ptr<TNode> NewNode() const { return std::make_unique<TNode>(); }
  // Bottom-up from Node: size and smallest taxon number of every internal node.
  virtual void ComputeClusterSizes(TNode* node) const = 0;
  // The node on whose branch the root must go so that the marked taxa form one side of the
  // root; Root when nothing is to be done.
  virtual TNode* FindOutgroupRoot(TNode* root) const = 0;
  // Moves the root record onto the branch above Node; nothing when Node is Root.
  virtual void RerootOnBranch(TNode* root, TNode* node, bool byHeights, bool flag) const = 0;
};

// The installed routines, or null.
const ITreeNodeRouting* TreeNodeRouting();
// Installs routines (not owned); null removes them. Returns the previous ones.
const ITreeNodeRouting* SetTreeNodeRouting(const ITreeNodeRouting* routing);

}  // namespace orva
