/*
 * Works out how many decimals a number on the tree gets and keeps labels off each other.
 * TLabelSpace stores the taken boxes in FBoxes and their positions under the grid cells they touch
 * in FCells, so both must be filled and cleared together. Places go in the order of the Take
 * calls: the earlier label keeps its place.
 */
#include "ui/treedraw/MTreeLabelText.h"

#include <algorithm>
#include <cmath>

#include "core/MNumberFormat.h"

namespace orva {

int DecimalsForMagnitude(double v, int significant, int atLeast, int atMost) {
  atMost = std::max(atMost, atLeast);
  const double a = std::fabs(v);
  if (!(a > 0) || !std::isfinite(a)) return atLeast;
  // The position of the first significant digit: 0.034 -> -2, 3.4 -> 0, 34 -> 1.
  int first = static_cast<int>(std::floor(std::log10(a)));
  // Rounding may carry into a new digit (0.0996 to 2 digits is 0.10).
  if (std::pow(10.0, first + 1) - a <= 0.5 * std::pow(10.0, first + 1 - significant)) ++first;
  // 345 to 2 digits has first = 2 and wants -1 decimals, which the clamp raises to an atLeast of
  // 0.
  const int wanted = significant - 1 - first;
  return std::clamp(wanted, atLeast, atMost);
}

std::string LabelNumberText(double v, int significant, int atLeast, int atMost) {
  return FormatFixed(v, DecimalsForMagnitude(v, significant, atLeast, atMost));
}

void TLabelSpace::Clear() {
  FBoxes.clear();
  FCells.clear();
}

template <class F>
void TLabelSpace::ForCells(const TLabelBox& box, F&& f) const {
  const auto cell = [this](int v) { return static_cast<long long>(std::floor(static_cast<double>(v) / FCell)); };
  // Right and Bottom lie outside the box: with cells of 64, a box from 0 to 64 stays in cell 0.
  const long long x0 = cell(box.Left), x1 = cell(std::max(box.Left, box.Right - 1));
  const long long y0 = cell(box.Top), y1 = cell(std::max(box.Top, box.Bottom - 1));
  for (long long y = y0; y <= y1; ++y)
    for (long long x = x0; x <= x1; ++x) f((y << 32) ^ (x & 0xffffffffLL));
}

bool TLabelSpace::Free(const TLabelBox& box) const {
  if (box.Right <= box.Left || box.Bottom <= box.Top) return true;
  bool free = true;
  ForCells(box, [&](long long key) {
    if (!free) return;
    const auto it = FCells.find(key);
    if (it == FCells.end()) return;
    for (std::size_t i : it->second)
      if (FBoxes[i].Meets(box)) {
        free = false;
        return;
      }
  });
  return free;
}

bool TLabelSpace::Take(const TLabelBox& box) {
  if (!Free(box)) return false;
  // An empty box is granted but not stored, so it never blocks a later label.
  if (box.Right <= box.Left || box.Bottom <= box.Top) return true;
  const std::size_t index = FBoxes.size();
  FBoxes.push_back(box);
  ForCells(box, [&](long long key) { FCells[key].push_back(index); });
  return true;
}

int AxisLabelStride(double spacing, double widest, double gap) {
  if (!(spacing > 0) || !std::isfinite(spacing)) return 1;
  const double need = std::max(0.0, widest) + std::max(0.0, gap);
  // A need of 25 at spacing 10 gives 3; the small subtraction keeps a quotient a rounding error
  // above 3 from giving 4.
  return std::max(1, static_cast<int>(std::ceil(need / spacing - 1e-9)));
}

}  // namespace orva
