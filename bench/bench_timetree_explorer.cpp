// Timetrees computed from the tree explorer on a 5,000-taxon branch-length tree, relative and
// calibrated (two ingroup constraints), beside `orva_run timetree blens` on the same files in the
// same run. Each side is a whole process doing only that work, timed and measured (peak memory)
// by /usr/bin/time: the explorer side opens the window on the tree's result, runs the timetree
// with the wizard's answers scripted, and paints the timetree once. Goal: the explorer adds at
// most 10% to the runner's wall time and 50% to its peak memory; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "bench/BenchMemory.h"
#include "bench/BenchSpawn.h"
#include "bench/BenchTreeLists.h"
#include "dispatch/MNexusWriter.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/TNode.h"
#include "ui/timetree/TCalibrationDlg.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {
namespace {

constexpr int kTaxa = 5000;

// The wizard's answers given at once: Finished right after the start, or after the calibration
// step when a calibration file is given.
class TScriptedWizard : public IExplorerTimetreeWizard {
 public:
  void Start(TAnalysisInfo&, std::unique_ptr<TTreeList> list, TExplorerTimetreeCallbacks callbacks) override {
    FList = std::move(list);
    Callbacks = std::move(callbacks);
  }
  const TTreeList* TreeList() const override { return FList.get(); }
  void ShowStep(int) override {}
  void HideWindow() override {}
  TExplorerTimetreeCallbacks Callbacks;

 private:
  std::unique_ptr<TTreeList> FList;
};

std::string Folder() {
  const auto dir = std::filesystem::temp_directory_path() / ("orva_bench_timetree_explorer_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The tree (ingroup t1.., outgroup OUT) and a calibration file with a minimum on one side of the
// ingroup's root and a maximum on the other.
void WriteInputs(const std::string& folder, std::string& treeFile, std::string& calFile) {
  treeFile = folder + "/tree.nwk";
  calFile = folder + "/calibrations.txt";
  auto list = MakeList(kTaxa - 1, false, 1, 17);
  std::string ingroup = list->OutputNewickTree(0, true, false, 0);
  while (!ingroup.empty() && (ingroup.back() == ';' || ingroup.back() == '\n')) ingroup.pop_back();
  std::ofstream(treeFile) << "(" << ingroup << ":0.3,OUT:0.4);\n";
  TTreeList read;
  read.ImportFromNewickFile(treeFile, nullptr);
  const TTreeData& t = *read.Items(0);
  const int n = t.NoOfOTUs();
  const int out = read.IndexOfOtuName("OUT");
  // The ingroup root: the root's child that is not the outgroup leaf.
  const auto& root = t.NodeArray()[static_cast<std::size_t>(n - 2)];
  const int ing = root.des1 == out ? root.des2 : root.des1;
  auto leafOf = [&](int v, bool first) {
    while (v >= n) v = first ? t.NodeArray()[static_cast<std::size_t>(v - n)].des1 : t.NodeArray()[static_cast<std::size_t>(v - n)].des2;
    return read.OTUName(v);
  };
  const auto& ingNode = t.NodeArray()[static_cast<std::size_t>(ing - n)];
  std::ofstream(calFile) << "!MRCA='left' TaxonA=" << leafOf(ingNode.des1, true) << " TaxonB=" << leafOf(ingNode.des1, false)
                         << " MinTime=20\n!MRCA='right' TaxonA=" << leafOf(ingNode.des2, true)
                         << " TaxonB=" << leafOf(ingNode.des2, false) << " MaxTime=60\n";
}

// The explorer side, as its own process: 0 when the timetree was computed and painted.
int ExplorerOnly(const std::string& treeFile, const std::string& calFile) {
  // ORVA_BENCH_STEPS set: the seconds of each step and the peak memory so far on standard error.
  const bool steps = std::getenv("ORVA_BENCH_STEPS") != nullptr;
  auto t0 = std::chrono::steady_clock::now();
  auto step = [&](const char* what) {
    if (!steps) return;
    const auto t = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%s\t%.3f\t%.1f MB\n", what, std::chrono::duration<double>(t - t0).count(),
                 static_cast<double>(StatusKB("VmHWM:")) / 1024.0);
    t0 = t;
  };
  EnsureBenchApplication();
  step("application");
  InstallTimeTreeValidator();
  InstallNexusTimetreeWriter();
  TScriptedWizard* wizard = nullptr;
  SetExplorerTimetreeWizardMaker([&](TTreeViewForm&) {
    auto w = std::make_unique<TScriptedWizard>();
    wizard = w.get();
    return w;
  });
  auto list = std::make_unique<TTreeList>();
  if (!list->ImportFromNewickFile(treeFile, nullptr)) return 2;
  list->SetOutgroupMembers({"OUT"});
  auto info = std::make_unique<TAnalysisInfo>();
  info->InitialUsrOperation = dtdoNJTree;
  info->NoOfSeqs = list->NoOfOTUs();
  info->MyTaxaNames = list->OTUNames;
  info->MyOriTreeList = std::move(list);
  step("tree read");
  TTreeViewForm w;
  step("window made");
  w.ShowAnalysisResult(std::move(info));
  step("result shown");
  w.ActionReltimeExecute();
  step("wizard started");
  if (!wizard) return 3;
  if (!calFile.empty()) {
    wizard->Callbacks.SpecifyCalibrations();
    TCalibrations set;
    TCalibrationReader reader(w.OriTree()->NoOfOTUs());
    TCalibrationList parsed;
    if (!reader.ReadCalibrations(calFile, parsed) || parsed.size() != 2) return 4;
    for (auto& c : parsed) {
      w.OriTree()->FinalizeCalibration(*c);
      set.Add(std::move(c));
    }
    w.CalibrationsAccepted(set);
  }
  step("calibrations");
  wizard->Callbacks.Finished();
  step("timetree computed");
  if (!w.TimeTree()->TreeList()) return 5;
  w.grab();
  step("painted");
  w.MarkClosing();
  return 0;
}

std::string gTree, gCal;
std::map<std::string, TMeasuredRun> gRuns;

void Measure(benchmark::State& state, const std::string& key, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const TMeasuredRun r = SpawnMeasured(args, gTree + "." + key + ".mem", "/dev/null");
    if (r.Seconds < 0) {
      state.SkipWithError((key + " failed").c_str());
      break;
    }
    gRuns[key] = r;
    state.SetIterationTime(r.Seconds);
  }
  state.counters["peak_MB"] = static_cast<double>(gRuns[key].MaxRssKB) / 1024.0;
}

std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
std::string Runner() { return (std::filesystem::path(Self()).parent_path() / "orva_run").string(); }

void BM_ExplorerRelative(benchmark::State& s) { Measure(s, "explorer_relative", {Self(), "--explorer-only", gTree}); }
void BM_RunnerRelative(benchmark::State& s) {
  Measure(s, "runner_relative", {Runner(), "timetree", "blens", gTree, "--outgroup", "OUT"});
}
void BM_ExplorerCalibrated(benchmark::State& s) {
  Measure(s, "explorer_calibrated", {Self(), "--explorer-only", gTree, gCal});
}
void BM_RunnerCalibrated(benchmark::State& s) {
  Measure(s, "runner_calibrated", {Runner(), "timetree", "blens", gTree, "--outgroup", "OUT", "--calibrations", gCal});
}
BENCHMARK(BM_RunnerRelative)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ExplorerRelative)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RunnerCalibrated)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ExplorerCalibrated)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void Report() {
  for (const char* kind : {"relative", "calibrated"}) {
    const TMeasuredRun& e = gRuns[std::string("explorer_") + kind];
    const TMeasuredRun& r = gRuns[std::string("runner_") + kind];
    if (e.Seconds <= 0 || r.Seconds <= 0 || r.MaxRssKB <= 0) continue;
    std::printf("%s timetree of %d taxa: explorer %.2f s, %.1f MB peak; orva_run timetree blens %.2f s, %.1f MB "
                "(time ratio %.2f, memory ratio %.2f)\n",
                kind, kTaxa, e.Seconds, e.MaxRssKB / 1024.0, r.Seconds, r.MaxRssKB / 1024.0, e.Seconds / r.Seconds,
                static_cast<double>(e.MaxRssKB) / static_cast<double>(r.MaxRssKB));
  }
}

}  // namespace
}  // namespace orva

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--explorer-only") {
    // A measured process: done once the timetree is painted (the web engine's teardown at exit is
    // no part of the work).
    const int rc = orva::ExplorerOnly(argv[2], argc >= 4 ? argv[3] : std::string());
    std::fflush(nullptr);
    ::_exit(rc);
  }
  orva::WriteInputs(orva::Folder(), orva::gTree, orva::gCal);
  return orva::RunBenchmarksThen(argc, argv, orva::Report);
}
