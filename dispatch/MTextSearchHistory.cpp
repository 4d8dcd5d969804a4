/*
 * Converts between the text form of a search history and its list of entries, and splits save
 * prompt filters into pairs. A caller reads the list with SearchHistoryItems, pushes the new text
 * and writes it back with SearchHistoryText.
 */
#include "dispatch/MTextSearchHistory.h"

#include <algorithm>

#include "core/MStringUtils.h"

namespace orva {

std::vector<std::string> SearchHistoryItems(std::string_view historyText) {
  std::vector<std::string> items;
  for (const std::string& line : SplitLines(historyText))
    if (!line.empty()) items.push_back(line);
  return items;
}

std::string SearchHistoryText(const std::vector<std::string>& items) {
  std::string text;
  // The size limit is applied only here; PushSearchHistory lets the list grow past it.
  const size_t n = std::min(items.size(), static_cast<size_t>(kSearchHistorySize));
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) text += "\r\n";
    text += items[i];
  }
  return text;
}

void PushSearchHistory(std::vector<std::string>& items, const std::string& text) {
  if (text.empty()) return;
  // The comparison is exact, case included. Pushing "b" onto a, b, c gives b, a, c.
  items.erase(std::remove(items.begin(), items.end(), text), items.end());
  items.insert(items.begin(), text);
}

std::vector<std::pair<std::string, std::string>> NameValueFilters(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> filters;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c".
    filters.emplace_back(Trim(std::string_view(line).substr(0, eq)), Trim(std::string_view(line).substr(eq + 1)));
  }
  return filters;
}

std::vector<std::pair<std::string, std::string>> BarSeparatedFilters(std::string_view filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is inclusive so that a trailing bar still yields an empty last part.
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string_view::npos ? filter.size() : bar;
    parts.push_back(Trim(filter.substr(start, end - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> filters;
  // A last part without a partner is dropped: "Text|*.txt|All" gives one pair.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.emplace_back(parts[i], parts[i + 1]);
  return filters;
}

}  // namespace orva
