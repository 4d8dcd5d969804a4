/*
 * Takes the timetree commands from a request to a displayed result. The command functions gather
 * options, tree, outgroup and calibrations; the launchers then prepare a thread and start it
 * through one shared routine, and a terminator shows the result or the failure when the thread
 * ends. The order is strict: outgroup marks come before rooting, and rooting renumbers the nodes,
 * so calibrations are resolved after it. The run changes hands along this path, which is why the
 * error handlers first test whether they still hold it. In the branch-length RelTime run the
 * thread owns the analysis state while it works.
 */
#include "dispatch/ProcessTreeCmds.h"

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/IResultPages.h"
#include "dispatch/MResultDisplay.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"
#include "tree/MCalibrationData.h"
#include "tree/MGroupInfo.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

const char* const kNewickImportFailed =
    "ORVA encountered a problem importing the newick file; it may not be a valid newick standard file.";

// A launcher's common steps: the taxon names, the terminator for the operation, the progress
// window, the start through the run registry. None of these runs raises the record of running
// analyses.
void StartBLenRunThread(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TRelTimeBLenThreadBase> Thread,
                        TDistTreeDlgOption Operation, TRelTimeTerminator::THandler Handler, ICommandHost& Host) {
  // The thread is asked first because the branch-length RelTime launcher has already moved the
  // state out of the run, leaving Run->Info empty. The other launchers leave it in the run and
  // lend the thread a pointer.
  TAnalysisInfo& info = Thread->Analysis() ? *Thread->Analysis() : *Run->Info;
  if (info.MyTaxaNames.empty() && info.MyOriTreeList) info.MyTaxaNames = info.MyOriTreeList->OTUNames;
  // Read before the run moves into the terminator, since Run is empty afterwards.
  TRuntimeProgress* progress = Run->Progress.get();
  Thread->SetProgressDlg(progress);
  Thread->ShowProgress = true;
  // The window's Stop reaches the thread (the LS thread hands it on to its worker).
  if (progress) progress->SetThread(Thread.get());
  auto terminator = std::make_unique<TRelTimeTerminator>(Operation, Handler, Host);
  terminator->SetRun(std::move(Run));
  std::unique_ptr<IThreadTerminator> done = std::move(terminator);
  std::unique_ptr<TORVAThread> thread = std::move(Thread);
  try {
    StartAnalysisThread(thread, done);
  } catch (...) {
    // The thread object is destroyed as the exception leaves this function, so the window must not
    // keep pointing at it.
    if (progress) progress->SetThread(nullptr);
    throw;
  }
}

// Renumbers Rooted's internal nodes into Tree so that each comes after both its children, as a
// tree read from a file has them (the calibration readers and the timetree threads rely on it).
void CopyInPostOrder(const TTreeData& Rooted, TTreeData& Tree) {
  // Nodes 0 to n-1 are the taxa, and entry k of the node array is internal node n+k, which makes
  // 2n-1 nodes in all. Rooted and Tree must be different objects, as one is read while the other
  // is written.
  const int n = Rooted.NoOfOTUs();
  const auto nodes = Rooted.NodeArray();
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1), order, renumbered(parent.size(), -1);
  for (int k = 0; k < n - 1; ++k)
    for (const int child : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2})
      parent[static_cast<std::size_t>(child)] = n + k;
  // Any internal node will do as a start, because climbing the parents ends at the one node that
  // has none, marked by -1.
  int root = n;
  while (parent[static_cast<std::size_t>(root)] >= 0) root = parent[static_cast<std::size_t>(root)];
  // A depth-first walk with its own stack, so a deep tree cannot exhaust the call stack. Each
  // internal node is pushed twice: the first visit queues its children, and the second, after both
  // subtrees are done, records it.
  std::vector<std::pair<int, bool>> stack{{root, false}};
  while (!stack.empty()) {
    const auto [v, expanded] = stack.back();
    stack.pop_back();
    if (v < n) continue;
    if (expanded) {
      order.push_back(v);
      continue;
    }
    stack.push_back({v, true});
    // The second child is pushed first so that the first child's subtree is popped, and therefore
    // numbered, before it.
    stack.push_back({nodes[static_cast<std::size_t>(v - n)].des2, false});
    stack.push_back({nodes[static_cast<std::size_t>(v - n)].des1, false});
  }
  for (int i = 0; i < n; ++i) renumbered[static_cast<std::size_t>(i)] = i;
  // With 4 taxa, root 4 over nodes 5 and 6, node 5 over taxa 0 and 1, and node 6 over taxa 2 and
  // 3, the order is 5, 6, 4. Node 5 becomes 4, node 6 becomes 5 and the root becomes 6, so the
  // root gets the highest number.
  for (std::size_t k = 0; k < order.size(); ++k) renumbered[static_cast<std::size_t>(order[k])] = n + static_cast<int>(k);
  auto out = Tree.NodeArray();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto& from = nodes[static_cast<std::size_t>(order[k] - n)];
    out[k] = {renumbered[static_cast<std::size_t>(from.des1)], renumbered[static_cast<std::size_t>(from.des2)]};
  }
  // The values belong to the branch above a node and follow it to its new number. The root has no
  // such branch and is skipped. Tree needs room for each kind of value that Rooted has.
  for (int v = 0; v < 2 * n - 1; ++v) {
    const int to = renumbered[static_cast<std::size_t>(v)];
    if (v == root) continue;
    if (Rooted.isBLen()) Tree.SetBLen(to, Rooted.BLen(v));
    if (Rooted.isSE()) Tree.SetSE(to, Rooted.SE(v));
    if (Rooted.isStats()) Tree.SetStats(to, Rooted.Stats(v));
  }
  // Taxa keep their numbers, so their outgroup marks are copied index by index.
  for (int i = 0; i < n; ++i) Tree.SetIsOutgroupMember(i, Rooted.IsOutgroupMember(i));
}

// The maximum relative rate ratio from its box, asked again until it is a number from 5 to 100.
// False when the box was cancelled.
bool AskMaxRateRatio(ICommandHost& Host, double& Ratio) {
  // The box opens with the caller's ratio without decimals, 20 for a start value of 20.0. Ratio
  // itself changes only when a valid number has been entered.
  std::string value = FormatFixed(Ratio, 0);
  for (;;) {
    if (!Host.InputQuery("Maximum Relative Rate Ratio", "Please provide a number between 5 and 100", value)) return false;
    double v = 0;
    // Both limits are accepted. Text that is no number, or a value such as 4.9 or 101, brings the
    // box up again.
    if (TryStrToFloat(Trim(value), v) && v >= 5 && v <= 100) {
      Ratio = v;
      return true;
    }
  }
}

}  // namespace

// Changes only the first tree of the list, and leaves it as it is when no taxon is marked as
// outgroup. The tree object stays the same, so pointers to it remain valid, but its internal nodes
// get new numbers.
void RootTreeListOnOutgroup(TTreeList& List) {
  if (List.Count() == 0) return;
  TTreeData& tree = *List.Items(0);
  bool any = false;
  for (int i = 0; i < tree.NoOfOTUs(); ++i) any = any || tree.IsOutgroupMember(i);
  if (!any) return;
  // Rooted on an outgroup that is no clade, or on every taxon, the times would be wrong unsaid.
  CheckTimetreeOutgroup(tree, List.OTUNames);
  TFpNodeTreeDataAdapter adapter;
  adapter.SetTreeData(tree);
  adapter.RootOnOutgroup();
  // Built with the flags of the original tree, so the copy back carries over the same kinds of
  // values that the tree has room for.
  TTreeData rooted(tree.NoOfOTUs(), tree.isBLen(), tree.isSE(), tree.isStats());
  adapter.GetTreeData(rooted);
  CopyInPostOrder(rooted, tree);
}

void RootUserTreeOnOutgroup(TAnalysisInfo& Info) {
  if (Info.MyOriTreeList) RootTreeListOnOutgroup(*Info.MyOriTreeList);
}

// Runs the checks that need no tree first, then loads and roots the tree, and resolves
// calibrations last. Leaving the options or the tree selection without a choice ends the command
// quietly, and the run is freed on return.
void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TDistTreeRun>();
  run->InitRun(&ProcessPack, Operation, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  try {
    TAnalysisInfo& info = *run->Info;
    info.SetComputeMinMax(!ProcessPack.ContainsProcessType(ppSkipMinMax));
    if (!Host.GetAnalysisOptions(info, Operation)) return;
    if (!info.MyDistPack) throw EOrvaError("The analysis options hold no distance options.");
    TRuntimeProgress& progress = *run->Progress;
    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Show();

    PrepareRunForDistances(info, Host);
    progress.AddAnalysisOptions("No. of Seqs", std::to_string(info.NoOfSeqs));
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));

    if (!info.OutgroupDefined()) throw EOrvaError("The timetree analysis requires that an outgroup be defined");
    if (info.NoOfSites < 1) RaiseNoCommonSites(NoCommonSitesLikelihoodMessage());
    if (info.NoOfSeqs < 3) RaiseTooFewTaxa("At least three sequences are needed for reltime analysis");
    // Three sequences are enough for a plain run, while a bootstrap request raises the minimum to
    // four.
    const bool bootstrap = info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap);
    if (bootstrap && info.NoOfSeqs < 4) RaiseTooFewTaxa("At least four taxa are needed for bootstrapping.");

    if (!Host.LoadUserTreeFile(info, Operation, true, ttNJ)) return;
    ImportUserTreeWithOutgroup(info);
    // Has to follow the import, which brings the outgroup marks onto the tree, and precede the
    // calibrations, whose node numbers refer to the rooted tree.
    RootUserTreeOnOutgroup(info);

    if (!ProcessPack.CalibrationFile.empty()) {
      info.CalibrationFile = ProcessPack.CalibrationFile;
      std::unique_ptr<TCalibrations> calibrations = LoadRunCalibrations(info, info.CalibrationFile);
      if (calibrations->GetCount() > 0) {
        ResolveCalibrations(*info.MyOriTreeList, *calibrations);
        ResolveCalibrationNodeIds(*info.MyOriTreeList->Items(0), *calibrations);
        // Divergence times take precedence: a file with both kinds is accepted for them, and one
        // with sample times alone ends in an error.
        bool divTimes = false, sampleTimes = false;
        calibrations->GetCalibrationKinds(divTimes, sampleTimes);
        // A file with neither kind runs as if none had been named.
        if (divTimes) SetRunCalibrations(info, std::move(calibrations));
        else if (sampleTimes) throw EOrvaError("not implemented");
      }
    }
    ComputeDistancesAndLaunchRelTimeLS(std::move(run), Host);
  } catch (const std::exception& e) {
    if (run) run->FreeProgress();
    ShowCommandError(e);
  }
}

// Reports its own errors, because the calling command has given the run away and could no longer
// close the progress window.
void ComputeDistancesAndLaunchRelTimeLS(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  try {
    // A failed computation has said why and freed the progress window.
    if (!ComputeRunDistances(*Run, Host)) return;
    const TAnalysisInfo& info = *Run->Info;
    if (info.MyTreePack && info.MyTreePack->ContainsTreeType(ttBootstrap))
      throw EOrvaError(
          "Bootstrap variance estimation is not yet implemented for LS Reltime analysis. Try running the analysis "
          "without bootstrap");
    if (Run->Progress) Run->Progress->UpdateRunStatusInfo("Status", "Computing LS tree");
    LaunchRelTimeLSThread(std::move(Run), Host);
  } catch (const std::exception& e) {
    if (Run) Run->FreeProgress();
    ShowCommandError(e);
  }
}

void LaunchRelTimeLSThread(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host) {
  TAnalysisInfo& info = *Run->Info;
  if (!info.MyOriTreeList || info.MyOriTreeList->Count() == 0) throw EOrvaError("The RelTime analysis needs a user tree.");
  TTreeList& list = *info.MyOriTreeList;
  // Gives the tree room for the branch lengths before the thread starts.
  if (!list.Items(0)->isBLen()) list.SetisBLen(true);
  // A copy, so the run's own matrix stays filled for whoever reads it later.
  info.MyD = std::make_shared<PDistanceMatrix>(Run->DistMatrix);
  auto thread = std::make_unique<TRelTimeLSThread>();
  // The thread only borrows the state. The run keeps owning it inside the terminator, unlike in
  // the branch-length run.
  thread->SetAnalysisInfo(&info);
  StartBLenRunThread(std::move(Run), std::move(thread), dtdoRelTimeLS, TRelTimeTerminator::rhRelTimeLS, Host);
}

void LaunchRelTimeBLenThread(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  auto thread = std::make_unique<TRelTimeBLenThread>();
  // The thread owns the run state until its handler takes it back.
  thread->AnalysisInfo = std::move(Run->Info);
  StartBLenRunThread(std::move(Run), std::move(thread), dtdoRelTimeBLens, TRelTimeTerminator::rhRelTimeBLen, Host);
}

// A failed validation leaves by exception before the thread exists, so the command's error handler
// receives it.
void LaunchValidatedRelTimeBLenThread(std::unique_ptr<TAnalysisRun> Run, TCalibrations& Calibrations, ICommandHost& Host) {
  Calibrations.UseAltNodeIndex = true;
  // The validator reports no separate warning level: any failure refuses the run.
  if (TCalibrations* own = Run->Info->MyCalibrations.get()) ValidateRunCalibrations(*Run->Info, *own);
  LaunchRelTimeBLenThread(std::move(Run), Host);
}

// The state stays in the run here, and the finished test is what the terminator later takes from
// the thread.
void LaunchCorrTestBLenThread(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host) {
  auto thread = std::make_unique<TCorrTestBlenThread>();
  thread->SetAnalysisInfo(Run->Info.get());
  StartBLenRunThread(std::move(Run), std::move(thread), dtdoCorrTestBlens, TRelTimeTerminator::rhCorrTest, Host);
}

void ProcessRelTimeBLensCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  double ratio = 20.0;
  // Asked before the run is created, so cancelling leaves nothing to free.
  if (!IsPrototyper && !AskMaxRateRatio(Host, ratio)) return;
  std::unique_ptr<TAnalysisRun> run =
      TAnalysisRun::Create(&ProcessPack, Operation, Host.ActiveDataFileName(), "User-supplied phylogeny");
  try {
    TAnalysisInfo& info = *run->Info;
    info.SetComputeMinMax(!ProcessPack.ContainsProcessType(ppSkipMinMax));
    // A fresh set of tree options, with nothing taken over from an earlier choice.
    info.MyTreePack = std::make_unique<TTreePack>();
    info.MaxRateRatio = ratio;
    TRuntimeProgress& progress = *run->Progress;
    const bool reltime = Operation == dtdoRelTimeBLens;
    progress.AddAnalysisOptions("Analysis",
                                reltime ? "Estimate Relative Divergence Times (RelTime)" : "CorrTest (branch lengths)");
    progress.AddAnalysisOptions("Method", reltime ? "Compute divergence times from user-supplied branch lengths"
                                                  : "Rate correlation test from user-supplied branch lengths");
    // In this mode the command only collects the options and returns; no tree is read and no
    // thread starts.
    if (IsPrototyper) {
      Host.GetAnalysisOptions(info, Operation);
      return;
    }
    progress.AddAnalysisOptions("Optimization", "None");
    progress.AddRunStatusInfo("Status", "Parsing newick file");
    progress.Show();
    auto list = std::make_unique<TTreeList>();
    // The tests run from left to right: a missing file name, a failed import and a file without
    // trees all end in the same message. No names are passed in, so the taxa come from the file
    // itself.
    if (ProcessPack.TreeFile.empty() || !list->ImportFromNewickFile(ProcessPack.TreeFile, nullptr) || list->Count() == 0)
      throw EOrvaError(kNewickImportFailed);
    // A copy, because the list moves into the run's state a few lines below while the names are
    // still needed for the groups, the outgroup check and the calibrations.
    const std::vector<std::string> names = list->OTUNames;
    if (!list->Items(0)->isBLen())
      throw EOrvaError(
          "ORVA did not find branch lengths in the newick file that was specified and therefore cannot complete the "
          "RelTime calculation.");
    progress.UpdateRunStatusInfo("Status", "Launching RelTime calculation thread");
    list->Items(0)->SetisStats(true);
    info.SetMyOriTreeList(std::move(list));

    if (!ProcessPack.GroupsFile.empty()) {
      bool loaded = false;
      try {
        loaded = info.LoadGroupsFile(ProcessPack.GroupsFile, names);
      } catch (const std::exception&) {
        // An exception while reading counts as a failed load, so the user gets one message naming
        // the file in both cases.
        loaded = false;
      }
      if (!loaded)
        throw EOrvaError("Failed to load group information. Please check the format of the " + ProcessPack.GroupsFile +
                         " file");
      // The file's outgroup marks the tree's taxa, which the rooting and the thread read.
      TGroupInfo& groups = *info.GroupInfo.get();
      groups.SetTreeList(info.MyOriTreeList.get());
      groups.ApplyOutgroupToTreeList();
      // The tree list was lent to the groups only for the marking, and they keep no pointer to it
      // afterwards.
      groups.SetTreeList(nullptr);
    }
    // A file named in the request takes precedence over one already in the analysis state.
    const std::string calibrationFile = !ProcessPack.CalibrationFile.empty() ? ProcessPack.CalibrationFile : info.CalibrationFile;
    // The relative-time computer roots the tree on its outgroup itself, keeping the file's order of
    // children (which the sister pairs of the rate correlation test follow). Calibrations are
    // placed on the tree as it will be rooted, so only then is it rooted here; a bad outgroup is
    // refused either way.
    CheckTimetreeOutgroup(*info.MyOriTreeList->Items(0), names);
    if (!calibrationFile.empty() && Operation != dtdoCorrTestBlens) RootUserTreeOnOutgroup(info);
    // The rate correlation test takes no calibrations: with a file it would run RelTime instead.
    if (Operation == dtdoCorrTestBlens) {
      LaunchCorrTestBLenThread(std::move(run), Host);
    } else if (!calibrationFile.empty()) {
      std::unique_ptr<TCalibrations> calibrations =
          LoadRunCalibrations(info, calibrationFile, "Failed to load calibration file");
      ResolveCalibrations(*info.MyOriTreeList, *calibrations);
      ResolveCalibrationNodeIds(*info.MyOriTreeList->Items(0), *calibrations);
      // Set after the calibrations were resolved and before the launch, so the start routine finds
      // the names filled and does not replace them.
      info.MyTaxaNames = names;
      calibrations->UseAltNodeIndex = true;
      // The reference is taken before the move empties the pointer. It relies on the run's state
      // keeping the same calibration object alive.
      TCalibrations& set = *calibrations;
      SetRunCalibrations(info, std::move(calibrations));
      LaunchValidatedRelTimeBLenThread(std::move(run), set, Host);
    } else {
      // A run without calibrations still gets a set, though an empty one.
      SetRunCalibrations(info, std::make_unique<TCalibrations>());
      LaunchRelTimeBLenThread(std::move(run), Host);
    }
  } catch (const std::exception& e) {
    if (run) run->FreeProgress();
    ShowCommandError(e);
  }
}

// The operation is checked when the terminator is built, which is before the thread starts, so a
// wrong one stops the launch instead of surfacing at the end of a long run.
TRelTimeTerminator::TRelTimeTerminator(TDistTreeDlgOption Operation, THandler Handler, ICommandHost& Host)
    : FOperation(Operation), FHandler(Handler), FHost(Host) {
  switch (Operation) {
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoCalTest:
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
      break;
    default:
      throw EOrvaError("Developer Error: Invalid operation supplied to TRelTimeTerminator");
  }
}

// The handler given at launch decides what happens, not the operation. Each handler then checks
// that the sender is the kind of thread it expects.
void TRelTimeTerminator::OnThreadDone(TORVAThread& Sender) {
  switch (FHandler) {
    case rhRelTimeBLen: OnRelTimeBLenThreadDone(Sender); break;
    case rhRelTimeLS: OnRelTimeLSThreadDone(Sender); break;
    case rhCorrTest: OnCorrTestThreadDone(Sender); break;
    case rhRelTimeML: OnRelTimeMLThreadDone(Sender); break;
  }
}

namespace {

const char* const kFinalizing = "Oh no! An error occurred when finalizing the reltime calculation: ";

// The thread's failure: its own record, or what escaped it.
std::pair<std::string, std::string> Failure(const std::string& Name, const std::string& Message, const TORVAThread& T,
                                            const std::string& None) {
  // The thread's own record goes first, then an exception that escaped it. None is the caller's
  // word for no failure, "none" or an empty string, and it is also the name returned when nothing
  // failed. An escaped exception without a class name is reported as "Exception".
  if (Name != None) return {Name, Message};
  if (T.Outcome() == toFailed) return {T.FatalError().ClassName.empty() ? "Exception" : T.FatalError().ClassName, T.FatalError().Message};
  return {None, ""};
}

// A stop may show in the thread's own flag or in its outcome, and either one is enough.
bool Stopped(const TORVAThread& T, bool Cancelled) { return Cancelled || T.Outcome() == toStopped; }

}  // namespace

void TRelTimeTerminator::OnRelTimeBLenThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeBLenThread*>(&Sender);
  // The thread owns the run state until here.
  if (t && t->AnalysisInfo && FRun) FRun->Info = std::move(t->AnalysisInfo);
  if (!t || !FRun) return;
  try {
    const auto [name, message] = Failure(t->ExceptionName, t->ExceptionMessage, Sender, "none");
    if (name != "none") {
      // The run and its progress window are freed before the message appears. The texts are
      // copies, so they survive this.
      FRun.reset();
      MessageDlg("Oh no! Reltime analysis failed: " + message, mtError, {mbOK});
      return;
    }
    // The run stays with the terminator here and is freed together with it.
    if (Stopped(Sender, t->IsCancelled)) return;
    FRun->Info->ClockType = ctLocal;
    ShowRelTimeBLenResult(std::move(FRun), FHost);
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  FRun.reset();
}

void TRelTimeTerminator::OnRelTimeLSThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeLSThread*>(&Sender);
  if (!t || !FRun) return;
  try {
    // The record may spell no failure as "none" or as an empty string. Both are brought to the
    // empty string, which is the word for no failure passed to Failure here.
    const auto [name, message] = Failure(t->ExceptionName == "none" ? "" : t->ExceptionName, t->ExceptionMessage, Sender, "");
    if (!name.empty()) {
      FRun.reset();
      // Other failures were reported by the thread itself.
      if (name == "EOutOfMemory") ShowErrorReport(name, message);
      return;
    }
    if (Stopped(Sender, t->IsCancelled)) return;
    // Set while the run is still held, since the display call takes it away.
    FRun->Info->ClockType = ctLocal;
    ShowRelTimeLSResult(std::move(FRun), FHost);
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  FRun.reset();
}

// A stopped test shows nothing and a failed one says why: only a finished test is a result.
void TRelTimeTerminator::OnCorrTestThreadDone(TORVAThread& Sender) {
  if (!FRun) return;
  // Serves two thread types. Each branch moves the test out of its thread, so a test from a failed
  // or stopped run is freed on leaving this function. A sender of neither type leaves the test
  // empty, and nothing is shown.
  std::unique_ptr<TCorrelationTest> test;
  std::pair<std::string, std::string> failure{"none", ""};
  bool stopped = false;
  if (auto* ml = dynamic_cast<TCorrTestMLThread*>(&Sender)) {
    failure = Failure(ml->ExceptionName, ml->ExceptionMessage, Sender, "none");
    stopped = Stopped(Sender, ml->Cancelled());
    test = std::move(ml->CorrTest);
  } else if (auto* blen = dynamic_cast<TCorrTestBlenThread*>(&Sender)) {
    failure = Failure(blen->ExceptionName, blen->ExceptionMessage, Sender, "none");
    stopped = Stopped(Sender, blen->IsCancelled);
    test = std::move(blen->CorrTest);
  }
  if (failure.first != "none") {
    FRun.reset();
    // An exception without a text is reported by its name, so the message is not blank.
    ShowErrorMessage(EOrvaError(failure.second.empty() ? failure.first : failure.second));
    return;
  }
  if (stopped || !test) {
    FRun.reset();
    return;
  }
  if (dynamic_cast<TCorrTestMLThread*>(&Sender)) FHost.ResultPages().ShowCorrTestMLResult(std::move(FRun), std::move(test));
  else FHost.ResultPages().ShowCorrTestBLenResult(std::move(FRun), std::move(test));
}

void TRelTimeTerminator::OnRelTimeMLThreadDone(TORVAThread& Sender) {
  auto* t = dynamic_cast<TRelTimeMLThread*>(&Sender);
  if (!t || !FRun) return;
  try {
    const auto [name, message] = Failure(t->ExceptionName, t->ExceptionMessage, Sender, "none");
    if (name != "none") {
      FRun.reset();
      // Running out of memory goes to the error report with its name, while other failures show
      // their trimmed message in a plain box.
      if (name == "EOutOfMemory") ShowErrorReport(name, message);
      else MessageDlg("Error: " + Trim(message), mtError, {mbOK});
      return;
    }
    if (!Stopped(Sender, t->Cancelled())) {
      FRun->Info->ClockType = ctLocal;
      // A run that was not stopped must also report success before it is shown. Otherwise the run
      // is freed at the end without a display.
      if (t->IsSuccess) ShowRelTimeMLResult(std::move(FRun), FHost);
    }
  } catch (const std::exception& e) {
    MessageDlg(kFinalizing + std::string(e.what()), mtError, {mbOK});
  }
  FRun.reset();
}

}  // namespace orva
