// The focus mark: a diamond around a focused node, an outline around a focused branch as it is
// drawn in each style. It is part of painting, drawn in not-xor over the tree on the screen only.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

// Four corners at distance D on both sides of the segment.
std::vector<QPoint> SegmentOutline(QPoint p0, QPoint p1, int d) {
  const double vx = p1.x() - p0.x(), vy = p1.y() - p0.y(), len = std::hypot(vx, vy);
  const QPoint o = len > 0 ? QPoint(Rnd(-vy / len * d), Rnd(vx / len * d)) : QPoint(0, d);
  return {p0 + o, p1 + o, p1 - o, p0 - o};
}

std::vector<QPoint> BoxOutline(int left, int top, int right, int bottom) {
  return {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
}

}  // namespace

void TTreeCustomControl::DrawFocus() {
  // Outside a paint the state has changed: the next paint shows the mark (or no longer does).
  if (!FPainting) {
    viewport()->update();
    return;
  }
  PaintFocusMark();
}

void TTreeCustomControl::PaintFocusMark() {
  if (FDrawingTarget != 0 || FExporting || !FTreeLoaded || FFocusedIndex == 0 || (!FNodeFocused && !FBranchFocused)) return;
  const TNode* n = Node(FFocusedIndex);
  if (!n || n->IsHidden) return;
  const TPen keptPen = FCanvas.Pen;
  const TBrush keptBrush = FCanvas.Brush;
  const bool event = n->IsGeneDuplication || n->IsSpeciation;
  FCanvas.Pen.Color = FNodeFocused ? clBlue : clLime;
  FCanvas.Pen.Width = FNodeFocused && event && IsGeneDups ? 3 : 1;
  FCanvas.Pen.Style = psSolid;
  FCanvas.Pen.Mode = pmNotXor;
  FCanvas.Brush.Style = bsClear;
  const int d = BranchPen.Width / 2 + 5;
  if (FNodeFocused) {
    const int x = n->X + FLeftMargin, y = n->Y + FTopMargin;
    RenderPolygon({QPoint(x, y - d - 1), QPoint(x + d + 1, y), QPoint(x, y + d + 1), QPoint(x - d - 1, y)});
  } else {
    PaintBranchOutline(n, d);
  }
  FCanvas.Pen = keptPen;
  FCanvas.Brush = keptBrush;
}

void TTreeCustomControl::PaintBranchOutline(const TNode* n, int d) {
  const int lm = FLeftMargin, tm = FTopMargin;
  const QPoint np(n->X + lm, n->Y + tm);
  const TNode* a = n->Anc;
  if (FTreeStyle == tsTraditional && FBranchStyle == bsRectangular) {
    if (!a) {
      if (FIsRooted && ShowRoot) {
        RenderPolygon(BoxOutline(lm - 25 - d, np.y() - d, lm + d, np.y() + d));
      } else if (!n->IsOTU) {
        // The vertical line between the first and last children drawn at the root's x.
        const TNode* top = n->Des1;
        while (!top->IsOTU && !top->IsCompressed && top->X == n->X) top = top->Des1;
        const TNode* bottom = n->Des2;
        while (!bottom->IsOTU && !bottom->IsCompressed && bottom->X == n->X) bottom = bottom->Des2;
        RenderPolygon(BoxOutline(np.x() - d, top->Y + tm - d, np.x() + d, bottom->Y + tm + d));
      }
      return;
    }
    RenderPolygon(BoxOutline(a->X + lm - d, np.y() - d, np.x() + d, np.y() + d));
    return;
  }
  if (!a) return;
  if (FTreeStyle == tsTraditional && FBranchStyle == bsCurved) {
    const TNode* from = a;
    const TNode* to = n;
    CurvedBranchEnds(n, from, to);
    const int x0 = from->X + lm, y0 = from->Y + tm, x1 = to->X + lm, y1 = to->Y + tm;
    const int w = x1 - x0, h = std::abs(y1 - y0);
    if (w < 2 * d || h < 2 * d) {
      RenderPolygon(SegmentOutline(QPoint(x0, y0), QPoint(x1, y1), d));
      return;
    }
    const int segs = std::clamp(static_cast<int>(std::ceil(3.0 * w / 25)), 3, 15);
    const double len = std::hypot(w, y1 - y0);
    const QPoint o(Rnd(-(y1 - y0) / len * d), Rnd(w / len * d));
    std::vector<QPoint> curve(static_cast<std::size_t>(segs + 1));
    for (int k = 0; k <= segs; ++k) {
      const int x = k == segs ? x1 : x0 + Rnd(static_cast<double>(w) * k / segs);
      curve[static_cast<std::size_t>(k)] = QPoint(x, k == 0 ? y0 : k == segs ? y1 : CurvedBranchY(x, x0, y0, x1, y1));
    }
    // One copy on each side, joined at both ends.
    std::vector<QPoint> outline;
    outline.reserve(2 * curve.size());
    for (const QPoint& p : curve) outline.push_back(p + o);
    for (auto it = curve.rbegin(); it != curve.rend(); ++it) outline.push_back(*it - o);
    RenderPolygon(outline);
    return;
  }
  if (FTreeStyle == tsCircle) {
    const double r = n->Radius - a->Radius;
    const QPoint ap(np.x() - Rnd(r * std::cos(n->Angle)), np.y() + Rnd(r * std::sin(n->Angle)));
    RenderPolygon(SegmentOutline(ap, np, d));
    if (a == FRoot) {
      // The root's arc from its own angle to this branch: two arcs closed at their radial ends.
      const int cx = FRadialOrigin.x() + lm, cy = FRadialOrigin.y() + tm;
      const int start = Rnd(16 * a->Angle * 180 / std::numbers::pi);
      const int sweep = Rnd(16 * n->Angle * 180 / std::numbers::pi) - start;
      const int inner = std::max(0, Rnd(a->Radius) - d), outer = Rnd(a->Radius) + d;
      RenderArc(cx - inner, cy - inner, cx + inner, cy + inner, start, sweep);
      RenderArc(cx - outer, cy - outer, cx + outer, cy + outer, start, sweep);
      for (double angle : {a->Angle, n->Angle}) {
        const double c = std::cos(angle), s = std::sin(angle);
        RenderLine(cx + Rnd(inner * c), cy - Rnd(inner * s), cx + Rnd(outer * c), cy - Rnd(outer * s));
      }
    }
    return;
  }
  RenderPolygon(SegmentOutline(QPoint(a->X + lm, a->Y + tm), np, d));
}

}  // namespace orva
