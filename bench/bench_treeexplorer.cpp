// The tree explorer window offscreen: opening a Newick file of 10,000 and 100,000 taxa up to the end
// of its first redraw (ImportNewickFile, then the window's paint), a tab switch of a bootstrap
// result, a change of the shown tree in a 100-tree file, and one pass of the action update; beside
// R's ape reading the same file and plotting it on a null PDF device, in the same run. The peak
// memory of each side is that of a whole process doing only the open (this program started again
// with --open-only FILE) or only R's script, taken by /usr/bin/time, printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>
#include <QTabBar>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "bench/BenchTreeLists.h"
#include "core/MExitSteps.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

std::string TreeFile(int taxa, int trees) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("orva_bench_treeexplorer_" + std::to_string(taxa) + "x" + std::to_string(trees) + ".nwk"))
                               .string();
  if (!std::filesystem::exists(file)) {
    auto list = MakeList(taxa, false, trees, 11);
    std::ofstream out(file);
    for (int i = 0; i < list->Count(); ++i) out << list->OutputNewickTree(i, true, false, 0) << '\n';
  }
  return file;
}

// Opens File in a new window and paints it once.
void OpenAndPaint(const std::string& file) {
  TTreeViewForm w;
  w.show();
  if (!w.ImportNewickFile(file)) std::abort();
  w.grab();
}

std::map<int, TMeasuredRun> gOwn, gApe;

void BM_OpenAndFirstPaint(benchmark::State& state) {
  EnsureBenchApplication();
  const int taxa = static_cast<int>(state.range(0));
  const std::string file = TreeFile(taxa, 1);
  for (auto _ : state) OpenAndPaint(file);
  gOwn[taxa] = SpawnMeasured({std::filesystem::read_symlink("/proc/self/exe").string(), "--open-only", file}, file + ".own");
  state.counters["peak_MB"] = static_cast<double>(gOwn[taxa].MaxRssKB) / 1024.0;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ape: read.tree and plot.phylo on a null PDF device, the whole R process timed (as a user waits
// for it) and measured.
void BM_ApeReadAndPlot(benchmark::State& state) {
  const int taxa = static_cast<int>(state.range(0));
  const std::string file = TreeFile(taxa, 1);
  const std::string script = "suppressPackageStartupMessages(library(ape)); tr <- read.tree('" + file +
                             "'); pdf(NULL); plot(tr, cex = 0.3); invisible(dev.off())";
  const std::string mem = file + ".mem";
  for (auto _ : state) {
    const TMeasuredRun r = SpawnMeasured({"Rscript", "--vanilla", "-e", script}, mem);
    if (r.Seconds < 0) {
      state.SkipWithError("Rscript with ape failed");
      break;
    }
    gApe[taxa] = r;
    state.SetIterationTime(r.Seconds);
  }
  state.counters["peak_MB"] = static_cast<double>(gApe[taxa].MaxRssKB) / 1024.0;
}
BENCHMARK(BM_ApeReadAndPlot)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// R's start and ape's loading alone, to tell them from the reading and plotting.
void BM_ApeStartOnly(benchmark::State& state) {
  for (auto _ : state)
    if (!Spawn({"Rscript", "--vanilla", "-e", "suppressPackageStartupMessages(library(ape))"})) {
      state.SkipWithError("Rscript failed");
      break;
    }
}
BENCHMARK(BM_ApeStartOnly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A bootstrap result of 1,000 taxa: switching between its two tabs (each redraws its box).
void BM_TabSwitch(benchmark::State& state) {
  EnsureBenchApplication();
  TTreeViewForm w;
  w.show();
  auto list = MakeList(1000, false, 50, 3);
  auto boot = std::make_unique<TTreeList>();
  boot->Assign(*list);
  if (!w.ImportFromTreeList(*list, "boot.nwk")) std::abort();
  auto parts = std::make_unique<TPartitionList>(boot->NoOfOTUs(), 0);
  for (int i = 0; i < boot->Count(); ++i) parts->AddTree(*boot->Items(i), false);
  w.BootTree()->SetPartitionList(std::move(parts));
  w.BootTreeInUse = true;
  w.RebuildTabs();
  if (w.TreeTabBar()->count() != 2) std::abort();
  int tab = 0;
  for (auto _ : state) {
    tab = 1 - tab;
    w.TreeTabBar()->setCurrentIndex(tab);
  }
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shown tree of a 100-tree file of 1,000 taxa changed by the spinner.
void BM_TreeNumberChange(benchmark::State& state) {
  EnsureBenchApplication();
  TTreeViewForm w;
  w.show();
  if (!w.ImportNewickFile(TreeFile(1000, 100))) std::abort();
  int n = 1;
  for (auto _ : state) {
    n = n % 100 + 1;
    w.TreeNumSEdit()->setValue(n);
  }
}
BENCHMARK(BM_TreeNumberChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass of the action update on a window showing a 10,000-taxon tree (the facts gathered, the
// rules computed and applied to about a hundred actions).
void BM_ActionUpdate(benchmark::State& state) {
  EnsureBenchApplication();
  TTreeViewForm w;
  w.show();
  if (!w.ImportNewickFile(TreeFile(10000, 1))) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(w.TreeActionList()->UpdateNow());
}
BENCHMARK(BM_ActionUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Report() {
  for (const auto& [taxa, ape] : gApe) {
    const auto own = gOwn.find(taxa);
    if (own == gOwn.end() || ape.MaxRssKB <= 0 || own->second.MaxRssKB <= 0) continue;
    const double mine = static_cast<double>(own->second.MaxRssKB) / 1024.0;
    const double theirs = static_cast<double>(ape.MaxRssKB) / 1024.0;
    std::printf("%d taxa: open and paint %.2f s in %.1f MB peak; ape read and plot %.2f s in %.1f MB (memory ratio %.2f)\n",
                taxa, own->second.Seconds, mine, ape.Seconds, theirs, mine / theirs);
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open-only") {
    orva::EnsureBenchApplication();
    orva::OpenAndPaint(argv[2]);
    orva::RunExitSteps();
    return 0;
  }
  return orva::RunBenchmarksThen(argc, argv, orva::Report);
}
