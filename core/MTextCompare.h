#pragma once
// Comparisons of texts without regard to ASCII letter case (names in settings, list files and
// counts are compared this way, as the files of earlier runs expect).

#include <string_view>

namespace orva {

bool SameText(std::string_view a, std::string_view b);
// Negative, 0 or positive, ordering by bytes after ASCII letters are folded to lower case.
int CompareText(std::string_view a, std::string_view b);

}  // namespace orva
