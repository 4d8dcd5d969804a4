#pragma once
// A random topology for benchmarks: taxa and clusters joined in random pairs (no lengths set).

#include <memory>
#include <random>
#include <vector>

#include "tree/MTreeData.h"

namespace orva {

inline std::unique_ptr<TTreeData> RandomTopology(std::mt19937_64& rng, int taxa) {
  auto tree = std::make_unique<TTreeData>(taxa, true, false, false);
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

}  // namespace orva
