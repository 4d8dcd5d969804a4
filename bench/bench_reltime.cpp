// Relative times on balanced and caterpillar trees of 1,000 to 100,000 taxa (goal: linear growth,
// at most 10 ms at 10,000 taxa), and on a 100-taxon tree beside ape's chronos with lambda = 1 on
// the same tree (chronos's time is its call alone, measured inside R).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchSpawn.h"
#include "bench/TimetreeBenchTrees.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

void BM_Reltime(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const TTreeData tree = MakeTree(n, caterpillar, 42);
  TReltimeComputer computer;
  computer.ComputeRelTimeBLens(tree, 20.0);  // the node array is made once and reused
  for (auto _ : state) {
    auto result = computer.ComputeRelTimeBLens(tree, 20.0);
    if (result == nullptr) state.SkipWithError("RelTime failed");
    benchmark::DoNotOptimize(result.get());
  }
  state.SetComplexityN(n);
  state.SetLabel(caterpillar ? "caterpillar" : "balanced");
}
BENCHMARK(BM_Reltime)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Calibrated (two bounds that one factor cannot meet, so the heights are refitted) and
// tip-dated runs on the balanced 10,000-taxon tree, each including its relative pass; goal at
// most twice the plain run.
void BM_ReltimeCalibrated10000(benchmark::State& state) {
  const int n = 10000;
  const TTreeData tree = MakeTree(n, false, 42);
  TReltimeComputer computer;
  computer.ComputeRelTimeBLens(tree, 20.0);
  // Two nodes of the ingroup root's two sides, with ages from different factors.
  const TRelTimeTreeNode* r = computer.Root()->des1;
  const int a = r->des1->NodeId, b = r->des2->des1->NodeId;
  const double ha = computer.GetNodeHeight(a), hb = computer.GetNodeHeight(b);
  for (auto _ : state) {
    if (computer.ComputeRelTimeBLens(tree, 20.0) == nullptr) state.SkipWithError("RelTime failed");
    TDivTimesArray mn(static_cast<std::size_t>(2 * n - 1), 0.0), mx = mn;
    mn[static_cast<std::size_t>(a)] = ha * 100;
    mx[static_cast<std::size_t>(a)] = ha * 110;
    mn[static_cast<std::size_t>(b)] = hb * 130;
    mx[static_cast<std::size_t>(b)] = hb * 140;
    auto result = computer.ComputeCalibratedTimes(mn, mx);
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_ReltimeCalibrated10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReltimeTipDated10000(benchmark::State& state) {
  const int n = 10000;
  const TTreeData tree = MakeTree(n, false, 42);
  // Sample years that follow the root-to-tip distances, with noise.
  const std::vector<int> parent = tree.ParentArray();
  std::vector<double> years(static_cast<std::size_t>(n), 0.0);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> noise(-1, 1);
  for (int i = 1; i < n; ++i) {
    double d = 0;
    for (int v = i; parent[static_cast<std::size_t>(v)] != 2 * n - 2; v = parent[static_cast<std::size_t>(v)]) d += tree.BLen(v);
    years[static_cast<std::size_t>(i)] = 1980 + 20 * d + noise(rng);
  }
  TReltimeComputer computer;
  for (auto _ : state) {
    auto result = computer.ComputeRelTimeWithSampleTimes(tree, years, 20.0);
    if (result == nullptr) state.SkipWithError(computer.Log().back().c_str());
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_ReltimeTipDated10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reltime100(benchmark::State& state) {
  const TTreeData tree = MakeTree(100, false, 7);
  TReltimeComputer computer;
  for (auto _ : state) {
    auto result = computer.ComputeRelTimeBLens(tree, 20.0);
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_Reltime100)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ApeChronos100(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string treeFile = (dir / "orva_bench_chronos.nwk").string();
  const std::string timing = (dir / "orva_bench_chronos.time").string();
  {
    TTreeList list;
    for (int i = 0; i < 100; ++i) list.OTUNames.push_back("T" + std::to_string(i));
    list.isRooted = true;
    list.Add(MakeTree(100, false, 7).Clone());
    std::ofstream(treeFile) << list.OutputNewickTree(0, true, false, 0) << '\n';
  }
  const std::string script = "suppressMessages(library(ape)); tr <- read.tree('" + treeFile +
                             "'); t <- system.time(invisible(capture.output(chronos(tr, lambda = 1, quiet = TRUE))))"
                             "[['elapsed']]; writeLines(format(t, digits = 6), '" + timing + "')";
  TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "Rscript with ape failed");
}
BENCHMARK(BM_ApeChronos100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
