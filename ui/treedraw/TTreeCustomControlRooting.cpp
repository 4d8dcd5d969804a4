// Swapping, flipping and moving the root of the control's tree.
#include <cmath>

#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

// Exchanges the two children of the focused inner node and leaves the order further down alone,
// whereas FlipCluster hands the whole subtree to MirrorSubtree.
void TTreeCustomControl::SwapBranches() {
  if (!FNodeFocused && !FBranchFocused) return;
  TNode* n = Node(FFocusedIndex);
  if (!n || n->IsOTU) return;
  SwapNodePointers(n->Des1, n->Des2);
  RefreshTree();
}

void TTreeCustomControl::FlipCluster() {
  if (!FNodeFocused && !FBranchFocused) return;
  // Indexes 1 to FNoOfOTUs are taxa, which have no children to mirror.
  if (FFocusedIndex <= FNoOfOTUs) return;
  MirrorSubtree(Node(FFocusedIndex));
  RefreshTree();
}

void TTreeCustomControl::MakeRootOnBranch(TNode* node, bool useHeights) { RerootOnBranch(FRoot, node, useHeights); }

// Re-rooting moves any root but a timetree's, whose times fix it: a tree read with a root keeps
// it through set-up and tree switches, and only until the user moves it.
bool TTreeCustomControl::CanReroot() const { return FRoot && !FIsTimeTree; }

void TTreeCustomControl::MakeRootOnFocusedBranch() {
  if (!FNodeFocused && !FBranchFocused) return;
  TNode* f = Node(FFocusedIndex);
  if (!f || f == FRoot || !CanReroot()) return;
  // The two branches at the root form one edge of the unrooted tree, so the root slides along it:
  // what the focused branch loses, its sibling gains. With lengths 6 and 4, the root at X 100, the
  // node at 160 and the click at 120, d is 20 * 6 / 60 = 2, giving 4 and 6.
  if (f->Anc == FRoot) {
    double d = 0;
    if (FTreeStyle == tsRadiation) {
      const double full = std::hypot(f->X - FRoot->X, f->Y - FRoot->Y);
      if (full == 0) return;
      d = std::hypot(FFocusPoint.x() - FRoot->X, FFocusPoint.y() - FRoot->Y) * f->BranchLength / full;
    } else {
      if (f->X == FRoot->X) return;
      d = static_cast<double>(FFocusPoint.x() - FRoot->X) * f->BranchLength / (f->X - FRoot->X);
    }
    // A point beyond either end of the branch never makes a length negative.
    d = std::clamp(d, 0.0, std::max(0.0, f->BranchLength));
    TNode* s = SiblingOf(f);
    s->BranchLength += d;
    s->DownHeight += d;
    f->BranchLength -= d;
    f->DownHeight -= d;
  } else {
    MakeRootOnBranch(f, false);
    ComputeClusterSizes(FRoot);
    ComputeVertExtents(FRoot);
  }
  ComputeNodeHeights();
  AssignNodeAttributes();
  ClearFocus();
  FocusOnRoot();
}

void TTreeCustomControl::MakeRootOnMidPoint() {
  if (!CanReroot() || !isBranchLength()) return;
  ClearFocus();
  MakeRootOnBranch(Node(FindMidpointNode()), true);
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  ComputeNodeHeights();
  AssignNodeAttributes();
}

void TTreeCustomControl::MakeRootByOutgroup(bool checkSides) {
  if (!CanReroot() || !HasOutgroup()) return;
  for (int i = 0; i < FNoOfOTUs; ++i) FNodes[static_cast<std::size_t>(i)].Mark = FNodes[static_cast<std::size_t>(i)].IsOutgroup;
  TNode* n = FindOutgroupRoot(FRoot);
  // The root already stands where the outgroup wants it.
  if (n == FRoot) return;
  MakeRootOnBranch(n, true);
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  // Puts the marked side second under the root.
  if (FRoot->Des1->Mark) MirrorSubtree(FRoot);
  if (checkSides) MirrorWhenOutgroupFirst();
  ComputeNodeHeights();
}

// Looks for a branch at least as long as the difference between its two heights, from the highest
// index down. Length 5 with heights 9 and 6 fits, as 5 - 3 is not negative; heights 12 and 6 do
// not. If none fits, the root's first child is returned, and 0 without a tree.
int TTreeCustomControl::FindMidpointNode() const {
  if (!FRoot) return 0;
  for (int i = GetNoOfNodes(); i >= 1; --i) {
    const TNode* n = Node(i);
    if (n == FRoot) continue;
    if (n->BranchLength - std::fabs(n->UpHeight - n->DownHeight) >= 0) return i;
  }
  return FRoot->Des1->Index;
}

// Answers where the outgroup would put the root without moving it, but overwrites the Mark flags
// of the taxa on the way.
int TTreeCustomControl::GetOutgroupRootIndex() {
  if (!FRoot) return 0;
  if (!HasOutgroup()) return FRoot->Index;
  for (int i = 0; i < FNoOfOTUs; ++i) FNodes[static_cast<std::size_t>(i)].Mark = FNodes[static_cast<std::size_t>(i)].IsOutgroup;
  return FindOutgroupRoot(FRoot)->Index;
}

// Climbs to the child of the root above the node. The loop has no test for a null Anc, so the node
// must be linked to FRoot.
bool TTreeCustomControl::IsInSecondRootSubtree(int index) const {
  const TNode* n = Node(index);
  if (!n || n == FRoot) return false;
  while (n->Anc != FRoot) n = n->Anc;
  return n == FRoot->Des2;
}

void TTreeCustomControl::MirrorWhenOutgroupFirst() {
  if (FRoot && !FRoot->IsOTU && IsOutgroupInFirstSubtree()) MirrorSubtree(FRoot);
}

}  // namespace orva
