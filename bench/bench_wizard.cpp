// The IQ-TREE wizard's file work beside its peers, in one run: the NEXUS copy of a 1,000 x 100,000
// alignment beside Biopython's AlignIO.write(..., "nexus") of the same sequences (goal under 2 s
// and no slower than Biopython), and the tree step on a 100,000-taxon Newick file with five taxa
// pruned beside ape's read.tree + drop.tip (goal faster than ape). The peers' times are measured
// inside Python and R and printed as ratios.
#include <benchmark/benchmark.h>

#include "bench/BenchPeerTime.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/MAnalysisInfo.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"
#include "dispatch/MIQTreeLaunch.h"
#include "dispatch/MTreeLoaders.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The folder is created on the first call and its path reused afterwards, so the Python and R
// scripts and the C++ code find each other's files.
fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "orva_bench_wizard";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Reading the FASTA file and building the alignment stay outside the clock; only the write is
// timed and printed in milliseconds. The nexus writer needs molecule_type on the records, which
// FASTA does not supply.
constexpr const char* kBiopythonNexus = R"(
import sys, time
from Bio import SeqIO, AlignIO
from Bio.Align import MultipleSeqAlignment
records = list(SeqIO.parse(sys.argv[1], "fasta"))
for r in records:
    r.annotations["molecule_type"] = "DNA"
aln = MultipleSeqAlignment(records)
t = time.perf_counter()
AlignIO.write(aln, sys.argv[2], "nexus")
print((time.perf_counter() - t) * 1000)
)";

void BM_NexusCopy_1000x100000(benchmark::State& state) {
  constexpr int kTaxa = 1000, kSites = 100000;
  std::mt19937_64 rng(89);
  TSeqDataBuilder builder(kTaxa, kSites, true);
  std::string root(kSites, 'A');
  for (char& c : root) c = "ACGT"[rng() % 4];
  const fs::path fasta = Dir() / "aln.fas";
  {
    std::ofstream f(fasta);
    for (int i = 0; i < kTaxa; ++i) {
      std::string s = root;
      // Makes 5,000 draws per taxon. Positions can repeat and a draw can return the base already
      // there, so fewer than 5% of the sites really differ from root.
      for (int k = 0; k < kSites / 20; ++k) s[rng() % kSites] = "ACGT-"[rng() % 5];
      const std::string name = "taxon_" + std::to_string(i);
      f << '>' << name << '\n' << s << '\n';
      // The string is moved away here, so its FASTA line has to be written first.
      builder.AddTaxon(name, std::move(s));
    }
  }
  std::unique_ptr<TD_InputSeqData> data = builder.Finish(true, true);
  const std::string out = (Dir() / "aln.nex").string();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) WriteIQTreeNexusCopy(*data, out);
  const double mine = MeanIterationMs(state, start);
  const double peer = PythonPeerMs(Dir(), kBiopythonNexus, fasta.string() + " " + (Dir() / "bio.nex").string());
  state.counters["orva_ms"] = mine;
  state.counters["biopython_ms"] = peer;
  // Above 1 means Orva is faster: 1,500 ms against 500 ms gives 3.
  state.counters["biopython_over_orva"] = mine > 0 ? peer / mine : 0;
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(Dir() / "bio.nex", ec);
}
// The fixed count keeps the library from calling the function again with growing counts, which
// would repeat the costly setup and the peer run.
BENCHMARK(BM_NexusCopy_1000x100000)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr const char* kApeMake = R"(
suppressMessages(library(ape))
set.seed(89)
t <- rtree(100000)
t$edge.length <- round(t$edge.length, 6) + 1e-6
write.tree(t, file.path(commandArgs(TRUE)[1], "big.nwk"))
writeLines(t$tip.label[-c(3, 5000, 20000, 50000, 99999)], file.path(commandArgs(TRUE)[1], "kept.txt"))

)";
// Reading the kept names comes before the clock starts; parsing the tree, finding the labels to
// drop and pruning them are timed.
constexpr const char* kApeDrop = R"(
suppressMessages(library(ape))
d <- commandArgs(TRUE)[1]
kept <- readLines(file.path(d, "kept.txt"))
t0 <- proc.time()[["elapsed"]]
t <- read.tree(file.path(d, "big.nwk"))
p <- drop.tip(t, setdiff(t$tip.label, kept))
cat((proc.time()[["elapsed"]] - t0) * 1000, "\n")
)";

void BM_TreeLoad_100000Taxa_Pruned(benchmark::State& state) {
  // Run only for the files it writes, big.nwk and kept.txt; the returned time is ignored. It must
  // come before both the reading of kept.txt and the timed loop.
  RPeerMs(Dir(), kApeMake, Dir().string());
  std::vector<std::string> kept;
  {
    std::ifstream in(Dir() / "kept.txt");
    for (std::string line; std::getline(in, line);) kept.push_back(line);
  }
  const std::string file = (Dir() / "big.nwk").string();
  int taxa = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A fresh info and loader for each pass keep one load's trees out of the next; copying the
    // kept names is part of the measured time.
    TAnalysisInfo info;
    info.InitialUsrOperation = dtdoRelTimeML;
    info.MyTaxaNames = kept;
    TGuiTreeLoader loader;
    if (!loader.LoadTreeFile(info, file)) state.SkipWithError(loader.GetMessageLog().c_str());
    taxa = info.MyOriTreeList ? info.MyOriTreeList->NoOfOTUs() : 0;
  }
  const double mine = MeanIterationMs(state, start);
  const double peer = RPeerMs(Dir(), kApeDrop, Dir().string());
  // Shows whether the pruning took place: 100,000 taxa less five should read 99,995, and 0 means
  // no tree list was produced.
  state.counters["taxa_kept"] = taxa;
  state.counters["orva_ms"] = mine;
  state.counters["ape_ms"] = peer;
  state.counters["ape_over_orva"] = mine > 0 ? peer / mine : 0;
}
BENCHMARK(BM_TreeLoad_100000Taxa_Pruned)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
