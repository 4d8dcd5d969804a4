#pragma once
// Small nucleotide fixtures for the distance engine tests: sequences given as text, coded as the
// engine reads them, with option packs built from the options' own texts.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "core/MResidueCodes.h"
#include "engines/distance/MNucDist.h"

namespace orva::testing {

struct TNucFixture {
  std::vector<std::string> Codes;  // one block of state codes per sequence
  TDistPack Pack;
  PDistanceMatrix D, V;
  std::unique_ptr<TNucDist> Engine = std::make_unique<TNucDist>();

  // Sequences of equal length; Types are the flags of the options (the model and so on).
  TNucFixture(const std::vector<std::string>& Seqs, std::initializer_list<TDistType> Types) {
    for (const std::string& s : Seqs) {
      std::string c;
      for (char ch : s) c.push_back(static_cast<char>(NucleotideCharToIndex(ch)));
      Codes.push_back(std::move(c));
    }
    Pack.AddType(gdOneNuc);
    for (TDistType t : Types) Pack.AddType(t);
    if (Pack.ComputationType() == gdNone) Pack.AddType(gdPairwise);
    Attach();
  }

  // Re-reads the pack and the sequences into the engine (after Pack was changed).
  void Attach() {
    TNucDist& e = *Engine;
    e.SetDistPack(&Pack);
    const int n = static_cast<int>(Codes.size());
    D = CreateDistanceMatrix(n, false);
    V = CreateDistanceMatrix(n, false);
    e.SetUp(Codes, Codes.empty() ? 0 : static_cast<int>(Codes[0].size()), D, &V);
  }

  double Dist(int i, int j) const { return D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
  double Var(int i, int j) const { return V[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; }
};

// Sequences diverged from one random ancestor by transition-biased changes.
inline std::vector<std::string> Diverged(int N, int L, unsigned Seed, double Rate = 0.08) {
  std::mt19937 g(Seed);
  std::uniform_real_distribution<double> u(0, 1);
  const char* bases = "ACGT";
  std::string anc;
  for (int k = 0; k < L; ++k) anc += bases[std::min(3, static_cast<int>(u(g) * 4))];
  std::vector<std::string> out;
  for (int i = 0; i < N; ++i) {
    std::string s = anc;
    for (char& c : s) {
      if (u(g) >= Rate * (1 + i % 4)) continue;
      const bool ts = u(g) < 0.7;
      if (ts) c = c == 'A' ? 'G' : c == 'G' ? 'A' : c == 'C' ? 'T' : 'C';
      else c = (c == 'A' || c == 'G') ? (u(g) < 0.5 ? 'C' : 'T') : (u(g) < 0.5 ? 'A' : 'G');
    }
    out.push_back(s);
  }
  return out;
}

// A pair of sequences of L sites with the given counts of sites of each kind (first, second).
inline std::vector<std::string> PairWith(const std::vector<std::pair<std::string, int>>& Kinds) {
  std::string a, b;
  for (const auto& [kind, count] : Kinds)
    for (int k = 0; k < count; ++k) {
      a += kind[0];
      b += kind[1];
    }
  return {a, b};
}

}  // namespace orva::testing
