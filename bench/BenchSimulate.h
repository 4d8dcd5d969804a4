/*
 * Joins n leaves at random into a rooted tree, derives a sequence for each node from its parent's,
 * and writes the leaf sequences as FASTA and the tree as Newick. Leaves are nodes 0 to n-1 and
 * join k is node n+k, a numbering shared by the lengths, the sequences and the tree. One seeded
 * generator serves every draw, so reordering the draws changes the data for a given seed. n must
 * be at least 1, because the root is the last node.
 */
#pragma once
// Benchmark data: an alignment simulated under Jukes-Cantor on a random rooted tree.
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/MNumberFormat.h"
#include "tree/MNewickWriter.h"
#include "tree/MTreeData.h"

namespace orva {

// A random rooted tree by successive joining, sequences evolved down it under JC.
inline void SimulateJC(int n, int sites, unsigned seed, const std::string& fasta, const std::string& newick) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> label(static_cast<std::size_t>(n));
  std::vector<int> pool(static_cast<std::size_t>(n));
  std::vector<std::pair<int, int>> kids;  // internal node n + k
  for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
  std::uniform_real_distribution<double> u(0, 1);
  // x leaves the pool before y is drawn, so a node never joins itself. From {0,1,2,3}, drawing 1
  // and then 3 leaves {0,2,4}, with 4 the new node.
  while (pool.size() > 1) {
    const std::size_t a = rng() % pool.size();
    const int x = pool[a];
    pool.erase(pool.begin() + static_cast<long>(a));
    const std::size_t b = rng() % pool.size();
    const int y = pool[b];
    pool[b] = n + static_cast<int>(kids.size());
    kids.emplace_back(x, y);
  }
  const int total = n + static_cast<int>(kids.size());
  std::vector<double> len(static_cast<std::size_t>(total));
  for (double& l : len) l = 0.01 + 0.1 * u(rng);
  std::vector<std::string> seq(static_cast<std::size_t>(total));
  const char* acgt = "ACGT";
  std::string& root = seq[static_cast<std::size_t>(total - 1)];
  root.resize(static_cast<std::size_t>(sites));
  for (char& c : root) c = acgt[rng() % 4];
  // A join's children are leaves or earlier joins, so counting down finishes each parent before it
  // is copied.
  for (int k = static_cast<int>(kids.size()) - 1; k >= 0; --k) {
    const std::string& up = seq[static_cast<std::size_t>(n + k)];
    for (int child : {kids[static_cast<std::size_t>(k)].first, kids[static_cast<std::size_t>(k)].second}) {
      std::string s = up;
      const double p = 0.75 * (1 - std::exp(-4.0 / 3 * len[static_cast<std::size_t>(child)]));
      for (char& c : s)
        if (u(rng) < p) c = acgt[rng() % 4];
      seq[static_cast<std::size_t>(child)] = std::move(s);
    }
  }
  std::ofstream f(fasta);
  for (int i = 0; i < n; ++i) f << ">t" << i << '\n' << seq[static_cast<std::size_t>(i)] << '\n';
  TTreeData tree(n, true, false, false);
  for (std::size_t k = 0; k < kids.size(); ++k) tree.NodeArray()[k] = {kids[k].first, kids[k].second};
  // The root has no branch above it, so its drawn length is left out: with n = 4, lengths 0 to 5
  // of 7 are set.
  for (int i = 0; i + 1 < total; ++i) tree.SetBLen(i, len[static_cast<std::size_t>(i)]);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
  TNewickStyle style;
  style.Length = [](double v) { return FormatFixed(v, 6); };
  std::ofstream t(newick);
  t << WriteNewick(tree, names, style) << '\n';
}

}  // namespace orva
