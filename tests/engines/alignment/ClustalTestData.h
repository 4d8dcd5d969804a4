#pragma once
// Sequences for the aligner's tests: related random sequences evolved from one root with
// substitutions and small indels (fixed seeds), so runs are reproducible; a run's state over them.

#include <random>
#include <string>
#include <vector>

#include "core/MStringUtils.h"
#include "engines/alignment/MClustalRun.h"

namespace orva::testing {

// A run's working state over Seqs (letters and '-'), with an empty distance matrix.
inline TClustalRun RunOf(const TStringList& seqs, bool dna) {
  TClustalRun run;
  run.Settings.IsDNA = dna;
  for (const auto& s : seqs) {
    run.Seqs.push_back(EncodeClustalRow(s));
    run.Lengths.push_back(static_cast<int>(s.size()));
  }
  run.D = CreateSquareMatrix(run.NumSeqs());
  return run;
}

inline TStringList RelatedSequences(int count, int length, bool dna, unsigned seed, double change = 0.15) {
  const std::string letters = dna ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string root;
  for (int i = 0; i < length; ++i) root += letters[pick(rng)];
  TStringList out;
  for (int s = 0; s < count; ++s) {
    std::string seq;
    for (char c : root) {
      const double r = u(rng);
      if (r < change) seq += letters[pick(rng)];
      else if (r < change + 0.01) continue;
      else seq += c;
      if (u(rng) < 0.005) seq += letters[pick(rng)];
    }
    out.push_back(seq);
  }
  return out;
}

inline TStringList NumberedNames(int count) {
  TStringList names;
  for (int i = 0; i < count; ++i) names.push_back("seq" + std::to_string(i + 1));
  return names;
}

}  // namespace orva::testing
