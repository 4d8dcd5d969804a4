// What the road from a request to a displayed result costs beside the engine call alone: NJ trees
// of 4 and 2,000 taxa (300 sites) through the dispatcher, the distance-tree command processor, the
// preferences, the run registry and the display, against the distances and the join computed
// directly on the same prepared data; RelTime on the branch lengths of a 2,000-taxon tree through
// its command processor against the relative-time computer alone; and on woodmouse (15 taxa, 965
// sites, phangorn's copy) the likelihood search and a likelihood RelTime run through the
// dispatcher against their threads run alone on the run state the road prepares. The goal is a
// road under 1 ms plus 1 %.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MActiveDataState.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "data/MSeqDataBuilder.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/IResultPages.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MAnalysisRouter.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MNJCore.h"
#include "engines/distance/MSeqDistBase.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"
#include "bench/BenchRandomTree.h"
#include "tree/MNewickWriter.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// Pages nobody reads: the benchmark times the road, not a window.
class TBenchPages final : public IResultPages {
 public:
  void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun>, std::unique_ptr<TCorrelationTest>) override {}
  void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun>, std::unique_ptr<TCorrelationTest>) override {}
  void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun>) override {}
  void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun>) override {}
  void ShowModelTestResult(std::unique_ptr<TAnalysisRun>) override {}
  void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun>) override {}
};

// The headless host: no explorer (the display frees the run), the rate-ratio box answered 20.
class TBenchHost final : public ICommandHost {
 public:
  std::string ActiveDataFileName() override { return "bench.fas"; }
  std::string ActiveDataTitle() override { return "bench"; }
  bool SelectOutgroupTaxa(TAnalysisInfo&) override { return false; }
  bool InputQuery(const std::string&, const std::string&, std::string& Value) override {
    Value = "20";
    return true;
  }
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override { return nullptr; }
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer>) override {}
  IResultPages& ResultPages() override { return FPages; }

 private:
  TBenchPages FPages;
};

// Messages would stop a benchmark: every one is counted as a failure.
class TBenchDialogs final : public IUserDialogs {
 public:
  TBenchDialogs() { FPrevious = SetUserDialogs(this); }
  ~TBenchDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    std::fprintf(stderr, "bench_dispatch: unexpected message: %s\n", r.Text.c_str());
    ++Shown;
    return r.DefaultResult != mrNone ? r.DefaultResult : mrOk;
  }
  int Shown = 0;

 private:
  IUserDialogs* FPrevious = nullptr;
};

// N related sequences of M sites: a random ancestor with about one change in eight sites per taxon.
std::unique_ptr<TD_InputSeqData> RelatedData(int N, int M) {
  std::mt19937 rng(11);
  std::string root(static_cast<std::size_t>(M), 'A');
  for (char& c : root) c = "ACGT"[rng() % 4];
  TSeqDataBuilder builder(N, M, true);
  for (int i = 0; i < N; ++i) {
    std::string s = root;
    for (int k = 0; k < M / 8; ++k) s[rng() % static_cast<unsigned>(M)] = "ACGT"[rng() % 4];
    builder.AddTaxon("t" + std::to_string(i + 1), s);
  }
  return builder.Finish();
}

// N taxa of 300 sites as the active data, and the preferences answering p-distance, for a
// benchmark's lifetime.
struct TNJBenchData {
  explicit TNJBenchData(int N) {
    SetD_InputSeqData(RelatedData(N, 300));
    prefs.Choices = {{"Model/Method", "p-distance"}};
    previous = SetAnalysisPrefs(&prefs);
  }
  ~TNJBenchData() {
    SetAnalysisPrefs(previous);
    SetD_InputSeqData(nullptr);
  }
  TActiveDataState active;
  THeadlessAnalysisPrefs prefs;
  IAnalysisPrefs* previous = nullptr;
};

// The road: a request of Types through the dispatcher until its run has been handled, each
// iteration.
void RunRoad(benchmark::State& state, std::initializer_list<TProcessType> Types) {
  TBenchDialogs dialogs;
  TBenchHost host;
  THeadlessMainThread main;
  TAnalysisRouter router(host);
  router.Install();
  for (auto _ : state) {
    TProcessPack request;
    for (TProcessType type : Types) request.AddProcessType(type);
    request.PerformAnalysis();
    WaitForAnalysisRuns();
  }
  if (dialogs.Shown > 0) state.SkipWithError("the road showed a message");
}

void BM_NJThroughRoad(benchmark::State& state) {
  TNJBenchData data(static_cast<int>(state.range(0)));
  RunRoad(state, {ppInfer, ppNJ});
}

// The NJ run state the preferences and the preparation give the road on the active data; false
// when the preferences refused.
bool PrepareNJRun(TAnalysisInfo& info, TProcessPack& request) {
  TBenchHost host;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppNJ);
  info.SetMyProcessPack(&request);
  if (!host.GetAnalysisOptions(info, dtdoNJTree)) return false;
  int sites = 0, seqs = 0;
  D_InputSeqData()->PrepareDataForDistAnalysis(info.DataPrepRequest(), info.MySeqs, sites, seqs);
  info.NoOfSites = sites;
  info.NoOfSeqs = seqs;
  return true;
}

// The engine's work on a prepared run: the distances and the join.
void NJOfPreparedRun(const TAnalysisInfo& info, TTreeData& tree) {
  std::unique_ptr<TSeqDistBase> engine = CreateRunDistanceComputer(info, D_InputSeqData());
  PDistanceMatrix d = CreateSquareMatrix(info.NoOfSeqs);
  engine->SetUp(info.MySeqs, info.NoOfSites, d);
  engine->AbortOnInvalid = true;
  engine->ComputeDistances();
  NeighborJoin(tree, d, TNJOptions());
}

// The engine alone on the run state the preferences and the preparation give the road.
void BM_NJEngineAlone(benchmark::State& state) {
  TNJBenchData data(static_cast<int>(state.range(0)));
  TProcessPack request;
  TAnalysisInfo info;
  if (!PrepareNJRun(info, request)) return state.SkipWithError("the preferences refused");
  for (auto _ : state) {
    TTreeData tree(info.NoOfSeqs, true, false, false);
    NJOfPreparedRun(info, tree);
    benchmark::DoNotOptimize(tree.BLen(0));
  }
}

// A random tree of N taxa and the outgroup tout with lengths (the runs root it on tout).
std::string BLenTreeNewick(int N) {
  std::mt19937_64 rng(5);
  std::vector<std::string> names;
  for (int i = 0; i < N; ++i) names.push_back("t" + std::to_string(i + 1));
  names.push_back("tout");
  return RandomNewick(rng, names, 0.01, 0.2, 4);
}

const std::string& BLenFolder() {
  static const std::string folder = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orva_bench_dispatch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tree.nwk") << BLenTreeNewick(2000) << '\n';
    std::ofstream(dir / "groups.txt") << "tout=outgroup\n";
    return dir.string();
  }();
  return folder;
}

void BM_RelTimeBLensThroughRoad(benchmark::State& state) {
  InstallNexusTimetreeWriter();
  TBenchDialogs dialogs;
  TBenchHost host;
  THeadlessMainThread main;
  for (auto _ : state) {
    TProcessPack request;
    request.TreeFile = BLenFolder() + "/tree.nwk";
    request.GroupsFile = BLenFolder() + "/groups.txt";
    ProcessRelTimeBLensCommand(dtdoRelTimeBLens, request, host);
    WaitForAnalysisRuns();
  }
  if (dialogs.Shown > 0) state.SkipWithError("the road showed a message");
}

// What the thread does, with the reading and rooting of the tree: the relative times, the node
// table and the NEXUS text.
void BM_RelTimeBLensEngineAlone(benchmark::State& state) {
  InstallNexusTimetreeWriter();
  for (auto _ : state) {
    TTreeList list;
    list.ImportFromNewickFile(BLenFolder() + "/tree.nwk", nullptr);
    list.SetOutgroupMembers({"tout"});
    RootTreeListOnOutgroup(list);
    TReltimeComputer computer;
    computer.SetIsBLensOnly(true);
    TNodeTable table;
    auto result = computer.ComputeRelTimeBLensWithTable(*list.Items(0), table, 20.0, nullptr, list.OTUNames);
    const std::vector<std::string> nexus = computer.GetNexusExport(list.OTUNames, false, false);
    benchmark::DoNotOptimize(result.get());
    benchmark::DoNotOptimize(nexus.data());
  }
}

// ---- likelihood on woodmouse ----

const char* const kWoodmouse = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta";

// The woodmouse alignment as the active data (its first taxon the outgroup), and its
// neighbour-joining tree (p-distances) written for the user-tree runs.
struct TWoodmouseData {
  TWoodmouseData() {
    std::ifstream in(kWoodmouse);
    std::vector<std::pair<std::string, std::string>> taxa;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line[0] == '>') taxa.emplace_back(line.substr(1), "");
      else if (!taxa.empty()) taxa.back().second += line;
    }
    Valid = taxa.size() >= 4;
    if (!Valid) return;
    TSeqDataBuilder builder(static_cast<int>(taxa.size()), static_cast<int>(taxa[0].second.size()), true);
    for (const auto& [name, seq] : taxa) builder.AddTaxon(name, seq);
    SetD_InputSeqData(builder.Finish());
    D_InputSeqData()->OtuInfos->Otu(0)->IsOutgroup = true;
    prefs.Choices = {{"Model/Method", "Kimura 2-parameter model"}};
    previous = SetAnalysisPrefs(&prefs);
    installed = true;
    TreeFile = BLenFolder() + "/woodmouse.nwk";
    TProcessPack request;
    TAnalysisInfo info;
    prefs.Choices.emplace_back("Model/Method", "p-distance");
    Valid = PrepareNJRun(info, request);
    prefs.Choices.pop_back();
    if (!Valid) return;
    TTreeData tree(info.NoOfSeqs, true, false, false);
    NJOfPreparedRun(info, tree);
    std::vector<std::string> names(info.MyTaxaNames.begin(), info.MyTaxaNames.end());
    std::ofstream(TreeFile) << WriteNewick(tree, names, TNewickStyle()) << '\n';
  }
  ~TWoodmouseData() {
    if (!installed) return;
    SetAnalysisPrefs(previous);
    SetD_InputSeqData(nullptr);
  }
  // The run state the preferences and the preparation give the road for Operation.
  void Prepare(TAnalysisInfo& Info, TProcessPack& Request, TDistTreeDlgOption Operation) {
    TBenchHost host;
    Info.SetMyProcessPack(&Request);
    if (!host.GetAnalysisOptions(Info, Operation)) throw EOrvaError("the preferences refused");
    int sites = 0, seqs = 0;
    D_InputSeqData()->PrepareDataForMLAnalysis(Info.DataPrepRequest(), Info.MySeqStrings, sites, seqs);
    Info.NoOfSites = sites;
    Info.NoOfSeqs = seqs;
  }
  bool Valid = false, installed = false;
  std::string TreeFile;
  TActiveDataState active;
  THeadlessAnalysisPrefs prefs;
  IAnalysisPrefs* previous = nullptr;
};

void BM_MLSearchThroughRoad(benchmark::State& state) {
  TWoodmouseData data;
  if (!data.Valid) return state.SkipWithError("woodmouse.fasta is not installed");
  RunRoad(state, {ppInfer, ppML});
}

// The search thread alone on the run state the road prepares.
void BM_MLSearchEngineAlone(benchmark::State& state) {
  TWoodmouseData data;
  if (!data.Valid) return state.SkipWithError("woodmouse.fasta is not installed");
  TProcessPack request;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppML);
  TAnalysisInfo info;
  data.Prepare(info, request, dtdoMLTree);
  for (auto _ : state) {
    TMLTreeSearchThread thread;
    thread.AnalysisInfo = &info;
    thread.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc& f) { return CreateSubstitutionModel(m, f); };
    thread.Start();
    thread.WaitFor();
    if (thread.Outcome() == toFailed) return state.SkipWithError(thread.ExceptionMessage.c_str());
    benchmark::DoNotOptimize(info.MyMLAnalyzer.get());
  }
}

void BM_RelTimeMLThroughRoad(benchmark::State& state) {
  TWoodmouseData data;
  if (!data.Valid) return state.SkipWithError("woodmouse.fasta is not installed");
  InstallNexusTimetreeWriter();
  data.prefs.Choices.emplace_back("User Tree File", data.TreeFile);
  RunRoad(state, {ppRelTimeML});
}

// The RelTime thread alone, on the analyser of the user tree that the command prepares (made
// outside the timing, as the road makes it before its thread starts).
void BM_RelTimeMLEngineAlone(benchmark::State& state) {
  TWoodmouseData data;
  if (!data.Valid) return state.SkipWithError("woodmouse.fasta is not installed");
  InstallNexusTimetreeWriter();
  data.prefs.Choices.emplace_back("User Tree File", data.TreeFile);
  for (auto _ : state) {
    state.PauseTiming();
    TProcessPack request;
    request.AddProcessType(ppRelTimeML);
    TAnalysisInfo info;
    data.Prepare(info, request, dtdoRelTimeML);
    TBenchHost host;
    host.LoadUserTreeFile(info, dtdoRelTimeML, true, ttNJ);
    TRelTimeMLThread thread(RootedUserTreeAnalyzer(info));
    thread.AnalysisInfo = &info;
    thread.OptimizeAll = true;
    thread.SetMergeRates(info.MergeRates);
    thread.Calls = AnalyzerTimetreeCalls();
    thread.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc& f) { return CreateSubstitutionModel(m, f); };
    state.ResumeTiming();
    thread.Start();
    thread.WaitFor();
    if (thread.Outcome() == toFailed || !thread.IsSuccess)
      return state.SkipWithError((thread.ExceptionName + ": " + thread.ExceptionMessage).c_str());
  }
}

BENCHMARK(BM_NJThroughRoad)->Arg(4)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_NJEngineAlone)->Arg(4)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RelTimeBLensThroughRoad)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RelTimeBLensEngineAlone)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_MLSearchThroughRoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MLSearchEngineAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RelTimeMLThroughRoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RelTimeMLEngineAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orva

BENCHMARK_MAIN();
