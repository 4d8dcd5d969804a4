// Parsimony statistics of a given tree beside phangorn: the tree length and the six indices
// (ours) against phangorn's CI and RI (time measured inside R, so starting R does not count) on
// Laurasiatherian with its NJ tree and on a simulated 1,000-taxon x 10,000-site alignment on its
// true tree (ape rtree, phangorn simSeq); "CI" and "RI" are reported by both sides. Also the
// averaged branch lengths on a 30-taxon fixture with ambiguous cells, in reconstructions per
// second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "bench/ParsimBenchCommon.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using namespace parsimbench;

fs::path Dir() { return BenchDir("orva_bench_parsimstats"); }

struct TSet {
  TData Data;
  std::string Tree;
};

const TSet& Set(int which) {
  static const std::vector<TSet> sets = [] {
    const fs::path d = Dir();
    auto p = [&](const char* f) { return (d / f).string(); };
    const std::string script =
        "suppressMessages({library(ape); library(phangorn)}); data(Laurasiatherian); "
        "write.phyDat(Laurasiatherian, '" + p("laura.fas") + "', format = 'fasta'); "
        "write.tree(nj(dist.hamming(Laurasiatherian)), '" + p("laura.nwk") + "'); "
        "set.seed(1000); tr <- rtree(1000, br = function(n) rexp(n, 10)); "
        "write.phyDat(simSeq(tr, l = 10000), '" + p("sim1000.fas") + "', format = 'fasta'); "
        "tr$edge.length <- NULL; write.tree(tr, '" + p("sim1000.nwk") + "')";
    std::vector<TSet> s;
    if (!Run({"Rscript", "--vanilla", "-e", script}, d)) return s;
    s.push_back({ReadFasta(p("laura.fas")), p("laura.nwk")});
    s.push_back({ReadFasta(p("sim1000.fas")), p("sim1000.nwk")});
    return s;
  }();
  return sets.at(static_cast<std::size_t>(which));
}

const char* kNames[] = {"Laurasiatherian", "sim1000x10000"};

void BM_OrvaIndices(benchmark::State& state) {
  const TSet& set = Set(static_cast<int>(state.range(0)));
  const auto codes = Codes(set.Data);
  TTreeList list;
  if (!list.ImportFromNewickFile(set.Tree, &set.Data.Names)) {
    state.SkipWithError("the tree could not be read");
    return;
  }
  double v[6] = {};
  int length = 0;
  for (auto _ : state) {
    TComputeParsimInfo info;
    info.SetIsNucData(true);
    info.NoOfSites = static_cast<int>(set.Data.Seqs[0].size());
    info.SetSeqs(&codes);
    info.SetTreeData(*list.Items(0));
    length = info.ComputeTreeLength();
    info.ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  state.counters["length"] = length;
  state.counters["CI"] = v[0];
  state.counters["RI"] = v[1];
  state.SetLabel(kNames[state.range(0)]);
}

void BM_PhangornIndices(benchmark::State& state) {
  const TSet& set = Set(static_cast<int>(state.range(0)));
  const std::string result = (Dir() / "phangorn.txt").string();
  const std::string script = "suppressMessages(library(phangorn)); x <- read.phyDat('" + set.Data.Fasta +
                             "', format = 'fasta'); tr <- read.tree('" + set.Tree +
                             "'); t <- system.time({ l <- parsimony(tr, x); ci <- CI(tr, x); ri <- RI(tr, x) })"
                             "[['elapsed']]; cat(t, l, ci, ri, file = '" + result + "')";
  double length = 0, ci = 0, ri = 0;
  for (auto _ : state) {
    if (!Run({"Rscript", "--vanilla", "-e", script}, Dir())) {
      state.SkipWithError("Rscript with phangorn failed");
      return;
    }
    double seconds = 0;
    std::ifstream(result) >> seconds >> length >> ci >> ri;
    state.SetIterationTime(seconds);
  }
  state.counters["length"] = length;
  state.counters["CI"] = ci;
  state.counters["RI"] = ri;
  state.SetLabel(kNames[state.range(0)]);
}

// 30 taxa, 300 sites on a caterpillar with noise; one cell in ten ambiguous (R, Y, M, K or N).
void BM_OrvaAvgBranchLengths(benchmark::State& state) {
  const int n = 30, m = 300;
  std::mt19937 rng(30);
  std::vector<std::vector<std::uint32_t>> codes(n, std::vector<std::uint32_t>(m));
  const std::uint32_t ambiguous[] = {9, 6, 5, 10, 15};
  for (int s = 0; s < m; ++s) {
    const int cut = 1 + static_cast<int>(rng() % (n - 2));
    for (int t = 0; t < n; ++t) {
      std::uint32_t c = t < cut ? 1u : 4u;
      if (rng() % 4 == 0) c = 1u << (rng() % 4);
      if (rng() % 10 == 0) c = ambiguous[rng() % 5];
      codes[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] = c;
    }
  }
  TTreeData tree(n, false, false, false);
  for (int i = 0; i < n - 1; ++i) tree.NodeArray()[static_cast<std::size_t>(i)] = {i == 0 ? 0 : n + i - 1, i + 1};
  long long paths = 0;
  for (auto _ : state) {
    TComputeParsimInfo info;
    info.SetIsNucData(true);
    info.NoOfSites = m;
    info.SetSeqs(&codes);
    info.SetTreeData(tree);
    std::vector<double> blens;
    info.ComputeAvgBranchLengths(blens);
    paths += info.PathsExplored;
  }
  state.counters["reconstructions_per_s"] = benchmark::Counter(static_cast<double>(paths), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OrvaIndices)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PhangornIndices)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OrvaAvgBranchLengths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
