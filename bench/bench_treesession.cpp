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
#include "bench/BenchMemory.h"
#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "dispatch/MTreeSessionFile.h"
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>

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


// ---- the explorer's session container ----
// Save and open of the whole container with plain boxes: a 5,000-taxon NJ bootstrap session (the
// original tree, the bootstrap box, the distance matrix of 12.5 million doubles) and a 10,000-taxon
// tree without a matrix. Goal: save plus open under 2 s for the first; peak memory of an open within
// 1.5 x the matrix's bytes in the file plus the boxes' records.
class TBenchSessionBoxes : public orva::ITreeSessionBoxes {
 public:
  void WriteBox(std::int32_t box, orva::TBinaryWriter& w) override { Boxes[box].WriteToFile(w); }
  int ReadBox(std::int32_t box, orva::TBinaryReader& r, std::int32_t version) override {
    if (!Boxes[box].ReadFromFile(r, version)) throw orva::EOrvaError("corrupt session file");
    return Boxes[box].NoOfOTUs();
  }
  TTreeBox Boxes[3];
};

struct TContainerCase {
  std::unique_ptr<TBenchSessionBoxes> Boxes;
  orva::TTreeSessionContents Contents;
  std::string Bytes;
  double MatrixMB = 0, BoxesMB = 0, OpenPeakMB = 0;
};

TContainerCase& ContainerCase(int which) {
  static std::map<int, TContainerCase> cases;
  auto it = cases.find(which);
  if (it != cases.end()) return it->second;
  orva::EnsureBenchApplication();
  const int taxa = which == 0 ? 5000 : 10000;
  TContainerCase& c = cases[which];
  c.Boxes = std::make_unique<TBenchSessionBoxes>();
  c.Boxes->Boxes[0].SetTreeList(orva::MakeList(taxa, false, 1, 801u + static_cast<unsigned>(which)), false);
  c.Contents.Markers.resize(static_cast<std::size_t>(taxa));
  if (which == 0) {
    c.Boxes->Boxes[1].SetTreeList(orva::MakeList(taxa, false, 1, 901u), false);
    c.Contents.HasBootTree = true;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> d(0.01, 0.5);
    auto m = std::make_shared<orva::PDistanceMatrix>(orva::CreateSquareMatrix(taxa));
    for (int i = 1; i < taxa; ++i)
      for (int j = 0; j < i; ++j) (*m)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = (*m)[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = d(rng);
    c.Contents.Matrix = m;
    c.MatrixMB = 8.0 * taxa * (taxa - 1) / 2 / 1048576.0;
  }
  std::ostringstream out;
  orva::TBinaryWriter w(out);
  orva::WriteTreeSession(w, c.Contents, *c.Boxes);
  c.Bytes = out.str();
  c.BoxesMB = static_cast<double>(c.Bytes.size()) / 1048576.0 - c.MatrixMB;
  // The open as the window does it: from the file.
  const std::string file = (std::filesystem::temp_directory_path() / ("bench_treesession_peak_" + std::to_string(::getpid()) + ".qtsx")).string();
  orva::WriteFileAtomically(file, c.Bytes);
  c.OpenPeakMB = orva::PeakExtraMB([&file] {
    std::ifstream in(file, std::ios::binary);
    orva::TBinaryReader r(in);
    TBenchSessionBoxes boxes;
    orva::TTreeSessionContents read;
    orva::ReadTreeSession(r, read, boxes);
  });
  std::filesystem::remove(file);
  return c;
}

void BM_ContainerSaveAndOpen(benchmark::State& state) {
  TContainerCase& c = ContainerCase(static_cast<int>(state.range(0)));
  const std::string file = (std::filesystem::temp_directory_path() / ("bench_treesession_" + std::to_string(::getpid()) + ".qtsx")).string();
  for (auto _ : state) {
    {
      std::ostringstream out;
      orva::TBinaryWriter w(out);
      orva::WriteTreeSession(w, c.Contents, *c.Boxes);
      orva::WriteFileAtomically(file, out.view());
    }
    std::ifstream in(file, std::ios::binary);
    orva::TBinaryReader r(in);
    TBenchSessionBoxes boxes;
    orva::TTreeSessionContents read;
    if (orva::ReadTreeSession(r, read, boxes) != orva::TTreeSessionRead::Read) {
      state.SkipWithError("the session was not read");
      break;
    }
    benchmark::DoNotOptimize(read.Matrix.get());
  }
  std::filesystem::remove(file);
  state.counters["file_MB"] = static_cast<double>(c.Bytes.size()) / 1048576.0;
  state.counters["open_peak_MB"] = c.OpenPeakMB;
  state.counters["peak_over_matrix_and_boxes"] = c.OpenPeakMB / (c.MatrixMB + c.BoxesMB);
}
BENCHMARK(BM_ContainerSaveAndOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The benchmarks, then the exit steps: the application goes before static destruction.
int main(int argc, char** argv) { return orva::RunBenchmarksThen(argc, argv, nullptr); }
