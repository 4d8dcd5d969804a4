#pragma once
// The "Branch Swap Filter" option as a number of standard errors.
#include <string>

namespace orva {

// "None" 2147483647 (no filter), "Very Strong" 2.5, "Strong" 3.0, "Moderate" 3.5, "Weak" 4.0,
// "Very Weak" 4.5; -1 when the options have no such row. Any other text raises "Invalid Branch
// length filter selected".
double BLensFilterFromText(bool HasRow, const std::string& Text);

}  // namespace orva
