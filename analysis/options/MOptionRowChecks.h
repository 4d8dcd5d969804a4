#pragma once
// Checks of Name=Value option rows before anything is built from them: a row given twice, and a
// number outside what the analysis preferences would ever send (the catalogue's ranges), refused
// naming the row and what it allows. A count that sizes storage (gamma categories, replicates)
// is thus bounded before any engine reserves for it.

#include <string>
#include <utility>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

struct TRowLimits {
  double Min = 0, Max = 0;
};
// Limits a caller puts in place of the catalogue's for some rows.
using TRowLimitOverrides = std::vector<std::pair<std::string, TRowLimits>>;

// Items without '=' and items starting with '-' (flags) are passed over; the names of the others
// are compared as given. "MP Search level" reaches 5 under the "MP Search Method" rows
// "Subtree-Pruning-Regrafting (SPR)" and "Tree-Bisection-Reconnection (TBR)" or without that row,
// else 3. Raises EOrvaError.
void CheckOptionRowValues(const TStringList& Rows, const TRowLimitOverrides& Overrides = {});

}  // namespace orva
