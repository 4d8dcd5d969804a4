#pragma once
// What one layout of a drawn tree derives for drawing, kept until the next layout: the visible
// nodes in drawing order (post-order, Des1 first), the first and last tip and the ends of folded
// chains of every node, the names shown at the current size, the box of everything each node
// draws, and a spatial index over those boxes (rows for the traditional styles; angle sectors,
// each with its radius rings, for the circle and radiation styles). A paint, a hit test or an
// export asks it for the nodes of an area instead of walking the tree, so the cost of a view
// follows what the view shows, not the size of the tree. Qt-free: the boxes come from the caller,
// which knows the fonts.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/TNode.h"

namespace orva {

// A box in drawing units, bounds included; empty when Right < Left.
struct TDrawExtent {
  std::int64_t Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left || Bottom < Top; }
  bool Intersects(const TDrawExtent& b) const {
    return !Empty() && !b.Empty() && Left <= b.Right && b.Left <= Right && Top <= b.Bottom && b.Top <= Bottom;
  }
  void Add(std::int64_t x, std::int64_t y);
  void Unite(const TDrawExtent& b);
  TDrawExtent Grown(std::int64_t d) const { return Empty() ? *this : TDrawExtent{Left - d, Top - d, Right + d, Bottom + d}; }
};

// A box kept in floats, rounded outwards, so that it holds the box it was made from: half the
// room of a TDrawExtent, exact up to 2^24 units and a little larger beyond.
struct TCompactExtent {
  float Left = 1, Top = 1, Right = 0, Bottom = 0;
  static TCompactExtent Of(const TDrawExtent& b);
  TDrawExtent Extent() const;
  bool Empty() const { return Right < Left || Bottom < Top; }
};

// Intervals [Lo, Hi] sorted by Lo, with the largest Hi of every block of entries, so that the
// entries meeting a range are found by skipping whole blocks that end before it.
class TIntervalList {
 public:
  // Kept in floats rounded outwards: a query may meet an entry a rounding step beyond its
  // interval, never miss one.
  struct TEntry {
    float Lo = 0, Hi = 0;
    std::uint32_t Id = 0;
    static TEntry Of(double lo, double hi, std::uint32_t id);
  };
  void Build(std::vector<TEntry> entries);
  std::size_t Size() const { return FEntries.size(); }
  std::size_t MemoryBytes() const { return FEntries.capacity() * sizeof(TEntry) + FBlockHi.capacity() * sizeof(float); }
  template <class F>
  void Query(double lo, double hi, F&& visit) const {
    std::size_t end = FEntries.size();
    // The entries starting after the range are cut off by a binary search.
    std::size_t a = 0, b = end;
    while (a < b) {
      const std::size_t m = (a + b) / 2;
      if (FEntries[m].Lo <= hi) a = m + 1; else b = m;
    }
    end = a;
    for (std::size_t blk = 0; blk * kBlock < end; ++blk) {
      if (FBlockHi[blk] < lo) continue;
      const std::size_t stop = std::min(end, (blk + 1) * kBlock);
      for (std::size_t i = blk * kBlock; i < stop; ++i)
        if (FEntries[i].Hi >= lo) visit(FEntries[i].Id);
    }
  }

 private:
  static constexpr std::size_t kBlock = 32;
  std::vector<TEntry> FEntries;
  std::vector<float> FBlockHi;
};

class TTreeDrawIndex {
 public:
  enum TIndexKind { ikNone, ikRows, ikPolar };

  // ---- the tables of the tree's shape (the layout uses them too) ----
  // Visible nodes after their descendants (a compressed subtree ends its branch), and the first
  // (through Des1) and last (through Des2) tip of every visible node; NodeCount is the size of
  // the node array (node i at position i - 1).
  void CollectVisible(TNode* root, std::size_t nodeCount);
  // For every visible node, the first node down its Des1 (Down1) and Des2 (Down2) chains that is
  // a tip or not folded onto its ancestor (ByX: drawn at its ancestor's X; else: hidden).
  void ComputeChainEnds(bool byX);
  std::vector<TNode*> Visible;
  TNode* FirstTip(const TNode* n) const { return At(FFirstTip[Slot(n)]); }
  TNode* LastTip(const TNode* n) const { return At(FLastTip[Slot(n)]); }
  TNode* Down1(const TNode* n) const { return At(FDown1[Slot(n)]); }
  TNode* Down2(const TNode* n) const { return At(FDown2[Slot(n)]); }
  // Position in Visible; -1 for a node not drawn.
  std::int32_t Rank(const TNode* n) const { return FRank[Slot(n)]; }

  // ---- the boxes of one layout ----
  // Clears the boxes and the names shown (after CollectVisible).
  void ResetBoxes();
  // Box holds everything the node draws; Indexed, when given, the part the polar index files by
  // its box (the rest being arcs, filed by AddArc).
  void SetBox(const TNode* n, const TDrawExtent& box, const TDrawExtent* indexed = nullptr);
  TDrawExtent Box(const TNode* n) const { return FBoxes[static_cast<std::size_t>(Rank(n))].Extent(); }
  // An arc of a node around the polar centre (angles in radians counter-clockwise with y growing
  // downwards, Lo <= Hi, radius with its pen), indexed by its angles rather than its box.
  void AddArc(const TNode* n, double lo, double hi, double radiusLo, double radiusHi);
  void SetNameShown(const TNode* n, bool shown) { FNameShown[Slot(n)] = shown ? 1 : 0; }
  bool NameShown(const TNode* n) const { return FNameShown[Slot(n)] != 0; }
  // The index over the boxes: rows, or sectors and rings around (CX, CY).
  void BuildRows();
  void BuildPolar(double cx, double cy);
  TIndexKind Kind() const { return FKind; }

  // The visible nodes whose boxes meet Area, in drawing order (Out is replaced).
  void Query(const TDrawExtent& area, std::vector<TNode*>& out) const;
  // The bytes the tables hold.
  std::size_t MemoryBytes() const;

  // The polar extent of a box seen from (CX, CY): radii and angles (Lo in [0, 2 pi), Hi >= Lo);
  // False when the box holds the centre (every angle).
  static bool PolarExtent(const TDrawExtent& box, double cx, double cy, double& rLo, double& rHi, double& aLo, double& aHi);

 private:
  static std::size_t Slot(const TNode* n) { return static_cast<std::size_t>(n->Index - 1); }
  static constexpr std::uint32_t kNone = UINT32_MAX;
  TNode* At(std::uint32_t slot) const { return slot == kNone ? nullptr : FBase + slot; }
  static std::uint32_t SlotOf(const TNode* n) { return n ? static_cast<std::uint32_t>(n->Index - 1) : kNone; }
  void AddPolar(std::uint32_t rank, double rLo, double rHi, double aLo, double aHi, bool full);

  // The node array (node i at position i - 1); the tables name nodes by their slots in it.
  TNode* FBase = nullptr;
  std::vector<std::uint32_t> FFirstTip, FLastTip, FDown1, FDown2;
  std::vector<std::int32_t> FRank;
  std::vector<std::uint8_t> FNameShown;
  std::vector<TCompactExtent> FBoxes;    // by rank
  std::vector<TCompactExtent> FIndexed;  // by rank, where a node's arcs are filed apart
  TIndexKind FKind = ikNone;
  // Rows: every box by its vertical extent.
  TIntervalList FRows;
  // Sectors: per sector the entries by radius; entries spanning many sectors in one list.
  static constexpr int kSectors = 1024;
  double FCX = 0, FCY = 0;
  std::vector<std::vector<TIntervalList::TEntry>> FPending;  // per sector, then the wide list; scratch of the build
  std::vector<TIntervalList> FSectors;                       // kSectors lists, then the wide list
  struct TArc {
    std::uint32_t Rank;
    double Lo, Hi, RLo, RHi;
  };
  std::vector<TArc> FArcs;
  mutable std::vector<std::uint32_t> FSeen;  // per rank, the query that reported it
  mutable std::uint32_t FQueryStamp = 0;
};

}  // namespace orva
