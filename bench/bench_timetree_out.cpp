// What users read and keep of a timetree: data coverage of 1,000 taxa x 10,000 sites (goal at
// most 20 ms) and of IQ-TREE's example.phy beside the same computation in Python (Biopython
// reading, per-node site sets; its time measured inside Python, printed as a ratio); the node
// table (goal under 50 ms at 10,000 taxa), the workbook and the session round trip of timetrees
// of 1,000 and 10,000 taxa (goal linear).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/TimetreeBenchTrees.h"
#include "core/MBinaryStream.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "engines/timetree/MSiteCoverage.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// Each benchmark prepares its input before its loop, so the timed part holds just the call under
// study. The coverage benchmarks wrap a tree and its sequences in an analysis info object and run
// the coverage computer on tree 0. One of them then hands the same tree to a Python script through
// temporary files and compares the two times. The others share a small holder that computes a
// timetree once, and they repeatedly write its node table, build its workbook, or save it and load
// it back.
constexpr const char* kExample = "/usr/share/doc/iqtree/examples/example.phy";

// Sequences with runs of gaps and missing data in a third of the taxa.
std::vector<std::string> RandomSequences(int n, int sites, unsigned seed) {
  // The fixed seed gives the same sequences in each run, so timings can be compared.
  std::mt19937_64 rng(seed);
  std::vector<std::string> seqs(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(sites), 'A'));
  for (int i = 0; i < n; ++i) {
    std::string& s = seqs[static_cast<std::size_t>(i)];
    for (char& c : s) c = "ACGT"[rng() % 4];
    if (i % 3 != 0) continue;
    // Taxa 0, 3, 6 and so on get four runs of up to 500 sites, which may overlap. A run is cut at
    // the sequence end: with 10,000 sites, a start at 9,800 fills 9,800 to 9,999. Even positions
    // become '-' and odd ones '?'.
    for (int b = 0; b < 4; ++b) {
      const int start = static_cast<int>(rng() % static_cast<unsigned>(sites));
      for (int k = start; k < std::min(sites, start + 500); ++k) s[static_cast<std::size_t>(k)] = "-?"[k % 2];
    }
  }
  return seqs;
}

std::unique_ptr<TAnalysisInfo> CoverageInfo(const TTreeData& tree, std::vector<std::string> seqs) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->MyOriTreeList = std::make_unique<TTreeList>();
  info->MyOriTreeList->Add(tree.Clone());
  // The length is read before the move below empties seqs, and front() needs at least one
  // sequence.
  info->NoOfSites = static_cast<int>(seqs.front().size());
  info->MySeqStrings = std::move(seqs);
  return info;
}

void BM_Coverage1000x10000(benchmark::State& state) {
  const auto info = CoverageInfo(MakeTree(1000, false, 7), RandomSequences(1000, 10000, 8));
  TSiteCoverageComputer computer;
  for (auto _ : state) computer.ComputeSiteCoverage(*info, 0);
}
BENCHMARK(BM_Coverage1000x10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// example.phy on a balanced tree of its taxa in file order; Python computes the same coverage
// over the same tree (leaf sets per node, then the sites both sides have) and reports its time.
void BM_CoverageExamplePhy(benchmark::State& state) {
  std::ifstream in(kExample);
  int n = 0, sites = 0;
  if (!(in >> n >> sites)) {
    state.SkipWithError("example.phy not found");
    return;
  }
  std::vector<std::string> names(static_cast<std::size_t>(n)), seqs(static_cast<std::size_t>(n));
  // Each taxon is read as two whitespace-separated tokens, so the file must keep a whole sequence
  // on one line without blanks.
  for (int i = 0; i < n; ++i) in >> names[static_cast<std::size_t>(i)] >> seqs[static_cast<std::size_t>(i)];
  const TTreeData tree = MakeTree(n, false, 5);
  const auto info = CoverageInfo(tree, seqs);
  TSiteCoverageComputer computer;
  // The loop is also timed by hand, because the ratio below needs the mean time per iteration as a
  // number.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) computer.ComputeSiteCoverage(*info, 0);
  const double mineMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orva_bench_coverage";
  std::filesystem::create_directories(dir);
  std::ofstream nodes(dir / "nodes.txt");
  // Line k holds the children of internal node n + k, with leaves numbered 0 to n - 1. The script
  // fills its leaf sets in this order, so children must come before their parents.
  for (int k = 0; k < n - 1; ++k) nodes << tree.NodeArray()[static_cast<std::size_t>(k)].des1 << ' '
                                        << tree.NodeArray()[static_cast<std::size_t>(k)].des2 << '\n';
  // Closing flushes the node list to disk before Python opens it.
  nodes.close();
  // The script's clock starts after the imports and the alignment reading. A site counts for a
  // node when both children have a leaf with data there: 600 such sites of 1,000 give 0.6.
  const std::string script =
      "import time,sys\nfrom Bio import AlignIO\n"
      "a=AlignIO.read('" + std::string(kExample) + "','phylip-relaxed')\n"
      "t0=time.perf_counter()\nn=len(a);m=a.get_alignment_length()\n"
      "has=[[c not in '-?' for c in str(r.seq)] for r in a]\n"
      "kids=[tuple(map(int,l.split())) for l in open('" + (dir / "nodes.txt").string() + "')]\n"
      "below=[{i} for i in range(n)]+[None]*(n-1)\ncov=[]\n"
      "for k,(x,y) in enumerate(kids):\n"
      "  below[n+k]=below[x]|below[y]\n"
      "  cov.append(sum(1 for j in range(m) if any(has[i][j] for i in below[x]) and any(has[i][j] for i in below[y]))/m)\n"
      "print((time.perf_counter()-t0)*1000)\n";
  const std::filesystem::path py = dir / "coverage.py";
  std::ofstream(py) << script;
  FILE* pipe = popen(("/usr/bin/python3 " + py.string()).c_str(), "r");
  double pythonMs = 0;
  if (pipe != nullptr) {
    // If Python or Biopython is missing, no number arrives and the time stays 0, so both counters
    // show 0 while the C++ timing still stands.
    if (std::fscanf(pipe, "%lf", &pythonMs) != 1) pythonMs = 0;
    pclose(pipe);
  }
  // The folder can go only now, since pclose has waited for the script that reads from it.
  std::filesystem::remove_all(dir);
  state.counters["python_ms"] = pythonMs;
  // Both times are in milliseconds, so 500 against 0.5 gives 1,000; values above 1 mean Python was
  // slower.
  state.counters["python_ratio"] = mineMs > 0 ? pythonMs / mineMs : 0;
}
BENCHMARK(BM_CoverageExamplePhy)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct TTimetree {
  TReltimeComputer Computer;
  std::vector<std::string> Names;
  explicit TTimetree(int n) {
    const TTreeData tree = MakeTree(n, false, 42);
    for (int i = 0; i < n; ++i) Names.push_back("taxon_" + std::to_string(i));
    // This table only satisfies the call and is dropped; BM_NodeTable writes its own from the
    // finished computer.
    TNodeTable table;
    Computer.ComputeRelTimeBLensWithTable(tree, table, 20.0, nullptr, Names);
  }
};

void BM_NodeTable(benchmark::State& state) {
  TTimetree t(static_cast<int>(state.range(0)));
  TNodeTable table;
  for (auto _ : state) {
    t.Computer.WriteRelTimeNodeTable(table, t.Names, nullptr);
    benchmark::DoNotOptimize(table.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NodeTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Workbook(benchmark::State& state) {
  TTimetree t(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto book = t.Computer.ExportBuilder()->GetSpreadsheet();
    benchmark::DoNotOptimize(book.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Workbook)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through a file, as a session is kept.
void BM_SessionRoundTrip(benchmark::State& state) {
  TTimetree t(static_cast<int>(state.range(0)));
  TReltimeComputer back;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orva_bench_timetree.session";
  for (auto _ : state) {
    {
      // The inner block destroys the writer and closes the stream, so all buffered bytes are in
      // the file before it is opened for reading.
      std::ofstream out(file, std::ios::binary);
      TBinaryWriter w(out);
      t.Computer.WriteToFile(w);
    }
    std::ifstream in(file, std::ios::binary);
    TBinaryReader r(in);
    back.ReadFromFile(r);
    // The tree is handed over from the original computer as a separate step after the read, and
    // its cost is part of the timed round trip.
    back.SetTreeDataFromSession(*t.Computer.TreeData());
  }
  std::filesystem::remove(file);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SessionRoundTrip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
