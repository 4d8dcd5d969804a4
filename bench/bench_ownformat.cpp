// Reading own-format sequence files: interleaved alignments of 1,000 taxa with 10,000 to 100,000
// sites (about 10 to 100 MB), side by side with Biopython's SeqIO reading the same data as FASTA,
// and 10,000 taxon names. Files are made once in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fileio/MLexSeq.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TFiles {
  std::string Own, Fasta;
  std::int64_t Bytes = 0;
};

fs::path BenchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("orva_bench_ownformat_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Taxa mutated from one random ancestor; interleaved blocks of BlockSites, the identical symbol
// nowhere (so FASTA and own format hold the same characters).
const TFiles& MakeFiles(int taxa, int sites, int blockSites) {
  static std::map<std::tuple<int, int, int>, TFiles> made;
  auto key = std::make_tuple(taxa, sites, blockSites);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::mt19937 rng(12345);
  const char bases[] = "ACGT";
  std::string ancestor(sites, 'A');
  for (char& c : ancestor) c = bases[rng() % 4];
  std::vector<std::string> seqs(taxa, ancestor);
  for (std::string& s : seqs)
    for (int k = 0; k < sites / 20; ++k) s[rng() % sites] = bases[rng() % 4];
  TFiles f;
  const std::string stem = "t" + std::to_string(taxa) + "_s" + std::to_string(sites);
  f.Own = (BenchDir() / (stem + ".orv")).string();
  f.Fasta = (BenchDir() / (stem + ".fas")).string();
  {
    std::ofstream own(f.Own, std::ios::binary);
    own << "#orva\n!Title bench;\n!Format datatype=dna ntaxa=" << taxa << " nsites=" << sites
        << " dataformat=interleaved;\n";
    for (int start = 0; start < sites; start += blockSites) {
      for (int i = 0; i < taxa; ++i)
        own << "#taxon_" << i << ' ' << std::string_view(seqs[i]).substr(start, blockSites) << '\n';
      own << '\n';
    }
  }
  {
    std::ofstream fas(f.Fasta, std::ios::binary);
    for (int i = 0; i < taxa; ++i) {
      fas << ">taxon_" << i << '\n';
      for (int start = 0; start < sites; start += 60) fas << std::string_view(seqs[i]).substr(start, 60) << '\n';
    }
  }
  f.Bytes = static_cast<std::int64_t>(fs::file_size(f.Own));
  return made.emplace(key, f).first->second;
}

void ReadOwn(const std::string& file, benchmark::State& state) {
  orva::TLexSeq r;
  r.UseBuiltInKeywords();
  r.SetFileName(file);
  r.ReadHeader();
  r.ReadData();
  // Every sequence is kept as the program's open keeps them: the reader's residue block taken
  // whole, or one string per taxon where the block cannot be taken.
  std::vector<std::size_t> starts;
  std::unique_ptr<orva::TResidueBlock> block = r.TakeSequences(starts);
  std::vector<std::string> seqs;
  if (!block)
    for (int i = 0; i < r.NoOfOtus(); ++i) seqs.push_back(r.GetSequence(i));
  benchmark::DoNotOptimize(block.get());
  benchmark::DoNotOptimize(seqs.data());
  if (!block && seqs.empty()) state.SkipWithError("nothing read");
}

void BM_ReadOwnFormat(benchmark::State& state) {
  const TFiles& f = MakeFiles(1000, static_cast<int>(state.range(0)), 100);
  for (auto _ : state) ReadOwn(f.Own, state);
  state.SetBytesProcessed(state.iterations() * f.Bytes);
  state.counters["MB"] = static_cast<double>(f.Bytes) / 1e6;
}
BENCHMARK(BM_ReadOwnFormat)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Biopython's SeqIO on the same data as FASTA, keeping every record as the reader above keeps
// every sequence; the time is measured inside Python, without the interpreter's start.
void BM_BiopythonSeqIO(benchmark::State& state) {
  const TFiles& f = MakeFiles(1000, static_cast<int>(state.range(0)), 100);
  const std::string script =
      "import sys, time\n"
      "from Bio import SeqIO\n"
      "t = time.perf_counter()\n"
      "records = list(SeqIO.parse(sys.argv[1], 'fasta'))\n"
      "print(time.perf_counter() - t, sum(len(r.seq) for r in records))\n";
  const fs::path out = BenchDir() / "biopython.out";
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"/usr/bin/python3", "-c", script, f.Fasta};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        status != 0) {
      posix_spawn_file_actions_destroy(&actions);
      state.SkipWithError("python3 with Biopython did not run");
      return;
    }
    posix_spawn_file_actions_destroy(&actions);
    double seconds = 0;
    std::ifstream(out) >> seconds;
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(f.Fasta)));
}
BENCHMARK(BM_BiopythonSeqIO)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// Many taxa: the first block's name lookup must not grow with the square of the count.
void BM_ManyTaxonNames(benchmark::State& state) {
  const TFiles& f = MakeFiles(static_cast<int>(state.range(0)), 200, 100);
  for (auto _ : state) ReadOwn(f.Own, state);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ManyTaxonNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(BenchDir());
  return 0;
}
