// Kimura 2-parameter and Ruruva-Nei (TN93) distance matrices of 500 simulated sequences x 10,000
// sites and of a real alignment (phangorn's Laurasiatherian, 47 x 3,179), on one thread and on
// all cores, side by side with ape's dist.dna on the same data. ape runs in Rscript; the time
// reported for it is the one R measures around dist.dna alone (reading the file excluded).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "bench/BenchSpawn.h"
#include "core/MResidueCodes.h"
#include "engines/distance/MNucDist.h"
#include "fileio/MAlignedFastaReader.h"

namespace orva {
namespace {

struct TAlignment {
  std::string File;
  std::vector<std::string> Codes;  // prepared blocks, one per sequence
};

std::filesystem::path TempFile(const std::string& name) { return std::filesystem::temp_directory_path() / name; }

// The file read by the program's aligned FASTA reader, coded as the data preparation codes the
// sites for the distance engine (A 0, T 1, C 2, G 3, other 4).
std::vector<std::string> ReadCodes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TAlignedFastaRecords records;
  int errorLine = 0;
  ReadAlignedFasta(text, TAlignedFastaSettings(), records, errorLine);
  for (std::string& s : records.Sequences)
    for (char& c : s) c = static_cast<char>(NucleotideCharToIndex(c));
  return records.Sequences;
}

// Sequences along a random star-like history: an ancestor, clade ancestors, then tips, with
// transitions twice as frequent as transversions and a few gaps.
const TAlignment& Simulated() {
  static const TAlignment data = [] {
    constexpr int kSeqs = 500, kSites = 10000;
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(0, 1);
    auto mutate = [&](std::string s, double rate) {
      const char ts[] = {'G', 'C', 'T', 'A'};  // partner of A, T, C, G
      for (char& c : s) {
        if (c == '-' || u(rng) >= rate) continue;
        const int x = NucleotideCharToIndex(c);
        c = u(rng) < 0.67 ? ts[x] : "ATCG"[(x + 2 + (u(rng) < 0.5)) % 4];
      }
      return s;
    };
    std::string root(kSites, 'A');
    for (char& c : root) c = "ATCG"[std::discrete_distribution<int>({0.3, 0.3, 0.2, 0.2})(rng)];
    std::vector<std::string> clades;
    for (int k = 0; k < 20; ++k) clades.push_back(mutate(root, 0.1));
    TAlignment a;
    a.File = TempFile("orva_bench_distance_sim.fas").string();
    std::ofstream out(a.File);
    for (int i = 0; i < kSeqs; ++i) {
      std::string s = mutate(clades[static_cast<std::size_t>(i % 20)], 0.05 + 0.1 * u(rng));
      for (int g = 0; g < 3; ++g) {
        const std::size_t at = static_cast<std::size_t>(u(rng) * (kSites - 30));
        s.replace(at, 10 + static_cast<std::size_t>(u(rng) * 20), std::string(10 + static_cast<std::size_t>(u(rng) * 20), '-'));
      }
      s.resize(kSites, '-');
      out << ">s" << i + 1 << '\n' << s << '\n';
    }
    out.close();
    a.Codes = ReadCodes(a.File);
    return a;
  }();
  return data;
}

const TAlignment& Real() {
  static const TAlignment data = [] {
    TAlignment a;
    a.File = TempFile("orva_bench_distance_laurasiatherian.fas").string();
    const std::string script = "suppressMessages(library(phangorn)); data(Laurasiatherian); "
                               "ape::write.dna(as.DNAbin(Laurasiatherian), '" + a.File + "', format = 'fasta')";
    if (Spawn({"Rscript", "--vanilla", "-e", script})) a.Codes = ReadCodes(a.File);
    return a;
  }();
  return data;
}

void RunOrva(benchmark::State& state, const TAlignment& data, TDistType model) {
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  TDistPack pack;
  pack.AddType(gdOneNuc);
  pack.AddType(gdPairwise);
  pack.AddType(model);
  const int n = static_cast<int>(data.Codes.size());
  PDistanceMatrix d = CreateDistanceMatrix(n, false);
  for (auto _ : state) {
    TNucDist engine;
    engine.SetDistPack(&pack);
    engine.SetUp(data.Codes, static_cast<int>(data.Codes[0].size()), d);
    engine.AbortOnInvalid = false;
    engine.NoOfThreads = static_cast<int>(state.range(0));
    engine.ComputeDistances();
    benchmark::DoNotOptimize(d[1][0]);
  }
  state.counters["threads"] = static_cast<double>(state.range(0));
}

void RunApe(benchmark::State& state, const TAlignment& data, const char* model) {
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  const std::string timing = TempFile("orva_bench_distance_ape.txt").string();
  const std::string script = "suppressMessages(library(ape)); x <- read.dna('" + data.File +
                             "', format = 'fasta'); t <- system.time(d <- dist.dna(x, model = '" + model +
                             "', pairwise.deletion = TRUE))[['elapsed']]; cat(t, file = '" + timing + "')";
  for (auto _ : state) {
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
      state.SkipWithError("Rscript with ape failed");
      return;
    }
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    state.SetIterationTime(seconds);
  }
}

const int kAllCores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));

void BM_OrvaK2P_Simulated(benchmark::State& s) { RunOrva(s, Simulated(), gdKimura2para); }
void BM_OrvaTN93_Simulated(benchmark::State& s) { RunOrva(s, Simulated(), gdRuruvaNei); }
void BM_ApeK80_Simulated(benchmark::State& s) { RunApe(s, Simulated(), "K80"); }
void BM_ApeTN93_Simulated(benchmark::State& s) { RunApe(s, Simulated(), "TN93"); }
void BM_OrvaK2P_Real(benchmark::State& s) { RunOrva(s, Real(), gdKimura2para); }
void BM_OrvaTN93_Real(benchmark::State& s) { RunOrva(s, Real(), gdRuruvaNei); }
void BM_ApeK80_Real(benchmark::State& s) { RunApe(s, Real(), "K80"); }
void BM_ApeTN93_Real(benchmark::State& s) { RunApe(s, Real(), "TN93"); }

BENCHMARK(BM_OrvaK2P_Simulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaTN93_Simulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ApeK80_Simulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApeTN93_Simulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OrvaK2P_Real)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_OrvaTN93_Real)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ApeK80_Real)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApeTN93_Real)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
