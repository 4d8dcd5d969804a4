#pragma once
// The timetree analyses on a likelihood fit of the user tree: RelTime (plain or with tip dates),
// RelTime anchored by divergence-time constraints, and the rate correlation test. Each fits the
// model's branch lengths (and parameters) on the user tree of the run, then asks the analyser for
// the timetree of the fitted tree, and leaves in the run state: the likelihood and timetrees at
// the head of MyOriTreeList, the node table, the NEXUS text, the analyser, and the model values
// with and without the clock as the summary shows them.
//
// The analyser's timetree services reach the threads through TTimetreeAnalyzerCalls, set by the
// launcher (the analyser's own, AnalyzerTimetreeCalls(), or a fake in tests). Ownership follows
// the likelihood threads: the launcher owns the thread and frees it after its completion
// handler; the analyser belongs to the run state from Initialize on.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/likelihood/MLTreeThread.h"
#include "engines/timetree/MReltimeComputer.h"

namespace orva {

class TCorrelationTest;
class TMLTreeAnalyzer;

// What the timetree threads ask of the likelihood analyser, in its own terms.
struct TTimetreeAnalyzerCalls {
  // Relative times of the fitted tree into Tree (the clock tree) and its node table.
  std::function<void(TMLTreeAnalyzer&, TTreeData& Tree, TNodeTable& Table, const std::vector<std::string>& Names,
                     const std::vector<std::string>* Labels, double MaxRateRatio)>
      ComputeRelTimeTree;
  // Times anchored by the minimum and the maximum times per node (propagated in place).
  std::function<bool(TMLTreeAnalyzer&, TTreeData* Tree, TDivTimesArray& MinTimes, TDivTimesArray& MaxTimes,
                     double MaxRateRatio)>
      AnchorTimetree;
  std::function<void(TMLTreeAnalyzer&, TNodeTable& Table, const std::vector<std::string>& Names,
                     const std::vector<std::string>* Labels, const TDivTimesArray& MinTimes,
                     const TDivTimesArray& MaxTimes)>
      WriteCalibratedNodeTable;
  std::function<void(TMLTreeAnalyzer&, TNodeTable& Table, const std::vector<std::string>& Names,
                     const TDivTimesArray& SampleTimes, const std::vector<std::string>* Labels)>
      WriteSampleTimesNodeTable;
  std::function<std::vector<std::string>(TMLTreeAnalyzer&, const std::vector<std::string>& Names, bool ScaleTimes)>
      GetTimetreeNexusExport;
  // The check of the calibrations against each other in the likelihood tree's relative-time
  // computer (developer mode).
  std::function<void(TMLTreeAnalyzer&, bool)> SetCheckConstraints;
};

// The likelihood analyser's own timetree services.
TTimetreeAnalyzerCalls AnalyzerTimetreeCalls();

// RelTime on the likelihood fit of the run's user tree; with SampleTimes (one per sequence) the
// timetree is tip-dated.
class TRelTimeMLThread : public TMLTreeThread {
 public:
  explicit TRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer = nullptr);
  ~TRelTimeMLThread() override;

  void SetMergeRates(bool Value) { MergeRates = Value; }

  TTimetreeAnalyzerCalls Calls;
  bool OptimizeAll = false;  // the launchers set True: parameters and branch lengths
  bool MergeRates = false;
  bool IsSuccess = true;
  TDivTimesArray SampleTimes;
  std::unique_ptr<TCorrelationTest> CorrTest;  // developer mode

 protected:
  void Search() override;
  bool Initialize() override;

  // Fixes the rate bound, builds the analyser and fits the user tree; false when stopped (nothing
  // written). FailedInit names the thread in the message of a failed Initialize.
  bool CommonStart(const char* FailedInit, bool ShowProgress);
  // Tree A (lengths, errors, statistics) and tree B (lengths and errors) of the likelihood tree
  // at the head of the tree list in place of the user tree, with the data coverage of A.
  void PlaceLikelihoodTrees(const std::string& BootstrapText);
  // The fit with the clock at the head of the model list, the published strings, 100 %.
  void PublishModels(bool WithClockFit);
  const std::vector<std::string>* NodeLabels();
  std::vector<std::string>& Names() const;
  // Runs a search: a stop ends it as cancelled, any failure clears IsSuccess; the callbacks are
  // taken back on every way out.
  void Guarded(const std::function<void()>& Work);

  double FMaxRateRatio = 20.0;

 private:
  std::vector<std::string> FLabels;
};

// RelTime anchored by minimum and maximum divergence times per node index (0 = none).
class TAnchoredRelTimeMLThread : public TRelTimeMLThread {
 public:
  using TRelTimeMLThread::TRelTimeMLThread;
  ~TAnchoredRelTimeMLThread() override;

  // Keep the array and a private copy of it.
  void SetMinTimes(const TDivTimesArray& Times);
  void SetMaxTimes(const TDivTimesArray& Times);
  TDivTimesArray MinTimes, MaxTimes;

 protected:
  void Search() override;

 private:
  TDivTimesArray FMinTimes, FMaxTimes;
};

// The rate correlation test on the likelihood branch lengths of the user tree.
class TCorrTestMLThread : public TRelTimeMLThread {
 public:
  using TRelTimeMLThread::TRelTimeMLThread;
  ~TCorrTestMLThread() override;

 protected:
  void Search() override;
};

}  // namespace orva
