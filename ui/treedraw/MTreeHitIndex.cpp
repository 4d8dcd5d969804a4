#include "ui/treedraw/MTreeHitIndex.h"

#include <algorithm>
#include <cmath>

namespace orva {

namespace {
// An item covering more cells than this is tested from the list of long items.
constexpr std::int64_t kMaxCellsPerItem = 16;
}  // namespace

// The vectors keep their memory from one layout to the next: first touching fresh pages costs
// more than filling them.
void THitGrid::Clear() {
  FBoxes.clear();
  FLong.clear();
  FStart.clear();
  FEntries.clear();
  FCols = FRows = 0;
  FCount = 0;
}

void THitGrid::Build(const std::vector<THitBox>& boxes) {
  Clear();
  FCount = boxes.size();
  if (boxes.empty()) return;
  std::int64_t left = boxes[0].Left, top = boxes[0].Top, right = boxes[0].Right, bottom = boxes[0].Bottom;
  for (const THitBox& b : boxes) {
    left = std::min(left, b.Left);
    top = std::min(top, b.Top);
    right = std::max(right, b.Right);
    bottom = std::max(bottom, b.Bottom);
  }
  // About one cell per item, at least 16 units wide.
  const double area = static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1);
  FCell = std::max<std::int64_t>(16, static_cast<std::int64_t>(std::ceil(std::sqrt(area / static_cast<double>(boxes.size())))));
  FLeft = left;
  FTop = top;
  FCols = (right - left) / FCell + 1;
  FRows = (bottom - top) / FCell + 1;
  auto span = [this](const THitBox& b) {
    return ((b.Right - FLeft) / FCell - (b.Left - FLeft) / FCell + 1) * ((b.Bottom - FTop) / FCell - (b.Top - FTop) / FCell + 1);
  };
  for (const THitBox& b : boxes) (span(b) > kMaxCellsPerItem ? FLong : FBoxes).push_back(b);
  // Counting sort of the entries by cell.
  FStart.assign(static_cast<std::size_t>(FCols * FRows) + 1, 0);
  auto forCells = [this](const THitBox& b, auto&& f) {
    const std::int64_t c0 = (b.Left - FLeft) / FCell, c1 = (b.Right - FLeft) / FCell;
    const std::int64_t r0 = (b.Top - FTop) / FCell, r1 = (b.Bottom - FTop) / FCell;
    for (std::int64_t r = r0; r <= r1; ++r)
      for (std::int64_t c = c0; c <= c1; ++c) f(static_cast<std::size_t>(r * FCols + c));
  };
  for (const THitBox& b : FBoxes) forCells(b, [this](std::size_t cell) { ++FStart[cell + 1]; });
  for (std::size_t i = 1; i < FStart.size(); ++i) FStart[i] += FStart[i - 1];
  FEntries.resize(FStart.back());
  FFill.assign(FStart.begin(), FStart.end() - 1);
  for (std::uint32_t k = 0; k < FBoxes.size(); ++k) forCells(FBoxes[k], [&](std::size_t cell) { FEntries[FFill[cell]++] = k; });
}

}  // namespace orva
