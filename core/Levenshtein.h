#pragma once
// Edit distance with unit costs, used to match the taxon names of a tree to those of the data.

#include <string_view>

namespace orva {

class Tdistance {
 public:
  static int Minimum(int a, int b, int c);
  // Insertions, deletions and substitutions cost 1 each; bytes are compared case-sensitively.
  static int LevenshteinDistance(std::string_view a, std::string_view b);
};

}  // namespace orva
