// Tree sessions beside Newick text, on the same trees in the same run: the tree box's record
// written, and read with the rebuild of the tree shown, for 100 trees of 1,000 taxa and for one tree
// of 100,000 taxa; beside them the Newick import and export of the same trees. Goals: reading with
// the rebuild within 2 x the Newick import, writing within the Newick export.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <sstream>
#include <string>

#include "bench/BenchTreeLists.h"
#include "core/MBinaryStream.h"
#include "ui/treedraw/TTreeBox.h"

namespace {

using orva::TTreeBox;
using orva::TTreeList;

struct TSessionCase {
  std::string Record;
  std::string Newick;
};

// Arg 0: 100 trees of 1,000 taxa; arg 1: one tree of 100,000 taxa.
const TSessionCase& Case(int which) {
  static std::map<int, TSessionCase> cases;
  auto it = cases.find(which);
  if (it != cases.end()) return it->second;
  orva::EnsureBenchApplication();
  const int taxa = which == 0 ? 1000 : 100000, trees = which == 0 ? 100 : 1;
  auto list = orva::MakeList(taxa, false, trees, 74u + static_cast<unsigned>(which));
  TSessionCase c;
  orva::TNewickExportOptions options;
  for (const std::string& line : list->OutputAllNewickTrees(options, 0)) c.Newick += line + "\n";
  TTreeBox box;
  box.SetTreeList(std::move(list), false);
  std::ostringstream out;
  orva::TBinaryWriter w(out);
  box.WriteToFile(w);
  c.Record = out.str();
  return cases.emplace(which, std::move(c)).first->second;
}

std::unique_ptr<TTreeBox>& ShownBox(int which) {
  static std::map<int, std::unique_ptr<TTreeBox>> boxes;
  orva::EnsureBenchApplication();
  auto& box = boxes[which];
  if (!box) {
    box = std::make_unique<TTreeBox>();
    std::istringstream in(Case(which).Record);
    orva::TBinaryReader r(in);
    box->ReadFromFile(r, 1001);
  }
  return box;
}

void BM_SessionWrite(benchmark::State& state) {
  TTreeBox& box = *ShownBox(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    orva::TBinaryWriter w(out);
    box.WriteToFile(w);
    benchmark::DoNotOptimize(out.tellp());
  }
}
BENCHMARK(BM_SessionWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The page faults of a read are shown beside its time: fresh node records are most of its
// memory work.
void BM_SessionReadAndRebuild(benchmark::State& state) {
  const std::string& record = Case(static_cast<int>(state.range(0))).Record;
  TTreeBox box;
  const long faults = MinorFaults();
  for (auto _ : state) {
    std::istringstream in(record);
    orva::TBinaryReader r(in);
    box.ReadFromFile(r, 1001);
    benchmark::DoNotOptimize(box.Root());
  }
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SessionReadAndRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NewickImport(benchmark::State& state) {
  const std::string& text = Case(static_cast<int>(state.range(0))).Newick;
  for (auto _ : state) {
    TTreeList list;
    if (!list.ImportFromNewick(text, nullptr)) {
      state.SkipWithError("the trees were not read");
      return;
    }
    benchmark::DoNotOptimize(list.Items(0));
  }
}
BENCHMARK(BM_NewickImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NewickExport(benchmark::State& state) {
  TTreeBox& box = *ShownBox(static_cast<int>(state.range(0)));
  orva::TNewickExportOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(box.GetAllNewickTrees(options));
}
BENCHMARK(BM_NewickExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
