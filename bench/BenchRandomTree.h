#pragma once
// A random topology for benchmarks: taxa and clusters joined in random pairs (no lengths set; a
// tree WithLengths holds zero lengths, one without writes none);
// and a random tree with lengths as a Newick line for the readers' and runs' input files.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/MNumberFormat.h"
#include "tree/MNewickWriter.h"
#include "tree/MTreeData.h"

namespace orva {

inline std::unique_ptr<TTreeData> RandomTopology(std::mt19937_64& rng, int taxa, bool withLengths = true) {
  auto tree = std::make_unique<TTreeData>(taxa, withLengths, false, false);
  std::vector<int> active(static_cast<std::size_t>(taxa));
  for (int i = 0; i < taxa; ++i) active[static_cast<std::size_t>(i)] = i;
  for (int k = 0; k < taxa - 1; ++k) {
    std::uniform_int_distribution<std::size_t> pick(0, active.size() - 1);
    const std::size_t a = pick(rng);
    std::size_t b = pick(rng);
    while (b == a) b = pick(rng);
    tree->NodeArray()[static_cast<std::size_t>(k)] = {active[a], active[b]};
    active[a] = taxa + k;
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(b));
  }
  return tree;
}

// A random topology over Names with every branch length drawn from [Lo, Hi), written through
// the tree layer's Newick writer with Decimals places.
inline std::string RandomNewick(std::mt19937_64& rng, const std::vector<std::string>& names, double lo, double hi,
                                int decimals) {
  std::unique_ptr<TTreeData> tree = RandomTopology(rng, static_cast<int>(names.size()));
  std::uniform_real_distribution<double> length(lo, hi);
  for (double& b : tree->BLenArray()) b = length(rng);
  TNewickStyle style;
  style.Length = [decimals](double v) { return FormatFixed(v, decimals); };
  return WriteNewick(*tree, names, style);
}

}  // namespace orva
