#pragma once
// The model test: every candidate substitution model of a fixed list fitted to the alignment on
// one fixed tree, side by side. The coordinator (TTestModelsThread) is thread 0 and fits
// candidates itself; its workers (TTestModelsChildThread) take the next unfitted candidate under
// the coordinator's lock until none is left. Each fitting thread has its own copy of the tree, its
// own candidate model and a likelihood tree with one branch-length worker, so every record is the
// same whatever the thread count. The thread count is bounded by the processors the caller grants
// and by half the free memory after room for all candidate models.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MORVAThread.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TModelInfoList;
class TTreeData;
class TTestModelsThread;

// Percent, status name, status value; True asks to stop.
using TProgressStatusFunc = std::function<bool(int, const std::string&, const std::string&)>;

// The candidates in test order: 24 nucleotide models (GTR, TN93, HKY, T92, K2, JC; each plain,
// +I, +G, +I+G) or 56 amino-acid models (Dayhoff, JTT, WAG, LG, mtREV24, cpREV, rtREV; each
// plain, +I, +G, +I+G, then the same with +F). G is the number of gamma categories; the shape is
// estimated. The "+F" candidates do not yet hold the data's frequencies.
std::vector<std::unique_ptr<TGammaRateVariationModel>> CreateTestModels(bool Protein, int NoOfGammaCats);
// The progress name of a candidate: its full name, " + F" for an amino-acid model with "+F".
std::string TestModelName(const TGammaRateVariationModel& Model);

// Threads the memory allows: MaxThreads (at least 1) up to NoOfModels; when FreeBytes is known,
// Avail = FreeBytes x MemoryPercent / 100 less NoOfModels x ModelBytes, and when the threads'
// need exceeds it, Avail / MemPerThread threads, at least one.
int TestModelsThreadCount(int MaxThreads, int NoOfModels, std::int64_t MemPerThread, std::int64_t ModelBytes,
                          bool FreeKnown, std::uint64_t FreeBytes, int MemoryPercent);

class TTestModelsChildThread : public TORVAThread {
 public:
  TTestModelsChildThread(TTestModelsThread* MainThread, int ThreadIndex, const TSeqStrings& Seqs, const TTreeData& Tree);
  ~TTestModelsChildThread() override;

  const std::int32_t ThreadIndex;
  TTestModelsThread* const MainThread;
  // The thread's own copy of the test tree.
  std::unique_ptr<TTreeData> TreeData;
  const TSeqStrings* const Seqs;

  bool IsDone() const { return FDone.load(); }
  bool IsCanceled() const { return FCanceled.load(); }
  // The likelihood tree's cancel question: this thread cancelled, or the test stopped.
  bool CheckCancel(int, const std::string&) const;

  // Bytes one fitting thread needs: the sequences, the tree copy and the likelihood tree of the
  // richest candidate of the data's type, with a margin for the candidate's own work
  // (x 2.1 for amino acids, x 1.1 for nucleotides). NoOfSites and NoOfRates of that model are
  // handed back for the room of the candidate models.
  static std::int64_t EstimateWorkerMemory(const TSeqStrings& Seqs, const TTreeData& Tree, bool IsProtein,
                                           int NoOfGammaCats, int& NoOfSites, int& NoOfRates);

 protected:
  void Execute() override;
  // Fits candidates until none is left or the test stops; a failure is recorded with the
  // coordinator, which then stops the test.
  void TestModels();
  // Done, and the coordinator told.
  void MarkDone();

  std::atomic<bool> FCanceled{false};

 private:
  std::atomic<bool> FDone{false};
};

class TTestModelsThread : public TTestModelsChildThread {
 public:
  // Seqs and Tree are borrowed and must outlive the test; ModelInfoList is emptied and gets one
  // empty record per candidate. Models are given afterwards (SetModels).
  TTestModelsThread(const TSeqStrings& Seqs, const TTreeData& Tree, TModelInfoList& ModelInfoList, int NoOfModels,
                    int MaxThreads, int MemoryPercent, int NoOfGammaCats = 5);
  ~TTestModelsThread() override;

  std::string TestName;
  TProgressStatusFunc OnProgress;

  int NoOfModels() const { return FNoOfModels; }
  int NoOfThreads() const { return FNoOfThreads; }
  std::int64_t MemPerThread() const { return FMemPerThread; }
  // Takes the candidates (NoOfModels of them, in test order).
  void SetModels(std::vector<std::unique_ptr<TGammaRateVariationModel>> Models);
  TGammaRateVariationModel* Model(int Index) const { return FModels[static_cast<std::size_t>(Index)].get(); }
  TModelInfoList& ModelInfoList() const { return FModelInfoList; }

  // The next candidate for ThreadIndex (in index order), -1 when none is left or the test stopped;
  // reports progress while the lock is held. Sets Model to the candidate.
  int GetNextModelIndex(int ThreadIndex, TGammaRateVariationModel*& Model);
  bool ChildrenDone() const;
  // The first failure of any fitting thread; it stops the test.
  void RecordFailure(std::exception_ptr Error);
  std::exception_ptr FirstFailure() const;
  void SetCanceled() { FCanceled = true; }
  // A worker has set Done.
  void ChildDone();

 protected:
  void Execute() override;

 private:
  void DoProgress();

  TModelInfoList& FModelInfoList;
  std::int32_t FNoOfModels = 0;
  std::int32_t FNoOfThreads = 1;
  std::int64_t FMemPerThread = 0;
  std::vector<std::unique_ptr<TGammaRateVariationModel>> FModels;
  std::vector<std::unique_ptr<TTestModelsChildThread>> FChildThreads;  // entry 0 empty: the coordinator
  // Guards LastModelIndex, CurrentThreadIndex, CurrentModelName and the progress report.
  std::mutex FTestModelsLock;
  std::int32_t FLastModelIndex = -1;
  std::int32_t FCurrentThreadIndex = 0;
  std::string FCurrentModelName;
  // The workers' Done, waited for without polling.
  mutable std::mutex FDoneLock;
  std::condition_variable FDoneChanged;
  std::exception_ptr FFirstFailure;
};

}  // namespace orva
