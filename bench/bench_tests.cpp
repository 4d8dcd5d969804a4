// The statistical tests and their tables: Tajima's D on 5,000 x 100,000 sites (goal under 2 s) and
// on 500 x 10,000 beside DendroPy's tajimas_d on the same sequences (goal at least 50 times
// faster), and the position-by-position rate workbook of 100,000 sites and 4 categories beside
// python3-xlsxwriter writing the same cells (goal under 3 s and at most 1.5 times xlsxwriter's
// time). The peers' times are measured inside Python and printed as ratios.
#include <benchmark/benchmark.h>

#include "bench/BenchPeerTime.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MResultPages.h"
#include "dispatch/MTajimaNeutralityTestThread.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "orva_bench_tests";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

double PythonMs(const std::string& script, const std::string& args) { return PythonPeerMs(Dir(), script, args); }
double MeanMs(benchmark::State& state, std::chrono::steady_clock::time_point start) { return MeanIterationMs(state, start); }

// N related sequences of L sites (codes A 0, T 1, C 2, G 3): a random ancestor, each site changed
// in a few of them, now and then a gap (4).
std::vector<std::string> Population(int n, int L) {
  std::mt19937_64 rng(11);
  std::string root(static_cast<std::size_t>(L), 0);
  for (char& c : root) c = static_cast<char>(rng() % 4);
  std::vector<std::string> seqs(static_cast<std::size_t>(n), root);
  for (std::string& s : seqs)
    for (int k = 0; k < L / 50; ++k) s[rng() % static_cast<std::size_t>(L)] = static_cast<char>(rng() % 5);
  return seqs;
}

void BM_TajimaD_5000x100000(benchmark::State& state) {
  const std::vector<std::string> seqs = Population(5000, 100000);
  TTajimaNeutralityStats st;
  for (auto _ : state) {
    ComputeTajimaNeutrality(seqs, 100000, 4, st);
    benchmark::ClobberMemory();
  }
  state.counters["D"] = st.D;
  state.counters["S"] = static_cast<double>(st.S);
  state.counters["SE"] = st.SE;
}
BENCHMARK(BM_TajimaD_5000x100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TajimaD_500x10000(benchmark::State& state) {
  // DendroPy's data have no gaps: the peer reads the same sequences.
  std::vector<std::string> seqs = Population(500, 10000);
  for (std::string& s : seqs)
    for (char& c : s) c = c == 4 ? 0 : c;
  TTajimaNeutralityStats st;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ComputeTajimaNeutrality(seqs, 10000, 4, st);
    // DoNotOptimize on a double member lets this compiler clobber it (its "+m,r" constraint).
    benchmark::ClobberMemory();
  }
  const double mine = MeanMs(state, start);
  const fs::path fasta = Dir() / "pop500.fas";
  {
    std::ofstream f(fasta);
    for (std::size_t i = 0; i < seqs.size(); ++i) {
      f << ">s" << i << '\n';
      for (char c : seqs[i]) f << "ATCG"[static_cast<int>(c)];
      f << '\n';
    }
  }
  const double peer = PythonMs(R"(import sys, time
import dendropy
from dendropy.calculate import popgenstat
m = dendropy.DnaCharacterMatrix.get(path=sys.argv[1], schema="fasta")
start = time.perf_counter()
d = popgenstat.tajimas_d(m)
print((time.perf_counter() - start) * 1000)
)", fasta.string());
  state.counters["D"] = st.D;
  state.counters["dendropy_ms"] = peer;
  state.counters["dendropy_ratio"] = mine > 0 ? peer / mine : 0;
}
BENCHMARK(BM_TajimaD_500x10000)->Unit(benchmark::kMillisecond)->Iterations(5);

const char* kXlsxWriterPeer = R"(import sys, time, random
import xlsxwriter
sites, k = int(sys.argv[1]), int(sys.argv[2])
random.seed(1)
probs = [[random.random() for _ in range(k)] for _ in range(sites)]
start = time.perf_counter()
wb = xlsxwriter.Workbook(sys.argv[3])
ws = wb.add_worksheet("Data")
bold = wb.add_format({"bold": True})
framed = wb.add_format({"border": 2})
ws.merge_range(0, 0, 0, 5, "Most Probable", wb.add_format({"bold": True, "border": 2, "align": "center"}))
ws.merge_range(1, 2, 1, 1 + k, "Gamma Categories", wb.add_format({"bold": True, "align": "center"}))
ws.write_string(2, 1, "#", bold)
for c in range(k):
    ws.write_number(2, 2 + c, c + 1, bold)
ws.write_string(3, 0, "Site No.", bold)
ws.write_string(3, 1, "Rel. Rate", bold)
for c in range(k):
    ws.write_number(3, 2 + c, 0.1 * (c + 1), bold)
for s in range(sites):
    p = probs[s]
    best = max(range(k), key=lambda c: p[c])
    ws.write_number(4 + s, 0, s + 1)
    ws.write_number(4 + s, 1, sum(p) / k)
    for c in range(k):
        ws.write_number(4 + s, 2 + c, p[c], framed if c == best else None)
wb.close()
print((time.perf_counter() - start) * 1000)
)";

void BM_SiteRatesWorkbook100000(benchmark::State& state) {
  const int sites = 100000, K = 4;
  TSiteRatesData d;
  d.CategoryRates = {0.1, 0.4, 1.0, 2.5};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  d.Probs.resize(static_cast<std::size_t>(sites) * (K + 1));
  for (double& p : d.Probs) p = u(rng);
  for (int s = 0; s < sites; ++s) {
    d.SiteNumbers.push_back(s + 1);
    d.RelRates.push_back(u(rng) * 2);
  }
  const fs::path out = Dir() / "rates.xlsx";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TExcelWrite w("Data");
    w.SetOutputEnabled(true);
    WriteSiteRatesSheet(d, w);
    if (!w.SaveFile(out.string(), ofXlsx, false)) state.SkipWithError("no file");
  }
  const double mine = MeanMs(state, start);
  const double peer = PythonMs(kXlsxWriterPeer, "100000 4 " + (Dir() / "peer.xlsx").string());
  state.counters["xlsxwriter_ms"] = peer;
  state.counters["xlsxwriter_ratio"] = mine > 0 ? peer / mine : 0;
}
BENCHMARK(BM_SiteRatesWorkbook100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
