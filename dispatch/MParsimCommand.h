#pragma once
// The road from a maximum-parsimony request to its result: the run's options, the prepared
// data and their checks, the search the tree options ask for (one launcher per thread class and
// state width), the progress window, and the completion handler that hands the trees to the
// result display or reports the failure.
//
// What lies outside the engine (the options dialog and the user-tree step, the active data, the
// result display, the mutation explorer's actions) is reached through ICommandHost; the thread
// starts through the run registry.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/MORVAThread.h"
#include "core/MRuntimeProgress.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MRunRegistry.h"
#include "tree/MPartitionList.h"

namespace orva {

class TD_InputSeqData;

// What a launcher gave its thread.
struct TParsimLaunch {
  std::string ThreadClass;
  int Width = 8;
  int MaxNoOfTrees = 0;
  bool IsTBR = false;
  int SearchLevel = 0, NoOfReps = 0, SearchFactor = 0, BootReps = 0, NoOfThreads = 0;
  int RunSeed = 1;
};

struct TParsimRun : TAnalysisRun {
  TParsimRun();
  ~TParsimRun() override;

  std::vector<std::vector<std::uint32_t>> SeqList;
  std::unique_ptr<TPartitionList> BootstrapPartitions;
  // The seed of the search and of every bootstrap replicate (ReplicateSeed(RunSeed, r)).
  int RunSeed = 1;
  // What the launcher gave the thread.
  TParsimLaunch Launch;
};

// The entry of the dispatcher: all errors are shown here; a cancel ends quietly.
void ProcessParsimTreeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
// Choose the thread from the tree options and start it; the run goes to its completion handler
// (or, for the user-tree operations, to the result display). Raise on a launch failure.
void LaunchParsimSearch(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host);
void LaunchParsimBootstrap(std::unique_ptr<TParsimRun>& Run, ICommandHost& Host);

// The completion handler of one launched thread: owns the run until it hands it to the result
// display or frees it; the run registry frees the terminator after.
class TParsimThreadTerminator final : public IThreadTerminator {
 public:
  TParsimThreadTerminator(std::unique_ptr<TParsimRun> Run, ICommandHost& Host);
  // Main thread, once the thread's work has ended.
  void OnThreadDone(TORVAThread& Sender) override;
  TParsimRun* Run() const { return FRun.get(); }
  // The run back, for a launch that failed.
  std::unique_ptr<TParsimRun> TakeRun();

 private:
  std::unique_ptr<TParsimRun> FRun;
  ICommandHost& FHost;
};

// The run's seed: the tree pack's RandSeed when set, else one taken from the clock and written
// back to the pack.
int ParsimRunSeed(TTreePack& Pack);

}  // namespace orva
