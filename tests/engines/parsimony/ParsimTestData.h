#pragma once
// Small data for the parsimony search tests and an independent Fitch count of a tree.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/MResidueCodes.h"
#include "engines/parsimony/MParsimSites.h"
#include "tree/MTreeData.h"

namespace orva::testdata {

// A random unrooted binary tree of n taxa (joined in a shuffled order).
inline TTreeData RandomTree(int n, std::mt19937& rng) {
  TTreeData tree(n, false, false, false);
  std::vector<int> pool(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
  for (int i = 0; i < n - 1; ++i) {
    std::shuffle(pool.begin(), pool.end(), rng);
    const int a = pool.back();
    pool.pop_back();
    const int b = pool.back();
    pool.back() = n + i;
    tree.NodeArray()[static_cast<std::size_t>(i)] = {a, b};
  }
  return tree;
}

inline std::vector<std::vector<std::uint32_t>> TreeLikeData(int n, int m, unsigned seed) {
  // Sites that follow a caterpillar with noise, so the replicates' trees vary a little.
  std::mt19937 rng(seed);
  std::vector<std::vector<std::uint32_t>> codes(static_cast<std::size_t>(n), std::vector<std::uint32_t>(static_cast<std::size_t>(m)));
  for (int s = 0; s < m; ++s) {
    const int cut = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 2));
    for (int t = 0; t < n; ++t) {
      std::uint32_t c = t < cut ? 1u : 4u;
      if (rng() % 5 == 0) c = 1u << (rng() % 4);
      codes[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] = c;
    }
  }
  return codes;
}

inline std::vector<std::vector<std::uint32_t>> NucCodes(const std::vector<std::string>& Seqs) {
  std::vector<std::vector<std::uint32_t>> codes;
  for (const std::string& s : Seqs) {
    codes.emplace_back();
    for (char ch : s) codes.back().push_back(NucleotideCharToBits(ch));
  }
  return codes;
}

// Fitch length over every site by the per-site form, the tree's internal nodes in index order
// with children below parents.
inline int AllSiteFitch(const std::vector<std::vector<std::uint32_t>>& codes, const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  std::vector<std::vector<std::uint32_t>> sets(static_cast<std::size_t>(2 * n - 1));
  for (int t = 0; t < n; ++t) {
    sets[static_cast<std::size_t>(t)] = codes[static_cast<std::size_t>(t)];
    for (auto& c : sets[static_cast<std::size_t>(t)]) c = (c & 15u) ? (c & 15u) : 15u;
  }
  // Children may carry higher internal indexes than their parents: evaluate in dependency order.
  std::vector<char> done(static_cast<std::size_t>(2 * n - 1), 0);
  for (int t = 0; t < n; ++t) done[static_cast<std::size_t>(t)] = 1;
  int length = 0;
  for (bool progress = true; progress;) {
    progress = false;
    for (int i = 0; i < n - 1; ++i) {
      const TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(i)];
      if (done[static_cast<std::size_t>(n + i)] || !done[static_cast<std::size_t>(nd.des1)] || !done[static_cast<std::size_t>(nd.des2)]) continue;
      auto& d = sets[static_cast<std::size_t>(n + i)];
      d.resize(codes[0].size());
      length += FitchCountSites(d, sets[static_cast<std::size_t>(nd.des1)], sets[static_cast<std::size_t>(nd.des2)], {});
      done[static_cast<std::size_t>(n + i)] = 1;
      progress = true;
    }
  }
  return length;
}

}  // namespace orva::testdata
