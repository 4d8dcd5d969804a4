/*
 * Runs a dialog in which a Newick tree is loaded, generated at random or edited, and its labels
 * are paired with the names in the active data. A new tree is parsed, handed by ShowTree to both
 * the edit box and Matcher, matched, marked and then fitted to the window. A pairing is held
 * twice, per data name in Matcher.ActiveNames and per taxon in the edit box, so changes go through
 * Matcher with FHost as its view of the box. The name list is a display rebuilt from Matcher after
 * each change, and edits store a snapshot first so that the history can bring the earlier state
 * back.
 */
#include "ui/treeexplorer/MTreeInputForm.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "tree/MRandomTopology.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/treedraw/TFindDlg.h"
#include "ui/treedraw/TTreeEditBox.h"

namespace orva {

namespace {
QString Q(const std::string& s) { return ToQString(s); }
std::string S(const QString& s) { return ToStdString(s); }
}  // namespace

// The edit box's taxon names and mapped names as the matching core sees them (OTU i is the
// box's taxon i+1).
class TEditBoxNames final : public ITreeNameHost {
 public:
  explicit TEditBoxNames(TTreeEditBox& box) : FBox(box) {}
  int NoOfOTUs() const override { return FBox.NoOfOTUs(); }
  // The name list is zero-based while the box's own calls count taxa from 1, so OTU 0 reads slot 0
  // here but is passed as taxon 1 in the calls below.
  std::string OTUName(int otu) const override { return FBox.TaxonNames()[static_cast<std::size_t>(otu)]; }
  std::string MappedName(int otu) const override { return FBox.GetMappedName(otu + 1); }
  void SetMappedName(int otu, const std::string& name, bool silent) override { FBox.SetMappedName(otu + 1, name, silent); }
  bool RemoveOTU(int otu) override {
    // The last two taxa are kept and the refusal is reported through the result, so a caller that
    // prunes must look at the result rather than count its calls.
    if (FBox.NoOfOTUs() <= 2) return false;
    FBox.RemoveOTU(otu + 1);
    return true;
  }

 private:
  TTreeEditBox& FBox;
};

namespace {
// Colours hold blue in the high byte and red in the low one, so this value is pure blue, not red.
constexpr TColor kSelectedHighlight = 0xFF0000;
constexpr TColor kDefaultHighlight = 0xFFFFFF;
constexpr TColor kUnmatchedHighlight = 0xF0CAA6;  // light blue (BGR)
constexpr int kMaxRandomTaxa = 16000;

// A backward search that starts at position 0 can match nowhere but at the start, which makes this
// a prefix test.
bool StartsWithUserAdded(const std::string& name) { return name.rfind(kUserAddedName, 0) == 0; }

void ShowInfo(const std::string& text, TMsgDlgType type = mtInformation) { MessageDlg(text, type, {mbOK}); }

std::string ReadWholeFile(const std::string& fileName) {
  // Binary mode keeps the line ends as they stand in the file. If the file cannot be opened the
  // result is an empty string, not an exception.
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tree-source name without the marks the window adds: " (edited)" and "::N".
std::string CleanTreeFileName(std::string name) {
  // The marks come off from the right: "a.nwk::2 (edited)" loses "(edited)" and the blank before
  // it, giving "a.nwk::2", and then everything from "::", giving "a.nwk". A name without marks
  // passes through unchanged.
  const std::size_t edited = name.find("(edited)");
  if (edited != std::string::npos) {
    name.erase(edited);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.pop_back();
  }
  const std::size_t colons = name.find("::");
  if (colons != std::string::npos) name.erase(colons);
  return name;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// construction and layout

TTreeInputForm::TTreeInputForm(QWidget* owner) : QDialog(owner), FWait(std::make_unique<TPleaseWait>(this)) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch();
  // The remainder keeps the millisecond count within the range of int, and setting the lowest bit
  // makes the seed odd, so it cannot be zero.
  FRandom.InitRandomSeed(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tick).count() % 2000000000) | 1);
  Tree = new TTreeEditBox(this);
  Tree->EditEnabled = true;
  Tree->ShowMappedTreeNames = false;
  Tree->SetHighlightColor(kUnmatchedHighlight);
  Tree->setAcceptDrops(true);
  Tree->installEventFilter(this);
  Tree->viewport()->installEventFilter(this);
  Tree->viewport()->setAcceptDrops(true);
  // With select false the call looks the name up and redraws, leaving LastSelectedName and the
  // highlight colours as they were.
  Tree->OnSearch = [this](TTreeCustomControl*) {
    if (Tree->HasNameFocus()) SelectTreeName(Tree->TaxonNames()[static_cast<std::size_t>(Tree->FocusedNameIndex() - 1)], false);
  };
  Tree->OnMouseUp = [this](TTreeCustomControl*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // The event filter below sees a mouse release before the viewport handles it and sets the flag
    // if the mouse had moved. Reading and clearing it in one step keeps an old drag from
    // suppressing a later click.
    const bool moved = std::exchange(FMovedSincePress, false);
    if (button == Qt::LeftButton && !FResizeMode && !moved) TreeClicked(QPoint(x, y));
  };
  // The adapter keeps a reference to the box, so the box has to exist first. On destruction the
  // members go before QDialog deletes its child widgets, so the reference does not outlive the
  // box.
  FHost = std::make_unique<TEditBoxNames>(*Tree);
  Matcher.OnWaitText = [this](const std::string& text) { SetWaitText(text); };
  // Held as a replaceable function. An empty result means that the user cancelled, and the callers
  // test for that before they touch a file.
  AskFileName = [this](bool open, const std::string& caption) {
    const QString dir = Q(GetInitialDir(""));
    const QString file =
        open ? QFileDialog::getOpenFileName(this, Q(caption), dir, "Newick Files (*.nwk *.newick *.tre *.tree);;All Files (*)")
             : QFileDialog::getSaveFileName(this, Q(caption), dir, "Newick Files (*.nwk *.newick *.tre *.tree);;All Files (*)");
    return S(file);
  };
  // The order matters: BuildLayout places the toolbar that BuildActions creates, and UpdateActions
  // reads the name list and the OK button that BuildLayout creates.
  BuildActions();
  BuildLayout();
  setAcceptDrops(true);
  UpdateActions();
  resize(900, 600);
}

TTreeInputForm::~TTreeInputForm() = default;

QString TTreeInputForm::ModeCaption() const {
  return Q(GetShortProgramName() + (TopologyOnly ? ": Tree Topology Editor" : ": Tree Input Dialog"));
}

void TTreeInputForm::BuildActions() {
  ToolBar = new QToolBar(this);
  ToolBar->setOrientation(Qt::Vertical);
  auto make = [this](const char* caption, const char* hint, QKeySequence key = {}) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setShortcut(key);
    a->setToolTip(QString::fromUtf8(hint));
    a->setStatusTip(QString::fromUtf8(hint));
    return a;
  };
  ActionUpload = make("&Open...", "Open a tree file", QKeySequence("Ctrl+O"));
  ActionRecent = make("&Recent Trees", "");
  ActionNewTree = make("&New", "Generate a new tree", QKeySequence("Ctrl+N"));
  ActionSave = make("&Save...", "Save the current tree to disk", QKeySequence("Ctrl+S"));
  ActionFont = make("&Font...", "Edit the tree font");
  ActionFind = make("&Find", "", QKeySequence("Ctrl+F"));
  ActionCopy = make("&Copy", "Copy the tree image to the clip board", QKeySequence("Ctrl+C"));
  ActionUndo = make("&Undo", "Undo the last completed action", QKeySequence("Ctrl+Z"));
  ActionAddOTU = make("&Add OTU", "Insert the selected taxon into the selected subtree.");
  ActionRemoveOTU = make("Remove OTU", "Remove the selected taxon");
  ActionRoot = make("&Root", "Move the selected subtree to the root");
  ActionFlip = make("&Flip", "Flip the selected subtree");
  ActionAutosize = make("&Autosize", "Autosize the tree");
  ActionResize = make("&Manual Resize", "Manually resize the tree");
  ActionToggleHistory = make("&History", "Toggle the history log");
  ActionResize->setCheckable(true);

  connect(ActionUpload, &QAction::triggered, this, [this] {
    const std::string file = AskFileName(true, "Open a tree file");
    if (!file.empty()) OpenTreeFile(file);
  });
  connect(ActionNewTree, &QAction::triggered, this, [this] { GenerateRandomTree(0); });
  connect(ActionSave, &QAction::triggered, this, [this] { SaveTree(); });
  connect(ActionFont, &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, QFont(Q(Tree->OTU_Font().Name)), this);
    if (!ok) return;
    // Starts from a copy of the current font, so whatever the name and size do not cover keeps its
    // present value.
    TFont font = Tree->OTU_Font();
    font.Name = S(chosen.family());
    font.Size = chosen.pointSize();
    Tree->SetOTU_Font(font);
    RefreshTree();
  });
  connect(ActionFind, &QAction::triggered, this, [this] {
    // Created on the first search and then kept, with this dialog as its parent. The tree is
    // handed over again before each run.
    if (!FFindDlg) FFindDlg = new TFindDlg(this);
    FFindDlg->SetTree(Tree);
    FFindDlg->exec();
  });
  connect(ActionCopy, &QAction::triggered, this, [this] { Tree->CopyToClipboard(); });
  connect(ActionUndo, &QAction::triggered, this, [this] { UndoClick(); });
  connect(ActionAddOTU, &QAction::triggered, this, [this] { AddOTUClick(); });
  connect(ActionRemoveOTU, &QAction::triggered, this, [this] { RemoveOTUClick(); });
  connect(ActionRoot, &QAction::triggered, this, [this] { RootClick(); });
  connect(ActionFlip, &QAction::triggered, this, [this] { FlipClick(); });
  connect(ActionAutosize, &QAction::triggered, this, [this] { AutosizeTree(); });
  connect(ActionResize, &QAction::triggered, this, [this] { FResizeMode ? LeaveResizeMode() : EnterResizeMode(); });
  connect(ActionToggleHistory, &QAction::triggered, this,
          [this] { HistoryPanel->setVisible(!HistoryPanel->isVisible()); });

  ToolBar->addAction(ActionUpload);
  ToolBar->addAction(ActionRecent);
  for (QAction* a : {ActionNewTree, ActionSave, ActionFont, ActionFind, ActionCopy, ActionUndo, ActionAddOTU, ActionRoot,
                     ActionFlip, ActionAutosize, ActionResize})
    ToolBar->addAction(a);
  ToolBar->addSeparator();
  ToolBar->addAction(ActionToggleHistory);
  AdvancedMapBtn = new QToolButton(ToolBar);
  AdvancedMapBtn->setText("AdvancedMap");
  AdvancedMapBtn->setCheckable(true);
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
  // through the widget itself, so showEvent needs this action later.
  FAdvancedMapAction = ToolBar->addWidget(AdvancedMapBtn);
  addAction(ActionRemoveOTU);
}

void TTreeInputForm::BuildLayout() {
  auto* root = new QVBoxLayout(this);
  auto* body = new QSplitter(Qt::Horizontal, this);
  FBody = body;
  LeftPanel = new QWidget(body);
  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(new QLabel("Match Active Data and Tree Labels", LeftPanel));
  auto* leftSplit = new QSplitter(Qt::Vertical, LeftPanel);
  auto* listHolder = new QWidget(leftSplit);
  auto* listLayout = new QVBoxLayout(listHolder);
  listLayout->setContentsMargins(0, 0, 0, 0);
  NameList = new QTreeWidget(listHolder);
  NameList->setColumnCount(3);
  NameList->setHeaderLabels({"Active Data Names", "Map to User Tree Name", "Groups"});
  NameList->setColumnWidth(0, 150);
  NameList->setColumnWidth(1, 150);
  NameList->setRootIsDecorated(false);
  NameList->setSelectionMode(QAbstractItemView::SingleSelection);
  NameList->setSelectionBehavior(QAbstractItemView::SelectRows);
  NameList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NameList->setDragEnabled(true);
  NameList->setDragDropMode(QAbstractItemView::DragOnly);
  NameList->viewport()->installEventFilter(this);
  NameList->installEventFilter(this);
  connect(NameList, &QTreeWidget::itemSelectionChanged, this, [this] { NameListSelected(); });
  connect(NameList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    // Clicks in the first column are left to selecting and dragging the data name, while the
    // mapping columns to its right open the chooser.
    if (column >= 1) ShowTreeNameChooser(NameList->indexOfTopLevelItem(item));
  });
  listLayout->addWidget(NameList);
  Chooser = new QListWidget(listHolder);
  Chooser->hide();
  // As a child of the viewport the chooser floats over the rows and is placed in viewport
  // coordinates, the same ones visualItemRect gives. It stays out of sight until
  // ShowTreeNameChooser shows it.
  Chooser->setParent(NameList->viewport());
  connect(Chooser, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Qt sends itemChanged for changes made by code as well as for clicks. The flag keeps filling
    // the chooser, or putting a tick back, from being taken for a choice by the user.
    if (!FUpdating) ChooserEntryChanged(Chooser->row(item), item->checkState());
  });
  HistoryPanel = new QWidget(leftSplit);
  auto* historyLayout = new QVBoxLayout(HistoryPanel);
  historyLayout->setContentsMargins(0, 0, 0, 0);
  historyLayout->addWidget(new QLabel("Edit History", HistoryPanel));
  HistoryList = new QListWidget(HistoryPanel);
  connect(HistoryList, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { RestoreHistoryEntry(HistoryList->row(item)); });
  historyLayout->addWidget(HistoryList);
  HistoryPanel->hide();
  left->addWidget(leftSplit);

  auto* right = new QWidget(body);
  auto* rightLayout = new QHBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(ToolBar);
  rightLayout->addWidget(Tree, 1);
  body->addWidget(LeftPanel);
  body->addWidget(right);
  // The tree side has the stretch, so widening the window gives the room to the tree and not to
  // the name list.
  body->setStretchFactor(1, 1);
  root->addWidget(body, 1);

  auto* bottom = new QHBoxLayout();
  ShowOnlyUnmappedCheck = new QCheckBox("Show Only Unmapped Taxa", this);
  HideMappedCheck = new QCheckBox("Hide Mapped Tree Names", this);
  // This has to agree with ShowMappedTreeNames, which the constructor set to false. The handler
  // below listens to clicked, which setChecked does not emit, so changing the start state here
  // alone would not reach the tree.
  HideMappedCheck->setChecked(true);
  connect(ShowOnlyUnmappedCheck, &QCheckBox::clicked, this, [this] { UpdateNameList(); });
  connect(HideMappedCheck, &QCheckBox::clicked, this, [this] {
    Tree->ShowMappedTreeNames = !HideMappedCheck->isChecked();
    RefreshTree();
  });
  auto picture = [this](const char* text, const QColor& plate, int width) {
    return new TPictureButton(TPictureButton::MakePicture(text, plate, QSize(width, 30)),
                              TPictureButton::MakePicture(text, plate.lighter(125), QSize(width, 30)), this);
  };
  HelpBtn = picture("Help", QColor(0x5a, 0x7d, 0xa8), 90);
  CancelBtn = picture("Cancel", QColor(0x9a, 0x5a, 0x5a), 115);
  OkBtn = picture("OK", QColor(0x4f, 0x8a, 0x4f), 115);
  connect(HelpBtn, &TPictureButton::clicked, this, [] { BrowserWindows().ShowHelpContext(kTreeInputHelpContext); });
  connect(CancelBtn, &TPictureButton::clicked, this, [this] { reject(); });
  connect(OkBtn, &TPictureButton::clicked, this, [this] { OkClick(); });
  bottom->addWidget(ShowOnlyUnmappedCheck);
  bottom->addWidget(HideMappedCheck);
  bottom->addStretch(1);
  bottom->addWidget(HelpBtn);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OkBtn);
  root->addLayout(bottom);
}

void TTreeInputForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event again whenever the window is hidden and shown once more, so the flag
  // limits loading the file and asking the start question to the first one.
  if (FShown) return;
  FShown = true;
  if (!FFileToOpen.empty())
    OpenTreeFile(FFileToOpen);
  else
    StartQuestion();
  HighlightUnmappedTaxa();
  if (TopologyOnly) {
    LeftPanel->hide();
    ShowOnlyUnmappedCheck->hide();
    HideMappedCheck->hide();
    OkBtn->hide();
    CancelBtn->hide();
    Tree->EditNameEnabled = true;
    FBody->setSizes({0, width()});
  }
  setWindowTitle(ModeCaption());
  ActionToggleHistory->setVisible(IsDeveloper.load());
  FAdvancedMapAction->setVisible(IsDeveloper.load());
  UpdateActions();
  // The tree is fitted again once the layout has given the box its size.
  QTimer::singleShot(0, this, [this] { AutosizeTree(); });
  // A Cancel in the start question closes the window once it is up.
  if (FCancelled) QTimer::singleShot(0, this, [this] { reject(); });
}

void TTreeInputForm::StartQuestion() {
  TButtonQuestion q;
  q.Caption = "Tree Construction";
  q.Text = "How would you like to edit a tree:";
  q.Buttons = {{"From a File", 1000}, {"From Scratch", 1001}, {"Random Tree From Active Data", 1002}, {"Cancel", 1003}};
  q.CancelCode = q.DefaultCode = 1003;
  switch (AskButtonQuestion(q)) {
    case 1000: ActionUpload->trigger(); break;
    case 1001: NewTreeFromScratch(); break;
    case 1002: GenerateRandomTree(0); break;
    // The dialog is still inside its show event here, so the choice is just noted. showEvent then
    // queues a reject that runs once the event loop is back.
    default: FCancelled = true; break;
  }
}

void TTreeInputForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (Tree->NoOfOTUs() > 0) Tree->ScrollTo(0, 0);
}

void TTreeInputForm::SetWaitText(const std::string& text) { FWait->SetMessageText(text); }

void TTreeInputForm::RefreshTree() {
  if (Tree->NoOfOTUs() > 0) Tree->RefreshTree();
}

// ---------------------------------------------------------------------------------------------
// names and matching

void TTreeInputForm::SetActiveDataNames(const TStringList& names) {
  // The matcher takes the names in data order and is the master copy. The rows made below are a
  // view of it and start with no tree name, and entries hidden for the former names are dropped.
  Matcher.SetActiveDataNames(names);
  HiddenRows.Clear();
  NameList->clear();
  for (const std::string& name : names) {
    auto* item = new QTreeWidgetItem(NameList, QStringList{Q(name), "", ""});
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  }
}

QTreeWidgetItem* TTreeInputForm::RowOf(const std::string& dataName) const {
  const QString caption = Q(dataName);
  // Searches the visible rows alone and returns the first match. A name that the unmapped filter
  // has moved to HiddenRows gives nullptr, so callers have to allow for that.
  for (int i = 0; i < NameList->topLevelItemCount(); ++i)
    if (NameList->topLevelItem(i)->text(0) == caption) return NameList->topLevelItem(i);
  return nullptr;
}

void TTreeInputForm::ShowTree(const TTreeData& tree, const TStringList& names, bool fixedRoot) {
  // The last argument supplies one empty mapped name per taxon, so a new tree starts without
  // pairings. Box and matcher must be given the same names, since later lookups go from one to the
  // other by name.
  Tree->SetTreeData(tree, names, fixedRoot, TStringList(names.size()));
  Matcher.SetTreeNames(names);
}

void TTreeInputForm::MatchTreeToActiveDataNames() {
  if (TopologyOnly) return;
  // Guessing near matches needs both the developer setting and the pressed button, so a button
  // left down has no effect for other users.
  Matcher.GuessClosestNames = IsDeveloper.load() && AdvancedMapBtn->isChecked();
  FWait->Show();
  try {
    Matcher.MatchTreeToActiveDataNames(*FHost);
  } catch (...) {
    // The wait window must not stay up after a failure, and some names may be paired by then, so
    // the rows are rebuilt before the error goes on to the caller.
    FWait->Hide();
    UpdateNameList();
    throw;
  }
  FWait->Hide();
  UpdateNameList();
}

void TTreeInputForm::BuildTreeToActiveNameMap() { Matcher.BuildTreeToActiveNameMap(*FHost); }

// Pruning works through FHost, which refuses to go below two taxa even if those are unmapped, so
// its result is handed to a check instead of being taken as success.
void TTreeInputForm::RemoveUnmappedTaxa() { TTreeNameMatcher::CheckAllTaxaMapped(Matcher.RemoveUnmappedTaxa(*FHost)); }

std::string TTreeInputForm::GetMappedNewickTree() {
  // The order is essential: the map is refreshed, taxa without a data name are pruned, and then
  // the text is written, or it would carry taxa unknown to the data. The pruning changes the tree
  // in the box itself, not a copy.
  BuildTreeToActiveNameMap();
  RemoveUnmappedTaxa();
  std::string text;
  Tree->SaveMappedToNewickFile(text);
  return text;
}

void TTreeInputForm::GetMappedTreeData(TTreeData& tree) {
  RemoveUnmappedTaxa();
  Tree->GetTreeData(tree);
}

// Pairs the two names in the matcher and the box, then recolours the tree and rebuilds the rows.
// The rebuild deletes the row items, so a caller must copy what it needs from an item beforehand
// and not use the item afterwards.
void TTreeInputForm::MapActiveNameToTreeTaxon(const std::string& dataName, const std::string& treeName) {
  Chooser->hide();
  Matcher.MapActiveNameToTreeTaxon(*FHost, dataName, treeName);
  HighlightUnmappedTaxa();
  UpdateNameList();
}

void TTreeInputForm::UnmapTreeTaxon(const std::string& treeName) {
  Matcher.UnmapTreeTaxon(*FHost, treeName);
  const int hidden = HiddenRows.IndexOfValue(treeName);
  if (hidden >= 0) HiddenRows.SetValueAt(hidden, "");
  RefreshTree();
  UpdateNameList();
}

void TTreeInputForm::ClearTreeAndMappings() {
  Tree->ClearTree();
  Matcher.ClearMappings();
  Matcher.TreeNames.Clear();
  HiddenRows.Clear();
  // A name kept from the old tree could also occur in the next one, and ClearLastSelection would
  // then recolour a taxon that was not selected.
  LastSelectedName.clear();
  UpdateNameList();
}

void TTreeInputForm::MarkUnmappedTaxa() {
  // A taxon is marked when its mapped name equals kUnmappedName. An empty mapped name does not
  // count, so a tree that was not matched, as in topology mode, shows no marks.
  for (int i = 1; i <= Tree->NoOfOTUs(); ++i) Tree->SetHighlightFlag(i, Tree->GetMappedName(i) == kUnmappedName);
}

void TTreeInputForm::HighlightUnmappedTaxa() {
  MarkUnmappedTaxa();
  RefreshTree();
}

void TTreeInputForm::ApplyUnmappedFilter() {
  // Clearing the list changes its selection, and without the flag NameListSelected would react in
  // the middle of the rebuild and drop the highlight in the tree.
  FUpdating = true;
  NameList->clear();
  HiddenRows.Clear();
  for (int i = 0; i < Matcher.ActiveNames.Count(); ++i) {
    const std::string& data = Matcher.ActiveNames.Name(i);
    const std::string& tree = Matcher.ActiveNames.Value(i);
    // With the filter on and the data names A paired with x and B unpaired, A goes to HiddenRows
    // and B becomes row 0. A row index is therefore not an index into ActiveNames, and the total
    // is the rows plus HiddenRows.
    if (ShowOnlyUnmappedCheck->isChecked() && !tree.empty()) {
      HiddenRows.Add(data, tree);
      continue;
    }
    auto* item = new QTreeWidgetItem(NameList, QStringList{Q(data), Q(tree), ""});
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  }
  FUpdating = false;
}

void TTreeInputForm::UpdateNameList() {
  // The rows are rebuilt from the data names in their order, so the restored rows come back
  // sorted as the data lists them.
  SetWaitText("Updating Displayed taxa list");
  ApplyUnmappedFilter();
  SetWaitText("Redrawing taxa list");
  NameList->viewport()->update();
}

bool TTreeInputForm::ClearLastSelection() {
  if (LastSelectedName.empty()) return false;
  const int otu = FHost->FindOTUIndex(LastSelectedName);
  // The lookup gives a negative index if the taxon has left the tree since it was selected. The
  // remembered name is forgotten in that case too, and the unmapped marks are worked out again
  // because the selection colour had covered them.
  if (otu >= 0) Tree->SetOTUHighlight(otu + 1, true, kDefaultHighlight);
  LastSelectedName.clear();
  HighlightUnmappedTaxa();
  return true;
}

bool TTreeInputForm::SelectTreeName(const std::string& name, bool select) {
  const int otu = FHost->FindOTUIndex(name);
  if (otu < 0) return false;
  if (select) {
    // LastSelectedName is the sole record of which name has the selection colour, so the old one
    // is reset before it is overwritten. Choosing the same name again skips this.
    if (LastSelectedName != name) ClearLastSelection();
    Tree->SetOTUHighlight(otu + 1, true, kSelectedHighlight);
    LastSelectedName = name;
    Tree->FocusOnName(otu + 1);
  }
  RefreshTree();
  return true;
}

void TTreeInputForm::NameListSelected() {
  if (FUpdating) return;
  const QList<QTreeWidgetItem*> selected = NameList->selectedItems();
  const std::string tree = selected.isEmpty() ? std::string() : S(selected.front()->text(1));
  // An unpaired row, an empty selection and a tree name that is not in the tree all end the same
  // way, with the former highlight removed.
  if (tree.empty() || !SelectTreeName(tree, true)) ClearLastSelection();
}

void TTreeInputForm::TreeClicked(QPoint client) {
  Chooser->hide();
  if (!Tree->FocusOnPoint(client) || !Tree->HasNameFocus()) return;
  const int otu = Tree->FocusedNameIndex();
  const std::string mapped = Tree->GetMappedName(otu);
  if (QTreeWidgetItem* row = RowOf(mapped)) {
    // Choosing the row from code would run NameListSelected, which sets focus and highlight by
    // itself. The flag leaves that to the lines below, which also serve a taxon that has no
    // visible row.
    FUpdating = true;
    NameList->setCurrentItem(row);
    FUpdating = false;
  }
  ClearLastSelection();
  Tree->SetOTUHighlight(otu, true, kSelectedHighlight);
  LastSelectedName = Tree->TaxonNames()[static_cast<std::size_t>(otu - 1)];
  RefreshTree();
}

// ---------------------------------------------------------------------------------------------
// dropping names and the chooser

void TTreeInputForm::DropDataName(const std::string& dataName) {
  // What has the focus decides the outcome: on a name the data name is paired with that taxon, on
  // a node or branch a new taxon is inserted there, and otherwise nothing happens.
  if (Tree->HasNameFocus()) {
    const std::string treeName = Tree->TaxonNames()[static_cast<std::size_t>(Tree->FocusedNameIndex() - 1)];
    if (StartsWithUserAdded(treeName)) {
      ShowInfo("Sorry, OTUs added by the user can not be remapped.", mtWarning);
      return;
    }
    MapActiveNameToTreeTaxon(dataName, treeName);
    TreeEdited = true;
    return;
  }
  if (!Tree->NodeFocused() && !Tree->BranchFocused()) return;
  // Adding a taxon for a data name that is already paired would leave two taxa claiming the same
  // data, so it is refused before the tree or the history changes.
  if (!Matcher.ActiveNames.Values(dataName).empty()) {
    ShowInfo("Sorry, you may not add this OTU since it already has an association.");
    return;
  }
  AddHistoryEntry(3);
  // The counter keeps these labels apart: at 3 the name ends in "-3", and it goes up after use.
  // The prefix is what StartsWithUserAdded looks for later, to keep such taxa out of remapping and
  // out of the chooser.
  const std::string added = std::string(kUserAddedName) + "-" + std::to_string(UserAddedCounter);
  Tree->AddOTU(Tree->FocusedIndex(), added);
  // The taxon has to be in the box and in the matcher's tree names before the pairing below, which
  // refers to it by name.
  Matcher.TreeNames.Add(added, "");
  MapActiveNameToTreeTaxon(dataName, added);
  ++UserAddedCounter;
  TreeEdited = true;
}

bool TTreeInputForm::DropDataNameAt(const std::string& dataName, QPoint client) {
  // FocusNearPoint moves the focus to whatever lies within 10 of the point, and DropDataName then
  // acts on that focus. A true result means that something was hit, even if the drop was then
  // refused with a message.
  if (TopologyOnly || !Tree->FocusNearPoint(client, 10)) return false;
  DropDataName(dataName);
  return true;
}

void TTreeInputForm::ShowTreeNameChooser(int row) {
  QTreeWidgetItem* item = NameList->topLevelItem(row);
  if (!item || TopologyOnly || Tree->NoOfOTUs() == 0) return;
  const std::string own = S(item->text(1));
  if (StartsWithUserAdded(own)) return;
  // This is a row of the visible list, which ChooserEntryChanged uses to find the data name again.
  FChooserRow = row;
  FUpdating = true;
  Chooser->clear();
  ChooserStates.clear();
  for (const std::string& name : Tree->TaxonNames()) {
    if (StartsWithUserAdded(name)) continue;
    auto* entry = new QListWidgetItem(Q(name), Chooser);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    const bool elsewhere = name != own && Matcher.ActiveNames.IndexOfValue(name) >= 0;
    // For a row paired with x, where another data name holds y and z is free, x is checked, y
    // partly checked and z unchecked.
    const Qt::CheckState state = name == own ? Qt::Checked : elsewhere ? Qt::PartiallyChecked : Qt::Unchecked;
    entry->setCheckState(state);
    // Qt reports a change after the item has its new state, so the old one is kept here. The list
    // runs parallel to the chooser's entries, not to the taxa, because user-added names are
    // skipped.
    ChooserStates.push_back(state);
  }
  FUpdating = false;
  const QRect r = NameList->visualItemRect(item);
  const int rowHeight = Chooser->sizeHintForRow(0) > 0 ? Chooser->sizeHintForRow(0) : 16;
  // Takes the height of the entries or the room below the row, whichever is less. Ten entries of
  // 16 need 164; with a view 300 high and the row at 200 there are 85 left, so 85 is used and the
  // chooser scrolls. Near the lower edge the height is held to at least one entry.
  const int height = std::min(rowHeight * Chooser->count() + 4, NameList->viewport()->height() - r.top() - 15);
  Chooser->setGeometry(NameList->columnViewportPosition(1), r.top() + 15, NameList->columnWidth(1), std::max(height, rowHeight));
  Chooser->show();
  Chooser->raise();
}

void TTreeInputForm::ChooserEntryChanged(int entry, int state) {
  QTreeWidgetItem* row = NameList->topLevelItem(FChooserRow);
  if (!row || entry < 0 || entry >= Chooser->count()) return;
  // Both names are copied now because the pairing below rebuilds the list and deletes the row
  // item.
  const std::string dataName = S(row->text(0));
  const std::string treeName = S(Chooser->item(entry)->text());
  // The chooser leaves out user-added names, so its entry number cannot serve as a taxon number
  // and the taxon is looked up by name.
  const int otu = FHost->FindOTUIndex(treeName);
  if (otu < 0) {
    ShowInfo("ORVA has encountered an error; TreeIndexOfChecked not defined:please send a bug report for this issue",
             mtError);
    Chooser->hide();
    return;
  }
  const int saved = ChooserStates[static_cast<std::size_t>(entry)];
  // A click moves a three-state box from unchecked to partly checked, then to checked, then back
  // to unchecked. So a free name arrives as partly checked and a name held elsewhere as checked,
  // and both mean pairing, while a checked one arrives as unchecked and is released.
  if (state == Qt::Checked || (state == Qt::PartiallyChecked && saved == Qt::Unchecked)) {
    const std::string holder = FHost->MappedName(otu);
    // An empty mapped name and kUnmappedName both count as free. The question is asked when a real
    // data name would lose its taxon.
    if (!holder.empty() && holder != kUnmappedName &&
        !AskYesNo("This tree name is already associated with another ORVA name, would you like to take ownership or "
                  "leave it as it is?",
                  "", mtWarning)) {
      // The refused tick is put back to its former state under the flag, since the change would
      // otherwise call this method again.
      FUpdating = true;
      Chooser->item(entry)->setCheckState(static_cast<Qt::CheckState>(saved));
      FUpdating = false;
      return;
    }
    MapActiveNameToTreeTaxon(dataName, treeName);
  } else {
    UnmapTreeTaxon(treeName);
  }
  Chooser->hide();
  TreeEdited = true;
}

// ---------------------------------------------------------------------------------------------
// history

void TTreeInputSession::FillFromForm(const TTreeInputForm& form) {
  if (!form.Tree || !form.NameList)
    throw EOrvaError(
        "Error: You can not fill a TreeInputSession from a form when one or more of the components are nil.");
  // "()" stands for a form without a tree. RestoreToForm takes text of two characters or fewer as
  // that case and does not try to parse it.
  Newick = "()";
  if (form.Tree->NoOfOTUs() > 0) form.Tree->SaveToNewickFile(Newick);
  Rows.Clear();
  for (int i = 0; i < form.Matcher.ActiveNames.Count(); ++i)
    Rows.Add(form.Matcher.ActiveNames.Name(i), form.Matcher.ActiveNames.Value(i));
}

void TTreeInputSession::RestoreToForm(TTreeInputForm& form) const {
  form.ClearTreeAndMappings();
  if (Newick.size() > 2) {
    form.Wait().SetMessageText("Loading tree from file.");
    form.LoadTreeFromNewickText(Newick);
    try {
      // A fresh match gives the reloaded taxa their mapped names before the saved pairings are
      // applied. Its error is shown and not passed on, so the saved rows are still restored after
      // a failed match.
      form.MatchTreeToActiveDataNames();
    } catch (const EOrvaError& e) {
      ShowErrorMessage(e);
    }
    form.Wait().SetMessageText("Resizing tree to fit window");
    form.AutosizeTree();
    // Each row takes the tree name it had, in the tree as in the list.
    form.Wait().SetMessageText("Mapping names");
    for (int i = 0; i < Rows.Count(); ++i) {
      const std::string now = form.Matcher.ActiveNames.Values(Rows.Name(i));
      if (now == Rows.Value(i)) continue;
      // The rows that differ from the fresh match are corrected. If A was unpaired but the match
      // found x, x is released; if A had x and the match found nothing, the two are paired.
      // Calling the matcher directly leaves the list to a single rebuild at the end.
      if (Rows.Value(i).empty())
        form.Matcher.UnmapTreeTaxon(form.NameHost(), now);
      else
        form.Matcher.MapActiveNameToTreeTaxon(form.NameHost(), Rows.Name(i), Rows.Value(i));
    }
    form.HighlightUnmappedTaxa();
  }
  form.UpdateNameList();
}

ITreeNameHost& TTreeInputForm::NameHost() { return *FHost; }

// Call this before the edit it describes, since the snapshot is the state that a double click on
// the entry restores. Without the developer setting nothing is recorded.
void TTreeInputForm::AddHistoryEntry(int kind) {
  if (!IsDeveloper.load()) return;
  // The callers pass the position as a plain number, 0 to 3, so the order of these texts must stay
  // in step with them.
  static const char* const texts[] = {"A root was placed", "A node was flipped", "A taxon was deleted", "A taxon was added"};
  auto session = std::make_unique<TTreeInputSession>();
  session->FillFromForm(*this);
  const QTime now = QTime::currentTime();
  // The parts of the time are not padded, so five minutes and three seconds past nine reads
  // "9:5:3".
  const std::string text = std::string(texts[kind]) + " at " + std::to_string(now.hour()) + ":" +
                           std::to_string(now.minute()) + ":" + std::to_string(now.second());
  // The snapshots and the visible entries are parallel lists, matched by position, so both must
  // grow and shrink together.
  History.push_back(std::move(session));
  HistoryList->addItem(Q(text));
}

void TTreeInputForm::RestoreHistoryEntry(int index) {
  if (index < 0 || index >= static_cast<int>(History.size())) return;
  // The snapshot is moved out first because the shortening below removes its own slot as well.
  // Restoring entry 2 of five keeps entries 0 and 1 and drops the rest, which describe edits made
  // after that state.
  const std::unique_ptr<TTreeInputSession> session = std::move(History[static_cast<std::size_t>(index)]);
  History.resize(static_cast<std::size_t>(index));
  while (HistoryList->count() > index) delete HistoryList->takeItem(index);
  session->RestoreToForm(*this);
}

// ---------------------------------------------------------------------------------------------
// loading and generating trees

void TTreeInputForm::LoadTreeFromFile(const std::string& fileName) {
  std::error_code ec;
  // The error code variant does not throw, so a missing path, a folder and an unreadable path all
  // end in the same EOrvaError.
  if (!std::filesystem::is_regular_file(fileName, ec)) throw EOrvaError(fileName + " does not exist.");
  SetWaitText("Reading Tree from file");
  const std::string text = ReadWholeFile(fileName);
  SetWaitText("Loading tree");
  LoadTreeFromNewickText(text);
  TreeFileName = fileName;
}

void TTreeInputForm::LoadTreeFromNewickText(const std::string& text) {
  TTreeList list;
  bool ok = false;
  std::string why;
  try {
    ok = list.ImportFromNewick(text, nullptr) && list.Count() > 0;
    why = list.ImportError();
  } catch (const EOrvaError& e) {
    why = e.Message();
  }
  // Bad text is reported here and leaves the box as it was, without an exception. Callers notice
  // it by the number of taxa, which is why they clear the old tree before loading.
  if (!ok) {
    std::string message = "There was an error reading in the newick tree.  Please inspect the input tree file.";
    if (!why.empty()) message += "\n" + why;
    ShowInfo(message, mtError);
    return;
  }
  UpdateNameList();
  TStringList names;
  for (int i = 0; i < list.NoOfOTUs(); ++i) names.push_back(list.OTUName(i));
  // If the text holds several trees, the first one is shown. A fresh load counts as unedited, so
  // the flag is reset after it.
  ShowTree(*list.Items(0), names, list.isRooted);
  TreeEdited = false;
}

void TTreeInputForm::OpenTreeFile(const std::string& fileName) {
  FWait->Show();
  try {
    ClearTreeAndMappings();
    // The box remains hidden until a tree with taxa has been loaded and fitted, so the steps in
    // between are not drawn.
    Tree->hide();
    LoadTreeFromFile(fileName);
    if (!TopologyOnly && Tree->NoOfOTUs() > 0) {
      MatchTreeToActiveDataNames();
      SetWaitText("Setting up highlighting for unmatched taxa.");
      MarkUnmappedTaxa();  // the fitting below redraws
    }
    SetWaitText("Resizing tree to fit window");
    if (Tree->NoOfOTUs() > 0) {
      AutosizeTree();
      Tree->show();
    }
  } catch (const EOrvaError& e) {
    // The wait window goes first so that it does not stand in front of the message.
    FWait->Hide();
    ShowErrorMessage(e);
  }
  FWait->Hide();
  UpdateActions();
}

void TTreeInputForm::GenerateRandomTree(int numTaxa) {
  FWait->Show();
  try {
    TreeEdited = false;
    TreeFileName = kRandomTreeSource;
    SetWaitText(TopologyOnly ? "Adding random names to taxa pool." : "Adding ORVA supplied names");
    TStringList names;
    const int active = Matcher.ActiveNames.Count();
    int n = numTaxa;
    // A count below 1 means that none was given: with active data one taxon is made per data name,
    // and in topology mode the user is asked instead.
    if (!TopologyOnly && numTaxa < 1) {
      n = active;
    } else if (numTaxa < 1) {
      // The wait window is taken down for the question, so cancelling can return directly.
      // Anything other than a number from 1 to 16000 brings the question back.
      FWait->Hide();
      for (;;) {
        std::string answer;
        if (!InputQuery("Number of taxa needed", "How many taxa would you like in this random tree? (max is 16000)", answer))
          return;
        int value = 0;
        if (TryStrToInt(answer, value) && value >= 1 && value <= kMaxRandomTaxa) {
          n = value;
          break;
        }
      }
      FWait->Show();
    }
    // The data names are used first and numbered names fill the rest: with 5 data names and 7 taxa
    // the last two are "Taxon 6" and "Taxon 7".
    for (int i = 0; i < n; ++i)
      names.push_back(i < active ? Matcher.ActiveNames.Name(i) : "Taxon " + std::to_string(i + 1));
    SetWaitText("Setting up empty tree");
    if (n < 2) {
      // The edit box refuses a tree of one taxon and stays empty.
      ClearTreeAndMappings();
      FWait->Hide();
      return;
    }
    SetWaitText("Generating Random Tree");
    // The new topology is made before the old tree is cleared, so an error while generating it
    // leaves the present tree and its pairings in place.
    const std::unique_ptr<TTreeData> tree = RandomTopology(n, FRandom);
    ClearTreeAndMappings();
    SetWaitText("Activating the random tree");
    ShowTree(*tree, names, false);
    if (!TopologyOnly) {
      SetWaitText("Mapping ORVA names to Tree names");
      MatchTreeToActiveDataNames();
    }
    TreeFileName = kRandomTreeSource;
    SetWaitText("Resizing Tree to fit window");
    MarkUnmappedTaxa();
    AutosizeTree();
    Tree->show();
  } catch (const EOrvaError& e) {
    FWait->Hide();
    ShowInfo("Oh no! An error has occurred: " + e.Message(), mtError);
  }
  FWait->Hide();
  UpdateActions();
}

void TTreeInputForm::AutosizeTree() {
  const int n = Tree->NoOfOTUs();
  if (n == 0) return;
  Tree->ScrollTo(0, 0);
  const int hBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize area = Tree->viewport()->size();
  const int blank = TTreeCustomControl::TextHeightIn(" ", Tree->OTU_Font());
  // At a height of 600, 20 taxa get (600 - 21) / 20 = 28 each. With 100 taxa the result is 5, so
  // the text height wins below, and the tree becomes taller than the view and has to be scrolled.
  const int fit = (area.height() - 21) / n;
  const int row = std::max(blank, fit >= 2 ? fit : 1);
  Tree->SetPixelsPerOTU(row);
  // The box draws the tree after its left margin, so the margin comes off too, or the longest
  // names end outside the view.
  Tree->SetTreeWidth(std::max(20, area.width() - hBar - Tree->GetNamesWidth() - 15 - Tree->GetLeftMargin()));
  Tree->AssignNodeAttributes();
  RefreshTree();
}

void TTreeInputForm::EnterResizeMode() {
  FResizeMode = true;
  ActionResize->setChecked(true);
  Tree->viewport()->setCursor(Qt::SizeFDiagCursor);
  // Editing is off while the mouse resizes the tree, so the drag does not change the topology.
  // LeaveResizeMode must undo all that is set here.
  Tree->EditEnabled = false;
}

void TTreeInputForm::LeaveResizeMode() {
  FResizeMode = false;
  // The mode also ends on a mouse release, where no click on the action clears its check mark.
  ActionResize->setChecked(false);
  Tree->viewport()->unsetCursor();
  Tree->EditEnabled = true;
  Tree->AssignNodeAttributes();
  RefreshTree();
}

// ---------------------------------------------------------------------------------------------
// edits, saving, OK

void TTreeInputForm::AddOTUClick() {
  AddHistoryEntry(3);
  const std::string name = "New Node " + std::to_string(NewNodeCounter);
  // Without a focus the new taxon is placed at index 1, the first taxon, which exists in any tree
  // that is not empty.
  Tree->AddOTU(Tree->FocusedIndex() > 0 ? Tree->FocusedIndex() : 1, name);
  Matcher.TreeNames.Add(name, "");
  if (!TopologyOnly) {
    const int otu = FHost->FindOTUIndex(name);
    // Marking the new taxon as unmapped gives it the highlight, and it is pruned with the other
    // unmapped taxa if nothing is paired with it before the dialog is accepted.
    if (otu >= 0) Tree->SetMappedName(otu + 1, kUnmappedName, true);
  }
  ++NewNodeCounter;
  TreeEdited = true;
  HighlightUnmappedTaxa();
  UpdateActions();
}

void TTreeInputForm::RemoveOTUClick() {
  if (!Tree->HasNameFocus() || Tree->NoOfOTUs() <= 2) return;
  AddHistoryEntry(2);
  const int otu = Tree->FocusedNameIndex();
  // The pairing is released by name, which needs the taxon to be in the tree still. Removing it
  // first would leave the data name tied to a label that is gone.
  UnmapTreeTaxon(Tree->TaxonNames()[static_cast<std::size_t>(otu - 1)]);
  Tree->RemoveOTU(otu);
  TreeEdited = true;
  HighlightUnmappedTaxa();
  UpdateActions();
}

void TTreeInputForm::RootClick() {
  if (!Tree->NodeFocused() && !Tree->BranchFocused()) return;
  AddHistoryEntry(0);
  Tree->MakeRootOnFocusedBranch();
  TreeEdited = true;
  RefreshTree();
}

void TTreeInputForm::FlipClick() {
  // Flipping works on a node, so a focused branch is first exchanged for the node of the same
  // index. The test that follows stops before a history entry is made if no node has the focus.
  if (Tree->BranchFocused()) Tree->FocusOnNode(Tree->FocusedIndex());
  if (!Tree->NodeFocused()) return;
  AddHistoryEntry(1);
  Tree->FlipCluster();
  TreeEdited = true;
  RefreshTree();
}

void TTreeInputForm::UndoClick() {
  Tree->Undo();
  RefreshTree();
  HighlightUnmappedTaxa();
  UpdateActions();
}

// Topology mode writes one file with the tree's own labels. Otherwise the first file has the
// mapped names and a second with the original labels is offered; cancelling that one leaves the
// first in place.
void TTreeInputForm::SaveTree() {
  if (Tree->NoOfOTUs() == 0) return;
  const std::string file = AskFileName(false, "Save the current tree to disk");
  if (file.empty()) return;
  auto write = [](const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text << "\n";
    // A file that cannot be opened leaves the stream in a failed state, so testing after the write
    // covers that case too.
    if (!out) throw EOrvaError("Could not write the tree to " + name + ".");
  };
  try {
    std::string text;
    if (TopologyOnly) {
      Tree->SaveToNewickFile(text);
      write(file, text);
      return;
    }
    Tree->SaveMappedToNewickFile(text);
    write(file, text);
    if (!AskYesNo("Would you like to save a copy of the tree with the original tree names also?")) return;
    const std::string second = AskFileName(false, "Save the current tree to disk");
    if (second.empty()) return;
    Tree->SaveToNewickFile(text);
    write(second, text);
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
  }
}

void TTreeInputForm::OkClick() {
  if (TopologyOnly) return;
  // Counts the data names without a taxon. One gives the singular question, more give the number,
  // and none accepts without asking.
  int missing = 0;
  for (int i = 0; i < Matcher.ActiveNames.Count(); ++i)
    if (Matcher.ActiveNames.Value(i).empty()) ++missing;
  if (missing > 0) {
    const std::string text =
        missing == 1 ? "1 name in the active data is not included in the tree. Continue without using sequence data for that name?"
                     : std::to_string(missing) +
                           " names in the active data are not included in the tree. Continue without using sequence data "
                           "for those names?";
    if (!AskYesNo(text)) return;
    // Collected once the user has agreed; answering No returns before this and leaves the dialog
    // open with its pairings.
    Matcher.CollectDroppedActiveNames();
  }
  TreeFileName = CleanTreeFileName(TreeFileName);
  accept();
}

void TTreeInputForm::OpenDroppedFiles(const QStringList& files) {
  if (files.size() > 1) {
    ShowInfo("You may only drag and drop 1 tree file at a time.");
    return;
  }
  if (files.size() == 1) OpenTreeFile(S(files.front()));
}

void TTreeInputForm::UpdateActions() {
  const bool hasTree = Tree->NoOfOTUs() > 0;
  ActionUndo->setEnabled(Tree->CanUndo());
  const bool nodeFocused = hasTree && (Tree->NodeFocused() || Tree->BranchFocused() || Tree->HasNameFocus());
  // With 10 data names and 8 taxa there is room for another, provided something in the tree has
  // the focus; with 10 taxa there is none. Hidden rows are added in, or the filter would make the
  // data look smaller than it is.
  ActionAddOTU->setEnabled(TopologyOnly || (NameList->topLevelItemCount() + HiddenRows.Count() > Tree->NoOfOTUs() && nodeFocused));
  ActionRemoveOTU->setEnabled(hasTree && Tree->HasNameFocus() && Tree->NoOfOTUs() > 2);
  ActionRoot->setEnabled(nodeFocused);
  // Taxa have the indexes 1 to n and inner nodes follow, so in a tree of 8 taxa index 9 is the
  // first that can be flipped.
  ActionFlip->setEnabled(hasTree && Tree->FocusedIndex() > Tree->NoOfOTUs());
  OkBtn->setEnabled(!ActionAddOTU->isEnabled());
}

// Sees the events of the tree box and the name list before they do. Returning true ends the
// handling of an event, while a block that merely notes something lets it go on to the widget, so
// the order of the blocks matters.
bool TTreeInputForm::eventFilter(QObject* watched, QEvent* event) {
  const bool onTree = watched == Tree || watched == Tree->viewport();
  if (onTree && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    // Drag enter and drag move events both derive from the drop event, so one cast serves for the
    // two.
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData()->hasFormat(kDataNameMimeType) && !TopologyOnly) {
      // The event may come from the box or its viewport, and the point is converted to viewport
      // coordinates for either.
      const QPoint p = Tree->viewport()->mapFrom(static_cast<QWidget*>(watched), drag->position().toPoint());
      // Hovering really moves the focus, which shows the user where the name would land. A point
      // with nothing near it refuses the drop.
      const bool target = Tree->FocusNearPoint(p, 10) && (Tree->NodeFocused() || Tree->BranchFocused() || Tree->HasNameFocus());
      if (target) drag->acceptProposedAction(); else drag->ignore();
      return true;
    }
  }
  if (onTree && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->mimeData()->hasFormat(kDataNameMimeType)) {
      const QPoint p = Tree->viewport()->mapFrom(static_cast<QWidget*>(watched), drop->position().toPoint());
      DropDataNameAt(drop->mimeData()->data(kDataNameMimeType).toStdString(), p);
      drop->acceptProposedAction();
      return true;
    }
  }
  if (watched == NameList->viewport() && event->type() == QEvent::MouseMove) {
    auto* move = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = NameList->currentItem();
    if ((move->buttons() & Qt::LeftButton) && item && !TopologyOnly) {
      auto* drag = new QDrag(NameList);
      auto* mime = new QMimeData;
      mime->setData(kDataNameMimeType, item->text(0).toUtf8());
      drag->setMimeData(mime);
      // The call returns after the drop was handled, which may have rebuilt the list, so the row
      // item must not be used after it.
      drag->exec(Qt::CopyAction);
      return true;
    }
  }
  if (watched == Tree->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    FPressPoint = press->position().toPoint();
    if (FResizeMode && press->button() == Qt::LeftButton) {
      FResizeStart = FPressPoint;
      // The sizes at the press are kept, and each move is worked out from them and the full
      // distance, so rounding does not build up during the drag.
      FResizePixelsPerOTU = Tree->PixelsPerOTU();
      FResizeTreeWidth = Tree->TreeWidth();
      FResizing = true;
      return true;
    }
  }
  if (watched == Tree->viewport() && event->type() == QEvent::MouseMove && FResizing) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    const int n = Tree->NoOfOTUs();
    // Four pixels of vertical movement change the row height by one: from 20, dragging 40 down
    // gives 30. From 8, dragging 40 up would give -2 and is held at 1. Width follows the mouse one
    // to one.
    Tree->SetPixelsPerOTU(std::max(1, FResizePixelsPerOTU - (FResizeStart.y() - p.y()) / 4));
    Tree->SetTreeWidth(std::max(20, FResizeTreeWidth + (p.x() - FResizeStart.x())));
    if (n > 0) RefreshTree();
    return true;
  }
  if (watched == Tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
    if (FResizing) {
      FResizing = false;
      // Resizing lasts for one drag. The release is consumed, so the box does not take it for a
      // click.
      LeaveResizeMode();
      return true;
    }
    // A click is a press and release at one point.
    auto* release = static_cast<QMouseEvent*>(event);
    if (release->position().toPoint() != FPressPoint) FMovedSincePress = true;
  }
  if (watched == Tree->viewport() && event->type() == QEvent::MouseButtonDblClick && !TopologyOnly &&
      Tree->HasNameFocus()) {
    // An unmapped taxon has no data name among the rows, so a double click on it opens nothing.
    const std::string mapped = Tree->GetMappedName(Tree->FocusedNameIndex());
    for (int i = 0; i < NameList->topLevelItemCount(); ++i)
      if (S(NameList->topLevelItem(i)->text(0)) == mapped) ShowTreeNameChooser(i);
  }
  if (onTree && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // One notch of a usual wheel is 120 and scrolls by 15, with the sign turned so that rolling up
    // moves up. Finer steps are cut to whole numbers: 60 gives 7.
    int dx = 0, dy = -(wheel->angleDelta().y() * 15) / 120;
    Tree->ScrollBy(dx, dy);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orva
