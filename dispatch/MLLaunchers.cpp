// The launchers of the likelihood threads: each gives its thread the run, the model factory and
// the progress window, binds the completion handler and starts it.
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLClockTestThread.h"
#include "engines/likelihood/MLTreeAnalyzeThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "engines/likelihood/MModelTestThread.h"
#include "tree/MPartitionList.h"

namespace orva {

namespace {

// The launch pattern: on a failure to start, the thread is gone and the run is back in Run.
void StartMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, std::unique_ptr<TMLTreeThread> Thread,
                   bool ShowProgress, bool InitializingBar) {
  TMLTreeThread& t = *Thread;
  TRuntimeProgress* progress = Run->Progress.get();
  t.AnalysisInfo = Run->Info.get();
  t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc& f) { return CreateSubstitutionModel(m, f); };
  t.SetProgressDlg(progress);
  if (progress && InitializingBar) t.OnSubProgress = progress->AddProgressBar("Initializing", 0).CheckCancel;
  t.ShowProgress = ShowProgress;
  if (progress) progress->SetThread(&t);
  TRunMark mark = std::move(Run->Running);
  std::unique_ptr<IThreadTerminator> done = std::make_unique<TMLThreadTerminator>(std::move(Run), Host);
  try {
    StartRunThread(std::move(Thread), done, mark, progress);
  } catch (...) {
    // The run comes back with its mark: the caller frees what it made.
    Run = static_cast<TMLThreadTerminator&>(*done).TakeRun();
    Run->Running = std::move(mark);
    throw;
  }
}

void ShowWhenHidden(TMLRun& Run) {
  if (Run.Progress && !Run.Progress->GetVisible()) Run.Progress->Show();
}

}  // namespace

void StartRunThread(std::unique_ptr<TORVAThread> Thread, std::unique_ptr<IThreadTerminator>& Terminator, TRunMark& Mark,
                    TRuntimeProgress* Progress) {
  try {
    StartAnalysisThread(Thread, Terminator, Mark);
  } catch (...) {
    if (Progress) Progress->SetThread(nullptr);
    throw;
  }
}

void LaunchMLTreeSearchThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress) {
  auto thread = std::make_unique<TMLTreeSearchThread>();
  if (TRuntimeProgress* progress = Run->Progress.get()) {
    progress->UpdateRunStatusInfo("Status", "Computing tree");
    if (progress->GetVisible()) progress->Refresh();
  }
  Host.ProcessMessages();
  StartMLThread(Run, Host, std::move(thread), ShowProgress, true);
}

void LaunchBootstrapMLThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run->Info;
  auto thread = std::make_unique<TBootstrapMLThread>();
  thread->PartitionList = info.MyBootPartitionList.get();
  thread->NoOfReps = info.BootReps;
  thread->NoOfThreads = info.NumThreads;
  if (info.MyTreePack && info.MyTreePack->RandSeed > 0) thread->RunSeed = info.MyTreePack->RandSeed;
  StartMLThread(Run, Host, std::move(thread), true, true);
}

void LaunchMLTreeAnalyzeThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress) {
  auto thread = std::make_unique<TMLTreeAnalyzeThread>();
  thread->IsOptimizeBLens = true;
  thread->IsOptimizeParams = true;
  const TAnalysisInfo* info = Run->Info.get();
  Run->GroupLines = info->MyGpNames();
  thread->GroupNames = &Run->GroupLines;
  // The clock tree is rooted on the run's outgroup.
  thread->MakeClockTree = [info](TMLTreeAnalyzer& A, TTreeData& Tree, double MaxRateRatio) {
    for (std::size_t i = 0; i < info->MyUsedOtuInfos.size(); ++i)
      if (info->OtuInfoAccess.IsOutgroup && info->OtuInfoAccess.IsOutgroup(*info->MyUsedOtuInfos[i]))
        Tree.SetIsOutgroupMember(static_cast<int>(i), true);
    A.MakeClockTree(Tree, MaxRateRatio);
  };
  ShowWhenHidden(*Run);
  StartMLThread(Run, Host, std::move(thread), ShowProgress, true);
}

void LaunchModelTestThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress) {
  auto thread = std::make_unique<TModelTestThread>(nullptr, Run->Info->NumThreads);
  // The analyser was built with the run's thread count (the thread's own, clamped).
  thread->RunModelTest = [](TMLTreeAnalyzer& A, bool Protein, int) {
    if (Protein)
      A.TestProteinModels(A.GetNoOfThreads());
    else
      A.TestDNAModels(A.GetNoOfThreads());
  };
  ShowWhenHidden(*Run);
  StartMLThread(Run, Host, std::move(thread), ShowProgress, false);
}

void LaunchMLClockTestThread(std::unique_ptr<TMLRun>& Run, ICommandHost& Host, bool ShowProgress) {
  if (!Run->Info->OutgroupDefined()) {
    int answer = 0;
    PromptForOutgroup(*Run, Host, answer);
    if (answer != kOutgroupChosen) {
      MessageDlg("Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis.",
                 mtInformation, {mbOK});
      Run.reset();  // lowers the mark the entry raised
      return;
    }
  } else {
    // Marked in the data beforehand: the test reads the outgroup from the user tree, so it is
    // marked there as the dialog's answer marks it.
    ApplyOutgroupToRunTrees(*Run->Info);
  }
  auto thread = std::make_unique<TMLClockTestThread>();
  thread->IsOptimizeParams = true;
  StartMLThread(Run, Host, std::move(thread), ShowProgress, true);
}

}  // namespace orva
