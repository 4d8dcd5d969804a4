#pragma once
// The heuristic maximum-parsimony search on a worker thread, and its bootstrap.
//
// TMPTreeSearchThread searches the data once and hands the equally parsimonious trees to the
// caller's list (a stopped search leaves the list untouched). TBootstrapMPTreeSearchThread does
// the same, then runs replicates on resampled sites on itself and worker threads: replicate r
// draws its sites and its random addition order from a generator seeded ReplicateSeed(RunSeed,
// r), every replicate is searched with the coordinator's settings, and the replicates' trees are
// merged in replicate order, so the supports do not depend on the number of threads. Replicates
// are counted when merged; that count answers the progress window's Stop question and is the
// count the partition text and the supports are out of.
//
// Errors are recorded in ExceptionName / ExceptionMessage ("none" without one): out of memory
// ends the thread quietly for the completion handler; any other keeps its class and message and
// is also the thread's fatal error.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MORVAThread.h"
#include "engines/distance/MTreeSearchThread.h"
#include "engines/parsimony/MMPTree.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva {

class TMPTreeSearchThread : public TTreeSearchThread {
 public:
  // TreeList is the caller's (not owned); Seqs are the prepared state arrays.
  TMPTreeSearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                      int StateBitWidth);
  ~TMPTreeSearchThread() override;

  std::unique_ptr<TMPTree> MPTree;
  TTreeList* TreeList;
  std::string StatusText;
  std::string ExceptionName = "none";
  std::string ExceptionMessage = "none";
  // The length of the trees handed to TreeList; -1 until a search of the data has finished.
  int ResultLength = -1;

  void SetMaxNoOfTrees(int Value) { MPTree->SetMaxNoOfTrees(Value); }
  void SetMaxNoOfInitTrees(int Value) { MPTree->SetMaxNoOfInitTrees(Value); }
  void SetSearchLevel(int Value) { MPTree->SearchLevel = Value; }
  void SetIsTBR(bool Value) { MPTree->IsTBR = Value; }
  void SetIsRandomAddition(bool Value) { MPTree->IsRandomAddition = Value; }
  // The seed of the random addition order of the unresampled search.
  void SetRandomSeed(int Seed) { MPTree->Random.InitRandomSeed(Seed); }
  int NoOfMPTrees() const { return MPTree->PartitionList().NoOfTrees(); }
  int MinTreeLength() const { return MPTree->GetMinTreeLength(); }
  int NoOfSites() const { return MPTree->NoOfSites(); }
  int TotalWeight() const { return MPTree->GetTotalWeight(); }

  // The engine's progress: keeps Status, reports the percent, answers whether to stop.
  virtual bool SearchProgress(int Percent, const std::string& Status);

 protected:
  void Execute() override;
  void Search() override;
  void DoOnProgress() override;
  // Runs Body, recording an error as described above.
  void RunRecorded(const std::function<void()>& Body);

 private:
  int FLastPercent = -1;
};

class TBootstrapMPTreeSearchThread;

class TMPTreeSearchChildThread : public TMPTreeSearchThread {
 public:
  TMPTreeSearchChildThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                           int StateBitWidth);

  TBootstrapMPTreeSearchThread* Parent = nullptr;
  int WorkerIndex = 0;
  std::atomic<bool> Done{false};

  bool SearchProgress(int Percent, const std::string& Status) override;

 protected:
  void Execute() override;
  // The replicate loop.
  void Search() override;
};

class TBootstrapMPTreeSearchThread : public TMPTreeSearchChildThread, public IBootstrapRepsThread {
 public:
  // NoOfWorkers threads run replicates, this one included, cut so that they fit in
  // MemoryPercent of the free physical memory (AvailableMemory overrides the system's figure).
  TBootstrapMPTreeSearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                               int StateBitWidth, int NoOfWorkers, int MemoryPercent, double AvailableMemory = -1);
  ~TBootstrapMPTreeSearchThread() override;

  static constexpr double MemoryPerWorker = 100000.0;
  // The worker count that fits: Asked, or Trunc(M / MemoryPerWorker) with M the given share of
  // the available bytes when Asked do not fit; never below 1.
  static int CapWorkers(int Asked, double AvailableBytes, int MemoryPercent);

  TPartitionList* BootstrapPartitions = nullptr;  // set by the caller; not owned
  int NoOfBootReps = 0;
  int RunSeed = 1;
  int NoOfWorkers = 1;
  bool UseCompletedReps = false;
  int RecordedRepCount = -1;

  int CurrentReplicate() const { return GetCompletedReps(); }
  int RepsTaken() const;
  int RepsMerged() const;

  // IBootstrapRepsThread
  int GetCompletedReps() const override { return RepsMerged(); }
  void SetUseCompletedRepsOnly(bool Value) override { UseCompletedReps = Value; }
  void SetRecordedRepCount(int Reps) override { RecordedRepCount = Reps; }

  // The next replicate number (from 1), or -1 when all are handed out or the run stops.
  int GetNextReplicate();
  // Takes a replicate's trees (null: nothing to merge) and merges all that are next in order.
  void AddReplicate(int Rep, std::unique_ptr<TPartitionList> Trees);
  bool SearchProgress(int Percent, const std::string& Status) override;
  // Searches replicate Rep on Tree; its trees, or null when it was stopped.
  std::unique_ptr<TPartitionList> SearchReplicate(TMPTree& Tree, int Rep, const std::function<bool()>& Stop);

 protected:
  void Execute() override;
  void DoOnProgress() override;

 private:
  void MergeReady();
  void ApplySupports();
  const std::vector<std::vector<std::uint32_t>>& FSeqs;
  int FStateBitWidth;
  mutable std::mutex FLock;
  int FRepsTaken = 0;
  int FRepsMerged = 0;
  int FNextToMerge = 1;
  std::map<int, std::unique_ptr<TPartitionList>> FPending;
  std::vector<std::unique_ptr<TMPTreeSearchChildThread>> FWorkers;
  // The replicates' search settings, taken from the coordinator's engine.
  int FRepSearchLevel = 3;
  bool FRepTBR = false;
};

}  // namespace orva
