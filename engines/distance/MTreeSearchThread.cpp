/*
 * Runs distance-tree searches on a worker thread and passes their progress to a dialog. Execute
 * calls Search, which hands over to a tree computer; the UPGMA and neighbour-joining computers
 * report merges through ProgressProc, which ConnectComputer routes to TreeComputerProgress. The
 * return value of that call carries a stop request back into the join.
 */
#include "engines/distance/MTreeSearchThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "engines/distance/MMETreeComputer.h"
#include "engines/distance/MNJCore.h"

namespace orva {
namespace {

// Reports the merge that left c - 1 clusters; true asks to stop.
bool ReportMerge(const TTreeComputer& computer, const std::string& status, int n, int c) {
  if (!computer.ProgressProc) return false;
  // Grows as clusters disappear. For n = 10 the first merge (c = 10) gives 90 - 8 * 9 = 18 and the
  // last (c = 2) gives 90, the value of GetMaxProgress.
  return computer.ProgressProc(status, n * (n - 1) - (c - 2) * (c - 1));
}

void ReportEnd(const TTreeComputer& computer, const std::string& status) {
  if (computer.ProgressProc) computer.ProgressProc(status, computer.GetMaxProgress());
}

void CheckComputerInput(const TCustomTreeComputer& computer) {
  if (!computer.Tree || !computer.DistMat) throw EOrvaError("The tree computer has no tree or no distance matrix.");
  if (!computer.Tree->isBLen()) computer.Tree->SetisBLen(true);
}

// Heights to branch lengths: each branch becomes height(parent) - height(child). A node's height
// is the length both its children were given at its merge; parents are corrected first.
void UPGMAHeightsToLengths(TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  // Nodes below n are leaves, 2 * n - 2 is the root, and internal node x is stored at x - n.
  std::vector<int> stack{2 * n - 2};
  auto nodes = tree.NodeArray();
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    const TInternalNode& nd = nodes[static_cast<std::size_t>(x - n)];
    for (int child : {nd.des1, nd.des2}) {
      // A leaf has height 0, so its length is already right.
      if (child < n) continue;
      const TInternalNode& cd = nodes[static_cast<std::size_t>(child - n)];
      // The length of cd.des1 is still the height of the child, because the child is expanded only
      // after this. A child merged at 0.2 under a parent at 0.5 gets 0.3.
      tree.SetBLen(child, tree.BLen(child) - tree.BLen(cd.des1));
      stack.push_back(child);
    }
  }
}

const std::string KUPGMAStatus = "Searching UPGMA Tree";
const std::string KNJStatus = "Searching NJ Tree";

}  // namespace

// --- UPGMA and neighbour-joining ---

int TUPGMATreeComputer::GetMaxProgress() const { return Tree ? Tree->NoOfOTUs() * (Tree->NoOfOTUs() - 1) : 0; }
int TNJTreeComputer::GetMaxProgress() const { return Tree ? Tree->NoOfOTUs() * (Tree->NoOfOTUs() - 1) : 0; }

void TUPGMATreeComputer::ComputeTree() {
  CheckComputerInput(*this);
  const int n = Tree->NoOfOTUs();
  const bool done = UPGMAJoin(*Tree, *DistMat, [this, n](int c) { return ReportMerge(*this, KUPGMAStatus, n, c); });
  // A stopped run leaves no root to walk from; its tree is incomplete and never shown.
  if (done) UPGMAHeightsToLengths(*Tree);
  // Sent after a stopped run too, so the progress display ends at its maximum either way.
  ReportEnd(*this, KUPGMAStatus);
}

void TNJTreeComputer::ComputeTree() {
  CheckComputerInput(*this);
  TNJOptions options;
  const int n = Tree->NoOfOTUs();
  options.OnMerge = [this, n](int c) { return ReportMerge(*this, KNJStatus, n, c); };
  options.Threads = Threads;
  NeighborJoin(*Tree, *DistMat, options);
  ReportEnd(*this, KNJStatus);
}

// --- Thread base ---

TTreeSearchThread::TTreeSearchThread() = default;

TTreeSearchThread::~TTreeSearchThread() { StopAndWait(); }

void TTreeSearchThread::StopAndWait() {
  if (!Finished()) Terminate();
  WaitFor();
}

void TTreeSearchThread::Execute() {
  StartTime = Now();
  // The value 1 is set first, so that a cancelled search, or one left by an exception, keeps it.
  // Only a search that returns with no termination request pending changes it to 0.
  SetReturnValue(1);
  if (Terminated()) {
    IsCancelled = true;
    return;
  }
  Search();
  if (Terminated())
    IsCancelled = true;
  else
    SetReturnValue(0);
  TimeLeft = "estimating time";
}

// A cancelled thread can still finish normally, so the outcome alone does not prove that there is
// a tree.
bool TTreeSearchThread::HasResult() const { return Outcome() == toFinished && !IsCancelled; }

bool TTreeSearchThread::ReportCompletion() const {
  if (Outcome() == toFailed && !FatalError().Message.empty())
    ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + FatalError().Message));
  return HasResult();
}

void TTreeSearchThread::OnProgress(int Percent) {
  // Stored before the dialog check, so Progress is current even when nothing is displayed.
  Progress = Percent;
  if (!ProgressDlg || !ShowProgress) return;
  try {
    Synchronize([this] { DoOnProgress(); });
  } catch (...) {
    // A failure to repaint never stops the search.
  }
}

namespace {
std::string PercentText(int percent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", percent);
  return buf;
}
}  // namespace

void TTreeSearchThread::DoOnProgress() {
  UpdateTimeLeft(Progress);
  ProgressDlg->UpdatePercentProgress(Progress);
  ProgressDlg->AddRunStatusInfo(StatusName, PercentText(Progress));
  ProgressDlg->Refresh();
}

void TTreeSearchThread::UpdateTimeLeft(int Percent) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Now() - StartTime).count();
  // Zero percent would divide by zero, and the first seconds are too short for a useful rate.
  if (Percent <= 0 || elapsed <= 5) return;
  // Assumes a steady rate: 30 s for 25 percent leaves 30 / 25 * 75 = 90 s, and the added 1 makes
  // it 91.
  const long long remaining =
      static_cast<long long>(std::trunc(static_cast<double>(elapsed) / Percent * (100 - Percent))) + 1;
  TimeLeft = FormatHMS(remaining, 1);
}

void TTreeSearchThread::ShowDistCalcInProgress() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo("Dist Calc", "In Progress...");
}
void TTreeSearchThread::ShowDistCalcDone() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo("Dist Calc", "Done");
}
void TTreeSearchThread::ShowSearchStarted() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo(StatusName, PercentText(0));
}
void TTreeSearchThread::ShowSearchDone() {
  if (ProgressDlg) ProgressDlg->UpdateRunStatusInfo(StatusName, "100%");
}

// --- Distance-tree thread base ---

TCustomTreeSearchThread::TCustomTreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TreeData(Tree), DistMat(DistMat) {
  if (TreeData && !TreeData->isBLen()) TreeData->SetisBLen(true);
}

// The thread has to end here and not in the base destructor, because Search and members such as
// TreeComputer no longer exist by then.
TCustomTreeSearchThread::~TCustomTreeSearchThread() { StopAndWait(); }

// The callback captures this, so the computer must not call it once the thread object is gone. A
// computer assigned later needs a new call.
void TCustomTreeSearchThread::ConnectComputer() {
  if (TreeComputer)
    TreeComputer->ProgressProc = [this](const std::string& status, int value) {
      return TreeComputerProgress(status, value);
    };
}

void TCustomTreeSearchThread::Search() {
  if (!TreeComputer) throw EOrvaError("The tree search has no tree computer.");
  TreeComputer->ComputeTree();
  // When a list of trees was filled, its first tree replaces the one given to the constructor as
  // the result.
  if (TreeList && TreeList->Count() > 0) TreeData = TreeList->Items(0);
}

int TCustomTreeSearchThread::GetMaxProgress() const { return TreeComputer ? TreeComputer->GetMaxProgress() : 0; }

bool TCustomTreeSearchThread::TreeComputerProgress(const std::string& Status, int Value) {
  StatusName = Status;
  const int max = GetMaxProgress();
  // Truncation keeps 100 for the real end: 89 of 90 shows as 98. A maximum of 0 gives 0 and avoids
  // the division.
  const int percent = max > 0 ? static_cast<int>(std::trunc(static_cast<double>(Value) / max * 100)) : 0;
  // Each report waits for the main thread; one per join of a large tree would cost more than the join.
  if (percent != FShownPercent || Status != FShownStatus) {
    FShownPercent = percent;
    FShownStatus = Status;
    OnProgress(percent);
  }
  const bool stop = CheckStop();
  // A stop requested at the maximum comes too late to cut anything short, so only an earlier one
  // marks the computer as stopped.
  if (stop && Value < max) ComputerStopped = true;
  return stop;
}

void TCustomTreeSearchThread::SetMaxTrees(int Value) {
  // Only a TMETreeComputer has this setting; with another computer, or none, the call does
  // nothing.
  if (auto* me = dynamic_cast<TMETreeComputer*>(TreeComputer.get())) me->MaxTrees = Value;
}

void TCustomTreeSearchThread::SetInitialTreeByNJ(bool Value) {
  if (auto* me = dynamic_cast<TMETreeComputer*>(TreeComputer.get())) me->InitialTreeByNJ = Value;
}

}  // namespace orva
