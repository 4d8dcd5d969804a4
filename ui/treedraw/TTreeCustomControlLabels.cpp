// Labels beside internal nodes, the attribute lookups of the drawing, name positions, the
// clipping test and the fonts and pens that drawing takes from the attribute entries.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/MNumberFormat.h"
#include "tree/MSupportValue.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
// Resolves which attribute entry governs a node and writes text beside the nodes from it. Lookups
// go through AttribOf, which prefers a group entry and otherwise falls back to EntryAt, so callers
// dereference the result without a null test. The label methods hand DrawInternalLabels a font and
// a callback that fills in the text or declines the node; that one loop handles progress, hidden
// nodes, placement and collisions. Coordinates on the nodes are those the layout left, without
// margins, so a layout must have run before anything here is drawn or measured.
constexpr double kLabelsPi = std::numbers::pi;
}

// ---- attribute lookups ----

TNodeAttrib* TTreeCustomControl::AttribOf(const TNode* node) const {
  // A negative AttribIndex marks a node governed by a group. A valid GroupIndex then wins over the
  // group that the negative number itself encodes, which EntryAt would decode.
  if (node->AttribIndex < 0 && node->GroupIndex >= 0 && node->GroupIndex < GroupAttrib.Count())
    return GroupAttrib.Items(node->GroupIndex);
  return EntryAt(node->AttribIndex);
}

// Tells whether a tip shows its marker. A group entry can settle it if its own marker equals the
// node's; otherwise the nearest node upward with a non-negative AttribIndex decides, and entry 0
// if there is none. The output is reset first, so it is blank whenever the result is false.
bool TTreeCustomControl::MarkerOf(const TNode* node, TNodeMarker& marker) const {
  marker = {};
  if (!(node->IsOTU || node->IsCompressed) || node->Marker.Shape == 0) return false;
  if (FUseGroupAttrib && node->AttribIndex < 0 && node->GroupIndex >= 0 && node->GroupIndex < GroupAttrib.Count()) {
    const TNodeAttrib& g = *GroupAttrib.Items(node->GroupIndex);
    if (g.ShowTaxonMarker && g.Marker == node->Marker) {
      marker = node->Marker;
      return true;
    }
  }
  const TNode* p = node;
  while (p && p->AttribIndex < 0) p = p->Anc;
  const TNodeAttrib& e = *EntryAt(p ? p->AttribIndex : 0);
  if (!e.ShowTaxonMarker) return false;
  marker = node->Marker;
  return true;
}

// A full or half branch option uses the node's own pen, and branch-only does so just where the
// entry begins, at a node whose parent has another AttribIndex. Otherwise the width is inherited
// from above, passing over hidden and branch-only ancestors; reaching the root gives entry 0.
int TTreeCustomControl::BranchPenWidth(const TNode* node) const {
  if (!node->Anc) return AttribList[0]->LinePen.Width;
  const TNodeAttrib& e = *AttribOf(node);
  if (e.BranchOption == boFullBranch || e.BranchOption == boHalfBranch ||
      (e.BranchOption == boBranchOnly && node->AttribIndex != node->Anc->AttribIndex))
    return e.LinePen.Width;
  const TNode* p = node->Anc;
  while (p->Anc && (AttribOf(p)->BranchOption == boBranchOnly || p->IsHidden)) p = p->Anc;
  return (p->Anc ? AttribOf(p) : AttribList[0])->LinePen.Width;
}

// Stricter than BranchPenWidth: a half-branch or branch-only entry does not count as the node's
// own here, so the climb starts at the parent. If the climb ends at the root, the root's own entry
// is used, not entry 0.
int TTreeCustomControl::LabelBranchPenWidth(const TNode* node) const {
  if (!node || !node->Anc) return 0;
  const TNodeAttrib& e = *AttribOf(node);
  if (e.BranchOption == boFullBranch) return e.LinePen.Width;
  const TNode* p = node->Anc;
  while (p->Anc && (AttribOf(p)->BranchOption == boBranchOnly || p->IsHidden)) p = p->Anc;
  return AttribOf(p)->LinePen.Width;
}

std::string TTreeCustomControl::GetSubtreeCaption(int index) const {
  // Index 0 stands for the focused node.
  if (index == 0) index = FFocusedIndex;
  const TNode* n = Node(index);
  if (!n) return {};
  if (!n->IsOTU) {
    // An internal node answers just where its entry starts; below that point it returns an empty
    // caption, while a tip searches upward for the nearest positive AttribIndex.
    if (n->Anc && n->AttribIndex > 0 && n->AttribIndex != n->Anc->AttribIndex) return EntryAt(n->AttribIndex)->Caption;
    return {};
  }
  for (const TNode* p = n; p; p = p->Anc)
    if (p->AttribIndex > 0) return EntryAt(p->AttribIndex)->Caption;
  return {};
}

std::string TTreeCustomControl::GetGroupCaption(int index) const {
  if (!FTreeLoaded || GroupAttrib.Count() == 0 || index < 1 || index > FNoOfOTUs) return {};
  const TNode* n = Node(index);
  if (n->GroupIndex < 0 || n->GroupIndex >= GroupAttrib.Count()) return {};
  return GroupAttrib.Items(n->GroupIndex)->Caption;
}

// Fills in just the left and top of the rectangle, margins included; right and bottom are set to
// 0, so its width and height mean nothing. Nodes that are neither tips nor compressed give all
// zeros.
void TTreeCustomControl::GetNamePosition(int index, QRect& rect) const {
  rect = QRect();
  const TNode* n = Node(index);
  if (!n || !(n->IsOTU || n->IsCompressed)) {
    rect.setCoords(0, 0, 0, 0);
    return;
  }
  const TNodeAttrib& e = *AttribOf(n);
  const bool corners = n->IsCompressed && !n->IsOTU;
  // A compressed subtree has its name beside the triangle, whose far edge lies at Des1->X, so the
  // start is measured from there and not from the node.
  int x = (corners ? n->Des1->X : n->X) + FLeftMargin + FCanvas.TextWidth(" ") + e.LinePen.Width / 2;
  TNodeMarker m;
  // Font.Height may be negative, hence the absolute value: a height of -12 gives 5 * -12 / 4 =
  // -15, so the name moves 15 to the right.
  if (MarkerOf(n, m)) x += std::abs(5 * e.Font.Height / 4);
  if (ShowCharState()) x += TextWidth(CharStateFont, n->CharState) + FontHeight(CharStateFont) / 2;
  const int half = std::abs(e.Font.Height / 2);
  // Centres the text on the row or on the triangle. With a top margin of 10, corners at 40 and 80
  // and a font height of 12, this is (20 + 120) / 2 - 6 = 64.
  const int y = corners ? (2 * FTopMargin + n->Des1->Y + n->Des2->Y) / 2 - half : n->Y + FTopMargin - half;
  rect.setCoords(x, y, 0, 0);
}

// The range test comes first because GetNamePosition would also accept a compressed internal node.
void TTreeCustomControl::GetOTUNamePosition(int index, QRect& rect) const {
  if (index < 1 || index > FNoOfOTUs) {
    rect.setCoords(0, 0, 0, 0);
    return;
  }
  GetNamePosition(index, rect);
}

void TTreeCustomControl::SetInternalNodeName(int index, const std::string& text) {
  // Tip indexes, indexes past the last node and calls before a tree is loaded are ignored without
  // notice.
  if (FTreeLoaded && index > FNoOfOTUs && index <= GetNoOfNodes()) Node(index)->Name = text;
}

void TTreeCustomControl::SetLatestTime(double value) {
  FLatestTime = value;
  const int d = FTimeTick != 0 ? DecimalsFor(std::fabs(FTimeTick)) : 0;
  // A zero or negative d becomes a count of decimals, so -2 prints two; a positive d prints none.
  // The caption shows the time one tick past FLatestTime.
  FTimeScaleCaption = FormatFixed(FLatestTime + FTimeTick, d < 1 ? -d : 0);
}

// ---- fonts and pens ----

void TTreeCustomControl::UseAttribFont(const TNodeAttrib& attrib) {
  FNameDrawFont = attrib.Font;
  // The entry's font may carry a rotation; clearing it in the copy keeps the entry itself
  // unchanged.
  FNameDrawFont.Orientation = 0;
}

void TTreeCustomControl::UseAttribBoldFont(const TNodeAttrib& attrib) {
  FBoldNameFont = attrib.Font;
  FBoldNameFont.Orientation = 0;
  FBoldNameFont.Style |= fsBold;
}

void TTreeCustomControl::UseAttribCaptionFont(const TNodeAttrib& attrib) { FCaptionDrawFont = attrib.CaptionFont; }

void TTreeCustomControl::SetPenProps(TPen& pen, TPenStyle style, int join, int endCap, TColor color, int width) {
  pen.Style = style;
  pen.Join = join;
  pen.EndCap = endCap;
  pen.Color = color;
  pen.Width = width;
}

void TTreeCustomControl::SetBrushProps(TBrush& brush, TBrushStyle style, TColor color) {
  brush.Style = style;
  brush.Color = color;
}

// ---- clipping ----

bool TTreeCustomControl::UpdateClipRect() {
  // An empty canvas clip means no restriction, so the whole client area is taken. FDrawOffset then
  // moves it into picture coordinates, where it is cut to the virtual area.
  const QRect client = FCanvas.ClipRect.isEmpty() ? QRect(0, 0, ClientWidth(), ClientHeight()) : FCanvas.ClipRect;
  const QRect r = client.translated(FDrawOffset).intersected(QRect(0, 0, VirtualWidth(), VirtualHeight()));
  // On false FClipRect keeps its previous value, so the caller has to act on the result.
  if (r.isEmpty()) return false;
  FClipRect = r;
  return true;
}

bool TTreeCustomControl::NodeNeedsDrawing(const TNode* node) const {
  // A mark counts just while it equals the current stamp, so a new stamp outdates old marks
  // without clearing the array. Index starts at 1, the array at 0.
  return FPaintAll || FPaintMark[static_cast<std::size_t>(node->Index - 1)] == FPaintStamp;
}

// ---- labels beside internal nodes ----

void TTreeCustomControl::DrawInternalLabels(const TFont& font, int progressScale,
                                            const std::function<bool(const TNode*, std::string&)>& text,
                                            bool timePlacement) {
  FCanvas.Font = font;
  FCanvas.Brush.Style = bsClear;
  std::string label;
  for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i) {
    if (i % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(i, progressScale));
    const TNode* n = Node(i);
    // The callback comes last, so text is built just for nodes that will be drawn. Room is taken
    // in index order, so where two labels collide the lower index keeps its place.
    if (n == FRoot || n->IsHidden || !NodeNeedsDrawing(n) || !text(n, label)) continue;
    int x = 0, y = 0;
    if (timePlacement)
      PlaceTimeLabel(n, label, x, y);
    else
      PlaceNodeLabel(n, label, x, y);
    if (!TakeLabelRoom(x, y, label)) continue;  // never over a label already written
    RenderTextOut(x, y, label);
  }
}

void TTreeCustomControl::DrawNodeIds() {
  DrawInternalLabels(StatsFont, 100, [](const TNode* n, std::string& t) {
    t = "(" + std::to_string(n->Index) + ")";
    return true;
  });
}

void TTreeCustomControl::DrawDivergenceTimes() {
  DrawInternalLabels(
      TimesFont, 100,
      [this](const TNode* n, std::string& t) {
        t = FormatFixed(FTimeFactor * n->Height + FLatestTime, FTimesDecimals);
        // Set for each node, because the canvas font outlives one label and an outgroup's grey
        // would carry over to the next.
        FCanvas.Font.Color = n->IsOutgroup ? 0xC0C0C0 : TimesFont.Color;
        return true;
      },
      true);
}

void TTreeCustomControl::DrawDataCoverage() {
  DrawInternalLabels(TimesFont, 10, [this](const TNode* n, std::string& t) {
    // DataCoverage is a fraction: 0.875 with one decimal reads 87.5%.
    t = FormatFixed(n->DataCoverage * 100.0, FCoverageDecimals) + "%";
    return true;
  });
}

void TTreeCustomControl::DrawStatsLabels() {
  const bool rootShown = FIsRooted && ShowRoot;
  const TNode* d1 = FRoot->Des1;
  const TNode* d2 = FRoot->Des2;
  // Unrooted, the two branches at the root are one: its value goes once, on the child further right.
  const TNode* rootLabel = nullptr;
  // If either child of the root is a tip, rootLabel stays null and neither root branch gets a
  // value.
  if (!rootShown && !d1->IsOTU && !d2->IsOTU) rootLabel = d2->X > d1->X ? d2 : d1;
  DrawInternalLabels(StatsFont, 100, [&](const TNode* n, std::string& t) {
    if (!rootShown && n->Anc == FRoot && n != rootLabel) return false;
    if (n->StatsPercent < FStatsCutoff || n->StatsPercent < 0 || IsNoSupportValue(n->Stats)) return false;
    t = std::to_string(n->StatsPercent);
    return true;
  });
}

// Writes one support value along its branch, rotated with it. It works out an offset back towards
// the parent and to one side, picks the side, then turns that offset by the branch angle.
void TTreeCustomControl::DrawRadialStatsLabel(TNode* node) {
  if (node == FRoot || !node->Anc || node->StatsPercent < FStatsCutoff || node->StatsPercent < 0 ||
      IsNoSupportValue(node->Stats))
    return;
  const TNode* a = node->Anc;
  if (a == FRoot) {
    const TNode* sib = SiblingOf(node);
    // The two root branches share one value, so the child with the larger sector leaves it to its
    // sibling, and a tip on either side suppresses it.
    if (node->IsOTU || sib->IsOTU || node->Sector > sib->Sector) return;
  }
  const double ang = node->Angle;
  // Branches pointing left would carry upside-down text, so it is turned by half a circle. Both
  // ranges are tested because angles may be negative.
  const bool flip = (ang > kLabelsPi / 2 && ang < 3 * kLabelsPi / 2) || (ang > -3 * kLabelsPi / 2 && ang < -kLabelsPi / 2);
  const double t = flip ? ang + kLabelsPi : ang;
  const std::string text = std::to_string(node->StatsPercent);
  FCanvas.Font = StatsFont;
  // Orientation is in tenths of a degree: a quarter turn, pi / 2, becomes 900.
  FCanvas.Font.Orientation = Rnd(t * 0.5 / kLabelsPi * 3600);
  FCanvas.Brush.Style = bsClear;
  const int w = TextWidth(StatsFont, text), h = TextHeight(StatsFont);
  const int bw = BranchPenWidth(node);
  const double dx = -(FStatsMargin.x() + w + 2 * bw);
  double dy = FTreeStyle == tsCircle ? -(FStatsMargin.y() + h + 2 * bw) : -(2 * bw + FStatsMargin.y());
  const bool first = a->Des1 == node;
  if (FTreeStyle == tsRadiation) {
    auto dist = [](const TNode* p, const TNode* q) { return std::hypot(double(p->X - q->X), double(p->Y - q->Y)); };
    const int fh = FontHeight(StatsFont);
    // The parent's branch has room if it is longer than two label widths plus margin and pen. The
    // children are tested below against their own labels, and the side is chosen away from the
    // more crowded neighbour.
    const bool fitA = !(2 * w + FStatsMargin.x() + bw > dist(node, a));
    auto childMisfits = [&](const TNode* c) {
      if (c->IsOTU || c->IsCompressed) return false;
      return TextWidth(StatsFont, std::to_string(c->StatsPercent)) + fh + FStatsMargin.x() + bw > dist(node, c);
    };
    const bool cMis = !node->IsOTU && node->Des1 && childMisfits(node->Des1);
    const bool bMis = !node->IsOTU && node->Des2 && childMisfits(node->Des2);
    const bool wide = (a == FRoot || a->Sector > 2 * kLabelsPi / 3) && node->Sector < kLabelsPi / 3;
    bool negate;
    auto byWide = [&] { return flip ? (wide ? !first : first) : (wide ? first : !first); };
    if (!fitA)
      negate = byWide();
    else if (!cMis && bMis)
      negate = flip ? !wide : false;
    else if (cMis && !bMis)
      negate = flip ? false : !wide;
    else
      negate = byWide();
    if (negate) dy = -dy;
  } else if ((flip && first) || (!flip && !first)) {
    // Outside the radiation style the two children put their labels on opposite sides of their
    // branches; with dy -20 and a font height of 12 the offset becomes 32.
    dy = FontHeight(StatsFont) - dy;
  }
  const double c = std::cos(t), s = std::sin(t);
  int x, y;
  if (flip) {
    // Text starts at its left end, so a turned label must also step back by its own width. For a
    // width of 20, margin 3 and pen 1, dx is -25: unturned text starts 25 before the node, turned
    // text 25 - 20 = 5 after it.
    x = node->X - Rnd(c * dx - s * dy) - Rnd(c * w);
    y = node->Y + Rnd(s * dx + c * dy) + Rnd(s * h);
  } else {
    x = node->X + Rnd(c * dx + s * dy);
    y = node->Y - Rnd(s * dx - c * dy);
  }
  WriteRotated(x + FLeftMargin, y + FTopMargin, text, FCanvas.Font.Orientation);
}

}  // namespace orva
