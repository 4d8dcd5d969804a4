/*
 * Runs parsimony bootstraps on one or more threads. A coordinator first searches the data as it
 * stands, sets those trees aside, then starts its workers and joins in as one of them. Whoever is
 * free takes a number from the shared pool, resamples the sites, searches and files the trees,
 * which the pool feeds to the partition list in number order. Once the workers have ended, the
 * coordinator puts the data's trees, weights and length back and writes the supports into those
 * trees. The pool's one mutex guards its counters and the map of waiting replicates.
 */
#include "engines/parsimony/MParsimBootstrap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <new>

#include "core/EOrvaError.h"
#include "core/MRandom.h"
#include "core/MRuntimeProgress.h"
#include "core/MSystemInfo.h"
#include "engines/parsimony/MMPTreeSearchThread.h"

namespace orva {

// --- the replicate pool ------------------------------------------------------------------------

int TParsimRepPool::GetNextReplicate() {
  // Asked before the lock is taken. With 3 replicates the calls give 1, 2, 3 and then -1.
  if (Stopping && Stopping()) return -1;
  std::lock_guard<std::mutex> g(FLock);
  if (FRepsTaken >= NoOfBootReps) return -1;
  return ++FRepsTaken;
}

void TParsimRepPool::AddReplicate(int Rep, std::unique_ptr<TTreeList> Trees) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FPending[Rep] = std::move(Trees);
    MergeReady();
  }
  // Runs after the inner block has released FLock: the progress display calls RepsMerged, which
  // takes the same non-recursive mutex and would deadlock.
  if (OnMerged) OnMerged();
}

// The caller must hold FLock. If 2 and 3 are waiting and 1 arrives, all three merge in one call;
// until then neither does. A null or empty list moves FNextToMerge on but is not counted in
// FRepsMerged.
void TParsimRepPool::MergeReady() {
  for (auto it = FPending.find(FNextToMerge); it != FPending.end(); it = FPending.find(FNextToMerge)) {
    if (it->second && it->second->Count() > 0) {
      FLastKept = it->second->Count();
      if (Partitions) {
        // The equally parsimonious trees of one replicate share its weight.
        it->second->SetTotalFrequency(1.0);
        Partitions->AddTreeList(*it->second, false);
      }
      ++FRepsMerged;
    }
    FPending.erase(it);
    ++FNextToMerge;
  }
}

// Meant for when no thread files replicates any more. A search that threw never filed its number,
// so the merge jumps to the lowest one waiting: with 4 and 6 left it merges 4, finds no 5 and goes
// on at 6.
void TParsimRepPool::MergeRemaining() {
  std::lock_guard<std::mutex> g(FLock);
  while (!FPending.empty()) {
    FNextToMerge = FPending.begin()->first;
    MergeReady();
  }
}

int TParsimRepPool::RepsTaken() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRepsTaken;
}

int TParsimRepPool::RepsMerged() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRepsMerged;
}

int TParsimRepPool::LastKept() const {
  std::lock_guard<std::mutex> g(FLock);
  return FLastKept;
}

// Taking and dropping the lock covers the moment when the waiter has seen its condition false but
// is not asleep yet; a notify just then would be lost and cost a full timeout.
void TParsimRepPool::Notify() {
  { std::lock_guard<std::mutex> g(FLock); }
  FChanged.notify_all();
}

void TParsimRepPool::WaitFor(const std::function<bool()>& Ready, std::chrono::milliseconds Timeout) {
  // Ready runs with FLock held, so it must not call the pool's locking methods. A timeout is not
  // reported; the caller tests its condition again.
  std::unique_lock<std::mutex> g(FLock);
  FChanged.wait_for(g, Timeout, Ready);
}

// Draws with replacement, so the weights add up to NoOfInfoSites: draws 0, 3, 3, 1, 4 over five
// sites give 1, 1, 0, 2, 1.
std::vector<int> TParsimRepPool::Resample(TRandomGenerator& Random, int NoOfInfoSites) {
  std::vector<int> weights(static_cast<std::size_t>(std::max(0, NoOfInfoSites)), 0);
  for (int i = 0; i < NoOfInfoSites; ++i) ++weights[static_cast<std::size_t>(Random.URan(NoOfInfoSites))];
  return weights;
}

// --- workers ---------------------------------------------------------------------------------------

template <class TSearch>
void TParsimBootWorker<TSearch>::Execute() {
  Done = false;
  // Setting Done in a destructor covers a throw as well as a return. The flag goes up before
  // Notify because the woken coordinator tests it.
  struct TSetDone {
    std::atomic<bool>& Flag;
    TParsimRepPool* Pool;
    ~TSetDone() {
      Flag = true;
      if (Pool) Pool->Notify();
    }
  } setDone{Done, Pool};
  TSearch::Execute();
}

template <class TSearch>
void TParsimBootWorker<TSearch>::Search() {
  for (;;) {
    const int rep = Pool->GetNextReplicate();
    if (rep < 0) break;
    TRandomGenerator random(ReplicateSeed(Pool->RunSeed, rep));
    this->SetSiteWeights(TParsimRepPool::Resample(random, this->NoOfInfoSites()));
    // The search goes on from where the resampling left the generator, so its draws too depend on
    // RunSeed and rep and not on the thread.
    this->Random = random;
    this->TreeList->DeleteAll();
    SingleSearch();
    // A stopped search may have missed trees, so its result is dropped. The null still fills the
    // number, so finished later replicates are not held up by it.
    if (RunStopping()) {
      Pool->AddReplicate(rep, nullptr);
      break;
    }
    auto trees = std::make_unique<TTreeList>();
    while (this->TreeList->Count() > 0) trees->Add(this->TreeList->ExtractTree(0));
    Pool->AddReplicate(rep, std::move(trees));
  }
}

// --- the coordinator ---------------------------------------------------------------------------

template <class TWorker>
void TParsimBootCoordinator<TWorker>::Search() {
  FPool.NoOfBootReps = NoOfBootReps;
  FPool.RunSeed = RunSeed;
  FPool.Partitions = BootstrapPartitions;
  if (BootstrapPartitions) BootstrapPartitions->Reset();
  if (FQuietDataSearch) this->ShowProgress = false;
  this->SingleSearch();
  if (this->Terminated()) return;
  this->ShowProgress = false;
  // The replicates run on this object's own TreeList and FMinLength, so the data's result is moved
  // out first.
  const int dataLength = this->FMinLength;
  TTreeList dataTrees;
  while (this->TreeList->Count() > 0) dataTrees.Add(this->TreeList->ExtractTree(0));

  std::vector<std::unique_ptr<TWorker>> workers;
  // Counts from 1 because the coordinator is worker 0: with 4 threads and 3 replicates, two
  // workers are made.
  for (int i = 1; i < std::min(NoOfWorkers, NoOfBootReps); ++i) {
    auto w = NewWorker();
    if (!w) break;
    w->Pool = &FPool;
    w->WorkerIndex = i;
    w->MaxNoOfTrees = this->MaxNoOfTrees;
    workers.push_back(std::move(w));
  }
  std::exception_ptr failure;
  {
    std::unique_ptr<TMultithreadCalcGuard> guard;
    if (!workers.empty()) guard = std::make_unique<TMultithreadCalcGuard>();
    FInReplicates = true;
    std::size_t started = 0;
    try {
      for (auto& w : workers) {
        w->Start();
        // Only started threads are waited for below; the Done flag of one that never ran would
        // stay false and the wait would not end.
        ++started;
      }
      TWorker::Search();
    } catch (...) {
      // Kept until the started workers have ended and the data's trees are back in TreeList, then
      // rethrown.
      failure = std::current_exception();
    }
    // Workers finish the replicates they hold unless the run stops or failed here.
    for (std::size_t i = 0; i < started; ++i) {
      auto& w = workers[i];
      if (failure || this->Terminated()) w->Terminate();
      // A stop while waiting reaches the worker within the wait's timeout.
      while (!w->Done) {
        if (this->Terminated()) w->Terminate();
        FPool.WaitFor([&w] { return w->Done.load(); }, std::chrono::milliseconds(50));
      }
      // Done goes up while the thread is still on its way out, so its real end is awaited before
      // the object is destroyed.
      w->WaitFor();
    }
  }
  FPool.MergeRemaining();
  // A worker leaves its exception as a name and a message, so it is rebuilt here. The
  // coordinator's own failure comes first, then that of the lowest failed worker.
  for (auto& w : workers)
    if (!failure && w->ExceptionName != "none") {
      if (w->ExceptionName == "EOutOfMemory") failure = std::make_exception_ptr(std::bad_alloc());
      else failure = std::make_exception_ptr(EOrvaError(w->ExceptionMessage));
    }
  workers.clear();
  // No weights means each site counts once again, as in the search of the data.
  this->SetSiteWeights({});
  this->FMinLength = dataLength;
  this->TreeList->DeleteAll();
  while (dataTrees.Count() > 0) this->TreeList->Add(dataTrees.ExtractTree(0));
  if (failure) std::rethrow_exception(failure);

  this->Progress = 100;
  if (this->ProgressDlg) this->Synchronize([this] { DoOnProgress(); });
  if (!BootstrapPartitions) return;
  const int reps = std::min(FPool.RepsMerged(), NoOfBootReps);
  BootstrapPartitions->BuildBootstrapPartitionsText(reps, 0.5);
  BootstrapPartitions->SortTopologiesByFreq();
  this->TreeList->SetisStats(true);
  const int n = this->NoOfOTUs();
  std::vector<double> stats(static_cast<std::size_t>(n - 1));
  for (int i = 0; i < this->TreeList->Count(); ++i) {
    TTreeData& tree = *this->TreeList->Items(i);
    std::fill(stats.begin(), stats.end(), 0.0);
    BootstrapPartitions->CompareTree(tree.NodeArray(), stats);
    // The stats array goes by node number, with internal nodes from n on: for 5 taxa, stats[0..3]
    // land in out[5..8].
    auto out = tree.StatsArray();
    for (int k = 0; k < n - 1; ++k)
      if (static_cast<std::size_t>(n + k) < out.size()) out[static_cast<std::size_t>(n + k)] = stats[static_cast<std::size_t>(k)];
  }
}

template <class TWorker>
void TParsimBootCoordinator<TWorker>::ReplicateProgress() {
  // Called by whichever thread merged: the percent is worked out from the pool where it is shown,
  // as the coordinator's own searches write Progress meanwhile.
  if (!this->ProgressDlg) return;
  try {
    this->Synchronize([this] { DoOnProgress(); });
  } catch (...) {
    // A failure to repaint never stops the run.
  }
}

template <class TWorker>
void TParsimBootCoordinator<TWorker>::DoOnProgress() {
  if (!this->ProgressDlg) return;
  // Until the replicates start, the window shows the figures of the data search.
  if (!FInReplicates) return TWorker::DoOnProgress();
  const int merged = std::min(FPool.RepsMerged(), NoOfBootReps);
  if (FSerialProgress) {
    this->ProgressDlg->UpdateRunStatusInfo("Bootstraps Completed", std::to_string(merged) + " / " + std::to_string(NoOfBootReps));
    this->ProgressDlg->UpdateRunStatusInfo("Trees Examined", std::to_string(FPool.LastKept()));
  } else {
    this->ProgressDlg->UpdateRunStatusInfo("Bootstrap Rep #", std::to_string(merged) + " of " + std::to_string(NoOfBootReps));
  }
  // Truncated, so 2 of 3 shows 66 and 100 appears only when all are merged.
  this->ProgressDlg->SetPercentDone(NoOfBootReps > 0 ? static_cast<int>(std::trunc(100.0 * merged / NoOfBootReps)) : 100);
  this->ProgressDlg->Refresh();
}

// The template members are defined in this source file, so a new search class needs its
// instantiations here or the program will not link.
template class TParsimBootWorker<TBranchBoundSearchThread>;
template class TParsimBootWorker<TMiniMini_CNISearchThread>;
template class TParsimBootWorker<TRBA_CNISearchThread>;
template class TParsimBootCoordinator<TBranchBoundChildSearchThread>;
template class TParsimBootCoordinator<TBootstrapMiniMini_CNIChildSearchThread>;
template class TParsimBootCoordinator<TParsimBootWorker<TRBA_CNISearchThread>>;

// --- the three bootstraps ----------------------------------------------------------------------

namespace {
int WorkersThatFit(int Asked, int MemoryPercent, double AvailableMemory) {
  // A negative figure means the system is asked; if it cannot tell, 1e12 bytes are assumed.
  if (AvailableMemory < 0) {
    std::uint64_t bytes = 0;
    AvailableMemory = GetAvailablePhysicalMemory(bytes) ? static_cast<double>(bytes) : 1e12;
  }
  return TBootstrapMPTreeSearchThread::CapWorkers(Asked, AvailableMemory, MemoryPercent);
}
}  // namespace

// FSeqs is a reference that NewWorker reads during the run, so the caller's arrays must outlive
// the thread.
TBootstrapBranchBoundSearchThread::TBootstrapBranchBoundSearchThread(
    TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites, int StateBitWidth,
    int BootReps, int Workers, int MemoryPercent, double AvailableMemory)
    : TParsimBootCoordinator(List, Seqs, NoOfSites, StateBitWidth), FSeqs(Seqs), FNoOfSites(NoOfSites),
      FStateBitWidth(StateBitWidth) {
  NoOfBootReps = BootReps;
  NoOfWorkers = WorkersThatFit(Workers, MemoryPercent, AvailableMemory);
}

// Stops the thread while FSeqs and the NewWorker override still exist; the wait in the base
// destructor comes after they are gone.
TBootstrapBranchBoundSearchThread::~TBootstrapBranchBoundSearchThread() { StopAndWait(); }

std::unique_ptr<TBranchBoundChildSearchThread> TBootstrapBranchBoundSearchThread::NewWorker() {
  return std::make_unique<TBranchBoundChildSearchThread>(nullptr, FSeqs, FNoOfSites, FStateBitWidth);
}

TBootstrapMiniMini_CNISearchThread::TBootstrapMiniMini_CNISearchThread(
    TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites, int StateBitWidth,
    int SearchLevel, int SearchFactor, int BootReps, int Workers, int MemoryPercent, double AvailableMemory)
    : TParsimBootCoordinator(List, Seqs, NoOfSites, StateBitWidth, SearchLevel, SearchFactor), FSeqs(Seqs),
      FNoOfSites(NoOfSites), FStateBitWidth(StateBitWidth) {
  NoOfBootReps = BootReps;
  NoOfWorkers = WorkersThatFit(Workers, MemoryPercent, AvailableMemory);
  FQuietDataSearch = true;
}

TBootstrapMiniMini_CNISearchThread::~TBootstrapMiniMini_CNISearchThread() { StopAndWait(); }

std::unique_ptr<TBootstrapMiniMini_CNIChildSearchThread> TBootstrapMiniMini_CNISearchThread::NewWorker() {
  return std::make_unique<TBootstrapMiniMini_CNIChildSearchThread>(nullptr, FSeqs, FNoOfSites, FStateBitWidth,
                                                                   SearchLevel(), SearchFactor());
}

TBootstrapRBA_CNISearchThread::TBootstrapRBA_CNISearchThread(TTreeList* List,
                                                             const std::vector<std::vector<std::uint32_t>>& Seqs,
                                                             int NoOfSites, int StateBitWidth, int SearchLevel,
                                                             int NoOfReps, int BootReps)
    : TParsimBootCoordinator(List, Seqs, NoOfSites, StateBitWidth, SearchLevel, NoOfReps) {
  NoOfBootReps = BootReps;
  // With one worker the coordinator's loop makes none, so the NewWorker that returns null is not
  // called.
  NoOfWorkers = 1;
  FSerialProgress = true;
  FQuietDataSearch = true;
}

TBootstrapRBA_CNISearchThread::~TBootstrapRBA_CNISearchThread() { StopAndWait(); }

}  // namespace orva
