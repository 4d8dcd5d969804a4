/*
 * Runs a window in which the user edits time calibrations of a tree, either divergence-time
 * constraints or sample times, beside a tree view that it borrows. FCalibrations holds the data,
 * and row i of the current list stands for calibration i, so code that changes one must change the
 * other. A list click copies a calibration into the fields through ShowCalibration, and the
 * fields' change handlers write edits back unless FUpdating is set. FFinalizeCalibration ties a
 * calibration to a tree node, after which the marker state goes to the tree view. Set the category
 * before the analysis info and the tree list, because both fill the taxon boxes of the current
 * category. Finishing validates the ticked calibrations and hands the set to the wizard or to a
 * callback.
 */
#include "ui/timetree/TCalibrationDlg.h"

#include <QAction>
#include <array>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MWizardPictures.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"

namespace orva {

namespace {

constexpr int kHelpContext = 3095;
// Text of the exception raised when the category is neither 0 (constraints) nor 1 (sample times).
const char* const kBadCategory = "invalid calibration type - this is a bug";

// The name is the bare file name of an SVG in the resources, so "list-add" loads
// ":/timetree/breeze/list-add.svg".
QIcon EditorIcon(const char* name) { return QIcon(QString(":/timetree/breeze/%1.svg").arg(name)); }

void ShowError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }
void ShowInfo(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// Fills by code run with the updating flag set, so the change handlers never write them back.
class TUpdatingGuard {
 public:
  // Keeps the flag's earlier value instead of clearing it at the end, so guards can be nested.
  // ValidateAll holds one while ShowCalibration makes and drops its own; a plain reset to false
  // would let the handlers write again in the middle of the outer fill.
  explicit TUpdatingGuard(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TUpdatingGuard() { FFlag = FWas; }
  TUpdatingGuard(const TUpdatingGuard&) = delete;
  TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

// An empty string means that no entry is chosen, which the field checks and TaxonA/TaxonB receive
// as it is.
std::string ComboText(const QComboBox* box) {
  return box->currentIndex() < 0 ? std::string() : ToStdString(box->currentText());
}

// findText gives -1 for a text that is not in the box, so an unknown or empty taxon leaves the box
// with no selection instead of the previous calibration's taxon.
void SelectComboText(QComboBox* box, const std::string& text) { box->setCurrentIndex(box->findText(ToQString(text))); }

// What the calibration sets read of the borrowed analysis info.
class TEditorCalibrationInfo final : public ICalibrationAnalysisInfo {
 public:
  // Holds a reference, not a copy: the analysis info must outlive this view, and SetAnalysisInfo
  // makes a new view for each info it is given.
  explicit TEditorCalibrationInfo(const TAnalysisInfo& info) : FInfo(info) {}
  int NoOfTaxa() const override { return FInfo.NoOfTaxa(); }
  const TTreeList* MyOriTreeList() const override { return FInfo.MyOriTreeList.get(); }

 private:
  const TAnalysisInfo& FInfo;
};

}  // namespace

// Qt::Window makes it a window of its own even when it has a parent.
TCalibrationDlg::TCalibrationDlg(QWidget* parent) : QWidget(parent, Qt::Window) { FormCreate(); }

// Qt deletes the children of a widget along with it, so borrowed widgets still parented here must
// be detached first or their owner would be left with dangling pointers.
TCalibrationDlg::~TCalibrationDlg() {
  // The borrowed widgets go back to no parent here only if their owner has not taken them.
  if (FTreeBox && FTreeBox->Widget() && FTreeBox->Widget()->parentWidget() == FTreeHolder)
    FTreeBox->Widget()->setParent(nullptr);
  for (QWidget* w : {FStatusBar, FStatusCompanion})
    if (w && w->parentWidget() == FBottomPanel) w->setParent(nullptr);
}

// ---------------------------------------------------------------- creation and layout

void TCalibrationDlg::FormCreate() {
  // The order matters: the actions come first because menus, toolbars and help buttons look them
  // up by name, the panels must exist before ConnectFields, and SetCalibrationCategory needs the
  // tab control.
  setWindowTitle("Calibration Editor");
  setObjectName("CalibrationDlg");
  resize(1067, 838);
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  // The set exists from here on, since SetCalibrationCategory and UpdateActions at the end of this
  // method already use it.
  FCalibrations = std::make_unique<TCalibrations>();
  FCalibrations->SetCalibrationCategory(ccDivergenceTime);
  FSelectedBitmap = WizardHelpPicture(true, 14);
  FUnselectedBitmap = WizardHelpPicture(false, 14);
  CreateActions();
  CreateMenus();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  FMenuBar = new TZk5MainMenu(this);
  FMenuBar->LoadMainMenu(FMainMenu);
  outer->addWidget(FMenuBar);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setHandleWidth(2);
  CreateEditorPanel();
  CreateTreePanel();
  splitter->addWidget(FEditorPanel);
  splitter->addWidget(FTreePanel);
  // Extra width goes to the tree panel; the editor panel has stretch 0.
  splitter->setStretchFactor(1, 1);
  // The sizes fill the initial width: 358 for the editor, 707 for the tree and 2 for the handle
  // make 1067.
  splitter->setSizes({358, 1067 - 360});
  outer->addWidget(splitter, 1);

  FBottomPanel = new QWidget(this);
  FBottomPanel->setObjectName("BottomPanel");
  // This height holds until DockStatusBar fits the panel to the widgets it receives.
  FBottomPanel->setFixedHeight(26);
  outer->addWidget(FBottomPanel);

  ConnectFields();
  // Starts with constraints, which hides the sample-times page. The method must run after the
  // panels are built because it switches their tabs.
  SetCalibrationCategory(0);
  UpdateActions();
}

// Builds the commands from one table. An entry either calls a method of this dialog or passes an
// action name on to the tree explorer. The names in the first column are the keys for ActionNamed,
// so renaming one means changing the lookups too.
void TCalibrationDlg::CreateActions() {
  struct TRow {
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Shortcut;
    const char* Icon;
    std::function<void()> Run;
  };
  // FExplorerAction is tested when the command runs, not here, so it may be set after
  // construction; until then the forwarded commands do nothing. Capturing the bare pointer works
  // because the names passed in are string literals.
  auto forward = [this](const char* explorerAction) {
    return [this, explorerAction] {
      if (FExplorerAction) FExplorerAction(explorerAction);
    };
  };
  const TRow rows[] = {
      {"LoadDataAction", "&Load Calibration Data", "Load calibration data from a text file", "Ctrl+O",
       "document-open", [this] { LoadDataActionExecute(); }},
      {"ExportCalibrationDataAction", "E&xport Calibrations", "Export all calibration data to a text file",
       "Ctrl+Alt+S", "document-export", [this] { ExportCalibrationDataActionExecute(); }},
      {"AddCalibrationAction", "Calibrate &MRCA", "Add a new calibration point", "Ctrl+N", "list-add",
       [this] { AddCalibrationActionExecute(); }},
      {"ActionAddCalibration", "&Calibrate Selected Node", "Calibrate a node in the tree", "", "chronometer",
       [this] { AddCalibrationActionExecute(); }},
      {"RemoveCalibrationAction", "&Delete Calibration", "Delete the currently selected calibration point", "Del",
       "edit-delete", [this] { RemoveCalibrationActionExecute(); }},
      {"HelpAction", "Show Help Tip", "Display help for using this dialog", "Ctrl+H", "help-contents",
       [this] { HelpActionExecute(); }},
      {"CreateTimeTreeAction", "&Finished", "Save your changes and close this dialog", "", "dialog-ok-apply",
       [this] { CreateTimeTreeActionExecute(); }},
      {"CloseAction", "&Quit    ", "Close this dialog, do not pass go and do not collect $200", "Ctrl+Q",
       "application-exit", [this] { CloseActionExecute(); }},
      {"CalibrateSelectedNodeAction", "&Calibrate Selected Node",
       "Add a divergence time calibration constraint to the selected node", "Ctrl+Alt+N", "chronometer",
       forward("ActionAddCalibration")},
      {"TopologyOnlyAction", "Show &Topology Only", "Toggle the display between scaled and topology only", "Ctrl+T",
       "view-list-tree", forward("ActionTopology")},
      {"ShowInfoAction", "Show &Info", "Show the tree information window", "Ctrl+I", "documentinfo",
       forward("ActionInfo")},
      {"CopyToClipboardAction", "&Copy to Clipboard", "Copy the tree image to the clipboard", "Ctrl+C", "edit-copy",
       forward("ActionCopy")},
      {"PointerAction", "&Pointer", "Select the pointer tool", "", "tool-pointer", forward("ActionPoint")},
      {"SwapAction", "S&wap Subtree", "Swap descendent lineages for the selected node/branch", "Ctrl+W",
       "exchange-positions", forward("ActionSwap")},
      {"FlipAction", "&Flip Subtree", "Flip the subtree for the selected node/branch", "Ctrl+L",
       "object-flip-vertical", forward("ActionFlip")},
      {"SearchAction", "&Find", "Search for a taxon in the tree", "Ctrl+F", "edit-find",
       forward("ActionFindTaxaName")},
      {"AutoSizeAction", "AutoSizeAction", "Resize the tree to fit inside the window", "Ctrl+A", "zoom-fit-best",
       [this] { AutoSizeActionExecute(); }},
      {"NodeIdsAction", "No&de IDs", "Toggle the display of node IDs", "Ctrl+D", "tag",
       forward("ActionNodeIdsDisplay")},
      {"ResizeAction", "Manual &Resize", "Manually resize the tree", "Ctrl+R", "transform-scale",
       forward("ActionResize")},
  };
  for (const TRow& row : rows) {
    auto* a = new QAction(EditorIcon(row.Icon), row.Caption, this);
    a->setObjectName(row.Name);
    a->setToolTip(row.Hint);
    a->setStatusTip(row.Hint);
    // An empty string in the table means no shortcut.
    if (*row.Shortcut) {
      a->setShortcut(QKeySequence(row.Shortcut));
      // Lets the shortcut work wherever the focus is inside this window.
      a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(a, &QAction::triggered, this, row.Run);
    // A shortcut is active only if its action belongs to a widget. Adding it to the dialog itself
    // covers actions that sit on no menu or toolbar.
    addAction(a);
    FActions.emplace_back(row.Name, a);
  }
}

// Gives null for an unknown name. UpdateActions uses the result without a test, so the names it
// asks for must stay in the table of CreateActions.
QAction* TCalibrationDlg::ActionNamed(const std::string& name) const {
  for (const auto& [n, a] : FActions)
    if (n == name) return a;
  return nullptr;
}

void TCalibrationDlg::CreateMenus() {
  FMainMenu = new QMenu(this);
  QMenu* file = FMainMenu->addMenu("&File");
  // The import, export and delete items of the menus are separate actions with captions of their
  // own, so the enabled states that UpdateActions sets on the named actions do not reach them.
  QAction* load = file->addAction("&Import Calibration Data");
  load->setObjectName("LoadCalibrationDataItem");
  connect(load, &QAction::triggered, this, [this] { LoadDataActionExecute(); });
  QAction* save = file->addAction("E&xport Calibration Data");
  save->setObjectName("SaveCalibrationDataItem");
  connect(save, &QAction::triggered, this, [this] { ExportCalibrationDataActionExecute(); });
  file->addAction(ActionNamed("CreateTimeTreeAction"));
  file->addAction(ActionNamed("CloseAction"));
  FMainMenu->addMenu("&Edit")->addAction(ActionNamed("CopyToClipboardAction"));
  FMainMenu->addMenu("&Search")->addAction(ActionNamed("SearchAction"));
  QMenu* view = FMainMenu->addMenu("&View");
  for (const char* n : {"TopologyOnlyAction", "SwapAction", "FlipAction", "AutoSizeAction", "ResizeAction",
                        "NodeIdsAction"})
    view->addAction(ActionNamed(n));
  QMenu* cal = FMainMenu->addMenu("&Calibration");
  cal->addAction(ActionNamed("AddCalibrationAction"));
  cal->addAction(ActionNamed("CalibrateSelectedNodeAction"));
  // Stays enabled with nothing selected; RemoveCalibrationActionExecute returns by itself when
  // there is no calibration or no current row.
  QAction* del = cal->addAction("&Delete");
  del->setObjectName("DeleteCalibrationItem");
  connect(del, &QAction::triggered, this, [this] { RemoveCalibrationActionExecute(); });
  QMenu* help = FMainMenu->addMenu("&Help");
  QAction* helpItem = help->addAction("&Help");
  helpItem->setToolTip("Display help for using this dialog");
  connect(helpItem, &QAction::triggered, this, [this] { HelpActionExecute(); });

  // Opened by TreeBoxMouseDown on a right click in the tree.
  FTreePopupMenu = new QMenu(this);
  FTreePopupMenu->setObjectName("TreePopupMenu");
  for (const char* n : {"SwapAction", "FlipAction", "SearchAction", "AutoSizeAction", "ResizeAction", "PointerAction"})
    FTreePopupMenu->addAction(ActionNamed(n));
}

void TCalibrationDlg::CreateEditorPanel() {
  FEditorPanel = new QWidget(this);
  FEditorPanel->setObjectName("EditorPanel");
  // The same 358 pixels that the splitter gives this panel at the start, so it can grow from there
  // but not be squeezed below it.
  FEditorPanel->setMinimumWidth(358);
  auto* v = new QVBoxLayout(FEditorPanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  FToolBar1 = new QToolBar(FEditorPanel);
  FToolBar1->setObjectName("ToolBar1");
  FToolBar1->setStyleSheet("QToolBar { background: #F7F8F8; }");
  FToolBar1->addAction(ActionNamed("LoadDataAction"));
  FToolBar1->addAction(ActionNamed("ExportCalibrationDataAction"));
  FToolBar1->addSeparator();
  FToolBar1->addAction(ActionNamed("AddCalibrationAction"));
  FToolBar1->addAction(ActionNamed("RemoveCalibrationAction"));
  v->addWidget(FToolBar1);
  FPageControl = new QTabWidget(FEditorPanel);
  FPageControl->setObjectName("PageControl1");
  FCalibrationsTab = CreateConstraintsTab();
  FSampleTimesTab = CreateSampleTimesTab();
  // The tab order is fixed: SetCalibrationCategory uses the category as the tab index, 0 for
  // constraints and 1 for sample times.
  FPageControl->addTab(FCalibrationsTab, "CONSTRAINTS");
  FPageControl->addTab(FSampleTimesTab, "SAMPLE TIMES");
  v->addWidget(FPageControl, 1);
}

namespace {

// The field is made without a parent; the form layout gives it to the group box the layout is
// installed on, which then owns it.
QLineEdit* LabelledEdit(QFormLayout* form, const char* label, const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  form->addRow(new QLabel(label), e);
  return e;
}

QComboBox* LabelledCombo(QFormLayout* form, const char* label, const char* name) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  c->setEditable(false);
  form->addRow(new QLabel(label), c);
  return c;
}

}  // namespace

// Builds the page for category 0. The page has no parent yet, and the tab control takes it over in
// addTab.
QWidget* TCalibrationDlg::CreateConstraintsTab() {
  auto* tab = new QWidget;
  tab->setObjectName("CalibrationsTab");
  auto* v = new QVBoxLayout(tab);
  auto* g1 = new QGroupBox("CALIBRATIONS", tab);
  g1->setObjectName("GroupBox1");
  auto* g1l = new QVBoxLayout(g1);
  FCalibrationsList = new QListWidget(g1);
  FCalibrationsList->setObjectName("CalibrationsCheckListBox");
  g1l->addWidget(FCalibrationsList);
  v->addWidget(g1, 1);

  auto* g2 = new QGroupBox("DETAILS FOR SELECTED CALIBRATION", tab);
  g2->setObjectName("GroupBox2");
  auto* form = new QFormLayout(g2);
  FTaxonA = LabelledCombo(form, "TAXON A", "TaxonAComboBox");
  FTaxonB = LabelledCombo(form, "TAXON B", "TaxonBComboBox");
  FCalibrationName = LabelledEdit(form, "CALIBRATION NAME", "CalibrationNameEdit");
  FMrcaName = LabelledEdit(form, "MRCA NODE LABEL", "MrcaNameEdit");
  FMinTime = LabelledEdit(form, "MIN DIVERGENCE TIME", "DivergenceTimeEdit");
  FMaxTime = LabelledEdit(form, "MAX DIVERGENCE TIME", "MaxDivTimeEdit");
  v->addWidget(g2);
  // The names go by position: cancel, OK, help toggle, node button, new button, and the prefix of
  // the help labels.
  AddButtonsAndHelp(*tab, *v, 0,
                    {"CancelBtn", "OkBtn", "SpeedButton1", "CalibrateNodeBtn", "AddCalibrationBtn", "HelpLbl"},
                    {"To create a new calibration:", "1. Click on a node in the tree then click the", "button or",
                     "2. Click the", "button and select Taxon A", "and Taxon B from the combo boxes above"});
  return tab;
}

// The counterpart for category 1: one taxon and one time in place of a pair of taxa and a minimum
// and maximum.
QWidget* TCalibrationDlg::CreateSampleTimesTab() {
  auto* tab = new QWidget;
  tab->setObjectName("SampleTimesTab");
  auto* v = new QVBoxLayout(tab);
  auto* g3 = new QGroupBox("SAMPLE TIMES CALIBRATIONS", tab);
  g3->setObjectName("GroupBox3");
  auto* g3l = new QVBoxLayout(g3);
  FSampleTimesList = new QListWidget(g3);
  FSampleTimesList->setObjectName("SampleTimesCheckListBox");
  // Lets the list measure one row for all of them, which keeps it quick with many samples.
  FSampleTimesList->setUniformItemSizes(true);
  g3l->addWidget(FSampleTimesList);
  v->addWidget(g3, 1);

  auto* g4 = new QGroupBox("DETAILS FOR SELECTED SAMPLE TIME", tab);
  g4->setObjectName("GroupBox4");
  auto* form = new QFormLayout(g4);
  FSampleTaxon = LabelledCombo(form, "TAXON", "SampleTimesTaxonComboBox");
  FSampleName = LabelledEdit(form, "CALIBRATION NAME", "SampleTimesNameEdit");
  FSampleTime = LabelledEdit(form, "SAMPLE TIME", "SampleTimeEdit");
  v->addWidget(g4);
  AddButtonsAndHelp(*tab, *v, 1,
                    {"CancelBtn2", "OkBtn2", "SpeedButton2", "SampleTimesCalibrateNodeBtn",
                     "SampleTimesNewCalibrationBtn", "HelpLabel"},
                    {"To create a new calibration:", "1. Select a leaf node in the tree and then click the",
                     "button. Or", "2. Click the ", "button and select a taxon ", "from the combo box above"});
  return tab;
}

// Adds the lower part that both pages share: the cancel and OK buttons, the help toggle, and a
// help text with two live buttons set into its lines. The six entries of names and helpTexts are
// used by position, so their order is part of the contract.
void TCalibrationDlg::AddButtonsAndHelp(QWidget& tab, QVBoxLayout& v, int category,
                                        const std::array<const char*, 6>& names,
                                        const std::array<const char*, 6>& helpTexts) {
  auto picture = [](const char* caption, TWizardPictureState state) {
    return WizardButtonPicture(caption, state, WizardDialogButtonSize());
  };
  auto* cancel = new TPictureButton(picture("Cancel", TWizardPictureState::Normal),
                                    picture("Cancel", TWizardPictureState::Hover), &tab);
  cancel->setObjectName(names[0]);
  auto* ok = new TPictureButton(picture("OK", TWizardPictureState::Normal), picture("OK", TWizardPictureState::Hover),
                                &tab);
  ok->setObjectName(names[1]);
  // OK and Cancel call the methods directly, not through CreateTimeTreeAction and CloseAction, so
  // disabling those actions does not disable the buttons. CreateTimeTreeActionExecute therefore
  // tests for an empty set itself.
  connect(ok, &TPictureButton::clicked, this, [this] { CreateTimeTreeActionExecute(); });
  connect(cancel, &TPictureButton::clicked, this, [this] { CloseActionExecute(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  v.addLayout(buttons);

  // A reference to the member pointer, so the assignment below stores the new button in
  // FHelpToggle1 or FHelpToggle2, where HelpShown and ToggleHelp find it.
  QPushButton*& toggle = category == 0 ? FHelpToggle1 : FHelpToggle2;
  // The caption doubles as the state: "hide help" means the help is visible. HelpShown and
  // ToggleHelp compare this exact text, so change it in all three places together.
  toggle = new QPushButton("hide help", &tab);
  toggle->setObjectName(names[2]);
  toggle->setFlat(true);
  connect(toggle, &QPushButton::clicked, this, [this, category] { ToggleHelp(category); });
  v.addWidget(toggle, 0, Qt::AlignLeft);

  // The two icon buttons sit in the help text: "... click the [node] button or / 2. Click the [new] button ...".
  auto iconButton = [this, &tab](const char* name, const char* action) {
    auto* b = new QToolButton(&tab);
    b->setObjectName(name);
    // The button takes its icon, tooltip and enabled state from the shared action and follows
    // later changes to it.
    b->setDefaultAction(ActionNamed(action));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    return b;
  };
  QToolButton* nodeBtn = iconButton(names[3], "ActionAddCalibration");
  QToolButton* newBtn = iconButton(names[4], "AddCalibrationAction");
  std::array<QLabel*, 6> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    labels[i] = new QLabel(helpTexts[i], &tab);
    // The prefix gets a number from 1, so "HelpLbl" gives HelpLbl1 to HelpLbl6.
    labels[i]->setObjectName(QString("%1%2").arg(names[5]).arg(i + 1));
  }
  // Laid out as five lines from six texts: labels 0 and 1, then the node button with label 2, then
  // label 3, the new button and label 4, and last label 5.
  auto* row1 = new QHBoxLayout;
  row1->addWidget(nodeBtn);
  row1->addWidget(labels[2]);
  row1->addStretch();
  auto* row2 = new QHBoxLayout;
  row2->addWidget(labels[3]);
  row2->addWidget(newBtn);
  row2->addWidget(labels[4]);
  row2->addStretch();
  v.addWidget(labels[0]);
  v.addWidget(labels[1]);
  v.addLayout(row1);
  v.addLayout(row2);
  v.addWidget(labels[5]);
  // The widgets that ToggleHelp hides. The toggle itself is left out, since it must stay visible
  // to bring the help back.
  FHelpWidgets[category] = {nodeBtn, newBtn, labels[0], labels[1], labels[2], labels[3], labels[4], labels[5]};
}

void TCalibrationDlg::CreateTreePanel() {
  FTreePanel = new QWidget(this);
  FTreePanel->setObjectName("TreePanel");
  // Without this the white window colour set below would not be painted.
  FTreePanel->setAutoFillBackground(true);
  QPalette p = FTreePanel->palette();
  p.setColor(QPalette::Window, Qt::white);
  FTreePanel->setPalette(p);
  auto* v = new QVBoxLayout(FTreePanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  FToolBar4 = new QToolBar(FTreePanel);
  FToolBar4->setObjectName("ToolBar4");
  FToolBar4->setStyleSheet("QToolBar { background: #F7F8F8; }");
  for (const char* n : {"CopyToClipboardAction", "ShowInfoAction", "TopologyOnlyAction", "CalibrateSelectedNodeAction"})
    FToolBar4->addAction(ActionNamed(n));
  v->addWidget(FToolBar4);
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  FToolBar3 = new QToolBar(FTreePanel);
  FToolBar3->setObjectName("ToolBar3");
  FToolBar3->setOrientation(Qt::Vertical);
  FToolBar3->setStyleSheet("QToolBar { background: #F7F8F8; }");
  for (const char* n : {"PointerAction", "SwapAction", "FlipAction", "SearchAction", "AutoSizeAction", "ResizeAction",
                        "NodeIdsAction"})
    FToolBar3->addAction(ActionNamed(n));
  h->addWidget(FToolBar3);
  // Stays empty until SetTreeBox puts the borrowed tree widget into its layout.
  FTreeHolder = new QWidget(FTreePanel);
  FTreeHolder->setObjectName("TreeHolder");
  auto* holder = new QVBoxLayout(FTreeHolder);
  holder->setContentsMargins(0, 0, 0, 0);
  h->addWidget(FTreeHolder, 1);
  v->addLayout(h, 1);
}

void TCalibrationDlg::ConnectFields() {
  for (QListWidget* list : {FCalibrationsList, FSampleTimesList}) {
    // Both signals are needed: itemClicked also fires for the row that is already current and so
    // shows it afresh, while currentRowChanged catches moves by keyboard.
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { CalibrationsListClick(); });
    connect(list, &QListWidget::currentRowChanged, this, [this](int) {
      // ShowCalibration sets the current row under a guard. Without this test that change would
      // come back here and call ShowCalibration again.
      if (!FUpdating) CalibrationsListClick();
    });
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { CalibrationsListItemChanged(item); });
  }
  // This signal and textChanged below also fire when code fills the fields, which is why the
  // handlers they call begin with a test of FUpdating.
  connect(FTaxonA, &QComboBox::currentIndexChanged, this, [this](int) { TaxonChanged(true); });
  connect(FTaxonB, &QComboBox::currentIndexChanged, this, [this](int) { TaxonChanged(false); });
  connect(FSampleTaxon, &QComboBox::currentIndexChanged, this, [this](int) { SampleTaxonChanged(); });
  connect(FCalibrationName, &QLineEdit::textChanged, this, [this] { NameChanged(FCalibrationName); });
  connect(FSampleName, &QLineEdit::textChanged, this, [this] { NameChanged(FSampleName); });
  connect(FMrcaName, &QLineEdit::textChanged, this, [this] { MrcaNameChanged(); });
  connect(FMinTime, &QLineEdit::textChanged, this, [this] { MinTimeEdited(); });
  connect(FMaxTime, &QLineEdit::textChanged, this, [this] { MaxTimeEdited(); });
  connect(FSampleTime, &QLineEdit::textChanged, this, [this] { SampleTimeEdited(); });
}

// ---------------------------------------------------------------- set-up operations

void TCalibrationDlg::RequireKnownCategory() const {
  if (FCalibrationCategory != 0 && FCalibrationCategory != 1) throw EOrvaError(kBadCategory);
}

// Just stores the mode. UpdateActions and FormClose read it later, so the enabled states follow at
// the next UpdateActions.
void TCalibrationDlg::SetDialogMode(int mode) { FDialogMode = mode; }

// Switches the dialog and its set between the two kinds. The number is cast straight to
// TCalibrationCategory and also serves as the tab index, so 0 and 1 must keep their meaning in all
// three places. Lists, fields and taxon boxes are not refilled here.
void TCalibrationDlg::SetCalibrationCategory(int category) {
  if (category != 0 && category != 1) throw EOrvaError(kBadCategory);
  FCalibrationCategory = category;
  FCalibrations->SetCalibrationCategory(static_cast<TCalibrationCategory>(category));
  FPageControl->setTabVisible(0, category == 0);
  FPageControl->setTabVisible(1, category == 1);
  FPageControl->setCurrentIndex(category);
}

// Fills the taxon boxes of the current category from the original tree list and gives the
// calibration set its view of the info. The info is borrowed and must outlive its use here. A null
// info empties the boxes and withdraws the view.
void TCalibrationDlg::SetAnalysisInfo(TAnalysisInfo* info) {
  RequireKnownCategory();
  FAnalysisInfo = info;
  // Filling a box changes its current index; unguarded, that would reach TaxonChanged and
  // overwrite the taxa of the selected calibration.
  TUpdatingGuard guard(FUpdating);
  std::vector<QComboBox*> boxes =
      FCalibrationCategory == 0 ? std::vector<QComboBox*>{FTaxonA, FTaxonB} : std::vector<QComboBox*>{FSampleTaxon};
  for (QComboBox* b : boxes) b->clear();
  const TTreeList* list = info ? info->MyOriTreeList.get() : nullptr;
  if (list && list->Count() > 0) {
    // The names go into each box at once: one insertion, not one per taxon.
    const TTreeData* first = list->Items(0);
    QStringList names;
    names.reserve(list->NoOfOTUs());
    for (int i = 0; i < list->NoOfOTUs(); ++i) {
      // Outgroup members of the first tree are left out, so box rows and OTU numbers differ. With
      // five taxa and taxon 1 in the outgroup, row 1 of the box is OTU 2. Work with the text of an
      // entry, not its row.
      if (first->IsOutgroupMember(i)) continue;
      std::string name = list->OTUName(i);
      // Changes the local copy in place; the tree list keeps its own name.
      CleanTaxonName(name);
      names.append(ToQString(name));
    }
    for (QComboBox* b : boxes) b->addItems(names);
  }
  if (FCalibrationCategory == 0) {
    FTaxonA->setCurrentIndex(FTaxonA->count() > 0 ? 0 : -1);
    // Taxon B starts on the second name so that the two boxes differ; with fewer than two names it
    // has no selection.
    FTaxonB->setCurrentIndex(FTaxonB->count() > 1 ? 1 : -1);
  } else {
    FSampleTaxon->setCurrentIndex(FSampleTaxon->count() > 0 ? 0 : -1);
  }
  FInfoView = info ? std::make_unique<TEditorCalibrationInfo>(*info) : nullptr;
  // The set gets a plain pointer into FInfoView, so the view has to stay in place for as long as
  // the set may use it.
  FCalibrations->SetInfo(FInfoView.get());
}

// Passes the tree list to the set and, for sample times, refills the taxon box from it. This
// replaces the names that SetAnalysisInfo put there, and here no taxon is skipped, so the later of
// the two calls decides what the box offers.
void TCalibrationDlg::SetTreeList(const TTreeList& treeList) {
  FCalibrations->SetTreeList(treeList);
  if (FCalibrationCategory != 1) return;
  TUpdatingGuard guard(FUpdating);
  FSampleTaxon->clear();
  QStringList names;
  names.reserve(treeList.NoOfOTUs());
  for (int i = 0; i < treeList.NoOfOTUs(); ++i) names.append(ToQString(treeList.OTUName(i)));
  FSampleTaxon->addItems(names);
  if (FSampleTaxon->count() > 0) FSampleTaxon->setCurrentIndex(0);
}

// Takes over another set's calibrations through Assign, then rebuilds the list and shows the first
// one.
void TCalibrationDlg::SetCalibrations(const TCalibrations& calibrations) {
  FCalibrations->Assign(calibrations);
  RefreshLists();
}

void TCalibrationDlg::GetCalibrations(TCalibrations& dest) const { dest.Assign(*FCalibrations); }

int TCalibrationDlg::GetNumCalibrations() const { return FCalibrations ? FCalibrations->GetCount() : 0; }

void TCalibrationDlg::SetCaptionFileName(const std::string& name) {
  // A throwaway label in the bottom panel supplies the font for measuring the caption against the
  // window's width. The caption is worked out once, so a later resize does not change it.
  QLabel probe(FBottomPanel);
  const QFontMetrics metrics(probe.font());
  setWindowTitle(ToQString(CalibrationEditorCaption(
      name, [&](const std::string& text) { return metrics.horizontalAdvance(ToQString(text)); }, width())));
}

// The list that belongs to the current category. Code here uses its row number directly as an
// index into FCalibrations.
QListWidget* TCalibrationDlg::CurrentList() const {
  RequireKnownCategory();
  return FCalibrationCategory == 0 ? FCalibrationsList : FSampleTimesList;
}

// The guard keeps the clearing on screen: without it, emptying the name field would run
// NameChanged and store an empty name in the selected calibration.
void TCalibrationDlg::ClearCurrentEdits() {
  TUpdatingGuard guard(FUpdating);
  if (FCalibrationCategory == 0) {
    for (QLineEdit* e : {FMinTime, FMaxTime, FMrcaName, FCalibrationName}) e->clear();
  } else {
    for (QLineEdit* e : {FSampleTime, FSampleName}) e->clear();
  }
}

void TCalibrationDlg::ClearEdits() {
  RequireKnownCategory();
  ClearCurrentEdits();
}

// Empties the current list and the set together. With an empty set it returns at once and leaves
// the fields as they are, which is why ResetDialog clears them again itself.
void TCalibrationDlg::ClearCalibrations() {
  if (FCalibrations->GetCount() == 0) return;
  FTimeEdited = false;
  ClearEdits();
  {
    TUpdatingGuard guard(FUpdating);
    // The list is cleared before the set, so at no point does a row stand for a calibration that
    // is gone.
    CurrentList()->clear();
  }
  FCalibrations->Clear();
}

void TCalibrationDlg::DisableTaxonBoxes() {
  TUpdatingGuard guard(FUpdating);
  // Only the boxes of the current category are touched; ResetDialog does the same for all three.
  std::vector<QComboBox*> boxes =
      FCalibrationCategory == 0 ? std::vector<QComboBox*>{FTaxonA, FTaxonB} : std::vector<QComboBox*>{FSampleTaxon};
  for (QComboBox* b : boxes) {
    b->setCurrentIndex(-1);
    b->setEnabled(false);
  }
}

// Returns both pages to their empty state. ClearCalibrations alone would not do, as it handles
// only the current category and returns early when the set is empty.
void TCalibrationDlg::ResetDialog() {
  ClearCalibrations();
  TUpdatingGuard guard(FUpdating);
  FCalibrationsList->clear();
  FSampleTimesList->clear();
  for (QComboBox* b : {FTaxonA, FTaxonB, FSampleTaxon}) {
    b->setCurrentIndex(-1);
    b->setEnabled(false);
  }
  for (QLineEdit* e : {FCalibrationName, FMrcaName, FMinTime, FMaxTime, FSampleName, FSampleTime}) e->clear();
  FCalibratedNodeIds.clear();
  UpdateActions();
}

// Does nothing while a calibration is left, so a caller can use it without testing the count.
void TCalibrationDlg::ClearEditsWhenEmpty() {
  if (FCalibrations->GetCount() != 0) return;
  {
    TUpdatingGuard guard(FUpdating);
    CurrentList()->clear();
  }
  DisableTaxonBoxes();
  ClearEdits();
}

// ---------------------------------------------------------------- showing and the actions

bool TCalibrationDlg::IsShownForUser() const { return isVisible(); }

// The calibration of the current row, or null when no row is current or the row has no counterpart
// in the set. The set keeps ownership, so do not hold the pointer across a delete or clear.
TCalibrationTime* TCalibrationDlg::SelectedCalibration() const {
  const int i = CurrentList()->currentRow();
  if (i < 0 || i >= FCalibrations->GetCount()) return nullptr;
  return FCalibrations->GetCalibration(i);
}

// Copies one calibration into the fields and makes its row current. An index out of range is
// ignored and the fields keep what they show.
void TCalibrationDlg::ShowCalibration(int index) {
  RequireKnownCategory();
  if (index < 0 || index >= FCalibrations->GetCount()) return;
  const TCalibrationTime& c = *FCalibrations->GetCalibration(index);
  {
    // Unguarded, setting the taxon boxes would run TaxonChanged, which marks the selected
    // calibration as being edited and resets its NodeID to -1, so merely looking at a calibration
    // would lose its node.
    TUpdatingGuard guard(FUpdating);
    if (FCalibrationCategory == 0) {
      SelectComboText(FTaxonA, c.TaxonA);
      SelectComboText(FTaxonB, c.TaxonB);
      // The taxa can be changed only while the calibration is being edited;
      // SaveChangesActionExecute ends that state.
      FTaxonA->setEnabled(c.IsEditing);
      FTaxonB->setEnabled(c.IsEditing);
      FCalibrationName->setText(ToQString(c.GetCalibrationName()));
      FMrcaName->setText(ToQString(c.GetNodeLabel()));
      FMinTime->setText(ToQString(FormatCalibrationTime(c.MinTime)));
      FMaxTime->setText(ToQString(FormatCalibrationTime(c.MaxTime)));
      FCalibrationsList->setCurrentRow(index);
    } else {
      SelectComboText(FSampleTaxon, c.TaxonA);
      // Locked on display; AddCalibrationActionExecute unlocks the box again after this call for a
      // calibration just created.
      FSampleTaxon->setEnabled(false);
      FSampleName->setText(ToQString(c.GetCalibrationName()));
      // MinTime is enough here because SampleTimeEdited stores the same value in both limits.
      FSampleTime->setText(ToQString(FormatCalibrationTime(c.MinTime)));
      FSampleTimesList->setCurrentRow(index);
    }
  }
  // Comes after the row has been set, since the state of the actions depends on whether a row is
  // current.
  UpdateActions();
}

// Reads the present states, lets CalibrationEditorActions decide from the mode, the count and the
// selection, and writes the answer back. It changes no calibration, so it can be called after any
// step.
void TCalibrationDlg::UpdateActions() {
  const bool hasSelection = CurrentList()->currentRow() >= 0;
  TCalibrationActionState current{ActionNamed("ExportCalibrationDataAction")->isEnabled(),
                                  ActionNamed("CreateTimeTreeAction")->isEnabled(),
                                  ActionNamed("RemoveCalibrationAction")->isEnabled()};
  const TCalibrationActionState next =
      CalibrationEditorActions(FDialogMode, FCalibrations->GetCount(), hasSelection, current);
  ActionNamed("ExportCalibrationDataAction")->setEnabled(next.Export);
  ActionNamed("CreateTimeTreeAction")->setEnabled(next.CreateTimeTree);
  ActionNamed("RemoveCalibrationAction")->setEnabled(next.Remove);
}

// Appends a row for a calibration that is already in the set; add to the set first so that the
// numbers agree. The list owns the returned item, and adding it does not make it current.
QListWidgetItem* TCalibrationDlg::AddListItem(QListWidget* list, const TCalibrationTime& calibration) {
  TUpdatingGuard guard(FUpdating);
  auto* item = new QListWidgetItem(ToQString(calibration.GetCalibrationName()));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(calibration.IsSelected ? Qt::Checked : Qt::Unchecked);
  // Invalid calibrations are grey.
  item->setForeground(calibration.IsValid ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
  list->addItem(item);
  return item;
}

// Refreshes the name and colour of a row but not its tick. The guard is needed because changing an
// item emits itemChanged, which would run CalibrationsListItemChanged.
void TCalibrationDlg::SetItemText(int index, const TCalibrationTime& calibration) {
  QListWidgetItem* item = CurrentList()->item(index);
  if (!item) return;
  TUpdatingGuard guard(FUpdating);
  item->setText(ToQString(calibration.GetCalibrationName()));
  item->setForeground(calibration.IsValid ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
}

// Rebuilds the rows from the set and shows the first calibration, so whatever was selected before
// is lost. ShowCalibration updates the actions itself; only the empty case has to do it here.
void TCalibrationDlg::RefreshLists() {
  QListWidget* list = CurrentList();
  {
    TUpdatingGuard guard(FUpdating);
    list->clear();
    for (int i = 0; i < FCalibrations->GetCount(); ++i) AddListItem(list, *FCalibrations->GetCalibration(i));
  }
  if (FCalibrations->GetCount() > 0) {
    ShowCalibration(0);
  } else {
    UpdateActions();
  }
}

// Rebuilds the list of node numbers from the set. Call it after the set or a NodeID has changed
// and before giving the list to the tree view.
void TCalibrationDlg::RefreshCalibratedNodes() {
  FCalibratedNodeIds.clear();
  FCalibrations->GetCalibratedNodeIds(FCalibratedNodeIds);
}

// Creates a calibration by hand, not from a tree node. A constraint starts with the first taxon as
// A and no B; it is tied to a node only when the user picks B and TaxonChanged finds both chosen.
// A sample time starts with the first taxon of its box.
void TCalibrationDlg::AddCalibrationActionExecute() {
  if (!IsShownForUser()) return;
  RequireKnownCategory();
  auto c = std::make_unique<TCalibrationTime>(FCalibrationCategory == 1);
  c->Index = FCalibrations->GetCount();
  c->SetCalibrationCategory(static_cast<TCalibrationCategory>(FCalibrationCategory));
  // Kept because the unique pointer is moved into the set below; the object itself stays at the
  // same address and belongs to the set.
  TCalibrationTime* added = c.get();
  if (FCalibrationCategory == 0) {
    c->NoOfTaxa = FAnalysisInfo ? FAnalysisInfo->NoOfTaxa() : 0;
    c->IsEditing = true;
    FCalibrations->Add(std::move(c));
    QListWidgetItem* item = AddListItem(FCalibrationsList, *added);
    {
      TUpdatingGuard guard(FUpdating);
      FCalibrationsList->setCurrentItem(item);
      for (QLineEdit* e : {FMinTime, FMaxTime, FMrcaName}) e->clear();
    }
    ShowCalibration(FCalibrations->GetCount() - 1);
    // Lasts to the end of this branch, so choosing the taxa below does not run TaxonChanged. For
    // that reason TaxonA and the row text are stored by hand.
    TUpdatingGuard guard(FUpdating);
    FTaxonA->setEnabled(true);
    FTaxonB->setEnabled(true);
    FTaxonA->setCurrentIndex(FTaxonA->count() > 0 ? 0 : -1);
    added->TaxonA = ComboText(FTaxonA);
    FCalibrationName->setText(ToQString(added->GetCalibrationName()));
    FMrcaName->setText(ToQString(added->GetNodeLabel()));
    // Left without a selection on purpose, as the user's choice here is what completes the pair.
    FTaxonB->setCurrentIndex(-1);
    FTaxonA->setFocus();
    item->setText(ToQString(added->GetCalibrationName()));
  } else {
    c->NoOfTaxa = FAnalysisInfo ? FAnalysisInfo->NoOfSeqs : 0;
    c->IsEditing = false;
    FCalibrations->Add(std::move(c));
    QListWidgetItem* item = AddListItem(FSampleTimesList, *added);
    {
      TUpdatingGuard guard(FUpdating);
      FSampleTimesList->setCurrentItem(item);
      FSampleTime->clear();
    }
    ShowCalibration(FCalibrations->GetCount() - 1);
    TUpdatingGuard guard(FUpdating);
    // ShowCalibration has just disabled the box; a new sample time needs it open.
    FSampleTaxon->setEnabled(true);
    FSampleTaxon->setCurrentIndex(FSampleTaxon->count() > 0 ? 0 : -1);
    // A sample time belongs to a single taxon, so the taxon's name is the node's name as well.
    added->TaxonA = added->NodeName = ComboText(FSampleTaxon);
    FSampleName->setText(ToQString(added->GetCalibrationName()));
    item->setText(ToQString(added->GetCalibrationName()));
  }
  if (FTreeBox) FTreeBox->SetShowCalibrationMarkers(true);
  UpdateActions();
}

// Creates a calibration for a node the user picked in the tree. The node number is set first, then
// the finalizer completes the calibration, and only then are its NodeID, names and taxa read. An
// exception ends in a message instead of reaching the caller.
void TCalibrationDlg::AddNodeCalibration(int treeViewNodeId) {
  try {
    RequireKnownCategory();
    auto c = std::make_unique<TCalibrationTime>(FCalibrationCategory == 1);
    c->SetCalibrationCategory(static_cast<TCalibrationCategory>(FCalibrationCategory));
    TCalibrationTime* added = c.get();
    FCalibrations->Add(std::move(c));
    added->Index = FCalibrations->GetCount();
    added->IsEditing = false;
    added->SetTreeViewNodeId(treeViewNodeId);
    if (FCalibrationCategory == 0) {
      added->NoOfTaxa = FAnalysisInfo ? FAnalysisInfo->NoOfTaxa() : 0;
      if (FFinalizeCalibration) FFinalizeCalibration(*added);
      if (FTreeBox) {
        FTreeBox->SetCalibrations(*FCalibrations);
        FTreeBox->DrawCalibrationMarkers();
      }
      QListWidgetItem* item = AddListItem(FCalibrationsList, *added);
      {
        TUpdatingGuard guard(FUpdating);
        FCalibrationsList->setCurrentItem(item);
        FMinTime->clear();
        FMaxTime->clear();
        // The node's own label becomes the calibration's (the window's fields never write back).
        const std::string label = FGetNodeLabel ? FGetNodeLabel(added->NodeID) : std::string();
        // Stored directly in NodeName because the guard keeps MrcaNameChanged from doing it. An
        // empty or identical label leaves the calibration alone.
        if (!label.empty() && label != added->GetNodeLabel()) added->NodeName = label;
        FMrcaName->setText(ToQString(added->GetNodeLabel()));
        FCalibrationName->setText(ToQString(added->GetCalibrationName()));
      }
      ShowCalibration(FCalibrations->GetCount() - 1);
      UpdateActions();
      // Puts the cursor in the minimum time with its text selected, so the user can type the time
      // straight away.
      FMinTime->setFocus();
      FMinTime->selectAll();
    } else {
      added->NoOfTaxa = FAnalysisInfo ? FAnalysisInfo->NoOfSeqs : 0;
      if (FFinalizeCalibration) FFinalizeCalibration(*added);
      // Must follow the finalizer call, since NodeName is read here for both taxa.
      added->TaxonA = added->TaxonB = added->NodeName;
      RefreshCalibratedNodes();
      if (FTreeBox) {
        FTreeBox->SetCalibratedNodes(FCalibratedNodeIds);
        FTreeBox->DrawCalibrationMarkers();
      }
      QListWidgetItem* item = AddListItem(FSampleTimesList, *added);
      {
        TUpdatingGuard guard(FUpdating);
        FSampleTimesList->setCurrentItem(item);
        FSampleTime->clear();
        FSampleName->setText(ToQString(added->GetCalibrationName()));
      }
      ShowCalibration(FCalibrations->GetCount() - 1);
      UpdateActions();
      FSampleTime->setFocus();
      FSampleTime->selectAll();
    }
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error occurred when creating a new calibration: ") + e.what());
  }
}

// ---------------------------------------------------------------- field and list changes

void TCalibrationDlg::NameChanged(QLineEdit* edit) {
  // Stores the typed name in the selected calibration and repeats it in the list. Text equal to
  // the current name is not stored, and with nothing selected the edit is dropped.
  if (FUpdating) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  const std::string text = ToStdString(edit->text());
  if (text == c->GetCalibrationName()) return;
  c->SetCalibrationName(text);
  SetItemText(CurrentList()->currentRow(), *c);
}

// Writes the label to NodeName when it differs from the present one. The list shows calibration
// names, so no row is refreshed here.
void TCalibrationDlg::MrcaNameChanged() {
  if (FUpdating) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  const std::string text = ToStdString(FMrcaName->text());
  if (text != c->GetNodeLabel()) c->NodeName = text;
}

void TCalibrationDlg::MinTimeEdited() {
  if (FUpdating) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  double v = 0;
  // While the text cannot be read as a time, for instance halfway through typing, the calibration
  // keeps the last value that could be read.
  if (TryParseCalibrationTime(ToStdString(FMinTime->text()), v)) c->MinTime = v;
  FTimeEdited = true;
}

void TCalibrationDlg::MaxTimeEdited() {
  if (FUpdating) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  // Every edit the user makes is stored, the first after a click in the list included.
  double v = 0;
  if (TryParseCalibrationTime(ToStdString(FMaxTime->text()), v)) c->MaxTime = v;
  FTimeEdited = true;
}

void TCalibrationDlg::SampleTimeEdited() {
  if (FUpdating) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  double v = 0;
  // A sample time is one point, so both limits get it: typing 2005 stores 2005 as minimum and
  // maximum.
  if (TryParseCalibrationTime(ToStdString(FSampleTime->text()), v)) c->MinTime = c->MaxTime = v;
  FTimeEdited = true;
}

// Called once the taxa are complete. The finalizer must run first so that the calibration has its
// node, then the node numbers are collected, and last the tree view gets the set.
void TCalibrationDlg::FinishTaxonChange(TCalibrationTime& c) {
  if (FFinalizeCalibration) FFinalizeCalibration(c);
  RefreshCalibratedNodes();
  if (!FTreeBox) return;
  FTreeBox->SetCalibrations(*FCalibrations);
  // Compares the nodes the tree view holds with the new list to choose between a full redraw and
  // drawing just the markers.
  if (CalibrationMarkersNeedFullRedraw(FTreeBox->CalibratedNodes(), FCalibratedNodeIds))
    FTreeBox->Redraw();
  else
    FTreeBox->DrawCalibrationMarkers();
}

// Stores the chosen taxon of a constraint. Every change makes the old node void, and a new one is
// looked up only when both taxa are chosen: a new calibration with A set and B empty gets its node
// at the moment B is picked.
void TCalibrationDlg::TaxonChanged(bool taxonA) {
  if (FUpdating || FCalibrationCategory != 0) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  c->IsEditing = true;
  (taxonA ? c->TaxonA : c->TaxonB) = ComboText(taxonA ? FTaxonA : FTaxonB);
  // -1 stands for no node; the old number belonged to the previous pair of taxa.
  if (c->NodeID >= 0) c->NodeID = -1;
  {
    TUpdatingGuard guard(FUpdating);
    // The name and the label are read again because they can depend on the taxa just changed.
    FCalibrationName->setText(ToQString(c->GetCalibrationName()));
    FMrcaName->setText(ToQString(c->GetNodeLabel()));
  }
  SetItemText(CurrentList()->currentRow(), *c);
  if (FTaxonA->currentIndex() >= 0 && FTaxonB->currentIndex() >= 0) FinishTaxonChange(*c);
}

void TCalibrationDlg::SampleTaxonChanged() {
  if (FUpdating || FCalibrationCategory != 1) return;
  TCalibrationTime* c = SelectedCalibration();
  if (!c) return;
  c->IsEditing = false;
  // One taxon fills both places and the node name, so code that expects a pair also works for a
  // single leaf.
  c->TaxonA = c->TaxonB = c->NodeName = ComboText(FSampleTaxon);
  if (c->NodeID >= 0) c->NodeID = -1;
  {
    TUpdatingGuard guard(FUpdating);
    FSampleName->setText(ToQString(c->GetCalibrationName()));
  }
  SetItemText(CurrentList()->currentRow(), *c);
  if (FSampleTaxon->currentIndex() >= 0) FinishTaxonChange(*c);
}

// Shows the calibration of the current row. It does not test FUpdating itself; the connection for
// currentRowChanged does so before calling it.
void TCalibrationDlg::CalibrationsListClick() {
  const int i = CurrentList()->currentRow();
  if (i < 0 || i >= FCalibrations->GetCount()) return;
  FTimeEdited = false;
  ShowCalibration(i);
  UpdateActions();
}

// Keeps IsSelected in step with the tick box and does not let an invalid calibration be ticked.
void TCalibrationDlg::CalibrationsListItemChanged(QListWidgetItem* item) {
  if (FUpdating || !item) return;
  const int i = item->listWidget()->row(item);
  if (i < 0 || i >= FCalibrations->GetCount()) return;
  TCalibrationTime& c = *FCalibrations->GetCalibration(i);
  if (!c.IsValid && item->checkState() == Qt::Checked) {
    TUpdatingGuard guard(FUpdating);
    // Changing the tick emits itemChanged again; under the guard that nested call returns at once.
    item->setCheckState(Qt::Unchecked);
  }
  // Read after the correction above, so an invalid calibration ends up with false.
  c.IsSelected = item->checkState() == Qt::Checked;
}

// ---------------------------------------------------------------- validation

void TCalibrationDlg::FocusField(TCalibrationField field, bool selectText) {
  // Stays null for cfNone, in which case the focus is left where it is.
  QWidget* w = nullptr;
  switch (field) {
    case cfTaxonA: w = FTaxonA; break;
    case cfTaxonB: w = FTaxonB; break;
    case cfCalibrationName: w = FCalibrationName; break;
    case cfMrcaLabel: w = FMrcaName; break;
    case cfMinTime: w = FMinTime; break;
    case cfMaxTime: w = FMaxTime; break;
    case cfSampleTaxon: w = FSampleTaxon; break;
    case cfSampleName: w = FSampleName; break;
    case cfSampleTime: w = FSampleTime; break;
    case cfNone: break;
  }
  if (!w) return;
  w->setFocus();
  // The cast gives null for the combo boxes, which have no text to select here.
  if (auto* e = qobject_cast<QLineEdit*>(w); e && selectText) e->selectAll();
}

// Checks what the fields show, not what the set stores, so the calibration in question must be on
// screen first. On failure it shows a warning, moves the focus to the field at fault and returns
// false.
bool TCalibrationDlg::ValidateFields() {
  UpdateActions();
  TFieldCheckResult r;
  if (FCalibrationCategory == 0) {
    r = CheckDivTimeFields({ComboText(FTaxonA), ComboText(FTaxonB), ToStdString(FCalibrationName->text()),
                            ToStdString(FMrcaName->text()), ToStdString(FMinTime->text()), ToStdString(FMaxTime->text())});
    // The boxes are often locked, so they are opened when the check asks for it; otherwise the
    // user could not correct a taxon.
    if (r.EnableTaxonBoxes) {
      FTaxonA->setEnabled(true);
      FTaxonB->setEnabled(true);
    }
  } else if (FCalibrationCategory == 1) {
    r = CheckSampleTimeFields({ComboText(FSampleTaxon), ToStdString(FSampleName->text()), ToStdString(FSampleTime->text())},
                              CurrentCalendarYear());
    if (r.EnableTaxonBoxes) FSampleTaxon->setEnabled(true);
  } else {
    throw EOrvaError("Invalid calibrations type expected - this is a bug");
  }
  if (r.Passed) return true;
  MessageDlg(r.Message, mtWarning, {mbOK});
  FocusField(r.Focus, r.SelectText);
  return false;
}

// Shows the ticked calibrations one after another and checks each through the fields. It stops at
// the first that fails and leaves it on screen, ready for correction. Unticked ones are skipped,
// so a set with none ticked passes.
bool TCalibrationDlg::ValidateAll() {
  // Covers the whole loop, so moving through the calibrations writes nothing back through the
  // handlers; the names are stored explicitly below.
  TUpdatingGuard guard(FUpdating);
  for (int i = 0; i < FCalibrations->GetCount(); ++i) {
    TCalibrationTime& c = *FCalibrations->GetCalibration(i);
    if (!c.IsSelected) continue;
    ShowCalibration(i);
    if (!ValidateFields()) return false;
    if (FCalibrationCategory == 0) {
      c.SetCalibrationName(ToStdString(FCalibrationName->text()));
      c.MrcaName = ToStdString(FMrcaName->text());
    } else {
      c.SetCalibrationName(ToStdString(FSampleName->text()));
      c.MrcaName.clear();
    }
  }
  return true;
}

// ---------------------------------------------------------------- finishing, quitting, closing

void TCalibrationDlg::SaveChangesActionExecute() {
  // Finalizes the calibrations still being edited and ends their editing, which locks their taxon
  // boxes. The lists are rebuilt afterwards because the finalizer may change names and validity.
  for (int i = 0; i < FCalibrations->GetCount(); ++i) {
    TCalibrationTime& c = *FCalibrations->GetCalibration(i);
    if (!c.IsEditing) continue;
    if (FFinalizeCalibration) FFinalizeCalibration(c);
    c.IsEditing = false;
  }
  RefreshLists();
}

// Finishes the editor: check the fields, finalize, make sure a valid calibration exists, validate
// the set, then hand it over. Each step that fails shows a message or leaves that to the
// validator, and the dialog stays usable.
void TCalibrationDlg::CreateTimeTreeActionExecute() {
  if (!IsShownForUser()) return;
  if (FCalibrations->GetCount() == 0) {
    ShowInfo("Please create at least one calibration constraint or close this window to abort the operation");
    return;
  }
  if (!ValidateAll()) return;
  try {
    // Every way out that does not finish, the catch included, must reset this flag; after success
    // it stays set.
    FFinishing = true;
    SaveChangesActionExecute();
    if (FCalibrations->GetNumValidCalibrations() == 0) {
      FFinishing = false;
      ShowInfo("Please provide at least one valid divergence time calibration");
      return;
    }
    std::string msg;
    // An installed validator replaces the set's own check and has to report its findings itself:
    // msg is filled only by Validate, which is why it is shown only without a validator.
    const bool valid = FValidateCalibrations ? FValidateCalibrations(*FCalibrations) : FCalibrations->Validate(msg);
    if (!valid) {
      FFinishing = false;
      RefreshLists();  // calibrations the validator disabled turn grey
      if (!FValidateCalibrations) ShowError(msg);
      return;
    }
    // Dropped before the handover, so closing the window afterwards does not also report an
    // abandoned edit.
    FOnCloseEditor = nullptr;
    if (FTimeTreeWizard) {
      // The wizard receives only valid calibrations, so the rest must be removed before the set is
      // passed on.
      FCalibrations->RemoveInvalid();
      FTimeTreeWizard->SetCalibrations(*FCalibrations);
      FTimeTreeWizard->CalibrationsFinished();
    } else {
      if (FTreeBox) FTreeBox->ClearCalibrations();
      if (FOnCreateTimetree) FOnCreateTimetree(*FCalibrations);
    }
  } catch (const std::exception& e) {
    FFinishing = false;
    ShowError(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TCalibrationDlg::CloseActionExecute() {
  // Quitting discards the calibrations without asking.
  if (FCalibrations->GetCount() > 0) {
    // The lists go with the set, so no item is left that names a freed calibration.
    ClearCalibrations();
    TUpdatingGuard guard(FUpdating);
    FCalibrationsList->clear();
    FSampleTimesList->clear();
  }
  // With a wizard it is told of the quit and does the rest; otherwise the markers are taken off
  // the tree and the close callback runs.
  if (FTimeTreeWizard) {
    FTimeTreeWizard->CalibrationsQuit();
  } else {
    if (FTreeBox) FTreeBox->ClearCalibrations();
    if (FOnCloseEditor) FOnCloseEditor();
  }
  UpdateActions();
}

// Reports the closing of the window. In mode 0 the wizard hears of it, with a flag that is false
// while the explorer itself is closing. In other modes the callback runs, unless finishing has
// cleared it.
void TCalibrationDlg::FormClose() {
  if (FDialogMode == 0) {
    if (FTimeTreeWizard) FTimeTreeWizard->CalibrationEditorClosed(!FExplorerClosing);
  } else if (FOnCloseEditor) {
    if (FTreeBox) FTreeBox->ClearCalibrations();
    FOnCloseEditor();
  }
}

void TCalibrationDlg::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TCalibrationDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateActions();
  for (QToolButton* b : findChildren<QToolButton*>()) {
    if (b->objectName() == "SampleTimesCalibrateNodeBtn" || b->objectName() == "SampleTimesNewCalibrationBtn")
      b->setText(QString());
  }
  if (FTreeBox) FTreeBox->Redraw();
}

void TCalibrationDlg::changeEvent(QEvent* event) {
  // Menus left open are closed when the window becomes active again. FMenuBar is tested because
  // FormCreate causes change events, for example by setting the font, before the menu bar exists.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FMenuBar) FMenuBar->CloseAllMenus();
  QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- import, export, delete

void TCalibrationDlg::LoadDataActionExecute() {
  if (!IsShownForUser()) return;
  TFileDialogRequest request;
  request.Filter = "Text Files|*.txt|All Files|*.*";
  std::string file;
  if (!PromptOpenFile(request, file)) return;
  // Painting is off while the rows are added; both ways out below must turn it on again or the
  // window would stay frozen.
  setUpdatesEnabled(false);
  try {
    // The file is read into a separate set, so an error while reading or resolving leaves the
    // calibrations in the editor untouched. It gets the same category, info and tree so that its
    // entries are understood in the same way.
    TCalibrations loaded;
    loaded.SetCalibrationCategory(static_cast<TCalibrationCategory>(FCalibrationCategory));
    loaded.SetInfo(FInfoView.get());
    if (FCalibrations->GetTreeList()) loaded.SetTreeList(*FCalibrations->GetTreeList());
    if (!loaded.LoadFromFile(file)) throw EOrvaError("the file " + file + " does not exist");
    // A calibration that finds no node of the tree (a finalizer that fails, raises, or leaves no
    // node) stops the import before anything is added.
    for (int i = 0; i < loaded.GetCount(); ++i) {
      TCalibrationTime& c = *loaded.GetCalibration(i);
      bool resolved = false;
      try {
        // Three things must hold: a finalizer is installed, it succeeds, and it leaves a node
        // number of 0 or more. Without a finalizer a file with even one calibration is refused.
        resolved = FFinalizeCalibration && FFinalizeCalibration(c) && c.NodeID >= 0;
      } catch (const std::exception&) {
        resolved = false;
      }
      if (!resolved) throw EOrvaError("Unable to validate calibration. Incorrect taxon name?");
    }
    std::string msg;
    // A set that fails validation only brings a warning, and the import goes on; rows that are not
    // valid appear in grey.
    if (!loaded.Validate(msg)) MessageDlg(CalibrationImportWarning(msg), mtWarning, {mbOK});
    // Must be read before the loop below adds to the set.
    const bool wasEmpty = FCalibrations->GetCount() == 0;
    for (int i = 0; i < loaded.GetCount(); ++i) {
      // A copy is needed because loaded owns its calibrations and frees them at the end. The
      // copies are appended to those already in the editor, without a test for duplicates.
      auto copy = std::make_unique<TCalibrationTime>();
      copy->Assign(*loaded.GetCalibration(i));
      // Remains good after the move, since the object changes owner but not its address.
      const TCalibrationTime& ref = *copy;
      FCalibrations->Add(std::move(copy));
      AddListItem(CurrentList(), ref);
    }
    RefreshCalibratedNodes();
    if (FTreeBox) {
      FTreeBox->SetCalibratedNodes(FCalibratedNodeIds);
      FTreeBox->SetShowCalibrationMarkers(true);
      FTreeBox->DrawCalibrationMarkers();
    }
    if (CurrentList()->count() > 0) {
      TUpdatingGuard guard(FUpdating);
      CurrentList()->setCurrentRow(0);
    }
    if (wasEmpty && FCalibrations->GetCount() > 0) ShowCalibration(0);
    UpdateActions();
  } catch (const std::exception& e) {
    setUpdatesEnabled(true);
    ShowError(std::string("An error occurred while parsing calibration data: ") + e.what());
    return;
  }
  setUpdatesEnabled(true);
}

void TCalibrationDlg::ExportLines(bool selectedOnly, bool validate) {
  try {
    // The first check covers the calibration on screen even if it is unticked; the second goes
    // through the ticked ones. Both show their own messages.
    if (validate && (!ValidateFields() || !ValidateAll())) return;
    std::vector<std::string> lines;
    if (selectedOnly)
      FCalibrations->ExportSelectedToStrings(lines);
    else
      FCalibrations->ExportToStrings(lines);
    // The result opens as text in an editor window; nothing is written to disk here.
    ResultWindows().ShowStringsInEditor(lines, "Calibrations Export", false);
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error occurred when saving calibration data to a file: ") + e.what());
  }
}

void TCalibrationDlg::ExportCalibrationDataActionExecute() {
  if (!IsShownForUser()) return;
  ExportLines(false, true);
}

// Validation works through visible fields and focus, so it is left out when the dialog is hidden.
void TCalibrationDlg::ExportSelectedCalibrations() { ExportLines(true, IsShownForUser()); }

void TCalibrationDlg::RemoveCalibrationActionExecute() {
  if (FCalibrations->GetCount() == 0 || !IsShownForUser()) return;
  const int i = CurrentList()->currentRow();
  if (i < 0 || i >= FCalibrations->GetCount()) return;
  if (MessageDlg("Are you sure you want to delete the selected calibration?", mtConfirmation, {mbOK, mbCancel}) !=
      mrOk)
    return;
  {
    // Between the two deletions the list is one row ahead of the set. Deleting row 1 of 3 makes
    // the former row 2 the new row 1 while index 1 of the set is still the old calibration, and
    // without the guard a row change would show the wrong one.
    TUpdatingGuard guard(FUpdating);
    // takeItem hands the item to the caller, who has to delete it.
    delete CurrentList()->takeItem(i);
    FCalibrations->Delete(i);
  }
  if (FCalibrations->GetCount() > 0)
    ShowCalibration(0);
  else
    ClearEdits();
  RefreshCalibratedNodes();
  if (FTreeBox) {
    FTreeBox->SetCalibratedNodes(FCalibratedNodeIds);
    FTreeBox->Redraw();
  }
  UpdateActions();
  // With nothing left to edit, the boxes are emptied and locked until a new calibration is added.
  if (FCalibrations->GetCount() == 0) DisableTaxonBoxes();
}

// ---------------------------------------------------------------- help, layout

void TCalibrationDlg::HelpActionExecute() {
  try {
    if (FShowHelp) FShowHelp(std::to_string(kHelpContext));
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! Failed to initialize the help browser: ") + e.what());
  }
}

// Reads the state from the toggle's caption, which offers to hide the help while it is visible.
bool TCalibrationDlg::HelpShown(int category) const {
  return (category == 0 ? FHelpToggle1 : FHelpToggle2)->text() == "hide help";
}

void TCalibrationDlg::ToggleHelp(int category) {
  QPushButton* toggle = category == 0 ? FHelpToggle1 : FHelpToggle2;
  const bool hide = toggle->text() == "hide help";
  for (QWidget* w : FHelpWidgets[category]) w->setVisible(!hide);
  toggle->setText(hide ? "show help" : "hide help");
}

// Takes the tree view on loan: its widget moves into the holder, but the view still belongs to its
// owner. Null ends the loan, after which the tree steps elsewhere are skipped.
void TCalibrationDlg::SetTreeBox(ICalibrationTreeView* treeBox) {
  if (FTreeBox && FTreeBox != treeBox && FTreeBox->Widget() && FTreeBox->Widget()->parentWidget() == FTreeHolder)
    FTreeHolder->layout()->removeWidget(FTreeBox->Widget());
  FTreeBox = treeBox;
  if (!treeBox || !treeBox->Widget()) return;
  QWidget* w = treeBox->Widget();
  w->setParent(FTreeHolder);
  FTreeHolder->layout()->addWidget(w);
  // setParent hides a widget, so it has to be shown again.
  w->show();
}

// Takes in a status bar and a second widget to its right. If either is null, the pointers are
// stored but nothing is placed, and FormResize then does nothing.
void TCalibrationDlg::DockStatusBar(QWidget* statusBar, QWidget* companion) {
  FStatusBar = statusBar;
  FStatusCompanion = companion;
  if (!statusBar || !companion) return;
  statusBar->setParent(FBottomPanel);
  companion->setParent(FBottomPanel);
  // Leaves one pixel above and below the companion, which is placed at y = 1: a height of 24 gives
  // a panel of 26.
  FBottomPanel->setFixedHeight(companion->height() + 2);
  statusBar->move(0, 0);
  // With a panel 1000 wide and a companion 200 wide, the status bar gets 796, the companion starts
  // at 798, and 2 pixels stay free at the right.
  statusBar->resize(FBottomPanel->width() - companion->width() - 4, FBottomPanel->height());
  companion->move(statusBar->width() + 2, 1);
  statusBar->show();
  companion->show();
}

void TCalibrationDlg::FormResize() {
  if (!FStatusBar || !FStatusCompanion) return;
  // Measured from the dialog's own width: 1000 with a companion of 200 gives a status bar of 794
  // and a companion from 796 to 996.
  FStatusBar->resize(width() - FStatusCompanion->width() - 6, FBottomPanel->height());
  FStatusCompanion->move(FStatusBar->x() + FStatusBar->width() + 2, 1);
}

void TCalibrationDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TCalibrationDlg::FitToTree(int width, int height) {
  const int w = FEditorPanel->width() + FToolBar3->sizeHint().width() + width;
  // The window does not go below 810 pixels in height. With 56 pixels of bars, a tree of 600 would
  // need 656 and gets 810, while a tree of 900 gets 956.
  const int h = std::max(810, height + FToolBar4->sizeHint().height() + FBottomPanel->height());
  resize(w, h);
}

void TCalibrationDlg::AutoSizeActionExecute() {
  if (!FTreeBox) return;
  TCalibrationTreeFit fit;
  // The tree view fills in its own figures first; the sizes of the holder and the scroll bar are
  // added here because only the dialog knows them.
  FTreeBox->GetFitMetrics(fit);
  fit.PanelWidth = FTreeHolder->width();
  fit.PanelClientHeight = FTreeHolder->height();
  fit.ScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const TCalibrationTreeFitResult r = FitCalibrationTree(fit);
  // The calculation may decide against a change, and then the tree keeps its size.
  if (!r.Apply) return;
  FTreeBox->ApplyFit(r.PixelsPerOTU, r.TreeWidth);
}

void TCalibrationDlg::TreeBoxMouseDown(Qt::MouseButton button, int x, int y) {
  // Other buttons open no menu here.
  if (button != Qt::RightButton) return;
  const QPoint local(FTreePanel->x() + FToolBar3->width() + x, FTreePanel->y() + FToolBar4->height() + y);
  FTreePopupMenu->popup(mapToGlobal(local));
}

}  // namespace orva
