/*
 * Turns one layout of a drawn tree into tables that tell which nodes meet an area. CollectVisible
 * comes first and gives visible nodes their rank, the position in post-order on which
 * ComputeChainEnds, ResetBoxes and the boxes rest. The caller then files boxes and arcs, and
 * BuildRows or BuildPolar sorts them into interval lists, by height or by angle sector and radius.
 * Query gathers candidates from these lists, drops repeats, tests the boxes and returns the nodes
 * by rank.
 */
#include "tree/MTreeDrawIndex.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace orva {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
bool IsDrawnTip(const TNode* n) { return n->IsOTU || n->IsCompressed; }
// fmod keeps the sign of its argument, so a negative remainder is moved up one turn: -pi/2 becomes
// 3 pi/2.
double Normalized(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}
// The angle of a point seen from the centre, counter-clockwise on a screen whose y grows downwards.
double AngleOf(double x, double y, double cx, double cy) { return std::atan2(cy - y, x - cx); }
}  // namespace

void TDrawExtent::Add(std::int64_t x, std::int64_t y) {
  // The empty default has Left and Top 0, so the first point must replace the box. Taking minima
  // would pull the origin in: the point (5, 7) alone would give a box from (0, 0).
  if (Empty()) {
    *this = {x, y, x, y};
    return;
  }
  Left = std::min(Left, x);
  Top = std::min(Top, y);
  Right = std::max(Right, x);
  Bottom = std::max(Bottom, y);
}

void TDrawExtent::Unite(const TDrawExtent& b) {
  if (b.Empty()) return;
  Add(b.Left, b.Top);
  Add(b.Right, b.Bottom);
}

namespace {
// The nearest floats at or below, and at or above, a value.
float FloatDown(double v) {
  // The cast rounds to the nearest float, which may lie above v; one step down then brings it to
  // or below v.
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -HUGE_VALF);
  return f;
}
float FloatUp(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, HUGE_VALF);
  return f;
}
float FloatDown(std::int64_t v) {
  float f = static_cast<float>(v);
  // Compared as integers, because a double cannot hold every 64-bit value. For 16777217 the cast
  // gives 16777216, which stays here, while FloatUp steps on to 16777218.
  if (static_cast<std::int64_t>(f) > v) f = std::nextafter(f, -HUGE_VALF);
  return f;
}
float FloatUp(std::int64_t v) {
  float f = static_cast<float>(v);
  if (static_cast<std::int64_t>(f) < v) f = std::nextafter(f, HUGE_VALF);
  return f;
}
}  // namespace

TCompactExtent TCompactExtent::Of(const TDrawExtent& b) {
  if (b.Empty()) return {};
  return {FloatDown(b.Left), FloatDown(b.Top), FloatUp(b.Right), FloatUp(b.Bottom)};
}

TDrawExtent TCompactExtent::Extent() const {
  if (Empty()) return {};
  // Whole numbers already: every float from 2^24 up is one, and smaller ones came from integers.
  return {static_cast<std::int64_t>(Left), static_cast<std::int64_t>(Top), static_cast<std::int64_t>(Right),
          static_cast<std::int64_t>(Bottom)};
}

TIntervalList::TEntry TIntervalList::TEntry::Of(double lo, double hi, std::uint32_t id) { return {FloatDown(lo), FloatUp(hi), id}; }

void TIntervalList::Build(std::vector<TEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Lo < b.Lo || (a.Lo == b.Lo && a.Id < b.Id); });
  FEntries = std::move(entries);
  FEntries.shrink_to_fit();
  FBlockHi.assign((FEntries.size() + kBlock - 1) / kBlock, 0);
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    float& hi = FBlockHi[i / kBlock];
    hi = i % kBlock == 0 ? FEntries[i].Hi : std::max(hi, FEntries[i].Hi);
  }
}

void TTreeDrawIndex::CollectVisible(TNode* root, std::size_t nodeCount) {
  Visible.clear();
  Visible.reserve(nodeCount);
  FFirstTip.assign(nodeCount, kNone);
  FLastTip.assign(nodeCount, kNone);
  FRank.assign(nodeCount, -1);
  FKind = ikNone;
  if (!root) return;
  // Index counts from 1, so stepping back by the root's slot gives the start of the node array,
  // from which At turns slots into nodes.
  FBase = root - Slot(root);
  // An entry is pushed twice, the second time (marked) to be emitted.
  std::vector<std::pair<TNode*, bool>> stack;
  stack.reserve(64);
  stack.emplace_back(root, false);
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    const std::size_t i = Slot(n);
    if (IsDrawnTip(n)) {
      FFirstTip[i] = FLastTip[i] = static_cast<std::uint32_t>(i);
    } else if (expanded) {
      FFirstTip[i] = FFirstTip[Slot(n->Des1)];
      FLastTip[i] = FLastTip[Slot(n->Des2)];
    } else {
      // The node goes back below its children, and Des1 is pushed last to be popped first. A root
      // with tips A and B is emitted as A, B, root, so the children's tips are known when the
      // parent copies them.
      stack.emplace_back(n, true);
      stack.emplace_back(n->Des2, false);
      stack.emplace_back(n->Des1, false);
      continue;
    }
    FRank[i] = static_cast<std::int32_t>(Visible.size());
    Visible.push_back(n);
  }
}

// Visible holds descendants first, so a folded node copies the chain end its child has already
// found and one pass is enough. The root and drawn tips end their own chains.
void TTreeDrawIndex::ComputeChainEnds(bool byX) {
  FDown1.assign(FFirstTip.size(), kNone);
  FDown2.assign(FFirstTip.size(), kNone);
  for (TNode* v : Visible) {
    const std::size_t i = Slot(v);
    const bool folded = v->Anc && !IsDrawnTip(v) && (byX ? v->X == v->Anc->X : v->IsHidden);
    FDown1[i] = folded ? FDown1[Slot(v->Des1)] : static_cast<std::uint32_t>(i);
    FDown2[i] = folded ? FDown2[Slot(v->Des2)] : static_cast<std::uint32_t>(i);
  }
}

void TTreeDrawIndex::ResetBoxes() {
  FBoxes.assign(Visible.size(), TCompactExtent{});
  FNameShown.assign(FFirstTip.size(), 0);
  FIndexed.clear();
  FArcs.clear();
  FKind = ikNone;
}

void TTreeDrawIndex::SetBox(const TNode* n, const TDrawExtent& box, const TDrawExtent* indexed) {
  // The node must be visible: a rank of -1 would become a huge position here.
  const std::size_t r = static_cast<std::size_t>(Rank(n));
  FBoxes[r] = TCompactExtent::Of(box);
  if (!indexed) return;
  if (FIndexed.size() != FBoxes.size()) FIndexed.assign(FBoxes.size(), TCompactExtent{});
  FIndexed[r] = TCompactExtent::Of(*indexed);
}

void TTreeDrawIndex::AddArc(const TNode* n, double lo, double hi, double radiusLo, double radiusHi) {
  FArcs.push_back({static_cast<std::uint32_t>(Rank(n)), lo, hi, radiusLo, radiusHi});
}

void TTreeDrawIndex::BuildRows() {
  std::vector<TIntervalList::TEntry> entries;
  entries.reserve(FBoxes.size());
  for (std::size_t r = 0; r < FBoxes.size(); ++r)
    if (!FBoxes[r].Empty()) entries.push_back({FBoxes[r].Top, FBoxes[r].Bottom, static_cast<std::uint32_t>(r)});
  FRows.Build(std::move(entries));
  FSectors.clear();
  FKind = ikRows;
}

bool TTreeDrawIndex::PolarExtent(const TDrawExtent& b, double cx, double cy, double& rLo, double& rHi, double& aLo, double& aHi) {
  const double l = static_cast<double>(b.Left), t = static_cast<double>(b.Top);
  const double r = static_cast<double>(b.Right), bt = static_cast<double>(b.Bottom);
  // The gap to the box on each axis, 0 when the centre lies within its span. Seen from (0, 0), a
  // box from (3, 4) to (6, 8) has radii hypot(3, 4) = 5 and hypot(6, 8) = 10.
  const double dx = cx < l ? l - cx : cx > r ? cx - r : 0, dy = cy < t ? t - cy : cy > bt ? cy - bt : 0;
  rLo = std::hypot(dx, dy);
  rHi = std::hypot(std::max(std::fabs(l - cx), std::fabs(r - cx)), std::max(std::fabs(t - cy), std::fabs(bt - cy)));
  if (dx == 0 && dy == 0) {
    aLo = 0;
    aHi = kTwoPi;
    return false;
  }
  // Without the centre the box is seen within less than half a turn around its middle's direction.
  const double ref = AngleOf((l + r) / 2, (t + bt) / 2, cx, cy);
  double lo = 0, hi = 0;
  const double xs[2] = {l, r}, ys[2] = {t, bt};
  for (double x : xs)
    for (double y : ys) {
      double d = AngleOf(x, y, cx, cy) - ref;
      // Two atan2 values can differ by an extra turn at the jump from pi to -pi. Brought back
      // within half a turn, the corners compare correctly on both sides of ref.
      if (d > std::numbers::pi) d -= kTwoPi;
      if (d < -std::numbers::pi) d += kTwoPi;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  aLo = Normalized(ref + lo);
  // Passes 2 pi when the box lies across angle 0, which is why sector numbers are taken modulo
  // kSectors.
  aHi = aLo + (hi - lo);
  return true;
}

void TTreeDrawIndex::AddPolar(std::uint32_t rank, double rLo, double rHi, double aLo, double aHi, bool full) {
  const double w = kTwoPi / kSectors;
  const std::int64_t k0 = static_cast<std::int64_t>(std::floor(aLo / w)), k1 = static_cast<std::int64_t>(std::floor(aHi / w));
  // A full circle, or a span of 128 or more of the 1024 sectors, goes once into the wide list
  // instead of being copied into each sector it crosses.
  if (full || k1 - k0 + 1 >= kSectors / 8) {
    FPending[kSectors].push_back(TIntervalList::TEntry::Of(rLo, rHi, rank));
    return;
  }
  const TIntervalList::TEntry entry = TIntervalList::TEntry::Of(rLo, rHi, rank);
  for (std::int64_t k = k0; k <= k1; ++k) FPending[static_cast<std::size_t>(k % kSectors)].push_back(entry);
}

void TTreeDrawIndex::BuildPolar(double cx, double cy) {
  FCX = cx;
  FCY = cy;
  FPending.assign(kSectors + 1, {});
  for (std::size_t r = 0; r < FBoxes.size(); ++r) {
    // Where a node's arcs are filed apart, its smaller indexed box keeps it out of sectors that
    // only the arcs reach.
    const TDrawExtent box = (r < FIndexed.size() && !FIndexed[r].Empty() ? FIndexed[r] : FBoxes[r]).Extent();
    if (box.Empty()) continue;
    double rLo, rHi, aLo, aHi;
    const bool apart = PolarExtent(box, cx, cy, rLo, rHi, aLo, aHi);
    AddPolar(static_cast<std::uint32_t>(r), rLo, rHi, aLo, aHi, !apart);
  }
  for (const TArc& a : FArcs) {
    const double lo = Normalized(a.Lo);
    AddPolar(a.Rank, a.RLo, a.RHi, lo, lo + (a.Hi - a.Lo), a.Hi - a.Lo >= kTwoPi);
  }
  // Arcs and indexed boxes are used up by the build; a second build without setting them again
  // would file the nodes by their whole boxes.
  FArcs.clear();
  FArcs.shrink_to_fit();
  FIndexed.clear();
  FIndexed.shrink_to_fit();
  FSectors.assign(kSectors + 1, TIntervalList{});
  for (std::size_t k = 0; k <= kSectors; ++k) FSectors[k].Build(std::move(FPending[k]));
  FPending.clear();
  FPending.shrink_to_fit();
  FRows = TIntervalList{};
  FKind = ikPolar;
}

void TTreeDrawIndex::Query(const TDrawExtent& area, std::vector<TNode*>& out) const {
  out.clear();
  if (area.Empty() || FKind == ikNone) return;
  if (FSeen.size() != FBoxes.size()) FSeen.assign(FBoxes.size(), 0);
  // A new stamp per query spares clearing FSeen. When the counter wraps to 0, old marks could look
  // current, so they are wiped. The marks change even though the method is const, so queries on
  // one index must not overlap.
  if (++FQueryStamp == 0) {
    std::fill(FSeen.begin(), FSeen.end(), 0);
    FQueryStamp = 1;
  }
  std::vector<std::uint32_t> ranks;
  auto visit = [&](std::uint32_t r) {
    if (FSeen[r] == FQueryStamp) return;
    FSeen[r] = FQueryStamp;
    // The lists compare height alone, or angle and radius alone, so the node's box has the last
    // word.
    if (FBoxes[r].Extent().Intersects(area)) ranks.push_back(r);
  };
  if (FKind == ikRows) {
    FRows.Query(static_cast<double>(area.Top), static_cast<double>(area.Bottom), visit);
  } else {
    double rLo, rHi, aLo, aHi;
    const bool apart = PolarExtent(area, FCX, FCY, rLo, rHi, aLo, aHi);
    FSectors[kSectors].Query(rLo, rHi, visit);
    const double w = kTwoPi / kSectors;
    std::int64_t k0 = static_cast<std::int64_t>(std::floor(aLo / w)), k1 = static_cast<std::int64_t>(std::floor(aHi / w));
    // Limited to one round, so that no sector is searched twice.
    if (!apart || k1 - k0 + 1 >= kSectors) {
      k0 = 0;
      k1 = kSectors - 1;
    }
    for (std::int64_t k = k0; k <= k1; ++k) FSectors[static_cast<std::size_t>(k % kSectors)].Query(rLo, rHi, visit);
  }
  // The lists report in their own order; ranks are positions in Visible, so sorting them restores
  // the drawing order.
  std::sort(ranks.begin(), ranks.end());
  out.reserve(ranks.size());
  for (std::uint32_t r : ranks) out.push_back(Visible[r]);
}

std::size_t TTreeDrawIndex::MemoryBytes() const {
  std::size_t bytes = Visible.capacity() * sizeof(TNode*) +
                      (FFirstTip.capacity() + FLastTip.capacity() + FDown1.capacity() + FDown2.capacity()) * sizeof(std::uint32_t) +
                      FRank.capacity() * sizeof(std::int32_t) + FNameShown.capacity() + FBoxes.capacity() * sizeof(TCompactExtent) +
                      FSeen.capacity() * sizeof(std::uint32_t) + FRows.MemoryBytes();
  for (const TIntervalList& s : FSectors) bytes += s.MemoryBytes() + sizeof(TIntervalList);
  return bytes;
}

}  // namespace orva
