// The exact and interchange parsimony searches side by side with their peers in one run.
// Branch-and-bound on the first 12, 13 and 14 taxa of Laurasiatherian beside phangorn's bab (time
// measured inside R) and PHYLIP dnapenny (wall time): "length", "trees", "visited" (partial trees,
// ours only) and "peakMB" (for the peers the largest child process so far). Close-neighbour
// interchanges of level 2 from 10 random-addition trees and min-mini with factor 1 on
// Laurasiatherian and a simulated 100-taxon x 1,000-site alignment (ape rtree, phangorn simSeq)
// beside PHYLIP dnapars: "length" and "peakMB".
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/ParsimBenchCommon.h"
#include "engines/parsimony/MCNISearchThread.h"
#include "engines/parsimony/MParsimSearchThread.h"

namespace orva {
namespace {

using namespace parsimbench;

fs::path Dir() { return BenchDir("orva_bench_parsimony_exact"); }

// The order sets the first three indexes of Data and the first three labels in kNames; a size
// added here shifts the two full alignments, so the labels and the DenseRange bounds at the end
// must move with it.
constexpr int kSubsetSizes[] = {12, 13, 14};

// 0..2: the first 12, 13, 14 taxa of Laurasiatherian; 3: all of it; 4: the simulated alignment.
const TData& Data(int which) {
  // Built once per process on the first call, by a single R run. The benchmarks call Data before
  // their timing loops, so this cost stays out of the figures.
  static const std::vector<TData> sets = [] {
    const fs::path d = Dir();
    std::string script =
        "suppressMessages({library(ape); library(phangorn)}); data(Laurasiatherian); "
        "write.phyDat(Laurasiatherian, '" + (d / "laura.fas").string() + "', format = 'fasta'); "
        "set.seed(100); tr <- rtree(100, br = function(n) rexp(n, 20)); "
        "write.phyDat(simSeq(tr, l = 1000), '" + (d / "sim100.fas").string() + "', format = 'fasta'); ";
    // R counts from 1, so names[1:12] takes the first twelve taxa and writes them to laura12.fas.
    for (int k : kSubsetSizes)
      script += "write.phyDat(subset(Laurasiatherian, names(Laurasiatherian)[1:" + std::to_string(k) + "]), '" +
                (d / ("laura" + std::to_string(k) + ".fas")).string() + "', format = 'fasta'); ";
    std::vector<TData> s;
    // A failed R run leaves the list empty for the rest of the process; it is not tried again, and
    // the at() below then throws std::out_of_range for whichever index is asked.
    if (!Run({"Rscript", "--vanilla", "-e", script}, d)) return s;
    for (int k : kSubsetSizes) s.push_back(ReadFasta((d / ("laura" + std::to_string(k) + ".fas")).string()));
    // Pushed after the three subsets, so laura.fas gets index 3 and sim100.fas index 4.
    for (const char* f : {"laura.fas", "sim100.fas"}) s.push_back(ReadFasta((d / f).string()));
    return s;
  }();
  return sets.at(static_cast<std::size_t>(which));
}

const char* kNames[] = {"Laurasiatherian 12", "Laurasiatherian 13", "Laurasiatherian 14", "Laurasiatherian",
                        "sim100x1000"};

// Runs a search from start to end; the callers read the length, the tree list and the visit count
// only after WaitFor has returned.
void Finish(TParsimSearchThread& t) {
  t.Start();
  t.WaitFor();
}

void BM_OrvaBranchBound(benchmark::State& state) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  const auto codes = Codes(d);
  double length = 0, trees = 0, visited = 0;
  for (auto _ : state) {
    // The list is declared before the search that holds a pointer to it, so it is destroyed after
    // it. Both are new in each iteration, so no trees carry over.
    TTreeList list;
    TBranchBoundSearchThread bb(&list, codes, static_cast<int>(d.Seqs[0].size()), 8);
    Finish(bb);
    length = bb.TotalLength();
    trees = list.Count();
    visited = static_cast<double>(bb.VisitCount);
  }
  state.counters["length"] = length;
  state.counters["trees"] = trees;
  state.counters["visited"] = visited;
  // RUSAGE_SELF covers the whole process, so the peak also includes the data and any benchmark
  // that ran earlier, not this search alone.
  state.counters["peakMB"] = PeakMB(RUSAGE_SELF);
  state.SetLabel(kNames[state.range(0)]);
}

void BM_Bab(benchmark::State& state) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  const std::string result = (Dir() / "bab.txt").string();
  // system.time wraps bab alone, leaving out R's start, the library loading and the file reading.
  // The cat call writes seconds, length and tree count in the order the stream below extracts
  // them; the length is taken from the first tree returned.
  const std::string script = "suppressMessages(library(phangorn)); x <- read.phyDat('" + d.Fasta +
                             "', format = 'fasta'); t <- system.time(tr <- bab(x, trace = 0))[['elapsed']]; "
                             "cat(t, if (length(tr)) parsimony(tr[[1]], x) else NA, length(tr), file = '" + result + "')";
  double length = 0, trees = 0;
  for (auto _ : state) {
    if (!Run({"Rscript", "--vanilla", "-e", script}, Dir())) {
      state.SkipWithError("Rscript with phangorn failed");
      return;
    }
    double seconds = 0;
    std::ifstream(result) >> seconds >> length >> trees;
    state.SetIterationTime(seconds);
  }
  state.counters["length"] = length;
  state.counters["trees"] = trees;
  state.counters["peakMB"] = PeakMB(RUSAGE_CHILDREN);
  state.SetLabel(kNames[state.range(0)]);
}

// Shared by both PHYLIP programs. The program name and data index together name the working
// folder, for example dnapars4, so runs of different programs or alignments keep their files
// apart.
void BM_Phylip(benchmark::State& state, const char* program) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  double length = 0;
  int trees = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!RunPhylip(program, d, Dir() / (std::string(program) + std::to_string(state.range(0))), length, seconds, &trees)) {
      state.SkipWithError("PHYLIP failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["length"] = length;
  state.counters["trees"] = trees;
  state.counters["peakMB"] = PeakMB(RUSAGE_CHILDREN);
  state.SetLabel(kNames[state.range(0)]);
}
void BM_Dnapenny(benchmark::State& s) { BM_Phylip(s, "dnapenny"); }
void BM_Dnapars(benchmark::State& s) { BM_Phylip(s, "dnapars"); }

void BM_OrvaHeuristic(benchmark::State& state, bool minimini) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  const auto codes = Codes(d);
  const int sites = static_cast<int>(d.Seqs[0].size());
  double length = 0;
  for (auto _ : state) {
    TTreeList list;
    std::unique_ptr<TParsimSearchThread> t;
    if (minimini) {
      // The last argument is the min-mini factor, 1; this branch sets no random seed.
      t = std::make_unique<TMiniMini_CNISearchThread>(&list, codes, sites, 8, 0, 1);
    } else {
      // The last two arguments are the interchange level, 2, and the number of random-addition
      // trees, 10.
      t = std::make_unique<TRBA_CNISearchThread>(&list, codes, sites, 8, 2, 10);
      // A fixed seed makes the random addition orders repeat from run to run, so lengths and times
      // can be compared.
      t->Random.InitRandomSeed(1);
    }
    // Set before Finish, which starts the thread; the same limit applies to both searches.
    t->MaxNoOfTrees = 20;
    Finish(*t);
    length = t->TotalLength();
  }
  state.counters["length"] = length;
  state.counters["peakMB"] = PeakMB(RUSAGE_SELF);
  state.SetLabel(kNames[state.range(0)]);
}
void BM_OrvaRandomAdditionCNI(benchmark::State& s) { BM_OrvaHeuristic(s, false); }
void BM_OrvaMinMini(benchmark::State& s) { BM_OrvaHeuristic(s, true); }

// Real time is used because the search runs in its own thread, whose work the main thread's CPU
// time would miss. The range 0 to 2 keeps the exact searches on the small subsets.
BENCHMARK(BM_OrvaBranchBound)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Manual time takes the seconds passed to SetIterationTime, here those measured inside R.
BENCHMARK(BM_Bab)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Dnapenny)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// Indexes 3 and 4 are the full alignments, run only by the heuristic searches.
BENCHMARK(BM_OrvaRandomAdditionCNI)->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrvaMinMini)->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Dnapars)->DenseRange(3, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
