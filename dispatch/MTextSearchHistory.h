#pragma once
// The search and replace histories of the text editor: newest first, kept as a text of up to ten
// lines joined by CR LF.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva {

inline constexpr int kSearchHistorySize = 10;

// The entries of a history text (its lines; empty lines left out).
std::vector<std::string> SearchHistoryItems(std::string_view historyText);
// At most the first ten entries joined by CR LF.
std::string SearchHistoryText(const std::vector<std::string>& items);
// Text moved (or added) to the top; an empty text changes nothing.
void PushSearchHistory(std::vector<std::string>& items, const std::string& text);

// The filters of a save prompt from name=value lines: (name, pattern) pairs, both trimmed; lines
// without '=' are left out. The designed "name|pattern|name|pattern" form is read the same way.
std::vector<std::pair<std::string, std::string>> NameValueFilters(const std::vector<std::string>& lines);
std::vector<std::pair<std::string, std::string>> BarSeparatedFilters(std::string_view filter);

}  // namespace orva
