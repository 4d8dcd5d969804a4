#include "engines/likelihood/MLBootstrapThread.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MORVAThread.h"
#include "core/MRandom.h"
#include "core/MRuntimeProgress.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTestModelsThread.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

void ResampleSiteCounts(std::vector<std::int32_t>& Counts, int N, TRandomGenerator& Random) {
  Counts.assign(static_cast<std::size_t>(N < 0 ? 0 : N) + 1, 0);
  if (N > 0) Random.GenerateBootstrapWeights(std::span<int>(Counts).subspan(1));
}

bool SearchNewMLTree(TMLTreeAnalyzer& A, TRuntimeProgress* Progress) { return A.SearchMLTree(true, Progress); }

bool FitNewInitialTree(TMLTreeAnalyzer& A, TRuntimeProgress* Progress) {
  A.RuntimeProgress = Progress;
  return A.OptimizeInitialTree(true);
}

TBootstrapMLThread::~TBootstrapMLThread() { StopAndWait(); }

bool TBootstrapMLThread::Initialize() {
  if (NoOfReps < 1)
    throw EOrvaError("The number of bootstrap replications must be at least 1, not " + std::to_string(NoOfReps) + ".");
  if (!PartitionList) throw EOrvaError("The likelihood bootstrap was started without its partition list.");
  BuildAnalyzer(nullptr);
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  SavedCheckCancel = a.CheckCancel;
  a.CheckCancel = [this](int p, const std::string& s) { return AnalyzerProgress(p, s); };
  a.CheckAbortFunc = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  StoreAnalyzerInRunState();
  ApplySearchSettings();
  return true;
}

void TBootstrapMLThread::Search() {
  LastProgressTime = std::chrono::steady_clock::now();
  const TDetachGuard detach{*this};
  if (!Initialize()) throw EOrvaError("Failed to initialize TBootstrapMLThread");
  CurrentRep = 0;
  RepsDone = 0;
  Progress = 0;
  try {
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    // The tree of the unresampled data, with the analysis's settings and threads.
    a.RuntimeProgress = ProgressDlg;
    const std::int64_t start = NowMs();
    if (a.HasInitTree()) {
      a.Initialize();
      a.Optimize();
    } else if (!SearchMLTree(a, nullptr)) {
      Terminate();
    }
    const std::int64_t referenceMs = NowMs() - start;
    a.RuntimeProgress = nullptr;
    if (Terminated() || IsCancelled) return;  // no replicate; nothing to restore
    RunReplicates(static_cast<double>(referenceMs));
  } catch (const EOrvaError& e) {
    if (!IsSilentAbort(e)) throw;
    IsCancelled = true;
  }
}

void TBootstrapMLThread::RunReplicates(double ReferenceMs) {
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  Status = "Bootstrapping ML tree";
  UpdateRunStatus(ReferenceMs > 20000 ? "Operation" : "Status", "Bootstrapping ML tree");
  Progress = 0;
  OnProgress(0);
  AnalyzerProgress(0, "Bootstrapping Tree...");
  // The stage gauge leaves the reference fit's last step behind.
  ReportSubProgress(0, ReplicateStage(0, NoOfReps));

  // Workers: the thread option, at most the replicates, fewer when that many analysers would not
  // fit in half the free memory.
  const int n = a.GetNoOfSeqs();
  const int sites = a.GetModel()->NoOfSites > 0 ? a.GetModel()->NoOfSites : a.GetNoOfSites();
  int workers = NoOfThreads < 1 ? 1 : NoOfThreads;
  if (workers > NoOfReps) workers = NoOfReps;
  if (workers > 1) {
    TTreeData ref(n, true, false, false);
    a.GetMLTree(ref);
    int s = 0, r = 0;
    const bool protein = dynamic_cast<const TProteinMatrixModel*>(a.GetModel()) != nullptr;
    const std::int64_t each = TTestModelsChildThread::EstimateWorkerMemory(*a.GetSeqs(), ref, protein,
                                                                             a.GetModel()->NoOfRates, s, r);
    std::uint64_t free = 0;
    const bool known = GetAvailablePhysicalMemory(free) && free > 0;
    workers = TestModelsThreadCount(workers, NoOfReps, each, 0, known, free, 50);
  }
  WorkersUsed = workers;

  struct TWorker {
    std::unique_ptr<TMLTreeAnalyzer> A;
    std::vector<std::int32_t> Table;
    TRandomGenerator Random;
  };
  std::vector<TWorker> pool(static_cast<std::size_t>(workers));
  // A replicate's search: one thread (the replicates run in parallel), the shallowest level and
  // coarser fits; the model's own limits come back from the reference model at every replicate.
  TEngineSettings replicate = a.Settings();
  replicate.NoOfThreads = 1;
  replicate.SearchLevel = 1;
  replicate.MaxIter = 10;
  replicate.DeltaL = 0.001;
  for (TWorker& w : pool) {
    w.A = std::make_unique<TMLTreeAnalyzer>(a, replicate);
    w.A->OtuNames = a.OtuNames;
    w.A->CheckCancel = [this](int, const std::string&) { return Terminated(); };
    w.A->CheckAbortFunc = [this](int, const std::string&) { return Terminated(); };
    w.A->RandomOrderGenerator = &w.Random;
    // A replicate searches as the main search does, with fewer rounds of perturbation.
    w.A->SearchStopRounds = TMLTreeSearchThread::ReplicateStopRoundsFor(n);
    w.Table.assign(static_cast<std::size_t>(sites) + 1, 0);
    w.A->GetModel()->SiteWeights = &w.Table;
    w.A->GetModel()->OnProgress = nullptr;
    if (TMLTree* t = w.A->MLTree()) t->CheckCancel = nullptr;
  }

  std::mutex lock;
  std::condition_variable changed;
  int next = 0, running = workers;
  bool stop = false;
  std::exception_ptr failure;
  // Finished replicates not yet merged, by number: storage follows the replicates done, never
  // the number asked for.
  std::map<int, std::unique_ptr<TTreeData>> trees;
  auto work = [&](TWorker& w) {
    for (;;) {
      int r = 0;
      {
        std::lock_guard<std::mutex> g(lock);
        if (stop || next >= NoOfReps) break;
        r = next++;
      }
      try {
        // Every replicate starts from the reference model's parameters, whichever replicate its
        // worker ran before: the supports do not depend on how replicates meet workers.
        TGammaRateVariationModel& model = *w.A->GetModel();
        model.Assign(*a.GetModel());
        model.SiteWeights = &w.Table;
        model.NoOfThreads = 1;
        model.OnProgress = nullptr;
        w.Random.InitRandomSeed(ReplicateSeed(RunSeed, r));
        w.A->SearchSeed = ReplicateSeed(RunSeed, r);
        ResampleSiteCounts(w.Table, sites, w.Random);
        w.A->GetModel()->SetParamsFromSeqs(*w.A->GetSeqs());
        const bool ok = SearchMLTree(*w.A, nullptr);
        if (!ok || Terminated()) {
          std::lock_guard<std::mutex> g(lock);
          stop = true;
          break;
        }
        auto tree = std::make_unique<TTreeData>(n, true, false, false);
        w.A->GetMLTree(*tree);
        std::lock_guard<std::mutex> g(lock);
        trees[r] = std::move(tree);
        changed.notify_all();
      } catch (const EOrvaError& e) {
        std::lock_guard<std::mutex> g(lock);
        if (!IsSilentAbort(e) && !failure) failure = std::current_exception();
        stop = true;
        break;
      } catch (...) {
        std::lock_guard<std::mutex> g(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
        break;
      }
    }
    std::lock_guard<std::mutex> g(lock);
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  threads.reserve(pool.size());
  try {
    for (TWorker& w : pool) threads.emplace_back(work, std::ref(w));
  } catch (...) {
    {
      std::lock_guard<std::mutex> g(lock);
      stop = true;
      running -= workers - static_cast<int>(threads.size());
    }
    for (std::thread& t : threads) t.join();
    throw;
  }

  // Replicate trees enter the partition list in replicate order as they become available.
  int merged = 0;
  {
    std::unique_lock<std::mutex> g(lock);
    while (merged < NoOfReps) {
      changed.wait_for(g, std::chrono::milliseconds(50),
                       [&] { return trees.count(merged) != 0 || running == 0 || Terminated(); });
      if (Terminated()) stop = true;
      const auto ready = trees.find(merged);
      if (ready == trees.end()) {
        if (running == 0) break;
        continue;
      }
      std::unique_ptr<TTreeData> tree = std::move(ready->second);
      trees.erase(ready);
      g.unlock();
      CurrentRep = merged;
      PartitionList->AddNodeArray(tree->NodeArray(), 0);
      ++merged;
      // The percent before the row: the row's repaint would otherwise restart the percent's
      // throttle each time, and the overall bar would stand still while the rows count on.
      AnalyzerProgress(ReplicatePercent(merged, NoOfReps), "Bootstrapping Tree...");
      UpdateRunStatus("Replicate No.  ", std::to_string(merged) + " of " + std::to_string(NoOfReps));
      ReportSubProgress(ReplicatePercent(merged, NoOfReps), ReplicateStage(merged, NoOfReps));
      g.lock();
    }
    stop = true;
  }
  for (std::thread& t : threads) t.join();
  RepsDone = merged;
  if (failure) std::rethrow_exception(failure);
  if (merged < NoOfReps) IsCancelled = true;

  // The support text counts the replicates finished, also after a stop.
  if (merged > 0) PartitionList->BuildBootstrapPartitionsText(merged, 0.5);
  if (merged < NoOfReps)
    PartitionList->Information.push_back("Bootstrap supports are counted out of the " + std::to_string(merged) +
                                         " replicates finished of the " + std::to_string(NoOfReps) + " requested.");
  Progress = 100;
  Status = "Preparing display";
  OnProgress(100);
  ReportSubProgress(100, Status);
}

}  // namespace orva
