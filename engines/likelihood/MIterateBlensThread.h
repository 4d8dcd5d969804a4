#pragma once
// The parallel passes over a likelihood tree's branches. In one pass every branch gets its own
// Newton step against the tree as it stood at the start of the pass; the coordinator (thread 0,
// which also works) hands out branches one at a time (a cherry's two leaves together), internal
// nodes first, and when all are done applies every new length at once, keeping them only when
// the log likelihood did not fall.
// After every second kept pass the coordinator may move all lengths on along the change of the
// last two passes, to where it would end if it went on shrinking as it did (kept only when the
// log likelihood rises): the passes' slow tail, where neighbouring branches overshoot each other
// in turn, costs one evaluation instead of many passes.
// Because each step reads only the start-of-pass tree, and the coordinator alone extrapolates, the
// lengths do not depend on the number of threads or on which thread took which branch.
//
// The coordinator runs in the calling thread and owns its workers: each has its own model copy
// and scratch storage, waits on a condition variable between passes and is joined when the
// coordinator ends. A worker that fails records its error and finishes its pass; the coordinator
// then stops the others, joins them and raises the first error. The tree is only read during a
// pass and is changed only by a whole pass or not at all.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engines/likelihood/MLTree.h"

namespace orva {

class TIterateBlensThread;

class TIterateBlensChildThread {
 public:
  // A worker (ThreadIndex > 0) makes its own copy of the tree's model here, on the preparing
  // thread; thread 0 computes with the tree's model, which nobody changes during a pass.
  TIterateBlensChildThread(TIterateBlensThread& MainThread, TMLTree& Tree, int ThreadIndex);
  virtual ~TIterateBlensChildThread();
  TIterateBlensChildThread(const TIterateBlensChildThread&) = delete;
  TIterateBlensChildThread& operator=(const TIterateBlensChildThread&) = delete;

  const int ThreadIndex;
  TIterateBlensThread& MainThread;
  const TSubstitutionModel* Model = nullptr;

  // Steps on the nodes handed out until none is left; stops early when the pass is stopped.
  void IterateNodes();

 protected:
  friend class TIterateBlensThread;
  // The worker's body: a pass each time the coordinator starts one, until told to terminate.
  void Execute();

  std::unique_ptr<TGammaRateVariationModel> FOwnModel;
  // Thread 0 works in the tree's own scratch; a worker in one of its own.
  std::unique_ptr<TBranchScratch> FOwnScratch;
  TBranchScratch* FScratch = nullptr;
  bool Done = true;  // guarded by the coordinator's lock
  std::thread FThread;
};

// The threads a pass over Units branches of CellsPerUnit likelihood cells each (patterns x rates x
// states x states) is worth: at most Asked and Units, and one per MinCellsPerThread cells (none
// when 0). On small data the workers' model copies and wake-ups cost more than the work they
// take: the analyser's runs ask kMinCellsPerThread.
inline constexpr std::int64_t kMinCellsPerThread = std::int64_t{1} << 21;
int IterateBlensThreadCount(int Asked, int Units, std::int64_t CellsPerUnit, std::int64_t MinCellsPerThread);

class TIterateBlensThread : public TIterateBlensChildThread {
 public:
  // Workers for the tree's NoOfThreads - 1 others (as many as the work is worth) are prepared
  // (their model copies made) here; they start with the first pass.
  explicit TIterateBlensThread(TMLTree& Tree);
  // Tells every worker to terminate and joins it.
  ~TIterateBlensThread() override;

  TMLTree& Tree;
  const int NoOfThreads;
  double Delta = 0.001;
  std::vector<double> NewBLen, NewVb, OldBLen, OldVb;

  // The passes until the log likelihood settles or MaxIter; 0, or 1 when told to terminate.
  // Raises the first error of any thread, after stopping and joining the workers.
  int Execute();
  // The next unit of the pass to work on (one branch, or a cherry's two leaves), or -1.
  int GetNextUnit();
  bool ChildrenDone() const;
  void StartPass();
  // Asks the run to stop after the pass in work (safe from any thread).
  void Terminate() { FTerminateRequested.store(true, std::memory_order_release); }

  // For tests and reports: passes run and passes undone because the likelihood fell.
  int NoOfPasses() const { return FPasses; }
  int NoOfPassesUndone() const { return FPassesUndone; }
  // Extrapolations tried after a pass, and those kept because they raised the log likelihood.
  int NoOfExtrapolations() const { return FExtrapolations; }
  int NoOfExtrapolationsKept() const { return FExtrapolationsKept; }
  int NoOfWorkersStarted() const { return FWorkersStarted; }

 private:
  friend class TIterateBlensChildThread;
  void RecordError(std::exception_ptr Error);
  void WaitForChildren();
  void StopWorkers();
  void Apply(const std::vector<int>& Nodes);
  void Restore(const std::vector<int>& Nodes);
  // After every second kept pass, when the change of these two passes shrank by a steady factor
  // from that of the two before: the lengths moved on along it to where that geometric series
  // ends, kept only when the log likelihood rises. True when they were kept.
  bool Extrapolate();
  // The passes before are not counted for the next extrapolation (after an undone pass or an
  // extrapolation).
  void ForgetSteps();

  std::vector<std::unique_ptr<TIterateBlensChildThread>> FWorkers;  // threads 1..NoOfThreads-1
  std::vector<int> FOrder;                                          // the pass's hand-out order
  std::vector<std::size_t> FUnitBegin;  // unit u is FOrder[FUnitBegin[u] .. FUnitBegin[u + 1])
  std::atomic<int> FNext{0};
  std::atomic<bool> FStopPass{false};
  std::atomic<bool> FTerminateRequested{false};
  mutable std::mutex FLock;
  std::condition_variable FWake;      // workers wait for a pass or the end
  std::condition_variable FAllDone;   // the coordinator waits for the workers
  int FPassNumber = 0;
  bool FTerminate = false;
  std::exception_ptr FError;
  int FPasses = 0, FPassesUndone = 0, FWorkersStarted = 0, FExtrapolations = 0, FExtrapolationsKept = 0;
  // The change of every length (by node index) over the last two kept passes (when FHaveStep) and
  // over the kept passes since (FKeptPasses counts them).
  std::vector<double> FLastStep, FPairStep;
  bool FHaveStep = false;
  int FKeptPasses = 0;
};

}  // namespace orva
