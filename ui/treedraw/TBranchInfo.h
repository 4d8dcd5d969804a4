#pragma once
// Read-only view of the branch above the focused node of a tree control.

namespace orva {

class TTreeCustomControl;
struct TNode;

class TBranchInfo {
 public:
  explicit TBranchInfo(const TTreeCustomControl& tree) : FTree(tree) {}
  int GetIndex() const;
  int GetAncIndex() const;
  // 0 none or root; at the root: 3 with an OTU child of the root, else 5; else 2 OTU, 4 internal.
  int GetBranchType() const;
  double GetLength() const;
  double GetTotalLength() const;
  double GetSE() const;
  double GetStats() const;

 private:
  const TNode* Focused() const;
  const TTreeCustomControl& FTree;
};

}  // namespace orva
