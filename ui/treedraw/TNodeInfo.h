#pragma once
// Read-only view of the focused node of a tree control.

namespace orva {

class TTreeCustomControl;
struct TNode;

class TNodeInfo {
 public:
  explicit TNodeInfo(const TTreeCustomControl& tree) : FTree(tree) {}
  int GetIndex() const;
  bool IsOTU() const;
  bool IsGeneDuplication() const;
  bool IsSpeciation() const;
  int GetDes1Index() const;
  int GetDes2Index() const;
  double GetHeight() const;
  double GetDataCoverage() const;
  // 0 nothing focused, 6 root, 4 compressed, 5 hidden, 3 any other node.
  int GetNodeType() const;
  bool ContainsOutgroup() const;

 private:
  const TNode* Focused() const;
  const TTreeCustomControl& FTree;
};

}  // namespace orva
