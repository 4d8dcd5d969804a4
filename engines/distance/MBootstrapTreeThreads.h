#pragma once
// Bootstrap UPGMA, neighbour-joining and minimum-evolution trees, and the interior-branch test.
//
// The main bootstrap thread builds the tree of the observed data, then it and its workers draw
// replicates: each replicate's sites are resampled from a generator of its own, seeded from the
// run's seed and the replicate's number, so the supports do not depend on the number of threads.
// Each thread recomputes the distances with its own distance computer and builds a tree into its
// own matrix and tree; the main thread counts every replicate tree's splits and, at the end,
// labels each internal branch of the observed tree with the number of replicate trees that hold
// its split. A stopped run keeps the replicates finished so far (Partial, counted out of
// RepsDone); a run that finished no replicate ends with a message instead.

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engines/distance/MDistTreeThreads.h"
#include "tree/MPartitionList.h"

namespace orva {

// What the bootstrap threads need of the run's distance computer.
class IBootDistComputer {
 public:
  virtual ~IBootDistComputer() = default;
  // Number of sites that are resampled.
  virtual int SiteFreqCount() const = 0;
  // A computer with the same settings and data whose results go to Matrix.
  virtual std::unique_ptr<IBootDistComputer> Clone(PDistanceMatrix* Matrix) const = 0;
  // The distances of the sites weighted by Weights (SiteFreqCount entries) into the lower
  // triangle of its matrix; false, or an exception, when they cannot be computed.
  virtual bool Compute(std::span<const int> Weights) = 0;
  virtual void SetShowProgress(bool /*Value*/) {}
  // Bytes a copy holds while it computes, beside its matrix (0: nothing worth counting).
  virtual double WorkMemory() const { return 0; }
};

class TSeqDistBase;

// The run's pairwise distance computer as the bootstrap threads use it: copies are made with
// Assign into a new computer of the same class, and each replicate sets the site weights and
// recomputes (the whole-matrix pass for models that estimate all pairs jointly).
class TSeqDistBootComputer : public IBootDistComputer {
 public:
  // Borrows Computer, whose results go to Matrix.
  TSeqDistBootComputer(TSeqDistBase& Computer, PDistanceMatrix* Matrix);
  // Owns Computer.
  TSeqDistBootComputer(std::unique_ptr<TSeqDistBase> Computer, PDistanceMatrix* Matrix);
  ~TSeqDistBootComputer() override;
  int SiteFreqCount() const override;
  std::unique_ptr<IBootDistComputer> Clone(PDistanceMatrix* Matrix) const override;
  bool Compute(std::span<const int> Weights) override;
  void SetShowProgress(bool Value) override;
  double WorkMemory() const override;

 private:
  std::unique_ptr<TSeqDistBase> FOwned;
  TSeqDistBase* FComputer;
  PDistanceMatrix* FMatrix;
};

class TBootstrapCustomTreeThread;

class TBootstrapCustomTreeChildThread : public TCustomTreeSearchThread {
 public:
  // A worker: owns its tree (in a list for minimum evolution), matrix, distance computer and
  // tree computer, all made by the coordinator.
  TBootstrapCustomTreeChildThread(TBootstrapCustomTreeThread* Coordinator, int ThreadIndex);
  ~TBootstrapCustomTreeChildThread() override;

  int ThreadIndex;
  TBootstrapCustomTreeThread* Coordinator;
  std::atomic<bool> Done{false};
  IBootDistComputer* DistComputer = nullptr;
  std::vector<int> BootTable;
  int NoOfBootSites = 0;

  // Resamples the sites of the current replicate and recomputes the distances (full and
  // symmetric afterwards); false when they cannot be computed.
  bool ComputeReplicateDist();

 protected:
  // The main thread's own part.
  TBootstrapCustomTreeChildThread(TTreeData* Tree, PDistanceMatrix* DistMat);
  void Execute() override;
  // The replicate loop.
  void Search() override;

  int FCurrentRep = 0;

 private:
  friend class TBootstrapCustomTreeThread;
  std::unique_ptr<TTreeList> FOwnedList;
  std::unique_ptr<TTreeData> FOwnedTree;
  std::unique_ptr<PDistanceMatrix> FOwnedMatrix;
  std::unique_ptr<IBootDistComputer> FOwnedDistComputer;
};

class TBootstrapCustomTreeThread : public TBootstrapCustomTreeChildThread {
 public:
  // DistMat holds the observed distances and is overwritten by the replicates' (the launcher
  // gives a working copy). MaxMemPercent of the available memory bounds the default threads.
  TBootstrapCustomTreeThread(TTreeData* Tree, PDistanceMatrix* DistMat, int MaxMemPercent);
  ~TBootstrapCustomTreeThread() override;

  std::mutex CriticalSection;
  int NoOfThreads = 1;
  double MemPerThread = 0;
  double MemBudget = 0;  // bytes the threads may take together
  int NextRep = 0;
  int RepsDone = 0;
  std::unique_ptr<TTreeData> DataTree;
  int NoOfReps = 0;
  int BootPercent = 0;
  bool ShowBootProgress = true;
  TPartitionList* Partitions = nullptr;  // not owned; the thread keeps its own when none is given
  std::function<void()> OnRepsDone;
  int RunSeed = 1;  // the run's seed; replicate r draws from ReplicateSeed(RunSeed, r)

  // Before the workers exist: the number of threads, the main one included, at least 1 and no
  // more than the available memory holds. Never more than the replicates at the start.
  void SetNoOfThreads(int Value);
  // The run's distance computer (not owned); the workers get copies. Before the workers exist,
  // its work memory joins MemPerThread and the threads are cut down to what the memory holds.
  void SetDistComputer(IBootDistComputer* Computer);

  int GetNextReplicate();
  void ReplicateDone(TTreeData& Tree);
  bool AllWorkersDone() const;
  void UpdateBootProgress(int Percent);
  void MergePartitions();
  virtual double EstimateMemPerThread() const;

  // A result exists: not failed, and at least one replicate counted.
  bool HasResult() const override;
  // Stopped (or replicates skipped) before all NoOfReps were counted.
  bool Partial() const { return RepsDone < NoOfReps; }
  // Says out of how many replicates the supports are counted when Partial; else empty.
  std::string PartialNote() const;
  TPartitionList& PartitionsInUse() { return Partitions ? *Partitions : *FOwnedPartitions; }

 protected:
  void Execute() override;
  void DoOnBootProgress();
  // A tree computer of this thread's kind for a worker's tree (in List for minimum evolution).
  virtual std::unique_ptr<TCustomTreeComputer> NewComputer(TTreeList* List, TTreeData* Tree,
                                                          PDistanceMatrix* DistMat) const = 0;
  virtual bool UsesTreeList() const { return false; }
  // Raises the message of a run that counted no replicate.
  void CheckSomeReplicateDone() const;

 private:
  std::unique_ptr<TBootstrapCustomTreeChildThread> CreateWorker(int index);
  std::vector<std::unique_ptr<TBootstrapCustomTreeChildThread>> FWorkers;
  std::unique_ptr<TPartitionList> FOwnedPartitions;
};

class TBootstrapUPGMAThread : public TBootstrapCustomTreeThread {
 public:
  TBootstrapUPGMAThread(TTreeData* Tree, PDistanceMatrix* DistMat);

 protected:
  std::unique_ptr<TCustomTreeComputer> NewComputer(TTreeList*, TTreeData* Tree, PDistanceMatrix* DistMat) const override;
};

class TBootstrapNJThread : public TBootstrapCustomTreeThread {
 public:
  TBootstrapNJThread(TTreeData* Tree, PDistanceMatrix* DistMat);

 protected:
  std::unique_ptr<TCustomTreeComputer> NewComputer(TTreeList*, TTreeData* Tree, PDistanceMatrix* DistMat) const override;
};

class TBootstrapMEThread : public TBootstrapCustomTreeThread {
 public:
  TBootstrapMEThread(TTreeList* TreeList, PDistanceMatrix* DistMat);
  TMETreeComputer& Computer() const { return static_cast<TMETreeComputer&>(*TreeComputer); }
  void ComputeOLSBLens();

 protected:
  std::unique_ptr<TCustomTreeComputer> NewComputer(TTreeList* List, TTreeData*, PDistanceMatrix* DistMat) const override;
  bool UsesTreeList() const override { return true; }
};

// The interior-branch test: OLS branch lengths of one tree on the observed and on resampled data;
// each branch gets its bootstrap standard error and, in the stats, the confidence in percent that
// its length is above 0. One thread; the tree is the given one (TreeMethod 0) or an NJ (1) or ME
// (2) tree built first.
class TBootstrapUserTreeDistThread : public TBootstrapMEThread {
 public:
  TBootstrapUserTreeDistThread(TTreeList* TreeList, PDistanceMatrix* DistMat);
  std::uint8_t TreeMethod = 0;

 protected:
  void Execute() override;
  void Search() override;
};

}  // namespace orva
