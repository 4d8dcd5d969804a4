// Maximum Composite Likelihood matrices (plain and gamma) of 500 x 5,000 simulated sites beside
// the closed-form TN93 of the same engine and ape's TN93, with the iterations as a counter.
//
// Kimura 2-parameter and Ruruva-Nei (TN93) distance matrices of 500 simulated sequences x 10,000
// sites and of a real alignment (phangorn's Laurasiatherian, 47 x 3,179), on one thread and on
// all cores, side by side with ape's dist.dna on the same data. ape runs in Rscript; the time
// reported for it is the one R measures around dist.dna alone (reading the file excluded).
//
// Amino-acid distances: JTT and p-distance matrices of 500 sequences x 1,000 sites simulated
// under JTT with phangorn's simSeq (seeded) and of EMBOSS's globins, beside phangorn's dist.ml
// (JTT), PHYLIP's protdist (JTT) and ape's dist.aa (p-distance), timed by R around the call
// alone. The counter peak_MB is this process's peak resident memory.
//
// Codon distances: Nei-Gojobori (Jukes-Cantor) dS and Li-Wu-Luo Ks matrices of 200 coding
// sequences x 1,000 codons (simulated, seeded), beside one run of PAML's yn00 on the same file
// (which computes NG86, LWL85, LPB93 and its own method for every pair, so it does about four
// times the work of one of ours) and Biopython's cal_dn_ds (NG86) on a 20-sequence subset.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "bench/BenchSpawn.h"
#include "core/MCodeTables.h"
#include "core/MResidueCodes.h"
#include "data/MCodons.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"
#include "engines/distance/MSynNonsynDist.h"
#include "fileio/MAlignedFastaReader.h"

namespace orva {
namespace {

// Pairs one alignment on disk, which the outside programs read, with the same sequences coded in
// memory for the engine. Codes stays empty when the file could not be produced, and the runners
// test for that before touching the data.
struct TAlignment {
  std::string File;
  std::vector<std::string> Codes;  // prepared blocks, one per sequence
};

// Names are fixed rather than unique, so a later run overwrites the files of an earlier one.
std::filesystem::path TempFile(const std::string& name) { return std::filesystem::temp_directory_path() / name; }

// The file read by the program's aligned FASTA reader, coded as the data preparation codes the
// sites for the distance engine (A 0, T 1, C 2, G 3, other 4).
std::vector<std::string> ReadCodes(const std::string& file) {
  // Binary mode hands the reader the bytes exactly as they are on disk, with no line-end
  // translation.
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TAlignedFastaRecords records;
  ReadAlignedFasta(text, TAlignedFastaSettings(), records);
  // Overwrites each letter with its index in place, so the strings afterwards hold the small
  // values 0 to 4 and can no longer be printed or parsed as text.
  for (std::string& s : records.Sequences)
    for (char& c : s) c = static_cast<char>(NucleotideCharToIndex(c));
  return records.Sequences;
}

// Sequences along a random star-like history: an ancestor, clade ancestors, then tips, with
// transitions twice as frequent as transversions and a few gaps.
TAlignment SimulateAlignment(int kSites, const std::string& name) {
  {
    constexpr int kSeqs = 500;
    // The fixed seed repeats the same generator stream on every run. Every draw below comes from
    // this one generator, so adding, removing or reordering a draw changes all the data that
    // follows it.
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(0, 1);
    // Takes the sequence by value, so the ancestor passed in stays intact for its other
    // descendants.
    auto mutate = [&](std::string s, double rate) {
      const char ts[] = {'G', 'C', 'T', 'A'};  // partner of A, T, C, G
      for (char& c : s) {
        // Gaps must be skipped before the lookup: a gap codes as 4, which would index past the
        // four letters of ts.
        if (c == '-' || u(rng) >= rate) continue;
        const int x = NucleotideCharToIndex(c);
        c = u(rng) < 0.67 ? ts[x] : "ATCG"[(x + 2 + (u(rng) < 0.5)) % 4];
      }
      return s;
    };
    std::string root(kSites, 'A');
    // Draws each ancestral base with weights A 0.3, T 0.3, C 0.2 and G 0.2; the 'A' fill above
    // only sets the length.
    for (char& c : root) c = "ATCG"[std::discrete_distribution<int>({0.3, 0.3, 0.2, 0.2})(rng)];
    std::vector<std::string> clades;
    // Twenty clade ancestors, each with about 10% of its sites picked for change from the root.
    for (int k = 0; k < 20; ++k) clades.push_back(mutate(root, 0.1));
    TAlignment a;
    a.File = TempFile(name).string();
    std::ofstream out(a.File);
    for (int i = 0; i < kSeqs; ++i) {
      // Tips are dealt to the clades in turn, 500 / 20 = 25 per clade, so neighbours in the file
      // belong to different clades. Each tip draws its own rate between 0.05 and 0.15, which
      // spreads the distances within a clade.
      std::string s = mutate(clades[static_cast<std::size_t>(i % 20)], 0.05 + 0.1 * u(rng));
      for (int g = 0; g < 3; ++g) {
        const std::size_t at = static_cast<std::size_t>(u(rng) * (kSites - 30));
        s.replace(at, 10 + static_cast<std::size_t>(u(rng) * 20), std::string(10 + static_cast<std::size_t>(u(rng) * 20), '-'));
      }
      // The removed stretch and the inserted gap run get separately drawn lengths, so the sequence
      // may have grown or shrunk. An alignment needs equal lengths: this cuts the end or pads it
      // with gaps to exactly kSites.
      s.resize(kSites, '-');
      out << ">s" << i + 1 << '\n' << s << '\n';
    }
    // Closing flushes the stream; without it ReadCodes on the next line could see a truncated
    // file.
    out.close();
    // The codes are read back from the written file instead of being taken from memory, so the
    // engine and ape work from identical input.
    a.Codes = ReadCodes(a.File);
    return a;
  }
}

// The static is filled on the first call and kept until the process ends. Benchmarks that share it
// therefore pay for the simulation once, outside their timed loops, and a run that filters them
// out never simulates.
const TAlignment& Simulated() {
  static const TAlignment data = SimulateAlignment(10000, "orva_bench_distance_sim.fas");
  return data;
}

// Uses its own file name, because the 10,000-site file may still be needed by ape benchmarks in
// the same run.
const TAlignment& Simulated5k() {
  static const TAlignment data = SimulateAlignment(5000, "orva_bench_distance_sim5k.fas");
  return data;
}

const TAlignment& Real() {
  // The lambda lets the static be built in several steps yet only once. A failed R run is
  // remembered too: Codes stays empty and is not tried again in this process.
  static const TAlignment data = [] {
    TAlignment a;
    a.File = TempFile("orva_bench_distance_laurasiatherian.fas").string();
    const std::string script = "suppressMessages(library(phangorn)); data(Laurasiatherian); "
                               "ape::write.dna(as.DNAbin(Laurasiatherian), '" + a.File + "', format = 'fasta')";
    // Codes are filled only when Rscript reports success, so a missing R or phangorn leads to
    // skipped benchmarks instead of a stale or partial file being read.
    if (Spawn({"Rscript", "--vanilla", "-e", script})) a.Codes = ReadCodes(a.File);
    return a;
  }();
  return data;
}

// One matrix of Data's sequences by the engine Engine with the options Basic + Model.
template <class Engine>
void RunEngine(benchmark::State& state, const TAlignment& data, TDistType basic, TDistType model,
               double gamma = 0) {
  // Must come first, since the set-up below reads Codes[0] for the sequence length.
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  // The options and the result matrix are made once before the loop and are not timed;
  // constructing and setting up the engine happens inside it and is.
  TDistPack pack;
  pack.AddType(basic);
  pack.AddType(gdPairwise);
  pack.AddType(model);
  // A gamma of 0, the default, stands for the plain model: neither the option nor the shape
  // parameter is set.
  if (gamma > 0) {
    pack.AddType(gdGamma);
    pack.GammaParameter = gamma;
  }
  const int n = static_cast<int>(data.Codes.size());
  PDistanceMatrix d = CreateDistanceMatrix(n, false);
  for (auto _ : state) {
    Engine engine;
    engine.SetDistPack(&pack);
    // The length of the first sequence is passed for the whole set, so all sequences must be
    // equally long.
    engine.SetUp(data.Codes, static_cast<int>(data.Codes[0].size()), d);
    engine.AbortOnInvalid = false;
    engine.NoOfThreads = static_cast<int>(state.range(0));
    // The composite likelihood model goes through ComputeDistancesSE, every other model through
    // ComputeDistances.
    if (model == gdMCL) {
      engine.ComputeDistancesSE();
      // The constexpr test means the member is compiled in only for TNucDist, so the other engine
      // types need not have it. The counter is overwritten on each pass and ends with the value of
      // the last one.
      if constexpr (std::is_same_v<Engine, TNucDist>) state.counters["iterations"] = engine.CompositeIterations;
    } else {
      engine.ComputeDistances();
    }
    // Reading one result keeps the optimizer from discarding the computation. It needs at least
    // two sequences, because [1][0] is the first pair below the diagonal.
    benchmark::DoNotOptimize(d[1][0]);
  }
  // ru_maxrss is the high-water mark since the process started and never falls, so a benchmark run
  // after a larger one reports at least the larger one's peak. Linux gives it in kilobytes, hence
  // the division by 1024.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void RunOrva(benchmark::State& state, const TAlignment& data, TDistType model, double gamma = 0) {
  RunEngine<TNucDist>(state, data, gdOneNuc, model, gamma);
}

void RunApe(benchmark::State& state, const TAlignment& data, const char* model, double gamma = 0) {
  if (data.Codes.empty()) {
    state.SkipWithError("no alignment");
    return;
  }
  const std::string timing = TempFile("orva_bench_distance_ape.txt").string();
  // Gamma is pasted in as R source: 0.5 becomes "gamma = 0.500000", while 0 becomes "gamma =
  // FALSE", which is how ape is told to use equal rates.
  const std::string script = "suppressMessages(library(ape)); x <- read.dna('" + data.File +
                             "', format = 'fasta'); t <- system.time(d <- dist.dna(x, model = '" + model +
                             "', pairwise.deletion = TRUE, gamma = " + (gamma > 0 ? std::to_string(gamma) : "FALSE") +
                             "))[['elapsed']]; cat(t, file = '" + timing + "')";
  if (!TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "Rscript with ape failed")) return;
}

// --- amino acids ---

std::vector<std::string> ReadAminoFasta(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> codes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      codes.emplace_back();
      continue;
    }
    for (char c : line)
      if (c != '\r') codes.back().push_back(static_cast<char>(AminoAcidCharToIndex(c)));
  }
  return codes;
}

// Runs R code that must leave an alignment in the variable x, one that as.character turns into a
// matrix with the sequence names as row names. The wrapper upper-cases it, turns '?' into '-',
// writes it as FASTA and reads it back as codes.
TAlignment AminoFromR(const std::string& name, const std::string& make) {
  TAlignment a;
  a.File = TempFile("orva_bench_amino_" + name + ".fas").string();
  // The doubled backslash reaches R as \n inside quotes, where R's own parser makes it the line
  // break between name and sequence.
  const std::string script = "suppressMessages(library(phangorn)); " + make +
                             "; m <- toupper(as.character(x)); m[m == '?'] <- '-'; "
                             "writeLines(paste0('>', rownames(m), '\\n', apply(m, 1, paste, collapse = '')), '" + a.File + "')";
  if (Spawn({"Rscript", "--vanilla", "-e", script})) a.Codes = ReadAminoFasta(a.File);
  return a;
}

// set.seed makes both the random tree and the sequences repeatable. Branch lengths are exponential
// with rate 10, a mean of 0.1 substitutions per site.
const TAlignment& AminoSimulated() {
  static const TAlignment data = AminoFromR(
      "sim", "set.seed(35); tr <- rtree(500, br = function(n) rexp(n, 10)); x <- simSeq(tr, l = 1000, type = 'AA', model = 'JTT')");
  return data;
}

// Unpacks the MSF file by hand: it skips everything up to the '//' line, drops blank lines and
// rulers made of digits, and takes the first word of each remaining line as the name. The blocks
// of a name are then pasted together; the factor over unique(nm) keeps the file's order, where
// tapply would otherwise sort the names. Both '~' and '.' mark gaps in MSF and become '-'.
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
  RunEngine<TAminoDist>(state, data, gdAmino, model);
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
  // Does nothing when the folder is left over from an earlier run, so old files in it can still be
  // there.
  std::filesystem::create_directories(folder);
  // Strict PHYLIP reads the first ten characters of a line as the name; 's%08d ' gives exactly
  // ten, as in "s00000001 ". The old outfile is deleted because protdist would otherwise stop to
  // ask what to do with it, and its only input is a single 'Y'. Only the pasted call is inside
  // system.time.
  const std::string script =
      "suppressMessages(library(phangorn)); setwd('" + folder.string() + "'); x <- as.matrix(read.FASTA('" + data.File +
      "', type = 'AA')); m <- as.character(x); "
      "writeLines(c(paste(nrow(m), ncol(m)), paste0(sprintf('s%08d ', seq_len(nrow(m))), apply(m, 1, paste, collapse = ''))), 'infile'); "
      "unlink('outfile'); t <- system.time(" + call + ")[['elapsed']]; cat(t, file = '" + timing + "')";
  if (!TimeSelfTimedPeer(state, {"Rscript", "--vanilla", "-e", script}, timing, "the R peer failed")) return;
}

// Works on m, the character matrix made by the script in RunRPeer, so the conversion to phyDat is
// part of the timed call.
const std::string kPhangornJTT = "dist.ml(phyDat(m, type = 'AA'), model = 'JTT', exclude = 'pairwise')";
// The single 'Y' accepts protdist's menu as it stands, where JTT is the default model. The timed
// call covers starting the program, reading infile and writing outfile.
const std::string kProtdistJTT = "system2('/usr/lib/phylip/bin/protdist', input = 'Y', stdout = FALSE)";
// scaled = TRUE divides the count of differences by the sites compared, giving a proportion.
const std::string kApeP = "dist.aa(x, pairwise.deletion = TRUE, scaled = TRUE)";

// --- codons ---

struct TCodonAlignment {
  std::string Folder;  // seq.nuc (PAML), seq20.fas (the first 20 for Biopython)
  // One byte per codon, 0 to 63, with two bits per base and the first base in the highest pair.
  std::vector<std::vector<std::uint8_t>> Codes;
};

// Simulates in codon codes rather than letters, keeps the codes for our engine and writes the same
// sequences as text for the peers. It is built on first use and then shared by all codon
// benchmarks.
const TCodonAlignment& CodonSimulated() {
  static const TCodonAlignment data = [] {
    constexpr int kSeqs = 200, kCodons = 1000;
    TCodons code;
    code.SetCodeTable(GetStandardCodeTable());
    std::mt19937_64 rng(36);
    std::uniform_real_distribution<double> u(0, 1);
    // Draws again until the codon is not a stop, which leaves every sense codon equally likely.
    auto sense = [&] {
      for (;;) {
        const auto c = static_cast<std::uint8_t>(rng() % 64);
        if (code.GetAminoAcid(c) != '*') return c;
      }
    };
    // Base changes that keep the codon a sense codon, transitions twice as likely.
    auto mutate = [&](std::vector<std::uint8_t> s, double rate) {
      for (auto& c : s) {
        if (u(rng) >= rate) continue;
        // Position 0, 1 or 2 maps to a shift of 4, 2 or 0. Example: codon 35 is 10 00 11 in bits;
        // at position 0 the base is 2, a transition makes it 3, and the new codon is 3 + 48 = 51.
        const int pos = static_cast<int>(rng() % 3), shift = 4 - 2 * pos;
        const int base = (c >> shift) & 3;
        // With T 0, C 1, A 2, G 3, flipping the low bit swaps the partners of a transition.
        // Flipping the high bit moves to the other pair, and the random low bit picks either base
        // there: from T (0) that is 2 or 3, A or G.
        const int to = u(rng) < 0.67 ? base ^ 1 : (base ^ 2) ^ static_cast<int>(rng() % 2);  // TCAG: T-C and A-G are transitions
        const auto d = static_cast<std::uint8_t>((c & ~(3 << shift)) | (to << shift));
        // A change that would create a stop codon is dropped and not redrawn, so the realised rate
        // is slightly below the one asked for.
        if (code.GetAminoAcid(d) != '*') c = d;
      }
      return s;
    };
    std::vector<std::uint8_t> root(kCodons);
    for (auto& c : root) c = sense();
    std::vector<std::vector<std::uint8_t>> clades;
    for (int k = 0; k < 10; ++k) clades.push_back(mutate(root, 0.15));
    TCodonAlignment a;
    a.Folder = TempFile("orva_bench_codons").string();
    std::filesystem::create_directories(a.Folder);
    std::ofstream nuc(a.Folder + "/seq.nuc"), fas(a.Folder + "/seq20.fas");
    // The PAML header counts nucleotides, not codons: 200 sequences of 3000.
    nuc << kSeqs << ' ' << 3 * kCodons << '\n';
    for (int i = 0; i < kSeqs; ++i) {
      // With ten clades dealt in turn, each gets 20 tips, and the first 20 sequences written for
      // Biopython contain two from every clade.
      a.Codes.push_back(mutate(clades[static_cast<std::size_t>(i % 10)], 0.05 + 0.1 * u(rng)));
      std::string text;
      for (std::uint8_t c : a.Codes.back()) text += code.GetCodonString(c);
      // The peers get DNA letters, so any U in the codon strings is written as T.
      for (char& ch : text) ch = ch == 'U' ? 'T' : ch;
      nuc << 's' << i << '\n' << text << '\n';
      if (i < 20) fas << ">s" << i << '\n' << text << '\n';
    }
    // The temporary stream closes at the end of this statement, and nuc and fas close when the
    // lambda returns, so all three files are complete before a peer starts. The names inside are
    // relative, so yn00 has to run in this folder; icode = 0 selects the universal code, matching
    // the standard table used here.
    std::ofstream(a.Folder + "/yn00.ctl") << "seqfile = seq.nuc\noutfile = yn\nverbose = 0\nicode = 0\nweighting = 0\ncommonf3x4 = 0\n";
    return a;
  }();
  return data;
}

// Codon counterpart of RunEngine: one string per sequence with one byte per codon, so the length
// given to SetUp is 1000 codons and not 3000 sites.
void RunOrvaCodons(benchmark::State& state, TDistType model, TDistType correction) {
  const TCodonAlignment& data = CodonSimulated();
  TDistPack pack;
  pack.AddType(gdSynNonSyn);
  pack.AddType(gdPairwise);
  pack.AddType(model);
  // gdNone means that the model is requested without a separate correction option.
  if (correction != gdNone) pack.AddType(correction);
  pack.AddType(gdSynOnly);
  const int n = static_cast<int>(data.Codes.size());
  PDistanceMatrix d = CreateDistanceMatrix(n, false);
  std::vector<std::string> blocks;
  for (const auto& c : data.Codes) blocks.emplace_back(c.begin(), c.end());
  for (auto _ : state) {
    TSynNonsynDist engine;
    engine.SetDistPack(&pack);
    engine.SetCodeTable(GetStandardCodeTable());
    engine.SetUp(blocks, static_cast<int>(blocks[0].size()), d);
    engine.AbortOnInvalid = false;
    engine.NoOfThreads = static_cast<int>(state.range(0));
    engine.ComputeDistances();
    benchmark::DoNotOptimize(d[1][0]);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OrvaNGJC_Codons(benchmark::State& s) { RunOrvaCodons(s, gdNeiGojobori, gdJukesCantor); }
void BM_OrvaLWL_Codons(benchmark::State& s) { RunOrvaCodons(s, gdLWL, gdNone); }

void BM_Yn00_Codons(benchmark::State& state) {
  const TCodonAlignment& data = CodonSimulated();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The folder is passed so that the relative names in yn00.ctl resolve.
    if (!Spawn({"yn00", "yn00.ctl"}, data.Folder)) {
      state.SkipWithError("yn00 failed");
      return;
    }
    // The whole yn00 process is timed, including its start and file reading, unlike the peers that
    // time themselves. The registration must keep UseManualTime for this value to be the one
    // reported.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  rusage usage{};
  // For children the figure is the largest resident size among all those waited for so far, not a
  // sum and not just the latest process.
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Biopython on the first 20 sequences (190 pairs), timed in Python around the pair loop.
void BM_BiopythonNG86_Codons20(benchmark::State& state) {
  const TCodonAlignment& data = CodonSimulated();
  const std::string timing = data.Folder + "/biopython.txt";
  // The line breaks are real ones, since Python receives the whole script as one argument. The
  // clock starts after the imports and the parsing.
  const std::string script =
      "import time, warnings\nwarnings.simplefilter('ignore')\nfrom Bio import SeqIO\n"
      "from Bio.codonalign.codonseq import CodonSeq, cal_dn_ds\n"
      "s = [CodonSeq(str(r.seq)) for r in SeqIO.parse('" + data.Folder + "/seq20.fas', 'fasta')]\n"
      "t = time.time()\nfor i in range(len(s)):\n    for j in range(i):\n        cal_dn_ds(s[i], s[j], method='NG86')\n"
      "open('" + timing + "', 'w').write(str(time.time() - t))\n";
  if (!TimeSelfTimedPeer(state, {"/usr/bin/python3", "-c", script}, timing, "Biopython failed")) return;
}

// hardware_concurrency may return 0 when the count is unknown. This has to stay above the
// BENCHMARK lines: they read it during static initialisation, which follows the order of
// definition in the file.
const int kAllCores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));

void BM_OrvaK2P_Simulated(benchmark::State& s) { RunOrva(s, Simulated(), gdKimura2para); }
void BM_OrvaTN93_Simulated(benchmark::State& s) { RunOrva(s, Simulated(), gdRuruvaNei); }
// ape's K80 is the Kimura 2-parameter model under another name, so this is the counterpart of the
// K2P benchmarks.
void BM_ApeK80_Simulated(benchmark::State& s) { RunApe(s, Simulated(), "K80"); }
void BM_ApeTN93_Simulated(benchmark::State& s) { RunApe(s, Simulated(), "TN93"); }
void BM_OrvaK2P_Real(benchmark::State& s) { RunOrva(s, Real(), gdKimura2para); }
void BM_OrvaTN93_Real(benchmark::State& s) { RunOrva(s, Real(), gdRuruvaNei); }
void BM_ApeK80_Real(benchmark::State& s) { RunApe(s, Real(), "K80"); }
void BM_ApeTN93_Real(benchmark::State& s) { RunApe(s, Real(), "TN93"); }

// Arg is the thread count that the runners read through state.range(0). UseRealTime reports
// wall-clock time, because the main thread's CPU time would leave out the work of the other
// threads.
BENCHMARK(BM_OrvaK2P_Simulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaTN93_Simulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// UseManualTime makes the report use the time R measured instead of the time taken by the whole
// Rscript process.
BENCHMARK(BM_ApeK80_Simulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApeTN93_Simulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// Maximum Composite Likelihood (plain and gamma a = 0.5) beside the closed-form TN93 of the same
// engine and ape's dist.dna TN93 on 500 x 5,000 sites.
void BM_OrvaMCL_Sim5k(benchmark::State& s) { RunOrva(s, Simulated5k(), gdMCL); }
void BM_OrvaMCLGamma_Sim5k(benchmark::State& s) { RunOrva(s, Simulated5k(), gdMCL, 0.5); }
void BM_OrvaTN93_Sim5k(benchmark::State& s) { RunOrva(s, Simulated5k(), gdRuruvaNei); }
void BM_OrvaTN93Gamma_Sim5k(benchmark::State& s) { RunOrva(s, Simulated5k(), gdRuruvaNei, 0.5); }
void BM_ApeTN93_Sim5k(benchmark::State& s) { RunApe(s, Simulated5k(), "TN93"); }
void BM_ApeTN93Gamma_Sim5k(benchmark::State& s) { RunApe(s, Simulated5k(), "TN93", 0.5); }
BENCHMARK(BM_OrvaMCL_Sim5k)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaMCLGamma_Sim5k)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaTN93_Sim5k)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaTN93Gamma_Sim5k)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ApeTN93_Sim5k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApeTN93Gamma_Sim5k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// 47 sequences make only 1,081 pairs against 124,750 for 500, so more passes are averaged here.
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

// Also measured on four threads, a point between one and all cores.
BENCHMARK(BM_OrvaJTT_AminoSimulated)->Arg(1)->Arg(4)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrvaPDist_AminoSimulated)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PhangornJTT_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ProtdistJTT_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApePDist_AminoSimulated)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OrvaJTT_Globins)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_OrvaPDist_Globins)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_PhangornJTT_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ProtdistJTT_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ApePDist_Globins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

BENCHMARK(BM_OrvaNGJC_Codons)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrvaLWL_Codons)->Arg(1)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Yn00_Codons)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_BiopythonNG86_Codons20)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace orva

// Stays outside the namespaces because the macro defines main, which must be at global scope.
BENCHMARK_MAIN();
