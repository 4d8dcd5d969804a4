// The drawing index of a layout: where names go and which are shown (decided once per layout, so
// a view shows the names the whole picture shows), the box of everything a node draws, and the
// nodes one paint draws, asked of the index for the painted area.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {
bool IsIndexTip(const TNode* n) { return n->IsOTU || n->IsCompressed; }
bool StartsIndexEntry(const TNode* n) { return n->Anc && n->AttribIndex != n->Anc->AttribIndex; }
// Small trees are drawn whole: the painter's clip is all they need.
constexpr int kIndexFromTaxa = 100;
}  // namespace

namespace {
// A turned name as the rectangle it takes from its taxon outwards along its angle: Length along
// (Ux, Uy), Height across. Two overlap when no axis of either separates them.
struct TTurnedName {
  double X = 0, Y = 0, Ux = 1, Uy = 0, Length = -1, Height = 0;
  bool Overlaps(const TTurnedName& o) const {
    if (Length < 0 || o.Length < 0) return false;
    const double axes[4][2] = {{Ux, Uy}, {-Uy, Ux}, {o.Ux, o.Uy}, {-o.Uy, o.Ux}};
    for (const auto& a : axes) {
      double lo1, hi1, lo2, hi2;
      Project(a[0], a[1], lo1, hi1);
      o.Project(a[0], a[1], lo2, hi2);
      // Touching by less than a unit is no overlap.
      if (hi1 <= lo2 + 1 || hi2 <= lo1 + 1) return false;
    }
    return true;
  }
  void Project(double ax, double ay, double& lo, double& hi) const {
    const double vx = -Uy, vy = Ux;
    lo = hi = X * ax + Y * ay;
    for (double along : {0.0, Length})
      for (double across : {-Height / 2, Height / 2}) {
        const double p = (X + along * Ux + across * vx) * ax + (Y + along * Uy + across * vy) * ay;
        lo = std::min(lo, p);
        hi = std::max(hi, p);
      }
  }
};

// A turned name's rectangle, for the rule of which names show; False when none is shown.
bool TurnedNameOf(const TTreeCustomControl& control, const TNode* n, TTurnedName& name) {
  const TNodeAttrib& e = *control.AttribOf(n);
  if (!e.ShowTaxonName) return false;
  const bool compressed = n->IsCompressed && !n->IsOTU;
  name.X = (compressed ? (n->Des1->X + n->Des2->X) / 2.0 : n->X) + control.GetLeftMargin();
  name.Y = (compressed ? (n->Des1->Y + n->Des2->Y) / 2.0 : n->Y) + control.GetTopMargin();
  name.Ux = std::cos(n->Angle);
  name.Uy = -std::sin(n->Angle);
  name.Length = n->LabelWidths[0] + FontHeight(compressed ? e.CaptionFont : e.Font);
  name.Height = n->LabelWidths[1];
  return true;
}
}  // namespace

bool TTreeCustomControl::PlaceOTUName(const TNode* n, TNamePlace& place) const {
  const TNodeAttrib& e = *AttribOf(n);
  if (!e.ShowTaxonName && !e.ShowSpeciesName) return false;
  const bool compressed = n->IsCompressed && !n->IsOTU;
  const TFont& font = compressed ? e.CaptionFont : e.Font;
  const int f = FontHeight(font);
  const int nameWidth = e.ShowSpeciesName && !e.ShowTaxonName ? n->LabelWidths[2] : n->LabelWidths[0];
  TNodeMarker marker;
  const bool hasMarker = MarkerOf(n, marker);
  int d = 2 * BranchPenWidth(n);
  int x = 0, y = 0;
  const bool traditional = FTreeStyle == tsTraditional;
  const double ca = std::cos(n->Angle), sa = std::sin(n->Angle);
  const int px = compressed ? (n->Des1->X + n->Des2->X) / 2 : n->X;
  const int py = compressed ? (n->Des1->Y + n->Des2->Y) / 2 : n->Y;
  if (traditional) {
    if (hasMarker) d += 2 * f;
    if (ShowCharState()) d += TextWidth(CharStateFont, n->CharState) + FontHeight(CharStateFont);
    x = (compressed && !FDrawTopologyOnly ? n->Des1->X : n->X) + d;
    y = compressed ? py - Rnd(f * 0.5) : n->Y - Rnd(TextHeight(font) * 0.5);
  } else {
    x = px;
    if (ca < 0) x -= nameWidth;
    const double cot = std::fabs(sa) > 1e-12 ? std::fabs(ca / sa) : 1e12;
    if (hasMarker) {
      d += Rnd(f * (std::fabs(ca) + 1));
      if (std::fabs(ca) > 1e-5)
        x += ca > 0 ? d : -d;
      else
        x -= Rnd(nameWidth * 0.5);
    } else if (std::fabs(ca) >= 1 / std::sqrt(2.0)) {
      x += ca > 0 ? d : -d;
    } else {
      const int c = Rnd((1 - std::min(1.0, cot)) * nameWidth * 0.5);
      x = ca >= 0 ? x + d - c : x + c - d;
    }
    y = py;
    if (hasMarker) {
      if (sa >= 0)
        y -= Rnd(std::fabs(font.Height * sa * 3));
      else
        y += Rnd(std::fabs(font.Height * sa * 2));
    } else if (std::fabs(ca) >= 1 / std::sqrt(2.0)) {
      y -= Rnd(std::fabs(std::tan(n->Angle) * font.Height) * 2);
    } else if (sa >= 0) {
      y -= Rnd((2 - std::min(1.0, cot)) * f);
    } else {
      y += Rnd((1 - std::min(1.0, cot)) * f * 0.5);
    }
  }
  const std::string& shown = e.ShowSpeciesName && !n->SpeciesName.empty() ? n->SpeciesName : n->Name;
  if (!traditional)
    place.Text = ca >= 0 ? " " + shown : shown;
  else if (compressed)
    place.Text = " " + e.Caption;
  else
    place.Text = (ShowNodeIds ? "(" + std::to_string(n->Index) + ") " : " ") + shown;
  place.Font = &font;
  place.FontHeight = f;
  place.X = x + FLeftMargin;
  place.Y = y + FTopMargin;
  return true;
}

TDrawExtent TTreeCustomControl::NameBox(const TNode* n, const TNamePlace& place, bool exact) const {
  TFont upright = *place.Font;
  upright.Orientation = 0;
  // The box the overlap rule compares: the text alone, one unit thinner for plain taxa in the
  // radial styles.
  const int grow = FTreeStyle != tsTraditional && n->IsOTU && n->MappedName.empty() ? 1 : 0;
  // The drawing index takes a bound: shaping a million names once more would cost more than the
  // whole rest of the index.
  const int width = exact ? TextWidth(upright, place.Text) : TextWidthBound(upright, place.Text);
  return {place.X, place.Y + grow, place.X + width, place.Y + TextHeight(upright) - grow};
}

TTreeCustomControl::TDrawIndexKey TTreeCustomControl::DrawIndexKey() const {
  TDrawIndexKey k;
  k.Stamp = FLayoutStamp;
  k.TreeStyle = FTreeStyle;
  k.BranchStyle = FBranchStyle;
  k.LeftMargin = FLeftMargin;
  k.TopMargin = FTopMargin;
  k.FontHeight = FontHeight(FOTUFont);
  k.PixelsPerOTU = FPixelsPerOTU;
  k.TopologyOnly = FDrawTopologyOnly;
  k.NodeIds = ShowNodeIds;
  k.HorzNames = HorzTaxonName;
  k.CharStates = ShowCharState();
  k.ErrBars = ShowHeightErrBar;
  return k;
}

TDrawExtent TTreeCustomControl::NodeDrawBox(const TNode* n, int margin, const TDrawExtent* nameBox) const {
  if (n == FRoot) return {INT64_MIN / 4, INT64_MIN / 4, INT64_MAX / 4, INT64_MAX / 4};
  const int lm = FLeftMargin, tm = FTopMargin;
  TDrawExtent b;
  auto add = [&](const TNode* p) {
    if (p) b.Add(std::int64_t{p->X} + lm, std::int64_t{p->Y} + tm);
  };
  add(n);
  add(n->Anc);
  // The corners of a compressed subtree; in the traditional styles also the connectors down to
  // the children (the radial styles draw those with the children, and the circle's arcs apart).
  if (!n->IsOTU && n->Des1 && (IsIndexTip(n) || FTreeStyle == tsTraditional)) {
    add(n->Des1);
    add(n->Des2);
    if (!IsIndexTip(n)) {
      add(Down1(n->Des1));
      add(Down2(n->Des2));
    }
  }
  if (FTreeStyle == tsTraditional && FBranchStyle == bsCurved && FDrawTopologyOnly) {
    const TNode* from = n->Anc;
    const TNode* to = n;
    CurvedBranchEnds(n, from, to);
    add(from);
    add(to);
  }
  if (IsIndexTip(n) && !n->IsHidden) {
    if (FTreeStyle == tsTraditional || HorzTaxonName) {
      TNamePlace p;
      if (nameBox) {
        b.Unite(*nameBox);
      } else if (PlaceOTUName(n, p)) {
        b.Unite(NameWithMappedName(n, p));
      }
    } else {
      // A turned name reaches at most its length and height from its taxon, with the marker.
      const bool compressed = n->IsCompressed && !n->IsOTU;
      const std::int64_t x = (compressed ? (n->Des1->X + n->Des2->X) / 2 : n->X) + lm;
      const std::int64_t y = (compressed ? (n->Des1->Y + n->Des2->Y) / 2 : n->Y) + tm;
      const TNodeAttrib& e = *AttribOf(n);
      const std::int64_t r = n->LabelWidths[0] + n->LabelWidths[1] + 4 * FontHeight(compressed ? e.CaptionFont : e.Font) + 2 * BranchPenWidth(n);
      b.Unite({x - r, y - r, x + r, y + r});
    }
  }
  if (StartsIndexEntry(n)) {
    const TNodeAttrib& e = *AttribOf(n);
    const int fc = FontHeight(e.CaptionFont);
    const std::int64_t iw = e.HasImage() ? e.Image.width() : 0, ih = e.HasImage() ? e.Image.height() : 0;
    const std::int64_t left = std::int64_t{n->BracketX} + lm;
    const std::int64_t right = left + TextWidth(e.CaptionFont, e.Caption) + iw + 4 * fc + 4 * e.BracketPen.Width + 100;
    b.Unite({left, std::int64_t{n->BracketTop} + tm - ih - fc, right, std::int64_t{n->BracketBottom} + tm + ih + fc});
  }
  if (HeightErrBarShown(n) && !n->IsOTU && FHeightErrBarFunc) {
    double before = 0, after = 0;
    FHeightErrBarFunc(n->Index, before, after);
    const std::int64_t x = std::int64_t{n->X} + lm, y = std::int64_t{n->Y} + tm;
    b.Add(x - Rnd(before * FLayoutScale), y);
    b.Add(x + Rnd(after * FLayoutScale), y);
  }
  if (FTreeStyle == tsCircle && n->Anc) {
    // The branch starts on its ancestor's circle, along its own angle.
    const double d = n->Radius - n->Anc->Radius;
    b.Add(std::int64_t{n->X} + lm - Rnd(d * std::cos(n->Angle)), std::int64_t{n->Y} + tm + Rnd(d * std::sin(n->Angle)));
  }
  return b.Grown(margin);
}

TDrawExtent TTreeCustomControl::NameWithMappedName(const TNode* n, const TNamePlace& place) const {
  TDrawExtent name = NameBox(n, place, false);
  if (!n->MappedName.empty()) name.Right += TextWidthIn(n->MappedName + " ", FBoldNameFont) + TextWidth(*place.Font, n->MappedName);
  return name;
}

const TTreeDrawIndex& TTreeCustomControl::DrawIndex() {
  const TDrawIndexKey key = DrawIndexKey();
  if (FDrawIndexReady && key == FDrawIndexKey) return FDrawIndex;
  FDrawIndexKey = key;
  FDrawIndexReady = true;
  FDrawIndex.CollectVisible(FRoot, FNodes.size());
  FDrawIndex.ComputeChainEnds(false);
  FDrawIndex.ResetBoxes();
  if (!FRoot || FRoot->IsOTU) return FDrawIndex;
  const bool traditional = FTreeStyle == tsTraditional;
  // The names shown: in drawing order, a name that would overlap the last one shown is left out
  // (traditional styles: by rows; radial styles: horizontal names by their boxes).
  std::int64_t lastBottom = INT64_MIN;
  TDrawExtent lastBox;
  TTurnedName lastTurned;
  TNamePlace place;
  // The name boxes, placed once for the rule, wait in the boxes of their taxa for the boxes below.
  const bool indexed = FNoOfOTUs >= kIndexFromTaxa;
  for (const TNode* n : FDrawIndex.Visible) {
    if (!IsIndexTip(n) || n->IsHidden) continue;
    if (!traditional && !HorzTaxonName) {
      TTurnedName turned;
      if (!TurnedNameOf(*this, n, turned)) continue;
      const bool shown = !turned.Overlaps(lastTurned);
      if (shown) lastTurned = turned;
      FDrawIndex.SetNameShown(n, shown);
      continue;
    }
    if (!PlaceOTUName(n, place)) continue;
    if (indexed) FDrawIndex.SetBox(n, NameWithMappedName(n, place));
    bool shown;
    if (traditional) {
      shown = place.Y >= lastBottom;
      if (shown) lastBottom = std::int64_t{place.Y} + place.FontHeight;
    } else {
      const TDrawExtent box = NameBox(n, place, true);
      shown = !box.Intersects(lastBox);
      if (shown) lastBox = box;
    }
    FDrawIndex.SetNameShown(n, shown);
  }
  if (!indexed) return FDrawIndex;
  // Boxes grown by what the label passes draw beside a node: markers, statistics, lengths, times.
  int font = std::max({FontHeight(FOTUFont), FontHeight(StatsFont), FontHeight(BLensFont), FontHeight(TimesFont), FontHeight(CharStateFont)});
  for (const TNodeAttrib* e : AttribList) font = std::max({font, FontHeight(e->Font), FontHeight(e->CaptionFont)});
  const int margin = 200 + 4 * font + std::abs(FStatsMargin.x()) + std::abs(FStatsMargin.y()) + std::abs(FTimesMargin.x()) +
                     std::abs(FTimesMargin.y()) + 4 * BranchPen.Width;
  const bool circle = FTreeStyle == tsCircle;
  const double cx = circle ? FRadialOrigin.x() + FLeftMargin : FRoot->X + FLeftMargin;
  const double cy = circle ? FRadialOrigin.y() + FTopMargin : FRoot->Y + FTopMargin;
  for (const TNode* n : FDrawIndex.Visible) {
    const TDrawExtent name = FDrawIndex.Box(n);
    const TDrawExtent b = NodeDrawBox(n, margin, name.Empty() ? nullptr : &name);
    if (circle && !IsIndexTip(n) && n != FRoot) {
      // The arcs to the children, indexed by their angles; their box joins the node's.
      const double r = n->Radius, a0 = n->Angle, a1 = Down1(n->Des1)->Angle, a2 = Down2(n->Des2)->Angle;
      const double lo = std::min({a0, a1, a2}), hi = std::max({a0, a1, a2});
      const int pen = 4 * BranchPen.Width + 8;
      FDrawIndex.AddArc(n, lo, hi, r - pen, r + pen);
      TDrawExtent arc;
      auto at = [&](double a) { arc.Add(Rnd(cx + r * std::cos(a)), Rnd(cy - r * std::sin(a))); };
      at(lo);
      at(hi);
      const double quarter = std::numbers::pi / 2;
      for (double a = std::ceil(lo / quarter) * quarter; a <= hi; a += quarter) at(a);
      TDrawExtent all = b;
      all.Unite(arc.Grown(pen));
      FDrawIndex.SetBox(n, all, &b);
      continue;
    }
    FDrawIndex.SetBox(n, b);
  }
  if (traditional)
    FDrawIndex.BuildRows();
  else
    FDrawIndex.BuildPolar(cx, cy);
  // The paints' marks belong to the layout too, so the first paint allocates nothing large.
  FPaintMark.assign(FNodes.size(), 0);
  FPaintStamp = 0;
  return FDrawIndex;
}

void TTreeCustomControl::SelectPaintNodes() {
  const TTreeDrawIndex& index = DrawIndex();
  FPaintAll = FExporting || FNoOfOTUs < kIndexFromTaxa || index.Kind() == TTreeDrawIndex::ikNone;
  if (FPaintAll) {
    FPaintNodes = index.Visible;
    return;
  }
  const TDrawExtent area{FClipRect.left(), FClipRect.top(), FClipRect.right(), FClipRect.bottom()};
  index.Query(area, FPaintNodes);
  if (FPaintMark.size() != FNodes.size()) FPaintMark.assign(FNodes.size(), 0);
  if (++FPaintStamp == 0) {
    std::fill(FPaintMark.begin(), FPaintMark.end(), 0);
    FPaintStamp = 1;
  }
  for (const TNode* n : FPaintNodes) FPaintMark[static_cast<std::size_t>(n->Index - 1)] = FPaintStamp;
}

}  // namespace orva
