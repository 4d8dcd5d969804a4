// The layout: positions of every node in each tree and branch style, caption brackets, margins
// and the picture size; and the rebuild that runs it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <QResizeEvent>
#include <QStyle>
#include <QTimer>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
// Turns the loaded tree into integer coordinates and a picture size, and drives the rebuild that
// does so. RefreshTree calls BuildLayout, which runs ComputeLayout, then ComputePictureSize, then
// optionally repeats both while fitting the tree to the window. The steps share state on the nodes
// (X, Y, Radius, Angle, Sector, TipSlots, the bracket fields) and the FVisible list, whose forward
// order puts children before parents; walking it backwards gives parents first. Several passes
// read what an earlier one wrote, so their order matters.
constexpr double kLayoutPi = std::numbers::pi;
bool IsLayoutTip(const TNode* n) { return n->IsOTU || n->IsCompressed; }
// A compressed internal node is drawn as a triangle, and its two children are reused to hold the
// far corners. Their own tree positions are therefore overwritten.
bool HasLayoutCorners(const TNode* n) { return n->IsCompressed && !n->IsOTU; }
}  // namespace

// Zero and up index AttribList; negative values index the groups, -1 being group 0 and -3 group 2.
// Anything out of range falls back to entry 0, so AttribList must not be empty.
TNodeAttrib* TTreeCustomControl::EntryAt(int attribIndex) const {
  if (attribIndex >= 0 && attribIndex < static_cast<int>(AttribList.size()))
    return AttribList[static_cast<std::size_t>(attribIndex)];
  if (attribIndex < 0 && -attribIndex - 1 < GroupAttrib.Count()) return GroupAttrib.Items(-attribIndex - 1);
  return AttribList[0];
}

int TTreeCustomControl::ProgressPercent(std::int64_t i, int scale) const {
  const int n = std::max(1, GetNoOfNodes());
  // Scale is the percentage reached at the last node: node 50 of 200 reports 25 at scale 100.
  return Rnd(static_cast<double>(i) / n * scale);
}

void TTreeCustomControl::CollectVisibleNodes() {
  FDrawIndex.CollectVisible(FRoot, FNodes.size());
  // The collected list has changed, so whatever was prepared from the old one must be marked as
  // not ready.
  FDrawIndexReady = false;
}

void TTreeCustomControl::ComputeChainEnds(bool byX) {
  FDrawIndex.ComputeChainEnds(byX);
  FDrawIndexReady = false;
}

void TTreeCustomControl::ClearHiddenFlags() {
  for (TNode* n : FVisible) n->IsHidden = false;
}

// Settles the depth and the horizontal scale, places the nodes for the chosen style, then merges
// coincident nodes and lays out the brackets. A tree whose root is missing or is itself a tip is
// left alone.
void TTreeCustomControl::ComputeLayout() {
  if (!FRoot || FRoot->IsOTU) return;
  auto progress = [this](int p) {
    if (OnProgress) OnProgress(p);
  };
  CollectVisibleNodes();
  // The placing passes set IsHidden but do not reset it, so flags from the last layout must go
  // first.
  ClearHiddenFlags();
  progress(5);
  // Depth of the tree; topology-only drawing follows the setting unless the lengths cannot be drawn.
  FDrawTopologyOnly = ShowTopologyOnly();
  // A linearized tree is measured by the height of its root, unless that is practically zero and
  // would make the scale useless.
  const bool linearRoot = Linearized() && FRoot->Height > 1e-12;
  if (!isBranchLength()) {
    if (linearRoot)
      FMaxDepth = FRoot->Height;
    else
      FDrawTopologyOnly = true;
  } else {
    FMaxDepth = linearRoot ? FRoot->Height
                           : (FRoot->Des1->DownHeight > FRoot->Des2->DownHeight ? FRoot->Des1->DownHeight
                                                                                 : FRoot->Des2->DownHeight);
    // A depth of almost zero would blow up the division by FMaxDepth below, so the tree is drawn
    // by topology.
    if (FMaxDepth < 1e-12) FDrawTopologyOnly = true;
  }
  progress(10);
  // Horizontal scale.
  if (FDrawTopologyOnly) {
    ComputeLevels(FRoot, FIsCondensed ? FCondenseValue : 0);
    // At least one level, so the division on the next line has a divisor.
    FLevels = FRoot->Depth < 2 ? 1 : FRoot->Depth;
    FLayoutScale = FTopologyWidth / FLevels;
    if (FLayoutScale == 0) FLayoutScale = 1.0;
  } else if (std::fabs(FPixelsPerUnit) >= 1e-14) {
    // With units per length given, the width follows, rounded up: 100 units and a depth of 0.253
    // give 26.
    FLayoutScale = FPixelsPerUnit;
    FBLenWidth = Rnd(std::ceil(FPixelsPerUnit * FMaxDepth));
  } else {
    FLayoutScale = FBLenWidth / FMaxDepth;
    // Storing the derived scale makes it the given one: the next layout takes the branch above and
    // keeps this scale, even if FBLenWidth has been changed in between.
    FPixelsPerUnit = FLayoutScale;
  }
  progress(20);
  switch (FTreeStyle) {
    case tsCircle: CircleLayout(); break;
    case tsRadiation: RadiationLayout(); break;
    default:
      if (FBranchStyle == bsStraight && FDrawTopologyOnly) {
        // StraightTopologyX reads the weights that this pass adds up, so it must come second.
        StraightTipWeights();
        StraightTopologyX();
      } else {
        PlaceX();
      }
      // A curved topology tree starts from the rectangular rows; CurvedTopologyX later bends its X
      // values to them.
      if (FBranchStyle == bsRectangular || (FBranchStyle == bsCurved && FDrawTopologyOnly))
        RectangularY();
      else
        CurvedStraightY();
      break;
  }
  progress(40);
  // Needs X or Radius as well as Y to be final, so it follows both placing passes.
  if (FTreeStyle == tsCircle || (FTreeStyle == tsTraditional && FBranchStyle != bsRectangular)) JoinCoincidentNodes();
  progress(60);
  if (FTreeStyle == tsTraditional && FBranchStyle == bsCurved && FDrawTopologyOnly) CurvedTopologyX();
  progress(80);
  // Brackets are measured from the tips' final X and Y, so they come last.
  if (FTreeStyle == tsTraditional) CaptionBracketLayout();
  progress(100);
}

// Walks parents first, so the parent's X and its exact depth are known when a child needs them.
void TTreeCustomControl::PlaceX() {
  const double s = FLayoutScale;
  const bool linear = Linearized();
  // Each node at its rounded distance from the root: rounding every branch on its own would add
  // up, and a long chain of short branches would collapse onto the root.
  std::vector<double> depth(FNodes.size(), 0.0);
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    double& d = depth[static_cast<std::size_t>(n->Index - 1)];
    if (n == FRoot) {
      n->X = 0;
    } else if (FDrawTopologyOnly) {
      // Depth counts levels up from the tips. With 4 levels at scale 50, a node of depth 1 lands
      // at 150 and a tip at 200.
      n->X = IsLayoutTip(n) ? Rnd(s * FLevels) : Rnd(s * (FLevels - n->Depth));
    } else if (linear) {
      n->X = Rnd(s * (FMaxDepth - n->Height));
    } else {
      d = depth[static_cast<std::size_t>(n->Anc->Index - 1)] + n->BranchLength;
      n->X = Rnd(d * s);
    }
    // A negative branch length must not place a node left of its parent. Just the drawn X is held
    // back; the exact depth goes on unclamped.
    if (n != FRoot && n->X < n->Anc->X) n->X = n->Anc->X;
    if (HasLayoutCorners(n) && !FDrawTopologyOnly) {
      // The triangle ends at the common tip line in a linearized tree, otherwise at the node's
      // depth plus its height.
      const int x = linear ? Rnd(s * FMaxDepth) : Rnd((d + n->Height) * s);
      n->Des1->X = n->Des2->X = x;
    }
    // An internal node in its parent's column has no visible branch. Tips stay visible even then,
    // since they carry names.
    if (n != FRoot && !IsLayoutTip(n) && n->X == n->Anc->X) n->IsHidden = true;
  }
}

namespace {
int ClampY(std::int64_t y) {
  // Rows are added up in 64 bits and limited here. The range is symmetric, so negating a result
  // cannot overflow.
  return static_cast<int>(std::clamp<std::int64_t>(y, -2147483647LL, 2147483647LL));
}
}  // namespace

// Gives one row to a tip, or to a compressed node in topology drawing, and moves the offset on.
// False means that the caller must place the node. With 20 units per row and offset 40, Y is 50,
// the corners are 40 and 60, and the next offset is 60.
bool TTreeCustomControl::PlaceTipY(TNode* n, std::int64_t& offset) {
  if (!n->IsOTU && !(n->IsCompressed && FDrawTopologyOnly)) return false;
  const std::int64_t p = FPixelsPerOTU;
  n->Y = ClampY(p / 2 + offset);
  offset += p;
  if (HasLayoutCorners(n)) {
    n->Des1->Y = ClampY(n->Y - p / 2);
    n->Des2->Y = ClampY(n->Y + p / 2);
  }
  return true;
}

// Assigns Y from top to bottom. Tips and triangles take up room in list order and internal nodes
// are centred on what lies below them, which works because children come first.
void TTreeCustomControl::RowsY(bool rectangular) {
  // Down1 and Down2 rely on these chain ends, which are computed by X, so X must be placed before.
  ComputeChainEnds(true);
  // Held in 64 bits so that the product with Size cannot overflow an int.
  const std::int64_t g = FPixelsPerGroupMember;
  std::int64_t offset = 0;
  for (TNode* n : FVisible) {
    if (PlaceTipY(n, offset)) continue;
    if (n->IsCompressed) {
      // The rectangular style keeps a member's row between blocks.
      n->Y = ClampY((rectangular ? g + n->VertExtent : n->VertExtent) / 2 + offset);
      // For 4 units per member, an extent of 40 and offset 100, the rectangular style puts Y at
      // 122 and moves the offset to 144; the others give 120 and 140.
      offset += rectangular ? n->VertExtent + g : n->VertExtent;
      n->Des1->Y = ClampY(n->Y - g * n->Size / 2);
      n->Des2->Y = ClampY(n->Y + g * n->Size / 2);
    } else if (rectangular) {
      // Halfway between the chain ends of the two children and not the children themselves, which
      // may share this node's column.
      n->Y = ClampY((static_cast<std::int64_t>(Down1(n->Des1)->Y) + Down2(n->Des2)->Y) / 2);
    } else if (FDrawTopologyOnly) {
      n->Y = ClampY((static_cast<std::int64_t>(FirstTip(n)->Y) + LastTip(n)->Y) / 2);
    } else {
      // Without rectangular corners the node sits in the gap between its two subtrees: midway
      // between the last tip of the upper and the first tip of the lower one.
      const TNode* a = LastTip(Down1(n->Des1));
      const TNode* b = FirstTip(Down2(n->Des2));
      n->Y = ClampY((static_cast<std::int64_t>(a->Y) + b->Y) / 2);
    }
  }
}

void TTreeCustomControl::RectangularY() { RowsY(true); }

void TTreeCustomControl::CurvedStraightY() {
  RowsY(false);
  // The correction below applies just to straight branches drawn to length.
  if (FBranchStyle != bsStraight || FDrawTopologyOnly) return;
  for (TNode* n : FVisible) {
    if (!HasLayoutCorners(n) || n == FRoot) continue;
    const TNode* a = n->Anc;
    const std::int64_t dx = static_cast<std::int64_t>(n->Des1->X) - a->X;
    if (dx == 0) continue;
    // Moves a triangle's apex onto the straight line from its parent to the middle of the
    // triangle's far edge. With the parent at (0, 100), the apex at X 50 and Y 140 and the edge at
    // X 200, Y becomes 100 - 50 * (100 - 140) / 200 = 110.
    n->Y = ClampY(a->Y - (static_cast<std::int64_t>(n->X) - a->X) * (static_cast<std::int64_t>(a->Y) - n->Y) / dx);
  }
}

// Leaves the number of rows below each node in TipSlots, summed from children to parents. The
// divisor is at least 1, so zero units per row is harmless.
void TTreeCustomControl::StraightTipWeights() {
  const double p = std::max(1, FPixelsPerOTU);
  for (TNode* n : FVisible) {
    if (n->IsOTU || (n->IsCompressed && FDrawTopologyOnly))
      n->TipSlots = 1;
    else if (n->IsCompressed)
      n->TipSlots = n->VertExtent / p;
    else
      n->TipSlots = n->Des1->TipSlots + n->Des2->TipSlots;
  }
}

// Places nodes by how many rows they span and not by level, so that branches drawn to the tips
// keep a common slope.
void TTreeCustomControl::StraightTopologyX() {
  const double w = std::round(FRoot->TipSlots);
  const double full = FLevels * FLayoutScale;
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    if (n == FRoot) {
      n->X = 0;
      continue;
    }
    if (IsLayoutTip(n)) {
      n->X = Rnd(full);
      if (HasLayoutCorners(n)) n->Des1->X = n->Des2->X = n->X;
    } else {
      // Nodes at the same level as their parent belong to one branching point. Taking the topmost
      // of the run gives them all one X.
      const TNode* p = n;
      while (p->Anc != FRoot && p->Anc->Depth == n->Depth) p = p->Anc;
      // The share runs from 0 for a single row to 1 for the whole tree. With 9 rows and a node
      // spanning 3, f is 2 / 8 = 0.25, so the node lies at three quarters of the full width. One
      // row in all would divide by zero.
      const double f = w > 1 ? (p->TipSlots - 1) / (w - 1) : 0;
      n->X = Rnd((1 - f) * full);
    }
    if (!IsLayoutTip(n) && n->X == n->Anc->X) n->IsHidden = true;
  }
}

// Moves internal nodes onto the curve that runs from a starting ancestor to the outermost tip on
// the same side, so that successive branches form one smooth line. Y must be final, and parents
// come first because their X is read.
void TTreeCustomControl::CurvedTopologyX() {
  const double sqrt3 = std::sqrt(3.0);
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    if (n == FRoot || IsLayoutTip(n)) continue;
    TNode* a = n->Anc;
    const TNode* t = a;
    if (n == a->Des1 && n->Y < a->Y) {
      // Climbs as long as the path keeps bending the same way; t ends at the ancestor where that
      // curve starts. An inner child starts at its own parent.
      t = n;
      while (t != FRoot && (t->Y < t->Anc->Y || (t->Y == t->Anc->Y && t == t->Anc->Des1))) t = t->Anc;
    } else if (n == a->Des2 && n->Y > a->Y) {
      t = n;
      while (t != FRoot && (t->Y > t->Anc->Y || (t->Y == t->Anc->Y && t == t->Anc->Des2))) t = t->Anc;
    }
    const double b = t->X, c = t->Y;
    // The curve ends at the outermost tip on the side to which the node turns.
    const TNode* leaf = n->Y < c ? FirstTip(n) : LastTip(n);
    const double h = leaf->X, d = leaf->Y;
    if (a->Depth == n->Depth) {
      n->X = a->X;
    } else {
      const double e = n->Y, f = std::fabs(d - c), g = std::fabs(e - c);
      // Every node level (f 0) keeps the positions PlaceX gave.
      if (f >= g && f > 0) {
        const double k = (h - b) / (f * sqrt3);
        // The curve is two elliptical arcs joined a third of the way down: this test picks the
        // first arc when g is less than a third of f. Both give b + (h - b) / 3 at the joint, so a
        // curve from X 0 to 300 passes 100 there without a jump.
        if (2 * g < std::fabs(e - d)) {
          const double m = c / 3 + 2 * d / 3 - e;
          // Rounding can push the value under the root slightly below zero, hence the lower limit
          // of 0.
          n->X = Rnd(b + k * std::sqrt(std::max(0.0, (d - c) * (d - c) * 4 / 9 - m * m)));
        } else {
          const double m = 4 * c / 3 - d / 3 - e;
          n->X = Rnd(h - k * std::sqrt(std::max(0.0, (d - c) * (d - c) * 16 / 9 - m * m)));
        }
      }
    }
    if (n->X == a->X) n->IsHidden = true;
  }
}

// Puts nodes that share their parent's column or circle exactly onto the parent, tips included.
// Parents first, so that a chain of such nodes collapses onto its topmost one.
void TTreeCustomControl::JoinCoincidentNodes() {
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    if (n == FRoot) continue;
    const TNode* a = n->Anc;
    if (FTreeStyle == tsCircle) {
      // A triangle drawn to length keeps its own angle even at its parent's radius, because its
      // corners have been placed around that angle.
      if (n->Radius == a->Radius && (!n->IsCompressed || FDrawTopologyOnly)) {
        n->Angle = a->Angle;
        n->X = a->X;
        n->Y = a->Y;
      }
    } else if (n->X == a->X) {
      n->Y = a->Y;
    }
  }
}

// Like StraightTipWeights, but for the angular styles, where a triangle's share of the circle
// depends on how far out it lies. A subtree never counts for less than one slot per tip or
// triangle.
void TTreeCustomControl::ComputeTipSlots(TNode* root) {
  const double p = std::max(1, FPixelsPerOTU);  // PixelsPerOTU 0: one unit per slot
  const double rootHeight = root ? root->Height : 0;
  for (TNode* n : FVisible) {
    if (n->IsOTU || (n->IsCompressed && FDrawTopologyOnly)) {
      n->TipSlots = 1;
    } else if (n->IsCompressed) {
      double v;
      if (Linearized())
        v = FPixelsPerGroupMember * n->Size / p + 1;
      else if (n->Height < 1e-11)
        v = 1;
      else
        v = n->VertExtent / p * rootHeight / n->Height;
      n->TipSlots = std::max(1.0, v);
    } else {
      n->TipSlots = n->Des1->TipSlots + n->Des2->TipSlots;
    }
  }
}

// Shares out angles from the root outwards. Sector is half the angle that a subtree may cover,
// centred on Angle. A first pass gathers the mean tip distances, then parents place their
// children.
void TTreeCustomControl::RadiationLayout() {
  // The label widths below are divided by the scale, so it must not be zero.
  const double s = FLayoutScale != 0 ? FLayoutScale : 1;
  const bool lengths = !FDrawTopologyOnly;
  auto pos = [](double v) { return v > 0 ? v : 0; };
  // Mean tip distances, kept in Radius.
  for (TNode* n : FVisible) {
    // Dividing the label by the scale turns pixels into branch length, so that long names count as
    // extra distance.
    if (n->IsOTU)
      n->Radius = pos(n->BranchLength) + n->LabelWidths[0] / s;
    else if (n->IsCompressed)
      n->Radius = pos(n->BranchLength) + n->Height + (n->VertExtent < FPixelsPerOTU ? n->LabelWidths[0] / s : 0);
    else
      n->Radius = (n->Des1->Radius + n->Des2->Radius) / 2 + pos(n->BranchLength);
  }
  ComputeTipSlots(FRoot);
  FRoot->X = FRoot->Y = 0;
  FRoot->Angle = 0;
  TNode* d1 = FRoot->Des1;
  TNode* d2 = FRoot->Des2;
  // Shares the angle by tip slots over mean distance, because near tips need a wider angle than
  // far ones. With 3 slots on both sides and distances 1 and 3, the weights are 3 and 1, so the
  // first gets three quarters. Without usable distances the slots alone decide.
  auto split = [lengths](TNode* x1, TNode* x2, double total) {
    const double w1 = x1->TipSlots, w2 = x2->TipSlots, r1 = x1->Radius, r2 = x2->Radius;
    if (lengths && r1 > 0 && r2 > 0) {
      const double q = w1 / r1 + w2 / r2;
      x1->Sector = w1 * total / r1 / q;
      x2->Sector = w2 * total / r2 / q;
    } else {
      x1->Sector = w1 * total / (w1 + w2);
      x2->Sector = w2 * total / (w1 + w2);
    }
  };
  // A total of pi in half-angles covers the full circle.
  split(d1, d2, kLayoutPi);
  if (FIsRooted && ShowRoot) {
    // A rooted tree opens to the right like a fan: a third of the circle, with one child's sector
    // above the horizontal and the other's below.
    d1->Sector /= 3;
    d2->Sector /= 3;
    d1->Angle = d1->Sector;
    d2->Angle = -d2->Sector;
  } else {
    // StartAngle counts like the hours on a clock face: 0 points up and 3 points right. The second
    // child leaves in the opposite direction.
    d1->Angle = (0.5 - StartAngle / 6.0) * kLayoutPi;
    d2->Angle = (1.5 - StartAngle / 6.0) * kLayoutPi;
  }
  for (TNode* c : {d1, d2}) {
    const double l = HasLayoutCorners(c) ? c->Height + c->BranchLength : c->BranchLength;
    c->X = Rnd(std::cos(c->Angle) * l * s);
    // Angles run counter-clockwise while screen Y grows downwards, hence the sign.
    c->Y = -Rnd(std::sin(c->Angle) * l * s);
  }
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    if (n == FRoot || IsLayoutTip(n)) continue;
    // The sector was measured from the parent's position. Seen from this node, one branch further
    // out, the same tips span a wider angle, which the triangle below works out.
    double a = n->Sector;
    if (n->BranchLength > 0) {
      const double r = n->Radius, b = n->BranchLength;
      // Law of cosines: the distance from this node to the edge of the sector. With r 2, b 1 and a
      // sector of 60 degrees it is the square root of 3, and a becomes 90 degrees.
      const double q = std::sqrt(std::max(0.0, r * r + b * b - 2 * r * b * std::cos(n->Sector)));
      // A degenerate branch (zero denominator) keeps the sector.
      if (q > 0) {
        a = std::asin(std::clamp(r * std::sin(n->Sector) / q, -1.0, 1.0));
        // The arcsine cannot return more than 90 degrees. A result smaller than the sector shows
        // that the angle is obtuse, so its supplement is taken.
        if (n->Sector > a) a = kLayoutPi - a;
      }
    }
    TNode* c1 = n->Des1;
    TNode* c2 = n->Des2;
    const double w1 = c1->TipSlots, w2 = c2->TipSlots, r1 = c1->Radius, r2 = c2->Radius;
    double p1, p2;
    // Practically no slots on either side: the angle is divided by distance alone, or evenly if
    // that is missing too.
    if (w1 + w2 < 1e-11) {
      const bool both = r1 > 0 && r2 > 0;
      p1 = both ? 1 / r1 : 1;
      p2 = both ? 1 / r2 : 1;
    } else if (r1 > 0 && r2 > 0) {
      p1 = w1 / r1;
      p2 = w2 / r2;
    } else {
      p1 = w1;
      p2 = w2;
    }
    const double sum = p1 + p2 > 0 ? p1 + p2 : 2;
    if (p1 + p2 <= 0) p1 = p2 = 1;
    c1->Sector = a * p1 / sum;
    c2->Sector = a * p2 / sum;
    // The first child fills the upper part of the fan, the second the lower, touching without
    // overlap. With a at 90 degrees and sectors of 60 and 30, the children point to +30 and -60
    // from the node's own direction.
    c1->Angle = n->Angle + a - c1->Sector;
    c2->Angle = n->Angle - a + c2->Sector;
    // Each branch is rounded on its own, so that every drawn branch keeps its length.
    for (TNode* c : {c1, c2}) {
      const double l = s * pos(c->BranchLength);
      c->X = n->X + Rnd(l * std::cos(c->Angle));
      c->Y = n->Y - Rnd(l * std::sin(c->Angle));
    }
  }
  for (TNode* n : FVisible) {
    if (!HasLayoutCorners(n)) continue;
    // Half the width of the triangle's far edge, its length along the branch, and its direction.
    // The corners lie at that distance, shifted at right angles to either side.
    const double q = n->Size * FPixelsPerGroupMember / 2.0, t = n->Height * s, a = n->Angle;
    n->Des1->X = n->X + Rnd(std::cos(a + kLayoutPi / 2) * q) + Rnd(std::cos(a) * t);
    n->Des1->Y = n->Y - Rnd(std::sin(a) * t) - Rnd(std::sin(a + kLayoutPi / 2) * q);
    n->Des2->X = n->X + Rnd(std::cos(a - kLayoutPi / 2) * q) + Rnd(std::cos(a) * t);
    n->Des2->Y = n->Y - Rnd(std::sin(a) * t) - Rnd(std::sin(a - kLayoutPi / 2) * q);
    n->Des1->Angle = n->Des2->Angle = a;
  }
}

// Works in polar coordinates: radii from the root outwards, then angles from the tips inwards,
// then X and Y. The root's centre is the origin until ComputePictureSize shifts the picture.
void TTreeCustomControl::CircleLayout() {
  const double w = FDrawTopologyOnly ? FTopologyWidth : FBLenWidth;
  // Rescales so that the tree fills the ring between the inner margin and Radius. A radius of 500
  // with a margin of 20 percent leaves 400. The result replaces FLayoutScale, which later steps
  // read.
  FLayoutScale = w != 0 ? Radius * FLayoutScale / w * (1 - FCenterMargin / 100.0) : 0;
  const double s = FLayoutScale;
  const bool linear = Linearized();
  for (auto it = FVisible.rbegin(); it != FVisible.rend(); ++it) {
    TNode* n = *it;
    if (n == FRoot) {
      n->Radius = Radius * FCenterMargin / 100.0;
      continue;
    }
    const TNode* a = n->Anc;
    if (FDrawTopologyOnly) {
      if (IsLayoutTip(n)) {
        n->Radius = Radius;
      } else {
        n->Radius = Radius - s * n->Depth;
        if (a->Depth == n->Depth) n->IsHidden = true;
      }
      if (HasLayoutCorners(n)) n->Des1->Radius = n->Des2->Radius = Radius;
    } else if (linear) {
      n->Radius = n->IsOTU ? Radius : Radius - s * n->Height;
      // A node must not lie further in than its parent. It is pulled out to the parent's radius,
      // and an internal one is then hidden, having no branch to show.
      if (n->Radius < a->Radius) {
        n->Radius = a->Radius;
        if (!IsLayoutTip(n)) n->IsHidden = true;
      }
      if (HasLayoutCorners(n)) n->Des1->Radius = n->Des2->Radius = Radius;
    } else {
      // Zero and negative lengths take the parent's radius exactly, which is what
      // JoinCoincidentNodes compares.
      if (n->BranchLength <= 1e-13) {
        n->Radius = a->Radius;
        if (!IsLayoutTip(n)) n->IsHidden = true;
      } else {
        n->Radius = a->Radius + n->BranchLength * s;
      }
      if (HasLayoutCorners(n)) n->Des1->Radius = n->Des2->Radius = n->Radius + n->Height * s;
    }
  }
  ComputeTipSlots(FRoot);
  const double tipSlots = FRoot->TipSlots;
  // Fewer than 19 tips are spread over the whole circle. From 19 on they cover 340 degrees,
  // leaving a gap between the last and the first, and the angle is divided by the steps between
  // tips.
  const double step = CountTipPositions(FRoot) < 19 ? 2 * kLayoutPi / tipSlots : 17.0 / 9 * kLayoutPi / std::max(1.0, tipSlots - 1);
  const double start = (0.5 - StartAngle / 6.0) * kLayoutPi;
  double running = start;
  for (TNode* n : FVisible) {
    if (IsLayoutTip(n)) {
      // The first tip sits exactly at the start angle and uses half its slot. With four tips and a
      // step of 90 degrees from 90, running goes to 45 and the next tips fall at 0 and -90.
      if (std::fabs(running - start) < 1e-11) {
        n->Angle = running;
        running -= n->TipSlots / 2 * step;
      } else {
        n->Angle = running - n->TipSlots / 2 * step;
        running -= n->TipSlots * step;
      }
    } else {
      // Passes over descendants that lie no further out than this node, since they will be joined
      // to it. The angle is then the middle of the outermost branches that really leave this
      // point.
      const TNode* p = n->Des1;
      while (!IsLayoutTip(p) && p->Radius <= n->Radius) p = p->Des1;
      const TNode* q = n->Des2;
      while (!IsLayoutTip(q) && q->Radius <= n->Radius) q = q->Des2;
      n->Angle = (p->Angle + q->Angle) / 2;
    }
  }
  for (TNode* n : FVisible) {
    // Hidden nodes get no coordinates here; those at their parent's radius take them from the
    // parent in JoinCoincidentNodes.
    if (n->IsHidden) continue;
    n->X = Rnd(std::cos(n->Angle) * n->Radius);
    n->Y = -Rnd(std::sin(n->Angle) * n->Radius);
    if (HasLayoutCorners(n)) {
      const double q = FPixelsPerGroupMember * n->Size * 0.5, a = n->Angle;
      for (TNode* c : {n->Des1, n->Des2}) {
        const double sign = c == n->Des1 ? 1 : -1;
        c->Angle = a;
        c->X = Rnd(std::cos(a) * c->Radius) + sign * Rnd(std::cos(a + kLayoutPi / 2) * q);
        c->Y = -Rnd(std::sin(a) * c->Radius) - sign * Rnd(std::sin(a + kLayoutPi / 2) * q);
      }
    }
  }
}

// Finds for each node with an entry of its own how far right its bracket must stand, how deeply it
// is nested and which rows it spans. Levels and X are passed up from the tips, so that an outer
// bracket clears the inner ones.
void TTreeCustomControl::CaptionBracketLayout() {
  // With nothing but the default entry and no groups there is nothing to bracket.
  if (AttribList.size() <= 1 && GroupAttrib.Count() == 0) return;
  const int csH = FontHeight(CharStateFont);
  auto boundary = [](const TNode* n) { return n->Anc && n->AttribIndex != n->Anc->AttribIndex; };
  for (TNode* n : FVisible) {
    // Level 1 for nodes under an entry or a group, 0 for others and for triangles. The values are
    // started afresh because the pass below just raises them.
    n->BracketLevel = (n->AttribIndex != 0 || n->GroupIndex != -1) && !n->IsCompressed ? 1 : 0;
    n->BracketX = n->BracketTop = n->BracketBottom = 0;
  }
  // Offsets and levels, passed up.
  for (TNode* n : FVisible) {
    const TNodeAttrib& e = *AttribOf(n);
    if (n->IsCompressed) {
      n->BracketX = FDrawTopologyOnly || n->IsOTU ? n->X : n->Des1->X;
    } else if (n->IsOTU) {
      int x = n->X + BranchPenWidth(n) + FontHeight(e.Font);
      if (e.ShowTaxonName)
        x += n->LabelWidths[0];
      else if (e.ShowSpeciesName)
        x += n->LabelWidths[2];
      TNodeMarker m;
      if (MarkerOf(n, m)) x += 5 * FontHeight(e.Font);
      if (ShowCharState()) x += TextWidth(CharStateFont, n->CharState) + csH;
      n->BracketX = std::max(n->BracketX, x);
    }
    if (n == FRoot) continue;
    TNode* a = n->Anc;
    // Inside one entry no new bracket starts, so level and X go up unchanged.
    if (n->AttribIndex == a->AttribIndex) {
      a->BracketLevel = std::max(a->BracketLevel, n->BracketLevel);
      a->BracketX = std::max(a->BracketX, n->BracketX);
      continue;
    }
    if (n->IsCompressed) {
      a->BracketLevel = std::max(a->BracketLevel, 1);
    } else if (e.BracketExtent > 0) {
      if (n->BracketLevel == 0) n->BracketLevel = 1;
      // A bracket that takes up room pushes the enclosing one a level outwards.
      a->BracketLevel = std::max(a->BracketLevel, n->BracketLevel + 1);
    } else {
      a->BracketLevel = std::max(a->BracketLevel, n->BracketLevel);
    }
    // The outer bracket starts after the inner one and its caption: an inner X of 300 with an
    // extent of 60 asks for at least 360.
    a->BracketX = std::max(a->BracketX, n->BracketX + e.BracketExtent);
  }
  // Vertical spans of the entries.
  for (TNode* n : FVisible) {
    if (n == FRoot || !boundary(n)) continue;
    const TNode* first = FirstTip(n);
    const TNode* last = LastTip(n);
    auto halfFont = [&](const TNode* leaf) {
      const TNodeAttrib& le = *AttribOf(leaf);
      const int h = FontHeight(leaf->IsCompressed ? le.CaptionFont : le.Font) / 2;
      // Limited to half a row, so that the brackets of neighbouring rows do not run into each
      // other when the font is taller than the row. A font of 30 on rows of 20 gives 10 and not
      // 15.
      return std::min(h, FPixelsPerOTU / 2);
    };
    const int yTop = HasLayoutCorners(first) && !FDrawTopologyOnly ? first->Des1->Y : first->Y;
    const int yBottom = HasLayoutCorners(last) && !FDrawTopologyOnly ? last->Des2->Y : last->Y;
    n->BracketTop = yTop - halfFont(first);
    n->BracketBottom = yBottom + halfFont(last);
  }
  // Without alignment the brackets stay at the X found above.
  if (!AlignCaption) return;
  // Group brackets are all raised to the highest level among them, so that they form one column.
  // That can put them level with an enclosing entry, so the levels above are then passed up again.
  if (FUseGroupAttrib && GroupAttrib.Count() > 0) {
    int top = 0;
    for (TNode* n : FVisible)
      if (n->AttribIndex < 0) top = std::max(top, n->BracketLevel);
    for (TNode* n : FVisible)
      if (n->AttribIndex < 0) n->BracketLevel = top;
    for (TNode* n : FVisible) {
      if (n == FRoot || IsLayoutTip(n)) continue;
      TNode* a = n->Anc;
      if (n->AttribIndex == a->AttribIndex) {
        a->BracketLevel = std::max(a->BracketLevel, n->BracketLevel);
      } else {
        const TNodeAttrib& e = *AttribOf(n);
        // The enclosing bracket must be strictly further out: with both at level 2, the parent
        // goes to 3.
        if ((e.ShowCaption || e.ShowBracket) && n->BracketLevel >= a->BracketLevel) a->BracketLevel = n->BracketLevel + 1;
      }
    }
  }
  int highest = 0;
  for (TNode* n : FVisible) highest = std::max(highest, n->BracketLevel);
  std::vector<TNode*> aligned;
  // Levels go from the inside outwards, because the final X of one level decides where the next
  // may begin.
  for (int level = 1; level <= highest; ++level) {
    aligned.clear();
    int w = 0;
    for (TNode* n : FVisible) {
      if (n == FRoot || n->BracketLevel != level || n->AttribIndex == 0) continue;
      if (n->AttribIndex == n->Anc->AttribIndex && n->GroupIndex == n->Anc->GroupIndex) continue;
      const TNodeAttrib& e = *AttribOf(n);
      if (!(e.ShowCaption || e.ShowBracket || (e.ShowImage && e.HasImage()))) continue;
      aligned.push_back(n);
      w = std::max(w, n->BracketX + FontHeight(e.CaptionFont));
    }
    // Lines up X plus caption font height, not X itself. For X 300 with a font of 12 and X 280
    // with a font of 20, w is 312 and the brackets move to 300 and 292.
    for (TNode* n : aligned) n->BracketX = w - FontHeight(AttribOf(n)->CaptionFont);
    for (TNode* n : FVisible) {
      if (n == FRoot || n->BracketLevel < level) continue;
      TNode* a = n->Anc;
      if (n->AttribIndex == a->AttribIndex)
        a->BracketX = std::max(a->BracketX, n->BracketX);
      else
        a->BracketX = std::max(a->BracketX, n->BracketX + AttribOf(n)->BracketExtent);
    }
  }
}

// Measures names, markers, brackets, labels and scales around the laid out nodes and sets the
// margins from them. The circle and radiation styles also shift the nodes here, so it has to
// follow a fresh ComputeLayout and must not be run twice on one layout.
void TTreeCustomControl::ComputePictureSize() {
  if (!FRoot || FRoot->IsOTU) return;
  for (;;) {
    std::int64_t width = 0, height = 0;
    if (FTreeStyle == tsRadiation || FTreeStyle == tsCircle) {
      FLeftMargin = FTopMargin = FontHeight(FOTUFont);
      int minX = 0, minY = 0, maxX = 0, maxY = 0;
      std::int64_t i = 0;
      for (TNode* n : FVisible) {
        if (++i % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(i));
        if (n->IsHidden) continue;
        minX = std::min(minX, n->X);
        maxX = std::max(maxX, n->X);
        minY = std::min(minY, n->Y);
        maxY = std::max(maxY, n->Y);
        if (!IsLayoutTip(n)) continue;
        const TNodeAttrib& e = *AttribOf(n);
        const int f = FontHeight(HasLayoutCorners(n) ? e.CaptionFont : e.Font);
        int name = e.ShowTaxonName ? n->LabelWidths[0] : e.ShowSpeciesName ? n->LabelWidths[2] : 0;
        TNodeMarker m;
        const int ext = f + 2 * BranchPenWidth(n) + name + (MarkerOf(n, m) ? 5 * f : 0);
        const int v = 6 * f;
        const int px = HasLayoutCorners(n) ? (n->Des1->X + n->Des2->X) / 2 : n->X;
        const int py = HasLayoutCorners(n) ? (n->Des1->Y + n->Des2->Y) / 2 : n->Y;
        const double c = std::cos(n->Angle), sn = std::sin(n->Angle);
        int cx, cy;
        // Horizontal names reach their full length sideways whatever the angle, while rotated ones
        // follow the branch, so just the latter are projected with sine and cosine.
        if (HorzTaxonName) {
          cx = px + (c < 0 ? -ext : ext);
          cy = py + (sn < 0 ? v : -v);
        } else {
          cx = px + Rnd(ext * c);
          cy = py - Rnd(ext * sn);
        }
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
        if (HasLayoutCorners(n))
          for (const TNode* k : {n->Des1, n->Des2}) {
            minX = std::min(minX, k->X);
            maxX = std::max(maxX, k->X);
            minY = std::min(minY, k->Y);
            maxY = std::max(maxY, k->Y);
          }
      }
      // The scale of a circle tree lies along the start angle out to the radius, a few font
      // heights to its side.
      if (FTreeStyle == tsCircle && ShowScale && !FDrawTopologyOnly) {
        const double theta = (0.5 - StartAngle / 6.0) * kLayoutPi;
        const int f = FontHeight(ScaleFont) + FontHeight(FOTUFont);
        for (const double side : {-2.0 * f, 0.0, 3.0 * f}) {
          const int x = Rnd(Radius * std::cos(theta) + side * std::cos(theta + kLayoutPi / 2));
          const int y = -Rnd(Radius * std::sin(theta) + side * std::sin(theta + kLayoutPi / 2));
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
      }
      // The stub of a rooted radiation tree's root reaches 25 units left of the root.
      if (FTreeStyle == tsRadiation && FIsRooted && ShowRoot) minX = std::min(minX, FRoot->X - 25);
      // Shifts all nodes, not just the visible ones, because triangle corners lie on children and
      // must move along.
      for (TNode& n : FNodes) {
        n.X -= minX;
        n.Y -= minY;
      }
      // The root was the origin of the radiation and circle layouts, so the same shift gives the
      // place of the centre: a minX of -320 puts it at 320.
      FRadialOrigin = QPoint(-minX, -minY);
      width = static_cast<std::int64_t>(maxX) + 2 * FLeftMargin - minX;
      height = static_cast<std::int64_t>(maxY) + 2 * FTopMargin - minY;
    } else {
      if (OnProgress) OnProgress(10);
      std::int64_t w = 0, h = 0;
      for (const TNode* n : FVisible)
        if (!n->IsHidden) {
          w = std::max<std::int64_t>(w, n->X);
          h = std::max<std::int64_t>(h, n->Y);
        }
      const bool corners = !FDrawTopologyOnly;
      std::int64_t i = 0;
      for (TNode* n : FVisible) {
        if (++i % FProgressStep == 0 && OnProgress) OnProgress(ProgressPercent(i));
        if (n->IsHidden) continue;
        const TNodeAttrib& e = *AttribOf(n);
        std::int64_t end = (HasLayoutCorners(n) && corners ? n->Des1->X : n->X) + 2 * BranchPenWidth(n);
        if (IsLayoutTip(n)) {
          if (e.ShowTaxonName)
            end += n->LabelWidths[0];
          else if (e.ShowSpeciesName)
            end += n->LabelWidths[2];
          TNodeMarker m;
          if (MarkerOf(n, m)) end += 5 * FontHeight(HasLayoutCorners(n) ? e.CaptionFont : e.Font);
          if (n->IsOTU && ShowCharState())
            end += TextWidth(CharStateFont, n->CharState) + 2 * FontHeight(CharStateFont);
        }
        w = std::max(w, end);
        if (HasLayoutCorners(n) && corners) h = std::max<std::int64_t>(h, n->Des2->Y);
        if (n != FRoot && !n->IsCompressed &&
            (n->AttribIndex != n->Anc->AttribIndex || n->GroupIndex != n->Anc->GroupIndex))
          w = std::max<std::int64_t>(w, n->BracketX + e.BracketExtent);
      }
      if (FIsTimeTree || ShowSamplingTimeScale) {
        // The decimals of the caption are counted so that the zero label is measured as it will be
        // formatted: 0.05 has two, so 0.00 is measured.
        const std::string& caption = ShowScale ? FScaleCaption : FTimeScaleCaption;
        const auto dot = caption.find('.');
        const int d = dot == std::string::npos ? 0 : static_cast<int>(caption.size() - dot - 1);
        const std::int64_t axis = Rnd(FLayoutScale * FMaxDepth);
        const int zero = TextWidth(ScaleFont, FormatFixed(0, d));
        if (HasBranchLengthScale() && ShowScale) w = std::max(w, 2 * zero + axis + TextWidth(ScaleFont, FScaleUnitCaption + "XXX"));
        if (HasTimeScale() && (ShowTimeScale || ShowSamplingTimeScale))
          w = std::max(w, 2 * zero + axis + TextWidth(ScaleFont, FTimeUnitCaption + "XXX"));
      }
      // Left margin: room for the first kind of label written left of the internal nodes.
      FLeftMargin = FIsRooted && ShowRoot ? 65 : 40;
      const int kind = ShowNodeIds ? 1 : isStats() && ShowStats ? 2 : ShowDivergenceTimes ? 3 : ShowDataCoverage ? 4 : 0;
      if (kind != 0) {
        std::int64_t left = 0;
        // Widths of the values -1 to 100, stored one place higher, with -1 for not yet measured. A
        // big tree repeats the same few numbers, so this saves measuring them again.
        int statWidth[102];
        std::fill(std::begin(statWidth), std::end(statWidth), -1);
        for (const TNode* n : FVisible) {
          if (IsLayoutTip(n) || n == FRoot || n->IsHidden) continue;
          if (n->Anc == FRoot) {
            const TNode* other = SiblingOf(n);
            // At the root just the child further right is measured, as its label is the one that
            // stands for both branches.
            if (IsLayoutTip(other) || n->X < other->X) continue;
          }
          int tw = 0;
          switch (kind) {
            case 1: tw = TextWidth(StatsFont, "(" + std::to_string(n->Index) + ")"); break;
            case 2: {
              const int v = std::clamp(n->StatsPercent, -1, 100);
              int& cached = statWidth[v + 1];
              if (cached < 0) cached = TextWidth(StatsFont, std::to_string(n->StatsPercent));
              tw = cached;
              break;
            }
            case 3: tw = TextWidth(TimesFont, FormatFixed(FTimeFactor * n->Height + FLatestTime, FTimesDecimals)); break;
            default: tw = TextWidth(TimesFont, FormatFixed(n->DataCoverage * 100.0, FCoverageDecimals) + "%"); break;
          }
          left = std::min<std::int64_t>(left, n->X - tw - 2 * BranchPen.Width - 10);
        }
        // Left is negative when a label starts before the root. A margin of 40 with a left of -30
        // would leave 10, so it becomes 70 and 40 remain free.
        if (FLeftMargin + left < 40) FLeftMargin = static_cast<int>(40 - left);
      }
      if (FIsTimeTree && !FDrawTopologyOnly && ShowHeightErrBar && FHeightErrBarFunc) {
        std::int64_t left = 0;
        for (const TNode* n : FVisible) {
          if (IsLayoutTip(n) || n == FRoot || n->X == n->Anc->X) continue;
          double low = 0, high = 0;
          FHeightErrBarFunc(n->Index, low, high);
          // The bar may start before the root, and its other end may pass the tips, so both the
          // margin and the width are widened.
          left = std::min<std::int64_t>(left, n->X - Rnd(low * FLayoutScale));
          w = std::max<std::int64_t>(w, n->X + Rnd(high * FLayoutScale) + 10);
        }
        if (FLeftMargin + left < 40) FLeftMargin = static_cast<int>(40 - left);
      }
      // Top margin: room for the labels above the branches.
      FTopMargin = FontHeight(FOTUFont);
      if (isStats() || isTimes()) {
        const int amount = isStats() ? FontHeight(StatsFont) + FStatsMargin.y() + 2 : FontHeight(TimesFont) + FTimesMargin.y() + 2;
        for (const TNode* n : FVisible) {
          if (IsLayoutTip(n) || n == FRoot || n->IsHidden) continue;
          // Labels may lie on either side of a branch, so room is made below the lowest node as
          // well as above the highest.
          h = std::max<std::int64_t>(h, static_cast<std::int64_t>(n->Y) + amount);
          if (n->Y - amount < 0) FTopMargin = std::max(FTopMargin, amount - n->Y);
        }
      }
      if (!FDrawTopologyOnly && isBranchLength() && ShowBLen()) FTopMargin = std::max(FTopMargin, FontHeight(BLensFont) + 5);
      FTopMargin += 5;
      width = FLeftMargin + w + 40;
      // Adds up in 64 bits, because a tall tree can exceed an int before the limit below is
      // applied.
      const std::int64_t t = 2LL * FTopMargin + h + FPixelsPerOTU + 16;
      const int sf = FontHeight(ScaleFont);
      if (FIsTimeTree) {
        const bool bar = ShowScale, time = HasTimeScale() && ShowTimeScale;
        // One scale takes six font heights, two take ten.
        height = bar && time ? t + 10 * sf : bar || time ? t + 6 * sf : 2LL * FTopMargin + h;
      } else if (ShowSamplingTimeScale && !FDrawTopologyOnly) {
        height = t + 10 * sf;
      } else if (HasBranchLengthScale() && ShowScale && !FDrawTopologyOnly) {
        height = t + 6 * sf;
      } else {
        height = 2LL * FTopMargin + h + 16;
      }
    }
    constexpr std::int64_t kMax = 2147483647LL;
    if (height > kMax && FPixelsPerOTU > 1) {
      // The picture must stay addressable: fewer units per taxon, then the layout again.
      const double excess = static_cast<double>(height - kMax);
      // The new value is below a quarter of the old one but not less than 1, so the loop ends at 1
      // at the latest. The change to FPixelsPerOTU lasts beyond this call.
      FPixelsPerOTU = std::max(1, static_cast<int>(std::trunc((FPixelsPerOTU - excess / std::max(1, FNoOfOTUs)) * 0.25)));
      // Triangle extents depend on the row height and are read by the layout, so they are renewed
      // first.
      ComputeVertExtents(FRoot);
      ComputeLayout();
      continue;
    }
    // Sizes are kept in steps of four units, and users multiply by 4 again: 1003 is stored as 250
    // and read as 1000.
    FPictureWidth = static_cast<int>(std::min(width, kMax) / 4);
    FPictureHeight = static_cast<int>(std::min(height, kMax) / 4);
    if (AutoSize) SetVirtualArea(ScrollX(), ScrollY(), 4 * FPictureWidth, 4 * FPictureHeight);
    // Raised once per completed sizing, when the coordinates have settled, and not for an attempt
    // that is repeated.
    ++FLayoutStamp;
    return;
  }
}

void TTreeCustomControl::BuildLayout() {
  if (!FTreeLoaded || FSuspendDrawing) return;
  ComputeLayout();
  ComputePictureSize();
  // Fitting starts from the measured picture size, so it comes after it; the default scale length
  // waits until fitting has settled the scale.
  if (FFitToView) FitLayoutToView();
  if (HasBranchLengthScale() && ShowScale && FScaleLength < 1e-13) ComputeDefaultScale();
}

// Searches for the largest scale at which the tree fits the window: the radius for a circle, the
// tree width otherwise. Each try is a full layout, so the search estimates from earlier samples
// and stops as soon as the view is nearly full.
void TTreeCustomControl::FitLayoutToView() {
  if (!FRoot || FRoot->IsOTU) return;
  const bool circle = FTreeStyle == tsCircle, whole = circle || FTreeStyle == tsRadiation;
  // Room is left for the scroll bars: a rectangular tree is taller than most windows, and a whole
  // tree that does not fit at the smallest scale is scrolled.
  const int frame = 2 * frameWidth();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const double viewW = width() - frame - bar - 4, viewH = height() - frame - bar - 4;
  // A window this small gives no sensible scale, so the present layout stays.
  if (viewW < 40 || (whole && viewH < 40)) return;
  const int lowest = circle ? 20 : 80;
  auto knob = [&] { return circle ? Radius : TreeWidth(); };
  auto apply = [&](int k) {
    k = std::clamp(k, lowest, 32767);
    if (circle) {
      Radius = k;
    } else {
      // The layout derives the width from the units per length, which SetTreeWidth leaves alone
      // for times and other heights that are not branch lengths.
      const double perUnit = !FDrawTopologyOnly && FBLenWidth != 0 ? FPixelsPerUnit * k / FBLenWidth : FPixelsPerUnit;
      SetTreeWidth(k);
      FPixelsPerUnit = perUnit;
    }
    ComputeLayout();
    ComputePictureSize();
  };
  // The picture grows about linearly with the scale, by the fixed extent of the names and margins
  // on top: two samples give the line of each axis, and the scale where the first axis is full.
  struct TSample {
    double K, W, H;
  };
  auto sample = [&] { return TSample{static_cast<double>(knob()), 4.0 * FPictureWidth + 4, 4.0 * FPictureHeight + 4}; };
  // A rectangular tree has to fit in width alone, since its height is scrolled. The other styles
  // must fit both ways.
  auto fits = [&](const TSample& s) { return s.W <= viewW && (!whole || s.H <= viewH); };
  auto full = [&](const TSample& s) { return s.W >= 0.98 * viewW || (whole && s.H >= 0.98 * viewH); };
  TSample last = sample();
  // Best is the largest scale seen that fits, over the smallest seen that does not.
  int best = fits(last) ? static_cast<int>(last.K) : -1;
  int over = fits(last) ? 32768 : static_cast<int>(last.K);
  if (best >= 0 && (full(last) || best >= 32767)) return;
  // First guess in proportion: scale 400 with a width of 1000 in a view of 800 gives 320. A
  // rectangular tree ignores height through the huge value.
  double next = last.K * std::min(viewW / last.W, whole ? viewH / last.H : 1e300);
  for (int round = 0; round < 10; ++round) {
    int k = std::clamp(static_cast<int>(std::floor(next)), lowest, 32767);
    // The picture's size moves in steps: a guess outside the bracket takes its middle.
    if (k <= best || k >= over) k = best >= 0 ? best + (std::min(over, 32768) - best) / 2 : std::max(lowest, over / 2);
    // Stops when the bracket holds no untried scale. It also keeps now.K different from last.K,
    // which the slope below divides by.
    if (k <= best || k >= over || k == static_cast<int>(last.K)) break;
    apply(k);
    const TSample now = sample();
    if (fits(now)) {
      best = k;
      if (full(now)) break;
    } else {
      over = k;
    }
    double target = 1e300;
    auto solve = [&](double e0, double e1, double view) {
      // Line through the last two samples: from 1000 at scale 400 to 840 at 320 the slope is 2, so
      // a view of 800 is aimed at with 320 - 40 / 2 = 300.
      const double slope = (e1 - e0) / (now.K - last.K);
      if (slope > 1e-9) target = std::min(target, now.K + (view - e1) / slope);
    };
    solve(last.W, now.W, viewW);
    if (whole) solve(last.H, now.H, viewH);
    last = now;
    // Without a rising line there is no target; -1 is then limited to the lowest scale, and to the
    // middle of the bracket if that has been tried.
    next = target < 1e300 ? target : -1;
  }
  const int k = best >= 0 ? best : lowest;
  // The last try may have been too large, so the best one is laid out again. If none fitted, the
  // lowest scale is used.
  if (k != knob()) apply(k);
}

void TTreeCustomControl::resizeEvent(QResizeEvent* event) {
  TEmfScrollbox::resizeEvent(event);
  // A resize matters just when the tree follows the window; otherwise the picture keeps its size
  // and is scrolled.
  if (FFitToView && FTreeLoaded && event->size() != event->oldSize()) RefreshTree();
}

namespace {
// How long the rebuild phase stays shown after a quick rebuild, so that it can be read.
constexpr int kRebuildPhaseMs = 200;
}  // namespace

// Rebuilds no longer pause the main thread, so a batch has nothing to gather; it stays so that
// callers can keep marking one change made of several rebuilds.
TTreeCustomControl::TRebuildBatch::TRebuildBatch() = default;

TTreeCustomControl::TRebuildBatch::~TRebuildBatch() = default;

void TTreeCustomControl::EndRebuildPhase() {
  // Phase 0 closes the phase 13 that RefreshTree reports.
  if (OnDrawingPhase) OnDrawingPhase(0);
}

// Runs a whole rebuild: layout, virtual area, repaint request and the phase events. It does
// nothing without a tree or while drawing is suspended, and in that case neither the start nor the
// end event is sent.
void TTreeCustomControl::RefreshTree() {
  if (!FTreeLoaded || FSuspendDrawing) return;
  try {
    if (OnRebuildStart) OnRebuildStart();
    // Must be set before BuildLayout, which uses it as a divisor; hence at least 1. With 400
    // nodes, progress is reported at every fourth.
    FProgressStep = std::max(1, Rnd(GetNoOfNodes() / 100.0));
    BuildLayout();
    SetVirtualArea(ScrollX(), ScrollY(), 4 * FPictureWidth, 4 * FPictureHeight);
    viewport()->update();
    // The new picture is in place: the refresh event. Its end is shown a moment later from the
    // event loop; a rebuild that comes while one is pending restarts the one timer, so quick
    // rebuilds in a row end once and the main thread never waits.
    if (OnDrawingPhase) OnDrawingPhase(13);
    if (!FIsResizing && isVisible()) {
      if (!FPhaseEndTimer) {
        // Created once, on the first need, and owned by this control, which deletes it as its
        // parent.
        FPhaseEndTimer = new QTimer(this);
        FPhaseEndTimer->setSingleShot(true);
        connect(FPhaseEndTimer, &QTimer::timeout, this, [this] { EndRebuildPhase(); });
      }
      FPhaseEndTimer->start(kRebuildPhaseMs);
    } else {
      // A timer left from an earlier rebuild would report the end a second time, so it is stopped
      // before the end is reported directly.
      if (FPhaseEndTimer) FPhaseEndTimer->stop();
      EndRebuildPhase();
    }
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + std::string(e.what())));
  }
  // Outside the try block, so a rebuild that failed with a standard exception still closes what
  // OnRebuildStart opened. The end of the shown phase may follow later, from the timer.
  if (OnRebuildEnd) OnRebuildEnd();
}

}  // namespace orva
