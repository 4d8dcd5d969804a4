/*
 * Builds the tree explorer window and takes it apart again. The constructor runs FormCreate, which
 * makes the action list first, then the panels, toolbars and three tree boxes that use it, and
 * last connects the handlers and starts idle updates. The boxes share one stack, and FCurrentTree
 * points at the one being worked on. Actions are looked up by name, so toolbars and callers need
 * no pointer to each. User changes to the tabs and spinners reach their handlers only while
 * FUpdatingTabs is false. The destructor runs FormDestroy, which undoes the links between these
 * parts before it frees the data behind them.
 */
#include "ui/treeexplorer/MTreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/options/ILegendGenerator.h"
#include "analysis/options/MAnalysisInfo.h"
#include "dispatch/MLegendGenerator.h"
#include "core/MPrivateFolder.h"
#include "core/MWindowTray.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeList.h"
#include "ui/core/MMultiStageProgressForm.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TImageExportForm.h"
#include "ui/treedraw/TSubtreeDlg.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/treeexplorer/TTreeActionInputs.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/timetree/TCalibrationDlg.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"

namespace orva {

TTreeViewForm::TTreeViewForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TreeViewForm");
  setAttribute(Qt::WA_DeleteOnClose, false);  // the host owns the window through ITreeExplorer
  FormCreate();
}

TTreeViewForm::~TTreeViewForm() {
  FormDestroy();
  // Caption prints still running may use the printer after the window has gone. Releasing the
  // pointer keeps the member's destructor from deleting the printer under them; with a count of 0
  // it is deleted as usual.
  if (FCaptionPrintsInFlight > 0) static_cast<void>(FPrinter.release());
}

// The order matters. CreateToolBars finds its buttons through the action list and would silently
// add none without it; CreateTreeBoxes puts its boxes into the stack made by CreatePanels; the
// menus need the action list, and the two drop-down buttons need both the toolbars and the popups.
void TTreeViewForm::FormCreate() {
  // The list hides ActionAncStateExtended from its creation.
  FActionList = new TTreeActionList(this);
  // Attaching the actions to the window itself keeps their shortcuts working even for those that
  // appear in no visible menu or toolbar.
  addActions(QList<QAction*>(FActionList->Actions().begin(), FActionList->Actions().end()));
  CreatePanels();
  CreateToolBars();
  FImageExportForm = new TImageExportForm(this);
  FSubtreeDlg = new TSubtreeDlg(this);
  FTreeInfoForm = new TTreeInfoForm(this);
  // The calibration dialog comes with the timetree computations started from the window.
  // The explorer's captions need the full generator (its objects, conditions and HTML).
  FLegendGenerator = std::make_unique<TLegendGenerator>();
  FMultiStageProgress = new TMultiStageProgressForm(this);
  FReltimeComputer = std::make_unique<TReltimeComputer>();
  // Set before the Connect calls below, so the handlers they attach do not run for this starting
  // state.
  FActionList->ActionPoint->setChecked(true);
  CreateTreeBoxes();
  LoadCursors();
  FActionList->ActionLaunchGeneDupsSearch->setVisible(false);
  FActionList->ActionDisplaySpeciesNames->setVisible(false);
  FCaptionHeight = FCaptionPanel->height();
  FMenus = new TTreeViewMenus(*FActionList, this);
  setMenuWidget(FMenus->CreateMenuBar(this));
  FMenus->CreatePopups(this);
  FMenus->SetHelpContexts(this);
  FTreeStyleButton->setMenu(FMenus->TreeStylePopupMenu);
  FAncStatesSBtn->setMenu(FMenus->CharStatePopupMenu);
  FActionList->SetInputsProvider([this] { return ActionInputs(); });
  connect(FActionList, &TTreeActionList::StatesApplied, this, [this](const TTreeActionStates& states) {
    FSiteNumSEdit->setEnabled(states.SiteSpinnerEnabled);
    // The spinner's minimum is 1, and Qt would pull it down to fit a smaller maximum. A reported
    // maximum of 0 therefore becomes 1, giving the range 1 to 1, while 250 gives 1 to 250. If the
    // current site lies above the new maximum, Qt lowers it and emits valueChanged, which runs
    // SiteNumSEditChange unless FUpdatingTabs is set.
    FSiteNumSEdit->setMaximum(std::max(1, states.SiteSpinnerMaximum));
    FTreeStyleButton->setEnabled(true);
  });
  connect(FActionList->ActionQuit, &QAction::triggered, this, [this] { ActionQuitExecute(); });
  connect(FActionList->ActionAutoSize, &QAction::triggered, this, [this] { ActionAutoSizeExecute(); });
  ConnectFormatActions();
  ConnectCaptionInfoAncActions();
  ConnectMouseActions();
  ConnectImageActions();
  CreateCaptionBrowser();
  ConnectCaptionPanelActions();
  ConnectSessionExportActions();
  ConnectTimetreeActions();
  ConnectGeneDupActions();
  // Started last, because an update calls ActionInputs and the StatesApplied handler, which use
  // the widgets and menus made above.
  FActionList->StartIdleUpdates(this);
  resize(700, 600);
}

// Stacks the window from top to bottom: a splitter with the tabbed trees over the caption panel,
// then a status strip of fixed height. The tab bar and the box stack are separate widgets, so a
// change of tab shows another box only through TreeTabControlChange.
void TTreeViewForm::CreatePanels() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FTreeTabControl = new QWidget(central);
  FTreeTabControl->setObjectName("TreeTabControl");
  auto* tabLayout = new QVBoxLayout(FTreeTabControl);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->setSpacing(0);
  FTabBar = new QTabBar(FTreeTabControl);
  FTabBar->setObjectName("TreeTabBar");
  FTabBar->setExpanding(false);
  FTabBar->setDrawBase(true);
  tabLayout->addWidget(FTabBar);
  auto* stackHost = new QWidget(FTreeTabControl);
  FBoxStack = new QStackedLayout(stackHost);
  tabLayout->addWidget(stackHost, 1);
  // Qt emits currentChanged for changes made by code too, such as adding the first tab, so code
  // that rebuilds the tabs sets FUpdatingTabs to keep the handler out.
  connect(FTabBar, &QTabBar::currentChanged, this, [this](int) {
    if (!FUpdatingTabs) TreeTabControlChange();
  });

  FCaptionPanel = new QWidget(central);
  FCaptionPanel->setObjectName("CaptionPanel");
  auto* captionLayout = new QVBoxLayout(FCaptionPanel);
  captionLayout->setContentsMargins(0, 0, 0, 0);
  FCaptionToolbar = new QToolBar(FCaptionPanel);
  FCaptionToolbar->setObjectName("CaptionToolbar");
  captionLayout->addWidget(FCaptionToolbar);
  captionLayout->addStretch(1);
  FCaptionPanel->setMinimumHeight(0);
  FCaptionPanel->resize(FCaptionPanel->width(), 120);

  FCaptionSplitter = new QSplitter(Qt::Vertical, central);
  FCaptionSplitter->setObjectName("CaptionSplitter");
  FCaptionSplitter->addWidget(FTreeTabControl);
  FCaptionSplitter->addWidget(FCaptionPanel);
  // Extra height goes to the trees when the window grows; the caption panel, with stretch 0, keeps
  // its own.
  FCaptionSplitter->setStretchFactor(0, 1);
  FCaptionSplitter->setSizes({480, 120});
  layout->addWidget(FCaptionSplitter, 1);

  FPanel1 = new QWidget(central);
  FPanel1->setObjectName("Panel1");
  FPanel1->setFixedHeight(22);
  FTreeStatusBar = new QWidget(FPanel1);
  FTreeStatusBar->setObjectName("TreeStatusBar");
  for (int i = 0; i < 2; ++i) {
    FStatusPanels[i] = new QLabel(FTreeStatusBar);
    FStatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    FStatusPanels[i]->setFrameShadow(QFrame::Sunken);
    // Plain text keeps a name containing characters such as < from being read as markup.
    FStatusPanels[i]->setTextFormat(Qt::PlainText);
  }
  FStatusPanels[1]->setText("Idle");
  FProgressBar = new QProgressBar(FPanel1);
  FProgressBar->setObjectName("ProgressBar1");
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FProgressBar->setTextVisible(false);
  FProgressBar->setFixedWidth(150);
  layout->addWidget(FPanel1);
  setCentralWidget(central);
}

void TTreeViewForm::CreateToolBars() {
  FTopToolBar = new QToolBar("TopToolBar", this);
  FTopToolBar->setObjectName("TopToolBar");
  FTopToolBar->setMovable(false);
  addToolBar(Qt::TopToolBarArea, FTopToolBar);
  FSideToolBar = new QToolBar("SideToolBar", this);
  FSideToolBar->setObjectName("SideToolBar");
  FSideToolBar->setMovable(false);
  addToolBar(Qt::LeftToolBarArea, FSideToolBar);

  FTreeStyleButton = new QToolButton(FTopToolBar);
  FTreeStyleButton->setObjectName("TreeStyleButton");
  FTreeStyleButton->setPopupMode(QToolButton::InstantPopup);
  FTreeStyleButton->setText("Style");
  FTopToolBar->addWidget(FTreeStyleButton);

  // Each spinner box sits in a host of its own in the bar, so that it shows and hides by itself.
  auto hostIn = [this](QWidget*& box) {
    // A toolbar controls the visibility of a widget added to it through the action it creates for
    // that widget, so showing or hiding the widget directly is unreliable. The box sits one level
    // deeper and can be hidden on its own. The box parameter is a reference to the member pointer,
    // so the member is set once the call returns.
    auto* host = new QWidget(FTopToolBar);
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    box = new QWidget(host);
    hostLayout->addWidget(box);
    return host;
  };
  QWidget* multiHost = hostIn(FMultiTreeToolBx);
  FMultiTreeToolBx->setObjectName("MultiTreeToolBx");
  auto* multi = new QHBoxLayout(FMultiTreeToolBx);
  multi->setContentsMargins(4, 0, 4, 0);
  multi->addWidget(new QLabel("Tree#", FMultiTreeToolBx));
  FTreeNumSEdit = new QSpinBox(FMultiTreeToolBx);
  FTreeNumSEdit->setObjectName("TreeNumSEdit");
  // A new spin box holds 0, so this range moves it to 1 and emits valueChanged. The connection is
  // made afterwards, so TreeNumSEditChange does not run during construction. The site spinner
  // below follows the same order.
  FTreeNumSEdit->setRange(1, 1);
  multi->addWidget(FTreeNumSEdit);
  FNumTreesLabel = new QLabel("of 100", FMultiTreeToolBx);
  FNumTreesLabel->setObjectName("NumTreesLabel");
  multi->addWidget(FNumTreesLabel);
  connect(FTreeNumSEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) {
    if (!FUpdatingTabs) TreeNumSEditChange();
  });

  // The order of the names is the order of the buttons. A name that finds no action is skipped
  // without a message, so a misspelling shows up only as a missing button.
  const char* const topActions[] = {"ActionTopology", "ActionSaveSession", "ActionPrint", "ActionCopy",
                                    "ActionFormattingTools", "ActionInfo"};
  FTopToolBar->addWidget(multiHost);
  for (const char* name : topActions)
    if (QAction* a = ActionNamed(name)) FTopToolBar->addAction(a);

  FTopToolBar->addWidget(hostIn(FAncStatesToolBx));
  FAncStatesToolBx->setObjectName("AncStatesToolBx");
  auto* anc = new QHBoxLayout(FAncStatesToolBx);
  anc->setContentsMargins(4, 0, 4, 0);
  anc->addWidget(new QLabel("Site#", FAncStatesToolBx));
  FSiteNumSEdit = new QSpinBox(FAncStatesToolBx);
  FSiteNumSEdit->setObjectName("SiteNumSEdit");
  FSiteNumSEdit->setRange(1, 1);
  anc->addWidget(FSiteNumSEdit);
  FAncStatesSBtn = new QToolButton(FAncStatesToolBx);
  FAncStatesSBtn->setObjectName("AncStatesSBtn");
  FAncStatesSBtn->setText("States");
  FAncStatesSBtn->setPopupMode(QToolButton::InstantPopup);
  anc->addWidget(FAncStatesSBtn);
  connect(FSiteNumSEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) {
    if (!FUpdatingTabs) SiteNumSEditChange();
  });

  const char* const moreTop[] = {"ActionLaunchGeneDupsSearch", "ActionCondensed", "ActionConsensus", "ActionReltime",
                                 "ActionAddCalibration"};
  for (const char* name : moreTop)
    if (QAction* a = ActionNamed(name)) FTopToolBar->addAction(a);
  // The button exists only once the action has been added, so this follows the loop; the result is
  // null if it was not.
  if (QWidget* w = FTopToolBar->widgetForAction(FActionList->ActionReltime)) w->setObjectName("ReltimeToolBtn");

  const char* const sideActions[] = {
      "ActionSwap", "ActionRootOnBranch", "ActionFlip", "ActionCompress", "ActionPoint", "ActionBranchInfoDisplay",
      "ActionBranchLengthDisplay", "ActionResize", "ActionAutoSize", "ActionNodeIdsDisplay", "ActionRootByOutgroup",
      "ActionSubtreeOption", "ActionDisplaySeparately", "ActionFindTaxaName", "ActionDataCoverageDisplay",
      "ActionDisplaySpeciesNames", "DisplayTaxaNamesAction", "ToggleTimescaleAction", "ActionDisplayDivergenceTimes",
      "ActionDisplayErrorBars", "ActionDisplayGeneDupMarkers", "ActionDisplaySpeciationMarkers"};
  for (const char* name : sideActions)
    if (QAction* a = ActionNamed(name)) FSideToolBar->addAction(a);
}

void TTreeViewForm::CreateTreeBoxes() {
  // The loop goes over the addresses of the members, so each new box is stored in its own field.
  for (TTreeViewBox** slot : {&FOriTree, &FBootTree, &FTimeTree}) {
    auto* box = new TTreeViewBox(FTreeTabControl);
    *slot = box;
    FBoxStack->addWidget(box);
    box->SetFitToView(true);
    ConnectBox(box);
  }
  FOriTree->setObjectName("OriTree");
  FBootTree->setObjectName("BootTree");
  FTimeTree->setObjectName("TimeTree");
  FBootTree->setEnabled(false);
  FTimeTree->setEnabled(false);
  FTimeTree->SetIsTimeTree(true);
  // The stack's visible box and FCurrentTree are set together here so that they start out in
  // agreement.
  FBoxStack->setCurrentWidget(FOriTree);
  FCurrentTree = FOriTree;
}

// Gives every box the same handlers. Except for the phase, the percentage and the unused control,
// they receive nothing, so a handler cannot tell which box called it.
void TTreeViewForm::ConnectBox(TTreeViewBox* box) {
  box->OnRebuildStart = [this] { TreeRebuildStart(); };
  box->OnRebuildEnd = [this] { TreeRebuildEnd(); };
  box->OnDrawingPhase = [this](int phase) { TreeDrawingPhase(phase); };
  box->OnProgress = [this](int percent) { TreeProgress(percent); };
  // A new focus changes nothing the session keeps: it only updates the status line.
  box->OnChange = [this](TTreeCustomControl*) { UpdateStatusBar(); };
}

void TTreeViewForm::LoadCursors() {
  FCursorList.clear();
  // Cursor ids start at 1 but the list at 0: id 1 is at index 0 and id 5 at index 4.
  for (int id = 1; id <= 5; ++id) FCursorList.push_back(TreeExplorerCursorById(id));
}

// Moves the pointer only; it neither raises the box in the stack nor changes the tab. A null box
// is ignored, so the current tree cannot be lost this way.
void TTreeViewForm::SetCurrentTree(TTreeViewBox* box) {
  if (box == FCurrentTree || !box) return;
  FCurrentTree = box;
}

QAction* TTreeViewForm::ActionNamed(const char* name) const { return FActionList ? FActionList->Find(name) : nullptr; }

void TTreeViewForm::SetTabMenusEnabled(bool enabled) {
  // A submenu is greyed out through its menu action, the entry that opens it.
  for (QMenu* m : {FMenus->TreeBranchStyleItem, FMenus->ArrangeTaxaItem, FMenus->ShowHideItem, FMenus->FontsItem})
    if (m) m->menuAction()->setEnabled(enabled);
  FActionList->ActionRootOnBranch->setEnabled(enabled);
}

void TTreeViewForm::UseRecalibrateTimetree() {
  FMenus->UseRecalibrateTimetree(true);
  // ReltimeToolBtn takes the recalibration too.
  FTopToolBar->insertAction(FActionList->ActionReltime, FActionList->ActionRecalibrateTimetree);
  FTopToolBar->removeAction(FActionList->ActionReltime);
  FMenus->ReloadMenuBar();
}

// Sets the state without a click: toggled is emitted if the state changes, but triggered is not,
// so handlers connected to triggered do not run. RunAction is the way to run those.
void TTreeViewForm::SetActionChecked(const char* name, bool checked) {
  if (QAction* a = ActionNamed(name)) a->setChecked(checked);
}

bool TTreeViewForm::ActionChecked(const char* name) const {
  QAction* a = ActionNamed(name);
  return a && a->isChecked();
}

// Acts like a click by the user, so a checkable action also changes state and a disabled one does
// nothing.
void TTreeViewForm::RunAction(const char* name) {
  if (QAction* a = ActionNamed(name)) a->trigger();
}

std::string TTreeViewForm::TempFolder() const {
  // A folder of this window's own inside the run's private temporary folder, never the shared
  // system folder; made with the window, removed with it.
  if (FImageDir && FImageDir->isValid()) return FImageDir->path().toStdString();
  // This fallback only composes a path and creates no folder. The window's address keeps the names
  // of two windows open at once apart.
  return GetRunTempDir() + "/treeexplorer-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

void TTreeViewForm::AnnounceToTray() { AddWindowToTray(static_cast<QWidget*>(this)); }

void TTreeViewForm::FormDestroy() {
  // Stopped first, so that no update reads the window while its parts are being freed.
  if (FActionList) FActionList->StopIdleUpdates();
  // A box lent to the calibration editor comes home before the editor goes.
  if (FCalibrationDlg) FCalibrationDlg->SetExplorerClosing(true);
  TakeBackTreeBox();
  // The menus point into the action list: they go first.
  delete FMenus;
  FMenus = nullptr;
  FMultiStageProgress = nullptr;  // a child: Qt frees it with the window
  // The boxes are child widgets that outlive this method, so they must let go of the distance
  // matrix before it is freed.
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree})
    if (box) box->SetDistanceMatrix(nullptr);
  FDistMatrix.reset();
  if (RootSelectionMode) {
    // The gene-duplication wizard owns the record while it roots the tree.
    (void)FAnalysisInfo.release();
  } else {
    FAnalysisInfo.reset();
  }
  FParsimInfo.reset();
  FParsimSeqs.reset();
  FMLAnalyzer.reset();
  FLegendGenerator.reset();
  FReltimeComputer.reset();
  FCalibrations.reset();
  // Runs even if AnnounceToTray was never called, and passes the same QWidget pointer that it
  // registers.
  RemoveWindowFromTray(static_cast<QWidget*>(this));
}

}  // namespace orva
