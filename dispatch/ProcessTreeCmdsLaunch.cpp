// The launchers of the distance engine's tree threads and their terminator.
#include <cmath>

#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "engines/distance/MDistTreeThreads.h"
#include "engines/timetree/MSiteCoverage.h"
#include "tree/MPartitionList.h"

namespace orva {

namespace {

// The result tree of the launch pattern, in a list that holds none yet (a user tree stays the
// list's first tree).
TTreeData* ResultTree(TAnalysisInfo& Info, bool WithStats) {
  // Safe to call again on the same run, as each step acts only where something is missing: the
  // list, a first tree, the taxon names, the branch-length flag. The returned pointer belongs to
  // the list, so it is valid only while Info keeps that list and tree.
  if (!Info.MyOriTreeList) Info.SetMyOriTreeList(std::make_unique<TTreeList>());
  TTreeList& list = *Info.MyOriTreeList;
  // The three flags stand for branch lengths, standard errors and statistics. Branch lengths are
  // switched on for every launcher, and WithStats adds the other two together, which only the
  // interior-branch test asks for.
  if (list.Count() == 0) list.Add(std::make_unique<TTreeData>(Info.NoOfSeqs, true, WithStats, WithStats));
  if (list.OTUNames.empty()) list.OTUNames = {Info.MyTaxaNames.begin(), Info.MyTaxaNames.end()};
  if (!list.Items(0)->isBLen()) list.SetisBLen(true);
  return list.Items(0);
}

// A positive seed in the options is used as it is. Otherwise one is drawn from the clock and
// stored back in the options, so a later call for the same run returns the same number.
int RunSeedOf(TAnalysisInfo& Info) {
  TTreePack& pack = *Info.MyTreePack;
  if (pack.RandSeed > 0) return pack.RandSeed;
  // The remainder lies in 0 to 2147483645, and adding 1 gives 1 to 2147483646. That fits an int
  // and can never be the zero or negative value that means no seed was set.
  pack.RandSeed = static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() % 2147483646) + 1;
  return pack.RandSeed;
}

// The launch pattern's last steps: progress, terminator, start through the registry. On a
// failure before the start the thread and terminator are freed and the error goes on.
void Start(std::unique_ptr<TDistTreeRun> Run, std::unique_ptr<TTreeSearchThread> Thread, bool ShowProgress,
           TRunMark Mark, ICommandHost& Host) {
  // Taken before Run is moved into the terminator below. The object itself does not move, so this
  // pointer and the addresses already given to the thread stay valid.
  TRuntimeProgress* progress = Run->Progress.get();
  Thread->SetProgressDlg(progress);
  Thread->ShowProgress = ShowProgress;
  auto terminator = std::make_unique<TTreeThreadTerminator>(std::move(Run), Host);
  TTreeThreadTerminator* t = terminator.get();
  if (progress) {
    progress->SetThread(Thread.get());
    if (!progress->GetVisible()) progress->Show();
  }
  // The start takes both owners as named base-class pointers, so whatever it has not taken when it
  // throws is still held here and is freed on the way out.
  std::unique_ptr<TORVAThread> thread = std::move(Thread);
  std::unique_ptr<IThreadTerminator> owner = std::move(terminator);
  try {
    StartAnalysisThread(thread, owner, Mark);
  } catch (...) {
    // Comes before the terminator is released, because the progress window is part of the run that
    // the terminator owns.
    if (progress) progress->SetThread(nullptr);
    owner.reset();  // the run goes with its terminator
    (void)t;
    throw;
  }
}

void LaunchNJTreeSearchThread(std::unique_ptr<TDistTreeRun> Run, bool ShowProgress, ICommandHost& Host) {
  TTreeData* tree = ResultTree(*Run->Info, false);
  // The run's DataD is preferred as the source of distances, and the plain matrix serves when
  // there is none. The thread gets only an address, so the run has to outlive it, which the
  // terminator ensures by owning the run.
  auto thread = std::make_unique<TNJTreeSearchThread>(tree, Run->DataD ? Run->DataD.get() : &Run->DistMatrix);
  Start(std::move(Run), std::move(thread), ShowProgress, {}, Host);
}

void LaunchUPGMATreeSearchThread(std::unique_ptr<TDistTreeRun> Run, bool ShowProgress, ICommandHost& Host) {
  TTreeData* tree = ResultTree(*Run->Info, false);
  auto thread = std::make_unique<TUPGMATreeSearchThread>(tree, Run->DataD ? Run->DataD.get() : &Run->DistMatrix);
  Start(std::move(Run), std::move(thread), ShowProgress, {}, Host);
}

void LaunchMETreeSearchThread(std::unique_ptr<TDistTreeRun> Run, bool ShowProgress, ICommandHost& Host) {
  ResultTree(*Run->Info, false);
  // This thread receives the whole list rather than one tree, since the search may keep several
  // trees, up to the MaxTrees of the options.
  auto thread = std::make_unique<TMETreeSearchThread>(Run->Info->MyOriTreeList.get(), &Run->DistMatrix);
  thread->SetInitialTreeByNJ(true);
  thread->SetMaxTrees(Run->Info->MyTreePack->MaxTrees);
  Start(std::move(Run), std::move(thread), ShowProgress, {}, Host);
}

void LaunchOLSBLenThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  ResultTree(*Run->Info, false);
  auto thread = std::make_unique<TOLSBLenThread>(Run->Info->MyOriTreeList.get(), &Run->DistMatrix);
  // The tree already in the list is the one to be measured, so no neighbor-joining start tree is
  // built and one tree is enough.
  thread->SetInitialTreeByNJ(false);
  thread->SetMaxTrees(1);
  Start(std::move(Run), std::move(thread), true, {}, Host);
}

void LaunchOLSSearchLastOTUPositionThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  ResultTree(*Run->Info, false);
  auto thread = std::make_unique<TOLSSearchLastOTUPositionThread>(Run->Info->MyOriTreeList.get(), &Run->DistMatrix);
  // Has to happen before Run is moved into Start, after which this pointer is empty.
  if (Run->Progress) Run->Info->ProgressWindow = Run->Progress.get();
  Start(std::move(Run), std::move(thread), true, {}, Host);
}

// The bootstrap threads: the run's workers, partitions, replicates and seed, and the computer of
// the replicates' distances; a run with more than one worker is recorded as multi-threaded.
void SettleBootstrap(TDistTreeRun& Run, TBootstrapCustomTreeThread& Thread) {
  TAnalysisInfo& info = *Run.Info;
  Thread.SetNoOfThreads(EngineSettingsOf(info).NoOfThreads);
  // The thread borrows the partitions, and further down the distance computer, from the run. Both
  // have to stay in the run until the thread has ended.
  Thread.Partitions = Run.BootPartitions.get();
  Thread.NoOfReps = info.NoOfReps;
  Thread.RunSeed = RunSeedOf(info);
  if (Run.DistComputer) {
    // The computer writes each replicate's distances into the run's BootD, the same matrix whose
    // address the bootstrap threads were built with. Without a DistComputer the thread is left
    // with no computer from here.
    Run.BootComputer = std::make_unique<TSeqDistBootComputer>(*Run.DistComputer, &Run.BootD);
    Thread.SetDistComputer(Run.BootComputer.get());
  }
}

template <class T>
void LaunchBootstrap(std::unique_ptr<TDistTreeRun> Run, std::unique_ptr<T> Thread, ICommandHost& Host) {
  SettleBootstrap(*Run, *Thread);
  // The number of workers is read from the thread, so SettleBootstrap must have set it first.
  TRunMark mark = RunningAnalyses().RaiseForThreads(Thread->NoOfThreads, false);
  Start(std::move(Run), std::move(Thread), true, std::move(mark), Host);
}

}  // namespace

void LaunchDistTreeSearch(std::unique_ptr<TDistTreeRun> Run, bool ShowProgress, ICommandHost& Host) {
  // The first match decides, in the order ME, NJ, UPGMA, then branch lengths only. A set holding
  // both ttME and ttNJ therefore starts the ME search.
  const TTreePack& pack = *Run->Info->MyTreePack;
  if (pack.ContainsTreeType(ttME)) return LaunchMETreeSearchThread(std::move(Run), ShowProgress, Host);
  if (pack.ContainsTreeType(ttNJ)) return LaunchNJTreeSearchThread(std::move(Run), ShowProgress, Host);
  if (pack.ContainsTreeType(ttUPGMA)) return LaunchUPGMATreeSearchThread(std::move(Run), ShowProgress, Host);
  if (pack.ContainsTreeType(ttBLens)) {
    if (Run->Info->IsNevrixMode) return LaunchOLSSearchLastOTUPositionThread(std::move(Run), Host);
    return LaunchOLSBLenThread(std::move(Run), Host);
  }
  // Nothing would start: the run is freed here with its progress window.
  throw EOrvaError("No tree-building method was chosen for " + std::string(DistTreeDlgOptionName(Run->Info->InitialUsrOperation)) + ".");
}

void LaunchDistBootstrap(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run->Info;
  const TTreePack& pack = *info.MyTreePack;
  if (pack.ContainsTreeType(ttME)) {
    ResultTree(info, false);
    return LaunchBootstrap(std::move(Run), std::make_unique<TBootstrapMEThread>(info.MyOriTreeList.get(), &Run->BootD), Host);
  }
  if (pack.ContainsTreeType(ttNJ))
    return LaunchBootstrap(std::move(Run), std::make_unique<TBootstrapNJThread>(ResultTree(info, false), &Run->BootD), Host);
  if (pack.ContainsTreeType(ttUPGMA))
    return LaunchBootstrap(std::move(Run), std::make_unique<TBootstrapUPGMAThread>(ResultTree(info, false), &Run->BootD),
                           Host);
  throw EOrvaError("A bootstrap of least-squares branch lengths is the interior-branch test.");
}

void LaunchInteriorBranchTestThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run->Info;
  ResultTree(info, true);
  auto thread = std::make_unique<TBootstrapUserTreeDistThread>(info.MyOriTreeList.get(), &Run->BootD);
  const TTreePack& pack = *info.MyTreePack;
  // The method travels as a number: 1 for NJ, 2 for ME and 0 when the options hold neither.
  thread->TreeMethod = pack.ContainsTreeType(ttNJ) ? 1 : pack.ContainsTreeType(ttME) ? 2 : 0;
  thread->NoOfReps = info.NoOfReps;
  thread->RunSeed = RunSeedOf(info);
  if (Run->DistComputer) {
    Run->BootComputer = std::make_unique<TSeqDistBootComputer>(*Run->DistComputer, &Run->BootD);
    thread->SetDistComputer(Run->BootComputer.get());
  }
  TRunMark mark = RunningAnalyses().RaiseForThreads(thread->NoOfThreads, false);
  Start(std::move(Run), std::move(thread), true, std::move(mark), Host);
}

TTreeThreadTerminator::TTreeThreadTerminator(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host)
    : FRun(std::move(Run)), FHost(Host) {}

// Takes one of three ways: a stopped run is freed silently, a failed one is freed after its
// report, and a finished one is handed to the display. Once the run has been handed on or freed, a
// further call returns at once.
void TTreeThreadTerminator::OnThreadDone(TORVAThread& Sender) {
  if (!FRun) return;
  TAnalysisInfo& info = *FRun->Info;
  const bool bootstrap = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap);
  // A tree search thread judges its own completion through ReportCompletion, which is not called
  // for a stopped run. For another kind of thread the outcome alone decides.
  auto* search = dynamic_cast<TTreeSearchThread*>(&Sender);
  // A stopped run shows nothing, also a bootstrap with some replicates counted (Stop asked "abort
  // the process?"); a failed one says why (ReportCompletion).
  const bool result =
      Sender.Outcome() != toStopped && (search ? search->ReportCompletion() : Sender.Outcome() == toFinished);
  if (!result) {
    FRun.reset();
    return;
  }
  try {
    TRuntimeProgress* progress = FRun->Progress.get();
    // A placed query has no row in the prepared data, so its tree has no coverage to show.
    if (FHost.ActiveSeqData() && !info.MySeqs.empty() && !info.IsNevrixMode) {
      if (progress) {
        progress->RemoveRunStatusInfo("Bootstrap Rep #");
        progress->UpdateRunStatusInfo("Status", "Computing data coverage");
        progress->Refresh();
      }
      TSiteCoverageComputer coverage;
      coverage.ComputeSiteCoverage(info, 0);
    }
    if (progress) {
      progress->UpdateRunStatusInfo("Status", "Preparing display...");
      progress->Refresh();
    }
    if (bootstrap) {
      // The total is a floating-point sum, so it is rounded instead of cut: 499.9999 counts as 500
      // replicates, where a plain cast would give 499. It is stored before the run moves to the
      // display.
      info.ValidReps = FRun->BootPartitions ? static_cast<int>(std::lround(FRun->BootPartitions->TotalFrequency())) : 0;
      ShowDistBootstrapResult(std::move(FRun), FHost);
    } else {
      ShowDistTreeResult(std::move(FRun), FHost);
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when finalizing the calculation: ") + e.what(), mtError, {mbOK});
  }
  // Frees the run if an exception came before it was handed on. After a handover the pointer is
  // already empty and this does nothing.
  FRun.reset();
}

}  // namespace orva
