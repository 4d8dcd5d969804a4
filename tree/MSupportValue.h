#pragma once

#include <cmath>

namespace orva {

// The support of a group its file left without one (a Newick group with no label): zero in
// every sum and comparison, so cut-offs and condensing treat it as before, but drawn and written
// as nothing. Negative zero keeps the mark through copies, re-rootings and session records.
inline constexpr double kNoSupportValue = -0.0;
inline bool IsNoSupportValue(double value) { return value == 0 && std::signbit(value); }

}  // namespace orva
