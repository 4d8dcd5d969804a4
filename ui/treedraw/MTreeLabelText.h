#pragma once
// The numbers written on a tree and where they may go, without Qt: how many decimals a number
// needs for its magnitude, the labels that would fall on ones already written (the later one is
// left out), and the stride of the tick labels of a time axis that keeps them apart.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace orva {

// The decimals that show Significant digits of V (0.034 and 2: 3 decimals), never fewer than
// AtLeast nor more than AtMost; 0 needs none beyond AtLeast.
int DecimalsForMagnitude(double v, int significant, int atLeast = 0, int atMost = 8);
// V with the decimals of DecimalsForMagnitude.
std::string LabelNumberText(double v, int significant, int atLeast = 0, int atMost = 8);

// A label's box in picture coordinates: [Left, Right) x [Top, Bottom).
struct TLabelBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Meets(const TLabelBox& o) const { return Left < o.Right && o.Left < Right && Top < o.Bottom && o.Top < Bottom; }
};

// The boxes of the labels written so far, in cells of a grid so that a new box is checked against
// its neighbours only.
class TLabelSpace {
 public:
  explicit TLabelSpace(int cellSize = 64) : FCell(cellSize > 0 ? cellSize : 64) {}
  void Clear();
  // False, keeping nothing, when Box meets a box taken before; otherwise the box is taken.
  bool Take(const TLabelBox& box);
  bool Free(const TLabelBox& box) const;
  std::size_t Count() const { return FBoxes.size(); }

 private:
  template <class F>
  void ForCells(const TLabelBox& box, F&& f) const;
  int FCell;
  std::vector<TLabelBox> FBoxes;
  std::unordered_map<long long, std::vector<std::size_t>> FCells;
};

// Every how many ticks of an axis a label is written so that neighbours keep Gap apart: ticks
// Spacing apart, labels at most Widest wide (1 when all fit; never below 1).
int AxisLabelStride(double spacing, double widest, double gap);

}  // namespace orva
