// Distance trees: neighbour-joining on 2,000 taxa side by side with R's ape nj on the same matrix
// (ape's time is its nj call alone, measured inside R, so starting R and reading the matrix do not
// count), and bootstrap NJ of 100 replicates on 200 taxa x 2,000 sites (Kimura 2-parameter
// distances recomputed per replicate) on one thread and on all cores.
// The likelihood engine's starting trees: MakeNJTree and MakeWeightedNJTree on 2,000 taxa beside
// ape's nj and bionj, MakeMETree on 500 taxa beside ape's fastme.ols(nni = TRUE), each with its
// time and the peak memory of the build beyond the caller's (ours from a forked child's peak
// resident size, ape's from R's own allocation peak); the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>


#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "analysis/options/MDistPack.h"
#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MNucDist.h"
#include "engines/likelihood/MDistTreeUtils.h"

// Registers Google Benchmark cases, most of them fed by NoisyMatrix, which keeps one matrix per
// size so that our builders and the R packages work on identical numbers. RunOurs times a build on
// copies of that matrix, measures its memory in a separate run and stores both in gFigures.
// ApeFigures gets the same two numbers from R through files in the temp directory. PrintRatios
// then joins the two sides by name, so it has to run after the benchmarks, which is why main hands
// it to RunBenchmarksThen. The bootstrap case stands apart: it starts from simulated sequences and
// leaves nothing in gFigures.
extern char** environ;

namespace orva {
namespace {

// A random tree of n taxa (parents numbered above their children) with lengths in [lo, hi).
TTreeData RandomTree(int n, std::mt19937_64& rng, double lo, double hi) {
  TTreeData tree(n, true, false, false);
  // The pool holds the roots of the subtrees not joined yet, at first the n taxa themselves.
  std::vector<int> pool(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
  std::uniform_real_distribution<double> len(lo, hi);
  // Each join removes one entry from the pool, so n - 1 joins leave the root alone. With n = 4 the
  // joins create nodes 4, 5 and 6, and 6 is the root.
  for (int k = 0; k < n - 1; ++k) {
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    const std::size_t a = pick(rng);
    const int x = pool[a];
    // The first child leaves the pool before the second is drawn, so a node cannot be paired with
    // itself.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, pool.size() - 1);
    const std::size_t b = pick2(rng);
    // Entry k of the node array describes node n + k; taxa have no entry there.
    tree.NodeArray()[static_cast<std::size_t>(k)] = {x, pool[b]};
    tree.SetBLen(x, len(rng));
    tree.SetBLen(pool[b], len(rng));
    // The new node takes its second child's place in the pool. Its number is above both
    // children's, and the loops below that walk from the root down by falling index depend on
    // this.
    pool[b] = n + k;
  }
  return tree;
}

// Path lengths on a random tree, each changed by a few per cent: tree-like, no ties.
const PDistanceMatrix& NoisyMatrix(int n) {
  // References into a std::map survive later insertions, so a matrix returned for one size stays
  // valid when another size is added.
  static std::map<int, PDistanceMatrix> cache;
  auto [it, fresh] = cache.try_emplace(n);
  // The fixed seed gives the same matrix in every run, which keeps timings comparable between
  // runs.
  if (fresh) it->second = [n] {
    std::mt19937_64 rng(20261215);
    const TTreeData tree = RandomTree(n, rng, 0.01, 0.2);
    const std::vector<int> parent = tree.ParentArray();
    // Depth of every node from the root, then distance = depth(a) + depth(b) - 2 depth(lca).
    std::vector<double> depth(static_cast<std::size_t>(2 * n - 1), 0.0);
    // The root is node 2n - 2 and keeps depth 0, so the loop starts one below it. Going down by
    // index means the parent's depth is ready before it is read.
    for (int x = 2 * n - 3; x >= 0; --x) depth[static_cast<std::size_t>(x)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])] + tree.BLen(x);
    std::vector<std::vector<int>> ancestors(static_cast<std::size_t>(n));
    // Each list starts with the taxon itself and ends with the root, whose parent is negative.
    for (int i = 0; i < n; ++i)
      for (int x = i; x >= 0; x = parent[static_cast<std::size_t>(x)]) ancestors[static_cast<std::size_t>(i)].push_back(x);
    PDistanceMatrix d = CreateSquareMatrix(n);
    std::lognormal_distribution<double> noise(0, 0.03);
    std::vector<char> mark(static_cast<std::size_t>(2 * n - 1), 0);
    for (int i = 0; i < n; ++i) {
      // With the path from i to the root marked, the first marked node met when climbing from j is
      // their lowest common ancestor. The root is on every path, so the climb ends.
      for (int x : ancestors[static_cast<std::size_t>(i)]) mark[static_cast<std::size_t>(x)] = 1;
      for (int j = 0; j < i; ++j) {
        int lca = j;
        while (!mark[static_cast<std::size_t>(lca)]) lca = parent[static_cast<std::size_t>(lca)];
        // With depths 0.5 and 0.4 and an ancestor at 0.1 the path is 0.7, then multiplied by a
        // factor near 1. One draw serves both triangles, so the matrix stays symmetric.
        d[i][j] = d[j][i] = (depth[i] + depth[j] - 2 * depth[static_cast<std::size_t>(lca)]) * noise(rng);
      }
      // Marks left from this taxon would stop the next climbs too early. Clearing just the marked
      // path is cheaper than clearing the whole array.
      for (int x : ancestors[static_cast<std::size_t>(i)]) mark[static_cast<std::size_t>(x)] = 0;
    }
    return d;
  }();
  return it->second;
}

constexpr int kNJTaxa = 2000;

void BM_OrvaNJ2000(benchmark::State& state) {
  const PDistanceMatrix& source = NoisyMatrix(kNJTaxa);
  for (auto _ : state) {
    // The computer gets a pointer through which it can change the matrix, so each iteration starts
    // from a new copy. The copy is part of the time reported here.
    PDistanceMatrix d = source;
    TTreeData tree(kNJTaxa, true, false, false);
    TNJTreeComputer nj(&tree, &d);
    nj.ComputeTree();
    // Keeps the compiler from dropping the work because the tree is not read afterwards.
    benchmark::DoNotOptimize(tree.BLenArray().data());
  }
}
BENCHMARK(BM_OrvaNJ2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ApeNJ2000(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string matrix = (dir / "orva_bench_nj.tsv").string(), timing = (dir / "orva_bench_nj.time").string();
  {
    const PDistanceMatrix& d = NoisyMatrix(kNJTaxa);
    std::ofstream out(matrix);
    // 17 significant digits bring a double back exactly, so R reads the same values as our code.
    out.precision(17);
    for (int i = 0; i < kNJTaxa; ++i) {
      for (int j = 0; j < kNJTaxa; ++j) out << (j ? "\t" : "") << d[i][j];
      out << '\n';
    }
  }
  const std::string script = "suppressMessages(library(ape)); m <- as.matrix(read.table('" + matrix +
                             "')); t <- system.time(nj(m))[['elapsed']]; writeLines(format(t, digits = 6), '" + timing + "')";
  for (auto _ : state) {
    std::vector<std::string> args = {"Rscript", "--vanilla", "-e", script};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must therefore live until the spawn. The
    // const_cast is there because posix_spawnp takes char* const[].
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    // The tests run in order: the exit status is decoded only once the spawn and the wait have
    // succeeded. posix_spawnp returns an error number, not -1, hence the comparison with 0.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("Rscript with ape failed");
      break;
    }
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    // Hands over the time R measured; it counts because the benchmark is registered with
    // UseManualTime.
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ApeNJ2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// 200 sequences of 2,000 sites evolved along a random tree, coded A 0, T 1, C 2, G 3, as the
// blocks of the data preparation.
const std::vector<std::string>& Sequences() {
  static const std::vector<std::string> seqs = [] {
    constexpr int n = 200, sites = 2000;
    std::mt19937_64 rng(7);
    const TTreeData tree = RandomTree(n, rng, 0.005, 0.08);
    const std::vector<int> parent = tree.ParentArray();
    std::vector<std::string> node(static_cast<std::size_t>(2 * n - 1));
    std::uniform_int_distribution<int> base(0, 3);
    std::uniform_real_distribution<double> u(0, 1);
    // From the root down, so that a parent's sequence exists before its children copy it.
    for (int x = 2 * n - 2; x >= 0; --x) {
      auto& s = node[static_cast<std::size_t>(x)];
      if (parent[static_cast<std::size_t>(x)] < 0) {
        for (int k = 0; k < sites; ++k) s.push_back(static_cast<char>(base(rng)));
        continue;
      }
      s = node[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
      // The branch length is used as the chance that a site is redrawn. A redraw gives the old
      // base one time in four, so a length of 0.08 changes about 6% of the sites.
      for (auto& c : s)
        if (u(rng) < tree.BLen(x)) c = static_cast<char>(base(rng));
    }
    // Nodes 0 to n - 1 are the taxa; the ancestors' sequences are dropped.
    node.resize(n);
    return node;
  }();
  return seqs;
}

void BM_OrvaBootstrapNJ(benchmark::State& state) {
  const auto& seqs = Sequences();
  const int n = static_cast<int>(seqs.size());
  TDistPack pack;
  pack.ReadOptions(dtdoNJTree, {"Model/Method=Kimura 2-parameter model", "Substitutions to Include=d: Transitions + Transversions",
                                "Rates among Sites=Uniform Rates", "Gaps/Missing Data Treatment=Pairwise deletion"},
                   false, "Standard");
  for (auto _ : state) {
    TNucDist engine;
    engine.SetDistPack(&pack);
    PDistanceMatrix d = CreateSquareMatrix(n);
    engine.SetUp(seqs, static_cast<int>(seqs[0].size()), d);
    engine.ComputeDistances();
    // Mirrors the lower triangle so that the matrix is full before the replicates and the tree
    // thread receive it.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) d[j][i] = d[i][j];
    TSeqDistBootComputer replicates(engine, &d);
    TTreeData tree(n, true, false, false);
    // The thread works with pointers to the tree, the matrix and the replicates. All are declared
    // before it or outlive the wait below, so they must stay in this scope.
    TBootstrapNJThread thread(&tree, &d);
    thread.SetNoOfThreads(static_cast<int>(state.range(0)));
    thread.NoOfReps = 100;
    thread.SetDistComputer(&replicates);
    thread.Start();
    thread.WaitFor();
    if (!thread.HasResult()) state.SkipWithError(thread.FatalError().Message.c_str());
  }
}
// hardware_concurrency may return 0 when the count is unknown; the max turns that into one thread.
BENCHMARK(BM_OrvaBootstrapNJ)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// --- likelihood starting trees ---

constexpr int kMETaxa = 500;

// Seconds is the mean of one build, PeakMB the memory it needs beyond what was in use before it.
struct TFigures {
  double Seconds = 0;
  double PeakMB = 0;
};
// Keyed by the names passed to RunOurs and ApeFigures. PrintRatios looks up the same strings, so a
// name has to be changed in both places.
std::map<std::string, TFigures> gFigures;

template <typename Build>
void RunOurs(benchmark::State& state, const std::string& name, int n, Build build) {
  const PDistanceMatrix& source = NoisyMatrix(n);
  double total = 0;
  for (auto _ : state) {
    PDistanceMatrix d = source;
    // The clock starts after the copy, so the stored time is the build alone, while the time the
    // benchmark library reports includes the copy.
    const auto start = std::chrono::steady_clock::now();
    build(d);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  TFigures& f = gFigures[name];
  f.Seconds = total / static_cast<double>(state.iterations());
  // Memory is measured on an extra build outside the timed loop, so the measuring does not disturb
  // the times. It too needs its own copy, since build may change the matrix.
  f.PeakMB = PeakExtraMB([&] {
    PDistanceMatrix d = source;
    build(d);
  });
  state.counters["peak_extra_MB"] = f.PeakMB;
}

void BM_MakeNJTree2000(benchmark::State& state) {
  RunOurs(state, "MakeNJTree", kNJTaxa, [](PDistanceMatrix& d) {
    TTreeData tree(kNJTaxa, true, false, false);
    MakeNJTree(tree, d, nullptr);
  });
}
BENCHMARK(BM_MakeNJTree2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MakeWeightedNJTree2000(benchmark::State& state) {
  RunOurs(state, "MakeWeightedNJTree", kNJTaxa, [](PDistanceMatrix& d) {
    TTreeData tree(kNJTaxa, true, false, false);
    MakeWeightedNJTree(tree, d, nullptr);
  });
}
BENCHMARK(BM_MakeWeightedNJTree2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Thousands of taxa: the bounded pair searches of neighbour-joining and UPGMA.
constexpr int kBigTaxa = 5000;

// Works for a computer that is constructed from a tree and a matrix pointer and has ComputeTree,
// which lets NJ and UPGMA share the same measurement.
template <typename Computer>
void RunComputer(benchmark::State& state, const std::string& name, int n) {
  RunOurs(state, name, n, [n](PDistanceMatrix& d) {
    TTreeData tree(n, true, false, false);
    Computer c(&tree, &d);
    c.ComputeTree();
    benchmark::DoNotOptimize(tree.BLenArray().data());
  });
}

void BM_NJ5000(benchmark::State& state) { RunComputer<TNJTreeComputer>(state, "NJ5000", kBigTaxa); }
// One iteration, because the matrix has 25 million entries against 4 million at 2,000 taxa.
BENCHMARK(BM_NJ5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UPGMA2000(benchmark::State& state) { RunComputer<TUPGMATreeComputer>(state, "UPGMA2000", kNJTaxa); }
BENCHMARK(BM_UPGMA2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UPGMA5000(benchmark::State& state) { RunComputer<TUPGMATreeComputer>(state, "UPGMA5000", kBigTaxa); }
BENCHMARK(BM_UPGMA5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MakeMETree500(benchmark::State& state) {
  RunOurs(state, "MakeMETree", kMETaxa, [](PDistanceMatrix& d) {
    TTreeData tree(kMETaxa, true, false, false);
    MakeMETree(tree, d, nullptr);
  });
}
BENCHMARK(BM_MakeMETree500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One R process per matrix size: every call's elapsed time and its allocation peak from gc().
std::map<std::string, TFigures> ApeFigures(int n, const std::vector<std::pair<std::string, std::string>>& calls) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The size in the file names keeps the runs for 2,000 and 500 taxa from overwriting each other.
  const std::string matrix = (dir / ("orva_bench_lik_" + std::to_string(n) + ".tsv")).string();
  const std::string result = (dir / ("orva_bench_lik_" + std::to_string(n) + ".out")).string();
  {
    const PDistanceMatrix& d = NoisyMatrix(n);
    std::ofstream out(matrix);
    out.precision(17);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) out << (j ? "\t" : "") << d[i][j];
      out << '\n';
    }
  }
  std::string script = "suppressMessages(library(ape)); m <- as.matrix(read.table('" + matrix + "')); res <- c();";
  // gc(reset = TRUE) sets R's peak back to the present use. Column 6 is then the peak in MB and
  // column 2 the use before the call: 90 MB before and a peak of 150 MB give 60. Removing x keeps
  // one result out of the next call's baseline.
  for (const auto& [name, expr] : calls)
    script += "g0 <- gc(reset = TRUE); t <- system.time(x <- " + expr + ")[['elapsed']]; g <- gc(); res <- c(res, '" + name +
              "', t, sum(g[, 6]) - sum(g0[, 2])); rm(x);";
  script += "writeLines(format(res, digits = 6), '" + result + "')";
  std::map<std::string, TFigures> figures;
  // A failed run gives an empty map, which the caller notices by counting entries.
  if (!Spawn({"Rscript", "--vanilla", "-e", script})) return figures;
  // Adding a name turns the whole R vector into text, written one item per line: name, seconds,
  // MB. Names must hold no spaces, or the reading below loses step.
  std::ifstream in(result);
  std::string name;
  TFigures f;
  while (in >> name >> f.Seconds >> f.PeakMB) figures[name] = f;
  return figures;
}

void BM_ApeStartingTrees(benchmark::State& state) {
  for (auto _ : state) {
    auto big = ApeFigures(kNJTaxa, {{"ape_nj", "nj(m)"}, {"ape_bionj", "bionj(m)"}, {"phangorn_upgma", "phangorn::upgma(as.dist(m))"}});
    auto small = ApeFigures(kMETaxa, {{"ape_fastme.ols", "fastme.ols(m, nni = TRUE)"}});
    big.insert(small.begin(), small.end());
    // Three calls at 2,000 taxa and one at 500 make four entries; fewer means that one of the R
    // processes gave no full result.
    if (big.size() < 4) {
      state.SkipWithError("Rscript with ape failed");
      break;
    }
    double seconds = 0;
    for (const auto& [name, f] : big) {
      gFigures[name] = f;
      seconds += f.Seconds;
      state.counters[name + "_s"] = f.Seconds;
      state.counters[name + "_peak_MB"] = f.PeakMB;
    }
    // The reported time is the sum of the four calls; the counters carry each one separately.
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_ApeStartingTrees)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintRatios() {
  const std::pair<const char*, const char*> pairs[] = {
      {"MakeNJTree", "ape_nj"}, {"MakeWeightedNJTree", "ape_bionj"}, {"MakeMETree", "ape_fastme.ols"},
      {"UPGMA2000", "phangorn_upgma"}};
  for (const auto& [ours, peer] : pairs) {
    const auto a = gFigures.find(ours), b = gFigures.find(peer);
    // A side is absent when its benchmark was filtered out or failed, and the pair is then left
    // out.
    if (a == gFigures.end() || b == gFigures.end()) continue;
    // A ratio below 1 means ours is faster: 1 s against 4 s prints 0.250.
    std::printf("%-20s %9.3f s %8.1f MB | %-16s %9.3f s %8.1f MB | time ratio ours/peer %.3f\n", ours, a->second.Seconds,
                a->second.PeakMB, peer, b->second.Seconds, b->second.PeakMB, a->second.Seconds / b->second.Seconds);
  }
  // The peers take minutes at 5,000 taxa; the goals there are absolute.
  for (const char* ours : {"NJ5000", "UPGMA5000"}) {
    const auto a = gFigures.find(ours);
    if (a != gFigures.end()) std::printf("%-20s %9.3f s %8.1f MB\n", ours, a->second.Seconds, a->second.PeakMB);
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, orva::PrintRatios); }
