// The tree box: SetTreeList with its whole set-up (midpoint rooting, heights, attributes) on
// random and caterpillar trees of 10,000 and 100,000 taxa, and switching between 100 trees of
// 1,000 taxa, beside phangorn's midpoint on the same files (its own time of midpoint(), read in
// R, without starting R or reading the file).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchRandomTree.h"
#include "bench/BenchSpawn.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

std::unique_ptr<TTreeData> MakeTree(int taxa, bool caterpillar, std::mt19937_64& rng) {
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

std::unique_ptr<TTreeList> MakeList(int taxa, bool caterpillar, int trees, unsigned seed) {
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

std::string NewickFile(const TTreeList& list, const std::string& stem) {
  const std::string file = (std::filesystem::temp_directory_path() / ("orva_bench_treebox_" + stem + ".nwk")).string();
  TTreeList copy;
  copy.Assign(list);
  std::ofstream out(file);
  out << copy.OutputNewickTree(0, true, false, 0) << '\n';
  return file;
}

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_treebox";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

void BM_SetTreeList(benchmark::State& state) {
  EnsureApplication();
  const int taxa = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const auto list = MakeList(taxa, caterpillar, 1, 7);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<TTreeList>();
    copy->Assign(*list);
    auto box = std::make_unique<TTreeBox>();
    state.ResumeTiming();
    if (!box->SetTreeList(std::move(copy), true)) state.SkipWithError("set-up failed");
    benchmark::DoNotOptimize(box->Root());
    state.PauseTiming();
    box.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_node_record"] = static_cast<double>(sizeof(TNode));
  state.SetLabel(caterpillar ? "caterpillar" : "random");
}
BENCHMARK(BM_SetTreeList)
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SetTreeIndexCycle(benchmark::State& state) {
  EnsureApplication();
  TTreeBox box;
  box.SetTreeList(MakeList(1000, false, 100, 11), true);
  int index = 1;
  for (auto _ : state) {
    index = index % 100 + 1;
    box.SetTreeIndex(index);
    benchmark::DoNotOptimize(box.Root());
  }
}
BENCHMARK(BM_SetTreeIndexCycle)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void BM_PhangornMidpoint(benchmark::State& state) {
  const int taxa = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const std::string file = NewickFile(*MakeList(taxa, caterpillar, 1, 7), std::to_string(taxa) + (caterpillar ? "c" : "r"));
  const std::string timing = file + ".time";
  const std::string script = "suppressPackageStartupMessages(library(phangorn)); tr <- read.tree('" + file +
                             "'); t <- system.time(m <- midpoint(tr))[['elapsed']]; cat(t, file = '" + timing + "')";
  for (auto _ : state) {
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
      state.SkipWithError("Rscript with phangorn failed");
      break;
    }
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    state.SetIterationTime(seconds);
  }
  state.SetLabel(caterpillar ? "caterpillar" : "random");
}
BENCHMARK(BM_PhangornMidpoint)
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
