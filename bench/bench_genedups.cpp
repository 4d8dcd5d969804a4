// Gene duplications (the search itself, on the calling thread): the unrooted searches (species overlap, and reconciliation with a species
// tree) on a 2,000-leaf gene tree over 200 species, with time, peak memory and the cost of one
// rooted labelling for scale (the whole search should cost at most 2N labellings); and the same
// searches on a 200-leaf case beside the Python oracle of the peer test (brute force over every
// rooting), whose time is measured inside Python. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "bench/BenchMemory.h"
#include "bench/BenchRandomTree.h"
#include "bench/BenchSpawn.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "tree/MNewickWriter.h"

namespace orva {
namespace {

struct TCase {
  std::unique_ptr<TTreeData> Gene, Species;
  std::vector<std::string> GeneNames, GeneSpecies, SpeciesNames;
};

const TCase& Case(int genes, int species) {
  static std::map<int, TCase> cache;
  auto [it, fresh] = cache.try_emplace(genes);
  if (fresh) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(genes));
    TCase& c = it->second;
    c.Gene = RandomTopology(rng, genes, false);
    c.Species = RandomTopology(rng, species, false);
    for (int i = 0; i < species; ++i) c.SpeciesNames.push_back("sp" + std::to_string(i));
    for (int i = 0; i < genes; ++i) {
      c.GeneNames.push_back("g" + std::to_string(i));
      c.GeneSpecies.push_back(c.SpeciesNames[std::uniform_int_distribution<std::size_t>(0, c.SpeciesNames.size() - 1)(rng)]);
    }
  }
  return it->second;
}

// The search run on the calling thread, so thread start-up and the wait do not count.
class TBenchThread : public TGeneDuplicationThread {
 public:
  TBenchThread() : TGeneDuplicationThread(false) {}
  using TGeneDuplicationThread::Search;
};

// One search of the case (timed in Seconds); returns the number of duplications.
int RunSearch(const TCase& c, bool reconcile, bool rooted, double* seconds = nullptr) {
  const int n = c.Gene->NoOfOTUs();
  auto genes = std::make_unique<TTreeList>();
  genes->OTUNames = c.GeneNames;
  genes->Add(c.Gene->Clone());
  for (int i = 0; i < n; ++i) genes->SetSpeciesName(c.GeneSpecies[static_cast<std::size_t>(i)], c.GeneNames[static_cast<std::size_t>(i)]);
  TBenchThread t;
  t.IsGeneTreeRooted = rooted;
  t.IsUsingSpeciesTree = reconcile;
  t.NoOfOtus = n;
  TSimpleTreeNodeArray geneNodes, speciesNodes;
  if (rooted) LinkSimpleTreeNodes(geneNodes, *c.Gene, c.GeneSpecies);
  std::unique_ptr<TTreeList> speciesTrees;
  if (reconcile) {
    speciesTrees = std::make_unique<TTreeList>();
    speciesTrees->OTUNames = c.SpeciesNames;
    speciesTrees->Add(c.Species->Clone());
    LinkSimpleTreeNodes(speciesNodes, *c.Species, c.SpeciesNames);
  }
  t.SetTrees(std::move(genes), std::move(speciesTrees), std::move(geneNodes), std::move(speciesNodes));
  const auto start = std::chrono::steady_clock::now();
  t.Search();
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!t.IsSuccess) throw std::runtime_error(t.ErrorMessage);
  return t.NoOfGeneDuplications();
}

std::map<std::string, double> gSeconds;

void BM_GeneDups(benchmark::State& state) {
  const bool reconcile = state.range(0) != 0, rooted = state.range(1) != 0;
  const int genes = static_cast<int>(state.range(2));
  const TCase& c = Case(genes, genes == 2000 ? 200 : 20);
  double total = 0;
  int dups = 0;
  for (auto _ : state) {
    double seconds = 0;
    dups = RunSearch(c, reconcile, rooted, &seconds);
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const std::string name = std::string(reconcile ? "reconciled" : "overlap") + (rooted ? " rooted " : " search ") + std::to_string(genes);
  gSeconds[name] = total / static_cast<double>(state.iterations());
  state.counters["duplications"] = dups;
  if (!rooted && genes == 2000) state.counters["peak_extra_MB"] = PeakExtraMB([&] { RunSearch(c, reconcile, rooted); });
}
BENCHMARK(BM_GeneDups)
    ->Args({0, 1, 2000})->Args({1, 1, 2000})->Args({0, 0, 2000})->Args({1, 0, 2000})
    ->Args({0, 0, 200})->Args({1, 0, 200})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_PythonOracle200(benchmark::State& state) {
  const TCase& c = Case(200, 20);
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string gene = (dir / "orva_bench_genedups.gene").string(), map = (dir / "orva_bench_genedups.map").string(),
                    species = (dir / "orva_bench_genedups.sp").string(), out = (dir / "orva_bench_genedups.out").string();
  std::ofstream(gene) << WriteNewick(*c.Gene, c.GeneNames, {}) << "\n";
  std::ofstream(species) << WriteNewick(*c.Species, c.SpeciesNames, {}) << "\n";
  {
    std::ofstream m(map);
    for (std::size_t i = 0; i < c.GeneNames.size(); ++i) m << c.GeneNames[i] << '=' << c.GeneSpecies[i] << '\n';
  }
  for (auto _ : state) {
    if (!Spawn({"/usr/bin/python3", ORVA_SOURCE_DIR "/tests/peers/genedups_oracle.py", "--time", gene, map, species, out})) {
      state.SkipWithError("the Python oracle failed");
      break;
    }
    double overlap = 0, reconciled = 0;
    std::ifstream(out) >> overlap >> reconciled;
    gSeconds["oracle overlap search 200"] = overlap;
    gSeconds["oracle reconciled search 200"] = reconciled;
    state.SetIterationTime(overlap + reconciled);
  }
}
BENCHMARK(BM_PythonOracle200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintRatios() {
  for (const char* mode : {"overlap", "reconciled"}) {
    const std::string m = mode;
    const auto search = gSeconds.find(m + " search 2000"), rooted = gSeconds.find(m + " rooted 2000");
    if (search != gSeconds.end() && rooted != gSeconds.end())
      std::printf("%-10s 2,000 genes: search %.3f s = %.0f rooted labellings (2N = 4000)\n", mode, search->second,
                  search->second / rooted->second);
    const auto ours = gSeconds.find(m + " search 200"), oracle = gSeconds.find("oracle " + m + " search 200");
    if (ours != gSeconds.end() && oracle != gSeconds.end())
      std::printf("%-10s 200 genes: ours %.4f s, oracle %.3f s, oracle/ours %.0fx\n", mode, ours->second, oracle->second,
                  oracle->second / ours->second);
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, orva::PrintRatios); }
