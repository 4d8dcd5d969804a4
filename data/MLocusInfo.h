#pragma once
// Frequencies of one locus as the composition statistics count them.

#include <vector>

namespace orva {

struct TLocusPopFreqInfo {
  int NoOfStates = 0;  // character states counted (the statistics set it, e.g. 26)
  // Per-state frequencies; sized and zeroed by the record's user. Empty until then.
  std::vector<double> Freqs;
  // Optional per-state-pair frequencies, NoOfStates rows; empty when not used.
  std::vector<std::vector<double>> PairFreqs;
};

}  // namespace orva
