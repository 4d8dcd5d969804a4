#pragma once
// Trees of the tree box and tree drawing benchmarks: random topologies and caterpillars with
// exponential branch lengths, as tree lists with taxon names; and the offscreen application the
// box (a widget) needs.

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <QApplication>

#include "bench/BenchRandomTree.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MApplicationTeardown.h"

namespace orva {

inline std::unique_ptr<TTreeData> MakeTree(int taxa, bool caterpillar, std::mt19937_64& rng) {
  std::unique_ptr<TTreeData> tree;
  if (caterpillar) {
    tree = std::make_unique<TTreeData>(taxa, true, false, false);
    for (int k = 0; k < taxa - 1; ++k) tree->NodeArray()[static_cast<std::size_t>(k)] = {k == 0 ? 0 : taxa + k - 1, k + 1};
  } else {
    tree = RandomTopology(rng, taxa);
  }
  std::exponential_distribution<double> length(10.0);
  for (int i = 0; i < 2 * taxa - 2; ++i) tree->SetBLen(i, length(rng) + 1e-3);
  return tree;
}

inline std::unique_ptr<TTreeList> MakeList(int taxa, bool caterpillar, int trees, unsigned seed) {
  std::mt19937_64 rng(seed);
  auto list = std::make_unique<TTreeList>();
  for (int i = 0; i < taxa; ++i) list->OTUNames.push_back("taxon_" + std::to_string(i));
  for (int t = 0; t < trees; ++t) {
    auto tree = MakeTree(taxa, caterpillar, rng);
    tree->Freq = 1;
    list->Add(std::move(tree));
  }
  return list;
}

// Released by the program's exit steps (RunBenchmarksThen runs them), before static destruction.
inline void EnsureBenchApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureApplicationWithExitStep("orva_bench");
}

}  // namespace orva
