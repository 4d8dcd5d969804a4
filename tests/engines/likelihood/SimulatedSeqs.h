#pragma once
// Test alignments: taxa evolved along a random tree from one random root sequence (each child
// copies its parent with a per-site change probability).
#include <random>
#include <string>
#include <vector>

#include "engines/likelihood/MSubstitutionModel.h"

namespace orva::test {

inline TSeqStrings Simulate(int n, int sites, unsigned seed, const char* alphabet = "ACGT", double change = 0.08) {
  std::mt19937 g(seed);
  const int k = static_cast<int>(std::string(alphabet).size());
  std::uniform_int_distribution<int> state(0, k - 1);
  std::uniform_real_distribution<double> u(0, 1);
  TSeqStrings seqs;
  std::string root(static_cast<std::size_t>(sites), 'A');
  for (char& c : root) c = alphabet[state(g)];
  seqs.push_back(root);
  while (static_cast<int>(seqs.size()) < n) {
    std::string child = seqs[std::uniform_int_distribution<std::size_t>(0, seqs.size() - 1)(g)];
    for (char& c : child)
      if (u(g) < change) c = alphabet[state(g)];
    seqs.push_back(child);
  }
  return seqs;
}

}  // namespace orva::test
