#pragma once
// Bootstraps of the branch-and-bound, min-mini and random-addition searches.
//
// The coordinator searches the data, then resamples the informative sites of replicate after
// replicate on itself and, for branch-and-bound and min-mini, on worker threads. Replicate r
// draws its sites (and its random addition order) from a generator seeded ReplicateSeed(RunSeed,
// r); its equally parsimonious trees share a weight of 1 and are merged in replicate order, so the
// supports do not depend on the number of workers. Replicates are counted when merged: that count
// is the progress figure, the count the partition text and the supports are out of, and the
// answer of GetCompletedReps for a run stopped with kept replicates.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/MORVAThread.h"
#include "engines/parsimony/MCNISearchThread.h"
#include "engines/parsimony/MParsimSearchThread.h"
#include "tree/MPartitionList.h"

namespace orva {

// The replicates of one bootstrap: handed out once each, merged in order.
class TParsimRepPool {
 public:
  int NoOfBootReps = 0;
  int RunSeed = 1;
  TPartitionList* Partitions = nullptr;  // not owned
  std::function<bool()> Stopping;        // the run is being stopped
  std::function<void()> OnMerged;        // called outside the lock after each merge

  // The next replicate number (from 1), or -1 when all are handed out or the run stops.
  int GetNextReplicate();
  // Takes replicate Rep's trees (null: stopped, nothing to merge) and merges all that are next.
  void AddReplicate(int Rep, std::unique_ptr<TTreeList> Trees);
  // Merges what finished after a gap left by a stop.
  void MergeRemaining();
  int RepsTaken() const;
  int RepsMerged() const;
  int LastKept() const;  // trees of the last merged replicate
  // A worker ended; wakes the coordinator's wait.
  void Notify();
  // Waits until Ready or at most Timeout.
  void WaitFor(const std::function<bool()>& Ready, std::chrono::milliseconds Timeout);

  // The weights of NoOfInfoSites draws over the informative sites.
  static std::vector<int> Resample(TRandomGenerator& Random, int NoOfInfoSites);

 private:
  void MergeReady();
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  int FRepsTaken = 0;
  int FRepsMerged = 0;
  int FNextToMerge = 1;
  int FLastKept = 0;
  std::map<int, std::unique_ptr<TTreeList>> FPending;
};

// A search that runs bootstrap replicates of its pool instead of the data.
template <class TSearch>
class TParsimBootWorker : public TSearch {
 public:
  using TSearch::TSearch;
  ~TParsimBootWorker() override { this->StopAndWait(); }

  TParsimRepPool* Pool = nullptr;
  int WorkerIndex = 0;  // 0: the coordinator
  std::atomic<bool> Done{false};

 protected:
  void Execute() override;
  // The replicate loop.
  void Search() override;
  // One search of the current data.
  virtual void SingleSearch() { TSearch::Search(); }
  bool RunStopping() const { return this->Terminated() || (Pool && Pool->Stopping && Pool->Stopping()); }
};

// The coordinator: the data first, then the replicates; the supports into the data's trees.
template <class TWorker>
class TParsimBootCoordinator : public TWorker, public IBootstrapRepsThread {
 public:
  template <class... TArgs>
  explicit TParsimBootCoordinator(TArgs&&... Args) : TWorker(std::forward<TArgs>(Args)...) {
    this->Pool = &FPool;
    FPool.Stopping = [this] { return this->Terminated(); };
    FPool.OnMerged = [this] { ReplicateProgress(); };
  }
  ~TParsimBootCoordinator() override { this->StopAndWait(); }

  TPartitionList* BootstrapPartitions = nullptr;  // the caller's; not owned
  int NoOfBootReps = 0;
  int RunSeed = 1;
  int NoOfWorkers = 1;
  int RecordedRepCount = -1;
  bool UseCompletedReps = false;

  int RepsTaken() const { return FPool.RepsTaken(); }
  int RepsMerged() const { return FPool.RepsMerged(); }
  int GetCompletedReps() const override { return RepsMerged(); }
  void SetUseCompletedRepsOnly(bool Value) override { UseCompletedReps = Value; }
  void SetRecordedRepCount(int Reps) override { RecordedRepCount = Reps; }

 protected:
  void Search() override;
  void DoOnProgress() override;
  virtual std::unique_ptr<TWorker> NewWorker() = 0;
  // The random-addition bootstrap shows "Bootstraps Completed" and the trees kept; the others
  // "Bootstrap Rep #".
  bool FSerialProgress = false;
  // Min-mini switches the progress display off before the search of the data.
  bool FQuietDataSearch = false;

 private:
  void ReplicateProgress();
  TParsimRepPool FPool;
  std::atomic<bool> FInReplicates{false};
};

class TBranchBoundChildSearchThread : public TParsimBootWorker<TBranchBoundSearchThread> {
 public:
  using TParsimBootWorker<TBranchBoundSearchThread>::TParsimBootWorker;
};

class TBootstrapBranchBoundSearchThread : public TParsimBootCoordinator<TBranchBoundChildSearchThread> {
 public:
  // Workers: the threads asked for, cut to what fits in MemoryPercent of the free memory.
  TBootstrapBranchBoundSearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                    int NoOfSites, int StateBitWidth, int NoOfBootReps, int Workers,
                                    int MemoryPercent, double AvailableMemory = -1);
  ~TBootstrapBranchBoundSearchThread() override;

 protected:
  std::unique_ptr<TBranchBoundChildSearchThread> NewWorker() override;

 private:
  const std::vector<std::vector<std::uint32_t>>& FSeqs;
  int FNoOfSites, FStateBitWidth;
};

class TBootstrapMiniMini_CNIChildSearchThread : public TParsimBootWorker<TMiniMini_CNISearchThread> {
 public:
  using TParsimBootWorker<TMiniMini_CNISearchThread>::TParsimBootWorker;
};

class TBootstrapMiniMini_CNISearchThread : public TParsimBootCoordinator<TBootstrapMiniMini_CNIChildSearchThread> {
 public:
  TBootstrapMiniMini_CNISearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                     int NoOfSites, int StateBitWidth, int SearchLevel, int SearchFactor,
                                     int NoOfBootReps, int Workers, int MemoryPercent, double AvailableMemory = -1);
  ~TBootstrapMiniMini_CNISearchThread() override;

 protected:
  std::unique_ptr<TBootstrapMiniMini_CNIChildSearchThread> NewWorker() override;

 private:
  const std::vector<std::vector<std::uint32_t>>& FSeqs;
  int FNoOfSites, FStateBitWidth;
};

// The random-addition bootstrap runs its replicates one after the other in its own thread.
class TBootstrapRBA_CNISearchThread : public TParsimBootCoordinator<TParsimBootWorker<TRBA_CNISearchThread>> {
 public:
  TBootstrapRBA_CNISearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                int NoOfSites, int StateBitWidth, int SearchLevel, int NoOfReps, int NoOfBootReps);
  ~TBootstrapRBA_CNISearchThread() override;

 protected:
  std::unique_ptr<TParsimBootWorker<TRBA_CNISearchThread>> NewWorker() override { return nullptr; }
};

}  // namespace orva
