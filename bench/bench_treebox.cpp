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

#include "bench/BenchMemory.h"
#include "bench/BenchTreeLists.h"
#include "bench/BenchSpawn.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

std::string NewickFile(const TTreeList& list, const std::string& stem) {
  const std::string file = (std::filesystem::temp_directory_path() / ("orva_bench_treebox_" + stem + ".nwk")).string();
  TTreeList copy;
  copy.Assign(list);
  std::ofstream out(file);
  out << copy.OutputNewickTree(0, true, false, 0) << '\n';
  return file;
}

void BM_SetTreeList(benchmark::State& state) {
  EnsureBenchApplication();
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
  EnsureBenchApplication();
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
  TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "Rscript with phangorn failed");
  state.SetLabel(caterpillar ? "caterpillar" : "random");
}
BENCHMARK(BM_PhangornMidpoint)
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

// The benchmarks, then the exit steps: the application goes before static destruction.
int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, nullptr); }
