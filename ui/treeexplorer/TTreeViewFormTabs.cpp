// The explorer's tabs, its two spinners and the display choices kept per tree.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MNumberFormat.h"
#include "core/MSharedHelpers.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/MTreeViewStatus.h"
#include "ui/treeexplorer/TTreeActionInputs.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/treeexplorer/TTreeViewTabNames.h"

namespace orva {

namespace {

// A consensus box passes even when it counts no trees of its own.
bool HoldsTreesOrConsensus(const TTreeViewBox& box) { return box.NoOfTrees() > 0 || box.isConsensus(); }

}  // namespace

// With no current tab Qt gives index -1 and the answer is an empty string. TreeTabControlChange
// finds no box for that and returns.
std::string TTreeViewForm::ActiveTabName() const {
  const int i = FTabBar->currentIndex();
  return i < 0 ? std::string() : ToStdString(FTabBar->tabText(i));
}

std::vector<std::string> TTreeViewForm::TabCaptions() const {
  std::vector<std::string> out;
  for (int i = 0; i < FTabBar->count(); ++i) out.push_back(ToStdString(FTabBar->tabText(i)));
  return out;
}

// Clears the bar, adds the tabs the boxes have content for, selects one, then sets the spinners
// and menus for FCurrentTree. The caller fills the boxes and sets FCurrentTree first, since the
// later steps read it.
void TTreeViewForm::RebuildTabs() {
  setUpdatesEnabled(false);
  // Removing and adding tabs makes Qt emit currentChanged. The flag marks these changes as made by
  // the program and not by the user.
  FUpdatingTabs = true;
  while (FTabBar->count() > 0) FTabBar->removeTab(0);
  FMultiTreeToolBx->hide();
  FAncStatesToolBx->hide();
  FTabBar->setEnabled(false);
  SetTabMenusEnabled(false);
  FTreeStyleButton->setEnabled(false);
  FTreeInfoForm->hide();
  // 1.
  FTabBar->setEnabled(true);
  bool bootstrapTabs = false;
  // A tree without a bootstrap or timetree companion gets no tab at all, so the bar stays empty
  // for it.
  if (FBootTree->TreeLoaded() && HoldsTreesOrConsensus(*FBootTree)) {
    FTabBar->addTab(FOriTree->NoOfTrees() > 0 ? kOriginalTab : kConsensusTab);
    FTabBar->addTab(FBootTree->NoOfTrees() > 0 && FBootTree->TreeList() ? kBootstrapTab : kBootstrapConsensusTab);
    bootstrapTabs = true;
  }
  // 2.
  bool timetreeChosen = false;
  if (FTimeTree->NoOfTrees() > 0) {
    // The original tab is added here only when the bootstrap pair has not brought it already. With
    // all three results the timetree is the third tab, index 2; without bootstrap trees it is the
    // second, index 1.
    if (!bootstrapTabs) FTabBar->addTab(kOriginalTab);
    if (!TabCaptions().empty() && TabCaptions().back() != kTimetreeTab) FTabBar->addTab(kTimetreeTab);
    timetreeChosen = true;
  }
  // 3. No tab: the bar shrinks to a thin strip.
  if (FTabBar->count() == 0) FTabBar->setFixedHeight(3);
  else {
    // setFixedHeight sets both the minimum and the maximum, so both must be released for the bar
    // to grow back from the strip.
    FTabBar->setMinimumHeight(0);
    FTabBar->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  FUpdatingTabs = false;
  if (timetreeChosen) {
    SetCurrentTree(FTimeTree);
    // The tab is selected under the flag and the change handler is then called by hand, so that
    // the switch to the timetree box runs after the bar is complete.
    FUpdatingTabs = true;
    FTabBar->setCurrentIndex(FTabBar->count() - 1);
    FUpdatingTabs = false;
    TreeTabControlChange();
  } else if (FTabBar->count() > 0) {
    FUpdatingTabs = true;
    // Only the tab is selected here. FCurrentTree stays as the caller left it.
    FTabBar->setCurrentIndex(0);
    FUpdatingTabs = false;
  }
  // 4.
  SetTabMenusEnabled(true);
  FTreeStyleButton->setEnabled(true);
  TTreeViewBox& box = *FCurrentTree;
  if (box.isBranchLength()) {
    if (QAction* a = ActionNamed("ActionBranchInfoFont")) a->setEnabled(true);
    if (QAction* a = ActionNamed("ActionScaleBarFont")) a->setEnabled(true);
    // Zero decimals means that none have been chosen yet. The number is worked out from the
    // current tree and given to all three boxes, so that lengths read alike on each tab.
    if (box.BLenDecimals == 0) {
      const int decimals = BranchLengthDecimals(box.SBL(), box.NoOfOTUs());
      for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->BLenDecimals = decimals;
    }
  }
  if (box.isStats()) box.ShowStats = true;
  // 5.
  ShowMultiTreeBox();
  if (box.isAncState() || box.AncStateProc) {
    FUpdatingTabs = true;
    // The spinner counts sites from 1 and the box from 0: a MaxSiteIndex of 99 gives the range 1
    // to 100, and site index 4 is shown as 5.
    FSiteNumSEdit->setRange(1, box.MaxSiteIndex() + 1);
    FSiteNumSEdit->setValue(box.SiteIndex() + 1);
    FUpdatingTabs = false;
  }
  // 6.
  ApplyRootingAndArrangement();
  // Painting resumes only after rooting and arrangement, so the half-built states in between are
  // not drawn.
  setUpdatesEnabled(true);
  UpdateStatusBar();
  if (isVisible() && box.isVisible()) box.setFocus();
  if (QAction* a = ActionNamed("ActionExportTreeTabular")) a->setEnabled(true);
  FMenus->GoToNodeBranch1->setVisible(true);
  FMenus->GoToNodeBranchSeparator->setVisible(true);
}

void TTreeViewForm::ShowMultiTreeBox() {
  TTreeViewBox& box = *FCurrentTree;
  const bool relTime = FAnalysisInfo && (FAnalysisInfo->InitialUsrOperation == dtdoRelTimeML ||
                                          FAnalysisInfo->InitialUsrOperation == dtdoRelTimeBLens ||
                                          FAnalysisInfo->InitialUsrOperation == dtdoRelTimeLS);
  // The spinner starts at 1, so a box at tree index 0 has no number to show. A RelTime analysis
  // and the timetree box go without the spinner too.
  if (box.NoOfTrees() < 2 || box.TreeIndex() == 0 || relTime || &box == FTimeTree) {
    FMultiTreeToolBx->hide();
    return;
  }
  FUpdatingTabs = true;
  // The range comes before the value because QSpinBox clamps: with an old range of 1 to 5, setting
  // tree 8 would leave 5.
  FTreeNumSEdit->setRange(1, box.NoOfTrees());
  FTreeNumSEdit->setValue(box.TreeIndex());
  FUpdatingTabs = false;
  // TreeNumSEditChange stores the display choices under this number before it moves on, so it must
  // match the tree on screen.
  FShownTreeNumber = box.TreeIndex();
  FNumTreesLabel->setText(ToQString("of " + AlignText(FormatInt(box.NoOfTrees()), -6)));
  FMultiTreeToolBx->show();
}

// Rooting comes before arrangement, so the branches are ordered from the root that will be drawn.
// If both arrangement marks were checked, the balanced one would win.
void TTreeViewForm::ApplyRootingAndArrangement() {
  TTreeViewBox& box = *FCurrentTree;
  if (!box.TreeLoaded()) return;
  // A tree read with its root keeps it until the user moves it.
  if (ActionChecked("ActionRootOnMidpoint") && box.isBranchLength() && !box.IsRooted()) box.MakeRootOnMidPoint();
  if (ActionChecked("ActionBalancedTree")) box.ArrangeBalanced();
  else if (ActionChecked("ActionInputOrderTree")) box.ArrangeInInputOrder();
}

// Maps the caption of the active tab to its box and makes that box current. A disabled bar or a
// caption without a box leaves everything as it was.
void TTreeViewForm::TreeTabControlChange() {
  if (!FTabBar->isEnabled()) return;
  const std::string tab = ActiveTabName();
  TTreeViewBox* chosen = nullptr;
  if (tab == kOriginalTab || tab == kConsensusTab) {
    chosen = FOriTree;
  } else if (tab == kBootstrapTab || tab == kBootstrapConsensusTab) {
    chosen = FBootTree;
    FBootTree->SetShowTopologyOnly(true);
  } else if (tab == kTimetreeTab) {
    chosen = FTimeTree;
    // FillTimetreeBox has already written the times into the record. A provider left here could
    // compute them a second time.
    FTimeTree->FNodeHeightFunc = nullptr;
  }
  if (!chosen) return;
  for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->setEnabled(b == chosen);
  chosen->setEnabled(true);
  SetCurrentTree(chosen);
  FBoxStack->setCurrentWidget(chosen);
  ShowMultiTreeBox();
  // The style marks follow the box when they show a style it is not drawn in.
  if (ActionChecked("ActionRadial") && chosen->TreeStyle() != tsRadiation) {
    if (chosen->TreeStyle() == tsCircle) RunAction("ActionCircular");
    else if (chosen->BranchStyle() == bsStraight) RunAction("ActionSlanted");
    else if (chosen->BranchStyle() == bsCurved) RunAction("ActionCurved");
    else RunAction("ActionRectangular");
  } else {
    // Reached when no style action had to be run above.
    ApplyRootingAndArrangement();
  }
  chosen->RefreshTree();
  if (isVisible()) chosen->setFocus();
  UpdateStatusBar();
  RefreshCaption();
  RefreshInfoWindow();
}

// The listener is asked for new contents only while the info window is open.
void TTreeViewForm::RefreshInfoWindow() {
  if (FTreeInfoForm->isVisible() && OnRefreshInfo) OnRefreshInfo();
}

// Saves the box's flags and the menu check marks side by side, as the two are held separately.
// Tree numbers count from 1, and a number without a slot is ignored.
void TTreeViewForm::StoreDisplayState(int treeNumber) {
  if (treeNumber < 1 || treeNumber > DisplayStateCount()) return;
  TTreeViewBox& box = *FCurrentTree;
  TTreeDisplayState& s = DisplayState(treeNumber);
  s.ShowDivergenceTimes = box.ShowDivergenceTimes;
  s.ShowBranchLengths = box.ShowBLen();
  s.ShowNodeIds = box.ShowNodeIds;
  s.ShowTimeScale = box.ShowTimeScale;
  s.ShowCalibrationMarkers = box.ShowCalibrationMarkers();
  s.NodeFocused = box.NodeFocused();
  s.FocusedIndex = box.FocusedIndex();
  s.CalibratedNodes = box.CalibratedNodes();
  s.IsTimeTree = box.IsTimeTree();
  s.BranchLengthChecked = ActionChecked("ActionBranchLengthDisplay");
  s.DivergenceTimesChecked = ActionChecked("ActionDisplayDivergenceTimes");
  s.TimescaleChecked = ActionChecked("ToggleTimescaleAction");
  s.NodeIdsChecked = ActionChecked("ActionNodeIdsDisplay");
  s.Valid = true;
}

// A tree not visited yet has no valid state and simply keeps the display of the tree before it.
void TTreeViewForm::RestoreDisplayState(int treeNumber) {
  if (treeNumber < 1 || treeNumber > DisplayStateCount()) return;
  const TTreeDisplayState& s = DisplayState(treeNumber);
  if (!s.Valid) return;
  TTreeViewBox& box = *FCurrentTree;
  box.ShowDivergenceTimes = s.ShowDivergenceTimes;
  box.SetShowBLen(s.ShowBranchLengths);
  box.ShowNodeIds = s.ShowNodeIds;
  box.SetShowCalibrationMarkers(s.ShowCalibrationMarkers);
  box.ShowTimeScale = s.ShowTimeScale;
  box.SetCalibratedNodes(s.CalibratedNodes);
  SetActionChecked("ActionBranchLengthDisplay", s.BranchLengthChecked);
  SetActionChecked("ActionDisplayDivergenceTimes", s.DivergenceTimesChecked);
  SetActionChecked("ToggleTimescaleAction", s.TimescaleChecked);
  SetActionChecked("ActionNodeIdsDisplay", s.NodeIdsChecked);
  // A node is focused only if one was when the state was stored; otherwise the focus is left
  // alone.
  if (s.NodeFocused) box.FocusOnNode(s.FocusedIndex);
}

// Going from tree 3 to tree 5 stores the live display under 3, moves the box to 5, then restores
// what was kept for 5. Storing must come first, because it reads the box and the check marks as
// they are now.
void TTreeViewForm::TreeNumSEditChange() {
  // A timetree without kept states ignores the spinner.
  if (FCurrentTree->IsTimeTree() && FTreeStates.empty()) return;
  TTreeViewBox& box = *FCurrentTree;
  const int number = FTreeNumSEdit->value();
  if (number < 1 || number > box.NoOfTrees()) return;
  StoreDisplayState(FShownTreeNumber);
  box.SetTreeIndex(number);
  FShownTreeNumber = number;
  if (&box == FOriTree) FOriTreeIndex = number;
  else if (&box == FBootTree) FBootTreeIndex = number;
  RestoreDisplayState(number);
  RefreshInfoWindow();
  ApplyRootingAndArrangement();
  box.RefreshTree();
  UpdateStatusBar();
}

// Moves all three boxes to the same site, so that it survives a change of tab. The spinner's 7
// becomes site index 6.
void TTreeViewForm::SiteNumSEditChange() {
  const int value = FSiteNumSEdit->value();
  if (value < 1 || value > FCurrentTree->MaxSiteIndex() + 1) return;
  for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->SetSiteIndex(value - 1);
  FCurrentTree->RefreshTree();
  RefreshInfoWindow();
  RefreshCaption();
}

bool TTreeViewForm::AncestralStatesAvailable() const { return orva::AncestralStatesAvailable(ActionInputs()); }

// Opens in one of two ways: with a result already in the boxes, or with a file named on the
// command line.
void TTreeViewForm::FormShow() {
  if (ResultLoaded) {
    FOriTreeIndex = FOriTree->TreeIndex();
    FBootTreeIndex = 1;
    const bool relTime = FAnalysisInfo && (FAnalysisInfo->InitialUsrOperation == dtdoRelTimeML ||
                                            FAnalysisInfo->InitialUsrOperation == dtdoRelTimeBLens ||
                                            FAnalysisInfo->InitialUsrOperation == dtdoRelTimeLS);
    // Must precede RebuildTabs, which reads FCurrentTree for the spinners, decimals and rooting.
    SetCurrentTree(relTime ? FTimeTree : FOriTree);
    RebuildTabs();
    FCurrentTree->RefreshTree();
  } else {
    const QStringList args = QCoreApplication::arguments();
    const std::string file = args.size() > 1 ? Trim(ToStdString(args.at(1))) : std::string();
    // Argument 0 is the program itself, so the file is argument 1. An explorer whose parent is
    // another explorer does not load it again.
    if (!file.empty() && std::filesystem::is_regular_file(file) && !qobject_cast<TTreeViewForm*>(parentWidget())) {
      // The file is tried as a saved session first and read as Newick only when that fails.
      if (!RetrieveTreeSession(file)) ImportNewickFile(file, false);
    }
  }
  // A window placed above the top of the screen would have its title bar out of reach.
  if (y() < 0) move(x(), 0);
  AnnounceToTray();
  FMenus->ShowCharStateItem->menuAction()->setVisible(AncestralStatesAvailable());
  FMenus->ReloadMenuBar();
  const bool avoidOverlap = ActionChecked("ActionHideOverlappingTaxa");
  for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->SetAvoidNameOverlap(avoidOverlap);
  const std::string dataFile = std::filesystem::path(GetActiveDataFileName()).filename().string();
  setWindowTitle(ToQString(GetShortProgramName() + ": Tree Explorer: (" + dataFile + ")"));
  FAncStatesToolBx->setVisible(AncestralStatesAvailable());
  if (RootSelectionMode) ActionAutoSizeExecute();
}

}  // namespace orva
