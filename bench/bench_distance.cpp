// Kimura 2-parameter and Ruruva-Nei (TN93) distance matrices of 500 simulated sequences x 10,000
// sites and of a real alignment (phangorn's Laurasiatherian, 47 x 3,179), on one thread and on
// all cores, side by side with ape's dist.dna on the same data. ape runs in Rscript; the time
// reported for it is the one R measures around dist.dna alone (reading the file excluded).
//
// Amino-acid distances: JTT and p-distance matrices of 500 sequences x 1,000 sites simulated
// under JTT with phangorn's simSeq (seeded) and of EMBOSS's globins, beside phangorn's dist.ml
// (JTT), PHYLIP's protdist (JTT) and ape's dist.aa (p-distance), timed by R around the call
// alone. The counter peak_MB is this process's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "bench/BenchSpawn.h"
#include "core/MResidueCodes.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"

namespace orva {
namespace {

struct TAlignment {
  std::string File;
  std::vector<std::vector<std::uint8_t>> Codes;
};

std::filesystem::path TempFile(const std::string& name) { return std::filesystem::temp_directory_path() / name; }

std::vector<std::vector<std::uint8_t>> ReadFasta(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::uint8_t>> codes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      codes.emplace_back();
      continue;
    }
    for (char c : line) codes.back().push_back(static_cast<std::uint8_t>(NucleotideCharToIndex(c)));
  }
  return codes;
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
    a.Codes = ReadFasta(a.File);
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
    if (Spawn({"Rscript", "--vanilla", "-e", script})) a.Codes = ReadFasta(a.File);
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
    for (const auto& c : data.Codes) engine.Seqs.push_back(c.data());
    engine.NoOfSeqs = n;
    engine.NoOfSites = static_cast<int>(data.Codes[0].size());
    engine.AbortOnInvalid = false;
    engine.NoOfThreads = static_cast<int>(state.range(0));
    engine.DistMat = &d;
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

// --- amino acids ---

std::vector<std::vector<std::uint8_t>> ReadAminoFasta(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::uint8_t>> codes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      codes.emplace_back();
      continue;
    }
    for (char c : line)
      if (c != '\r') codes.back().push_back(static_cast<std::uint8_t>(AminoAcidCharToIndex(c)));
  }
  return codes;
}

TAlignment AminoFromR(const std::string& name, const std::string& make) {
  TAlignment a;
  a.File = TempFile("orva_bench_amino_" + name + ".fas").string();
  const std::string script = "suppressMessages(library(phangorn)); " + make +
                             "; m <- toupper(as.character(x)); m[m == '?'] <- '-'; "
                             "writeLines(paste0('>', rownames(m), '\\n', apply(m, 1, paste, collapse = '')), '" + a.File + "')";
  if (Spawn({"Rscript", "--vanilla", "-e", script})) a.Codes = ReadAminoFasta(a.File);
  return a;
}

const TAlignment& AminoSimulated() {
  static const TAlignment data = AminoFromR(
      "sim", "set.seed(35); tr <- rtree(500, br = function(n) rexp(n, 10)); x <- simSeq(tr, l = 1000, type = 'AA', model = 'JTT')");
  return data;
}

const TAlignment& Globins() {
  static const TAlignment data = AminoFromR(
      "globins", "l <- readLines('/usr/share/EMBOSS/test/data/globins.msf'); l <- l[(grep('^//', l)[1] + 1):length(l)]; "
                 "l <- trimws(l[nzchar(trimws(l)) & !grepl('^[0-9 ]+$', l)]); p <- strsplit(l, ' +'); "
                 "nm <- sapply(p, `[`, 1); s <- tapply(sapply(p, function(q) paste(q[-1], collapse = '')), "
                 "factor(nm, unique(nm)), paste, collapse = ''); "
                 "x <- do.call(rbind, strsplit(gsub('[~.]', '-', s), '')); rownames(x) <- names(s); x <- as.AAbin(x)");
  return data;
}

void RunOrvaAmino(benchmark::State& state, const TAlignment& data, TDistType model) {
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  TDistPack pack;
  pack.AddType(gdAmino);
  pack.AddType(gdPairwise);
  pack.AddType(model);
  const int n = static_cast<int>(data.Codes.size());
  PDistanceMatrix d = CreateDistanceMatrix(n, false);
  for (auto _ : state) {
    TAminoDist engine;
    engine.SetDistPack(&pack);
    for (const auto& c : data.Codes) engine.Seqs.push_back(c.data());
    engine.NoOfSeqs = n;
    engine.NoOfSites = static_cast<int>(data.Codes[0].size());
    engine.AbortOnInvalid = false;
    engine.NoOfThreads = static_cast<int>(state.range(0));
    engine.DistMat = &d;
    engine.ComputeDistances();
    benchmark::DoNotOptimize(d[1][0]);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times Call in R (reading the file excluded); Call sees the alignment as x (AAbin) and as a
// PHYLIP file "infile" in the current folder (for protdist).
void RunRPeer(benchmark::State& state, const TAlignment& data, const std::string& call) {
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  const std::string timing = TempFile("orva_bench_amino_peer.txt").string();
  const std::filesystem::path folder = TempFile("orva_bench_amino_protdist");
  std::filesystem::create_directories(folder);
  const std::string script =
      "suppressMessages(library(phangorn)); setwd('" + folder.string() + "'); x <- as.matrix(read.FASTA('" + data.File +
      "', type = 'AA')); m <- as.character(x); "
      "writeLines(c(paste(nrow(m), ncol(m)), paste0(sprintf('s%08d ', seq_len(nrow(m))), apply(m, 1, paste, collapse = ''))), 'infile'); "
      "unlink('outfile'); t <- system.time(" + call + ")[['elapsed']]; cat(t, file = '" + timing + "')";
  for (auto _ : state) {
    if (!Spawn({"Rscript", "--vanilla", "-e", script})) {
      state.SkipWithError("the R peer failed");
      return;
    }
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    state.SetIterationTime(seconds);
  }
}

const std::string kPhangornJTT = "dist.ml(phyDat(m, type = 'AA'), model = 'JTT', exclude = 'pairwise')";
const std::string kProtdistJTT = "system2('/usr/lib/phylip/bin/protdist', input = 'Y', stdout = FALSE)";
const std::string kApeP = "dist.aa(x, pairwise.deletion = TRUE, scaled = TRUE)";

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

void BM_OrvaJTT_AminoSimulated(benchmark::State& s) { RunOrvaAmino(s, AminoSimulated(), gdJones); }
void BM_OrvaPDist_AminoSimulated(benchmark::State& s) { RunOrvaAmino(s, AminoSimulated(), gdPropDist); }
void BM_PhangornJTT_AminoSimulated(benchmark::State& s) { RunRPeer(s, AminoSimulated(), kPhangornJTT); }
void BM_ProtdistJTT_AminoSimulated(benchmark::State& s) { RunRPeer(s, AminoSimulated(), kProtdistJTT); }
void BM_ApePDist_AminoSimulated(benchmark::State& s) { RunRPeer(s, AminoSimulated(), kApeP); }
void BM_OrvaJTT_Globins(benchmark::State& s) { RunOrvaAmino(s, Globins(), gdJones); }
void BM_OrvaPDist_Globins(benchmark::State& s) { RunOrvaAmino(s, Globins(), gdPropDist); }
void BM_PhangornJTT_Globins(benchmark::State& s) { RunRPeer(s, Globins(), kPhangornJTT); }
void BM_ProtdistJTT_Globins(benchmark::State& s) { RunRPeer(s, Globins(), kProtdistJTT); }
void BM_ApePDist_Globins(benchmark::State& s) { RunRPeer(s, Globins(), kApeP); }

BENCHMARK(BM_OrvaJTT_AminoSimulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrvaPDist_AminoSimulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PhangornJTT_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ProtdistJTT_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApePDist_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OrvaJTT_Globins)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_OrvaPDist_Globins)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_PhangornJTT_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ProtdistJTT_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApePDist_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
