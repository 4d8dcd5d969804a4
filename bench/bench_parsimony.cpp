// Maximum-parsimony searches side by side with phangorn's pratchet (time measured inside R, so
// starting R does not count) and PHYLIP dnapars (wall time of the run) on Laurasiatherian, yeast
// and a simulated 200-taxon x 2,000-site alignment (ape rtree, phangorn simSeq). Each reports the
// tree length it found ("length") and the peak resident memory in MB ("peakMB"; for the peers the
// largest child process so far). Also: 100 bootstrap replicates on 1, 2 and 4 threads, and the
// Fitch kernel's site-node steps per second on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/ParsimBenchCommon.h"
#include "core/MResidueCodes.h"
#include "engines/parsimony/MMPTreeSearchThread.h"

namespace orva {
namespace {

using namespace parsimbench;

// Measures parsimony searches by running the in-process tree search and two external programs on
// the same three alignments. R writes the alignments into the folder returned here on first use,
// and they are then held in memory for the rest of the run; a benchmark's argument picks one by
// index. In-process searches are timed by wall clock, while the external ones report their own
// seconds and tree length, so that lengths can be compared beside times. The bootstrap and kernel
// benchmarks use the first alignment alone.
fs::path Dir() { return BenchDir("orva_bench_parsimony"); }

// R runs once, when the first benchmark asks for data. If it fails, the stored list stays empty
// and at() throws std::out_of_range for whichever index is asked for. The fixed seed in the script
// is there to make the simulated alignment repeatable.
const TData& Data(int which) {
  static const std::vector<TData> sets = [] {
    const fs::path d = Dir();
    const std::string script =
        "suppressMessages({library(ape); library(phangorn)}); data(Laurasiatherian); data(yeast); "
        "write.phyDat(Laurasiatherian, '" + (d / "laura.fas").string() + "', format = 'fasta'); "
        "write.phyDat(yeast, '" + (d / "yeast.fas").string() + "', format = 'fasta'); "
        "set.seed(2000); tr <- rtree(200, br = function(n) rexp(n, 20)); "
        "write.phyDat(simSeq(tr, l = 2000), '" + (d / "sim200.fas").string() + "', format = 'fasta')";
    std::vector<TData> s;
    if (!Run({"Rscript", "--vanilla", "-e", script}, d)) return s;
    for (const char* f : {"laura.fas", "yeast.fas", "sim200.fas"}) s.push_back(ReadFasta((d / f).string()));
    return s;
  }();
  return sets.at(static_cast<std::size_t>(which));
}

// Same order as the files read in Data, since one index selects both the alignment and its label.
const char* kNames[] = {"Laurasiatherian", "yeast", "sim200x2000"};

// The residue codes are made before the loop and stay out of the timing, but building the tree
// object counts. Each iteration starts from a new tree, so no search benefits from an earlier one.
// RUSAGE_SELF fits here because the search runs in this process; the peers need RUSAGE_CHILDREN.
void BM_Orva(benchmark::State& state, bool tbr) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  const auto codes = Codes(d);
  int length = 0;
  for (auto _ : state) {
    TMPTree tree(codes, static_cast<int>(d.Seqs[0].size()), 8);
    tree.IsTBR = tbr;
    tree.SearchLevel = 3;
    tree.SetMaxNoOfInitTrees(10);
    tree.Search();
    length = tree.GetMinTreeLength();
  }
  state.counters["length"] = length;
  state.counters["peakMB"] = PeakMB(RUSAGE_SELF);
  state.SetLabel(kNames[state.range(0)]);
}
void BM_OrvaSPR(benchmark::State& s) { BM_Orva(s, false); }
void BM_OrvaTBR(benchmark::State& s) { BM_Orva(s, true); }

// Only the pratchet call sits inside system.time; loading the package, reading the alignment and
// scoring the final tree do not count. The script writes seconds first and length second, and the
// extraction below relies on that order.
void BM_Pratchet(benchmark::State& state) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  const std::string result = (Dir() / "pratchet.txt").string();
  const std::string script = "suppressMessages(library(phangorn)); x <- read.phyDat('" + d.Fasta +
                             "', format = 'fasta'); t <- system.time(tr <- pratchet(x, trace = 0))[['elapsed']]; "
                             "cat(t, parsimony(tr, x), file = '" + result + "')";
  double length = 0;
  for (auto _ : state) {
    if (!Run({"Rscript", "--vanilla", "-e", script}, Dir())) {
      state.SkipWithError("Rscript with phangorn failed");
      return;
    }
    double seconds = 0;
    std::ifstream(result) >> seconds >> length;
    state.SetIterationTime(seconds);
  }
  state.counters["length"] = length;
  state.counters["peakMB"] = PeakMB(RUSAGE_CHILDREN);
  state.SetLabel(kNames[state.range(0)]);
}

void BM_Dnapars(benchmark::State& state) {
  const TData& d = Data(static_cast<int>(state.range(0)));
  double length = 0;
  for (auto _ : state) {
    double seconds = 0;
    // RunPhylip hands back length and seconds through its last two arguments. The data index is
    // part of the folder name, as in dnapars0, so the sets do not share a working folder.
    if (!RunPhylip("dnapars", d, Dir() / ("dnapars" + std::to_string(state.range(0))), length, seconds)) {
      state.SkipWithError("dnapars failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["length"] = length;
  state.counters["peakMB"] = PeakMB(RUSAGE_CHILDREN);
  state.SetLabel(kNames[state.range(0)]);
}

// The argument is the thread count here, not a data index. The list and partitions are declared
// before the search thread, so they are destroyed after it and its pointers to them stay valid.
// WaitFor keeps the whole run inside the timed iteration, and the fixed RunSeed gives each thread
// count the same seed.
void BM_OrvaBootstrap100(benchmark::State& state) {
  const TData& d = Data(0);
  const auto codes = Codes(d);
  for (auto _ : state) {
    TTreeList list;
    TPartitionList partitions(static_cast<int>(codes.size()), 1000);
    TBootstrapMPTreeSearchThread thread(&list, codes, static_cast<int>(d.Seqs[0].size()), 8,
                                        static_cast<int>(state.range(0)), 50);
    thread.BootstrapPartitions = &partitions;
    thread.NoOfBootReps = 100;
    thread.RunSeed = 3;
    thread.Start();
    thread.WaitFor();
  }
  state.counters["threads"] = static_cast<double>(state.range(0));
}

// Fitch steps of the packed kernel: one call combines every informative site of two nodes.
void BM_FitchKernel(benchmark::State& state) {
  const TData& d = Data(0);
  TMPTree tree(Codes(d), static_cast<int>(d.Seqs[0].size()), 8);
  std::vector<std::vector<std::uint32_t>> info(2);
  TParsimPacked packed;
  {
    // Two taxa's informative sites, repeated to a realistic working-set size of 4,096 sites.
    const auto codes = Codes(d);
    // Both taxa take their code from the same site s, which keeps the two rows aligned column by
    // column.
    for (std::size_t s = 0; s < codes[0].size() && info[0].size() < 4096; ++s)
      if (tree.IsInformative(static_cast<int>(s)))
        for (int t = 0; t < 2; ++t) info[static_cast<std::size_t>(t)].push_back(codes[static_cast<std::size_t>(t)][s]);
    while (info[0].size() < 4096)
      for (int t = 0; t < 2; ++t) info[static_cast<std::size_t>(t)].push_back(info[static_cast<std::size_t>(t)][info[0].size() % 1000]);
  }
  packed.Build(info, 8, {});
  // Sized once from the packed data and reused, so allocation stays out of the kernel's time.
  std::vector<std::uint64_t> dest(static_cast<std::size_t>(packed.SetSize()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(packed.Fitch(dest.data(), packed.Leaf(0), packed.Leaf(1)));
    // Makes the compiler treat the writes to dest as observed, so it cannot drop them as dead
    // stores.
    benchmark::ClobberMemory();
  }
  // The 4096 must equal the site count filled in above. As a rate, 1,000,000 iterations in 0.5 s
  // would show as 8.192e9 site steps per second.
  state.counters["site_steps_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0, benchmark::Counter::kIsRate);
}

// DenseRange includes both ends, so 0, 1 and 2 cover the three data sets.
BENCHMARK(BM_OrvaSPR)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrvaTBR)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Pratchet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Dnapars)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// Wall time is what shows a gain from threads, because work moved to other threads would not
// appear in the main thread's CPU time.
BENCHMARK(BM_OrvaBootstrap100)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FitchKernel);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
