// Reading Newick files of 1,000 trees over N taxa (N = 100, 300, 1,000), side by side with ape's
// read.tree on the same files in the same run. The reader should scale linearly with the text and
// beat ape. ape's time is its own system.time() of read.tree, without R's start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRandomTree.h"
#include "core/MNumberFormat.h"
#include "tree/MTreeList.h"

// Times two readers on the same generated Newick files, one inside this process and one in a
// spawned R process. Both benchmarks ask for a file by taxon count; the first request writes it
// and later ones reuse its path, so the two sides parse identical bytes. The benchmark loop times
// the in-process reader, whereas R measures itself and hands its seconds back through a small
// output file. Inputs and that output share one scratch folder, which main removes at the end.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kTrees = 1000;

// The static is initialised on the first call, so the folder is made once and later calls get the
// same path. The process id keeps overlapping runs apart.
fs::path BenchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("orva_bench_newick_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A random binary tree over the taxa t1..tN with lengths.
std::string RandomTree(int n, std::mt19937_64& rng) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("t" + std::to_string(i));
  return orva::RandomNewick(rng, names, 0.001, 1.0, 8);
}

// The taxon count seeds the generator, so a given size repeats the same random sequence on each
// run. The returned reference stays valid as further sizes are added, because std::map does not
// move its nodes.
const std::string& TreeFile(int n) {
  static std::map<int, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  const std::string path = (BenchDir() / ("trees" + std::to_string(n) + ".nwk")).string();
  std::ofstream out(path);
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  for (int t = 0; t < kTrees; ++t) out << RandomTree(n, rng) << '\n';
  return files.emplace(n, path).first->second;
}

void BM_OrvaReadNewick(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& file = TreeFile(n);
  for (auto _ : state) {
    orva::TTreeList list;
    // Checking the count stops a partial read from passing as a fast one.
    if (!list.ImportFromNewickFile(file, nullptr) || list.NoOfTrees() != kTrees) {
      state.SkipWithError("the trees were not read");
      return;
    }
    benchmark::DoNotOptimize(list.Items(kTrees - 1));
  }
  state.SetComplexityN(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_OrvaReadNewick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ApeReadTree(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& file = TreeFile(n);
  const fs::path out = BenchDir() / "ape.out";
  // The 1000 here must match kTrees; on any other count R exits with 1, which the status check
  // below turns into a benchmark error.
  const std::string script =
      "suppressMessages(library(ape)); f <- commandArgs(TRUE)[1];"
      "t <- system.time(x <- read.tree(f))[['elapsed']];"
      "if (length(x) != 1000) quit(status = 1); cat(t)";
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"Rscript", "--vanilla", "-e", script, file};
    std::vector<char*> argv;
    // These pointers lead into args, so its strings must stay unchanged until the spawn call has
    // used them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    double seconds = 0;
    std::ifstream result(out);
    if (!ran || !(result >> seconds)) {
      state.SkipWithError("Rscript with ape did not run");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ApeReadTree)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(BenchDir(), ec);
  return 0;
}
