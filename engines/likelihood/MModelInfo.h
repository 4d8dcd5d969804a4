#pragma once
// The plain record of one fitted substitution model: names, parameter count, log likelihood
// and the criteria from it, rate variation, frequencies and the rate matrix; filled by a
// model's GetInfo and completed by the analyser. Also the byte estimate of one likelihood-tree
// node that the dispatch uses before it builds a tree.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orva {

class TModelInfo {
 public:
  std::string ModelName;
  std::string FullName;
  std::string DataType;
  std::int32_t NoOfParams = 0;
  std::int32_t NoOfSites = 0;
  double LnL = 0;
  double AICc = 0;
  // False when the sample is too small for the correction (N - k - 1 <= 0); AICc is then 0.
  bool AICcDefined = true;
  double BIC = 0;
  double Gamma = 0;
  double Invar = 0;
  double TsTv = 0;
  std::int32_t NoOfRates = 0;
  std::array<double, 20> Rate{};
  std::array<double, 20> Freq{};
  std::array<std::array<double, 20>, 20> Matrix{};

  void Assign(const TModelInfo& Source);
  // The report lines "Label<padded to 40>= value"; raises when a statistic is not a number.
  std::vector<std::string> ToStringList() const;
};

// Bytes of one node; NoOfOTUs is not used.
std::int64_t EstimateMLNodeMemSize(bool IsLeaf, int NoOfOTUs, int NoOfSites, int NoOfRates, int NoOfStates);

}  // namespace orva
