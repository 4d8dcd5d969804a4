/*
 * Turns a likelihood request into a checked run and passes it to the launcher that fits its tree
 * pack. Preparation fills the run's analysis info with options, user tree and sequences; the
 * memory question and the size checks then read that info, so they must come after it. Errors
 * raised on the way are caught in the command entries and shown there, while a cancelled step just
 * returns. The outgroup helpers at the end work on the same info, for user trees and for the
 * analyses that can't go on without an outgroup.
 */
#include "dispatch/ProcessMLTreeCmds.h"

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/ICommandHost.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva {

const char* const kMLNoCommonSites =
    "No common sites found. \r\n If you selected the complete deletion option then you might achieve better results "
    "using the pairwise deletion option, as complete deletion removes all sites containing a gap in any part of the "
    "alignment. If you selected the pairwise deletion option then ORVA was unable to calculate the distance between "
    "one and several of the sequence pairs in the alignment. To identify such pairs compute a pairwise distance "
    "matrix using the p-distance method and look for the word \"n/c\" in place of the pairwise distance value.";

// Constructor and destructor are defined here because the header only declares TMLTreeAnalyzer,
// and a unique_ptr member needs the complete type to delete it.
TMLRun::TMLRun() = default;

TMLRun::~TMLRun() {
  // The info refers to the request: it goes first.
  Info.reset();
  Analyzer.reset();
}

namespace {

TForeignOps<TPartitionList> PartitionListOps() {
  TForeignOps<TPartitionList> ops;
  ops.Free = [](TPartitionList* p) { delete p; };
  return ops;
}

bool IsAmongOperations(TDistTreeDlgOption Op, std::initializer_list<TDistTreeDlgOption> Ops) {
  for (TDistTreeDlgOption o : Ops)
    if (o == Op) return true;
  return false;
}

// Steps shared by both likelihood entries up to the checks: the info, the preferences, the user
// tree and the prepared sequences. False when the user cancelled (nothing to say).
bool PrepareMLRun(TMLRun& Run, TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host,
                  bool WithProgress) {
  // The copy comes first, as InitRun receives the address of the run's own request and not of the
  // caller's pack.
  Run.Request = ProcessPack;
  Run.InitRun(&Run.Request, Operation, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  // Without a progress window the pointer is tested before each use below.
  if (!WithProgress) Run.FreeProgress();
  TAnalysisInfo& info = *Run.Info;
  info.SetComputeMinMax(!ProcessPack.ContainsProcessType(ppSkipMinMax));
  // False ends the command quietly; the caller returns and its unique_ptr frees the run.
  if (!Host.GetAnalysisOptions(info, Operation)) return false;
  if (!info.MyTreePack) throw EOrvaError("The analysis options hold no tree options.");
  TRuntimeProgress* progress = Run.Progress.get();
  if (progress) {
    progress->Show();
    progress->AddRunStatusInfo("Status", "Preparing data");
    progress->Refresh();
  }
  Host.ProcessMessages();
  info.MySeqStrings.clear();
  // All taxa are chosen before the sequence count is tested and the data are prepared, since both
  // go by the used taxa.
  if (Operation == dtdoMLInferAncSeqTulox) {
    Host.UseAllTaxa(info);
    info.IsTuloxAnalysis = true;
    info.TuloxValue = ProcessPack.TuloxValue;
  }
  info.MySeqStringLists.clear();
  if (info.MyTreePack->ContainsTreeType(ttUserTree)) {
    if (Operation == dtdoMLInferAncSeqTulox) {
      Host.Use46SpeciesTree(info);
    } else {
      // These five operations pass required as true; others with a user tree in their pack pass
      // false. In both cases a false result ends the command without a message.
      const bool required = IsAmongOperations(Operation, {dtdoMLInferAncSeq, dtdoMLComputeUserTreeBLens, dtdoEpML,
                                                          dtdoMLPredictLivingSeq, dtdoMLClockTest});
      if (!Host.LoadUserTreeFile(info, Operation, required, ttNJ)) return false;
    }
  }
  TD_InputSeqData* data = Host.ActiveSeqData();
  if (!data) throw EOrvaError("No sequence data are active.");
  // Too few taxa are known before the preparation, which would refuse them in its own words.
  if (info.MyUsedOtuInfos.size() < 3)
    RaiseErrorMessage(HC_Too_Few_Taxa, "At least three sequences are needed for likelihood analysis");
  int sites = 0, seqs = 0;
  // The counts come from the prepared data, not from the number of taxa chosen, and CheckMLSizes
  // tests them later.
  data->PrepareDataForMLAnalysis(info.DataPrepRequest(), info.MySeqStrings, sites, seqs);
  info.NoOfSites = sites;
  info.NoOfSeqs = seqs;
  if (progress) {
    progress->AddAnalysisOptions("No. of Seqs", std::to_string(info.NoOfSeqs));
    progress->AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));
  }
  return true;
}

}  // namespace

// Needs the prepared counts in Info. Three sequences pass for a plain run, but with ttBootstrap in
// the pack they reach the last test and raise, as 3 < 4.
void CheckMLSizes(const TAnalysisInfo& Info) {
  if (Info.NoOfSites < 1) RaiseErrorMessage(HC_No_Common_Sites, kMLNoCommonSites);
  if (Info.NoOfSeqs < 3) RaiseErrorMessage(HC_Too_Few_Taxa, "At least three sequences are needed for likelihood analysis");
  if (Info.MyTreePack && Info.MyTreePack->ContainsTreeType(ttBootstrap) && Info.NoOfSeqs < 4)
    RaiseErrorMessage(HC_Too_Few_Taxa, "At least four taxa are needed for bootstrapping.");
}

namespace {

// The error ends the command: the progress window goes, the message is shown.
void ShowMLCommandError(TMLRun* Run, TDistTreeDlgOption Operation, ICommandHost& Host, const EOrvaError& E) {
  // Run can be empty here, because a launcher receives the pointer by reference and may have taken
  // the run.
  if (Run && Run->Progress) Run->Progress->Hide();
  ShowErrorMessage(E);
  // Only this operation asks the host to enable the ancestor actions again, so a failed run
  // doesn't leave them off.
  if (Operation == dtdoMLInferAncSeqTulox) Host.EnableAncestorActions();
}

// The launcher of the tree pack, first match; nullptr when none fits the request.
using TLauncher = void (*)(std::unique_ptr<TMLRun>&, ICommandHost&);

// The order of the tests matters, as a pack may hold several types. ttInferTree with ttBootstrap
// must be tested before ttInferTree alone, or a bootstrap request would start a plain tree search.
// EP is decided by the operation alone, whatever the pack holds.
TLauncher ChooseLauncher(TDistTreeDlgOption Operation, const TTreePack& P) {
  if (Operation == dtdoEpML) return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchEpThread(r, h); };
  if (P.ContainsTreeType(ttInferTree) && P.ContainsTreeType(ttBootstrap))
    return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchBootstrapMLThread(r, h); };
  if (P.ContainsTreeType(ttInferTree))
    return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLTreeSearchThread(r, h, true); };
  if (P.ContainsTreeType(ttModelTest))
    return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchModelTestThread(r, h, true); };
  // A pack with ttClockTest stops here: under any operation other than dtdoMLClockTest it yields
  // nullptr, even if it also holds ttBLens.
  if (P.ContainsTreeType(ttClockTest))
    return Operation == dtdoMLClockTest
               ? [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLClockTestThread(r, h, true); }
               : TLauncher(nullptr);
  if (P.ContainsTreeType(ttAncState) || P.ContainsTreeType(ttBLens))
    return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLTreeAnalyzeThread(r, h, true); };
  if (P.ContainsTreeType(ttPattern) || P.ContainsTreeType(ttTsTvBias) || P.ContainsTreeType(ttSiteRates) ||
      P.ContainsTreeType(ttGamma))
    return [](std::unique_ptr<TMLRun>& r, ICommandHost& h) { LaunchMLTreeSearchThread(r, h, true); };
  return nullptr;
}

}  // namespace

void ProcessMLPhylogenyCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TMLRun>();
  try {
    if (!PrepareMLRun(*run, Operation, ProcessPack, Host, true)) return;
    TAnalysisInfo& info = *run->Info;
    // True means the user declined, so the run ends without an error message.
    if (WarnIfMLMemoryInsufficient(info)) return;
    CheckMLSizes(info);
    TTreePack& pack = *info.MyTreePack;
    // A request no launcher serves ends before anything is raised.
    const TLauncher launch = Operation == dtdoMLClockTestLocal ? nullptr : ChooseLauncher(Operation, pack);
    if (!launch)
      throw EOrvaError("The likelihood operation \"" + std::string(DistTreeDlgOptionName(Operation)) +
                       "\" has no analysis to run.");
    if (pack.ContainsTreeType(ttInferTree) && pack.ContainsTreeType(ttBootstrap)) {
      info.BootReps = pack.BootReps;
      // Sized by NoOfSeqs, which is known only after the preparation. The deleter travels with the
      // list.
      info.MyBootPartitionList.reset(new TPartitionList(info.NoOfSeqs, 0), PartitionListOps());
    }
    // Raised last, so that a failed check or a declined question never marks an analysis as
    // running. A model test counts as multithreaded even with NumThreads at 1.
    run->Running =
        RunningAnalyses().Raise(info.NumThreads >= 2 || pack.ContainsTreeType(ttModelTest) ? rrMultithreaded
                                                                                          : rrSingleThreadedML);
    // The launcher takes the run over; if it raises, the run is back in this variable, which lets
    // the handlers below hide its progress window.
    launch(run, Host);
  } catch (const EOrvaError& e) {
    ShowMLCommandError(run.get(), Operation, Host, e);
  } catch (const std::exception& e) {
    ShowMLCommandError(run.get(), Operation, Host, EOrvaError(e.what()));
  }
  // run: freed here (and its mark lowered) unless a launcher took it.
}

// Launches nothing and raises no running mark, so the prepared run is freed on return. What the
// user can notice are the dialogs, the memory question and any error.
void ProcessMLIQTreeUserTreeCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host) {
  auto run = std::make_unique<TMLRun>();
  try {
    if (!PrepareMLRun(*run, Operation, ProcessPack, Host, false)) return;
    if (WarnIfMLMemoryInsufficient(*run->Info)) return;
    CheckMLSizes(*run->Info);
  } catch (const EOrvaError& e) {
    ShowMLCommandError(run.get(), Operation, Host, e);
  } catch (const std::exception& e) {
    ShowMLCommandError(run.get(), Operation, Host, EOrvaError(e.what()));
  }
}

// Does nothing more when there is no group info or no tree list yet, so it may be called before a
// user tree has been imported.
void ApplyOutgroupToRunTrees(TAnalysisInfo& Info) {
  Info.SetupGroupNames();
  if (!Info.GroupInfo || !Info.MyOriTreeList) return;
  Info.GroupInfo.get()->SetTreeList(Info.MyOriTreeList.get());
  Info.GroupInfo.get()->ApplyOutgroupToTreeList();
}

void ImportUserTreeWithOutgroup(TAnalysisInfo& Info) {
  auto list = std::make_unique<TTreeList>();
  // An import that succeeds but yields no tree is an error too. The list goes into Info only after
  // this test, so a bad tree leaves the earlier list in place.
  if (!list->ImportFromNewick(Info.UserTreeNewick, &Info.MyTaxaNames) || list->Count() == 0)
    throw EOrvaError("The user tree cannot be used: " +
                     (list->ImportError().empty() ? std::string("it is not a valid Newick tree.") : list->ImportError()));
  Info.SetMyOriTreeList(std::move(list));
  ApplyOutgroupToRunTrees(Info);
}

// Hides the progress window while the dialogs are open and shows it again only when an outgroup
// was chosen; after any other answer it stays hidden and the caller decides what follows.
void PromptForOutgroup(TMLRun& Run, ICommandHost& Host, int& Answer) {
  TAnalysisInfo& info = *Run.Info;
  TRuntimeProgress* progress = Run.Progress.get();
  if (progress) progress->Hide();
  std::string question;
  if (info.InitialUsrOperation == dtdoMLClockTest)
    question = "Clock test requires that you specify an outgroup. Do you want to continue?";
  else if (info.InitialUsrOperation == dtdoEpML)
    question = "EP calculation requires that you specify an outgroup. Do you want to continue?";
  else
    throw EOrvaError("invalid user operation");
  Answer = MessageDlg(question, mtCustom, {mbOK, mbCancel});
  if (Answer != mrOk) return;
  if (!Host.SelectOutgroupTaxa(info)) {
    Answer = kOutgroupCancelled;
    return;
  }
  // Closing the taxa dialog with OK doesn't prove that an outgroup was set, hence the separate
  // test and its own answer, kOutgroupNone.
  if (!info.OutgroupDefined()) {
    Answer = kOutgroupNone;
    return;
  }
  ApplyOutgroupToRunTrees(info);
  Answer = kOutgroupChosen;
  if (progress) progress->Show();
}

}  // namespace orva
