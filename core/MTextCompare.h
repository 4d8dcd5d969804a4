#pragma once
// The one place that folds ASCII letter case: comparisons of names in settings, list files and
// counts, keywords of the readers, file extensions. Other bytes (UTF-8 included) are kept as they
// are, whatever the locale, as the files of earlier runs expect.

#include <string>
#include <string_view>

namespace orva {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

bool SameText(std::string_view a, std::string_view b);
// Negative, 0 or positive, ordering by bytes after ASCII letters are folded to lower case.
int CompareText(std::string_view a, std::string_view b);

}  // namespace orva
