// The tree explorer's timetrees: starting the timetree wizard on the shown tree, its answers,
// computing the relative or calibrated timetree into the timetree box, and recalibration.

#include <QAction>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MWindowTray.h"
#include "core/OrvaConsts.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {

namespace {

// A light grey. Its three components are equal, so the order of red and blue does not matter.
constexpr TColor kSilverCluster = 0xC0C0C0;
const char* const kPostProcessingLine = "  Post Processing ----------------- Estimate Divergence Times (Reltime)";

// The wizard takes its list by move, so it is given a list object of its own and the box keeps the
// one it draws.
std::unique_ptr<TTreeList> CopyList(const TTreeList& list) {
  auto copy = std::make_unique<TTreeList>();
  copy->Assign(list);
  return copy;
}

bool HasSequenceDataForTimetree() { return MainWindowHost().HasSequenceData(); }

}  // namespace

// Falls back to 20 when no analysis is attached. The developer flag takes part in the choice.
double TTreeViewForm::RateRatioBound() const {
  return ExplorerRateRatioBound(IsDeveloper.load(), FAnalysisInfo ? FAnalysisInfo->MaxRateRatio : 20.0);
}

int TTreeViewForm::AskCalibrationType() {
  // The wizard's question, so that both ask the same with the same answers.
  TCalibrationCategory category = ccDivergenceTime;
  // No answer gives -1, sampling times 1 and divergence times 0. Callers treat a negative value as
  // a withdrawn request.
  if (!orva::AskCalibrationType(category)) return -1;
  return category == ccSamplingTime ? 1 : 0;
}

std::vector<std::string> TTreeViewForm::TimetreeTaxonNames() const {
  // The names in the order of the original box's tree records, which the providers index.
  if (FOriTree->TreeList()) return FOriTree->TreeList()->OTUNames;
  return FOriTree->GetOTUNames();
}

// The form is the context object of each connection, so Qt drops them when the form is destroyed.
void TTreeViewForm::ConnectTimetreeActions() {
  TTreeActionList& a = *FActionList;
  connect(a.ActionReltime, &QAction::triggered, this, [this] { ActionReltimeExecute(); });
  connect(a.ActionRecalibrateTimetree, &QAction::triggered, this, [this] { ActionRecalibrateTimetreeExecute(); });
  connect(a.ActionAddCalibration, &QAction::triggered, this, [this] { ActionAddCalibrationExecute(); });
  connect(a.ActionLinearized, &QAction::triggered, this, [this] {
    // On a timetree with an analyser the times are computed anew from the likelihood result.
    // Otherwise they come from the original tree's branch lengths.
    if (TimeTreeInUse && FCurrentTree == FTimeTree && FMLAnalyzer)
      ActionMLLinearizedExecute();
    else if (FAnalysisInfo && FOriTree->TreeLoaded())
      FillTimetreeBox(false);
  });
}

// ---------------------------------------------------------------- starting the wizard

void TTreeViewForm::ActionReltimeExecute() {
  // The action is a check mark too; starting a timetree never leaves it toggled by the click.
  FActionList->ActionReltime->setChecked(TimeTreeInUse);
  // Kept because the window is hidden and refitted on the way; ComputeTimetree resizes it back to
  // this height.
  FWindowHeight = height();
  if (!FCurrentTree->HasOutgroup() && !HasSequenceDataForTimetree()) {
    MessageDlg("When an outgroup has not yet been defined, the timetree analysis requires sequence data", mtWarning,
               {mbOK});
    // The flag is set before the actions are updated, so that they are refreshed with the timetree
    // ruled out.
    TimetreeUnavailable = true;
    UpdateActionsNow();
    return;
  }
  if (FOriTree->NamesAreChanged) {
    MessageDlg("The timetree analysis is not supported once taxa names have been edited", mtWarning, {mbOK});
    return;
  }
  if (FAnalysisInfo && FAnalysisInfo->UserTreeEdited) {
    MessageDlg("The timetree analysis is not supported when the sequence alignment and user tree are not perfectly "
               "resolved",
               mtWarning, {mbOK});
    TimetreeUnavailable = true;
    UpdateActionsNow();
    return;
  }
  if (!FAnalysisInfo || !FCurrentTree->TreeList()) return;
  try {
    FTreeInfoForm->hide();
    // Stays raised while the wizard is open. Cancelling the wizard or failing to start it lowers
    // the flag again.
    TimetreeUnavailable = true;
    const TExplorerTimetreeWizardMaker& maker = ExplorerTimetreeWizardMaker();
    if (!maker) throw EOrvaError("the timetree wizard is not available");
    FTimetreeWizard = maker(*this);
    auto list = CopyList(*FCurrentTree->TreeList());
    TExplorerTimetreeCallbacks callbacks;
    callbacks.ApplyGroups = [this](const std::vector<std::string>& names) { TimetreeApplyGroups(names); };
    callbacks.SpecifyCalibrations = [this] { TimetreeSpecifyCalibrations(); };
    callbacks.Finished = [this] { TimetreeWizardFinished(); };
    callbacks.Cancelled = [this] { TimetreeWizardCancelled(); };
    callbacks.CalibrationsClosed = [this] { CalibrationsClosed(); };
    // Read before the tree is rooted below, and used both for the wizard's first step and for
    // colouring the outgroup.
    const bool outgroup = FCurrentTree->HasOutgroup();
    FTimetreeWizard->Start(*FAnalysisInfo, std::move(list), callbacks);
    // The calibration dialog is given the wizard's list, so that both work on the same trees.
    if (const TTreeList* wizardList = FTimetreeWizard->TreeList()) CalibrationDlg()->SetTreeList(*wizardList);
    // Holding an analyser decides which pair of providers ShowComputedTimetree picks from.
    UseLikelihood = FMLAnalyzer.get() != nullptr;
    // With an outgroup already defined the wizard opens one step further on.
    FTimetreeWizard->ShowStep(outgroup ? 3 : 2);
    ActionRootByOutgroupExecute();
    if (outgroup) {
      FCurrentTree->FocusOnRoot();
      // After rooting on the outgroup, the root's second child is taken as the outgroup and its
      // cluster is greyed.
      if (const TNode* root = FCurrentTree->Root(); root && root->Des2) SetOutgroupCluster(kSilverCluster, root->Des2->Index);
    }
    FCurrentTree->RefreshTree();
    // The explorer stays out of sight while the wizard runs. The finish and cancel paths call Show
    // to bring it back.
    hide();
  } catch (const std::exception& e) {
    // Undoes the start: the wizard is discarded and the timetree is made available again before
    // the message appears.
    FTimetreeWizard.reset();
    TimetreeUnavailable = false;
    MessageDlg(std::string("Oh no! The timetree analysis failed: ") + e.what(), mtError, {mbOK});
  }
}

// ---------------------------------------------------------------- the wizard's answers

void TTreeViewForm::TimetreeApplyGroups(const std::vector<std::string>& groupNames) {
  ApplyGroupInfo(groupNames);
  FCurrentTree->RefreshTree();
  // New groups can change which taxa form the outgroup, so the tree is rooted on it again.
  if (FCurrentTree->HasOutgroup()) ActionRootByOutgroupExecute();
}

// Opens the calibration dialog on behalf of the wizard. The explorer's tree box is lent out
// meanwhile, and each way out has to fetch it with TakeBackTreeBox.
void TTreeViewForm::TimetreeSpecifyCalibrations() {
  const int category = AskCalibrationType();
  // Nothing has been changed yet, so the wizard simply stays at its step.
  if (category < 0) return;
  CalibrationMode = true;
  CalibrationDlgByWizard = true;
  GreyOutgroupCluster();
  PrepareCalibrationDlg(category);
  TCalibrationDlg* dlg = CalibrationDlg();
  // Both callbacks are set on each opening, because recalibration puts its own on the same dialog.
  dlg->SetOnCreateTimetree([this](TCalibrations& set) { CalibrationsAccepted(set); });
  dlg->SetOnCloseEditor([this] { CalibrationsCancelled(); });
  LendTreeBox();
  AddWindowToTray(static_cast<QWidget*>(dlg));
  dlg->show();
}

// Only stores a copy of the accepted constraints and moves the wizard on. The computation starts
// later, when the wizard reports that it has finished.
void TTreeViewForm::CalibrationsAccepted(TCalibrations& calibrations) {
  if (!FCalibrations) FCalibrations = std::make_unique<TCalibrations>();
  FCalibrations->Assign(calibrations);
  if (FCalibrationDlg) {
    FCalibrationDlg->hide();
    RemoveWindowFromTray(static_cast<QWidget*>(FCalibrationDlg.get()));
  }
  if (FTimetreeWizard) FTimetreeWizard->ShowStep(IsDeveloper.load() ? 6 : 7);
  // Markers and marked nodes set while editing are taken off the original tree, which is shown
  // again without them.
  FOriTree->SetShowCalibrationMarkers(false);
  FOriTree->SetCalibratedNodes({});
  ClearOutgroupColor();
}

// Puts the explorer back in front, returns the wizard to step 3 and empties the dialog, so that
// abandoned constraints do not reappear at the next opening.
void TTreeViewForm::CalibrationsCancelled() {
  // While the explorer itself is closing, nothing is restored or shown again.
  if (Closing) return;
  TakeBackTreeBox();
  TimetreeUnavailable = true;
  TimetreeValuesShown = false;
  CalibrationMode = false;
  if (FTimetreeWizard) FTimetreeWizard->ShowStep(3);
  if (FCurrentTree == FOriTree) ClearOutgroupColor();
  Show();
  if (FCalibrationDlg) {
    FCalibrationDlg->ClearCalibrations();
    FCalibrationDlg->ClearEdits();
    FCalibrationDlg->hide();
  }
}

// Shares the way back with a cancelled recalibration, then removes the close callback so that a
// later close of the dialog does not run it again.
void TTreeViewForm::CalibrationsClosed() {
  RecalibrationCancelled();
  CalibrationMode = false;
  if (FCalibrationDlg) FCalibrationDlg->SetOnCloseEditor(nullptr);
}

// Discards the wizard together with the calibrations accepted so far, so a later timetree starts
// without them.
void TTreeViewForm::TimetreeWizardCancelled() {
  if (FTimetreeWizard) FTimetreeWizard->HideWindow();
  FTimetreeWizard.reset();
  FCalibrations.reset();
  TimetreeUnavailable = false;
  if (FCalibrationDlg) RemoveWindowFromTray(static_cast<QWidget*>(FCalibrationDlg.get()));
  TakeBackTreeBox();
  CalibrationMode = false;
  Show();
}

void TTreeViewForm::TimetreeWizardFinished() { ComputeTimetree(); }

// ---------------------------------------------------------------- computing a timetree

void TTreeViewForm::ComputeTimetree() {
  // FillTimetreeBox reads this flag and leaves the tabs alone while it is set.
  FComputingTimetree = true;
  // The destructor lowers the flag on each way out, including the two catch clauses. Left raised,
  // it would keep later calls of FillTimetreeBox from rebuilding the tabs.
  struct TComputing {
    bool& Flag;
    ~TComputing() { Flag = false; }
  } computing{FComputingTimetree};
  // Showing the window, the new tabs and the compressed outgroup rebuild the boxes three times:
  // one change, one pause.
  const TTreeCustomControl::TRebuildBatch batch;
  try {
    // 1.
    FTimeTree->SetLatestTime(0);
    // The lent box has to be back in the explorer before the window is shown and the timetree is
    // laid out.
    TakeBackTreeBox();
    Show();
    if (FTimetreeWizard) FTimetreeWizard->HideWindow();
    FTimetreeWizard.reset();
    // Emptied first, so that a failed run does not leave the text of an earlier timetree behind.
    if (FAnalysisInfo) FAnalysisInfo->TimetreeNexusText.clear();
    // 2.
    if (FCalibrations && FCalibrations->GetCount() > 0)
      ShowCalibratedTimetree();
    else
      ShowRelativeTimetree();
    // 3.
    if (TTreeList* list = FOriTree->TreeList()) {
      std::vector<std::string>& info = list->Information;
      // The line becomes the third entry when at least two exist: with 5 entries it goes in at
      // index 2. With none or one it is appended, as begin() + 2 would lie beyond the end.
      if (info.size() <= 1)
        info.emplace_back(kPostProcessingLine);
      else
        info.insert(info.begin() + 2, kPostProcessingLine);
      // The timetree's list was built new without these lines, so it receives the same text as the
      // original.
      if (TTreeList* timeList = FTimeTree->TreeList()) timeList->Information = info;
    }
    // 4.
    FTimeTree->FocusOnRoot();
    if (const TNode* root = FTimeTree->Root(); root && root->Des2) FTimeTree->SetOutgroupCluster(kSilverCluster, root->Des2->Index);
    // Comes after the timetree box is filled, because the timetree tab is added only when that box
    // holds a tree.
    RebuildTabs();
    SetCurrentTree(FTimeTree);
    CompressOutgroup(FCalibrations && FCalibrations->GetCount() > 0);
    // 5.
    if (4 * FCurrentTree->height() < height() - FCaptionPanel->height()) AutoFitTree(FCurrentTree, false);
    // Returns the window to the height noted when the timetree was requested. Zero means that no
    // height was noted.
    if (FWindowHeight > 0) resize(width(), FWindowHeight);
    FitTreeToClient(true);
    RefreshCaption();
    // 6.
    UseRecalibrateTimetree();
    UpdateStatusBar();
  } catch (const ETimetreeProviderFailed&) {
    // The provider has already told the user, so only the original tree is put back.
    SetCurrentTree(FOriTree);
  } catch (const std::exception& e) {
    SetCurrentTree(FOriTree);
    MessageDlg(std::string("Oh no! The timetree analysis failed: ") + e.what(), mtError, {mbOK});
  }
}

// Gives the box functions that look up error bars and time intervals node by node as it draws.
void TTreeViewForm::InstallTimetreeNodeCallbacks(TTreeViewBox& box) {
  // Node numbers from 1; nothing (zeros) without a computed timetree.
  auto computer = [this]() -> const TReltimeComputer* {
    // Looked up at each call and not captured, so the functions follow the computer the form holds
    // at that moment.
    return FReltimeComputer && !FReltimeComputer->IsEmpty() ? FReltimeComputer.get() : nullptr;
  };
  box.FHeightErrBarFunc = [computer](int node, double& upper, double& lower) {
    upper = lower = 0;
    const TReltimeComputer* c = computer();
    if (!c || node < 1 || node > c->GetNumNodes()) return;
    const double h = c->GetNodeHeight(node - 1);
    // The two arms are distances from the node's height and not positions. A height of 5 with
    // limits 4 and 7 gives an upper arm of 2 and a lower arm of 1.
    upper = c->GetMaxRelTime(node - 1) - h;
    lower = h - c->GetMinRelTime(node - 1);
  };
  box.FIntervalLowFunc = [computer](int node) {
    const TReltimeComputer* c = computer();
    // The box numbers nodes from 1 and the computer from 0, so node 1 reads entry 0. A number
    // outside the range gives 0.
    return c && node >= 1 && node <= c->GetNumNodes() ? c->GetMinDivTime(node - 1) : 0.0;
  };
  box.FIntervalHighFunc = [computer](int node) {
    const TReltimeComputer* c = computer();
    return c && node >= 1 && node <= c->GetNumNodes() ? c->GetMaxDivTime(node - 1) : 0.0;
  };
}

// Connects the timetree box to the computer and brings the constraints kept in the analysis into
// the explorer, the box and an existing dialog.
void TTreeViewForm::SetupTimetreeRuntime() {
  InstallTimetreeNodeCallbacks(*FTimeTree);
  const TCalibrations* kept = FAnalysisInfo ? FAnalysisInfo->MyCalibrations.get() : nullptr;
  if (kept && kept->GetCount() > 0) {
    if (!FCalibrations) FCalibrations = std::make_unique<TCalibrations>();
    // When both already are the same object there is nothing to copy.
    if (FCalibrations.get() != kept) FCalibrations->Assign(*kept);
    FTimeTree->SetCalibrations(*FCalibrations);
    if (FCalibrationDlg) FCalibrationDlg->SetCalibrations(*FCalibrations);
  }
  // A dialog made earlier is bound now; one made later binds itself (CalibrationDlg).
  BindCalibrationDlg();
}

// The counterpart of SetupTimetreeRuntime: stores the explorer's constraints in the analysis. An
// empty set is not stored, so what the analysis holds then stays.
void TTreeViewForm::KeepCalibrationsInAnalysis() {
  if (!FAnalysisInfo || !FCalibrations || FCalibrations->GetCount() == 0) return;
  if (FAnalysisInfo->MyCalibrations.get() == FCalibrations.get()) return;
  auto copy = std::make_unique<TCalibrations>();
  copy->Assign(*FCalibrations);
  // The unique_ptr gives up the copy and the analysis takes it together with a deleter, so it is
  // freed exactly once.
  FAnalysisInfo->MyCalibrations.reset(copy.release(), {[](TCalibrations* c) { delete c; }, nullptr});
}

void TTreeViewForm::ShowRelativeTimetree() { ShowComputedTimetree(false); }
void TTreeViewForm::ShowCalibratedTimetree() { ShowComputedTimetree(true); }

// Prepares the timetree box for one of the two kinds, then has it filled. Error bars and the time
// scale are set before filling, so the box is drawn with them from the start.
void TTreeViewForm::ShowComputedTimetree(bool calibrated) {
  if (FCalibrationDlg) {
    RemoveWindowFromTray(static_cast<QWidget*>(FCalibrationDlg.get()));
    FCalibrationDlg->hide();
  }
  if (calibrated) FActionList->ActionReltime->setChecked(true);
  TTreeViewBox& t = *FTimeTree;
  using TProvider = double (TTreeViewForm::*)(TTreeData&);
  // Four providers stand behind two questions: whether there are calibrations and whether an
  // analyser is held. Calibrations without an analyser, for example, lead to BLenCalibratedTimes.
  const TProvider provider = calibrated ? (UseLikelihood ? &TTreeViewForm::MLCalibratedTimes : &TTreeViewForm::BLenCalibratedTimes)
                                        : (UseLikelihood ? &TTreeViewForm::MLRelativeTimes : &TTreeViewForm::BLenRelativeTimes);
  t.FNodeHeightFunc = [this, provider](TTreeData& tree) { return (this->*provider)(tree); };
  InstallTimetreeNodeCallbacks(t);
  t.SetisTimes(true);
  t.ShowDivergenceTimes = true;
  if (calibrated) {
    t.SetTimeUnitCaption("Divergence Time");
    t.ShowTimeScale = true;
    t.ShowHeightErrBar = false;
    if (UseLikelihood) SetCaptionValue("DisplayingErrorBars", "False");
  } else {
    t.SetTimeUnitCaption("Relative Times");
    t.ShowScale = false;
  }
  SetCaptionValue("DisplayingDivTimes", "True");
  // The highest index is one less than the number of sites, so 120 sites give 119. An analysis
  // without sites gives 0 and not -1.
  t.SetMaxSiteIndex(FAnalysisInfo ? std::max(0, FAnalysisInfo->NoOfSites - 1) : 0);
  TimeTreeInUse = true;
  TimetreeValuesShown = true;
  if (UseLikelihood)
    ActionMLLinearizedExecute();
  else
    FillTimetreeBox(false);
  TimetreeUnavailable = true;
  CalibrationMode = false;
}

// Copies the original tree, lets a provider turn its lengths into times, and shows the result as a
// one-tree list in the timetree box. Failures leave as exceptions for the caller to handle.
void TTreeViewForm::FillTimetreeBox(bool likelihood) {
  // 1.
  const std::vector<std::string> names = TimetreeTaxonNames();
  const int n = static_cast<int>(names.size());
  if (n < 3 || !FOriTree->TreeLoaded()) throw EOrvaError("the tree needs at least three taxa for a timetree");
  if (FCalibrationDlg) {
    FCalibrationDlg->hide();
    RemoveWindowFromTray(static_cast<QWidget*>(FCalibrationDlg.get()));
  }
  // 2.
  auto record = std::make_unique<TTreeData>(n, true, false, false);
  FOriTree->GetTreeData(*record);
  record->SetisBLen(true);
  // Done before the provider runs, because BLenCalibratedTimes marks the calibrated nodes on the
  // current box.
  SetCurrentTree(FTimeTree);
  // 3.
  const bool calibrated = FCalibrations && FCalibrations->GetCount() > 0;
  // The one place where the times are computed. The record must still be held here, as it is moved
  // into the list afterwards.
  const double value2 = likelihood ? (calibrated ? MLCalibratedTimes(*record) : MLRelativeTimes(*record))
                                   : (calibrated ? BLenCalibratedTimes(*record) : BLenRelativeTimes(*record));
  // 4.
  auto list = std::make_unique<TTreeList>();
  // The record refers to taxa by index, so the names have to be in the order the provider used.
  list->OTUNames = names;
  list->isRooted = true;
  list->Add(std::move(record));
  // The record already holds the times: the box draws it without a provider.
  FTimeTree->FNodeHeightFunc = nullptr;
  if (!FTimeTree->SetTreeList(std::move(list), false)) throw EOrvaError("the timetree could not be shown");
  FTimeTree->SetIsTimeTree(true);
  FTimeTree->ForceLinearized = true;
  // The factor comes from the run just made. Without calibrated nodes it is set to 1 further down,
  // which leaves relative times unscaled.
  FTimeTree->SetTimeFactor(FReltimeComputer->TimeFactor());
  FTimeTree->SetLatestTime(FReltimeComputer->LatestSampleTime());
  // Sampling times belong to taxa and not to internal nodes, so no calibration markers are shown
  // for them.
  FTimeTree->SetShowCalibrationMarkers(!(FCalibrations && FCalibrations->GetIsSampleTimes()));
  if (likelihood) {
    FTimeTree->ShowHeightErrBar = false;
    FTimeTree->SetShowTopologyOnly(false);
    // BLenCalibratedTimes marks the nodes itself; the likelihood providers do not, so it is done
    // here.
    if (FCalibrations) {
      std::vector<int> ids;
      for (int i = 0; i < FCalibrations->GetCount(); ++i)
        ids.push_back(FCalibrations->GetCalibration(i)->GetTreeViewNodeId());
      FTimeTree->SetCalibratedNodes(ids);
    }
  }
  // 5.
  if (FTimeTree->CalibratedNodes().empty()) FTimeTree->SetTimeFactor(1.0);
  FTimeTree->SetIsRooted(true);
  // The original box counts as a timetree from here on, so TreeNumSEditChange ignores its tree
  // spinner unless display states are kept.
  FOriTree->SetIsTimeTree(true);
  TimeTreeInUse = true;
  // A timetree being computed rebuilds the tabs once, when its box is ready (step 4).
  if (!FComputingTimetree) RebuildTabs();
  FTabBar->setEnabled(true);
  FTimeTree->setEnabled(true);
  // 6.
  FTimeTree->SetTreeValue2(FTimeTree->TreeIndex(), value2);
  UpdateStatusBar();
  RefreshInfoWindow();
}

void TTreeViewForm::ActionMLLinearizedExecute() {
  FillTimetreeBox(true);
  // RebuildTabs puts the timetree tab last, so the last index selects it when it is there. An
  // empty bar gives -1 and is skipped.
  if (const int i = static_cast<int>(TabCaptions().size()) - 1; i >= 0) FTabBar->setCurrentIndex(i);
}

// ---------------------------------------------------------------- recalibration

void TTreeViewForm::ActionRecalibrateTimetreeExecute() {
  if (FOriTree->NamesAreChanged) {
    MessageDlg("The timetree analysis cannot be redone once taxa names are edited", mtWarning, {mbOK});
    return;
  }
  try {
    // Asked before the window is hidden, so withdrawing leaves the explorer as it was.
    const int category = AskCalibrationType();
    if (category < 0) return;
    FTreeInfoForm->hide();
    FWindowHeight = height();
    hide();
    // Constraints are placed on the original tree and not on the timetree computed from it.
    SetCurrentTree(FOriTree);
    UseLikelihood = FMLAnalyzer.get() != nullptr;
    FitWindowToTree();
    LendTreeBox();
    TCalibrationDlg* dlg = CalibrationDlg();
    // Constraints still in the dialog are saved into the explorer's set before the dialog is
    // prepared again. RecalibrationCancelled can then put them back.
    if (dlg->GetNumCalibrations() > 0) {
      if (!FCalibrations) FCalibrations = std::make_unique<TCalibrations>();
      dlg->GetCalibrations(*FCalibrations);
    }
    PrepareCalibrationDlg(category);
    // These replace the callbacks of the wizard's run: accepting now computes at once instead of
    // moving a wizard forward.
    dlg->SetOnCreateTimetree([this](TCalibrations& set) { RecalibrationAccepted(set); });
    dlg->SetOnCloseEditor([this] { RecalibrationCancelled(); });
    dlg->show();
  } catch (const std::exception& e) {
    // The window may already be hidden when the failure occurs, so it is shown again before the
    // message.
    Show();
    MessageDlg(std::string("Oh no! An error occurred when recalibrating the timetree: ") + e.what(), mtError, {mbOK});
  }
}

// Takes a copy of the constraints, ties them to the original box's trees and recomputes straight
// away. ComputeTimetree then takes the box back and shows the window.
void TTreeViewForm::RecalibrationAccepted(TCalibrations& calibrations) {
  if (!FCalibrations) FCalibrations = std::make_unique<TCalibrations>();
  FCalibrations->Assign(calibrations);
  if (FOriTree->TreeList()) FCalibrations->SetTreeList(*FOriTree->TreeList());
  FOriTree->SetShowCalibrationMarkers(false);
  FTimeTree->SetShowCalibrationMarkers(false);
  ComputeTimetree();
}

void TTreeViewForm::RecalibrationCancelled() {
  TakeBackTreeBox();
  // Puts the last accepted constraints back into the dialog, so that edits made before cancelling
  // are not kept.
  if (FCalibrations && FCalibrations->GetCount() > 0 && FCalibrationDlg) FCalibrationDlg->SetCalibrations(*FCalibrations);
  FOriTree->SetShowCalibrationMarkers(false);
  if (FCalibrationDlg) RemoveWindowFromTray(static_cast<QWidget*>(FCalibrationDlg.get()));
  Show();
}

}  // namespace orva
