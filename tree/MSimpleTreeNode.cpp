/*
 * Keeps trees as nodes linked by pointers, with operations to copy a whole node array and to move
 * the root onto another branch. Copying translates links through node indices, so the copy points
 * into its own array. Rerooting works in place: it reuses the root node and changes nothing but
 * ancestor and child links.
 */
#include "tree/MSimpleTreeNode.h"

#include <utility>

#include "core/EOrvaError.h"

namespace orva {

void TSimpleTreeNode::SetSpeciesName(const std::string& name) {
  FSpeciesName = name;
  for (char& c : FSpeciesName)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Setting true again keeps the list already there; setting false frees it with its contents.
void TSimpleTreeNode::SetHasPatristicDistances(bool value) {
  if (value && !FPatristicDistances)
    FPatristicDistances = std::make_unique<TPatristicDistances>();
  else if (!value)
    FPatristicDistances.reset();
}

// A list that was created but is still empty counts as having no distances.
bool TSimpleTreeNode::HasPatristicDistances() const {
  return FPatristicDistances && FPatristicDistances->Count() > 0;
}

void CopySimpleTreeNodes(TSimpleTreeNodeArray& target, const TSimpleTreeNodeArray& source) {
  if (target.size() != source.size())
    throw EOrvaError("Cannot copy " + std::to_string(source.size()) + " tree nodes into " +
                     std::to_string(target.size()) + ".");
  // A link names its node by Index; one outside the array is left unset.
  auto linked = [&](const TSimpleTreeNode* node) -> TSimpleTreeNode* {
    // The source node's Index picks the target slot, so links come out right only if Index equals
    // the node's position in its array.
    if (!node || node->Index < 0 || static_cast<std::size_t>(node->Index) >= target.size())
      return nullptr;
    return target[static_cast<std::size_t>(node->Index)].get();
  };
  for (std::size_t i = 0; i < source.size(); ++i) {
    const TSimpleTreeNode& s = *source[i];
    TSimpleTreeNode& t = *target[i];
    t.SetSpeciesName(s.SpeciesName());
    t.Depth = s.Depth;
    if (s.Ancestor) t.Ancestor = linked(s.Ancestor);
    if (!s.IsOTU) {
      t.Des1 = linked(s.Des1);
      t.Des2 = linked(s.Des2);
    }
    t.Index = s.Index;
    t.AuxIndex = s.AuxIndex;
    t.IsGeneDuplication = s.IsGeneDuplication;
    t.IsSpeciation = s.IsSpeciation;
    t.IsOTU = s.IsOTU;
    t.AuxFlag = s.AuxFlag;
    t.Name = s.Name;
    t.AuxList = s.AuxList;
    t.AuxNumber = s.AuxNumber;
    t.AuxTexts = s.AuxTexts;
    t.AuxValue = s.AuxValue;
    if (s.PatristicDistances()) {
      t.SetHasPatristicDistances(true);
      t.PatristicDistances()->Assign(*s.PatristicDistances());
    }
  }
}

namespace {
// A child that is not Des1 is taken to be Des2, so oldChild must really be a child of parent.
void ReplaceChild(TSimpleTreeNode* parent, TSimpleTreeNode* oldChild, TSimpleTreeNode* newChild) {
  if (parent->Des1 == oldChild)
    parent->Des1 = newChild;
  else
    parent->Des2 = newChild;
}
}  // namespace

void RerootSimpleTree(TSimpleTreeNode*& Root, TSimpleTreeNode*& Node) {
  // A child of the root already has the root on its branch, so there is nothing to move.
  if (!Root || !Node || Node == Root || Node->Ancestor == Root || !Node->Ancestor) return;
  // Climbs to q, the root's child on the path to Node.
  TSimpleTreeNode* q = Node;
  while (q->Ancestor != Root) q = q->Ancestor;
  const bool side1 = q == Root->Des1;
  // The path runs through the second child on side 1 and through the first on side 2, so the
  // children keep their order when the root is placed.
  for (TSimpleTreeNode* x = Node; x != Root; x = x->Ancestor) {
    TSimpleTreeNode* a = x->Ancestor;
    if ((side1 && a->Des1 == x) || (!side1 && a->Des2 == x)) std::swap(a->Des1, a->Des2);
  }
  TSimpleTreeNode* s = Root->Des1 == q ? Root->Des2 : Root->Des1;
  TSimpleTreeNode* p = Node->Ancestor;
  TSimpleTreeNode* prev = Node;
  for (TSimpleTreeNode* cur = p; cur != Root;) {
    // The old ancestor must be read before the link is turned round, or the way up would be lost.
    TSimpleTreeNode* next = cur->Ancestor;
    ReplaceChild(cur, prev, next);
    cur->Ancestor = prev;
    prev = cur;
    cur = next;
  }
  s->Ancestor = q;
  // The loop left Root as a child of q; the root's other child s takes that place, closing the gap
  // the root leaves.
  ReplaceChild(q, Root, s);
  Node->Ancestor = Root;
  p->Ancestor = Root;
  // With Root(q, s), q(p, x) and p(Node, y), the result is Root(Node, p), p(y, q) and q(x, s), so
  // the tips still read Node, y, x, s.
  Root->Des1 = side1 ? Node : p;
  Root->Des2 = side1 ? p : Node;
}

}  // namespace orva
