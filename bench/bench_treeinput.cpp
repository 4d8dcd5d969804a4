// The tree input window on 16,000 taxa: the automatic matching of 16,000 data names against a
// 16,000-taxon tree whose names differ from half of the data names by case and punctuation, a
// random tree of 16,000 taxa made in the window, and a 16,000-taxon Newick file opened into the
// window (read, shown, matched, fitted); beside ape's rtree(16000) and drop.tip of 1,000 tips
// (their own time in R, without starting R). Goals: matching under 0.5 s, the random tree and
// the opening each under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "bench/BenchSpawn.h"
#include "bench/BenchMemory.h"
#include "bench/BenchTreeLists.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNameMatch.h"
#include "ui/treedraw/TTreeEditBox.h"
#include "ui/treeexplorer/MTreeInputForm.h"

namespace orva {
namespace {

constexpr int kTaxa = 16000;

// Data names "Taxon alpha 7" and tree names, every second one spelled "TAXON_ALPHA-7".
void MakeNames(TStringList& data, TStringList& tree) {
  static const char* const words[] = {"alpha", "beta", "gamma", "delta"};
  for (int i = 0; i < kTaxa; ++i) {
    const std::string word = words[i % 4];
    data.push_back("Taxon " + word + " " + std::to_string(i));
    std::string upper = "TAXON_" + word + "-" + std::to_string(i);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tree.push_back(i % 2 ? upper : data.back());
  }
}

class TPlainNames final : public ITreeNameHost {
 public:
  explicit TPlainNames(TStringList names) : Names(std::move(names)), Mapped(Names.size()) {}
  int NoOfOTUs() const override { return static_cast<int>(Names.size()); }
  std::string OTUName(int otu) const override { return Names[static_cast<std::size_t>(otu)]; }
  std::string MappedName(int otu) const override { return Mapped[static_cast<std::size_t>(otu)]; }
  void SetMappedName(int otu, const std::string& name, bool) override { Mapped[static_cast<std::size_t>(otu)] = name; }
  bool RemoveOTU(int) override { return false; }
  TStringList Names, Mapped;
};

void BM_MatchNames(benchmark::State& state) {
  TStringList data, tree;
  MakeNames(data, tree);
  for (auto _ : state) {
    state.PauseTiming();
    TPlainNames host(tree);
    TTreeNameMatcher matcher;
    matcher.SetActiveDataNames(data);
    matcher.SetTreeNames(tree);
    state.ResumeTiming();
    matcher.MatchTreeToActiveDataNames(host);
    if (!matcher.AllActiveNamesMatched()) state.SkipWithError("names left unmatched");
  }
  state.SetLabel("goal 500 ms");
}
BENCHMARK(BM_MatchNames)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WindowRandomTree(benchmark::State& state) {
  EnsureBenchApplication();
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TTreeInputForm>();
    form->TopologyOnly = true;
    form->SetRandomSeed(7);
    form->resize(900, 600);
    state.ResumeTiming();
    form->GenerateRandomTree(kTaxa);
    if (form->Tree->NoOfOTUs() != kTaxa) state.SkipWithError("no random tree");
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.SetLabel("goal 1000 ms");
}
BENCHMARK(BM_WindowRandomTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

std::string TreeFile(const TStringList& tree) {
  const std::string file = (std::filesystem::temp_directory_path() / "orva_bench_treeinput.nwk").string();
  auto list = MakeList(kTaxa, false, 1, 5);
  list->OTUNames = tree;
  std::ofstream(file) << list->OutputNewickTree(0, true, false, 0) << '\n';
  return file;
}

void BM_WindowOpenNewick(benchmark::State& state) {
  EnsureBenchApplication();
  TStringList data, tree;
  MakeNames(data, tree);
  const std::string file = TreeFile(tree);
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TTreeInputForm>();
    form->SetActiveDataNames(data);
    form->resize(900, 600);
    state.ResumeTiming();
    form->OpenTreeFile(file);
    if (!form->AllActiveNamesMatched()) state.SkipWithError("names left unmatched");
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.SetLabel("goal 1000 ms");
}
BENCHMARK(BM_WindowOpenNewick)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ApeRtreeDropTip(benchmark::State& state) {
  const std::string timing = (std::filesystem::temp_directory_path() / "orva_bench_treeinput_ape.time").string();
  const std::string script =
      "suppressPackageStartupMessages(library(ape)); set.seed(1); t <- system.time({tr <- rtree(16000); "
      "p <- drop.tip(tr, sample(tr$tip.label, 1000))})[['elapsed']]; cat(t, file = '" + timing + "')";
  TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "Rscript with ape failed");
  state.SetLabel("ape rtree(16000) + drop.tip(1000)");
}
BENCHMARK(BM_ApeRtreeDropTip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace orva

// The benchmarks, then the exit steps: the application goes before static destruction.
int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, nullptr); }
