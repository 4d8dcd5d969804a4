/*
 * Walks a timetree analysis from its input data to its settings. An operation checks what it
 * needs, works through FEnv or the main window host, and ends by naming the next step through
 * SendStep, usually the same step again after a failure. The operations share FAnalysisInfo, which
 * points either into FOwnRun or at the explorer's info and must be set before an outgroup or
 * settings can be chosen. Calibration editing is asynchronous: the editor's finish, quit and close
 * calls just set flags under WizardLock, and CalibrationTimerTick later turns them into a step.
 */
#include "ui/timetree/TTimeTreeWizard.h"

#include <QWidget>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "data/MOtuInfo.h"
#include "dispatch/ITreeLoader.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "dispatch/ProcessTreeCmds.h"
#include "tree/MTreeList.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"

namespace orva {

namespace {

const char* const kOutgroupRequired = "An outgroup must be defined for the timetree analysis";
const char* const kUnknownTreeLoadError =
    "An unknown error occurred when attempting to load the tree file. Please validate all input files";

void Inform(const std::string& Text) { MessageDlg(Text, mtInformation, {mbOK}); }

// The data's outgroup marked on the run's tree. The group info lets go of the tree afterwards: a
// later load or import replaces the list, and a group info still bound to it would write into
// freed memory the next time the group names are set up.
void MarkDataOutgroupOnTree(TAnalysisInfo& Info) {
  ApplyOutgroupToRunTrees(Info);
  if (TGroupInfo* groups = Info.GroupInfo.get()) groups->SetTreeList(nullptr);
}
void ShowError(const std::string& Prefix, const std::exception& E) { MessageDlg(Prefix + E.what(), mtError, {mbOK}); }

// Outgroup flags of a tree copied onto the used taxa whose names are exactly equal.
void ApplyOutgroupFlagsToTaxa(TAnalysisInfo& Info, const TOutgroupNameValuePairArray& Pairs) {
  for (TOtuInfo* otu : Info.MyUsedOtuInfos) {
    if (!otu) continue;
    for (const auto& p : Pairs)
      if (p.Name == otu->Name) {
        otu->IsOutgroup = p.Value;
        break;
      }
  }
}

}  // namespace

bool AskCalibrationType(TCalibrationCategory& Category) {
  if (!IsDeveloper) {
    Category = ccDivergenceTime;
    return true;
  }
  TButtonQuestion q;
  q.Type = mtConfirmation;
  q.Caption = "Calibrations Type";
  q.Text = "What kind of calibrations will be used:";
  q.Buttons = {{"Internal Node Constraints", 1001}, {"Sample Times", 1000}, {"Cancel", 1002}};
  q.CancelCode = 1002;
  q.DefaultCode = 1002;
  // Code 1002 and any unexpected code fall through both tests to the final return, so Category is
  // written only for a real choice.
  const int answer = AskButtonQuestion(q);
  if (answer == 1001) {
    Category = ccDivergenceTime;
    return true;
  }
  if (answer == 1000) {
    Category = ccSamplingTime;
    return true;
  }
  return false;
}

// The environment is bound once, here. Installing another one later does not reach a wizard that
// already exists, and the bound one must outlive the wizard because FEnv is a reference.
TTimeTreeWizard::TTimeTreeWizard(TTimeTreeWizardEnv* Env)
    : FEnv(Env ? *Env : TimeTreeWizardEnv()), FCalibrations(std::make_unique<TCalibrations>()) {
  FCalibrationTimer.setInterval(100);
  connect(&FCalibrationTimer, &QTimer::timeout, this, &TTimeTreeWizard::CalibrationTimerTick);
  ResetWizardFlags();
}

TTimeTreeWizard::~TTimeTreeWizard() {
  FCalibrationTimer.stop();
  // Dropping the only owner makes the weak pointers held by the data options callbacks expire, so
  // a late answer does not touch the dead wizard.
  FAlive.reset();
  CloseCalibrationEditor();
  // The explorer's info never held the wizard's tree copy; the wizard's own run goes with FOwnRun.
  FTreeList.reset();
  FCalibrations.reset();
}

void TTimeTreeWizard::Configure(TTimeTreeWizardCreator Creator) {
  const TTimeTreeWizardConfig c = TimeTreeWizardConfig(Creator);
  FAnalysisType = c.AnalysisType;
  FWizardMode = c.Mode;
  FIsBLensOnly = c.IsBLensOnly;
  FFromTreeExplorer = c.FromTreeExplorer;
}

void TTimeTreeWizard::SetExplorerRun(TAnalysisInfo* Info, std::unique_ptr<TTreeList> List) {
  // FreeRun has to come before the assignment: outside explorer mode it sets FAnalysisInfo to null
  // and would wipe the pointer just given.
  FreeRun();
  FAnalysisInfo = Info;
  FTreeList = std::move(List);
  FFromTreeExplorer = true;
}

TTimeTreeWizardStep TTimeTreeWizard::FirstStep() const {
  TTimeTreeWizardConfig c{FAnalysisType, FWizardMode, FIsBLensOnly, FFromTreeExplorer};
  // The outgroup is looked at only in explorer mode; for the other creators the last argument is
  // false even when the active data have an outgroup.
  return FirstWizardStep(c, MainWindowHost().HasSequenceData(), FFromTreeExplorer && IsOutgroupDefined());
}

void TTimeTreeWizard::SendStep(TTimeTreeWizardStep Step) {
  if (OnStep) OnStep(Step);
}

// Ends the wizard's own run and drops the pointer into it. The explorer's info survives: it is not
// FOwnRun's, and the last line clears the pointer only outside explorer mode.
void TTimeTreeWizard::FreeRun() {
  if (FOwnRun) FOwnRun->FreeProgress();
  // Compared while FOwnRun still exists; after the reset there would be no address left to
  // recognise a pointer into the freed run.
  if (FOwnRun && FAnalysisInfo == FOwnRun->Info.get()) FAnalysisInfo = nullptr;
  FOwnRun.reset();
  if (!FFromTreeExplorer) FAnalysisInfo = nullptr;
}

// Starts a fresh run and discards the one made before, with any tree loaded into it. It returns
// true or throws, so callers handle failure with a catch and not through the result.
bool TTimeTreeWizard::InitAnalysisInfo() {
  FreeRun();
  IMainWindowHost& host = MainWindowHost();
  FOwnRun = TAnalysisRun::Create(FProcessPack, FAnalysisType, host.DataFileName(), host.DataTitle());
  FAnalysisInfo = FOwnRun->Info.get();
  TAnalysisInfo& info = *FAnalysisInfo;
  info.MyTreePack = std::make_unique<TTreePack>();
  info.InitialUsrOperation = FAnalysisType;
  switch (FAnalysisType) {
    case dtdoMLCodonOmega:
    case dtdoRelTimeML:
    case dtdoRelTimeLS:
    case dtdoCorrTestML:
    case dtdoEpML:
      FEnv.PrepareTaxaAndGroups(info, FAnalysisType);
      break;
    default:
      break;  // branch-length runs take their taxa from the tree
  }
  // The list exists from the start, so later code tests Count() == 0 as well as null to find out
  // whether a tree was loaded.
  info.MyOriTreeList = std::make_unique<TTreeList>();
  // Fills in the active data's names only where the preparation above left none; names it did set
  // are kept.
  if (info.MyTaxaNames.empty() && (FAnalysisType == dtdoRelTimeML || FAnalysisType == dtdoRelTimeLS))
    info.MyTaxaNames = FEnv.ActiveTaxaNames();
  return true;
}

// False does not always end the step: when the data options page is waiting for an answer,
// DataOptionsDone or DataOptionsCancelled carries on from there.
bool TTimeTreeWizard::LoadSequenceData() {
  IMainWindowHost& host = MainWindowHost();
  if (!host.EnsureDataForAnalysis()) {
    SendStep(twsLoadSeqData);
    // The page may answer after a reset or after the wizard is gone: then nothing runs.
    std::weak_ptr<bool> alive = FAlive;
    HtmlOptionsDialog().AddCallbacks(
        [this, alive] {
          if (!alive.expired()) DataOptionsCancelled();
        },
        [this, alive] {
          if (!alive.expired()) DataOptionsDone();
        });
    return false;
  }
  if (!host.HasSequenceData()) {
    Inform("Maximum Likelihood Analysis requires sequence data.");
    SendStep(twsLoadSeqData);
    return false;
  }
  // Tested only after the presence of sequences is known. Data that fail the test are closed
  // through the host before the loading step is shown again.
  if (FWizardMode == twmCodonSelection && !host.HasCodingNucData()) {
    Inform("Codon selection analysis requires protein-coding sequence data.");
    host.CloseDataActionExecute();
    SendStep(twsLoadSeqData);
    return false;
  }
  try {
    InitAnalysisInfo();
  } catch (const std::exception& e) {
    FreeRun();
    // An exception with an empty text ends the step without a message box; the wizard still goes
    // back to the loading step.
    if (std::string(e.what()).size() > 0) ShowError("Oh no! An error has occurred: ", e);
    SendStep(twsLoadSeqData);
    return false;
  }
  SendStep(StepAfterSequenceData(FWizardMode));
  return true;
}

void TTimeTreeWizard::DataOptionsCancelled() { SendStep(twsLoadSeqData); }

void TTimeTreeWizard::DataOptionsDone() {
  // Codon selection goes straight to the settings, which need a run, so it is made here. The other
  // modes go on to LoadTree, which makes one if none exists.
  if (FWizardMode == twmCodonSelection) {
    try {
      InitAnalysisInfo();
    } catch (const std::exception& e) {
      FreeRun();
      ShowError("Oh no! An error has occurred: ", e);
      SendStep(twsLoadSeqData);
      return;
    }
    SendStep(twsChooseSettings);
  } else {
    SendStep(twsLoadTree);
  }
}

bool TTimeTreeWizard::LoadTree() {
  try {
    if (!FAnalysisInfo) InitAnalysisInfo();
    TAnalysisInfo& info = *FAnalysisInfo;
    std::unique_ptr<ITreeLoader> loader = FEnv.NewTreeLoader();
    if (!loader || !loader->LoadTree(info)) {
      // The loader's own log is preferred; a missing loader or a log of nothing but blanks falls
      // back to the general text.
      const std::string log = loader ? Trim(loader->GetMessageLog()) : std::string();
      Inform(log.empty() ? kUnknownTreeLoadError : log);
      SendStep(twsLoadTree);
      return false;
    }
    const TTreeList* list = info.MyOriTreeList.get();
    // Checked before the mode and type below change, so a tree without branch lengths leaves the
    // wizard's set-up as it was.
    if (FIsBLensOnly && (!list || list->Count() == 0 || !list->isBLen()))
      throw EOrvaError("The Reltime analysis requires a tree with branch lengths but the loaded tree has none");
    // From here on the tree in MyOriTreeList counts, not the explorer's copy: SetOutgroupTaxa,
    // IsOutgroupDefined and SpecifyCalibrations all branch on this flag.
    FFromTreeExplorer = false;
    // InitAnalysisInfo wrote the type into the info; reading it back lets a change made there
    // during loading reach the later steps.
    FAnalysisType = info.InitialUsrOperation;
    // The file dialogs remember the tree's folder; the process's folder stays as it is.
    ProcessLoadedTree();
    return true;
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
    SendStep(twsLoadTree);
    return false;
  }
}

// Picks the step after a loaded tree. Codon selection needs no outgroup, and data that already
// have one skip the selection. Otherwise the selection page follows, with the outgroup filled in
// from the root where the tree is rooted.
void TTimeTreeWizard::ProcessLoadedTree() {
  if (FWizardMode == twmCodonSelection) {
    SendStep(twsChooseSettings);
    return;
  }
  NotifyExplorerGroups();
  TAnalysisInfo& info = *FAnalysisInfo;
  if (!FIsBLensOnly && FEnv.ActiveDataHaveOutgroup()) {
    MarkDataOutgroupOnTree(info);
    SendStep(StepAfterOutgroup(FWizardMode));
    return;
  }
  // Branch-length runs have no taxa from sequence data, so the names offered in
  // SelectOutgroupFromTreeTaxa come from the tree itself.
  if (FIsBLensOnly) info.LoadOtuNamesFromTreeList();
  TTreeList& list = *info.MyOriTreeList;
  if (!list.isRooted || list.Count() == 0) {
    SendStep(twsSelectOutgroup);
    return;
  }
  try {
    // The inferred outgroup is a proposal: a failure here is reported, but the selection page
    // still follows and the user can choose by hand.
    InferOutgroupFromRoot(*list.Items(0));
  } catch (const std::exception& e) {
    ShowError("Oh no! An error occurred when inferring the outgroup in the tree: ", e);
  }
  // Runs with sequence data read their outgroup from the taxa, so the flags inferred on the tree
  // are carried over to them by name.
  if (!FIsBLensOnly) {
    TOutgroupNameValuePairArray pairs;
    list.GetOutgroupNameValuePairs(0, pairs);
    ApplyOutgroupFlagsToTaxa(info, pairs);
  }
  SendStep(twsSelectOutgroup);
}

bool TTimeTreeWizard::SelectOutgroupFromTaxaList() {
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    // Accepting the page is not enough: the active data must hold at least one outgroup member
    // afterwards, or the step repeats.
    if (!FEnv.ShowTaxaGpsOutgroupPage(*FAnalysisInfo) || !FEnv.ActiveDataHaveOutgroup()) {
      Inform(kOutgroupRequired);
      SendStep(twsSelectOutgroup);
      return false;
    }
    // Calibrations set for the previous outgroup do not carry over to the new one; they have to be
    // entered again.
    FCalibrations->Clear();
    MarkDataOutgroupOnTree(*FAnalysisInfo);
    NotifyExplorerGroups();
    SendStep(StepAfterOutgroup(FWizardMode));
    return true;
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
    SendStep(twsSelectOutgroup);
    return false;
  }
}

bool TTimeTreeWizard::SelectOutgroupFromTreeTaxa() {
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    std::vector<std::string> outgroup, ingroup;
    if (!FEnv.SelectOutgroupTaxa(FAnalysisInfo->MyTaxaNames, outgroup, ingroup) || outgroup.empty()) {
      Inform(kOutgroupRequired);
      SendStep(twsSelectOutgroup);
      return false;
    }
    // An ingroup of 2 is refused and one of 3 passes. Both checks run before anything is changed,
    // so a refused choice leaves the old outgroup and calibrations in place.
    if (ingroup.size() < 3) {
      Inform("At least 3 taxa are required for the ingroup for the Reltime analysis");
      SendStep(twsSelectOutgroup);
      return false;
    }
    FCalibrations->Clear();
    SetOutgroupTaxa(outgroup);
    NotifyExplorerGroups();
    SendStep(StepAfterOutgroup(FWizardMode));
    return true;
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
    SendStep(twsSelectOutgroup);
    return false;
  }
}

// Makes Names the complete outgroup of the first tree. FAnalysisInfo must not be null; both
// callers check it first.
void TTimeTreeWizard::SetOutgroupTaxa(const std::vector<std::string>& Names) {
  TTreeList* list = FFromTreeExplorer && FTreeList ? FTreeList.get() : FAnalysisInfo->MyOriTreeList.get();
  if (!list || list->Count() == 0) throw EOrvaError("No tree has been loaded");
  TTreeData& tree = *list->Items(0);
  // All names are looked up before any flag is written, so an unknown name throws with the tree
  // unchanged.
  for (const auto& name : Names) {
    bool found = false;
    for (const auto& taxon : list->OTUNames) found = found || taxon == name;
    if (!found) throw EOrvaError("The outgroup taxon " + name + " is not in the tree");
  }
  // Every taxon is written, which also clears members of an earlier outgroup. With taxa A, B, C, D
  // and Names holding just B, the flags become false, true, false, false. OTUNames must be in the
  // tree's taxon order, since one index serves both.
  for (int i = 0; i < tree.NoOfOTUs(); ++i) {
    bool out = false;
    for (const auto& name : Names) out = out || list->OTUNames[static_cast<std::size_t>(i)] == name;
    tree.SetIsOutgroupMember(i, out);
  }
  // The group lines follow, where the run keeps them.
  if (TGroupInfo* groups = FAnalysisInfo->GroupInfo.get()) {
    // The group info is bound to this list just for the update and then gets its former binding
    // back, so it does not keep a pointer to a list that may be replaced.
    TTreeList* previous = groups->TreeList();
    groups->SetTreeList(list);
    groups->SetOutgroupTaxa(Names);
    groups->SetTreeList(previous);
  }
}

bool TTimeTreeWizard::SelectOutgroupInTreeExplorer() {
  bool result = false;
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    TAnalysisInfo& info = *FAnalysisInfo;
    TTreeList* list = info.MyOriTreeList.get();
    if (FFromTreeExplorer && FTreeList) {
      list = FTreeList.get();
      const bool stats = list->Count() > 0 && list->Items(0)->isStats();
      // The explorer's copy is written out as it stands before the root is chosen, with its
      // statistics if the tree has any.
      info.UserTreeNewick = list->OutputNewickTree(0, true, stats, 0);
    }
    if (!list || list->Count() == 0) throw EOrvaError("No tree has been loaded");
    std::vector<std::string> outgroup;
    if (FEnv.SelectRootInTreeExplorer(*list, outgroup)) {
      list->isRooted = true;
      // An empty outgroup is accepted here: the chosen root stands and the tree keeps the outgroup
      // flags it had.
      if (!outgroup.empty()) SetOutgroupTaxa(outgroup);
      NotifyExplorerGroups();
      // Tells SpecifyCalibrations to leave the user's root alone instead of rooting on the
      // outgroup again.
      FOutgroupRootedInExplorer = true;
      FCalibrations->Clear();
      SendStep(StepAfterOutgroup(FWizardMode));
      result = true;
    } else {
      SendStep(twsSelectOutgroup);
    }
  } catch (const std::exception& e) {
    ShowError("Oh no! an error occurred: ", e);
    SendStep(twsSelectOutgroup);
  }
  return result;
}

void TTimeTreeWizard::RootTreeOnOutgroup() {
  TTreeList* list = FAnalysisInfo ? FAnalysisInfo->MyOriTreeList.get() : nullptr;
  if (!list || list->Count() == 0) return;
  // The text is taken after rooting, so FRootedNewick describes the tree the calibration editor
  // works on. Without a tree the method returns early and the old text stays.
  RootTreeListOnOutgroup(*list);
  FRootedNewick = list->OutputNewickTree(0, true, false, 0);
}

bool TTimeTreeWizard::SpecifyCalibrations() {
  if (FFromTreeExplorer) {
    if (OnExplorerCalibrations) OnExplorerCalibrations();
    return true;
  }
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    // Rooting comes before the editor opens, because the editor is handed the run's tree and
    // calibrations refer to its nodes.
    if (!FOutgroupRootedInExplorer) RootTreeOnOutgroup();
    if (!AskCalibrationType(FCalibrationCategory)) return false;
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
    return false;
  }
  try {
    // An editor still open from an earlier try goes first.
    CloseCalibrationEditor();
    {
      // The flags are set before the timer starts, so its first tick sees this session's values.
      // The inner block releases the lock before the host opens; the editor's calls take the same
      // lock.
      std::lock_guard<std::mutex> guard(WizardLock());
      WizardFlags() = TWizardLockFlags{false, false, true};
    }
    FCalibrationTimer.start();
    FCalibrationExplorer = FEnv.OpenCalibrationHost(*this, *FAnalysisInfo, FCalibrationCategory);
  } catch (const std::exception& e) {
    CloseCalibrationEditor();
    ShowError("Oh no! An error has occurred: ", e);
  }
  return true;
}

void TTimeTreeWizard::FreeCalibrationHost(bool Owned) {
  QWidget* host = FCalibrationExplorer.data();
  // Cleared before the window is dealt with, so a nested or repeated call finds no host and
  // returns. The QPointer is also null if the window has already been destroyed.
  FCalibrationExplorer.clear();
  if (!host) return;
  if (Owned)
    host->deleteLater();  // the host may be in the middle of its own event
  else
    FEnv.DetachCalibrationHost(host, *this);
}

// Reads the flags as one consistent set, then acts on them. Done is tested first and wins if
// Cancelled is set too; with neither set the timer simply keeps running.
void TTimeTreeWizard::CalibrationTimerTick() {
  bool done = false, cancelled = false, owned = false;
  {
    std::lock_guard<std::mutex> guard(WizardLock());
    const TWizardLockFlags& f = WizardFlags();
    done = f.CalibrationsDone;
    cancelled = f.CalibrationsCancelled;
    owned = f.CalibrationExplorerOwned;
  }
  // The host is freed outside the lock: its editor takes the lock while it closes.
  if (done) {
    // The flags stay set after they are read, so stopping the timer is what keeps the next tick
    // from sending the step again.
    FCalibrationTimer.stop();
    FreeCalibrationHost(true);
    SendStep(StepAfterCalibrationsDone(FFromTreeExplorer));
  } else if (cancelled) {
    FCalibrationTimer.stop();
    FreeCalibrationHost(owned);
    SendStep(twsSpecifyCalibrations);
  }
}

// Closes without sending a step. Repeated calls do no harm, since the second one finds the timer
// stopped and the host pointer empty.
void TTimeTreeWizard::CloseCalibrationEditor() {
  FCalibrationTimer.stop();
  bool owned = false;
  try {
    std::lock_guard<std::mutex> guard(WizardLock());
    owned = WizardFlags().CalibrationExplorerOwned;
    WizardFlags().CalibrationExplorerOwned = false;
  } catch (...) {
    // a lock that cannot be taken leaves the host with its explorer
  }
  FreeCalibrationHost(owned);
}

void TTimeTreeWizard::SetCalibrations(const TCalibrations& Calibrations) {
  // Calibrations must not be the wizard's own set: it would be emptied here before it could be
  // copied.
  FCalibrations->Clear();
  FCalibrations->Assign(Calibrations);
}

void TTimeTreeWizard::SetCalibrations(TCalibrations& Calibrations) {
  // The cast selects the const overload; without it this method would call itself without end.
  SetCalibrations(static_cast<const TCalibrations&>(Calibrations));
}

// Records the outcome and nothing more; the step is sent from the next timer tick, outside the
// editor's call.
void TTimeTreeWizard::CalibrationsFinished() {
  std::lock_guard<std::mutex> guard(WizardLock());
  WizardFlags().CalibrationsDone = true;
  WizardFlags().CalibrationsCancelled = false;
}

void TTimeTreeWizard::CalibrationsQuit() {
  std::lock_guard<std::mutex> guard(WizardLock());
  WizardFlags().CalibrationsDone = false;
  WizardFlags().CalibrationsCancelled = true;
}

// Leaves CalibrationsDone alone. If the editor reports Finished and then closes, both flags are
// true and the tick still takes the Done branch.
void TTimeTreeWizard::CalibrationEditorClosed(bool ExplorerOwned) {
  std::lock_guard<std::mutex> guard(WizardLock());
  WizardFlags().CalibrationsCancelled = true;
  WizardFlags().CalibrationExplorerOwned = ExplorerOwned;
}

// Codon selection uses the options without a tree file, explorer and branch-length runs ask just
// for the maximum rate ratio, and the rest get the full options with the user's tree file.
bool TTimeTreeWizard::ChooseAnalysisSettings() {
  try {
    if (!FAnalysisInfo) throw EOrvaError("No analysis is being prepared");
    TAnalysisInfo& info = *FAnalysisInfo;
    if (FWizardMode == twmCodonSelection) {
      SendStep(FEnv.GetAnalysisOptions(info, dtdoMLCodonOmega, "") ? twsLaunch : twsChooseSettings);
      return true;
    }
    if (FFromTreeExplorer || FIsBLensOnly) {
      std::string text = FormatFixed(20.0, 0);
      // Starts from 20 and asks again until the text parses as a ratio or the user cancels.
      // MaxRateRatio is written only for an accepted value.
      for (;;) {
        if (!InputQuery(kMaxRateRatioCaption, kMaxRateRatioPrompt, text)) {
          SendStep(twsChooseSettings);
          return false;
        }
        if (const auto ratio = ParseMaxRateRatio(text)) {
          info.MaxRateRatio = *ratio;
          SendStep(twsLaunch);
          return true;
        }
      }
    }
    SendStep(FEnv.GetAnalysisOptions(info, FAnalysisType, info.UserTreeFile) ? twsLaunch : twsChooseSettings);
    return true;
  } catch (const std::exception& e) {
    if (std::string(e.what()).size() > 0) ShowError("Oh no! An error has occurred: ", e);
    SendStep(twsChooseSettings);
    return false;
  }
}

bool TTimeTreeWizard::IsOutgroupDefined() const {
  // In explorer mode the wizard's tree copy decides, and a missing or empty copy counts as no
  // outgroup; otherwise the active data decide.
  if (FFromTreeExplorer) return FTreeList && FTreeList->Count() > 0 && FTreeList->GetNoOfOutgroupMembers(0) > 0;
  return FEnv.ActiveDataHaveOutgroup();
}

void TTimeTreeWizard::NotifyExplorerGroups() {
  if (!FFromTreeExplorer || !OnExplorerGroupsChanged || !FAnalysisInfo) return;
  OnExplorerGroupsChanged(FAnalysisInfo->MyGpNames());
}

// Returns the wizard to its start for another run. Analysis type, mode and branch-length flag are
// kept, and in explorer mode so is the pointer to the explorer's info.
void TTimeTreeWizard::Reset() {
  FCalibrationTimer.stop();
  // Callbacks handed out before (the data options page's) now find nothing to call.
  FAlive = std::make_shared<bool>(true);
  // An editor still open would hand its calibrations to a wizard that starts over: it goes too.
  CloseCalibrationEditor();
  FTreeList.reset();
  FreeRun();
  FRootedNewick.clear();
  FOutgroupRootedInExplorer = false;
  FCalibrations->Clear();
}

}  // namespace orva
