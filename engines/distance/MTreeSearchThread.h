#pragma once
// The base of every tree-search thread and the tree computers that the distance-tree threads run.
//
// A thread is created, given its progress window and options, and started by its launcher; the
// launcher owns it and frees it after the completion handler ran. The search reports a
// percentage, a status line and an estimate of the time left, always written to the window on the
// main thread (Synchronize). The completion handler reads IsCancelled and the outcome: a stopped
// or failed search never counts as a result (HasResult, ReportCompletion).
//
// A tree computer builds one tree from a full symmetric square distance matrix and hands the
// matrix back unchanged; it reports through ProgressProc, whose true result asks it to stop.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/MMatrixHelpers.h"
#include "core/MORVAThread.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

class TRuntimeProgress;

// Status text and progress value of a computer; true asks the computer to stop.
using TComputerProgressFunc = std::function<bool(const std::string& Status, int Progress)>;

class TTreeComputer {
 public:
  virtual ~TTreeComputer() = default;
  TComputerProgressFunc ProgressProc;  // empty: no reporting
  // The progress value that means finished.
  virtual int GetMaxProgress() const = 0;
  virtual void ComputeTree() = 0;
};

class TCustomTreeComputer : public TTreeComputer {
 public:
  // Neither is owned; Tree has the matrix's number of taxa and branch lengths.
  TCustomTreeComputer(TTreeData* Tree, PDistanceMatrix* DistMat) : Tree(Tree), DistMat(DistMat) {}
  TTreeData* Tree;
  PDistanceMatrix* DistMat;
};

// Agglomeration by size-weighted average linkage; branch lengths make every taxon equally far
// from the root. Works in the matrix's lower triangle and restores it from the upper one.
class TUPGMATreeComputer : public TCustomTreeComputer {
 public:
  using TCustomTreeComputer::TCustomTreeComputer;
  int GetMaxProgress() const override;  // N(N-1)
  void ComputeTree() override;
};

// Neighbour-joining; the tree is rooted in the middle of the last join. Negative branch lengths
// stay as computed. Works in the lower triangle and restores it from the upper one.
class TNJTreeComputer : public TCustomTreeComputer {
 public:
  using TCustomTreeComputer::TCustomTreeComputer;
  int Threads = 1;  // for the sorting at the start (TNJOptions::Threads)
  int GetMaxProgress() const override;  // N(N-1)
  void ComputeTree() override;
};

class TTreeSearchThread : public TORVAThread {
 public:
  TTreeSearchThread();
  ~TTreeSearchThread() override;

  virtual void SetProgressDlg(TRuntimeProgress* Dlg) { ProgressDlg = Dlg; }

  TRuntimeProgress* ProgressDlg = nullptr;  // not owned; nullptr: no progress reporting
  std::chrono::steady_clock::time_point StartTime;
  std::string TimeLeft;
  bool ShowProgress = true;
  std::string StatusName = "Searching Tree";
  int Progress = 0;
  bool IsCancelled = false;
  // The clock of the time-left estimate; tests pass a fake.
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

  // Worker thread: stores the percentage and, with a window and ShowProgress, shows it on the
  // main thread (a failure to repaint never stops the search).
  void OnProgress(int Percent);
  // TimeLeft as h:mm:ss from the elapsed whole seconds, once more than 5 have passed.
  void UpdateTimeLeft(int Percent);

  // Run-status lines; main thread.
  void ShowDistCalcInProgress();
  void ShowDistCalcDone();
  void ShowSearchStarted();
  void ShowSearchDone();

  // The search ran to its end: not stopped, not failed.
  virtual bool HasResult() const;
  // For the completion handler: a failed search is reported as "Oh no! An error has occurred: "
  // and its message; the answer is HasResult.
  bool ReportCompletion() const;

 protected:
  void Execute() override;
  // The work of the thread, on the worker thread.
  virtual void Search() = 0;
  // Main thread only (through Synchronize).
  virtual void DoOnProgress();
  // Stops the thread and waits for it; the destructors of descendants whose Execute uses their
  // own members call it first.
  void StopAndWait();
};

class TCustomTreeSearchThread : public TTreeSearchThread {
 public:
  // Neither is owned. A tree without branch lengths is given them.
  TCustomTreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat);
  ~TCustomTreeSearchThread() override;

  TTreeData* TreeData;
  TTreeList* TreeList = nullptr;  // minimum-evolution threads: the list whose first tree is TreeData
  PDistanceMatrix* DistMat;
  std::unique_ptr<TCustomTreeComputer> TreeComputer;
  // Bootstrap threads: resamples the sites and recomputes DistMat; true when it is ready.
  std::function<bool()> ReplicateDistFunc;

  int GetMaxProgress() const;
  // The computer's callback: takes the status text, reports the percentage, answers the stop.
  bool TreeComputerProgress(const std::string& Status, int Value);
  // Minimum-evolution computers only; no effect on others.
  void SetMaxTrees(int Value);
  void SetInitialTreeByNJ(bool Value);

 protected:
  void Search() override;
  // Set when the callback answered "stop" before the computer's end report: the tree it was
  // building is not whole. Bootstrap workers clear it before each replicate's tree.
  bool ComputerStopped = false;
  // Makes the computer's callback TreeComputerProgress.
  void ConnectComputer();

 private:
  // The last report shown: a report that would show the same status and percentage is skipped.
  std::string FShownStatus;
  int FShownPercent = -1;
};

}  // namespace orva
