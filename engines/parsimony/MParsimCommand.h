#pragma once
// The road from a maximum-parsimony request to its result: the run's options, the prepared
// data and their checks, the search the tree options ask for (one launcher per thread class and
// state width), the progress window, and the completion handler that hands the trees to the
// result display or reports the failure.
//
// What lies outside the engine (the options dialog and the user-tree step, the active data, the
// result display, the run summary, the mutation explorer's actions, starting and keeping the
// thread) is reached through IParsimCommandHost; the dispatcher installs the real one, tests and
// the runner their own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/MORVAThread.h"
#include "core/MRuntimeProgress.h"
#include "tree/MPartitionList.h"

namespace orva {

class TD_InputSeqData;

// One parsimony run: whoever holds it owns the analysis info, its progress window, the
// prepared state arrays the thread reads and the bootstrap partitions.
struct TParsimRun {
  TParsimRun();
  ~TParsimRun();
  TParsimRun(const TParsimRun&) = delete;
  TParsimRun& operator=(const TParsimRun&) = delete;

  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TRuntimeProgress> Progress;
  std::vector<std::vector<std::uint32_t>> SeqList;
  std::unique_ptr<TPartitionList> BootstrapPartitions;
  // The seed of the search and of every bootstrap replicate (ReplicateSeed(RunSeed, r)).
  int RunSeed = 1;
};

// What a launcher gave its thread.
struct TParsimLaunch {
  std::string ThreadClass;
  int Width = 8;
  int MaxNoOfTrees = 0;
  bool IsTBR = false;
  int SearchLevel = 0, NoOfReps = 0, SearchFactor = 0, BootReps = 0, NoOfThreads = 0;
  int RunSeed = 1;
};

class IParsimCommandHost {
 public:
  virtual ~IParsimCommandHost() = default;
  // The active sequence data (null when none), its file name and title.
  virtual TD_InputSeqData* ActiveSeqData() = 0;
  virtual std::string ActiveDataFileName() = 0;
  virtual std::string ActiveDataTitle() = 0;
  // Marks every taxon of the active data used and fills the info's used taxa.
  virtual void UseAllTaxa(TAnalysisInfo& Info) = 0;
  // The run preparation: the options (filling MyTreePack, SubsetOptions, the used taxa, ...) and
  // the user tree (UserTreeFile, UserTreeNewick, MyTaxaNames); false when the user cancelled.
  virtual bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) = 0;
  virtual bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool WithBLensQuestion) = 0;
  virtual void Use46SpeciesTree(TAnalysisInfo& Info) = 0;
  // The summary of a run that ended in failure is closed.
  virtual void FinishSummary(TAnalysisInfo& Info) = 0;
  // The result display takes the run over.
  virtual void ShowMPTreeResult(std::unique_ptr<TParsimRun> Run) = 0;
  virtual void ShowMPBootstrapResult(std::unique_ptr<TParsimRun> Run) = 0;
  // The mutation explorer's ancestral-state actions (parsimony and likelihood) enabled again.
  virtual void EnableAncestorActions() = 0;
  // Starts Thread (its completion handler set) and frees it once it has ended and its handler
  // ran. Raises when the thread cannot start; the launcher then frees what it made.
  virtual void StartThread(std::unique_ptr<TORVAThread> Thread, const TParsimLaunch& Launch) = 0;
};

// The entry of the dispatcher: all errors are shown here; a cancel ends quietly.
void ProcessParsimTreeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, IParsimCommandHost& Host);
// Choose the thread from the tree options and start it; the run goes to its completion handler
// (or, for the user-tree operations, to the result display). Raise on a launch failure.
void LaunchParsimSearch(std::unique_ptr<TParsimRun>& Run, IParsimCommandHost& Host);
void LaunchParsimBootstrap(std::unique_ptr<TParsimRun>& Run, IParsimCommandHost& Host);

// The completion handler of one launched thread: owns the run until it hands it to the result
// display or frees it, then frees itself.
class TParsimThreadTerminator {
 public:
  TParsimThreadTerminator(std::unique_ptr<TParsimRun> Run, IParsimCommandHost& Host);
  // Main thread, once the thread's work has ended. Deletes this object.
  void OnThreadDone(TORVAThread& Sender);
  TParsimRun* Run() const { return FRun.get(); }
  // The run back, for a launch that failed.
  std::unique_ptr<TParsimRun> TakeRun();

 private:
  std::unique_ptr<TParsimRun> FRun;
  IParsimCommandHost& FHost;
};

// The run's seed: the tree pack's RandSeed when set, else one taken from the clock and written
// back to the pack.
int ParsimRunSeed(TTreePack& Pack);

}  // namespace orva
