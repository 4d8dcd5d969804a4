// The result texts: the caption of the tree and distance templates (goal under 5 ms each, since
// captions are made again on every tab and site change), the NEXUS text of a 100,000-taxon
// timetree beside DendroPy writing the same tree as NEXUS (goal no slower), and the parsimony
// ancestral-state export of 500 taxa x 10,000 sites to text and XLSX beside python3-xlsxwriter
// writing the same cells (goal no slower, peak memory under twice the state table). The peers'
// times are measured inside Python and printed as ratios.
#include <benchmark/benchmark.h>

#include "bench/BenchPeerTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/TimetreeBenchTrees.h"
#include "core/MSystemInfo.h"
#include "dispatch/MAncStatesExport.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MNexusWriter.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MRelTimeTreeNode.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The lambda runs once, on the first call, so the folder exists and XDG_CONFIG_HOME is set before
// any caller gets the path; later calls return the same path. Code that depends on the private
// configuration folder must therefore come after a first call.
fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "orva_bench_results";
    fs::create_directories(d);
    // the private folder of this run: templates and citations come from the built-in copies
    setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    return d;
  }();
  return dir;
}

// Each script prints its own elapsed milliseconds, so Python's start-up and imports stay out of
// the figure. The single args string supplies sys.argv: "999 10000 path" fills entries 1 to 3.
double PythonMs(const std::string& script, const std::string& args) { return PythonPeerMs(Dir(), script, args); }
// Callers take start just before the loop and call this right after it, before any file writing or
// peer run that would lengthen the measured span.
double MeanMs(benchmark::State& state, std::chrono::steady_clock::time_point start) { return MeanIterationMs(state, start); }

// ---- captions ----

void Caption(benchmark::State& state, const char* templateName) {
  // Called only for its side effect: the configuration folder must be set before the template is
  // looked up.
  Dir();
  TAnalysisInfo info;
  info.DataFilename = "woodmouse.fas";
  info.NoOfSeqs = 15;
  info.NoOfSites = 965;
  info.BootReps = 500;
  info.SubsetOptions = dsoPairwiseDeletion;
  // Both packs are made whichever template runs, because the loop dereferences both.
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyTreePack = std::make_unique<TTreePack>();
  TLegendGenerator g;
  // Loading happens once, outside the timed loop, so the result is the cost of filling a loaded
  // template.
  if (!g.LoadTemplateFromFile(templateName)) {
    state.SkipWithError("the template did not load");
    return;
  }
  std::string html;
  for (auto _ : state) {
    // Every pass repeats the whole sequence of reset, objects and named value, as for a caption
    // made afresh.
    g.ResetConditions("TAnalysisInfo");
    g.AssignObjectData(info);
    g.AssignObjectData(*info.MyDistPack);
    g.AssignObjectData(*info.MyTreePack);
    g.AssignNamedValue("DisplayingDivTimes", "True");
    if (!g.GenerateLegend(html)) state.SkipWithError("no caption");
    benchmark::DoNotOptimize(html.data());
  }
}
void BM_TreeCaption(benchmark::State& state) { Caption(state, "test_tree_caption.htm"); }
void BM_DistanceCaption(benchmark::State& state) { Caption(state, "test_distance_caption.htm"); }
BENCHMARK(BM_TreeCaption)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceCaption)->Unit(benchmark::kMillisecond);

// ---- NEXUS ----

// A random rooted timetree of N taxa: clades joined at random, heights rising to the root.
struct TTimetree {
  // Own keeps the nodes alive; Nodes and the links des1, des2 and anc only borrow them. Growing
  // the vector moves the unique_ptrs, not the nodes, so the raw pointers stay valid.
  std::vector<std::unique_ptr<TRelTimeTreeNode>> Own;
  TRelTimeTreeNodeArray Nodes;
  std::vector<std::string> Names;
  // Tips take indices 0 to n-1 and joined clades n to 2n-2 in order of creation, so a parent's
  // index is above its children's and the root is last. With n = 3 the tips are 0 to 2, the inner
  // node 3 and the root 4.
  explicit TTimetree(int n) {
    std::mt19937_64 rng(17);
    for (int i = 0; i < 2 * n - 1; ++i) {
      Own.push_back(std::make_unique<TRelTimeTreeNode>(i));
      Nodes.push_back(Own.back().get());
    }
    // Holds the clades that have no ancestor yet. Each join takes out two and puts back one, so
    // n-1 joins leave the root alone.
    std::vector<int> open(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      open[static_cast<std::size_t>(i)] = i;
      Names.push_back("taxon_" + std::to_string(i + 1));
      Nodes[static_cast<std::size_t>(i)]->SetRate(1.0);
      Nodes[static_cast<std::size_t>(i)]->SetBlen(0.01 * (i % 7 + 1));
    }
    for (int next = n; next < 2 * n - 1; ++next) {
      std::uniform_int_distribution<std::size_t> pick(0, open.size() - 1);
      const std::size_t a = pick(rng);
      // Swapping the pick to the end and popping it removes it in constant time; the order of the
      // open clades does not matter.
      std::swap(open[a], open.back());
      const int x = open.back();
      open.pop_back();
      // The range is drawn anew because the list is now one shorter. The first child is already
      // gone, so both children cannot be the same clade.
      std::uniform_int_distribution<std::size_t> pick2(0, open.size() - 1);
      const std::size_t b = pick2(rng);
      TRelTimeTreeNode* p = Nodes[static_cast<std::size_t>(next)];
      p->des1 = Nodes[static_cast<std::size_t>(x)];
      p->des2 = Nodes[static_cast<std::size_t>(open[b])];
      p->des1->anc = p->des2->anc = p;
      // The parent lies 0.001 to 0.005 above its taller child, so heights strictly rise towards
      // the root: next = 7 adds 0.003.
      p->SetHeight(std::max(p->des1->height(), p->des2->height()) + 0.001 * (1 + next % 5));
      p->SetRate(1.0 + 0.001 * (next % 11));
      p->SetBlen(0.02);
      p->SetVh(0.0001);
      p->SetDataCoverage((next % 100) / 100.0);
      // The new clade takes its second child's slot and becomes available for later joins.
      open[b] = next;
    }
  }
};

void BM_Nexus100000(benchmark::State& state) {
  TTimetree t(100000);
  TNexusTimetreeWriter w;
  // The last node is the root, since the final join made it.
  w.SetDivTimeData(t.Names, t.Nodes.back(), t.Nodes, 100000, 25.0);
  // The three values keep the order second < first < third for a positive height: 0.01 gives 0.25,
  // 0.20 and 0.30.
  w.SetNodeValueCallbacks([&t](int i) { return 25.0 * t.Nodes[static_cast<std::size_t>(i)]->height(); },
                          [&t](int i) { return 20.0 * t.Nodes[static_cast<std::size_t>(i)]->height(); },
                          [&t](int i) { return 30.0 * t.Nodes[static_cast<std::size_t>(i)]->height(); });
  w.SetExportDataCoverage(true);
  w.SetExportRelTimeStdErr(true);
  // Declared outside the loop because the last pass's text becomes the peer's input.
  std::vector<std::string> lines;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    lines = w.BuildNexusStrings();
    benchmark::DoNotOptimize(lines.data());
  }
  const double mine = MeanMs(state, start);
  const fs::path nex = Dir() / "tree100000.nex";
  {
    // The inner scope closes the stream, so the file is complete before Python opens it.
    std::ofstream f(nex);
    for (const std::string& l : lines) f << l << '\n';
  }
  // Parsing comes before the clock starts; only as_string is timed, to match BuildNexusStrings.
  const double peer = PythonMs(R"(import sys, time
import dendropy
t = dendropy.Tree.get(path=sys.argv[1], schema="nexus", extract_comment_metadata=True, rooting="force-rooted")
start = time.perf_counter()
t.as_string(schema="nexus")
print((time.perf_counter() - start) * 1000)
)", nex.string());
  state.counters["dendropy_ms"] = peer;
  // Above 1 means this writer is faster: 900 ms against 300 ms gives 3.
  state.counters["dendropy_ratio"] = mine > 0 ? peer / mine : 0;
}
BENCHMARK(BM_Nexus100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- ancestral states ----

struct TAncData {
  TTreeData Tree = MakeTree(500, false, 23);
  // Indexed by taxon, then site; each state is a single bit, 1, 2, 4 or 8.
  std::vector<std::vector<std::uint32_t>> Seqs;
  TAncData() {
    std::mt19937_64 rng(5);
    Seqs.assign(500, std::vector<std::uint32_t>(10000));
    // related sequences: each site mutates from a common state in a few taxa
    for (int s = 0; s < 10000; ++s) {
      const std::uint32_t base = 1u << (rng() % 4);
      // One draw in ten picks a new state, which equals the common one a quarter of the time, so
      // about 7.5 % of the cells differ.
      for (int i = 0; i < 500; ++i) Seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] =
          rng() % 10 == 0 ? 1u << (rng() % 4) : base;
    }
  }
};

// The random table is built before the clock starts. Constant-memory mode flushes each row when a
// later one begins, so cells must be written in row order. Sites come in blocks of 60: 10,000
// sites make 167 blocks, the last with 40.
const char* kXlsxWriterPeer = R"(import sys, time, random
import xlsxwriter
nodes, sites = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
states = ["A", "T", "C", "G", "AG", "CT"]
table = [[random.choice(states) for _ in range(sites)] for _ in range(nodes)]
start = time.perf_counter()
wb = xlsxwriter.Workbook(sys.argv[3], {"constant_memory": True})
ws = wb.add_worksheet("Ancestral States")
bold = wb.add_format({"bold": True, "align": "center"})
head = wb.add_format({"bg_color": "#99FFFF", "top": 2, "bottom": 2, "align": "center"})
mid = wb.add_format({"align": "center"})
row = 0
ws.merge_range(0, 0, 0, min(sites, 60) - 1, "Inferred Ancestral States", bold)
ws.merge_range(1, 4, 1, 4 + min(sites, 60) - 1, "Site No.", mid)
row = 2
for s in range(0, sites, 60):
    count = min(60, sites - s)
    for c, h in enumerate(["Index", "Label", "Des 1", "Des 2"]):
        ws.write_string(row, c, h, head)
    for k in range(count):
        ws.write_number(row, 4 + k, s + k + 1, head)
    row += 1
    for n in range(nodes):
        ws.write_number(row, 0, n + 1)
        ws.write_string(row, 1, "taxon_%d" % n)
        ws.write_number(row, 2, n)
        ws.write_number(row, 3, n + 1)
        for k in range(count):
            ws.write_string(row, 4 + k, table[n][s + k], mid)
        row += 1
    row += 1
wb.close()
print((time.perf_counter() - start) * 1000)
)";

void AncExport(benchmark::State& state, bool xlsx) {
  // Static, so both export benchmarks share one data set and the engine's pointer to Seqs stays
  // valid.
  static TAncData data;
  TComputeParsimInfo engine;
  engine.SetIsNucData(true);
  engine.NoOfSites = 10000;
  engine.SetSeqs(&data.Seqs);
  engine.SetTreeData(data.Tree);
  // A rooted binary tree of 500 tips has 2 * 500 - 1 nodes.
  const int nodes = 999;
  TAncStatesExportHeader header(nodes);
  for (int i = 0; i < nodes; ++i) {
    header.Items(i).SetNodeIndex(i + 1);
    if (i < 500) header.Items(i).SetNodeLabel("taxon " + std::to_string(i));
    else header.Items(i).SetDes1(std::to_string(i)), header.Items(i).SetDes2(std::to_string(i + 1));
  }
  const fs::path out = Dir() / (xlsx ? "anc.xlsx" : "anc.txt");
  // Taken after the set-up, so the input data are not counted. A peak never falls, so growth shows
  // only beyond what the process had already reached, earlier benchmarks included.
  const double before = GetPeakWorkingSetMB();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A new exporter per pass, so its construction is part of the time.
    TParsimonyAncestralStatesExporter x(engine, header, 500, nodes);
    x.DataFileName = "bench.fas";
    if (!x.Export(xlsx ? 9 : 3, out.string())) state.SkipWithError("no file");
  }
  const double mine = MeanMs(state, start);
  // Four bytes per state: 999 * 10,000 * 4 bytes is about 38.1 MB, the yardstick for the peak
  // growth.
  state.counters["state_table_MB"] = nodes * 10000.0 * 4 / 1024 / 1024;
  state.counters["peak_growth_MB"] = GetPeakWorkingSetMB() - before;
  if (xlsx) {
    // The node and site counts must match those given to the engine above, or the ratio compares
    // tables of different size.
    const double peer = PythonMs(kXlsxWriterPeer, "999 10000 " + (Dir() / "peer.xlsx").string());
    state.counters["xlsxwriter_ms"] = peer;
    state.counters["xlsxwriter_ratio"] = mine > 0 ? peer / mine : 0;
  }
}
void BM_AncStatesText(benchmark::State& state) { AncExport(state, false); }
void BM_AncStatesXlsx(benchmark::State& state) { AncExport(state, true); }
// Fixed counts replace the library's own choice of iterations, which keeps these long exports
// short.
BENCHMARK(BM_AncStatesText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AncStatesXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
