// Hit tests: a client point becomes the node, branch or taxon name drawn under it, in drawing
// units (one per pixel) as the painting uses them. Large trees narrow the candidates with grids
// over the current layout; the answer is the first hit in index order (names: in post-order)
// either way, since both ways run the same tests.
#include <algorithm>
#include <cmath>

#include <QLineEdit>
#include <QPointF>

#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

double HitDistance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// The segment test: the perpendicular foot on the segment within D when the segment is long in
// both directions, else the segment's box widened by D.
bool SegmentHit(std::int64_t x, std::int64_t y, int x0, int y0, int x1, int y1, int d) {
  // The 2 * d limit sends short or nearly level and upright segments to the box test. With d = 5,
  // (0,0)-(100,4) is only 4 high, so it is hit for x from -5 to 105 and y from -5 to 9.
  const int lo = std::min(x0, x1), hi = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
  if (hi - lo > 2 * d && bottom - top > 2 * d) {
    const QPointF p(static_cast<double>(x), static_cast<double>(y));
    const QPointF f = TTreeCustomControl::PerpendicularFoot(p, QPointF(x0, y0), QPointF(x1, y1));
    // The foot is computed on the endless line, so a foot beyond either end has to be rejected
    // here. For (0,0)-(100,100) the point (-2,-2) lies on that line but misses, although the end
    // is less than 3 away.
    if (f.x() < lo || f.x() > hi || f.y() < top || f.y() > bottom) return false;
    return HitDistance(p.x(), p.y(), f.x(), f.y()) <= d;
  }
  return x >= lo - d && x <= hi + d && y >= top - d && y <= bottom + d;
}

// Distance from P to the polyline, within D.
bool PolylineHit(std::int64_t x, std::int64_t y, const std::vector<QPoint>& pts, int d) {
  const double px = static_cast<double>(x), py = static_cast<double>(y);
  // Written as i + 1 < size, so that an empty or one-point list gives no hit instead of wrapping
  // the unsigned count.
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double ax = pts[i].x(), ay = pts[i].y(), bx = pts[i + 1].x(), by = pts[i + 1].y();
    const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    // Clamping t keeps the nearest point on the piece, and a piece of zero length is measured from
    // its start, which avoids a division by zero. For (0,0)-(10,0) and the point (13,4), t = 1.3
    // becomes 1 and the distance to (10,0) is 5.
    const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
    if (HitDistance(px, py, ax + t * vx, ay + t * vy) <= d) return true;
  }
  return false;
}

// The box is the whole test for a rectangular branch, but only the candidate area of segments and
// curves in the grid; BranchHit still decides those.
THitBox ShapeBox(const TBranchShape& s, int d, int id) {
  using L = std::int64_t;
  if (s.Kind == bkRectangular) {
    // Only the horizontal line at the child's Y counts, not the vertical joint. Its half length is
    // raised to at least d so that short branches can be hit: X0 = 100, X1 = 104, d = 5 gives the
    // centre 102 and x from 97 to 107.
    const L c = Rnd((static_cast<double>(s.X0) + s.X1) * 0.5), h = std::max(Rnd((static_cast<double>(s.X1) - s.X0) * 0.5), d);
    return {c - h, L{s.Y1} - d, c + h, L{s.Y1} + d, id};
  }
  return {L{std::min(s.X0, s.X1)} - d, L{std::min(s.Y0, s.Y1)} - d, L{std::max(s.X0, s.X1)} + d, L{std::max(s.Y0, s.Y1)} + d, id};
}

}  // namespace

// Projects P on the line through A and B without limiting it to the part between them, so callers
// must check the ends themselves. When A and B coincide there is no direction and A is returned.
QPointF TTreeCustomControl::PerpendicularFoot(const QPointF& p, const QPointF& a, const QPointF& b) {
  const double vx = b.x() - a.x(), vy = b.y() - a.y(), len2 = vx * vx + vy * vy;
  if (len2 <= 0) return a;
  const double t = ((p.x() - a.x()) * vx + (p.y() - a.y()) * vy) / len2;
  return QPointF(a.x() + t * vx, a.y() + t * vy);
}

// ---- the index of the current layout ----

const TTreeHitIndex& TTreeCustomControl::HitIndex() {
  TTreeHitIndex& h = FHitIndex;
  const int pen = BranchPen.Width;
  // The index is reused while everything it was built from is unchanged. Node coordinates are not
  // compared, so code that moves nodes must also change FLayoutStamp, or hits follow the old
  // positions. A new input to the shapes below belongs in this test too.
  if (h.Stamp == FLayoutStamp && h.NodeCount == FNodes.size() && h.LeftMargin == FLeftMargin &&
      h.TopMargin == FTopMargin && h.PenWidth == pen && h.TreeStyle == FTreeStyle && h.BranchStyle == FBranchStyle &&
      h.TopologyOnly == FDrawTopologyOnly && h.UseGrids == (FNoOfOTUs >= FHitGridFromTaxa))
    return h;
  // Cleared in place: the vectors keep their memory for the next layout.
  h.Branches.clear();
  h.Nodes.clear();
  h.Tips.clear();
  h.TipsByRow = false;
  h.NodeGrid.Clear();
  h.BranchGrid.Clear();
  h.Stamp = FLayoutStamp;
  h.NodeCount = FNodes.size();
  h.LeftMargin = FLeftMargin;
  h.TopMargin = FTopMargin;
  h.PenWidth = pen;
  h.TreeStyle = FTreeStyle;
  h.BranchStyle = FBranchStyle;
  h.TopologyOnly = FDrawTopologyOnly;
  h.UseGrids = FNoOfOTUs >= FHitGridFromTaxa;
  // A tree without inner nodes leaves the lists empty; the keys are already stored, so this result
  // is reused as well.
  if (!FRoot || FRoot->IsOTU) return h;
  // The first and last tips of the curved branches' chains, as the drawing finds them.
  DrawIndex();
  const int lm = FLeftMargin, tm = FTopMargin;
  const bool circle = FTreeStyle == tsCircle, traditional = FTreeStyle == tsTraditional;
  // One slot per node at Index - 1, so a slot's position alone gives the branch number. Nodes
  // skipped below keep the default shape.
  h.Branches.assign(FNodes.size(), TBranchShape{});
  for (TNode& n : FNodes) {
    if (n.IsHidden) continue;
    const TNode* a = n.Anc;
    if (!n.IsOTU) {
      // An inner node drawn on top of its parent is left out, so a click there reaches the parent.
      // What counts as the same place depends on the style: equal radius in the circle, equal X
      // and Y in the radiation style, otherwise equal X.
      const bool apart = !a || (circle ? n.Radius != a->Radius
                                       : FTreeStyle == tsRadiation ? n.X != a->X || n.Y != a->Y : n.X != a->X);
      if (apart) h.Nodes.push_back(n.Index);
    }
    // The root has no branch, and neither has an inner node at its parent's depth in the
    // traditional and circle styles. Taxa keep theirs even at zero length.
    if (!a || (traditional && !n.IsOTU && n.X == a->X) || (circle && !n.IsOTU && n.Radius == a->Radius)) continue;
    TBranchShape& s = h.Branches[static_cast<std::size_t>(n.Index - 1)];
    const int nx = n.X + lm, ny = n.Y + tm;
    if (circle) {
      const double r = n.Radius - a->Radius;
      // The branch runs along the radius: its start is the child moved inwards by the difference
      // in radius. The sine is added because y grows downwards on screen. With r = 10 and angle 0
      // it runs from nx - 10 to nx at the same y.
      s = {bkSegment, nx - Rnd(r * std::cos(n.Angle)), ny + Rnd(r * std::sin(n.Angle)), nx, ny};
    } else if (!traditional || FBranchStyle == bsStraight) {
      s = {bkSegment, a->X + lm, a->Y + tm, nx, ny};
    } else if (FBranchStyle == bsRectangular) {
      s = {bkRectangular, a->X + lm, a->Y + tm, nx, ny};
    } else {
      const TNode* from = a;
      const TNode* to = &n;
      // The parent and the node are the starting values; the call may replace both with other
      // nodes of the chain.
      CurvedBranchEnds(&n, from, to);
      s = {bkCurve, from->X + lm, from->Y + tm, to->X + lm, to->Y + tm};
    }
  }
  // The plain scan returns its first match, so ascending order makes it agree with the grid
  // search, which keeps the lowest index.
  std::sort(h.Nodes.begin(), h.Nodes.end());
  if (traditional) {
    h.TipsByRow = true;
    for (const TNode* v : FVisible)
      if (v->IsOTU && !v->IsHidden) {
        // FindNameAt searches the rows by bisection, which needs Y never to decrease along the
        // list. A single taxon above its predecessor turns that off; equal rows are fine.
        if (!h.Tips.empty() && v->Y < Node(h.Tips.back())->Y) h.TipsByRow = false;
        h.Tips.push_back(v->Index);
      }
  }
  if (h.UseGrids) {
    std::vector<THitBox>& boxes = h.Boxes;
    boxes.clear();
    // Must stay equal to the distance in NodeHitAt: a smaller box would hide nodes from the grid
    // search that the plain scan finds. The same holds for db below and BranchHitAt.
    const int dn = pen / 2 + 7;
    for (int i : h.Nodes) {
      const TNode* n = Node(i);
      const std::int64_t x = std::int64_t{n->X} + lm, y = std::int64_t{n->Y} + tm;
      boxes.push_back({x - dn, y - dn, x + dn, y + dn, i});
    }
    h.NodeGrid.Build(boxes);
    boxes.clear();
    const int db = pen / 2 + 5;
    boxes.reserve(h.Branches.size());
    for (std::size_t k = 0; k < h.Branches.size(); ++k)
      if (h.Branches[k].Kind != bkNone) boxes.push_back(ShapeBox(h.Branches[k], db, static_cast<int>(k + 1)));
    h.BranchGrid.Build(boxes);
  }
  return h;
}

int TTreeCustomControl::NodeHitAt(std::int64_t vx, std::int64_t vy) {
  const TTreeHitIndex& h = HitIndex();
  const double d = BranchPen.Width / 2 + 7;
  auto hit = [&](int i) {
    const TNode* n = Node(i);
    // The distance must be strictly below d: with a pen of 1, d is 7 and a point exactly 7 away
    // misses.
    return n && HitDistance(static_cast<double>(n->X + FLeftMargin), static_cast<double>(n->Y + FTopMargin),
                            static_cast<double>(vx), static_cast<double>(vy)) < d;
  };
  if (!h.UseGrids) {
    for (int i : h.Nodes)
      if (hit(i)) return i;
    return 0;
  }
  int best = 0;
  h.NodeGrid.Query(vx, vy, [&](int i) {
    // The lowest index wins whatever order the grid reports candidates in; comparing indexes first
    // saves the distance test for those that could not win.
    if ((best == 0 || i < best) && hit(i)) best = i;
  });
  return best;
}

bool TTreeCustomControl::BranchHit(const TBranchShape& s, std::int64_t x, std::int64_t y, int d) const {
  switch (s.Kind) {
    case bkRectangular: return ShapeBox(s, d, 0).Contains(x, y);
    case bkSegment: return SegmentHit(x, y, s.X0, s.Y0, s.X1, s.Y1, d);
    case bkCurve: {
      // Drawn as a line when short in either direction.
      if (s.X1 - s.X0 < 8 || std::abs(s.Y1 - s.Y0) < 8) return SegmentHit(x, y, s.X0, s.Y0, s.X1, s.Y1, d);
      // A curve gets no tolerance beyond its ends in x. This also keeps x within int range for the
      // cast below.
      if (x < s.X0 || x > s.X1) return false;
      if (std::abs(CurvedBranchY(static_cast<int>(x), s.X0, s.Y0, s.X1, s.Y1) - y) <= d) return true;
      // Where the curve is steep its y changes faster than a click can follow: its distance.
      return PolylineHit(x, y, CurvedBranchPoints(s.X0, s.Y0, s.X1, s.Y1), d);
    }
    default: return false;
  }
}

int TTreeCustomControl::BranchHitAt(std::int64_t vx, std::int64_t vy) {
  const TTreeHitIndex& h = HitIndex();
  const int d = BranchPen.Width / 2 + 5;
  if (!h.UseGrids) {
    for (std::size_t k = 0; k < h.Branches.size(); ++k)
      if (BranchHit(h.Branches[k], vx, vy, d)) return static_cast<int>(k + 1);
    return 0;
  }
  int best = 0;
  h.BranchGrid.Query(vx, vy, [&](int i) {
    if ((best == 0 || i < best) && BranchHit(h.Branches[static_cast<std::size_t>(i - 1)], vx, vy, d)) best = i;
  });
  return best;
}

// ---- focusing by point ----

// The common end of the node and branch tests: Hit (0: none) becomes the focus unless it is
// what is focused already.
bool TTreeCustomControl::FocusHit(std::int64_t vx, std::int64_t vy, int hit, bool branch) {
  // Kept without the margins, in the same coordinates as the nodes' X and Y.
  if (hit) FFocusPoint = QPoint(static_cast<int>(vx - FLeftMargin), static_cast<int>(vy - FTopMargin));
  // Ends here when the same item is hit again, or when nothing is hit and nothing was focused. The
  // same index focused as the other kind, node against branch, goes on and switches.
  if (hit == FFocusedIndex && !(branch ? FNodeFocused : FBranchFocused)) return false;
  ClearFocus();
  if (hit) {
    FFocusedIndex = hit;
    (branch ? FBranchFocused : FNodeFocused) = true;
    // Called after the index and flag are set, so a handler already sees the new focus.
    if (OnChange) OnChange(this);
    DrawFocus();
    if (NameEditor()->isVisible()) NameEditor()->hide();
  }
  const bool focused = branch ? FBranchFocused : FNodeFocused;
  if (focused) viewport()->update();
  return focused;
}

bool TTreeCustomControl::FocusNodeAt(int x, int y) {
  if (FNodes.empty()) return false;
  // A point with neither coordinate above zero serves as a request to drop the focus.
  // FocusBranchAt merely refuses such a point.
  if (x <= 0 && y <= 0) {
    ClearFocus();
    return false;
  }
  const std::int64_t vx = static_cast<std::int64_t>(x) + ScrollX(), vy = static_cast<std::int64_t>(y) + ScrollY();
  return FocusHit(vx, vy, NodeHitAt(vx, vy), false);
}

bool TTreeCustomControl::FocusBranchAt(int x, int y) {
  if (FNodes.empty() || (x <= 0 && y <= 0)) return false;
  const std::int64_t vx = static_cast<std::int64_t>(x) + ScrollX(), vy = static_cast<std::int64_t>(y) + ScrollY();
  return FocusHit(vx, vy, BranchHitAt(vx, vy), true);
}

bool TTreeCustomControl::NameBoxHit(const TNode* n, std::int64_t vx, std::int64_t vy) const {
  const TNodeAttrib& e = *AttribOf(n);
  const int c = FontHeight(CharStateFont), f = FontHeight(e.Font);
  // The box starts at the taxon's X and spans the first label width plus half a row; the marker
  // and the character state then widen it.
  std::int64_t left = n->X + FLeftMargin, right = static_cast<std::int64_t>(n->X) + n->LabelWidths[0] + FLeftMargin + c / 2;
  if (ShowOTUMarker() && e.ShowTaxonMarker && n->Marker.Shape != 0) {
    left -= 5 * f;
    right += 5 * f;
  }
  if (ShowCharState()) {
    // With c = 10 and a state 8 wide, the left edge moves 3 to the left and the right edge 13 to
    // the right.
    const int sw = TextWidth(CharStateFont, n->CharState);
    left += c / 2 - sw;
    right += sw + c / 2;
  }
  const std::int64_t y = n->Y + FTopMargin;
  // The height comes from CharStateFont and not from the taxon's own font. FindNameAt relies on
  // every box having this same height.
  return vx >= left && vx <= right && vy >= y - c / 2 && vy <= y + c / 2;
}

int TTreeCustomControl::FindNameAt(std::int64_t vx, std::int64_t vy) {
  const TTreeHitIndex& h = HitIndex();
  auto hit = [&](int i) {
    const TNode* n = Node(i);
    return n && !n->IsHidden && AttribOf(n)->ShowTaxonName && NameBoxHit(n, vx, vy);
  };
  if (!h.UseGrids || !h.TipsByRow) {
    for (int i : h.Tips)
      if (hit(i)) return i;
    return 0;
  }
  // Every box spans the rows Y +- C div 2: only the taxa of those rows can hold the point.
  const int c = FontHeight(CharStateFont);
  // The smallest Y whose box still reaches down to the point. With c = 12, a top margin of 10 and
  // vy = 100, the search starts at Y = 84 and the loop below stops after Y = 96.
  const std::int64_t top = vy - FTopMargin - c / 2;
  auto it = std::lower_bound(h.Tips.begin(), h.Tips.end(), top, [this](int i, std::int64_t y) { return Node(i)->Y < y; });
  for (; it != h.Tips.end() && Node(*it)->Y + FTopMargin - c / 2 <= vy; ++it)
    if (hit(*it)) return *it;
  return 0;
}

bool TTreeCustomControl::FocusNameAtVirtual(std::int64_t vx, std::int64_t vy) {
  ClearFocus();
  if (OnChange) OnChange(this);
  // Set before DoNameClick, so that the handler and the name editor can read which name was hit.
  // OnChange above runs before the search.
  FFocusedNameIndex = FindNameAt(vx, vy);
  if (FFocusedNameIndex > 0) {
    DoNameClick();
    viewport()->update();
    return true;
  }
  if (NameEditor()->isVisible()) NameEditor()->hide();
  return false;
}

bool TTreeCustomControl::FocusNameAt(int x, int y) {
  if (!FTreeLoaded || !ShowOTUName() || FTreeStyle != tsTraditional) return false;
  const std::int64_t vx = static_cast<std::int64_t>(x) + ScrollX(), vy = static_cast<std::int64_t>(y) + ScrollY();
  if (x > 0 || y > 0) return FocusNameAtVirtual(vx, vy);
  ClearFocus();
  if (OnChange) OnChange(this);
  if (NameEditor()->isVisible()) NameEditor()->hide();
  return false;
}

void TTreeCustomControl::FocusOnName(int index) {
  if (index < 1 || index > FNoOfOTUs || !FTreeLoaded || !ShowOTUName() || FTreeStyle != tsTraditional) return;
  const TNode* n = Node(index);
  // Uses the taxon's own position as the click point, so the ordinary rules apply: a hidden taxon
  // or one with its name switched off is not found.
  if (FocusNameAtVirtual(n->X + FLeftMargin, n->Y + FTopMargin)) ShowNameEditor();
}

bool TTreeCustomControl::FocusOnPoint(QPoint p) {
  // The order is the priority: nodes lie at the ends of branches, so testing branches first would
  // often take a click meant for a node.
  return FocusNodeAt(p.x(), p.y()) || FocusBranchAt(p.x(), p.y()) || FocusNameAt(p.x(), p.y());
}

bool TTreeCustomControl::FocusNearPoint(QPoint p, int maxRadius) {
  constexpr double kDegree = 3.14159265358979323846 / 180;
  bool first = true;
  QPoint last;
  // Rings of growing radius, so nearer points are tried first. A negative maxRadius tries nothing.
  for (int r = 0; r <= maxRadius; ++r)
    for (int a = 1; a <= 360; ++a) {
      const QPoint offset(Rnd(r * std::cos(a * kDegree)), Rnd(r * std::sin(a * kDegree)));
      // Neighbouring angles often round to the same pixel; at radius 0 all 360 do, and the point
      // is tested once. Only direct repeats are skipped.
      if (!first && offset == last) continue;
      first = false;
      last = offset;
      if (FocusOnPoint(p + offset)) return true;
    }
  return false;
}

void TTreeCustomControl::DoNameClick() {
  if (OnNameClick) OnNameClick(this);
}

bool TTreeCustomControl::IsFocusedGeneDuplication() const {
  // FFocusedIndex serves nodes and branches alike, so the flag must be checked: a focused branch
  // answers false even if its node is a duplication.
  const TNode* n = FNodeFocused ? Node(FFocusedIndex) : nullptr;
  return n && n->IsGeneDuplication;
}

bool TTreeCustomControl::IsFocusedSpeciation() const {
  const TNode* n = FNodeFocused ? Node(FFocusedIndex) : nullptr;
  return n && n->IsSpeciation;
}

}  // namespace orva
