// Split counting and consensus of 1,000 trees of 500 taxa (a random tree and copies of it changed
// by a few nearest-neighbour interchanges, with fresh branch lengths), side by side with R's ape
// (prop.part and consensus) and iqtree2 -con on the same tree file. The peers run as child
// processes with an argument vector; their times include starting them and reading the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchRandomTree.h"
#include "bench/BenchSpawn.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

constexpr int kTaxa = 500;
constexpr int kTrees = 1000;

std::unique_ptr<TTreeData> RandomTree(std::mt19937_64& rng, int taxa = kTaxa) { return RandomTopology(rng, taxa); }

// A few interchanges across random internal branches, then new lengths everywhere.
std::unique_ptr<TTreeData> Perturbed(const TTreeData& base, std::mt19937_64& rng) {
  const int taxa = base.NoOfOTUs();
  auto tree = base.Clone();
  std::uniform_int_distribution<int> moves(0, 6), node(0, taxa - 3);
  std::exponential_distribution<double> length(10.0);
  for (int m = moves(rng); m > 0; --m) {
    const std::vector<int> parent = tree->ParentArray();
    const int u = taxa + node(rng);
    const int p = parent[static_cast<std::size_t>(u)];
    if (p < 0) continue;
    TInternalNode& up = tree->NodeArray()[static_cast<std::size_t>(p - taxa)];
    TInternalNode& uu = tree->NodeArray()[static_cast<std::size_t>(u - taxa)];
    int& sibling = up.des1 == u ? up.des2 : up.des1;
    std::swap(sibling, uu.des1);
  }
  for (int i = 0; i < 2 * taxa - 2; ++i) tree->SetBLen(i, length(rng));
  return tree;
}

const std::string& TreeFile() {
  static const std::string file = [] {
    std::mt19937_64 rng(20261215);
    TTreeList list;
    for (int i = 0; i < kTaxa; ++i) list.OTUNames.push_back("t" + std::to_string(i + 1));
    const std::unique_ptr<TTreeData> base = RandomTree(rng);
    for (int t = 0; t < kTrees; ++t) list.Add(Perturbed(*base, rng));
    const std::string name = (std::filesystem::temp_directory_path() / "orva_bench_consensus.nwk").string();
    std::ofstream out(name);
    for (int t = 0; t < kTrees; ++t) out << list.OutputNewickTree(t, true, false, 0) << '\n';
    return name;
  }();
  return file;
}

void BM_OrvaConsensus(benchmark::State& state) {
  const std::string& file = TreeFile();
  for (auto _ : state) {
    TTreeList list;
    list.ImportFromNewickFile(file, nullptr);
    for (int i = 0; i < list.NoOfTrees(); ++i) list.Items(i)->Freq = 1;
    TPartitionList partitions(list.NoOfOTUs(), list.NoOfTrees());
    partitions.AddTreeList(list, false);
    TTreeData tree(list.NoOfOTUs(), true, false, true);
    partitions.BuildConsensusTree(tree);
    benchmark::DoNotOptimize(tree.NodeArray().data());
  }
}
BENCHMARK(BM_OrvaConsensus)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OrvaSplitsOnly(benchmark::State& state) {
  TTreeList list;
  list.ImportFromNewickFile(TreeFile(), nullptr);
  for (int i = 0; i < list.NoOfTrees(); ++i) list.Items(i)->Freq = 1;
  for (auto _ : state) {
    TPartitionList partitions(list.NoOfOTUs(), list.NoOfTrees());
    partitions.AddTreeList(list, false);
    TTreeData tree(list.NoOfOTUs(), true, false, true);
    partitions.BuildConsensusTree(tree);
    benchmark::DoNotOptimize(tree.NodeArray().data());
  }
}
BENCHMARK(BM_OrvaSplitsOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The greedy consensus alone on 1,000 trees of 10,000 taxa held in memory (splits counted once
// outside the timing): built against the partial tree, linear per split.
void BM_OrvaGreedyConsensus10000Taxa(benchmark::State& state) {
  constexpr int taxa = 10000, trees = 1000;
  std::mt19937_64 rng(20261216);
  TTreeList list;
  for (int i = 0; i < taxa; ++i) list.OTUNames.push_back("t" + std::to_string(i + 1));
  const std::unique_ptr<TTreeData> base = RandomTree(rng, taxa);
  for (int t = 0; t < trees; ++t) {
    auto tree = Perturbed(*base, rng);
    tree->Freq = 1;
    list.Add(tree);
  }
  TPartitionList partitions(taxa, trees);
  partitions.AddTreeList(list, false);
  state.counters["splits"] = partitions.NoOfPartitions();
  for (auto _ : state) {
    TTreeData tree(taxa, true, false, true);
    partitions.BuildConsensusTree(tree);
    benchmark::DoNotOptimize(tree.NodeArray().data());
  }
}
BENCHMARK(BM_OrvaGreedyConsensus10000Taxa)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ApePropPartConsensus(benchmark::State& state) {
  const std::string script = "suppressMessages(library(ape)); t <- read.tree('" + TreeFile() +
                             "'); pp <- prop.part(t); c <- consensus(t, p = 0.5)";
  for (auto _ : state)
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) state.SkipWithError("Rscript with ape failed");
}
BENCHMARK(BM_ApePropPartConsensus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_IqTreeCon(benchmark::State& state) {
  const std::string prefix = (std::filesystem::temp_directory_path() / "orva_bench_iqtree").string();
  for (auto _ : state)
    if (!Spawn({"iqtree2", "-t", TreeFile(), "-con", "-minsup", "0", "-pre", prefix, "-quiet", "-redo"}))
      state.SkipWithError("iqtree2 -con failed");
}
BENCHMARK(BM_IqTreeCon)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
