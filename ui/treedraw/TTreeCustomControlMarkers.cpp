// Node markers and the duplication and speciation marks, branch-length labels, the placement
// of the labels beside nodes, character states, the scales and the calibration markers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/MNumberFormat.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
constexpr double kMarkersPi = std::numbers::pi;
// TColor keeps red in the lowest byte, so 0x0000FF is pure red here, not blue.
constexpr TColor clRed = 0x0000FF;
constexpr TColor clPurple = 0x800080;
bool IsMarkerTip(const TNode* n) { return n->IsOTU || n->IsCompressed; }
// Callers read Des1 and Des2 as the two far corners of the collapsed figure without a null check,
// which is why OTU nodes are ruled out here even when they are flagged compressed.
bool HasMarkerCorners(const TNode* n) { return n->IsCompressed && !n->IsOTU; }
// The shape constants encode fill by parity: odd is open, even is filled. A new shape must keep
// this pairing, because DrawMarkerShape picks the brush from this test alone.
bool IsOpenShape(int shape) { return shape % 2 == 1; }
// Takes the precision of the tick labels from the caption: "0.05" gives 2 and "10" gives 0.
// Everything after the dot is counted, so the caption must end with its digits.
int DecimalsOfCaption(const std::string& caption) {
  const auto dot = caption.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(caption.size() - dot - 1);
}
// More ticks than this cannot be told apart; a tiny scale must not stall the drawing.
constexpr int kMaxTicks = 20000;
}  // namespace

// ---- marker figures ----

void TTreeCustomControl::DrawSquareMarker(int cx, int cy, int half, double angle, bool filled) {
  FCanvas.Pen = MarkerPen;
  FCanvas.Brush = filled ? FillBrush : OpenBrush;
  std::vector<QPoint> pts;
  // The corners lie on a circle of radius half * sqrt(2), which makes the side 2 * half. With half
  // 6 and angle 0, r is 8.49 and the first corner lands at (cx + 6, cy - 6); sines are subtracted
  // because y grows downwards.
  const double r = half * std::sqrt(2.0);
  for (int k = 0; k < 4; ++k) {
    const double a = angle + kMarkersPi / 4 + k * kMarkersPi / 2;
    pts.emplace_back(cx + Rnd(r * std::cos(a)), cy - Rnd(r * std::sin(a)));
  }
  RenderPolygon(pts);
}

void TTreeCustomControl::DrawTriangleMarker(int cx, int cy, int r, double angle, bool filled) {
  FCanvas.Pen = MarkerPen;
  FCanvas.Brush = filled ? FillBrush : OpenBrush;
  std::vector<QPoint> pts;
  for (int k = 0; k < 3; ++k) {
    const double a = angle + k * 2 * kMarkersPi / 3;
    // Corners lie 4/3 r from the centre. For an upright triangle the cos(angle) term vanishes:
    // with r 6 the apex is 8 above cy, and the base is 4 below it and reaches 7 to either side.
    pts.emplace_back(cx + Rnd(r * (std::cos(a) * 4 / 3 + std::cos(angle) / 3)), cy - Rnd(r * 4.0 / 3 * std::sin(a)));
  }
  RenderPolygon(pts);
}

void TTreeCustomControl::DrawCircleMarker(int cx, int cy, int e, bool filled) {
  FCanvas.Pen = MarkerPen;
  FCanvas.Brush = filled ? FillBrush : OpenBrush;
  // The fixed 4 pixels keep the circle visible when the caller's s / 4 rounds down to 0.
  RenderEllipse(QRect(QPoint(cx - e - 4, cy - e - 4), QPoint(cx + e + 4, cy + e + 4)));
}

// Turn 0 draws the upright figures; the radial pass turns them with the branch. An up triangle
// has its apex up (angle +pi/2 with y growing downwards).
void TTreeCustomControl::DrawMarkerShape(int shape, int cx, int cy, int s, double turn) {
  const bool filled = !IsOpenShape(shape);
  const bool radial = FTreeStyle != tsTraditional;
  switch (shape) {
    case msOpenCircle:
    case msFilledCircle: DrawCircleMarker(cx, cy, s / 4, filled); break;
    case msOpenSquare:
    case msFilledSquare: DrawSquareMarker(cx, cy, s / 2, turn, filled); break;
    case msOpenUpTriangle:
    // The apex is twice as far from the drawing centre as the base, so the upright figure is
    // shifted by s / 6 to sit evenly on the node. With s 12 the centre moves down 2, and the
    // triangle then spans cy - 6 to cy + 6.
    case msFilledUpTriangle: DrawTriangleMarker(cx, radial ? cy : cy + Rnd(s / 6.0), s / 2, turn + kMarkersPi / 2, filled); break;
    case msOpenDownTriangle:
    case msFilledDownTriangle:
      DrawTriangleMarker(cx, radial ? cy : cy - Rnd(s / 6.0), s / 2, turn - kMarkersPi / 2, filled);
      break;
    case msOpenDiamond:
    // A diamond is the square turned by 45 degrees. With s 12 the half side is 5, so the corners
    // point 7 pixels out along the axes.
    case msFilledDiamond: DrawSquareMarker(cx, cy, Rnd(s / std::sqrt(6.0)), turn + kMarkersPi / 4, filled); break;
    default: break;
  }
}

// Draws the unturned markers. Tips, meaning OTUs and compressed nodes, need the consent of
// MarkerOf, while inner nodes need their ShowNodeMarker attribute; a node with Shape 0 is passed
// over in either case.
void TTreeCustomControl::DrawMarkers() {
  for (TNode* n : FPaintNodes) {
    if (n->Marker.Shape == 0) continue;
    const TNodeAttrib& e = *AttribOf(n);
    TNodeMarker m;
    if (IsMarkerTip(n)) {
      if (!MarkerOf(n, m)) continue;
    } else if (!e.ShowNodeMarker) {
      continue;
    }
    // DrawEventMarkers stores its diamond in the same Marker field, so without this test an event
    // node with ShowNodeMarker set could have that diamond drawn here as well.
    if (IsGeneDups && (n->IsGeneDuplication || n->IsSpeciation)) continue;
    const int shape = n->Marker.Shape;
    const int s = FontHeight(n->IsOTU ? e.Font : e.CaptionFont);
    // The integer division comes first, so the pen width grows in steps of 9 pixels of font
    // height: s 17 gives 1, doubled to 2 for the open speciation diamond.
    const int width = s / 9 * (shape == msOpenDiamond && n->IsSpeciation ? 2 : 1);
    SetPenProps(MarkerPen, psSolid, pjsMiter, pecSquare, n->Marker.Color, width);
    SetBrushProps(FillBrush, bsSolid, n->Marker.Color);
    SetBrushProps(OpenBrush, bsSolid, clWhite);
    int cx = n->X + FLeftMargin, cy = n->Y + FTopMargin;
    if (IsMarkerTip(n)) {
      // A collapsed group ends at its corners rather than at its own node, so the marker starts
      // from Des1->X. In a topology-only drawing it starts from the node itself.
      if (HasMarkerCorners(n) && !FDrawTopologyOnly) cx = n->Des1->X + FLeftMargin;
      cx += 2 * BranchPenWidth(n) + s;
      // The character state is written between the tip and the marker, so the marker moves right
      // by the width of that text plus two font heights.
      if (n->IsOTU && ShowCharState()) cx += TextWidth(CharStateFont, n->CharState) + 2 * FontHeight(CharStateFont);
      if (HasMarkerCorners(n)) cy = (n->Des1->Y + n->Des2->Y) / 2 + FTopMargin;
    }
    DrawMarkerShape(shape, cx, cy, s, 0);
  }
}

// Counterpart of DrawMarkers for trees whose branches point in different directions. Only visible
// tips are marked, and the offset from the tip runs along the branch angle instead of straight to
// the right.
void TTreeCustomControl::DrawRadialMarkers() {
  for (TNode* n : FPaintNodes) {
    TNodeMarker m;
    if (!IsMarkerTip(n) || n->IsHidden || !MarkerOf(n, m)) continue;
    const TNodeAttrib& e = *AttribOf(n);
    const int s = FontHeight(n->IsOTU ? e.Font : e.CaptionFont);
    SetPenProps(MarkerPen, psSolid, pjsMiter, pecRound, m.Color, s / 9);
    SetBrushProps(FillBrush, bsSolid, m.Color);
    SetBrushProps(OpenBrush, bsSolid, clWhite);
    int x = n->X, y = n->Y;
    // A collapsed group is marked from the midpoint of its two far corners, since its own node
    // lies at the inner end.
    if (HasMarkerCorners(n)) {
      x = (n->Des1->X + n->Des2->X) / 2;
      y = (n->Des1->Y + n->Des2->Y) / 2;
    }
    const double d = s + 2 * BranchPenWidth(n);
    // Moves d pixels outwards from the tip. With s 12 and a pen width of 1, d is 14, so a branch
    // at angle 0 has its marker centred 14 pixels to the right.
    const int cx = x + Rnd(d * std::cos(n->Angle)) + FLeftMargin, cy = y - Rnd(d * std::sin(n->Angle)) + FTopMargin;
    DrawMarkerShape(m.Shape, cx, cy, s, n->Angle);
  }
}

// Marks inner nodes flagged as duplications with filled blue diamonds and speciations with open
// red ones. The choice is written to n->Marker and stays there after drawing, replacing whatever
// marker the node had.
void TTreeCustomControl::DrawEventMarkers() {
  if (!ShowGeneDupMarkers && !ShowSpeciationMarkers) return;
  for (TNode* n : FPaintNodes) {
    if (n->IsOTU || (!n->IsGeneDuplication && !n->IsSpeciation)) continue;
    // A node carrying both flags is drawn as a duplication, and only when both kinds of marker are
    // switched on; with just one kind on it gets no mark, because spec excludes duplications.
    const bool dup = n->IsGeneDuplication && ShowGeneDupMarkers && (!n->IsSpeciation || ShowSpeciationMarkers);
    const bool spec = !dup && n->IsSpeciation && ShowSpeciationMarkers && !n->IsGeneDuplication;
    if (!dup && !spec) continue;
    n->Marker = dup ? TNodeMarker{msFilledDiamond, clBlue} : TNodeMarker{msOpenDiamond, clRed};
    const int s = FontHeight(AttribOf(n)->CaptionFont);
    SetPenProps(MarkerPen, psSolid, pjsMiter, pecRound, n->Marker.Color, s / 9 * (spec ? 2 : 1));
    SetBrushProps(FillBrush, bsSolid, n->Marker.Color);
    SetBrushProps(OpenBrush, bsSolid, clWhite);
    DrawMarkerShape(n->Marker.Shape, n->X + FLeftMargin, n->Y + FTopMargin, s, 0);
  }
}

// ---- branch lengths ----

bool TTreeCustomControl::LeftLabelsShown() const { return (isStats() && ShowStats) || ShowNodeIds || ShowDivergenceTimes; }

// Tells which end of the branch a label too long for it must respect: true keeps its left edge
// clear of the ancestor's joint, false lets it run left past the ancestor. With a fixed position
// the second child gets true; in automatic mode all branches do, unless labels are shown left of
// the nodes.
bool TTreeCustomControl::BLenKeepsOffJoint(const TNode* node) const {
  const bool second = node->Anc && node->Anc->Des2 == node;
  if (BLenPosition != bipAutomatic) return second;
  return !LeftLabelsShown();
}

// Returns the top left corner of the label in canvas coordinates. The node must have an ancestor,
// which is read unchecked; DrawBranchLengths filters out the root and detached nodes beforehand.
void TTreeCustomControl::PlaceBranchLengthLabel(const TNode* node, const std::string& text, QPoint& point) const {
  const TNode* a = node->Anc;
  const int tw = TextWidth(BLensFont, text), w = BranchPenWidth(node);
  const int fb = FontHeight(BLensFont);
  const int h = 2 * w + (3 * fb) / 2;
  // Centres the text on the branch. From 100 to 200 with a text 40 wide, x is 200 - 40 - 30 = 130.
  // A text 140 wide would start at 80, and the clamps below move it to 104 or to 56, depending on
  // which end must stay clear.
  int x = node->X - tw - (node->X - a->X - tw) / 2;
  if (BLenKeepsOffJoint(node))
    x = std::max(x, a->X + 4);
  else if (!node->IsOTU)
    x = std::min(x, node->X - tw - 4);
  const bool first = a->Des1 == node;
  const bool below = BLenPosition == bipBelowBranch || (BLenPosition == bipAutomatic && LeftLabelsShown());
  int y;
  if (FBranchStyle == bsStraight && FTreeStyle == tsTraditional && x > a->X) {
    const double d = a->Y - node->Y;
    // A branch of zero width can still get here, because the clamp puts x 4 pixels past the
    // ancestor; the test avoids dividing by zero.
    const double r = node->X != a->X ? double(node->X - x) / (node->X - a->X) : 0;
    // For a centred label, yl and yr are the heights of the sloping line at the label's left and
    // right edges. With the ancestor at (100, 100), the node at (200, 60) and x 130, d is 40 and r
    // is 0.7, giving yl 88 and yr 72. A first child's label placed above uses yr, so it clears the
    // end of a rising branch.
    const int yl = node->Y + Rnd(d * r), yr = a->Y - Rnd(d * r);
    if (below)
      y = (first ? yl : yr) + h + 5 * fb;
    else if (BLenPosition == bipAboveBranch || first)
      y = first ? yr - h : yl - h;
    else if (node->IsOTU && a != FRoot)
      y = yl - h;
    else if (node->Y == a->Y)
      y = a->Y + h / 4;
    else
      y = a->Y + h - Rnd(d * r);
  } else if (below) {
    y = node->Y + h / 4;
  } else if (BLenPosition == bipAboveBranch || first) {
    y = node->Y - h;
  } else if (node->IsOTU && a != FRoot) {
    // A second-child tip also has its label above the line, unless it hangs directly from the
    // root.
    y = node->Y - h;
  } else {
    y = node->Y + fb + h / 4;
  }
  point = QPoint(x + FLeftMargin, y + FTopMargin);
}

// Writes the lengths in node order. FLabelRoom decides whether each label still gets a place, so
// where labels compete the node with the lower index is served first.
void TTreeCustomControl::DrawBranchLengths() {
  FCanvas.Font = BLensFont;
  FCanvas.Brush.Style = bsClear;
  const bool linear = Linearized();
  const bool scaled = linear && std::fabs(FTimeFactor - 1) > 1e-8;
  for (int i = 1; i <= GetNoOfNodes(); ++i) {
    if (i % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(i));
    const TNode* n = Node(i);
    if (n == FRoot || !n->Anc || n->IsHidden || !NodeNeedsDrawing(n)) continue;
    // In a linearized tree the drawn length is the difference in height between the two ends, not
    // the stored BranchLength.
    const double length = linear ? n->Anc->Height - n->Height : n->BranchLength;
    // The cutoff is compared with the length before time scaling. The small tolerance keeps a
    // length equal to the cutoff visible despite rounding; topology-only drawings ignore the
    // cutoff.
    if (!FDrawTopologyOnly && length < FBLenCutoff - 1e-8) continue;
    const double value = scaled ? FTimeFactor * length : length;
    // At least the chosen decimals, more when the length is too small to show two digits.
    const std::string text = LabelNumberText(value, 2, BLenDecimals, std::max(8, BLenDecimals));
    FCanvas.Font.Color = value < 0 ? clBlue : clBlack;
    QPoint p;
    PlaceBranchLengthLabel(n, text, p);
    if (!TakeLabelRoom(p.x(), p.y(), text)) continue;
    RenderTextOut(p.x(), p.y(), text);
  }
}

// Measures with the font currently set on the canvas, so the caller must select the label's font
// first. A false result means the label is to be left out.
bool TTreeCustomControl::TakeLabelRoom(int x, int y, const std::string& text) {
  const int w = FCanvas.TextWidth(text), h = FCanvas.TextHeight(text);
  return FLabelRoom.Take({x, y, x + w, y + h});
}

// ---- labels beside nodes ----

void TTreeCustomControl::PlaceNodeLabel(const TNode* node, const std::string& text, int& x, int& y) const {
  const int tw = FCanvas.TextWidth(text);
  const TNode* a = node->Anc;
  // The child whose line thickness the label must clear: Des1 for labels above, Des2 for those
  // below, and in automatic mode the child on the same side as the node itself is of its ancestor.
  const TNode* ref = StatsPosition == bipAboveBranch   ? node->Des1
                     : StatsPosition == bipBelowBranch ? node->Des2
                     : (a && a->Des1 == node)          ? node->Des1
                                                       : node->Des2;
  const int h = LabelBranchPenWidth(ref);
  int l;
  // l is the gap from the label's right edge to the node, limited at both ends. With tw 40 and h
  // 2, a margin of -60 is held at -42, so the label starts 2 pixels right of the node; on a branch
  // 100 long a margin of 150 is held at 102, ending it 2 pixels left of the ancestor.
  if (-(tw + h) > FStatsMargin.x())
    l = -(tw + h);
  else if (a && node->X - a->X + h < FStatsMargin.x())
    l = node->X - a->X + h;
  else
    l = FStatsMargin.x() + h;
  x = node->X - tw - l + FLeftMargin;
  const int b = BranchPenWidth(node) + FStatsMargin.y();
  // In automatic mode the label goes above when branch lengths are shown, because
  // PlaceBranchLengthLabel then puts those below the line. Otherwise it follows the node: above if
  // the node is level with its ancestor or higher on the canvas.
  const bool above = StatsPosition == bipAboveBranch ||
                     (StatsPosition == bipAutomatic && ((isBranchLength() && ShowBLen()) || !a || node->Y <= a->Y));
  y = (above ? node->Y - FontHeight(StatsFont) - b : node->Y + b) + FTopMargin;
}

// Places the time just right of an inner node, centred on it vertically. With an error bar the
// text drops below the bar by at most two OTU spacings: a pen width of 2 and 18 pixels per OTU
// give 2 * min(6, 18) = 12.
void TTreeCustomControl::PlaceTimeLabel(const TNode* node, const std::string&, int& x, int& y) const {
  x = node->X + 4 * LabelBranchPenWidth(node->Des2);
  if (FShowCalibrationMarkers) x += Rnd(FontHeight(AttribOf(node)->Font) / 3.0);
  if (HeightErrBarShown(node))
    y = node->Y + 2 * std::min(3 * AttribOf(node)->LinePen.Width, FPixelsPerOTU);
  else
    y = node->Y - Rnd(FontHeight(TimesFont) * 0.5);
  x += FLeftMargin;
  y += FTopMargin;
}

void TTreeCustomControl::DrawCharStates() {
  FCanvas.Font = CharStateFont;
  FCanvas.Brush.Style = bsClear;
  for (int i = 1; i <= GetNoOfNodes(); ++i) {
    if (i % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(i));
    const TNode* n = Node(i);
    // The root of an unrooted tree is only a drawing aid, so no state is written there.
    if ((n == FRoot && !FIsRooted) || n->IsHidden || !NodeNeedsDrawing(n)) continue;
    const int x = n->X + 4 + (IsMarkerTip(n) ? BranchPenWidth(n) : LabelBranchPenWidth(n));
    const int y = n->Y - Rnd(FCanvas.TextHeight(n->CharState) * 0.5);
    RenderTextOut(x + FLeftMargin, y + FTopMargin, n->CharState);
  }
}

// ---- scales ----

void TTreeCustomControl::DrawLinearScales() {
  // Without branch lengths in the layout a distance scale would measure nothing.
  if (FDrawTopologyOnly) return;
  SetPenProps(ScalePen, psSolid, pjsMiter, pecSquare, ScalePen.Color, ScalePen.Width);
  FCanvas.Pen = ScalePen;
  FCanvas.Brush.Style = bsClear;
  FCanvas.Font = ScaleFont;
  // Text angle is part of the font, so it is reset to keep the captions horizontal.
  FCanvas.Font.Orientation = 0;
  if (FIsTimeTree || ForceLinearized || ShowSamplingTimeScale)
    DrawScaleRuler();
  else
    DrawScaleBar();
}

void TTreeCustomControl::DrawScaleBar() {
  if (!ShowScale) return;
  const int x0 = FIsRooted && ShowRoot ? 160 : 60;
  int y = 4 * FPictureHeight - 4 * FontHeight(ScaleFont);
  if (FTreeStyle != tsRadiation) y -= 40;
  // FLayoutScale is pixels per unit of length: at 500, a scale length of 0.1 gives a bar of 50
  // pixels.
  const int l = Rnd(FLayoutScale * FScaleLength);
  RenderLine(x0, y, x0 + l, y);
  RenderLine(x0, y - 4, x0, y + 4);
  RenderLine(x0 + l, y - 4, x0 + l, y + 4);
  const std::string caption = FScaleUnitCaption.empty() ? FScaleCaption : FScaleCaption + " " + FScaleUnitCaption;
  RenderTextOut((2 * x0 + l - FCanvas.TextWidth(caption)) / 2, y + 4 + 15, caption);
}

// Draws one axis that can carry two scales. When both are shown, time ticks and labels take the
// upper side and lengths the lower; a single scale has ticks crossing the axis and labels beneath
// it.
void TTreeCustomControl::DrawScaleRuler() {
  const bool bl = ShowScale;
  // A zero time factor is refused because the tick spacing below is divided by it.
  const bool time = HasTimeScale() && (ShowTimeScale || ShowSamplingTimeScale) && FTimeFactor != 0;
  if (!bl && !time) return;
  const int f = FontHeight(ScaleFont);
  const int y = 4 * FPictureHeight - 4 * f - 40;
  const int axisEnd = FLeftMargin + Rnd(FLayoutScale * FMaxDepth);
  RenderLine(FLeftMargin, y, axisEnd, y);
  // Depth is measured back from the tips: 0 falls on the right end of the axis and FMaxDepth on
  // the left margin.
  auto xAt = [&](double depth) { return FLeftMargin + Rnd((FMaxDepth - depth) * FLayoutScale); };
  int lastBl = 0, lastTime = 0;
  const bool timeShown = time && ShowTimeScale;
  if (bl && FScaleLength > 0) {
    const int d = DecimalsOfCaption(FScaleCaption);
    // The limit is applied while the value is still a double, so a huge quotient cannot overflow
    // the conversion to int.
    const int count = static_cast<int>(std::min<double>(kMaxTicks, std::trunc(FMaxDepth / FScaleLength)));
    const int stride = AxisStride(FScaleLength * FLayoutScale, count, [&](int k) { return FormatFixed(k * FScaleLength, d); });
    for (int k = 0; k <= count; ++k) {
      const int x = xAt(k * FScaleLength);
      RenderLine(x, timeShown ? y : y - 6, x, y + 6);
      if (FScaleLengthKept > 0 && FScaleLengthKept < FScaleLength)
        for (double v = k * FScaleLength + FScaleLengthKept; v < (k + 1) * FScaleLength - 1e-12 && v <= FMaxDepth; v += FScaleLengthKept) {
          const int mx = xAt(v);
          RenderLine(mx, timeShown ? y : y - 6 + 4, mx, y + 6 - 4);
        }
      // Ticks are drawn at each step, but only those at multiples of the stride are labelled.
      if (k % stride != 0) continue;
      const std::string label = FormatFixed(k * FScaleLength, d);
      lastBl = FCanvas.TextWidth(label);
      RenderTextOut(x - lastBl / 2, y + 6 + 5, label);
    }
    if (!FScaleUnitCaption.empty()) RenderTextOut(axisEnd + lastBl, y + 6 + 5, FScaleUnitCaption);
  }
  if (timeShown) {
    const int d = DecimalsOfCaption(FTimeScaleCaption);
    // Converts the time tick to depth: a tick of 5 with a factor of 200 is 0.025 of depth, so a
    // tree 0.1 deep gets count 4. Labels start at FLatestTime on the right and change by one tick
    // per step leftwards.
    const double step = FTimeTick / FTimeFactor;
    const int count = static_cast<int>(std::min<double>(kMaxTicks, std::trunc(FTimeFactor * FMaxDepth / FTimeTick)));
    const int ty = bl ? y - 6 - f - 5 : y + 6 + 5;
    const int stride = AxisStride(step * FLayoutScale, count, [&](int k) { return FormatFixed(FLatestTime + k * FTimeTick, d); });
    for (int k = 0; k <= count; ++k) {
      const int x = xAt(k * step);
      RenderLine(x, y - 6, x, bl ? y : y + 6);
      if (FTimeTickKept > 0 && FTimeTickKept < FTimeTick)
        for (double v = k * FTimeTick + FTimeTickKept; v < (k + 1) * FTimeTick - 1e-12; v += FTimeTickKept) {
          const int mx = xAt(v / FTimeFactor);
          // The last interval may reach beyond the deepest node, so small ticks stop at the left
          // margin.
          if (mx < FLeftMargin) break;
          RenderLine(mx, y - 6 + 4, mx, bl ? y : y + 6 - 4);
        }
      if (k % stride != 0) continue;
      const std::string label = FormatFixed(FLatestTime + k * FTimeTick, d);
      lastTime = FCanvas.TextWidth(label);
      RenderTextOut(x - lastTime / 2, ty, label);
    }
    if (!FTimeUnitCaption.empty()) RenderTextOut(axisEnd + std::max(lastBl, lastTime), ty, FTimeUnitCaption);
  }
}

// Finds how many ticks to advance from one label to the next by measuring all labels in the
// current canvas font, so ScaleFont must already be set. Callers compute k % stride, so the result
// must not be 0.
int TTreeCustomControl::AxisStride(double spacing, int count, const std::function<std::string(int)>& label) const {
  int widest = 0;
  for (int k = 0; k <= count; ++k) widest = std::max(widest, FCanvas.TextWidth(label(k)));
  return AxisLabelStride(spacing, widest, FCanvas.TextWidth("0"));
}

void TTreeCustomControl::DrawCircleScale() {
  if (!ShowScale || FDrawTopologyOnly || FScaleLength == 0) return;
  SetPenProps(ScalePen, psSolid, pjsMiter, pecSquare, ScalePen.Color, ScalePen.Width);
  FCanvas.Pen = ScalePen;
  FCanvas.Brush.Style = bsClear;
  FCanvas.Font = ScaleFont;
  FCanvas.Font.Orientation = 0;
  // StartAngle turns the scale clockwise by 30 degrees per unit: 0 points up, 3 right and 6 down.
  const double theta = (0.5 - StartAngle / 6.0) * kMarkersPi;
  const double cx = FRadialOrigin.x() + FLeftMargin, cy = FRadialOrigin.y() + FTopMargin;
  const TNode* first = FRoot;
  while (!first->IsOTU) first = first->Des1;
  // Shifts the scale sideways by a font height, or one and a half if the first tip is hidden, so
  // that it runs beside the starting direction rather than on it.
  const double o = FontHeight(FOTUFont) * (first->IsHidden ? 1.5 : 1.0);
  const double ux = std::cos(theta), uy = -std::sin(theta);
  const double sx = std::cos(theta + kMarkersPi / 2), sy = -std::sin(theta + kMarkersPi / 2);
  // Maps a distance from the centre and a sideways offset to a canvas point. The u vector points
  // outwards along the scale, and s is perpendicular to it, a quarter turn anticlockwise.
  auto at = [&](double r, double side) { return QPoint(Rnd(cx + r * ux + side * sx), Rnd(cy + r * uy + side * sy)); };
  auto line = [&](QPoint a, QPoint b) { RenderLine(a.x(), a.y(), b.x(), b.y()); };
  const int f = FontHeight(ScaleFont);
  const double outer = Radius;
  if (FIsTimeTree) {
    // FCenterMargin is a percentage of the radius: 20 with a radius of 300 starts the axis at 60,
    // or at 30 when the root stub is drawn.
    double inner = FCenterMargin * outer / 100;
    if (FIsRooted && ShowRoot) inner -= 0.1 * outer;
    line(at(inner, o), at(outer, o));
    const int d = DecimalsOfCaption(FScaleCaption);
    const int count = static_cast<int>(std::min<double>(kMaxTicks, std::trunc(FMaxDepth / FScaleLength)));
    // Depth runs inwards from the rim. With outer 300, inner 60 and FMaxDepth 12, a depth of 3
    // falls at 300 - 240 * 3 / 12 = 240.
    auto dist = [&](double v) { return outer - (outer - inner) * v / FMaxDepth; };
    for (int k = 0; k <= count; ++k) {
      const double r = dist(k * FScaleLength);
      line(at(r, o), at(r, o + f));
      if (FScaleLengthKept > 0 && FScaleLengthKept < FScaleLength)
        for (double v = k * FScaleLength + FScaleLengthKept; v < (k + 1) * FScaleLength - 1e-12 && v <= FMaxDepth; v += FScaleLengthKept)
          line(at(dist(v), o), at(dist(v), o + f * 2.0 / 3));
      const std::string label = FormatFixed(k * FScaleLength, d);
      QPoint p = at(r, o + f + 2);
      // The label stays on the outer side and reads left to right.
      if (sx < 0) p.rx() -= FCanvas.TextWidth(label);
      if (sy < 0) p.ry() -= f;
      RenderTextOut(p.x(), p.y(), label);
    }
  } else {
    const int l = Rnd(FScaleLength * FLayoutScale);
    const QPoint a = at(outer - l, o), b = at(outer, o);
    line(a, b);
    line(at(outer - l, o - 4), at(outer - l, o + 4));
    line(at(outer, o - 4), at(outer, o + 4));
    const std::string caption = FScaleUnitCaption.empty() ? FScaleCaption : FScaleCaption + " " + FScaleUnitCaption;
    const QPoint m = at(outer - l / 2.0, o + 4 + 4);
    // When the sideways direction points up, the text is lifted by its height so that it does not
    // run back over the bar.
    RenderTextOut(m.x() - FCanvas.TextWidth(caption) / 2, sy < 0 ? m.y() - f : m.y(), caption);
  }
}

// Outlines each visible calibrated node with a diamond, leaving the branches inside it visible
// through the clear brush. Trees with sampling times get none.
void TTreeCustomControl::DrawCalibrationMarkers() {
  if (!FShowCalibrationMarkers || !FTreeLoaded || FCalibratedNodes.empty() || FHasSamplingTimes) return;
  // The diamond grows with the default branch pen: a width of 4 gives d 7, so its corners lie 8
  // pixels from the node.
  const int d = BranchPen.Width / 2 + 5;
  for (int index : FCalibratedNodes) {
    const TNode* n = Node(index);
    if (!n || n->IsHidden) continue;
    const bool focused = FNodeFocused && FFocusedIndex == index;
    SetPenProps(FCanvas.Pen, psSolid, pjsMiter, pecSquare, focused ? clPurple : clRed, focused ? 3 : 2);
    FCanvas.Pen.Mode = pmCopy;
    FCanvas.Brush.Style = bsClear;
    const int x = n->X + FLeftMargin, y = n->Y + FTopMargin;
    RenderPolygon({QPoint(x, y - d - 1), QPoint(x + d + 1, y), QPoint(x, y + d + 1), QPoint(x - d - 1, y)});
  }
}

}  // namespace orva
