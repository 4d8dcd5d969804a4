#pragma once
// The base of the threads that run one maximum-likelihood analysis in the background, with its
// outcome record and progress channels (the fit of a model on a user tree: MLTreeAnalyzeThread.h;
// the model test: MModelTestThread.h; the tree search: MLTreeSearch.h).
//
// Ownership: the launcher owns the thread and frees it after the completion handler ran. The
// analyser has one owner at a time: the thread until Initialize stores it in the run state's
// analyser slot, the run state from then on (the completion handler clears that slot after a
// cancelled run unless it keeps the analyser). So a run both cancelled and failed can never free
// it twice, and a failed run never frees it from the thread.
//
// A failure inside the analysis keeps its class name and message in ExceptionName and
// ExceptionMessage and makes the thread's outcome failed, so the handler can say what went wrong.
// Before the thread ends, every callback it installed in the analyser, its likelihood tree and its
// model is taken back, so the analyser outlives the thread safely.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/distance/MTreeSearchThread.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TAnalysisInfo;
class TMLTreeAnalyzer;
struct TEngineSettings;

// The analysis model factory, handed in by the launcher (the engine does not call the dispatch).
using TMLModelFactory =
    std::function<std::unique_ptr<TGammaRateVariationModel>(TAnalysisInfo&, const TCheckCancelFunc&)>;
// Turns the analyser's fitted tree Tree into a clock tree with the given maximum rate ratio.
using TMakeClockTreeFunc = std::function<void(TMLTreeAnalyzer&, TTreeData& Tree, double MaxRateRatio)>;
// The model test of the analyser: amino-acid or nucleotide candidates, on at most NoOfThreads.
using TModelTestFunc = std::function<void(TMLTreeAnalyzer&, bool Protein, int NoOfThreads)>;

class TMLTreeThread : public TTreeSearchThread, public ICancelledFlagThread {
 public:
  // Analyzer, when given, is owned by the thread until Initialize stores it in the run state.
  explicit TMLTreeThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer = nullptr);
  ~TMLTreeThread() override;

  // Set by the launcher before Start; none is owned.
  TAnalysisInfo* AnalysisInfo = nullptr;
  TMLModelFactory ModelFactory;
  TCheckCancelFunc OnSubProgress;  // main thread; True cancels the run

  TMLTreeAnalyzer* MLTreeAnalyzer = nullptr;  // the analyser of the run; nullptr until built
  int SubProgressPercent = 0;
  std::string SubProgressStatus;
  std::string ExceptionName = "none";
  std::string ExceptionMessage = "none";
  std::string Status;
  std::chrono::steady_clock::time_point LastProgressTime;
  std::string RunStatusName, RunStatusValue;

  void SetCancelled(bool Value) override { IsCancelled = Value; }
  bool Cancelled() const override { return IsCancelled; }

  // Worker thread. Relays to OnSubProgress in the main thread; answers the terminated flag.
  bool ReportSubProgress(int Progress, const std::string& StatusText);
  // Worker thread. One name/value row of the progress window.
  void UpdateRunStatus(const std::string& Name, const std::string& Value);
  // Worker thread: the analyser's CheckCancel. Shows percent and status; answers the terminated flag.
  bool AnalyzerProgress(int Progress, const std::string& StatusText);

  // The "Log Likelihood" row's text; empty while there is nothing to show (0).
  static std::string LogLikelihoodText(double LogL);

 protected:
  void Execute() override;
  void DoOnProgress() override;
  // Builds the model, the analyser and the tree list of the run on the worker thread.
  virtual bool Initialize() = 0;

  TAnalysisInfo& Info() const;
  // The common steps: the model (its OnProgress = ReportSubProgress), the run's tree list, the
  // user tree imported without statistics, and the analyser (owned by the thread for now), built
  // with Settings (the first form: the run's tree-search settings, SearchSettingsOf).
  // Mark runs between the import and the analyser's creation.
  void BuildAnalyzer(const std::function<void(TTreeList&)>& Mark);
  void BuildAnalyzer(const std::function<void(TTreeList&)>& Mark, const TEngineSettings& Settings);
  // Hands the analyser to the run state's slot.
  void StoreAnalyzerInRunState();
  // What a tree search adds to the analyser built with the run's search settings: the taxa names,
  // and the initial-tree method recorded in the tree pack.
  void ApplySearchSettings();
  // Gives the analyser back SavedCheckCancel and clears every callback naming this thread.
  void DetachCallbacks();
  // Detaches the callbacks on every way out of a Search.
  struct TDetachGuard {
    TMLTreeThread& Thread;
    ~TDetachGuard() { Thread.DetachCallbacks(); }
  };

  TCheckCancelFunc SavedCheckCancel;

 private:
  // When a sub-computation's report last went to the main thread, and with which text.
  std::chrono::steady_clock::time_point FLastSubReport{};
  std::string FLastSubStatus;
  void DoReportSubProgress();
  std::unique_ptr<TMLTreeAnalyzer> FOwnedAnalyzer;
};

}  // namespace orva
