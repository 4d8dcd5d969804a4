/*
 * Computes edit distance by filling a table of prefix distances row by row.
 */
#include "core/Levenshtein.h"

#include <algorithm>
#include <vector>

namespace orva {

int Tdistance::Minimum(int a, int b, int c) { return std::min({a, b, c}); }

int Tdistance::LevenshteinDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<int> d((n + 1) * (m + 1));
  auto at = [&](size_t i, size_t j) -> int& { return d[i * (m + 1) + j]; };
  for (size_t i = 0; i <= n; ++i) at(i, 0) = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) at(0, j) = static_cast<int>(j);
  // Each cell needs its upper, left and diagonal neighbours, already filled in this order. For
  // "ab" and "b", cell (2,1) is min(2, 3, 1) = 1.
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      at(i, j) = Minimum(at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1));
  return at(n, m);
}

}  // namespace orva
