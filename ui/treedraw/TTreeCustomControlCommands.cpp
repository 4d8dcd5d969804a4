// Compressing, highlighting, scale captions, ordering and lookups of the control's tree.
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

// Changes flags and settings of the loaded tree and answers lookups by node index. Indices count
// from 1, and the first FNoOfOTUs entries of FNodes are the tips, so tip i sits at position i - 1;
// a lookup that finds nothing answers -1. Compressing flags one node and hides what lies below it,
// expanding clears both flags again, and the drawing later reads them together with the highlight
// and scale values.
double ReadReal(const std::string& text) {
  double v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  const auto [end, ec] = std::from_chars(b, e, v);
  // from_chars stops at the first character it cannot use, so end != e rejects trailing text:
  // "0.05" gives 0.05, while "0.05 x", " 1" and "+1" throw.
  if (ec != std::errc() || end != e || text.empty()) throw EOrvaError("'" + text + "' is not a valid floating point value");
  return v;
}

}  // namespace

// The node itself stays visible and stands for its subtree. The root, a hidden node and one
// already compressed are left alone; a tip takes the flag but has nothing to hide.
void TTreeCustomControl::CompressSubtree(int index) {
  TNode* n = Node(index);
  if (!n || n == FRoot || n->IsHidden || n->IsCompressed) return;
  n->IsCompressed = true;
  if (!n->IsOTU) {
    HideSubtree(n->Des1);
    HideSubtree(n->Des2);
  }
}

void TTreeCustomControl::HideSubtree(TNode* node) {
  for (TNode* v : NodesPreOrder(node)) v->IsHidden = true;
}

void TTreeCustomControl::ExpandSubtree(int index) {
  TNode* n = index < 1 ? FRoot : Node(index);
  if (!n || (index >= 1 && index <= FNoOfOTUs)) return;
  // This must come before the unhiding, because UnhideSubtree does not descend below a node that
  // is still compressed.
  for (TNode* v : NodesPreOrder(n)) v->IsCompressed = false;
  if (!n->IsOTU) {
    UnhideSubtree(n->Des1);
    UnhideSubtree(n->Des2);
  }
}

void TTreeCustomControl::UnhideSubtree(TNode* node) {
  std::vector<TNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    TNode* v = stack.back();
    stack.pop_back();
    v->IsHidden = false;
    if (v->IsOTU || v->IsCompressed) continue;
    stack.push_back(v->Des2);
    stack.push_back(v->Des1);
  }
}

void TTreeCustomControl::SetOTUHighlight(int index, bool on, TColor color) {
  if (index < 1 || index > FNoOfOTUs) return;
  TNode& n = FNodes[static_cast<std::size_t>(index - 1)];
  n.IsHighlighted = on;
  if (on) n.HighlightColor = color;
}

// Leaves HighlightColor untouched, so switching a tip off and on again brings back the colour last
// given to SetOTUHighlight.
void TTreeCustomControl::SetHighlightFlag(int index, bool on) {
  if (index < 1 || index > FNoOfOTUs) return;
  FNodes[static_cast<std::size_t>(index - 1)].IsHighlighted = on;
}

void TTreeCustomControl::SetScaleCaption(const std::string& text) {
  FScaleCaption = text;
  FScaleLength = ReadReal(text);
}

void TTreeCustomControl::SetTimeScaleCaption(const std::string& text) {
  FTimeScaleCaption = text;
  FTimeTick = ReadReal(text);
}

bool TTreeCustomControl::HasBranchLengthScale() const { return FMaxDepth > 1e-15 && !FDrawTopologyOnly; }
bool TTreeCustomControl::HasTimeScale() const { return HasBranchLengthScale() && std::fabs(FTimeTick) >= 1e-15; }
int TTreeCustomControl::GetScaleHeight() const { return std::abs(ScaleFont.Height) * 10 + 16; }

void TTreeCustomControl::ClearCalibrations() {
  FCalibratedNodes.clear();
  FShowCalibrationMarkers = false;
}

void TTreeCustomControl::ArrangeInInputOrder() { ArrangeInputOrderFrom(FRoot); }
void TTreeCustomControl::ArrangeBalanced() { ArrangeBalancedFrom(FRoot); }

bool TTreeCustomControl::IsOutgroupInFirstSubtree() const {
  if (!FRoot || FRoot->IsOTU) return false;
  for (const TNode* v : NodesPreOrder(FRoot->Des1))
    if (v->IsOTU && v->IsOutgroup) return true;
  return false;
}

// Takes ownership. Null drops the held matrix and leaves the node heights as they are; a new
// matrix recomputes them once a tree is loaded.
void TTreeCustomControl::SetDistanceMatrix(std::unique_ptr<std::vector<double>> matrix) {
  if (matrix.get() == FDistanceMatrix.get()) return;
  FDistanceMatrix = std::move(matrix);
  if (FDistanceMatrix && FTreeLoaded) ComputeNodeHeights();
}

void TTreeCustomControl::ApplyAttributesAndRefresh() {
  AssignNodeAttributes();
  RefreshTree();
}

int TTreeCustomControl::IndexOfOTUName(const std::string& text) const {
  for (int i = 0; i < FNoOfOTUs; ++i)
    if (SameText(FNodes[static_cast<std::size_t>(i)].Name, text)) return i + 1;
  return -1;
}

// Marks the ancestors of j, then climbs from i to the first marked one. Both walks start at Anc,
// so a node never counts as its own ancestor: for i equal to j the answer is the parent, and with
// the root as either argument it is -1.
int TTreeCustomControl::CommonAncestorOf(int i, int j) const {
  const TNode* a = Node(i);
  const TNode* b = Node(j);
  if (!a || !b) return -1;
  std::vector<char> aboveB(FNodes.size() + 1, 0);
  for (const TNode* v = b->Anc; v; v = v->Anc) aboveB[static_cast<std::size_t>(v->Index)] = 1;
  for (const TNode* v = a->Anc; v; v = v->Anc)
    if (aboveB[static_cast<std::size_t>(v->Index)]) return v->Index;
  return -1;
}

int TTreeCustomControl::CommonAncestorOfNames(const std::string& name1, const std::string& name2) const {
  const int i = IndexOfOTUName(name1), j = IndexOfOTUName(name2);
  if (i < 0 || j < 0) return -1;
  return CommonAncestorOf(i, j);
}

// The smallest Y wins and a tie keeps the earlier entry. Entries without a node are passed over,
// but if none has one the first entry comes back unchanged.
int TTreeCustomControl::TopmostNodeOf(const std::vector<int>& list) const {
  int best = list.empty() ? -1 : list.front();
  for (int index : list) {
    const TNode* n = Node(index);
    const TNode* b = Node(best);
    if (n && (!b || n->Y < b->Y)) best = index;
  }
  return best;
}

std::vector<std::string> TTreeCustomControl::DumpNodes() const {
  std::vector<std::string> lines;
  auto tf = [](bool v) { return std::string(v ? "True" : "False"); };
  for (const TNode& n : FNodes) {
    lines.push_back("isOtu: " + tf(n.IsOTU) + " isOutgroup: " + tf(n.IsOutgroup) + " index: " + std::to_string(n.Index) +
                    "  attr: " + std::to_string(n.AttribIndex) + "  index: " + std::to_string(n.GroupIndex) +
                    "  anc: " + std::to_string(n.Anc ? n.Anc->Index : -1) +
                    "  d1: " + std::to_string(n.IsOTU || !n.Des1 ? -1 : n.Des1->Index) +
                    "  d2: " + std::to_string(n.IsOTU || !n.Des2 ? -1 : n.Des2->Index) + "  " + n.Name);
  }
  return lines;
}

}  // namespace orva
