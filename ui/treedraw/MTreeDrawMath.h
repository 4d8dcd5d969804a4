#pragma once
// Rounding of layout and drawing values to whole drawing units: every real result is rounded
// once when it is stored, and an undefined value becomes 0 rather than a stray coordinate.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <QPoint>

#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

inline int Rnd(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  if (v >= kMax) return std::numeric_limits<int>::max();
  if (v <= -kMax) return -std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(v));
}

// |F|: the absolute height of a font.
inline int FontHeight(const TFont& font) { return std::abs(font.Height); }

// The y at X of the curve of a curved branch from (X0, Y0) to (X1, Y1), X0 < X1: two elliptic
// arcs that meet a third of the way along. The drawing, the hit tests and the focus mark share it.
inline int CurvedBranchY(int x, int x0, int y0, int x1, int y1) {
  const double dx = x1 - x0, dy = std::abs(y1 - y0);
  const double g = dy * std::sqrt(3.0) / dx;
  const int e = Rnd((2.0 * x0 + x1) / 3);
  const double sign = y1 < y0 ? 1 : -1;
  if (x < e) return Rnd(sign * std::sqrt(std::max(0.0, 4.0 / 9 * dy * dy - g * g * (x - x0) * (x - x0))) + y0 / 3.0 + 2.0 * y1 / 3);
  if (x == e) return Rnd((2.0 * y0 + y1) / 3);
  return Rnd(4.0 / 3 * y0 - 1.0 / 3 * y1 - sign * std::sqrt(std::max(0.0, 16.0 / 9 * dy * dy - g * g * (x - x1) * (x - x1))));
}

// The points through which a curved branch is drawn: 3 x Segments + 1 of them, ends included.
inline std::vector<QPoint> CurvedBranchPoints(int x0, int y0, int x1, int y1) {
  const double dx = x1 - x0;
  const int segs = std::clamp(static_cast<int>(std::ceil(dx / 9)), 3, 200);
  std::vector<QPoint> pts(static_cast<std::size_t>(3 * segs + 1));
  pts.front() = QPoint(x0, y0);
  pts.back() = QPoint(x1, y1);
  for (int j = 1; j < 3 * segs; ++j) {
    const int xj = x0 + Rnd(dx / segs / 3 * j);
    pts[static_cast<std::size_t>(j)] = QPoint(xj, CurvedBranchY(xj, x0, y0, x1, y1));
  }
  return pts;
}

}  // namespace orva
