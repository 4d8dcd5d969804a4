// The rate correlation test on balanced and caterpillar trees of 10,000, 30,000 and 100,000 taxa (goal:
// linear growth, at most 20 ms at 10,000 taxa), the branch-length CorrTest and RelTime threads on
// the same trees (start to end, through the run state), and R's cor.test (Spearman) on the same
// four pair lists for scale (its time is the four calls alone, measured inside R).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/BenchSpawn.h"
#include "bench/TimetreeBenchTrees.h"
#include "core/MNumberFormat.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

std::unique_ptr<TTreeList> ListOf(int n, bool caterpillar) {
  auto list = std::make_unique<TTreeList>();
  for (int i = 0; i < n; ++i) list->OTUNames.push_back("T" + std::to_string(i));
  list->isRooted = true;
  list->Add(MakeTree(n, caterpillar, 42).Clone());
  return list;
}

// The best time per test of each shape and size, for the growth printed at the end.
std::map<std::pair<bool, int>, double>& BestSeconds() {
  static std::map<std::pair<bool, int>, double> best;
  return best;
}

void BM_CorrTest(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const TTreeData tree = MakeTree(n, caterpillar, 42);
  TReltimeComputer computer;
  computer.ComputeCorrTest(tree, 20.0);  // the node array is made once and reused
  double& best = BestSeconds()[{caterpillar, n}];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto test = computer.ComputeCorrTest(tree, 20.0);
    benchmark::DoNotOptimize(test->Score);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || s < best) best = s;
  }
  state.SetComplexityN(n);
  state.SetLabel(caterpillar ? "caterpillar" : "balanced");
}
BENCHMARK(BM_CorrTest)->ArgsProduct({{10000, 30000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The NEXUS text is the result viewers' business; a writer that only collects the node count
// stands in for it here.
struct TCountingNexusWriter : TNexusWriter {
  std::size_t Nodes = 0;
  void SetDivTimeData(const std::vector<std::string>&, TRelTimeTreeNode*, const TRelTimeTreeNodeArray& nodes, int,
                      double) override {
    Nodes = nodes.size();
  }
  void SetRelTimeData(const std::vector<std::string>&, TRelTimeTreeNode*, const TRelTimeTreeNodeArray& nodes,
                      int) override {
    Nodes = nodes.size();
  }
  void SetNodeValueCallbacks(TNodeValueFunc, TNodeValueFunc, TNodeValueFunc) override {}
  void SetExportRelTimeStdErr(bool) override {}
  void SetExportDataCoverage(bool) override {}
  std::vector<std::string> BuildNexusStrings() override { return {"#NEXUS", std::to_string(Nodes)}; }
};

template <class TThread>
void RunThread(benchmark::State& state) {
  SetNexusWriterFactory([] { return std::make_unique<TCountingNexusWriter>(); });
  const int n = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const auto list = ListOf(n, caterpillar);
  for (auto _ : state) {
    state.PauseTiming();
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyOriTreeList = std::make_unique<TTreeList>();
    info->MyOriTreeList->Assign(*list);
    TThread thread;
    TAnalysisInfo* run = info.get();
    if constexpr (std::is_same_v<TThread, TRelTimeBLenThread>)
      thread.AnalysisInfo = std::move(info);
    else
      thread.SetAnalysisInfo(run);
    state.ResumeTiming();
    thread.Start();
    thread.WaitFor();
    if (!thread.IsSuccess) state.SkipWithError(thread.ExceptionMessage.c_str());
  }
  state.SetLabel(caterpillar ? "caterpillar" : "balanced");
}

void BM_CorrTestBlenThread(benchmark::State& state) { RunThread<TCorrTestBlenThread>(state); }
BENCHMARK(BM_CorrTestBlenThread)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RelTimeBLenThread(benchmark::State& state) { RunThread<TRelTimeBLenThread>(state); }
BENCHMARK(BM_RelTimeBLenThread)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// R's Spearman correlation of the same four lists, each list once per iteration.
void BM_RCorTest(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool caterpillar = state.range(1) != 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string pairsFile = (dir / "orva_bench_corrtest.pairs").string();
  const std::string timing = (dir / "orva_bench_corrtest.time").string();
  {
    TReltimeComputer computer;
    computer.ComputeCorrTest(MakeTree(n, caterpillar, 42), 20.0);
    TCorrTestDataList lists[4];
    computer.CollectCorrTestPairs(lists[0], lists[1], lists[2], lists[3]);
    std::ofstream out(pairsFile);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < lists[k].Count(); ++i)
        out << k + 1 << '\t' << FloatToStrGeneral(lists[k].Items(i).FirstValue, 17) << '\t'
            << FloatToStrGeneral(lists[k].Items(i).SecondValue, 17) << '\n';
  }
  const std::string script = "p <- read.table('" + pairsFile +
                             "'); s <- split(p, p$V1); t <- system.time(for (l in s) suppressWarnings("
                             "cor.test(l$V2, l$V3, method = 'spearman', exact = FALSE)))[['elapsed']]; "
                             "writeLines(format(t, digits = 6), '" + timing + "')";
  TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "Rscript failed");
  state.SetLabel(caterpillar ? "caterpillar" : "balanced");
}
BENCHMARK(BM_RCorTest)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Linear growth is 10 from 10,000 to 100,000 taxa (3 to 30,000).
  for (const bool caterpillar : {false, true}) {
    const auto& best = orva::BestSeconds();
    const auto small = best.find({caterpillar, 10000}), large = best.find({caterpillar, 100000});
    if (small == best.end() || large == best.end() || small->second <= 0) continue;
    std::printf("CorrTest %-11s 10,000 taxa %8.2f ms, 100,000 taxa %8.2f ms: growth x%.1f (linear x10)",
                caterpillar ? "caterpillar" : "balanced", small->second * 1e3, large->second * 1e3,
                large->second / small->second);
    if (const auto middle = best.find({caterpillar, 30000}); middle != best.end())
      std::printf("; 30,000 taxa %8.2f ms: x%.1f (linear x3)", middle->second * 1e3, middle->second / small->second);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
