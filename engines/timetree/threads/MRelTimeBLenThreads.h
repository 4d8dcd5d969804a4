#pragma once
// The timetree analyses that need no likelihood: RelTime and the rate correlation test on the
// branch lengths of the user tree, and RelTime on ordinary-least-squares branch lengths fitted to
// the run's distance matrix. Each works on the run state its launcher prepared, reports through
// the progress window, and leaves its results in the run state: the trees at the head of
// MyOriTreeList, the node table, the NEXUS text and the relative-time computer (or the test).
//
// A failure is recorded, never lost: ExceptionName and ExceptionMessage keep the class and the
// message of what ended the run, IsSuccess turns false, and the thread's outcome says failed. A
// stop sets IsCancelled. The launcher owns each thread and frees it after its completion handler.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MForeignOwner.h"
#include "engines/distance/MTreeSearchThread.h"

namespace orva {

class TAnalysisInfo;
class TCorrelationTest;
class TReltimeComputer;
class TTreeList;

// The bound on the ratio of lineage rates: 20, or in developer mode the run's own bound when it
// lies above 1 (a bound of 1 or less would give every node an infinite height).
double TimetreeMaxRateRatio(const TAnalysisInfo& info);

// The run state's free and copy routines for a relative-time computer it holds.
TForeignOps<TReltimeComputer> ReltimeComputerOps();

// The summary of the run (when it has one): a test statistic, the data type, the taxon count.
void SummaryAddTestStatistic(TAnalysisInfo& info, const std::string& name, const std::string& value);
void SummarySetDataType(TAnalysisInfo& info, int tokenCode);
void SummarySetNumTaxa(TAnalysisInfo& info, int count);
// "CorrTest Score" ("%.3e") and "CorrTest P-value" of a computed test.
void SummaryAddCorrTest(TAnalysisInfo& info, const TCorrelationTest& test);

// The internal-node labels of List in Labels (null when it has none), for the node tables.
const std::vector<std::string>* InternalNodeLabels(const TTreeList& list, std::vector<std::string>& labels);

// What the three branch-length threads share: the outcome fields, the run-status line and the
// failure handling around Run.
class TRelTimeBLenThreadBase : public TTreeSearchThread {
 public:
  ~TRelTimeBLenThreadBase() override;

  std::string ExceptionName = "none";
  std::string ExceptionMessage = "none";
  bool IsSuccess = true;

  // The run state of the analysis; set by the launcher.
  virtual TAnalysisInfo* Analysis() const = 0;

 protected:
  void Search() final;
  virtual void Run() = 0;
  TAnalysisInfo& Info() const;
  // One name/value line of the progress window, written on the main thread.
  void UpdateRunStatus(const std::string& name, const std::string& value);
  // The internal-node labels of the run's tree list; null when it has none.
  const std::vector<std::string>* NodeLabels();
  // The relative-time computer's progress: each report waits for the main thread, and the
  // computer reports every 50 nodes, so only the first, 100 % and one per 50 ms go on.
  void ComputerProgress(int percent);

 private:
  std::string FStatusName, FStatusValue;
  std::chrono::steady_clock::time_point FLastComputerReport{};
  std::vector<std::string> FLabels;
};

// The rate correlation test on the branch lengths of tree 0 of the run's tree list.
class TCorrTestBlenThread : public TRelTimeBLenThreadBase {
 public:
  TCorrTestBlenThread();
  ~TCorrTestBlenThread() override;
  void SetAnalysisInfo(TAnalysisInfo* info) { AnalysisInfo = info; }
  TAnalysisInfo* Analysis() const override { return AnalysisInfo; }

  TAnalysisInfo* AnalysisInfo = nullptr;  // not owned
  std::unique_ptr<TCorrelationTest> CorrTest;

 protected:
  void Run() override;
};

// RelTime on the branch lengths of tree 0, plain, with tip dates or with divergence-time
// constraints (the run's calibrations); the computer goes to the run state.
class TRelTimeBLenThread : public TRelTimeBLenThreadBase {
 public:
  TRelTimeBLenThread();
  ~TRelTimeBLenThread() override;
  TAnalysisInfo* Analysis() const override { return AnalysisInfo.get(); }

  // Owned until the completion handler takes it.
  std::unique_ptr<TAnalysisInfo> AnalysisInfo;

 protected:
  void Run() override;
};

// Ordinary-least-squares branch lengths of tree 0 from the run's distance matrix (a nested worker
// thread), the tree rooted again on its outgroup, its data coverage, and RelTime on it.
class TRelTimeLSThread : public TRelTimeBLenThreadBase {
 public:
  TRelTimeLSThread();
  ~TRelTimeLSThread() override;
  void SetAnalysisInfo(TAnalysisInfo* info) { AnalysisInfo = info; }
  TAnalysisInfo* Analysis() const override { return AnalysisInfo; }

  TAnalysisInfo* AnalysisInfo = nullptr;  // not owned

 protected:
  void Run() override;
};

}  // namespace orva
