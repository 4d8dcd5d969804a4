#pragma once
// Rounding of layout and drawing values to whole drawing units: every real result is rounded
// once when it is stored, and an undefined value becomes 0 rather than a stray coordinate.

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

// V made whole by Round and held to the range of int (a damaged session may carry any value).
template <typename TRound>
int HeldToInt(double v, TRound round) {
  if (!std::isfinite(v)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  if (v >= kMax) return std::numeric_limits<int>::max();
  if (v <= -kMax) return -std::numeric_limits<int>::max();
  return static_cast<int>(round(v));
}

inline int Rnd(double v) {
  return HeldToInt(v, [](double x) { return std::lround(x); });
}

// The whole part of V (toward zero).
inline int Trunc(double v) {
  return HeldToInt(v, [](double x) { return std::trunc(x); });
}

// |F|: the absolute height of a font.
inline int FontHeight(const TFont& font) { return std::abs(font.Height); }

}  // namespace orva
