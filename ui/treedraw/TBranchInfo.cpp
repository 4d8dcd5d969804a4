/*
 * Describes the branch above the focused node, looked up in the tree again at each call; without a
 * focused node the numbers are 0.
 */
#include "ui/treedraw/TBranchInfo.h"

#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

const TNode* TBranchInfo::Focused() const { return FTree.FocusedIndex() ? FTree.Node(FTree.FocusedIndex()) : nullptr; }
int TBranchInfo::GetIndex() const { return FTree.FocusedIndex(); }

int TBranchInfo::GetAncIndex() const {
  const TNode* n = Focused();
  return n && n->Anc ? n->Anc->Index : 0;
}

int TBranchInfo::GetBranchType() const {
  const TNode* n = Focused();
  if (!n || !n->Anc) return 0;
  // Both branches at the root count as one, so either child gets the same type.
  if (!n->Anc->Anc) return n->Anc->Des1->IsOTU || n->Anc->Des2->IsOTU ? 3 : 5;
  return n->IsOTU ? 2 : 4;
}

double TBranchInfo::GetLength() const {
  const TNode* n = Focused();
  if (!n || !n->Anc) return 0;
  // Heights replace the stored length here: an ancestor at 5 and the node at 2 give 3.
  if (FTree.ForceLinearized || FTree.IsTimeTree()) return n->Anc->Height - n->Height;
  return n->BranchLength;
}

double TBranchInfo::GetTotalLength() const {
  const TNode* n = Focused();
  if (!n || !n->Anc) return 0;
  // The root of an unrooted tree only divides one branch: parts of 0.2 and 0.3 give 0.5 from
  // either child.
  if (!n->Anc->Anc && !FTree.IsRooted()) return n->Anc->Des1->BranchLength + n->Anc->Des2->BranchLength;
  return n->BranchLength;
}

double TBranchInfo::GetSE() const {
  const TNode* n = Focused();
  return n && n->Anc ? n->SE : 0;
}

double TBranchInfo::GetStats() const {
  const TNode* n = Focused();
  return n && n->Anc ? n->Stats : 0;
}

}  // namespace orva
