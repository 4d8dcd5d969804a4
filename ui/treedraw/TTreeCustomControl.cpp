/*
 * Keeps the state behind a drawn tree: it sets up fonts, attribute entries and the name editor,
 * changes widths and styles within limits, answers queries by node index, exports the tree and
 * tracks the focus. Node indexes run from 1 while FNodes starts at 0, with the taxa in the first
 * FNoOfOTUs slots and the internal nodes after them. The width and style setters do not call
 * RefreshTree; AssignTreeAttrib runs several of them in a fixed order and refreshes once at the
 * end. Node and branch focus share FFocusedIndex and are told apart by two flags.
 */
#include "ui/treedraw/TTreeCustomControl.h"

#include <cstdlib>

#include <QLineEdit>

#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeData.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TBranchInfo.h"
#include "ui/treedraw/TNodeInfo.h"

namespace orva {

TTreeCustomControl::TTreeCustomControl(QWidget* parent) : TEmfScrollbox(parent) {
  FNodeInfo = std::make_unique<TNodeInfo>(*this);
  FBranchInfo = std::make_unique<TBranchInfo>(*this);
  // The viewport is the Qt parent and deletes the editor, so the raw pointer is never deleted
  // here.
  FNameEditor = new QLineEdit(viewport());
  FNameEditor->setMaxLength(200);
  FNameEditor->hide();
  SetUpNameEditor();
  FDefaultAttrib = std::make_unique<TNodeAttrib>();
  // Entry 0 of AttribList must stay the default entry. The list only borrows the pointer;
  // FDefaultAttrib owns it.
  AttribList.push_back(FDefaultAttrib.get());
  FOTUFont = FDefaultAttrib->Font;
  FOTUFont.SetHeight(13);
  // The sign of the font height is dropped; a magnitude of 13 gives rows of 78 pixels.
  FPixelsPerOTU = std::abs(FOTUFont.Height) * 6;
  BranchPen = FDefaultAttrib->LinePen;
  FBrush = FDefaultAttrib->Brush;
  CreateTreeRenderers();
  resize(105, 105);
}

TTreeCustomControl::~TTreeCustomControl() {
  // The virtual steps of a derived class are gone here; the base clears its own part.
  TTreeCustomControl::ClearTree();
  FreeTreeRenderers();
}

// Index 0 and anything past the end give null, which lets 0 stand for "no node" in the focus code.
// The cast lets const callers receive a node they can change.
TNode* TTreeCustomControl::Node(int index) const {
  if (index < 1 || index > static_cast<int>(FNodes.size())) return nullptr;
  return const_cast<TNode*>(&FNodes[static_cast<std::size_t>(index - 1)]);
}

int TTreeCustomControl::NumGeneDups() const {
  int n = 0;
  // Starts at the first internal node, so a flag on a taxon is not counted.
  for (std::size_t i = static_cast<std::size_t>(FNoOfOTUs); i < FNodes.size(); ++i) n += FNodes[i].IsGeneDuplication ? 1 : 0;
  return n;
}

int TTreeCustomControl::NumSpeciations() const {
  int n = 0;
  for (std::size_t i = static_cast<std::size_t>(FNoOfOTUs); i < FNodes.size(); ++i) n += FNodes[i].IsSpeciation ? 1 : 0;
  return n;
}

// Ignored without a loaded tree or without statistics. Condensing forces topology-only drawing;
// leaving it returns to whatever FShowTopologyOnly asks for.
void TTreeCustomControl::SetIsCondensed(bool value) {
  if (!FTreeLoaded || !isStats() || value == FIsCondensed) return;
  FIsCondensed = value;
  FDrawTopologyOnly = value ? true : FShowTopologyOnly;
}

// The comparison uses ShowTopologyOnly(), which is also true while condensed, so passing true to a
// condensed tree changes nothing. Passing false ends the condensed state as well.
void TTreeCustomControl::SetShowTopologyOnly(bool value) {
  if (value == ShowTopologyOnly()) return;
  FShowTopologyOnly = value;
  if (value) {
    FDrawTopologyOnly = true;
  } else {
    FDrawTopologyOnly = false;
    FIsCondensed = false;
  }
}

void TTreeCustomControl::SetTreeWidth(int value) {
  if (!FTreeLoaded || value == TreeWidth()) return;
  value = std::clamp(value, 80, 32767);
  // Must run before FBLenWidth changes, as it scales by new over old width: 200 pixels per unit at
  // width 400 become 400 at width 800.
  if (isBranchLength() && FBLenWidth != 0) FPixelsPerUnit = value * FPixelsPerUnit / FBLenWidth;
  // True in topology-only drawing, and also when both widths happen to be equal; both then take
  // the new value.
  if (TreeWidth() == FTopologyWidth) {
    FTopologyWidth = FBLenWidth = value;
  } else {
    // Keeps the ratio of the two widths, so it needs the old FBLenWidth. With widths 400 and 200,
    // a new width of 600 gives a topology width of 300.
    FTopologyWidth = static_cast<int>(std::lround(static_cast<double>(value) / FBLenWidth * FTopologyWidth));
    FBLenWidth = value;
  }
  if (OnTreeResize) OnTreeResize(this);
}

// Scales both widths by the same ratio as the unit. Going from 100 to 150 turns a width of 400
// into 600, while a width of 6000 would become 9000, over the limit of 8000, and the call leaves
// everything as it was.
void TTreeCustomControl::SetPixelsPerUnit(double value) {
  if (!FTreeLoaded || !isBranchLength() || FPixelsPerUnit == 0 || value == FPixelsPerUnit || value < 0) return;
  const double r = value / FPixelsPerUnit;
  if (std::lround(r * FBLenWidth) > 8000) return;
  FBLenWidth = static_cast<int>(std::lround(r * FBLenWidth));
  FTopologyWidth = static_cast<int>(std::lround(r * FTopologyWidth));
  FPixelsPerUnit = value;
}

// An unchanged value is not filtered out: the extents are recomputed and OnTreeResize fires again.
void TTreeCustomControl::SetPixelsPerOTU(int value) {
  if (value < 0 || value > 2047) return;
  FPixelsPerOTU = value;
  ComputeVertExtents(FRoot);
  if (OnTreeResize) OnTreeResize(this);
}

void TTreeCustomControl::SetPixelsPerGroupMember(int value) {
  if (value < 0 || value > 8191 || value == FPixelsPerGroupMember) return;
  FPixelsPerGroupMember = value;
  ComputeVertExtents(FRoot);
}

void TTreeCustomControl::SetTreeStyle(TTreeStyle value) {
  if (value == FTreeStyle) return;
  // The radiation style needs branch lengths; without them the present style stays.
  if (value == tsRadiation && !isBranchLength()) return;
  FTreeStyle = value;
}

// Only the default entry is compared. When it already has the value, subtree and group entries
// that differ keep their own setting.
void TTreeCustomControl::SetShowOTUName(bool value) {
  if (value == ShowOTUName()) return;
  for (TNodeAttrib* a : AttribList) a->ShowTaxonName = value;
  for (int i = 0; i < GroupAttrib.Count(); ++i) GroupAttrib.Items(i)->ShowTaxonName = value;
}

void TTreeCustomControl::SetShowSpeciesName(bool value) {
  if (value == ShowSpeciesName()) return;
  for (TNodeAttrib* a : AttribList) a->ShowSpeciesName = value;
  for (int i = 0; i < GroupAttrib.Count(); ++i) GroupAttrib.Items(i)->ShowSpeciesName = value;
}

void TTreeCustomControl::SetShowOTUMarker(bool value) {
  if (value == ShowOTUMarker()) return;
  for (TNodeAttrib* a : AttribList) a->ShowTaxonMarker = value;
  for (int i = 0; i < GroupAttrib.Count(); ++i) GroupAttrib.Items(i)->ShowTaxonMarker = value;
}

void TTreeCustomControl::SetOTU_Font(const TFont& font) {
  FOTUFont = font;
  AssignNodeAttributes();
}

// On false the two outputs are left untouched. Only Des1 is tested, so an internal node must have
// both descendants or neither.
bool TTreeCustomControl::GetChildIndexes(int index, int& des1Index, int& des2Index) const {
  const TNode* n = Node(index);
  if (!n || n->IsOTU || !n->Des1) return false;
  des1Index = n->Des1->Index;
  des2Index = n->Des2->Index;
  return true;
}

void TTreeCustomControl::GetNodeMarker(int index, TNodeMarker& marker) const {
  const TNode* n = Node(index);
  marker = n ? n->Marker : TNodeMarker{};
}

void TTreeCustomControl::SetNodeMarker(int index, const TNodeMarker& marker) {
  if (TNode* n = Node(index)) n->Marker = marker;
}

std::string TTreeCustomControl::GetNodeName(int index) const {
  // Index 0 means the focused node or branch. With no focus FFocusedIndex is 0 too, and the result
  // is an empty name.
  if (index == 0) index = FFocusedIndex;
  const TNode* n = Node(index);
  return n ? n->Name : std::string();
}

std::string TTreeCustomControl::GetDescendantPairLabel(int index) const {
  const TNode* n = Node(index);
  if (!n || n->IsOTU || !n->Des1) return {};
  // Descendants 3 and 7 give "(3 . 7)".
  return "(" + std::to_string(n->Des1->Index) + " . " + std::to_string(n->Des2->Index) + ")";
}

// The first match wins when names repeat. The result counts from 1, and a missing name gives -1,
// not 0.
int TTreeCustomControl::FindOTUIndex(const std::string& name) const {
  for (int i = 0; i < FNoOfOTUs; ++i)
    if (FNodes[static_cast<std::size_t>(i)].Name == name) return i + 1;
  return -1;
}

void TTreeCustomControl::SetOutgroup(int index, bool value) {
  if (!FTreeLoaded || index < 1 || index > FNoOfOTUs) return;
  FNodes[static_cast<std::size_t>(index - 1)].IsOutgroup = value;
}

bool TTreeCustomControl::IsOutgroup(int index) const {
  return index >= 1 && index <= FNoOfOTUs && FNodes[static_cast<std::size_t>(index - 1)].IsOutgroup;
}

bool TTreeCustomControl::HasOutgroup() const {
  for (int i = 0; i < FNoOfOTUs; ++i)
    if (FNodes[static_cast<std::size_t>(i)].IsOutgroup) return true;
  return false;
}

void TTreeCustomControl::GetSimpleNodes(TSimpleTreeNodeArray& nodes) const {
  const std::size_t n = FNodes.size();
  // Records already in the array are reused; surplus ones are destroyed by the shrinking resize.
  if (nodes.size() != n) nodes.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!nodes[i]) {
      nodes[i] = std::make_unique<TSimpleTreeNode>();
      // Index counts from 0 here, unlike TNode::Index, and is set only on newly made records.
      nodes[i]->Index = static_cast<int>(i);
    }
  // Turns a node pointer into the record at Index - 1. All records must exist before this is used,
  // because links can point to later slots.
  auto simple = [&](const TNode* v) { return v ? nodes[static_cast<std::size_t>(v->Index - 1)].get() : nullptr; };
  for (std::size_t i = 0; i < n; ++i) {
    const TNode& v = FNodes[i];
    TSimpleTreeNode& s = *nodes[i];
    s.Ancestor = simple(v.Anc);
    s.Des1 = v.IsOTU ? nullptr : simple(v.Des1);
    s.Des2 = v.IsOTU ? nullptr : simple(v.Des2);
    s.IsOTU = v.IsOTU;
    if (v.IsOTU) s.SetSpeciesName(v.SpeciesName);
    s.Name = v.Name;
  }
}

double TTreeCustomControl::GetFocusedTime() const {
  const TNode* n = FNodeFocused ? Node(FFocusedIndex) : nullptr;
  // With a factor of 2, a height of 3 and a latest time of 10 the result is 16. A focused branch
  // gives 0.
  return n ? FTimeFactor * n->Height + FLatestTime : 0;
}

void TTreeCustomControl::SetFocusedNodeTime(double time) {
  const TNode* n = FNodeFocused ? Node(FFocusedIndex) : nullptr;
  // A height of 0, as for a tip at the baseline, would mean dividing by zero.
  if (!FTreeLoaded || !isBranchLength() || !n || time <= 0 || n->Height == 0) return;
  SetTimeFactor(time / n->Height);
}

double TTreeCustomControl::GetFocusedIntervalLow() const {
  // 0 also stands for "no node focused" and "no function set".
  return FNodeFocused && FIntervalLowFunc ? FIntervalLowFunc(FFocusedIndex) : 0;
}

double TTreeCustomControl::GetFocusedIntervalHigh() const {
  return FNodeFocused && FIntervalHighFunc ? FIntervalHighFunc(FFocusedIndex) : 0;
}

void TTreeCustomControl::AssignTreeAttrib(TTreeCustomControl& source) {
  // Pixels per unit carry over only when both trees have branch lengths; otherwise the plain width
  // is copied.
  if (isBranchLength() && source.isBranchLength())
    SetPixelsPerUnit(source.PixelsPerUnit());
  else
    SetTreeWidth(source.TreeWidth());
  SetPixelsPerOTU(source.PixelsPerOTU());
  Radius = source.Radius;
  StartAngle = source.StartAngle;
  SetCenterMargin(source.CenterMargin());
  FBLenCutoff = source.FBLenCutoff;
  BLenPosition = source.BLenPosition;
  FStatsCutoff = source.FStatsCutoff;
  FCondenseValue = source.FCondenseValue;
  StatsPosition = source.StatsPosition;
  TimesPosition = source.TimesPosition;
  FStatsMargin = source.FStatsMargin;
  FTimesMargin = source.FTimesMargin;
  SetShowOTUName(source.ShowOTUName());
  ShowSelection = source.ShowSelection;
  SetShowOTUMarker(source.ShowOTUMarker());
  // Copies the raw field, since ShowBLen() reports false for circle and radiation trees even when
  // the setting is on.
  FShowBLen = source.FShowBLen;
  ShowStats = source.ShowStats;
  ShowDivergenceTimes = source.ShowDivergenceTimes;
  ShowNodeIds = source.ShowNodeIds;
  ShowScale = source.ShowScale;
  ShowTimeScale = source.ShowTimeScale;
  ShowSamplingTimeScale = source.ShowSamplingTimeScale;
  FShowCharState = source.FShowCharState;
  // Set directly because AssignNodeAttributes runs below; SetOTU_Font would run it an extra time.
  FOTUFont = source.FOTUFont;
  StatsFont = source.StatsFont;
  BLensFont = source.BLensFont;
  TimesFont = source.TimesFont;
  CharStateFont = source.CharStateFont;
  ScaleFont = source.ScaleFont;
  BranchPen = source.BranchPen;
  ScalePen = source.ScalePen;
  ForceLinearized = source.ForceLinearized;
  if (HasDistanceMatrix() && source.HasDistanceMatrix()) FIsTimeTree = source.FIsTimeTree;
  FNodeHeightFunc = source.FNodeHeightFunc;
  // Must come before SetIsCondensed. On a tree already condensed, a call with true returns early
  // and FShowTopologyOnly would stay unset.
  SetShowTopologyOnly(source.ShowTopologyOnly());
  SetIsCondensed(source.GetIsCondensed());
  SetTreeStyle(source.TreeStyle());
  FBranchStyle = source.FBranchStyle;
  HorzTaxonName = source.HorzTaxonName;
  AlignCaption = source.AlignCaption;
  FillSubtreeDelta = source.FillSubtreeDelta;
  FUseSubtreeAttrib = source.FUseSubtreeAttrib;
  FUseGroupAttrib = source.FUseGroupAttrib;
  AssignNodeAttributes();
  RefreshTree();
}

void TTreeCustomControl::GetTreeData(TTreeData& tree) {
  const int n = FNoOfOTUs;
  tree.SetNoOfOTUs(n);
  const bool bLen = isBranchLength();
  // A timetree exports lengths derived from node heights, so the standard errors are left out.
  const bool se = FIsTimeTree ? false : isSE();
  tree.SetisBLen(bLen);
  tree.SetisSE(se);
  tree.SetisStats(isStats());
  if (n < 1) return;
  auto nodes = tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    // The n - 1 internal nodes follow the taxa: with 4 taxa they are slots 4 to 6, exported as 0
    // to 2.
    const TNode& p = FNodes[static_cast<std::size_t>(n + i)];
    nodes[static_cast<std::size_t>(i)] = {p.Des1->Index - 1, p.Des2->Index - 1};
    tree.SetDataCoverage(i, p.DataCoverage);
  }
  for (int i = 0; i < n; ++i) tree.SetIsOutgroupMember(i, FNodes[static_cast<std::size_t>(i)].IsOutgroup);
  // Stops before the last of the 2n - 1 slots: with 4 taxa, slots 0 to 5 are written.
  for (int i = 0; i < 2 * n - 2; ++i) {
    const TNode& p = FNodes[static_cast<std::size_t>(i)];
    // In a timetree the length is the height difference to the ancestor: heights 5 and 2 give 3.
    if (bLen) tree.SetBLen(i, FIsTimeTree && p.Anc ? p.Anc->Height - p.Height : p.BranchLength);
    if (se) tree.SetSE(i, p.SE);
    if (isStats()) tree.SetStats(i, p.Stats);
  }
}

// ---- focus ----

void TTreeCustomControl::FocusOnNode(int index) {
  if (FNodeFocused && index == FFocusedIndex) return;
  // Runs before the index is checked, so an index without a node simply removes the focus.
  ClearFocus();
  const TNode* n = Node(index);
  if (!n) return;
  FFocusedIndex = index;
  FNodeFocused = true;
  FFocusPoint = QPoint(n->X, n->Y);
  // The handler runs once the new focus is complete, so it can read the index, flags and point.
  if (OnChange) OnChange(this);
  DrawFocus();
}

void TTreeCustomControl::FocusOnBranch(int index) {
  const TNode* n = Node(index);
  // The root has no branch above it. Unlike FocusOnNode, a refused index keeps the present focus.
  if (!n || !n->Anc || (FBranchFocused && index == FFocusedIndex)) return;
  ClearFocus();
  FFocusedIndex = index;
  FBranchFocused = true;
  // The focus point is the middle of the straight line between node and ancestor, whatever the
  // branch style.
  FFocusPoint = QPoint((n->X + n->Anc->X) / 2, (n->Y + n->Anc->Y) / 2);
  if (OnChange) OnChange(this);
  DrawFocus();
}

void TTreeCustomControl::FocusOnRoot() {
  if (FRoot) FocusOnNode(FRoot->Index);
}

void TTreeCustomControl::ClearFocus() {
  if (FNodeFocused || FBranchFocused) DrawFocus();  // drawn again, the mark goes
  FNodeFocused = FBranchFocused = false;
  // Name focus goes too, and OnChange is not fired.
  FFocusedIndex = 0;
  FFocusedNameIndex = 0;
}

// FOwnSubtreeAttribs owns the entry; AttribList is not touched here or in FreeSubtreeAttrib.
TNodeAttrib* TTreeCustomControl::NewSubtreeAttrib() { return FOwnSubtreeAttribs.Add(std::make_unique<TNodeAttrib>()); }

void TTreeCustomControl::FreeSubtreeAttrib(TNodeAttrib* attrib) {
  const int i = FOwnSubtreeAttribs.IndexOf(attrib);
  // A pointer outside the own list, such as the default entry, is ignored.
  if (i >= 0) FOwnSubtreeAttribs.Delete(i);
}

}  // namespace orva
