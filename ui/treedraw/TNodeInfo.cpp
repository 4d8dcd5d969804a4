/*
 * Answers questions about the focused node by looking it up in the tree control on every call, so
 * nothing is cached and the answers follow the focus. Index 0 means that no node is focused, and
 * the answers then fall back to false or 0.
 */
#include "ui/treedraw/TNodeInfo.h"

#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

const TNode* TNodeInfo::Focused() const { return FTree.FocusedIndex() ? FTree.Node(FTree.FocusedIndex()) : nullptr; }
int TNodeInfo::GetIndex() const { return FTree.FocusedIndex(); }
bool TNodeInfo::IsOTU() const { return Focused() && Focused()->IsOTU; }
bool TNodeInfo::IsGeneDuplication() const { return Focused() && Focused()->IsGeneDuplication; }
bool TNodeInfo::IsSpeciation() const { return Focused() && Focused()->IsSpeciation; }
int TNodeInfo::GetDes1Index() const { return Focused() && !Focused()->IsOTU ? Focused()->Des1->Index : 0; }
int TNodeInfo::GetDes2Index() const { return Focused() && !Focused()->IsOTU ? Focused()->Des2->Index : 0; }
double TNodeInfo::GetHeight() const { return Focused() ? Focused()->Height : 0; }
double TNodeInfo::GetDataCoverage() const { return Focused() ? Focused()->DataCoverage : 0; }

int TNodeInfo::GetNodeType() const {
  const TNode* n = Focused();
  if (!n) return 0;
  // The order of the tests decides: a root that is also compressed gives 6, and a compressed node
  // that is also hidden gives 4.
  if (!n->Anc) return 6;
  if (n->IsCompressed) return 4;
  if (n->IsHidden) return 5;
  return 3;
}

bool TNodeInfo::ContainsOutgroup() const {
  const TNode* n = Focused();
  if (!n) return false;
  if (n->IsOutgroup) return true;
  // An inner node without the flag still counts when a leaf below it is in the outgroup.
  for (const TNode* v : NodesPreOrder(const_cast<TNode*>(n)))
    if (v->IsOTU && v->IsOutgroup) return true;
  return false;
}

}  // namespace orva
