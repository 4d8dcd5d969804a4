/*
 * Turns the text of an option row into a numeric threshold by exact match: no row gives -1 before
 * the text is looked at, "Strong" gives 3.0, and "strong" raises EOrvaError.
 */
#include "analysis/options/MBLensFilter.h"

#include <utility>

#include "core/EOrvaError.h"

namespace orva {

double BLensFilterFromText(bool HasRow, const std::string& Text) {
  if (!HasRow) return -1;
  static const std::pair<const char*, double> kFilters[] = {{"None", 2147483647.0}, {"Very Strong", 2.5},
                                                            {"Strong", 3.0},        {"Moderate", 3.5},
                                                            {"Weak", 4.0},          {"Very Weak", 4.5}};
  for (const auto& [name, threshold] : kFilters)
    if (Text == name) return threshold;
  throw EOrvaError("Invalid Branch length filter selected");
}

}  // namespace orva
