#pragma once
// What the likelihood command processor needs outside itself: the active data, the preferences
// and user-tree steps, the taxa dialog, the record of running analyses, starting threads, and the
// result displays. The program's host reaches the windows; tests and the runner script it.

#include <functional>
#include <memory>
#include <string>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/MORVAThread.h"
#include "core/MRuntimeProgress.h"

namespace orva {

class TD_InputSeqData;
class TEpThread;
class IMLCommandHost;

// What a run raised in the main window's record of running analyses.
enum TRunningRaise { rrNothing, rrMultiThreaded, rrSingleThreaded };

// The raise of one run: lowers exactly what it raised, once (explicitly or when it goes).
class TRunningMark {
 public:
  TRunningMark() = default;
  ~TRunningMark() { Lower(); }
  TRunningMark(const TRunningMark&) = delete;
  TRunningMark& operator=(const TRunningMark&) = delete;
  void Raise(IMLCommandHost& Host, bool MultiThreaded);
  void Lower();
  TRunningRaise Raised() const { return FRaised; }

 private:
  IMLCommandHost* FHost = nullptr;
  TRunningRaise FRaised = rrNothing;
};

// One likelihood run between the command and its display: the analysis info with its progress
// object, and the run's mark in the record of running analyses.
struct TMLRun {
  TMLRun();
  ~TMLRun();
  TMLRun(const TMLRun&) = delete;
  TMLRun& operator=(const TMLRun&) = delete;

  // The run's own copy of the request: the action frees its request when the dispatcher returns,
  // while the thread, its completion handler and the display still read it.
  TProcessPack Request;
  std::unique_ptr<TAnalysisInfo> Info;  // refers to Request and Progress
  std::unique_ptr<TRuntimeProgress> Progress;
  TRunningMark Running;
};

class IMLCommandHost {
 public:
  virtual ~IMLCommandHost() = default;
  // The active sequence data (null when none), its file name and title.
  virtual TD_InputSeqData* ActiveSeqData() = 0;
  virtual std::string ActiveDataFileName() = 0;
  virtual std::string ActiveDataTitle() = 0;
  // The preferences of the run (TAnalysisInfo::GetAnalysisOptions); false when cancelled.
  virtual bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) = 0;
  // The user tree (TAnalysisInfo::LoadUserTreeFile, automatic method NJ); false when cancelled.
  virtual bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool TreeRequired,
                                TRuntimeProgress* Progress) = 0;
  virtual void Use46SpeciesTree(TAnalysisInfo& Info) = 0;
  // The taxa of the active data's personal-genome list are marked used.
  virtual void UseTuloxTaxa(TAnalysisInfo& Info) = 0;
  // The personal-genome window's two search actions enabled again.
  virtual void EnableTuloxActions() = 0;
  // Lets pending messages run (no user input).
  virtual void ProcessMessages() = 0;
  // The taxa and groups dialog on its outgroup page, with the used taxa of Info; true on OK.
  // The outgroup chosen is marked in the active data's taxa.
  virtual bool SelectOutgroup(TAnalysisInfo& Info) = 0;

  // The record of running likelihood analyses.
  virtual void RaiseRunning(TRunningRaise What) = 0;
  virtual void LowerRunning(TRunningRaise What) = 0;
  virtual bool MultithreadedCalcIsRunning() = 0;
  virtual int NumSingleThreadedMLAnalyses() = 0;

  // Starts Thread; Done runs on the main thread once its work has ended, then the thread is
  // freed. Raises when the thread cannot start (Done is then not called).
  virtual void StartThread(std::unique_ptr<TORVAThread> Thread, std::function<void(TORVAThread&)> Done) = 0;

  // The result displays; each takes the run over.
  virtual void ShowMLTreeResult(std::unique_ptr<TMLRun> Run) = 0;
  // False when the replicates were refused (nothing shown).
  virtual bool ShowMLBootstrapResult(std::unique_ptr<TMLRun> Run) = 0;
  virtual void ShowMLClockTestResult(std::unique_ptr<TMLRun> Run) = 0;
  virtual void ShowModelTestResult(std::unique_ptr<TMLRun> Run) = 0;
  virtual void ShowSubstitutionPatternResult(std::unique_ptr<TMLRun> Run) = 0;
  virtual void ShowSiteRatesResult(std::unique_ptr<TMLRun> Run) = 0;
  // The EP run's outputs (its completion handler with the output dialog and caption).
  virtual void ShowEpResult(TEpThread& Thread) = 0;
};

}  // namespace orva
