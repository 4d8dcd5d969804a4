// The drawing of the tree: the fixed order of passes, the branch pass in every tree and branch
// style with names, compressed subtrees, caption brackets, images and height error bars.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
// Paints the laid-out tree in passes that each draw over the one before: background, branches with
// their names, markers, labels, then scales. DrawBranches walks FPaintNodes and hands each node to
// the routine for the tree style. Node positions, bracket extents and label sizes are read from
// the nodes, and the margins are added here. The routines share the canvas and the pens that
// SelectAttribPens loads from an attribute entry, so one that borrows another entry's pens has to
// reload its own before later steps measure or draw with them.
constexpr double kPi = std::numbers::pi;
bool IsTip(const TNode* n) { return n->IsOTU || n->IsCompressed; }
bool HasCorners(const TNode* n) { return n->IsCompressed && !n->IsOTU; }
// True where a node's entry differs from its ancestor's, which is where a group's caption, bracket
// and image belong. The root has no ancestor and never starts an entry.
bool StartsEntry(const TNode* n) { return n->Anc && n->AttribIndex != n->Anc->AttribIndex; }
}  // namespace

// Focus and calibration markers come after DrawTree so that they lie on top of it. The early
// return fires no callback, OnRebuildEnd included.
void TTreeCustomControl::PaintTree() {
  if (!FTreeLoaded || FSuspendDrawing) return;
  if (OnProgress) OnProgress(80);
  DrawTree();
  if (OnProgress) OnProgress(100);
  if (FNodeFocused || FBranchFocused) DrawFocus();
  if (!FCalibratedNodes.empty() && (ShowDivergenceTimes || FShowCalibrationMarkers)) DrawCalibrationMarkers();
  if (OnRebuildEnd) OnRebuildEnd();
}

void TTreeCustomControl::DrawBlankPicture() {
  QPainter* p = FCanvas.Painter();
  if (!p) return;
  const int w = std::max(ClientWidth(), VirtualWidth()), h = std::max(ClientHeight(), VirtualHeight());
  // A clip left on the painter would limit the fill, so it is dropped first; setClipRect switches
  // clipping on again when there is a rectangle to respect.
  p->setClipping(false);
  if (!FCanvas.ClipRect.isEmpty()) p->setClipRect(FCanvas.ClipRect);
  p->fillRect(QRect(0, 0, w, h), ToQColor(OpenBrush.Color));
}

void TTreeCustomControl::DrawTree() {
  if (FSuspendDrawing || !FRoot || FRoot->IsOTU) return;
  auto phase = [this](int p) {
    if (OnDrawingPhase) OnDrawingPhase(p);
  };
  if (!FExporting && !UpdateClipRect()) FClipRect = QRect();
  // The index of this layout (built once for it) gives the nodes of the painted area.
  SelectPaintNodes();
  // These three belong to a single drawing: the count drives the progress, the error text is shown
  // by ReportDrawError at the end, and the label room starts empty.
  FNodesDrawn = 0;
  FDrawError.clear();
  FLabelRoom.Clear();
  const bool traditional = FTreeStyle == tsTraditional;
  phase(4);
  DrawBlankPicture();
  DrawBranches();
  if (!traditional) {
    DrawRadialMarkers();
  } else {
    FCanvas.Font = CharStateFont;
    FCanvas.Brush.Style = bsClear;
    DrawMarkers();
    DrawEventMarkers();
  }
  if (ShowDivergenceTimes && traditional) {
    phase(7);
    DrawDivergenceTimes();
  }
  // At most one of these label kinds is drawn, with node ids before coverage before statistics. In
  // the radial styles the statistics are drawn with the nodes in DrawBranches instead.
  if (ShowNodeIds && traditional) {
    phase(6);
    DrawNodeIds();
  } else if (ShowDataCoverage) {
    phase(9);
    if (traditional) DrawDataCoverage();
  } else if (isStats() && ShowStats && traditional) {
    phase(8);
    DrawStatsLabels();
  }
  if (!FIsCondensed && isBranchLength() && ShowBLen() && traditional) {
    phase(10);
    DrawBranchLengths();
  }
  if (ShowCharState()) {
    phase(11);
    DrawCharStates();
  }
  phase(12);
  if (FTreeStyle == tsCircle)
    DrawCircleScale();
  else
    DrawLinearScales();
  phase(0);
  ReportDrawError();
}

// Makes the entry current and loads its pens. Fonts are reloaded when the entry changes, but the
// pens are set on every call because other steps, such as DrawHeightErrBar, overwrite BranchPen.
void TTreeCustomControl::SelectAttribPens(int index) {
  TNodeAttrib* e = EntryAt(index);
  FNodeAttrib = e;
  if (e != FCurrentAttrib) {
    FCurrentAttrib = e;
    UseAttribFont(*e);
    UseAttribBoldFont(*e);
    UseAttribCaptionFont(*e);
  }
  // The width is changed in the entry itself, so every later width taken from it, for offsets and
  // joins, is 1 as well.
  if (e->LinePen.Style != psSolid) e->LinePen.Width = 1;
  // Square caps fill the corners where lines meet at right angles; slanting lines get round ones.
  const bool square = FTreeStyle == tsCircle || (FTreeStyle == tsTraditional && FBranchStyle != bsStraight);
  SetPenProps(BranchPen, e->LinePen.Style, pjsMiter, square ? pecSquare : pecRound, e->LinePen.Color, e->LinePen.Width);
  SetPenProps(EdgePen, e->LinePen.Style, pjsMiter, pecSquare, e->LinePen.Color, e->LinePen.Width);
}

// Finds the entry whose pens draw the line from the node to its ancestor. With boBranchOnly or
// boNoBranch that is not the node's own: the climb starts at the ancestor and passes boBranchOnly
// and hidden nodes, ending at the root at the latest. A boNoBranch node in entry 5, under a
// boBranchOnly ancestor in entry 3, under a visible boFullBranch node in entry 1, gives 1.
int TTreeCustomControl::BranchAttribIndexOf(const TNode* node) const {
  if (!node->Anc) return 0;
  const TBranchOption o = AttribOf(node)->BranchOption;
  if (o != boBranchOnly && o != boNoBranch) return node->AttribIndex;
  const TNode* p = node->Anc;
  while (p->Anc && (AttribOf(p)->BranchOption == boBranchOnly || p->IsHidden)) p = p->Anc;
  return p->AttribIndex;
}

void TTreeCustomControl::DrawBranches() {
  FCanvas.Pen = BranchPen;
  // Forgetting the current entry forces the next SelectAttribPens to reload the fonts.
  FCurrentAttrib = nullptr;
  SelectAttribPens(0);
  // In drawing order, children before their ancestor; every node sets the pens it draws with, so
  // a node draws alike whichever others the paint draws.
  FSkipRedrawnLines = FDrawingTarget == 0 && FTreeStyle != tsTraditional;
  if (FSkipRedrawnLines) FDrawnLines.Clear(FPaintNodes.size());
  // The destructor clears the flag even when a node's drawing throws, so line skipping cannot leak
  // into the later passes.
  struct TEndSkip {
    bool& Flag;
    ~TEndSkip() { Flag = false; }
  } endSkip{FSkipRedrawnLines};
  for (TNode* n : FPaintNodes) {
    if (++FNodesDrawn % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(FNodesDrawn));
    // A negative cosine means the branch points into the left half of the picture, for example
    // cos(2π/3) = -0.5. DrawRotatedName turns such names by half a circle so that they do not
    // stand upside down.
    if (FTreeStyle != tsTraditional && IsTip(n)) FLabelOnLeft = std::cos(n->Angle) < 0;
    FNodeAttrib = AttribOf(n);
    FBranchAttribIndex = BranchAttribIndexOf(n);
    SelectAttribPens(n->AttribIndex);
    FCanvas.Pen = BranchPen;
    switch (FTreeStyle) {
      case tsCircle: DrawCircleNode(n); break;
      case tsRadiation: DrawRadiationNode(n); break;
      default: DrawNodeTraditional(n); break;
    }
  }
}

// ---- traditional style ----

void TTreeCustomControl::DrawNodeTraditional(TNode* n) {
  if (!NodeNeedsDrawing(n)) return;
  // Comes before the hidden test, so a hidden node that reaches this point still gets its group's
  // image and bracket.
  if (StartsEntry(n)) {
    const TNodeAttrib& e = *AttribOf(n);
    if (e.HasImage() && e.ShowImage) DrawGroupImage(n);
    if (!n->IsCompressed && (e.ShowCaption || e.ShowBracket)) DrawCaptionBracket(n);
  }
  if (n->IsHidden) return;
  if (IsTip(n)) {
    DrawOTUName(n);
    if (HasCorners(n) && !FDrawTopologyOnly) DrawCompressedTriangle(n);
  }
  switch (FBranchStyle) {
    case bsCurved: DrawCurvedBranch(n); break;
    case bsStraight: DrawStraightBranch(n); break;
    default: DrawRectangularBranch(n); break;
  }
}

// A child in a boFullBranch entry draws its part of the connector with its own width; otherwise
// the given width wc applies.
int TTreeCustomControl::ChildWidth(const TNode* node, const TNode* child, int wc) const {
  if (!node->IsOTU && AttribOf(child)->BranchOption == boFullBranch) return AttribOf(child)->LinePen.Width;
  return wc;
}

// Draws the horizontal line to the node and, unless the ancestor draws it, the vertical part from
// the ancestor's height. The root has just its stub of 25 and the connectors to its children.
void TTreeCustomControl::DrawRectangularBranch(TNode* n) {
  const int lm = FLeftMargin, tm = FTopMargin;
  if (n == FRoot && FIsRooted && ShowRoot) RenderLine(lm - 25, n->Y + tm, lm, n->Y + tm);
  if (!IsTip(n)) DrawVerticalConnectors(n);
  if (n == FRoot) return;
  const TNode* a = n->Anc;
  const TNodeAttrib& own = *AttribOf(n);
  const bool starts = StartsEntry(n);
  const int ax = a->X + lm, ay = a->Y + tm, nx = n->X + lm, ny = n->Y + tm;
  // Decides how far the horizontal line reaches, as its end is nx + cOf(w) - w. A tip ends at nx
  // and a compressed node w before it. For an inner node with w = 3 and child widths 1 and 2 the
  // end is nx - 1, so the line does not stick out past the thinner vertical; if either child has
  // width 3 it is nx.
  auto cOf = [&](int w) {
    if (n->IsCompressed) return 0;
    if (n->IsOTU) return w;
    const int c1 = ChildWidth(n, n->Des1, w), c2 = ChildWidth(n, n->Des2, w);
    return c1 == w || c2 == w ? w : std::max(c1, c2);
  };
  if (!starts || own.BranchOption == boFullBranch || own.BranchOption == boNoBranch) {
    if ((starts && own.BranchOption == boNoBranch) || (!starts && own.BranchOption == boBranchOnly)) {
      SelectAttribPens(FBranchAttribIndex);
      FCanvas.Pen = BranchPen;
    }
    const int wc = FCurrentAttrib->LinePen.Width;
    // The elbow to a second child starts one pen width lower. A root without its stub shifts the
    // elbow of its first child as well.
    const bool offset = a->Des1 != n || (a == FRoot && FIsRooted && !ShowRoot);
    const int p1x = ax;
    const int p2x = n->X == a->X ? p1x : nx + cOf(wc) - wc;
    RenderPolyline({QPoint(ax, ay + (offset ? wc : 0)), QPoint(p1x, ny), QPoint(p2x, ny)});
  } else {
    // For boHalfBranch and boBranchOnly the vertical part is left to DrawVerticalConnectors of the
    // ancestor. The line starts half a pen width to the right, so with width 4 it begins at ax +
    // 2.
    const int w = own.LinePen.Width;
    const int x0 = ax + Rnd(w * 0.5);
    RenderLine(x0, ny, n->X == a->X ? x0 : nx + cOf(w) - w, ny);
  }
  if ((FIsTimeTree || FHasSamplingTimes) && !FDrawTopologyOnly && !n->IsOutgroup && ShowHeightErrBar) DrawHeightErrBar(n);
  if (FCurrentAttrib != AttribOf(n)) {
    SelectAttribPens(n->AttribIndex);
    FCanvas.Pen = BranchPen;
  }
}

void TTreeCustomControl::DrawVerticalConnectors(TNode* n) {
  const int nx = n->X + FLeftMargin, ny = n->Y + FTopMargin;
  // Read before the pens are swapped below, so this stays the width of the node's own entry.
  const int wc = FCurrentAttrib->LinePen.Width;
  for (int side = 0; side < 2; ++side) {
    TNode* child = side == 0 ? n->Des1 : n->Des2;
    TNode* q = side == 0 ? Down1(child) : Down2(child);
    const TBranchOption qo = AttribOf(q)->BranchOption;
    // A visible child normally draws the vertical part in its own elbow. It is needed here when
    // the child is hidden and draws nothing, or when the entry starting at q covers no more than
    // the horizontal line.
    if (!(child->IsHidden || (StartsEntry(q) && (qo == boHalfBranch || qo == boBranchOnly)))) continue;
    const bool swap = n->AttribIndex != FBranchAttribIndex;
    if (swap) SelectAttribPens(FBranchAttribIndex);
    FCanvas.Pen = BranchPen;
    const int wq = BranchPenWidth(q), qy = q->Y + FTopMargin;
    // The width terms make the ends meet lines of different thickness. On the second side equal
    // widths cancel out, and the line runs exactly from ny to qy.
    if (side == 0)
      RenderLine(nx, qy + wc - Rnd(wq * 0.5), nx, ny + wq + wc);
    else
      RenderLine(nx, ny + wc - wq, nx, qy + wq - wc);
    if (swap) {
      SelectAttribPens(n->AttribIndex);
      FCanvas.Pen = BranchPen;
    }
  }
}

void TTreeCustomControl::DrawCurvedBranch(TNode* n) {
  const int lm = FLeftMargin, tm = FTopMargin;
  if (n == FRoot) {
    if (FIsRooted && ShowRoot) RenderLine(lm - 25, n->Y + tm, n->X + lm, n->Y + tm);
    return;
  }
  const TNode* a = n->Anc;
  const TNode* from = a;
  const TNode* to = n;
  CurvedBranchEnds(n, from, to);
  const int x0 = from->X + lm, y0 = from->Y + tm, x1 = to->X + lm, y1 = to->Y + tm;
  // Below 8 units in either direction a curve has no room, so a straight line is drawn. The X
  // difference is signed, so a branch running backwards is straight too.
  if (x1 - x0 < 8 || std::abs(y1 - y0) < 8)
    RenderLine(x0, y0, x1, y1);
  else
    RenderPolyBezier(CurvedBranchPoints(x0, y0, x1, y1), false, true);
  if (FCurrentAttrib != AttribOf(a)) {
    SelectAttribPens(a->AttribIndex);
    FCanvas.Pen = BranchPen;
  }
}

// Normally a curve runs from the ancestor to the node. With topology only it runs to FirstTip or
// LastTip of the node, and when the node lies outward of its ancestor the start moves up along the
// chain of same-side children. If n is the first child of a, and a the first child of the root,
// with each ancestor lower than its child, the curve starts at the root.
void TTreeCustomControl::CurvedBranchEnds(const TNode* n, const TNode*& from, const TNode*& to) const {
  const TNode* a = n->Anc;
  from = a;
  to = n;
  if (!FDrawTopologyOnly || !a) return;
  const bool first = a->Des1 == n;
  to = first ? FirstTip(n) : LastTip(n);
  if ((first && n->Y < a->Y) || (!first && n->Y > a->Y)) {
    const TNode* cur = n;
    for (;;) {
      // The root has to be tested before its Anc is followed; it also guarantees that the climb
      // ends.
      if (cur == FRoot) {
        from = cur;
        break;
      }
      const TNode* up = cur->Anc;
      if (first ? up->Y < cur->Y : up->Y > cur->Y) {
        from = cur;
        break;
      }
      if (cur == (first ? up->Des2 : up->Des1)) {
        from = up;
        break;
      }
      cur = up;
    }
  }
}

void TTreeCustomControl::DrawStraightBranch(TNode* n) {
  const int lm = FLeftMargin, tm = FTopMargin;
  if (n == FRoot) {
    if (!(FIsRooted && ShowRoot)) return;
    int y = n->Y;
    if (ShowTopologyOnly()) {
      const TNode* tip = n;
      // The side with more TipSlots decides which outer tip tilts the root's stub; on a tie the
      // walk follows the second children.
      const bool viaFirst = n->Des1->TipSlots > n->Des2->TipSlots;
      while (!IsTip(tip)) tip = viaFirst ? tip->Des1 : tip->Des2;
      // A tip at the root's own X would mean a division by zero, so the stub then stays level.
      if (tip->X != n->X) y = n->Y - Rnd((tip->Y - n->Y) * 100.0 / (tip->X - n->X));
    }
    RenderLine(lm - 25, y + tm, n->X + lm, n->Y + tm);
    return;
  }
  RenderLine(n->Anc->X + lm, n->Anc->Y + tm, n->X + lm, n->Y + tm);
}

// ---- radiation and circle styles ----

void TTreeCustomControl::DrawRadialName(TNode* n) {
  if (HorzTaxonName)
    DrawOTUName(n);
  else
    DrawRotatedName(n);
}

void TTreeCustomControl::DrawRadiationNode(TNode* n) {
  if (!NodeNeedsDrawing(n)) return;
  const int lm = FLeftMargin, tm = FTopMargin;
  if (n == FRoot) {
    // From the root's own place: a radiation tree's root lies anywhere in the picture.
    if (FIsRooted && ShowRoot) RenderLine(n->X + lm - 25, n->Y + tm, n->X + lm, n->Y + tm);
    return;
  }
  if (n->IsHidden) return;
  if (IsTip(n)) {
    DrawRadialName(n);
  } else if (isStats() && ShowStats) {
    DrawRadialStatsLabel(n);
  }
  // The triangle uses the EdgePen of the node's own entry, so it must be drawn before the pens may
  // switch to the branch's entry on the next lines.
  if (HasCorners(n) && !FDrawTopologyOnly) DrawCompressedTriangle(n);
  const TBranchOption o = AttribOf(n)->BranchOption;
  if ((StartsEntry(n) && o == boNoBranch) || (!StartsEntry(n) && o == boBranchOnly)) SelectAttribPens(FBranchAttribIndex);
  FCanvas.Pen = BranchPen;
  RenderLine(n->Anc->X + lm, n->Anc->Y + tm, n->X + lm, n->Y + tm);
}

void TTreeCustomControl::DrawCircleNode(TNode* n) {
  if (!NodeNeedsDrawing(n)) return;
  const int lm = FLeftMargin, tm = FTopMargin;
  const int px = n->X + lm, py = n->Y + tm;
  if (n == FRoot && FIsRooted && ShowRoot)
    RenderLine(px - Rnd(std::cos(n->Angle) * 100), py + Rnd(std::sin(n->Angle) * 100), px, py);
  if (n->IsHidden) return;
  if (IsTip(n)) {
    DrawRadialName(n);
    if (HasCorners(n) && !FDrawTopologyOnly) DrawCompressedTriangle(n);
  } else {
    const int cx = FRadialOrigin.x() + lm, cy = FRadialOrigin.y() + tm, r = Rnd(n->Radius);
    // Arc angles are in sixteenths of a degree, so π/2 becomes 1440. The arc call takes a start
    // and a span, hence the subtraction of start below.
    const int start = Rnd(16 * n->Angle * 180 / kPi);
    for (int side = 0; side < 2; ++side) {
      const TNode* q = side == 0 ? Down1(n->Des1) : Down2(n->Des2);
      const TNode* child = side == 0 ? n->Des1 : n->Des2;
      // Each side has an arc of its own because the pens can differ: a child in another entry with
      // boFullBranch colours its side, otherwise the node's branch pens do.
      const bool branchPens = child->AttribIndex == n->AttribIndex || AttribOf(child)->BranchOption != boFullBranch;
      SelectAttribPens(branchPens ? FBranchAttribIndex : child->AttribIndex);
      FCanvas.Pen = BranchPen;
      RenderArc(cx - r, cy - r, cx + r, cy + r, start, Rnd(16 * q->Angle * 180 / kPi) - start);
    }
    // The radial line below measures with the current pen width, so the node's own entry has to be
    // back by then.
    SelectAttribPens(n->AttribIndex);
    FCanvas.Pen = BranchPen;
    if (isStats() && ShowStats && n != FRoot) DrawRadialStatsLabel(n);
  }
  if (n == FRoot) return;
  const double c = std::cos(n->Angle), s = std::sin(n->Angle);
  const int o = FCurrentAttrib->LinePen.Width;
  // Keeps the radial line clear of both circles. With radii 100 and 60, pen width 2 and angle 0, d
  // is 38 and the line runs from px - 39 to px - 1, which is from radius 61 to 99.
  const double d = n->Radius - n->Anc->Radius - o;
  FCanvas.Pen = BranchPen;
  RenderLine(px - Rnd(d * c) - Rnd(c), py + Rnd(d * s) + Rnd(s), px + Rnd(c) - Rnd(o * c), py + Rnd(o * s) - Rnd(s));
}

// Des1 and Des2 of the compressed node supply the two far corners, so callers check HasCorners
// first. BranchPen is put back at the end because the branch line may follow.
void TTreeCustomControl::DrawCompressedTriangle(TNode* n) {
  const TNodeAttrib& e = *AttribOf(n);
  FCanvas.Pen = EdgePen;
  FCanvas.Brush.Style = e.Brush.Style;
  const int lm = FLeftMargin, tm = FTopMargin, w = e.LinePen.Width;
  const int px = n->X + lm, py = n->Y + tm;
  const QPoint c1(n->Des1->X + lm, n->Des1->Y + tm), c2(n->Des2->X + lm, n->Des2->Y + tm);
  if (FTreeStyle == tsTraditional) {
    FCanvas.Brush.Color = EdgePen.Color;
    RenderPolygon({QPoint(px, py + w), QPoint(px, py - w), c1, c2});
  } else {
    FCanvas.Brush.Color = e.Brush.Color;
    // Spreads the near end at right angles to the branch. At angle 0 this gives (0, w), the same
    // two points as in the traditional style.
    const int sx = Rnd(w * std::sin(n->Angle)), sy = Rnd(w * std::cos(n->Angle));
    RenderPolygon({QPoint(px + sx, py + sy), QPoint(px - sx, py - sy), c1, c2});
  }
  FCanvas.Pen = BranchPen;
}

// ---- names ----

void TTreeCustomControl::DrawOTUName(TNode* n) {
  TNamePlace place;
  if (!PlaceOTUName(n, place)) return;
  // Which crowded names are left out is decided once per layout, for the whole picture.
  if (FAvoidNameOverlap && !FDrawIndex.NameShown(n)) return;
  FCanvas.Font = *place.Font;
  FCanvas.Font.Orientation = 0;
  FCanvas.Brush.Style = bsClear;
  // White means that no colour was chosen for this tip, and the control's FHighlightColor is used.
  if (n->IsHighlighted) FCanvas.Font.Color = n->HighlightColor == clWhite ? FHighlightColor : n->HighlightColor;
  const int x = place.X, y = place.Y;
  try {
    if (!n->MappedName.empty()) {
      // The mapped data name stands out in bold before the tree's own name.
      const TFont plain = FCanvas.Font;
      FCanvas.Font.Style |= fsBold;
      RenderTextOut(x, y, n->MappedName);
      FCanvas.Font = plain;
      // The tree's own name follows if asked for, or if the mapped name is one of the two
      // placeholders. Its offset is measured in the bold font, with one space as the gap.
      if (ShowMappedTreeNames || n->MappedName == "<user added>" || n->MappedName == "<unmapped>")
        RenderTextOut(x + TextWidthIn(n->MappedName + " ", FBoldNameFont), y, place.Text);
    } else {
      RenderTextOut(x, y, place.Text);
    }
  } catch (const std::exception& ex) {
    NoteNameError(ex);
  }
}

void TTreeCustomControl::NoteNameError(const std::exception& e) {
  // One message per drawing, shown after it: a failing name must not stop the tree.
  if (FDrawError.empty())
    FDrawError = std::string(e.what()) + "; DrawOTUName has encountered an error, please report this to ORVA's authors";
}

void TTreeCustomControl::WriteRotated(int x, int y, const std::string& text, int orientation) {
  const int keep = FCanvas.Font.Orientation;
  FCanvas.Font.Orientation = orientation;
  RenderTextOut(x, y, text);
  FCanvas.Font.Orientation = keep;
}

// Writes the name along its branch. A compressed node shows its caption, placed midway between the
// corners of its triangle; the offsets use the label sizes stored with the node.
void TTreeCustomControl::DrawRotatedName(TNode* n) {
  const TNodeAttrib& e = *AttribOf(n);
  if (!e.ShowTaxonName) return;
  // Names that would cover the one before are left out, as decided for the layout.
  if (FAvoidNameOverlap && !FDrawIndex.NameShown(n)) return;
  const bool compressed = n->IsCompressed && !n->IsOTU;
  const TFont& font = compressed ? e.CaptionFont : e.Font;
  FCanvas.Font = font;
  FCanvas.Brush.Style = bsClear;
  if (n->IsHighlighted) FCanvas.Font.Color = n->HighlightColor == clWhite ? FHighlightColor : n->HighlightColor;
  const int f = FontHeight(font), w = BranchPenWidth(n);
  const int W = n->LabelWidths[0], H = n->LabelWidths[1];
  TNodeMarker marker;
  // A marker pushes the name outward by twice the font height. With f = 12 and w = 1 the value is
  // -7 without a marker and 17 with one.
  const double along = -Rnd((f + 2 * w - (MarkerOf(n, marker) ? 4 * f : 0)) * 0.5);
  const double across = -Rnd(2.0 * f / 3);
  const double A = FLabelOnLeft ? n->Angle + kPi : n->Angle;
  // Orientation counts tenths of a degree, so a full circle is 3600 and π/2 is 900. A name on the
  // left at angle π gets A = 2π and reads upright.
  const int orientation = Rnd(A * 0.5 / kPi * 3600);
  const double c = std::cos(A), s = std::sin(A);
  int x = (compressed ? (n->Des1->X + n->Des2->X) / 2 : n->X) + FLeftMargin;
  int y = (compressed ? (n->Des1->Y + n->Des2->Y) / 2 : n->Y) + FTopMargin;
  // Text starts at the given point, so a name on the left is moved outward by its width W to end
  // near its node. On target 0, at angle π with W = 80, H = 10 and along = -7, x changes by 7 - 80
  // - 10 = -83. The other targets use different offsets, so a change to one does not carry over.
  if (FDrawingTarget == 0) {
    if (!FLabelOnLeft) {
      x += Rnd(c * along + s * across) + Rnd(H * c);
      y += -Rnd(s * along - c * across) - Rnd(H * s);
    } else {
      x += -Rnd(c * along - s * across) - Rnd(W * c) - Rnd(H * c);
      y += Rnd(s * along + c * across) + Rnd(W * s) + Rnd(H * s);
    }
  } else if (!FLabelOnLeft) {
    x += Rnd(c * along + s * across) + Rnd(H * s) + Rnd(H * c);
    y += Rnd(H * c) - Rnd(s * along - c * across) - Rnd(H * s);
  } else if (FDrawingTarget == 1) {
    x += -Rnd(W * c * 0.5) - Rnd(H * c);
    y += Rnd(W * s * 0.5) + Rnd(H * s);
  } else {
    x += -Rnd(W * c) - Rnd(H * c);
    y += Rnd(W * s) + Rnd(H * s);
  }
  const std::string text = compressed ? e.Caption : n->Name;
  try {
    WriteRotated(x, y, text, orientation);
  } catch (const std::exception& ex) {
    NoteNameError(ex);
  }
}

// ---- brackets, images, error bars ----

void TTreeCustomControl::DrawCaptionBracket(TNode* n) {
  const TNodeAttrib& e = *AttribOf(n);
  const int lm = FLeftMargin, tm = FTopMargin;
  FCanvas.Pen = ScalePen;
  FCanvas.Brush.Style = bsClear;
  const int fc = FontHeight(e.CaptionFont);
  // Leaves room for the node id in parentheses between the node and the bracket.
  const int g = ShowNodeIds ? FCanvas.TextWidth("(" + std::to_string(n->Index) + ")") : 0;
  int bx = n->BracketX;
  const int top = n->BracketTop, bottom = n->BracketBottom;
  const int mid = Rnd((top + bottom) * 0.5);
  if (e.ShowBracket) {
    const int bw = e.BracketPen.Width;
    FCanvas.Pen.Width = bw;
    FCanvas.Pen.Color = e.BracketPen.Color;
    bx = 2 * bw + n->BracketX + g;
    if (e.BracketStyle == brsSquare) {
      // With bw = 2, BracketX = 300, g = 0 and fc = 12 the arms run from 302 to 308, bx is 304 and
      // a caption without an image starts at 316.
      const int x0 = bw + n->BracketX + g, x1 = x0 + Rnd(fc * 0.5);
      RenderPolyline({QPoint(x0 + lm, top + tm), QPoint(x1 + lm, top + tm), QPoint(x1 + lm, bottom + tm), QPoint(x0 + lm, bottom + tm)});
    } else if (e.BracketStyle == brsLine) {
      const int x = n->BracketX + fc + 2 * bw + g + lm;
      RenderLine(x, top + tm, x, bottom + tm);
    }
  }
  if (!e.Caption.empty() && e.ShowLabel()) {
    FCanvas.Font = e.CaptionFont;
    FCanvas.Font.Orientation = 0;
    const bool image = e.HasImage() && e.ShowImage;
    const int iw = image ? e.Image.width() : 0, ih = image ? e.Image.height() : 0;
    const int cw = FCanvas.TextWidth(e.Caption);
    int cx = bx + fc, cy = mid - Rnd(fc * 0.5);
    if (image) {
      // DrawGroupImage places the image by the same ImagePosition on its own, so the two have to
      // be changed together. For gaTop, a caption of width 20 under an image of width 40 moves
      // right by 10 to be centred.
      switch (e.ImagePosition) {
        case gaLeft: cx = bx + iw + 2 * fc; break;
        case gaRight: break;
        case gaTop:
          if (cw < iw) cx += Rnd(iw * 0.5) - Rnd(cw * 0.5);
          cy = bottom - top < ih + fc ? top + ih + fc : mid + Rnd(ih * 0.5) + fc;
          break;
        case gaBottom:
          if (cw < iw) cx += Rnd(iw * 0.5) - Rnd(cw * 0.5);
          cy = bottom - top < ih + fc ? top + fc : mid - Rnd(ih * 0.5);
          break;
      }
    }
    RenderTextOut(cx + lm, cy + tm, e.Caption);
  }
  FCanvas.Pen = BranchPen;
}

void TTreeCustomControl::DrawGroupImage(TNode* n) {
  const TNodeAttrib& e = *AttribOf(n);
  const int span = n->BracketBottom - n->BracketTop, mid = Rnd((n->BracketTop + n->BracketBottom) * 0.5);
  const int fc = FontHeight(e.CaptionFont), iw = e.Image.width(), ih = e.Image.height();
  const int cw = n->LabelWidths[0];
  int ix = n->BracketX;
  if (!n->IsCompressed && e.ShowBracket) ix += 2 * e.BracketPen.Width;
  const bool caption = e.ShowLabel();
  if (caption) {
    switch (e.ImagePosition) {
      case gaRight: ix += cw + fc; break;
      case gaLeft: ix += fc; break;
      default:
        if (iw < cw) ix += Rnd((cw - iw) * 0.5);
        break;
    }
  }
  // Makes room for the marker of a compressed group.
  if (n->IsCompressed && e.ShowTaxonMarker) ix += fc;
  int iy;
  if (IsTip(n)) {
    // An image taller than the group's span is aligned with its top instead of being centred.
    iy = span < ih ? n->BracketTop : n->Y - Rnd(ih * 0.5);
  } else if (caption && e.ImagePosition == gaTop) {
    iy = span < fc + ih ? n->BracketTop : mid - fc - ih;
  } else if (caption && e.ImagePosition == gaBottom) {
    iy = fc + (span < fc + ih ? n->BracketTop : mid - ih);
  } else {
    iy = span < ih ? n->BracketTop : mid - Rnd(ih * 0.5);
  }
  RenderDraw(ix + FLeftMargin, iy + FTopMargin, e.Image);
}

// The same condition stands in DrawRectangularBranch, which is the branch routine that draws the
// bars; keep both alike.
bool TTreeCustomControl::HeightErrBarShown(const TNode* n) const {
  return (FIsTimeTree || FHasSamplingTimes) && !FDrawTopologyOnly && !n->IsOutgroup && ShowHeightErrBar;
}

void TTreeCustomControl::DrawHeightErrBar(TNode* n) {
  if (n->IsOTU || (n->IsOutgroup && HasCalibrations())) return;
  // These stay 0 when no FHeightErrBarFunc is set, and the bar then shrinks to a vertical stroke
  // at the node.
  double before = 0, after = 0;
  if (FHeightErrBarFunc) FHeightErrBarFunc(n->Index, before, after);
  const TPen& cur = FCurrentAttrib->LinePen;
  SetPenProps(BranchPen, cur.Style, pjsMiter, pecSquare, cur.Color, cur.Width);
  FCanvas.Pen = BranchPen;
  SetBrushProps(FCanvas.Brush, bsSolid, clWhite);
  // Half the bar's height, limited by the row distance: pen width 2 gives 6, or 4 if FPixelsPerOTU
  // is 4.
  const int g = std::min(3 * cur.Width, FPixelsPerOTU);
  const int px = n->X + FLeftMargin, y = n->Y + FTopMargin;
  // FLayoutScale turns heights into picture units: a before value of 0.5 at scale 200 reaches 100
  // to the left of the node.
  const int xl = px - Rnd(before * FLayoutScale), xr = px + Rnd(after * FLayoutScale);
  RenderPolygon({QPoint(xl, y + g), QPoint(xl, y - g), QPoint(xr, y - g), QPoint(xr, y + g)});
}

}  // namespace orva
