/*
 * Runs the bootstrap. The coordinator builds the observed tree, copies it to DataTree, and then
 * runs the same Search loop as its workers. Each pass draws a replicate number, resamples the
 * sites, recomputes the distances, builds a tree and hands it to ReplicateDone. Number drawing and
 * split counting share CriticalSection; matrices, trees and computers belong to one thread each.
 * When all threads have ended, MergePartitions restores the observed tree and writes the supports
 * on it. The interior-branch test replaces this flow with a single-threaded loop that sums branch
 * lengths. The distance computer must be set before the run starts.
 */
#include "engines/distance/MBootstrapTreeThreads.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "core/EOrvaError.h"
#include "core/MRandom.h"
#include "core/MRuntimeProgress.h"
#include "core/MSpecialFunctions.h"
#include "core/MSystemInfo.h"
#include "engines/distance/MNucDist.h"

namespace orva {
namespace {

// Called in the base-class initialiser of TBootstrapMEThread, so a null or empty list ends in a
// message before its first tree is touched.
TTreeData* FirstBootstrapTree(TTreeList* list) {
  if (!list || list->Count() == 0) throw EOrvaError("The bootstrap needs a tree list with a tree.");
  return list->Items(0);
}

// Sets a flag when the scope ends, however it ends.
struct TSetOnExit {
  // A reference, so the write reaches the worker's own Done flag, which AllWorkersDone reads from
  // other threads.
  std::atomic<bool>& Flag;
  ~TSetOnExit() { Flag = true; }
};

}  // namespace

// --- Distance computer of the replicates ---

TSeqDistBootComputer::TSeqDistBootComputer(TSeqDistBase& Computer, PDistanceMatrix* Matrix)
    : FComputer(&Computer), FMatrix(Matrix) {}

// FOwned is declared before FComputer and so initialised first; swapping the two declarations
// would make get() read an unset pointer.
TSeqDistBootComputer::TSeqDistBootComputer(std::unique_ptr<TSeqDistBase> Computer, PDistanceMatrix* Matrix)
    : FOwned(std::move(Computer)), FComputer(FOwned.get()), FMatrix(Matrix) {}

// Defined here because the header only forward-declares TSeqDistBase, and unique_ptr needs the
// complete type to delete it.
TSeqDistBootComputer::~TSeqDistBootComputer() = default;

int TSeqDistBootComputer::SiteFreqCount() const {
  // Without weights every site counts once: all of them are resampled.
  return FComputer->SiteFreqCount > 0 ? FComputer->SiteFreqCount : FComputer->NoOfSites;
}

std::unique_ptr<IBootDistComputer> TSeqDistBootComputer::Clone(PDistanceMatrix* Matrix) const {
  std::unique_ptr<TSeqDistBase> copy = FComputer->CreateCopy();
  if (!copy) throw EOrvaError("This distance computer cannot be copied for the bootstrap replicates.");
  copy->NoOfThreads = 1;  // the replicates already run in parallel
  return std::make_unique<TSeqDistBootComputer>(std::move(copy), Matrix);
}

// The weights stay in the computer after the call, and SiteFreqCount() then reports their number.
// Pointing DistMat at FMatrix each time sends the results to this wrapper's matrix whatever the
// computer was set to before.
bool TSeqDistBootComputer::Compute(std::span<const int> Weights) {
  FComputer->SiteFreq.assign(Weights.begin(), Weights.end());
  FComputer->SiteFreqCount = static_cast<int>(Weights.size());
  FComputer->DistMat = FMatrix;
  if (FComputer->DistPack && FComputer->DistPack->ContainsDistType(gdMCL)) return FComputer->ComputeDistancesSE();
  return FComputer->ComputeDistances();
}

void TSeqDistBootComputer::SetShowProgress(bool Value) { FComputer->ShowProgress = Value; }

double TSeqDistBootComputer::WorkMemory() const { return FComputer->WholeMatrixMemory(); }

// --- Worker ---

TBootstrapCustomTreeChildThread::TBootstrapCustomTreeChildThread(TBootstrapCustomTreeThread* Coordinator,
                                                                 int ThreadIndex)
    : TCustomTreeSearchThread(nullptr, nullptr), ThreadIndex(ThreadIndex), Coordinator(Coordinator) {
  ShowProgress = false;
}

TBootstrapCustomTreeChildThread::TBootstrapCustomTreeChildThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TCustomTreeSearchThread(Tree, DistMat), ThreadIndex(0), Coordinator(nullptr) {}

// The thread works on the tree, matrix and computers owned here, so it must have ended before
// those members are destroyed.
TBootstrapCustomTreeChildThread::~TBootstrapCustomTreeChildThread() { StopAndWait(); }

bool TBootstrapCustomTreeChildThread::ComputeReplicateDist() {
  if (!DistComputer) return false;
  // A fresh generator for each replicate carries no state over from the previous one, so skipped
  // replicates do not shift the draws of later ones.
  TRandomGenerator generator(ReplicateSeed(Coordinator->RunSeed, FCurrentRep));
  generator.GenerateBootstrapWeights(BootTable);
  bool ok = false;
  try {
    ok = DistComputer->Compute(BootTable);
  } catch (...) {
    // An exception counts as a replicate that could not be computed: the caller skips it and the
    // thread goes on with the next.
    ok = false;
  }
  // Compute fills the lower triangle only, so it is mirrored and the diagonal cleared before a
  // tree computer reads the matrix. This also runs after a failure, when the callers do not use
  // the matrix.
  PDistanceMatrix& d = *DistMat;
  const int n = TreeData->NoOfOTUs();
  for (int i = 0; i < n; ++i) {
    d[i][i] = 0;
    for (int j = 0; j < i; ++j) d[j][i] = d[i][j];
  }
  return ok;
}

void TBootstrapCustomTreeChildThread::Search() {
  TSetOnExit done{Done};
  while (!Terminated()) {
    const int r = Coordinator->GetNextReplicate();
    if (r < 0) break;
    FCurrentRep = r;
    // The replicate number is used up even when it is skipped, so RepsDone can end below NoOfReps
    // and the result is then reported as partial.
    if (!ReplicateDistFunc || !ReplicateDistFunc()) continue;  // skipped: not counted
    // Cleared before each tree so that the test below speaks of this tree alone.
    ComputerStopped = false;
    TreeComputer->ComputeTree();
    if (ComputerStopped) break;  // stopped part-way: the tree is not whole and is not counted
    Coordinator->ReplicateDone(TreeList ? *TreeList->Items(0) : *TreeData);
  }
}

void TBootstrapCustomTreeChildThread::Execute() { Search(); }

// --- Main bootstrap thread ---

TBootstrapCustomTreeThread::TBootstrapCustomTreeThread(TTreeData* Tree, PDistanceMatrix* DistMat, int MaxMemPercent)
    : TBootstrapCustomTreeChildThread(Tree, DistMat) {
  // Lets the main thread run the workers' loop unchanged: it draws numbers from itself and reports
  // its trees to itself.
  Coordinator = this;
  // If the query leaves this at 0, the budget is 0 and the run falls back to one thread.
  std::uint64_t available = 0;
  GetAvailablePhysicalMemory(available);
  const double budget = std::trunc(static_cast<double>(available) * MaxMemPercent / 100.0);
  MemBudget = budget;
  MemPerThread = TBootstrapCustomTreeThread::EstimateMemPerThread();
  // One processor is left free. With 8 processors the start value is 7; a budget of 3.5 times
  // MemPerThread then cuts it to 3.
  NoOfThreads = std::max(1, GetNoOfProcessors() - 1);
  if (budget < NoOfThreads * MemPerThread) NoOfThreads = std::max(1, static_cast<int>(std::trunc(budget / MemPerThread)));
  ReplicateDistFunc = [this] { return ComputeReplicateDist(); };
  OnRepsDone = [this] { MergePartitions(); };
}

// Workers call back into this object, so they are ended and deleted here explicitly. Left to
// member destruction, FOwnedPartitions would go before FWorkers, since it is declared later, while
// a worker might still be counting into it.
TBootstrapCustomTreeThread::~TBootstrapCustomTreeThread() {
  StopAndWait();
  for (auto& w : FWorkers) w.reset();
}

// Grows with the square of the number of sequences: 100 of them give 106 * 101 * 8 = 85648 bytes.
// The distance computer's work memory is added in SetDistComputer.
double TBootstrapCustomTreeThread::EstimateMemPerThread() const {
  const double n = TreeData ? TreeData->NoOfOTUs() : 0;
  return (n + 6) * (n + 1) * 8;
}

void TBootstrapCustomTreeThread::SetNoOfThreads(int Value) {
  if (!FWorkers.empty()) return;
  NoOfThreads = Value;
  std::uint64_t available = 0;
  GetAvailablePhysicalMemory(available);
  // An explicit request is held against all the available memory, not against MemBudget, which is
  // a percentage of it.
  if (static_cast<double>(available) < NoOfThreads * MemPerThread)
    NoOfThreads = static_cast<int>(std::trunc(static_cast<double>(available) / MemPerThread));
  NoOfThreads = std::max(1, NoOfThreads);
}

void TBootstrapCustomTreeThread::SetDistComputer(IBootDistComputer* Computer) {
  DistComputer = Computer;
  if (!Computer || !FWorkers.empty()) return;
  MemPerThread = EstimateMemPerThread() + Computer->WorkMemory();
  // This can only lower the number of threads. Called after SetNoOfThreads, it can cut a requested
  // number further, down to what MemBudget holds.
  if (MemPerThread > 0 && MemBudget < NoOfThreads * MemPerThread)
    NoOfThreads = std::max(1, static_cast<int>(std::trunc(MemBudget / MemPerThread)));
}

// Numbers start at 1; with NoOfReps 3 the calls give 1, 2, 3 and then -1, which ends the caller's
// loop. Terminated() is the coordinator's, so stopping the main thread also stops the workers at
// their next draw. NextRep runs past NoOfReps and is no count of finished replicates.
int TBootstrapCustomTreeThread::GetNextReplicate() {
  std::lock_guard<std::mutex> lock(CriticalSection);
  ++NextRep;
  return NextRep <= NoOfReps && !Terminated() ? NextRep : -1;
}

// The lock keeps the split counts and RepsDone in step. The progress update runs under it too, so
// nothing called from there may take CriticalSection again: std::mutex is not recursive.
void TBootstrapCustomTreeThread::ReplicateDone(TTreeData& Tree) {
  std::lock_guard<std::mutex> lock(CriticalSection);
  PartitionsInUse().AddNodeArray(Tree.NodeArray(), 1.0);
  ++RepsDone;
  UpdateBootProgress(static_cast<int>(std::trunc(static_cast<double>(RepsDone) / NoOfReps * 100)));
}

// Covers the workers only, not the main thread's own loop, and is true when there are no workers.
bool TBootstrapCustomTreeThread::AllWorkersDone() const {
  for (const auto& w : FWorkers)
    if (!w->Done) return false;
  return true;
}

void TBootstrapCustomTreeThread::UpdateBootProgress(int Percent) {
  // Stored even when no dialog is shown; DoOnBootProgress takes no argument and reads the
  // percentage from here.
  BootPercent = Percent;
  UpdateTimeLeft(Percent);
  if (!ProgressDlg || !ShowBootProgress) return;
  try {
    Synchronize([this] { DoOnBootProgress(); });
  } catch (...) {
    // A failure to repaint never stops the replicates.
  }
}

void TBootstrapCustomTreeThread::DoOnBootProgress() {
  ProgressDlg->UpdatePercentProgress(BootPercent);
  ProgressDlg->AddRunStatusInfo("Bootstrap Rep #", std::to_string(RepsDone) + "/" + std::to_string(NoOfReps) + " [" +
                                                       TimeLeft + " remaining]");
  ProgressDlg->Refresh();
}

std::unique_ptr<TBootstrapCustomTreeChildThread> TBootstrapCustomTreeThread::CreateWorker(int index) {
  auto w = std::make_unique<TBootstrapCustomTreeChildThread>(this, index);
  const int n = TreeData->NoOfOTUs();
  // The order matters: the matrix must exist before the distance computer is cloned onto it, and
  // the matrix and tree before NewComputer receives them.
  w->FOwnedMatrix = std::make_unique<PDistanceMatrix>(CreateSquareMatrix(n));
  w->DistMat = w->FOwnedMatrix.get();
  if (UsesTreeList()) {
    w->FOwnedList = std::make_unique<TTreeList>();
    w->FOwnedList->Add(std::make_unique<TTreeData>(n, true, false, false));
    w->TreeList = w->FOwnedList.get();
    w->TreeData = w->TreeList->Items(0);
  } else {
    w->FOwnedTree = std::make_unique<TTreeData>(n, true, false, false);
    w->TreeData = w->FOwnedTree.get();
  }
  if (DistComputer) {
    w->FOwnedDistComputer = DistComputer->Clone(w->DistMat);
    w->DistComputer = w->FOwnedDistComputer.get();
    w->NoOfBootSites = w->DistComputer->SiteFreqCount();
    w->BootTable.assign(static_cast<std::size_t>(w->NoOfBootSites), 0);
    // The raw pointer stays valid because the function is stored in the worker it points to, and
    // returning the unique_ptr does not move the object.
    w->ReplicateDistFunc = [raw = w.get()] { return raw->ComputeReplicateDist(); };
  }
  w->TreeComputer = NewComputer(w->TreeList, w->TreeData, w->DistMat);
  return w;
}

void TBootstrapCustomTreeThread::CheckSomeReplicateDone() const {
  if (RepsDone > 0) return;
  if (Terminated()) throw EOrvaError("The bootstrap was stopped before any replicate was finished, so there are no bootstrap supports.");
  throw EOrvaError("No bootstrap replicate could be computed: the distances of every replicate failed.");
}

void TBootstrapCustomTreeThread::Execute() {
  StartTime = Now();
  // Stays 1 on every early return or exception; only a complete pass to the end can set 0.
  SetReturnValue(1);
  if (!DistComputer) throw EOrvaError("The bootstrap has no distance computer.");
  if (NoOfReps < 1) throw EOrvaError("The bootstrap needs at least one replicate.");
  NoOfBootSites = DistComputer->SiteFreqCount();
  BootTable.assign(static_cast<std::size_t>(NoOfBootSites), 0);
  const int n = TreeData->NoOfOTUs();
  if (!Partitions) FOwnedPartitions = std::make_unique<TPartitionList>(n, NoOfReps);

  // The tree of the observed data.
  TreeComputer->ComputeTree();
  // The search works on the list, so its first tree is fetched again instead of relying on the old
  // pointer.
  if (TreeList) TreeData = TreeList->Items(0);
  if (Terminated()) {
    // Stopped before the observed tree was finished, so there is nothing to label; HasResult is
    // false from here on.
    IsCancelled = true;
    return;
  }
  // The main thread builds its own replicates into the same tree, so the observed one is copied
  // first and put back by MergePartitions.
  DataTree = TreeData->Clone();
  SetInitialTreeByNJ(true);
  ShowProgress = false;
  DistComputer->SetShowProgress(false);

  // The main thread counts as one: 7 threads for 3 replicates become 3, that is two workers.
  // std::clamp needs NoOfReps to be at least 1, which was checked above.
  const int threads = std::clamp(NoOfThreads, 1, NoOfReps);
  std::optional<TMultithreadCalcGuard> multithreaded;
  if (threads > 1) multithreaded.emplace();
  // All workers are created before the first is started, so a failure while making one leaves no
  // thread running.
  for (int i = 1; i < threads; ++i) FWorkers.push_back(CreateWorker(i));
  StartTime = Now();
  RepsDone = 0;
  BootPercent = 0;
  UpdateBootProgress(0);
  std::exception_ptr failure;
  try {
    for (auto& w : FWorkers) w->Start();
    Search();
  } catch (...) {
    // The exception is held back until the workers have ended, because they still use this object.
    failure = std::current_exception();
    for (auto& w : FWorkers) w->Terminate();
  }
  // Every worker ends after its current replicate (the numbers have run out or the run is
  // stopped); none may still count when the splits are merged.
  for (auto& w : FWorkers) w->WaitFor();
  if (failure) std::rethrow_exception(failure);
  // One failed worker fails the run, even if other replicates were counted.
  for (auto& w : FWorkers)
    if (w->Outcome() == toFailed) throw EOrvaError(w->FatalError().Message, w->FatalError().HelpContext);
  CheckSomeReplicateDone();
  if (OnRepsDone) OnRepsDone();
  TimeLeft = "00:00:00";
  // A stopped run with some finished replicates still has its supports merged, but returns 1.
  SetReturnValue(Terminated() ? 1 : 0);
}

bool TBootstrapCustomTreeThread::HasResult() const {
  const TThreadOutcome o = Outcome();
  return (o == toFinished || o == toStopped) && !IsCancelled && RepsDone > 0;
}

std::string TBootstrapCustomTreeThread::PartialNote() const {
  if (!Partial()) return "";
  return "Bootstrap supports are counted out of the " + std::to_string(RepsDone) + " replicates finished of the " +
         std::to_string(NoOfReps) + " requested.";
}

void TBootstrapCustomTreeThread::MergePartitions() {
  std::lock_guard<std::mutex> lock(CriticalSection);
  if (TreeList) {
    while (TreeList->Count() > 1) TreeList->Delete(TreeList->Count() - 1);
    TreeData = TreeList->Items(0);
  }
  TreeData->Assign(*DataTree);
  TPartitionList& partitions = PartitionsInUse();
  partitions.BuildBootstrapPartitionsText(RepsDone, 0.5);
  if (Partial()) partitions.Information.push_back(PartialNote());
  const int n = TreeData->NoOfOTUs();
  TreeData->SetisStats(true);
  // An unrooted tree of fewer than four sequences has no internal branch to support.
  if (n < 4) return;
  // One slot for each internal node of a rooted binary tree, where slot k belongs to node n + k: 5
  // sequences give 4 slots for nodes 5 to 8. The root is passed over because no branch lies above
  // it.
  std::vector<double> stats(static_cast<std::size_t>(n - 1), 0.0);
  partitions.CompareTree(TreeData->NodeArray(), stats);
  const int root = TreeData->GetRootIndex();
  for (int k = 0; k < n - 1; ++k)
    if (k != root) TreeData->SetStats(n + k, stats[static_cast<std::size_t>(k)]);
}

// --- Bootstrap tree kinds ---

TBootstrapUPGMAThread::TBootstrapUPGMAThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TBootstrapCustomTreeThread(Tree, DistMat, 50) {
  StatusName = "Searching UPGMA Tree";
  // Made here and not in the base constructor, where NewComputer is still pure virtual.
  TreeComputer = NewComputer(nullptr, Tree, DistMat);
  ConnectComputer();
}

std::unique_ptr<TCustomTreeComputer> TBootstrapUPGMAThread::NewComputer(TTreeList*, TTreeData* Tree,
                                                                        PDistanceMatrix* DistMat) const {
  return std::make_unique<TUPGMATreeComputer>(Tree, DistMat);
}

TBootstrapNJThread::TBootstrapNJThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TBootstrapCustomTreeThread(Tree, DistMat, 50) {
  StatusName = "Searching NJ Tree";
  TreeComputer = NewComputer(nullptr, Tree, DistMat);
  ConnectComputer();
}

std::unique_ptr<TCustomTreeComputer> TBootstrapNJThread::NewComputer(TTreeList*, TTreeData* Tree,
                                                                     PDistanceMatrix* DistMat) const {
  return std::make_unique<TNJTreeComputer>(Tree, DistMat);
}

TBootstrapMEThread::TBootstrapMEThread(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TBootstrapCustomTreeThread(FirstBootstrapTree(TreeList), DistMat, 50) {
  // The parameter hides the member of the same name, hence this->.
  this->TreeList = TreeList;
  StatusName = "Searching ME Tree";
  TreeComputer = NewComputer(TreeList, nullptr, DistMat);
  ConnectComputer();
}

std::unique_ptr<TCustomTreeComputer> TBootstrapMEThread::NewComputer(TTreeList* List, TTreeData*,
                                                                     PDistanceMatrix* DistMat) const {
  return std::make_unique<TMETreeComputer>(List, DistMat);
}

// TreeData is replaced by the tree the computer returns, so callers must read lengths through
// TreeData after each call.
void TBootstrapMEThread::ComputeOLSBLens() { TreeData = Computer().ComputeBLens(); }

// --- Interior-branch test ---

TBootstrapUserTreeDistThread::TBootstrapUserTreeDistThread(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TBootstrapMEThread(TreeList, DistMat) {
  // All replicates are fitted on the one tree and matrix, and no splits are counted, so there are
  // neither workers nor a merge step.
  SetNoOfThreads(1);
  OnRepsDone = nullptr;
}

void TBootstrapUserTreeDistThread::Execute() {
  StartTime = Now();
  SetReturnValue(1);
  if (!DistComputer) throw EOrvaError("The interior-branch test has no distance computer.");
  if (NoOfReps < 1) throw EOrvaError("The interior-branch test needs at least one replicate.");
  NoOfBootSites = DistComputer->SiteFreqCount();
  BootTable.assign(static_cast<std::size_t>(NoOfBootSites), 0);
  DistComputer->SetShowProgress(false);
  RepsDone = 0;
  Search();
  TimeLeft = "00:00:00";
  SetReturnValue(Terminated() ? 1 : 0);
}

void TBootstrapUserTreeDistThread::Search() {
  if (TreeMethod != 0) {
    ShowProgress = false;
    // 1 builds an NJ tree; any other non-zero value builds an ME tree.
    if (TreeMethod == 1) {
      TNJTreeComputer nj(TreeData, DistMat);
      nj.ComputeTree();
    } else {
      TMETreeComputer me(TreeList, DistMat);
      me.InitialTreeByNJ = true;
      me.ComputeTree();
      TreeData = TreeList->Items(0);
    }
    if (Terminated()) {
      IsCancelled = true;
      return;
    }
  }
  TreeData->SetisSE(true);
  TreeData->SetisStats(true);
  const int n = TreeData->NoOfOTUs();
  // A rooted binary tree of n tips has 2n - 2 branches, one above each node but the root: 4 tips
  // give 6.
  const std::size_t branches = static_cast<std::size_t>(2 * n - 2);
  std::vector<double> observed(branches), sum(branches, 0.0), sumSq(branches, 0.0);
  ComputeOLSBLens();
  // Saved because every replicate overwrites the lengths in the tree; they are written back with
  // the statistics below.
  for (std::size_t k = 0; k < branches; ++k) observed[k] = TreeData->BLen(static_cast<int>(k));
  const double observedLength = TreeData->Value;
  StartTime = Now();
  for (int r = 1; r <= NoOfReps && !CheckStop(); ++r) {
    FCurrentRep = r;
    if (!ComputeReplicateDist()) continue;  // skipped: not counted
    ComputeOLSBLens();
    for (std::size_t k = 0; k < branches; ++k) {
      const double b = TreeData->BLen(static_cast<int>(k));
      sum[k] += b;
      sumSq[k] += b * b;
    }
    ++RepsDone;
    UpdateBootProgress(static_cast<int>(std::trunc(static_cast<double>(r) / NoOfReps * 100)));
  }
  CheckSomeReplicateDone();
  // The standard error divides by reps - 1, which would be zero for a single replicate.
  if (RepsDone < 2) throw EOrvaError("The interior-branch test needs at least two replicates whose distances could be computed.");
  // Means over the replicates that were counted, so skipped or stopped ones do not bias them.
  const double reps = RepsDone;
  for (std::size_t k = 0; k < branches; ++k) {
    const int node = static_cast<int>(k);
    const double mean = sum[k] / reps, meanSq = sumSq[k] / reps;
    const double blen = observed[k];
    TreeData->SetBLen(node, blen);
    // Variance as the mean of squares minus the squared mean; rounding can push it slightly below
    // zero when the lengths hardly differ.
    const double v = meanSq - mean * mean;
    double se = 0, stat = 0;
    if (v <= 0) {
      // Without spread no ratio can be formed: the confidence is 99.99, or 0 when the length was 0
      // in every replicate.
      stat = meanSq > 0 ? 99.99 : 0;
    } else {
      // The factor turns the variance into the sample variance. Lengths 1 and 3 give mean 2, mean
      // square 5 and v = 1, so se = sqrt(1 * 2 / 1) = 1.41.
      se = std::sqrt(v * reps / (reps - 1));
      // A length not above 0 gets no confidence. Otherwise the two-sided normal level is used: a
      // length of 1.96 standard errors has an upper tail of 0.025, giving 100 - 200 * 0.025 = 95.
      if (blen <= 0) stat = 0;
      else if (se <= 1e-13) stat = 99.99;
      else stat = 100 - 200 * NormalUpperTailPValue(blen / se);
    }
    TreeData->SetSE(node, se);
    TreeData->SetStats(node, stat);
  }
  TreeData->Value = observedLength;
  // The root's two branches are one edge of the unrooted tree.
  TInternalNode root;
  TreeData->Node(TreeData->GetRootIndex(), root);
  // Both halves get the larger standard error and the larger confidence, so the edge reads the
  // same from either side; the two maxima may come from different halves.
  const double se = std::max(TreeData->SE(root.des1), TreeData->SE(root.des2));
  const double stat = std::max(TreeData->Stats(root.des1), TreeData->Stats(root.des2));
  for (int x : {root.des1, root.des2}) {
    TreeData->SetSE(x, se);
    TreeData->SetStats(x, stat);
  }
  // The stats are percentages here, not counts of replicates.
  if (TreeList) TreeList->MaxStats = 100.0;
}

}  // namespace orva
