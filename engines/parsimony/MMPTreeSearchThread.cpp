/*
 * Runs parsimony searches on threads: one search of the data, then bootstrap replicates whose
 * supports are written onto the trees found. The coordinator finishes the data search first; then
 * it and its child threads take numbers from GetNextReplicate, run SearchReplicate on an engine of
 * their own and pass the outcome to AddReplicate. Finished replicates wait in FPending until their
 * number is next, then go into BootstrapPartitions. The replicate counters and FPending are shared
 * under FLock. Supports are computed once the workers have been waited for.
 */
#include "engines/parsimony/MMPTreeSearchThread.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "core/EOrvaError.h"
#include "core/MRandom.h"
#include "core/MRuntimeProgress.h"
#include "core/MSystemInfo.h"

namespace orva {

// --- the plain search ------------------------------------------------------------------------

TMPTreeSearchThread::TMPTreeSearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                         int NoOfSites, int StateBitWidth)
    : TreeList(TreeList) {
  MPTree = std::make_unique<TMPTree>(Seqs, NoOfSites, StateBitWidth);
  // SearchProgress is virtual, so the same hook serves the plain search, a worker and the
  // coordinator, each with its own stop rule.
  MPTree->OnProgress = [this](int Percent, const std::string& Status) { return SearchProgress(Percent, Status); };
  // The search of the data goes on with the ratchet after its starts (replicates do not).
  MPTree->IsRatchet = true;
  StatusName = "Status";
}

TMPTreeSearchThread::~TMPTreeSearchThread() { StopAndWait(); }

void TMPTreeSearchThread::RunRecorded(const std::function<void()>& Body) {
  RunRecordingErrors(ExceptionName, ExceptionMessage, Body);
}

void TMPTreeSearchThread::Execute() {
  RunRecorded([this] { TTreeSearchThread::Execute(); });
}

void TMPTreeSearchThread::Search() {
  if (!MPTree->Search()) return;
  ResultLength = MPTree->GetMinTreeLength();
  if (TreeList) MPTree->GetTreeList(*TreeList);
}

bool TMPTreeSearchThread::SearchProgress(int Percent, const std::string& Status) {
  StatusText = Status;
  // The window is repainted on the main thread: only when the figure moves.
  if (Percent != FLastPercent) {
    FLastPercent = Percent;
    OnProgress(Percent);
  }
  return CheckStop();
}

void TMPTreeSearchThread::DoOnProgress() {
  if (!ProgressDlg) return;
  ProgressDlg->UpdateRunStatusInfo("Status", StatusText);
  ProgressDlg->UpdateRunStatusInfo("Parsimony Trees", std::to_string(NoOfMPTrees()));
  ProgressDlg->UpdateRunStatusInfo("Tree Length", std::to_string(MinTreeLength()));
  TTreeSearchThread::DoOnProgress();
}

// --- a bootstrap worker ------------------------------------------------------------------------

TMPTreeSearchChildThread::TMPTreeSearchChildThread(TTreeList* TreeList,
                                                   const std::vector<std::vector<std::uint32_t>>& Seqs,
                                                   int NoOfSites, int StateBitWidth)
    : TMPTreeSearchThread(TreeList, Seqs, NoOfSites, StateBitWidth) {}

// The flag is set by a destructor, so Done becomes true on every way out, an exception included.
void TMPTreeSearchChildThread::Execute() {
  Done = false;
  struct TSetDone {
    std::atomic<bool>& Flag;
    ~TSetDone() { Flag = true; }
  } setDone{Done};
  RunRecorded([this] { Search(); });
}

// A worker reports no percent and touches no window; it only asks whether it or its coordinator
// was told to stop.
bool TMPTreeSearchChildThread::SearchProgress(int, const std::string&) {
  return Terminated() || (Parent && Parent->Terminated());
}

void TMPTreeSearchChildThread::Search() {
  for (;;) {
    const int rep = Parent->GetNextReplicate();
    if (rep < 0) break;
    auto stop = [this] { return Terminated() || Parent->Terminated(); };
    // A stopped replicate is handed over too, as null, so that the merge can step past its number.
    Parent->AddReplicate(rep, Parent->SearchReplicate(*MPTree, rep, stop));
    if (stop()) break;
  }
}

// --- the bootstrap coordinator -----------------------------------------------------------------

int TBootstrapMPTreeSearchThread::CapWorkers(int Asked, double AvailableBytes, int MemoryPercent) {
  int workers = std::max(1, Asked);
  // For example, 8 workers asked with 1,000,000 bytes at 50 percent give m = 500,000, less than
  // the 800,000 needed, so 5 remain. A share too small for even one worker still gives 1.
  const double m = std::trunc(AvailableBytes * MemoryPercent / 100.0);
  if (m < workers * MemoryPerWorker) workers = static_cast<int>(std::trunc(m / MemoryPerWorker));
  return std::max(1, workers);
}

// Seqs is kept by reference and read again when Execute builds the workers' engines, so the
// caller's arrays must live until the run ends.
TBootstrapMPTreeSearchThread::TBootstrapMPTreeSearchThread(TTreeList* TreeList,
                                                           const std::vector<std::vector<std::uint32_t>>& Seqs,
                                                           int NoOfSites, int StateBitWidth, int Workers,
                                                           int MemoryPercent, double AvailableMemory)
    : TMPTreeSearchChildThread(TreeList, Seqs, NoOfSites, StateBitWidth), FSeqs(Seqs), FStateBitWidth(StateBitWidth) {
  Parent = this;
  WorkerIndex = 0;
  if (AvailableMemory < 0) {
    std::uint64_t bytes = 0;
    // When the system gives no figure, a very large one stands in, so the cap hardly ever lowers
    // the number asked for.
    AvailableMemory = GetAvailablePhysicalMemory(bytes) ? static_cast<double>(bytes) : 1e12;
  }
  NoOfWorkers = CapWorkers(Workers, AvailableMemory, MemoryPercent);
}

// The thread must have ended before this class's members go, since it and its workers use the
// lock, the pending map and the counters.
TBootstrapMPTreeSearchThread::~TBootstrapMPTreeSearchThread() { StopAndWait(); }

int TBootstrapMPTreeSearchThread::RepsTaken() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRepsTaken;
}

int TBootstrapMPTreeSearchThread::RepsMerged() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRepsMerged;
}

// Counting under the lock gives each number to one thread only. The first number taken also
// switches SearchProgress and DoOnProgress from the data search to the bootstrap display.
int TBootstrapMPTreeSearchThread::GetNextReplicate() {
  std::lock_guard<std::mutex> g(FLock);
  if (Terminated() || FRepsTaken >= NoOfBootReps) return -1;
  return ++FRepsTaken;
}

// Leaves the replicate's weights, search level and tree limits set on Tree; only the progress hook
// and the ratchet flag are put back. Execute restores the rest on the coordinator's engine.
std::unique_ptr<TPartitionList> TBootstrapMPTreeSearchThread::SearchReplicate(TMPTree& Tree, int Rep,
                                                                              const std::function<bool()>& Stop) {
  TRandomGenerator random(ReplicateSeed(RunSeed, Rep));
  // A drawn index beyond the informative sites stands for an uninformative one, which changes
  // no tree's relative length. A draw of no informative site at all is a replicate like any
  // other: every tree is equally short and the search keeps the first it builds.
  std::vector<int> weights(static_cast<std::size_t>(Tree.NoOfInfoSites()), 0);
  // One draw per site of the data. With 5 sites, 3 of them informative, the draws 0, 4, 2, 0, 3
  // give the weights 2, 0, 1.
  for (int i = 0; i < Tree.NoOfSites(); ++i) {
    const int x = random.URan(Tree.NoOfSites());
    if (x < Tree.NoOfInfoSites()) ++weights[static_cast<std::size_t>(x)];
  }
  Tree.SetInfoSiteWeights(weights);
  // Assigned after the site draws, so the addition order continues the replicate's random sequence
  // instead of starting it over.
  Tree.Random = random;
  Tree.SearchLevel = FRepSearchLevel;
  Tree.IsTBR = FRepTBR;
  Tree.IsRandomAddition = true;
  const bool ratchet = Tree.IsRatchet;
  Tree.IsRatchet = false;
  Tree.SetMaxNoOfTrees(1);
  Tree.SetMaxNoOfInitTrees(1);
  auto previous = Tree.OnProgress;
  // The hook refers to Stop, which is only sure to exist during this call, so the previous hook
  // has to return before the method does.
  Tree.OnProgress = [&Stop](int, const std::string&) { return Stop(); };
  const bool finished = Tree.Search();
  Tree.OnProgress = previous;
  Tree.IsRatchet = ratchet;
  if (!finished) return nullptr;
  // The engine is used again for the next replicate, so the trees leave in a list of their own.
  auto list = std::make_unique<TPartitionList>(Tree.NoOfOTUs(), 1);
  list->AddPartitionList(Tree.PartitionList());
  return list;
}

void TBootstrapMPTreeSearchThread::AddReplicate(int Rep, std::unique_ptr<TPartitionList> Trees) {
  std::lock_guard<std::mutex> g(FLock);
  FPending[Rep] = std::move(Trees);
  MergeReady();
}

// The caller must hold FLock. If 3 and 4 are waiting and 2 is next, the arrival of 2 merges all
// three and makes 5 next. A null entry moves the order on but is not counted in FRepsMerged.
void TBootstrapMPTreeSearchThread::MergeReady() {
  for (auto it = FPending.find(FNextToMerge); it != FPending.end(); it = FPending.find(FNextToMerge)) {
    if (it->second && BootstrapPartitions) {
      BootstrapPartitions->AddPartitionList(*it->second);
      ++FRepsMerged;
    }
    FPending.erase(it);
    ++FNextToMerge;
  }
}

// Once replicates have begun, the engine's own percent is ignored and the merged share shown
// instead: 37 of 200 is 18.5, rounded to 19. The base call's answer is dropped, so only
// termination stops a replicate.
bool TBootstrapMPTreeSearchThread::SearchProgress(int Percent, const std::string& Status) {
  if (RepsTaken() == 0) return TMPTreeSearchThread::SearchProgress(Percent, Status);
  const int merged = RepsMerged();
  TMPTreeSearchThread::SearchProgress(
      NoOfBootReps > 0 ? static_cast<int>(std::lround(100.0 * merged / NoOfBootReps)) : 100, "Bootstrapping MP Trees");
  return Terminated();
}

void TBootstrapMPTreeSearchThread::DoOnProgress() {
  if (!ProgressDlg) return;
  if (RepsTaken() == 0) return TMPTreeSearchThread::DoOnProgress();
  ProgressDlg->UpdateRunStatusInfo("Status", StatusText);
  ProgressDlg->UpdateRunStatusInfo("Bootstrap Rep #",
                                   std::to_string(std::min(RepsMerged(), NoOfBootReps)) + " of " + std::to_string(NoOfBootReps));
  ProgressDlg->SetPercentDone(Progress);
  ProgressDlg->Refresh();
}

// Runs after a stop as well; the supports are then out of the replicates merged so far, not the
// number asked for.
void TBootstrapMPTreeSearchThread::ApplySupports() {
  const int reps = std::min(RepsMerged(), NoOfBootReps);
  if (!BootstrapPartitions) return;
  BootstrapPartitions->BuildBootstrapPartitionsText(reps, 0.5);
  if (!TreeList) return;
  TreeList->SetisStats(true);
  const int n = MPTree->NoOfOTUs();
  std::vector<double> stats(static_cast<std::size_t>(n - 1));
  for (int i = 0; i < TreeList->Count(); ++i) {
    TTreeData& tree = *TreeList->Items(i);
    std::fill(stats.begin(), stats.end(), 0.0);
    BootstrapPartitions->CompareTree(tree.NodeArray(), stats);
    auto out = tree.StatsArray();
    // Entry k belongs to interior node n + k: with 5 taxa, entries 0 to 3 go to nodes 5 to 8, the
    // last being the root.
    for (int k = 0; k < n - 1; ++k)
      if (static_cast<std::size_t>(n + k) < out.size()) out[static_cast<std::size_t>(n + k)] = stats[static_cast<std::size_t>(k)];
  }
}

void TBootstrapMPTreeSearchThread::Execute() {
  Done = false;
  StartTime = Now();
  // Stays 1 if the run is terminated; 0 is set only at the end.
  SetReturnValue(1);
  RunRecorded([this] {
    // 1. The unresampled data.
    if (MPTree->Search()) {
      ResultLength = MPTree->GetMinTreeLength();
      if (TreeList) MPTree->GetTreeList(*TreeList);
    }
    Progress = 100;
    if (ProgressDlg && ShowProgress) Synchronize([this] { TMPTreeSearchThread::DoOnProgress(); });
    if (BootstrapPartitions) BootstrapPartitions->Reset();
    // Workers read these two without the lock, so they are fixed before any worker starts.
    FRepSearchLevel = MPTree->SearchLevel;
    FRepTBR = MPTree->IsTBR;
    // Replicates on this engine overwrite these three settings, hence the copies.
    const int savedMaxTrees = MPTree->MaxNoOfTrees(), savedInit = MPTree->MaxNoOfInitTrees();
    const bool savedRandom = MPTree->IsRandomAddition;
    std::exception_ptr failure;
    if (!Terminated() && NoOfBootReps > 0) {
      // 2. The workers, each with an engine of its own on the same data.
      const int workers = std::min(NoOfWorkers, NoOfBootReps);
      for (int i = 1; i < workers; ++i) {
        auto w = std::make_unique<TMPTreeSearchChildThread>(nullptr, FSeqs, MPTree->NoOfSites(), FStateBitWidth);
        w->Parent = this;
        w->WorkerIndex = i;
        FWorkers.push_back(std::move(w));
      }
      std::unique_ptr<TMultithreadCalcGuard> guard;
      if (!FWorkers.empty()) guard = std::make_unique<TMultithreadCalcGuard>();
      try {
        for (auto& w : FWorkers) w->Start();
        for (;;) {
          const int rep = GetNextReplicate();
          if (rep < 0) break;
          // Using SearchProgress as the stop test keeps the window current while this thread is
          // deep in a replicate; the 0 passed is not shown.
          AddReplicate(rep, SearchReplicate(*MPTree, rep, [this] { return SearchProgress(0, StatusText); }));
          SearchProgress(0, "Bootstrapping MP Trees");
        }
      } catch (...) {
        // Held back rather than thrown on, because the workers still call into this object and
        // must be waited for first.
        failure = std::current_exception();
      }
      // The workers finish the replicates they hold; they stop early only with the run or
      // after a failure here.
      for (auto& w : FWorkers) {
        if (failure) w->Terminate();
        w->WaitFor();
      }
      guard.reset();
      {
        std::lock_guard<std::mutex> g(FLock);
        // Whatever finished after a gap left by a stop still counts, in replicate order.
        while (!FPending.empty()) {
          // Jumps to the lowest waiting number: with 5 never delivered and 6 and 7 waiting, the
          // next number goes from 5 to 6 and both merge. Each pass removes at least one entry, so
          // the loop ends.
          FNextToMerge = FPending.begin()->first;
          MergeReady();
        }
      }
      for (auto& w : FWorkers)
        if (!failure && w->ExceptionName != "none") {
          if (w->ExceptionName == "EOutOfMemory") throw std::bad_alloc();
          failure = std::make_exception_ptr(EOrvaError(w->ExceptionMessage));
        }
      FWorkers.clear();
    }
    TimeLeft = "00:00:00";
    StatusText = "Finalizing...";
    Progress = 99;
    if (ProgressDlg && ShowProgress) Synchronize([this] { DoOnProgress(); });
    // Comes before the rethrow, so the engine gets its own settings and unweighted sites back
    // after a held failure too.
    MPTree->SetMaxNoOfTrees(savedMaxTrees);
    MPTree->SetMaxNoOfInitTrees(savedInit);
    MPTree->IsRandomAddition = savedRandom;
    MPTree->ClearSiteWeights();
    if (failure) std::rethrow_exception(failure);
    ApplySupports();
  });
  if (Terminated())
    IsCancelled = true;
  else
    SetReturnValue(0);
  Done = true;
}

}  // namespace orva
