// The completion of a likelihood thread: the failure reported, or the result routed to its display.
#include <cmath>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/IResultPages.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLClockTestThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeThread.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The analyser's likelihood tree with the split frequencies of the replicates; ValidReps the
// replicates counted. False when there is no tree to show (stopped before the reference fit).
bool BuildBootstrapResult(TAnalysisInfo& Info) {
  TMLTreeAnalyzer* a = Info.MyMLAnalyzer.get();
  TPartitionList* parts = Info.MyBootPartitionList.get();
  if (!a || !parts || !a->MLTree()) return false;
  if (!Info.MyOriTreeList) Info.MyOriTreeList = std::make_unique<TTreeList>();
  TTreeList& list = *Info.MyOriTreeList;
  // Only an empty list gets a new tree, sized for the run's sequences; otherwise the first tree is
  // filled again.
  if (list.Count() == 0) list.Add(std::make_unique<TTreeData>(Info.NoOfSeqs, true, true, true));
  list.SetisStats(true);
  TTreeData& tree = *list.Items(0);
  a->GetMLTree(tree);
  tree.SetisStats(true);
  const int n = tree.NoOfOTUs();
  if (n >= 4) {
    // Slot k belongs to internal node n + k. With 5 taxa there are 4 slots, for nodes 5 to 8, and
    // the root's slot is passed over when the values are stored. With fewer than 4 taxa no
    // internal split exists to be compared.
    std::vector<double> stats(static_cast<std::size_t>(n - 1), 0.0);
    parts->CompareTree(tree.NodeArray(), stats);
    const int root = tree.GetRootIndex();
    for (int k = 0; k < n - 1; ++k)
      if (k != root) tree.SetStats(n + k, stats[static_cast<std::size_t>(k)]);
  }
  Info.ValidReps = static_cast<int>(std::nearbyint(parts->TotalFrequency()));
  return true;
}

}  // namespace

TMLThreadTerminator::TMLThreadTerminator(std::unique_ptr<TMLRun> Run, ICommandHost& Host)
    : FRun(std::move(Run)), FHost(Host) {}

void TMLThreadTerminator::OnThreadDone(TORVAThread& Sender) {
  if (!FRun) return;
  // Taking the run out of FRun makes a second call do nothing, and the local owner frees the run
  // on the early returns below.
  std::unique_ptr<TMLRun> run = std::move(FRun);
  // A display may keep the run and its window after this, so the window must not go on pointing at
  // a thread that has finished.
  if (run->Progress) run->Progress->SetThread(nullptr);
  auto* ml = dynamic_cast<TMLTreeThread*>(&Sender);
  try {
    TAnalysisInfo& info = *run->Info;
    // "none" stands for no failure. A thread that ended as toFailed without a name of its own
    // takes the class name from FatalError, or "Exception" when that is empty, so a failure is not
    // taken for a result.
    std::string name = ml ? ml->ExceptionName : "none";
    if (name == "none" && Sender.Outcome() == toFailed)
      name = Sender.FatalError().ClassName.empty() ? "Exception" : Sender.FatalError().ClassName;
    if (name != "none") {
      FHost.FinishSummary(info);
      if (name == "EOutOfMemory")
        ShowErrorReport(name, ml ? ml->ExceptionMessage : Sender.FatalError().Message);
      else
        ShowThreadErrorReport(Sender);
      return;
    }
    // Failures have returned by now, so a thread that was both stopped and failed is reported as
    // failed.
    const bool cancelled = (ml && ml->Cancelled()) || Sender.Outcome() == toStopped;
    const TTreePack pack = info.MyTreePack ? *info.MyTreePack : TTreePack();
    auto* boot = dynamic_cast<TBootstrapMLThread*>(&Sender);
    if (cancelled) {
      // A stopped bootstrap still shows the replicates it completed, when the display takes them.
      if (boot && BuildBootstrapResult(info) && ShowMLBootstrapResult(std::move(run), FHost)) boot->SetCancelled(false);
      return;
    }
    if (TMLTreeAnalyzer* a = info.MyMLAnalyzer.get()) {
      // They pointed at the finishing thread.
      a->CheckCancel = nullptr;
      a->CheckAbortFunc = nullptr;
    }
    if (run->Progress) {
      run->Progress->UpdateRunStatusInfo("Status", "Preparing display");
      run->Progress->Refresh();
    }
    // A pack can hold several types, so the order of the tests decides: inference with a bootstrap
    // has to be tested before inference alone. info belongs to run and must not be touched once
    // run has been moved into a display.
    const bool infer = pack.ContainsTreeType(ttInferTree);
    if (infer && pack.ContainsTreeType(ttBootstrap)) {
      if (BuildBootstrapResult(info)) ShowMLBootstrapResult(std::move(run), FHost);
    } else if (infer) {
      ShowMLTreeResult(std::move(run), FHost);
    } else if (pack.ContainsTreeType(ttClock) && pack.ContainsTreeType(ttUserTree)) {
      if (run->Request.ContainsProcessType(ppMLClock))
        FHost.ResultPages().ShowMLClockTestResult(std::move(run));
      else
        ShowMLTreeResult(std::move(run), FHost);
    } else if (pack.ContainsTreeType(ttModelTest)) {
      if (!(info.MyMLAnalyzer && info.MyMLAnalyzer.get()->IsCanceled)) FHost.ResultPages().ShowModelTestResult(std::move(run));
    } else if (pack.ContainsTreeType(ttAncState) || pack.ContainsTreeType(ttBLens)) {
      ShowMLTreeResult(std::move(run), FHost);
    } else if (pack.ContainsTreeType(ttClockTest)) {
      // Without a successful test nothing is shown, and the run is freed at the end of the
      // function.
      auto* clock = dynamic_cast<TMLClockTestThread*>(&Sender);
      if (info.InitialUsrOperation == dtdoMLClockTest && clock && clock->IsSuccess)
        FHost.ResultPages().ShowMLClockTestResult(std::move(run));
    } else if (pack.ContainsTreeType(ttPattern) || pack.ContainsTreeType(ttTsTvBias) ||
               pack.ContainsTreeType(ttGamma)) {
      FHost.ResultPages().ShowSubstitutionPatternResult(std::move(run));
    } else if (pack.ContainsTreeType(ttSiteRates)) {
      FHost.ResultPages().ShowSiteRatesResult(std::move(run));
    }
  } catch (const std::exception& e) {
    // An exception while a result is built or shown ends in a message instead of leaving the
    // completion handler.
    MessageDlg(std::string("Oh no! An error occurred when finalizing the analysis: ") + e.what(), mtError, {mbOK});
  }
  // run: freed here with its progress object unless a display took it.
}

}  // namespace orva
