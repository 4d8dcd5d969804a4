#pragma once
// A uniform grid over the boxes of drawn items (nodes, branches), so that a pointer position is
// tested against the few items near it rather than against every node of a large tree. Boxes
// that would cover many cells (long branches of caterpillar trees) are kept in one list of their
// own and filtered by their boxes, so the grid stays small whatever the tree's shape.

#include <cstdint>
#include <vector>

namespace orva {

struct THitBox {
  std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // bounds included
  int Id = 0;
  bool Contains(std::int64_t x, std::int64_t y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
};

class THitGrid {
 public:
  void Clear();
  void Build(const std::vector<THitBox>& boxes);
  bool Empty() const { return FCount == 0; }
  // Calls Visit(Id) for every item whose box contains the point (in no particular order).
  template <class F>
  void Query(std::int64_t x, std::int64_t y, F&& visit) const {
    for (const THitBox& b : FLong)
      if (b.Contains(x, y)) visit(b.Id);
    if (FCols == 0 || x < FLeft || y < FTop) return;
    const std::int64_t c = (x - FLeft) / FCell, r = (y - FTop) / FCell;
    if (c >= FCols || r >= FRows) return;
    const std::size_t cell = static_cast<std::size_t>(r * FCols + c);
    for (std::uint32_t k = FStart[cell]; k < FStart[cell + 1]; ++k) {
      const THitBox& b = FBoxes[FEntries[k]];
      if (b.Contains(x, y)) visit(b.Id);
    }
  }

 private:
  std::vector<THitBox> FBoxes;           // the short items
  std::vector<THitBox> FLong;            // items too large for the cells
  std::vector<std::uint32_t> FStart;     // per cell, where its entries begin (one more at the end)
  std::vector<std::uint32_t> FEntries;   // positions in FBoxes, cell by cell
  std::vector<std::uint32_t> FFill;      // scratch of the build
  std::int64_t FLeft = 0, FTop = 0, FCell = 1, FCols = 0, FRows = 0;
  std::size_t FCount = 0;
};

enum TBranchShapeKind : std::uint8_t { bkNone, bkRectangular, bkSegment, bkCurve };

// A branch as drawn, in drawing units with the margins: rectangular (the horizontal part from X0
// to X1 at Y1), a segment or a curve from (X0, Y0) to (X1, Y1).
struct TBranchShape {
  TBranchShapeKind Kind = bkNone;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// What the hit tests of one layout need: the branch of every node, the focusable nodes, the taxa
// whose names can be hit in post-order, and for large trees the grids over them.
struct TTreeHitIndex {
  std::uint64_t Stamp = ~std::uint64_t{0};  // the layout it was built for
  std::size_t NodeCount = 0;
  int LeftMargin = 0, TopMargin = 0, PenWidth = 0, TreeStyle = -1, BranchStyle = -1;
  bool TopologyOnly = false;
  std::vector<TBranchShape> Branches;   // per node, index - 1
  std::vector<int> Nodes;               // focusable internal nodes, in index order
  std::vector<int> Tips;                // visible taxa in post-order
  bool TipsByRow = false;               // Tips' Y never decreases, so rows can be searched
  bool UseGrids = false;
  THitGrid NodeGrid, BranchGrid;
  std::vector<THitBox> Boxes;  // scratch of the build
};

}  // namespace orva
