// Subtree attributes kept per tree index, and taxon groups.
#include <algorithm>

#include "core/MTextCompare.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

// An index out of range and a tree that has no list yet both count as 0 entries.
int TTreeBox::TreeAttribCount(int treeIndex) const {
  if (treeIndex < 0 || treeIndex >= static_cast<int>(FTreeAttribLists.size())) return 0;
  const auto& list = FTreeAttribLists[static_cast<std::size_t>(treeIndex)];
  return list ? list->Count() : 0;
}

// An entry is a node's own only where its index differs from the parent's; an equal index is
// inherited. Under a parent at 3, a child at 3 gives 0 and a child at 5 gives 5. The root, the
// default index 0 and negative group codes give 0 as well.
int TTreeBox::OwnEntryOf(const TNode* node) const {
  if (!node || !node->Anc) return 0;
  return node->AttribIndex > 0 && node->AttribIndex != node->Anc->AttribIndex ? node->AttribIndex : 0;
}

// The results are positions in AttribList, so they go stale once an entry is deleted or the list
// is reloaded.
std::vector<int> TTreeBox::EntriesBelow(const TNode* node) const {
  std::vector<int> entries;
  if (!node || node->IsOTU) return entries;
  for (TNode* v : NodesPostOrder(const_cast<TNode*>(node))) {
    if (v == node) continue;
    if (const int e = OwnEntryOf(v)) entries.push_back(e);
  }
  return entries;
}

void TTreeBox::LoadTreeAttribList() {
  // Slot 0 holds the default style and survives; item i of the tree's list lands in slot i + 1.
  AttribList.resize(1);
  if (FTreeIndex < 0 || FTreeIndex >= static_cast<int>(FTreeAttribLists.size())) return;
  if (const auto& list = FTreeAttribLists[static_cast<std::size_t>(FTreeIndex)])
    for (int i = 0; i < list->Count(); ++i) AttribList.push_back(list->Items(i));
}

// Slot 0 cannot be deleted. Erasing moves the later entries down by one, so the AttribIndex values
// in the nodes are out of step until the caller runs AssignNodeAttributes.
void TTreeBox::DeleteTreeAttrib(int index) {
  if (index <= 0 || index >= static_cast<int>(AttribList.size())) return;
  TNodeAttrib* a = AttribList[static_cast<std::size_t>(index)];
  AttribList.erase(AttribList.begin() + index);
  FreeSubtreeAttrib(a);
}

// Fills attrib in every case. The result is true for the root and for an index that differs from
// the parent's, false for a group style, an inherited style or a missing node.
bool TTreeBox::GetSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex) const {
  const TNode* n = Node(nodeIndex);
  if (!n || n == FRoot) {
    attrib.Assign(*AttribList[0]);
    return n != nullptr;
  }
  const int i = n->AttribIndex;
  // Negative indices count the groups from -1 down: -1 is group 0, -3 is group 2.
  if (i < 0 && -i - 1 < GroupAttrib.Count())
    attrib.Assign(*GroupAttrib.Items(-i - 1));
  else if (i >= 0 && i < static_cast<int>(AttribList.size()))
    attrib.Assign(*AttribList[static_cast<std::size_t>(i)]);
  else
    attrib.Assign(*AttribList[0]);
  return i >= 0 && i != n->Anc->AttribIndex;
}

void TTreeBox::SetSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex) {
  if (!StoreSubtreeAttrib(attrib, nodeIndex)) return;
  LoadTreeAttribList();
  AssignNodeAttributes();
}

void TTreeBox::SetTaxaAttribs(std::vector<std::pair<int, TNodeAttrib>>& entries) {
  bool stored = false;
  // The store call stands before the || so that it still runs for each valid taxon once stored is
  // true. Reloading waits until the last entry is in.
  for (auto& [index, attrib] : entries)
    if (index >= 1 && index <= FNoOfOTUs) stored = StoreSubtreeAttrib(attrib, index) || stored;
  if (!stored) return;
  LoadTreeAttribList();
  AssignNodeAttributes();
}

// Writes the style but leaves the nodes as they are; the caller must reload the list and reassign
// the indices afterwards. It also sets NodeIndex in the caller's attrib.
bool TTreeBox::StoreSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex) {
  if (nodeIndex < 0 || nodeIndex > GetNoOfNodes()) return false;
  TNode* n = Node(nodeIndex);
  if (nodeIndex == 0 || n == FRoot) {
    AttribList[0]->Assign(attrib);
  } else {
    TNodeAttrib* target = nullptr;
    // A group style or an inherited entry must not be overwritten here, since that would restyle
    // every other node that shares it.
    if (n->AttribIndex < 0 || n->AttribIndex == n->Anc->AttribIndex || n->AttribIndex >= static_cast<int>(AttribList.size()))
      target = NewSubtreeAttrib();
    else
      target = AttribList[static_cast<std::size_t>(n->AttribIndex)];
    attrib.NodeIndex = nodeIndex;
    target->Assign(attrib);
    if (!n->IsOTU)
      for (int e : EntriesBelow(n)) {
        // Entries deeper in the subtree take over these four flags and keep the rest of their
        // style.
        TNodeAttrib* below = AttribList[static_cast<std::size_t>(e)];
        below->ShowTaxonName = attrib.ShowTaxonName;
        below->ShowSpeciesName = attrib.ShowSpeciesName;
        below->ShowTaxonMarker = attrib.ShowTaxonMarker;
        below->OverwriteDownstream = attrib.OverwriteDownstream;
      }
  }
  return true;
}

void TTreeBox::ClearSubtreeAttrib(int nodeIndex, bool recursive) {
  TNode* n = Node(nodeIndex);
  if (!n) return;
  if (recursive) {
    // Pointers are collected because indices shift with each deletion: with entries 2 and 4
    // doomed, the second sits at 3 once the first is gone.
    std::vector<TNodeAttrib*> doomed;
    for (int e : EntriesBelow(n)) doomed.push_back(AttribList[static_cast<std::size_t>(e)]);
    for (TNodeAttrib* a : doomed) {
      const auto it = std::find(AttribList.begin(), AttribList.end(), a);
      if (it != AttribList.end()) DeleteTreeAttrib(static_cast<int>(it - AttribList.begin()));
      AssignNodeAttributes();
    }
  }
  // The root has no entry of its own, so clearing it leaves the default style in slot 0.
  if (n != FRoot) {
    if (const int e = OwnEntryOf(n)) {
      DeleteTreeAttrib(e);
      n->IsCompressed = false;
      AssignNodeAttributes();
    }
  }
}

void TTreeBox::ClearAllSubtreeAttrib() {
  if (FRoot) ClearSubtreeAttrib(FRoot->Index, true);
}

void TTreeBox::OverwriteAttribDownstream(int nodeIndex) {
  TNode* n = Node(nodeIndex);
  if (!n || n->IsOTU) return;
  TNodeAttrib style;
  // The style may come from a group, an ancestor or the default; the result that tells these apart
  // is not needed here.
  GetSubtreeAttrib(style, nodeIndex);
  for (int e : EntriesBelow(n)) AttribList[static_cast<std::size_t>(e)]->AssignGraphics(style);
  LoadTreeAttribList();
  AssignNodeAttributes();
}

void TTreeBox::SetTaxonMarkerOfSubtree(int nodeIndex, const TNodeMarker& marker) {
  TNode* n = Node(nodeIndex);
  if (!n) return;
  // The marker's shape decides only when the node has no usable list entry, as with a group style;
  // otherwise the entry's present setting is kept and spread.
  bool flag = marker.Shape != 0;
  if (n->AttribIndex >= 0 && n->AttribIndex < static_cast<int>(AttribList.size()))
    flag = AttribList[static_cast<std::size_t>(n->AttribIndex)]->ShowTaxonMarker;
  for (TNode* v : NodesPreOrder(n)) {
    if (v != FRoot && v->AttribIndex > 0 && v->AttribIndex < static_cast<int>(AttribList.size()))
      AttribList[static_cast<std::size_t>(v->AttribIndex)]->ShowTaxonMarker = flag;
    if (v->IsOTU) v->Marker = marker;
  }
}

void TTreeBox::SetShowOTUMarker(bool value) {
  TTreeCustomControl::SetShowOTUMarker(value);
  if (FTreeIndex >= 0 && FTreeIndex < static_cast<int>(FTreeAttribLists.size()))
    if (const auto& list = FTreeAttribLists[static_cast<std::size_t>(FTreeIndex)])
      for (int i = 0; i < list->Count(); ++i) list->Items(i)->ShowTaxonMarker = value;
}

void TTreeBox::MakeRootOnBranch(TNode* node, bool useHeights) {
  if (!node || !FRoot) return;
  // The nodes between the branch and the root change direction when the tree is rerooted, so their
  // subtree styles and names no longer fit. They must be collected while the old Anc links still
  // stand.
  std::vector<int> entries;
  for (TNode* v = node->Anc; v && v != FRoot; v = v->Anc)
    if (const int e = OwnEntryOf(v)) {
      entries.push_back(e);
      v->Name.clear();
    }
  // Deleting from the highest index down keeps the remaining ones valid: 5 goes before 2.
  std::sort(entries.rbegin(), entries.rend());
  for (int e : entries) DeleteTreeAttrib(e);
  if (!entries.empty()) AssignNodeAttributes();
  TTreeCustomControl::MakeRootOnBranch(node, useHeights);
}

void TTreeBox::SetGroupInfo(const std::vector<std::string>& pairs) {
  // An empty list leaves the existing groups untouched.
  if (pairs.empty()) return;
  GroupAttrib.Clear();
  for (TNode& v : FNodes) v.GroupIndex = -1;
  for (const std::string& line : pairs) {
    // The first '=' splits the line, so a group name may contain '=' but a taxon name may not.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string taxon = line.substr(0, eq);
    const std::string group = line.substr(eq + 1);
    if (group.empty()) continue;
    for (int i = 0; i < FNoOfOTUs; ++i) {
      TNode& v = FNodes[static_cast<std::size_t>(i)];
      // Matching uses the name as loaded, so a taxon renamed in the display is still found.
      if (v.LoadedName != taxon) continue;
      if (SameText(group, "outgroup")) v.IsOutgroup = true;
      int g = GroupAttrib.IndexOfName(group);
      // A group is created at its first mention, styled like the default. Lines a=X, b=Y, c=X give
      // the groups 0, 1 and 0.
      if (g < 0) {
        auto a = std::make_unique<TNodeAttrib>();
        a->Assign(*AttribList[0]);
        a->Name = group;
        a->Caption = group;
        GroupAttrib.Add(std::move(a));
        g = GroupAttrib.Count() - 1;
      }
      v.GroupIndex = g;
      break;
    }
  }
  AssignNodeAttributes();
}

// An unknown group leaves attrib as the caller passed it.
void TTreeBox::GetGroupAttrib(TNodeAttrib& attrib, const std::string& groupName) const {
  const int g = GroupAttrib.IndexOfName(groupName);
  if (g >= 0) attrib.Assign(*GroupAttrib.Items(g));
}

void TTreeBox::SetGroupAttrib(const TNodeAttrib& attrib, const std::string& groupName) {
  const int g = GroupAttrib.IndexOfName(groupName);
  if (g < 0) return;
  GroupAttrib.Items(g)->Assign(attrib);  // Assign keeps the entry's group name
  AssignNodeAttributes();
}

void TTreeBox::SetTaxonMarkerOfGroup(const std::string& groupName, const TNodeMarker& marker) {
  const int g = GroupAttrib.IndexOfName(groupName);
  if (g < 0) return;
  for (int i = 0; i < FNoOfOTUs; ++i)
    if (FNodes[static_cast<std::size_t>(i)].GroupIndex == g) FNodes[static_cast<std::size_t>(i)].Marker = marker;
}

void TTreeBox::ClearOutgroupMarks() {
  for (int i = 0; i < FNoOfOTUs; ++i) {
    FNodes[static_cast<std::size_t>(i)].IsOutgroup = false;
    FNodes[static_cast<std::size_t>(i)].InOutgroupCluster = false;
  }
}

void TTreeBox::SetOutgroupCluster(TColor color, int nodeIndex) {
  TNode* n = Node(nodeIndex);
  if (!n || !FRoot) return;
  ClearOutgroupMarks();
  for (TNode* v : NodesPreOrder(n)) {
    v->IsOutgroup = true;
    if (v->IsOTU) v->InOutgroupCluster = true;
  }
  SetOutgroupAttrib(FRoot, IsOutgroupInFirstSubtree(), color);
}

void TTreeBox::SetOutgroupAttrib(TNode* root, bool firstSide, TColor color) {
  if (!root || root->IsOTU) return;
  TNodeAttrib a;
  a.SetLineColor(color);
  a.CaptionFont.Color = color;
  a.Caption = "outgroup";
  a.SetBracketColor(color);
  a.OverwriteDownstream = true;
  TFont names = FOTUFont;
  names.Color = color;
  a.SetFont(names);
  TNode* side = firstSide ? root->Des1 : root->Des2;
  TNode* other = firstSide ? root->Des2 : root->Des1;
  // The other side loses its entries first, so an outgroup colouring left there by an earlier call
  // disappears.
  ClearSubtreeAttrib(other->Index, true);
  SetSubtreeAttrib(a, side->Index);
}

}  // namespace orva
