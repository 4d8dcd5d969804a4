/*
 * Shows the groups, the ungrouped taxa and the outgroup held by a TTaxaGpsModel, and turns user
 * actions into calls on it. The model owns the state and the widgets only mirror it: a command
 * first copies the widget selections into the model, then changes the model, then redraws the tree
 * and lists from it. Run wraps these three steps, and drops on the tree follow the same order by
 * hand. Showing the dialog brings the model up to date with the taxa, and closing it stores the
 * taxon order unless a name is still being edited.
 */
#include "ui/explorers/TTaxaGpsDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"
#include "data/MOtuInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/TTaxaGpsTreeModel.h"

namespace orva {

// ---- the tree view ----

QRect TGroupTreeView::IconRect(const QModelIndex& index) const {
  // Builds the same style option the view would paint the row with and asks the style where the
  // icon goes, so that hit tests agree with what is on screen.
  QStyleOptionViewItem o;
  initViewItemOption(&o);
  o.rect = visualRect(index);
  // Without the decoration flag the style reserves no room for an icon and the rectangle would be
  // of no use.
  o.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  // Has to match the icon size the dialog sets on the tree.
  o.decorationSize = QSize(32, 16);
  o.text = index.data().toString();
  o.icon = QIcon(index.data(Qt::DecorationRole).value<QPixmap>());
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &o, this);
}

// Tells whether a point on a row misses both icon and name. With the icon ending at x = 60 and a
// name 80 pixels wide the text ends at 60 + 6 + 80 = 146, so x = 150 is outside; the indentation
// left of the row counts as outside too.
bool TGroupTreeView::OutsideText(const QModelIndex& index, const QPoint& pos) const {
  const QRect r = visualRect(index);
  const QRect icon = IconRect(index);
  const int textRight = icon.right() + 6 + fontMetrics().horizontalAdvance(index.data().toString());
  return pos.x() < r.left() || pos.x() > textRight;
}

void TGroupTreeView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The base class goes first so that the pressed row is already current when OnPress runs, since
  // its handler reads the current row back as the selection.
  QTreeView::mousePressEvent(event);
  if (index.isValid() && OnPress) OnPress(index, IconRect(index).contains(event->position().toPoint()));
}

// Passing false only asks whether the drag would be taken; nothing is changed.
void TGroupTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (OnDrag && OnDrag(event, false)) event->acceptProposedAction();
  else event->ignore();
}

// Asked again on every move, because the answer depends on the node under the pointer.
void TGroupTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (OnDrag && OnDrag(event, false)) event->acceptProposedAction();
  else event->ignore();
}

// Passing true carries the drop out. The base class is not called, so Qt does not move any rows
// itself; the model makes the change and the view is redrawn from it.
void TGroupTreeView::dropEvent(QDropEvent* event) {
  if (OnDrag && OnDrag(event, true)) event->acceptProposedAction();
  else event->ignore();
}

// ---- the dialog ----

namespace {

// The two pictures differ only in background colour. The object name is the text without blanks
// and ampersands plus "Btn", so "New Group" gives "NewGroupBtn".
TPictureButton* PictureButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new TPictureButton(TPictureButton::MakePicture(text, QColor(0xE8, 0xEC, 0xF2), QSize(104, 30)),
                               TPictureButton::MakePicture(text, QColor(0xC6, 0xD8, 0xF0), QSize(104, 30)), parent);
  b->setToolTip(hint);
  b->setObjectName(text.simplified().remove(' ').remove('&') + "Btn");
  return b;
}

// The icon is set on the action, and the button takes icon, tooltip and enabled state from there
// as its default action.
QToolButton* ToolButton(QAction* a, const char* icon, QWidget* parent) {
  a->setIcon(QIcon(QStringLiteral(":/explorers/breeze/%1.svg").arg(QLatin1String(icon))));
  auto* b = new QToolButton(parent);
  b->setDefaultAction(a);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// Kept in a replaceable function object, so that the file question can be answered without the
// system dialog. An empty result means that nothing was chosen.
std::function<QString(QWidget*, const QString&)> TTaxaGpsDlg::ChooseGroupFile = [](QWidget* parent, const QString& dir) {
  return QFileDialog::getOpenFileName(parent, "Import Groups", dir, "Text File & Group File (*.txt *.grp)");
};

// Builds the widgets and wires them up, but fills in no taxa; that is left to Initialize,
// FillGroupTree and showEvent.
TTaxaGpsDlg::TTaxaGpsDlg(QWidget* parent, std::function<TAllOtuInfo*()> taxa)
    : QDialog(parent), FModel(std::make_unique<TTaxaGpsModel>(std::move(taxa))) {
  setObjectName("TaxaGpsDlg");
  setWindowTitle(ToQString(GetShortProgramName() + ": Select/Edit Taxa/Groups"));
  setFont(QFont("Open Sans", 9));
  // Each action is added to the dialog itself, because a shortcut of this context works only while
  // the focus is in a widget holding the action or in one of its children.
  auto action = [this](const char* name, const QString& text, const QKeySequence& key, const QString& hint) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setToolTip(hint);
    addAction(a);
    return a;
  };
  MoveLeftAction = action("MoveLeftAction", "", QKeySequence("Ctrl+Left"), "Move the selected taxon/taxa to the selected group");
  MoveRightAction = action("MoveRightAction", "", QKeySequence("Ctrl+Right"), "Remove the selected taxon/taxa from the selected group");
  AddGroupAction = action("AddGroupAction", "&New Group", QKeySequence("Ctrl+N"), "Create a new group");
  DeleteGroupAction = action("DeleteGroupAction", "&Delete Group", QKeySequence(Qt::Key_Delete), "Delete the currently selected group");
  UngroupAction = action("UngroupAction", "&Ungroup", QKeySequence("Shift+Del"), "Remove all taxa from the selected group");
  ImportGroupsAction = action("ImportGroupsAction", "&Import Groups", QKeySequence("Ctrl+O"), "Import groups from a text file");
  ExportGroupsAction = action("ExportGroupsAction", "&Export Groups", QKeySequence("Ctrl+Alt+S"), "");
  EditNameAction = action("EditNameAction", "", QKeySequence("Ctrl+E"), "Edit the name of the currently selected taxon");
  CloseFormAction = action("CloseFormAction", "&Save", QKeySequence(), "Save changes and close this dialog");
  HelpAction = action("HelpAction", "&Help", QKeySequence(Qt::Key_F1), "Show the help documentation");
  // The two outgroup actions are made without the helper, as they have neither text nor shortcut.
  AddTaxaToOutgroupBtn = new QAction(this);
  AddTaxaToOutgroupBtn->setObjectName("AddTaxaToOutgroupBtn");
  AddTaxaToOutgroupBtn->setToolTip("Move the selected taxon/taxa to the selected group");
  RemoveTaxaFromOutgroupBtn = new QAction(this);
  RemoveTaxaFromOutgroupBtn->setObjectName("RemoveTaxaFromOutgroupBtn");
  RemoveTaxaFromOutgroupBtn->setToolTip("Remove the selected taxon/taxa from the selected group");

  PageControl = new QTabWidget(this);
  // ---- groups page ----
  TaxaGroupsTab = new QWidget;
  auto* splitter = new QSplitter(Qt::Horizontal, TaxaGroupsTab);
  auto* left = new QWidget;
  auto* leftBox = new QVBoxLayout(left);
  leftBox->setContentsMargins(0, 0, 0, 0);
  leftBox->addWidget(new QLabel("TAXA/GROUPS"));
  GroupTreeView = new TGroupTreeView;
  GroupTreeView->setObjectName("GroupTreeView");
  TreeModel = new TTaxaGpsTreeModel(*FModel, this);
  GroupTreeView->setModel(TreeModel);
  GroupTreeView->setHeaderHidden(true);
  GroupTreeView->setIconSize(QSize(32, 16));
  GroupTreeView->setDragEnabled(true);
  GroupTreeView->setAcceptDrops(true);
  GroupTreeView->setDropIndicatorShown(true);
  GroupTreeView->setDragDropMode(QAbstractItemView::DragDrop);
  // Clicks never open the name editor, which leaves them to OnPress; editing starts from the
  // platform's edit key or from EditSelectedName.
  GroupTreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  leftBox->addWidget(GroupTreeView, 1);
  NoOfGpTaxaPanel = new QLabel(" ");
  NoOfGpTaxaPanel->setObjectName("NoOfGpTaxaPanel");
  NoOfGpTaxaPanel->setFrameShape(QFrame::StyledPanel);
  leftBox->addWidget(NoOfGpTaxaPanel);
  auto* tools = new QVBoxLayout;
  tools->addWidget(ToolButton(MoveLeftAction, "go-previous", left));
  tools->addWidget(ToolButton(MoveRightAction, "go-next", left));
  tools->addWidget(ToolButton(AddGroupAction, "list-add", left));
  tools->addWidget(ToolButton(DeleteGroupAction, "edit-delete", left));
  tools->addWidget(ToolButton(EditNameAction, "edit-rename", left));
  tools->addStretch(1);
  auto* leftRow = new QWidget;
  auto* leftRowBox = new QHBoxLayout(leftRow);
  leftRowBox->setContentsMargins(0, 0, 0, 0);
  leftRowBox->addWidget(left, 1);
  leftRowBox->addLayout(tools);
  splitter->addWidget(leftRow);
  auto* right = new QWidget;
  auto* rightBox = new QVBoxLayout(right);
  rightBox->setContentsMargins(0, 0, 0, 0);
  rightBox->addWidget(new QLabel("UNGROUPED TAXA"));
  TaxaList = new QListWidget;
  TaxaList->setObjectName("TaxaList");
  // Several taxa can be moved by one command, so the model keeps a list of selected rows here but
  // a single row for each outgroup list.
  TaxaList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TaxaList->setDragEnabled(true);
  // This list is only a source of drags and takes no drops.
  TaxaList->setDragDropMode(QAbstractItemView::DragOnly);
  rightBox->addWidget(TaxaList, 1);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  auto* groupsBox = new QVBoxLayout(TaxaGroupsTab);
  groupsBox->addWidget(splitter, 1);
  auto* buttons = new QHBoxLayout;
  NewGroupBtn = PictureButton("New Group", AddGroupAction->toolTip(), TaxaGroupsTab);
  DeleteGroupBtn = PictureButton("Delete Group", DeleteGroupAction->toolTip(), TaxaGroupsTab);
  UngroupBtn = PictureButton("Ungroup", UngroupAction->toolTip(), TaxaGroupsTab);
  ImportGroupsBtn = PictureButton("Import Groups", ImportGroupsAction->toolTip(), TaxaGroupsTab);
  // The hint is spelled out because the export action has an empty tooltip.
  ExportGroupsBtn = PictureButton("Export Groups", "Export groups to a text file", TaxaGroupsTab);
  HelpBtn = PictureButton("Help", HelpAction->toolTip(), TaxaGroupsTab);
  SaveBtn = PictureButton("Save", CloseFormAction->toolTip(), TaxaGroupsTab);
  for (TPictureButton* b : {NewGroupBtn, DeleteGroupBtn, UngroupBtn, ImportGroupsBtn, ExportGroupsBtn, HelpBtn, SaveBtn})
    buttons->addWidget(b);
  buttons->addStretch(1);
  groupsBox->addLayout(buttons);
  PageControl->addTab(TaxaGroupsTab, "&Edit/Select Taxa and Groups");

  // ---- outgroup page ----
  OutgroupTaxaSheet = new QWidget;
  auto* outSplitter = new QSplitter(Qt::Horizontal, OutgroupTaxaSheet);
  auto* inBox = new QWidget;
  auto* inLayout = new QVBoxLayout(inBox);
  inLayout->setContentsMargins(0, 0, 0, 0);
  inLayout->addWidget(new QLabel("TAXA IN OUTGROUP"));
  TaxaInOutgroupLb = new QListWidget;
  TaxaInOutgroupLb->setObjectName("TaxaInOutgroupLb");
  inLayout->addWidget(TaxaInOutgroupLb, 1);
  auto* moveBox = new QVBoxLayout;
  moveBox->addStretch(1);
  moveBox->addWidget(ToolButton(AddTaxaToOutgroupBtn, "go-previous", inBox));
  moveBox->addWidget(ToolButton(RemoveTaxaFromOutgroupBtn, "go-next", inBox));
  moveBox->addStretch(1);
  auto* inRow = new QWidget;
  auto* inRowBox = new QHBoxLayout(inRow);
  inRowBox->setContentsMargins(0, 0, 0, 0);
  inRowBox->addWidget(inBox, 1);
  inRowBox->addLayout(moveBox);
  outSplitter->addWidget(inRow);
  auto* availBox = new QWidget;
  auto* availLayout = new QVBoxLayout(availBox);
  availLayout->setContentsMargins(0, 0, 0, 0);
  availLayout->addWidget(new QLabel("UNGROUPED TAXA"));
  AvailableOutgroupTaxaLb = new QListWidget;
  AvailableOutgroupTaxaLb->setObjectName("AvailableOutgroupTaxaLb");
  availLayout->addWidget(AvailableOutgroupTaxaLb, 1);
  outSplitter->addWidget(availBox);
  auto* outBox = new QVBoxLayout(OutgroupTaxaSheet);
  outBox->addWidget(outSplitter, 1);
  auto* outButtons = new QHBoxLayout;
  OutgroupSaveBtn = PictureButton("Save", CloseFormAction->toolTip(), OutgroupTaxaSheet);
  // Both pages have a Save and a Help button, and names made from the text would occur twice in
  // the dialog.
  OutgroupSaveBtn->setObjectName("OutgroupSaveBtn");
  OutgroupHelpBtn = PictureButton("Help", HelpAction->toolTip(), OutgroupTaxaSheet);
  OutgroupHelpBtn->setObjectName("OutgroupHelpBtn");
  outButtons->addWidget(OutgroupSaveBtn);
  outButtons->addWidget(OutgroupHelpBtn);
  outButtons->addStretch(1);
  outBox->addLayout(outButtons);
  PageControl->addTab(OutgroupTaxaSheet, "&Select Outgroup Taxa");

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(6, 6, 6, 0);
  box->addWidget(PageControl, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  box->addWidget(StatusBar1);
  resize(640, 480);

  // ---- handlers ----
  connect(MoveLeftAction, &QAction::triggered, this, [this] { Run([this] { FModel->MoveLeft(); }); });
  connect(MoveRightAction, &QAction::triggered, this, [this] { Run([this] { FModel->MoveRight(); }); });
  // The name editor opens only after Run has pushed the model to the view, since it needs a row
  // for the node to be edited. The root is expanded so that this row can be seen.
  connect(AddGroupAction, &QAction::triggered, this, [this] {
    Run([this] { FModel->AddGroup(); });
    GroupTreeView->expand(TreeModel->IndexOf(&FModel->Root()));
    EditSelectedName();
  });
  connect(DeleteGroupAction, &QAction::triggered, this, [this] { Run([this] { FModel->DeleteGroup(); }); });
  connect(UngroupAction, &QAction::triggered, this, [this] { Run([this] { FModel->Ungroup(); }); });
  connect(ImportGroupsAction, &QAction::triggered, this, [this] { ImportGroups(); });
  connect(ExportGroupsAction, &QAction::triggered, this, [this] { ExportGroups(); });
  connect(EditNameAction, &QAction::triggered, this, [this] {
    // Only the selection is pulled, as the model has no change to show yet. The new name reaches
    // the lists later through dataChanged.
    PullSelection();
    EditSelectedName();
  });
  connect(CloseFormAction, &QAction::triggered, this, [this] { CloseForm(); });
  connect(HelpAction, &QAction::triggered, this, [this] { ShowHelp(); });
  connect(AddTaxaToOutgroupBtn, &QAction::triggered, this, [this] { Run([this] { FModel->AddToOutgroup(); }); });
  connect(RemoveTaxaFromOutgroupBtn, &QAction::triggered, this, [this] { Run([this] { FModel->RemoveFromOutgroup(); }); });
  // A double click has already made its row current, so the action finds it when Run pulls the
  // selection.
  connect(AvailableOutgroupTaxaLb, &QListWidget::itemDoubleClicked, this, [this] { AddTaxaToOutgroupBtn->trigger(); });
  connect(TaxaInOutgroupLb, &QListWidget::itemDoubleClicked, this, [this] { RemoveTaxaFromOutgroupBtn->trigger(); });
  const std::pair<TPictureButton*, QAction*> clicks[] = {
      {NewGroupBtn, AddGroupAction}, {DeleteGroupBtn, DeleteGroupAction}, {UngroupBtn, UngroupAction},
      {ImportGroupsBtn, ImportGroupsAction}, {ExportGroupsBtn, ExportGroupsAction}, {HelpBtn, HelpAction},
      {SaveBtn, CloseFormAction}, {OutgroupSaveBtn, CloseFormAction}, {OutgroupHelpBtn, HelpAction}};
  // Buttons trigger the actions instead of calling methods, so a button, its shortcut and its tool
  // button all take one path.
  for (const auto& [button, a] : clicks) connect(button, &TPictureButton::clicked, a, &QAction::trigger);
  // Has to come after setModel, which gives the view a new selection model. It keeps the model's
  // selection and the count panel right when the user moves through the tree by keyboard.
  connect(GroupTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    FModel->Selected = TreeModel->NodeAt(i);
    NoOfGpTaxaPanel->setText(ToQString(FModel->NoOfGpTaxaText()));
  });
  // An edit finished: the lists follow the new names.
  connect(TreeModel, &QAbstractItemModel::dataChanged, this, [this] {
    // Changes signalled while PushAll runs are skipped, because PushAll refills the lists itself
    // at its end.
    if (!FInSync) RefillLists();
  });
  GroupTreeView->OnPress = [this](const QModelIndex& index, bool onIcon) {
    // The node is looked up before Run and captured as a pointer, because an index may no longer
    // be valid once the tree is rebuilt.
    TGpNode* node = TreeModel->NodeAt(index);
    Run([this, node, onIcon] { FModel->ClickNode(node, onIcon); });
  };
  // Serves both the question and the drop itself, and returns whether the drag is taken. Taxa from
  // the ungrouped list are handled first; whatever remains has to be a node of this tree.
  GroupTreeView->OnDrag = [this](QDropEvent* e, bool drop) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex at = GroupTreeView->indexAt(pos);
    TGpNode* target = TreeModel->NodeAt(at);
    if (e->source() == TaxaList || e->mimeData()->hasFormat(kUngroupedTaxaMime)) {
      if (!FModel->AcceptsTaxaListDrop(target)) return false;
      if (drop) {
        // DropTaxaListItems gets only the target, so the selected rows must be in the model before
        // it is called.
        PullSelection();
        FModel->DropTaxaListItems(target);
        PushAll();
      }
      return true;
    }
    // Only nodes of this tree are taken from the drag's data, whoever sent it.
    TGpNode* dragged = TTaxaGpsTreeModel::DraggedNode(e->mimeData());
    const std::vector<TGpNode*> nodes = FModel->AllNodes();
    // The order of the tests matters: the dragged pointer is only compared until it is found among
    // the current nodes, and CanDragNode sees it only after that. A null or outdated pointer is
    // refused without being read.
    if (std::find(nodes.begin(), nodes.end(), dragged) == nodes.end() || !FModel->CanDragNode(dragged) ||
        target == nullptr)
      return false;
    if (drop) {
      // True for a drop on a group's row beside its icon and name. It has to be worked out before
      // PushAll, which may rebuild the rows that the index and position refer to.
      const bool beforeGroup = target->Kind == gnGroup && GroupTreeView->OutsideText(at, pos);
      // Both states are put back after the drop, because scrolling to the selected node in PushAll
      // opens its parents and could leave a closed group open.
      const bool draggedExpanded = GroupTreeView->isExpanded(TreeModel->IndexOf(dragged));
      const bool targetExpanded = GroupTreeView->isExpanded(TreeModel->IndexOf(target));
      PullSelection();
      FModel->DropNode(dragged, target, beforeGroup);
      PushAll();
      GroupTreeView->setExpanded(TreeModel->IndexOf(dragged), draggedExpanded);
      GroupTreeView->setExpanded(TreeModel->IndexOf(target), targetExpanded);
    }
    return true;
  };
}

// Defined here, where the model's type is complete, as deleting it through a unique_ptr requires.
TTaxaGpsDlg::~TTaxaGpsDlg() = default;

void TTaxaGpsDlg::Initialize() {
  FModel->Initialize();
  PushAll();
  // PushAll opens the root only when the tree was rebuilt, so it is opened here for the other
  // case.
  GroupTreeView->expand(TreeModel->IndexOf(&FModel->Root()));
}

void TTaxaGpsDlg::FillGroupTree(bool onlyUsed) {
  FModel->FillGroupTree(onlyUsed);
  PushAll();
  GroupTreeView->expand(TreeModel->IndexOf(&FModel->Root()));
}

// Switches the model and the visible tab but refills no list; showEvent does that, and it picks
// its tab from the model's mode.
void TTaxaGpsDlg::ShowOutgroupPage() {
  FModel->ShowOutgroupPage();
  PageControl->setCurrentWidget(OutgroupTaxaSheet);
}

void TTaxaGpsDlg::ShowGroupsPage() {
  FModel->ShowGroupsPage();
  PageControl->setCurrentWidget(TaxaGroupsTab);
}

// Copies the widget selections into the model as row numbers. They fit the model's vectors because
// RefillLists adds one row per entry in the same order. With rows 1 and 4 selected,
// TaxaListSelection becomes {1, 4}, always ascending.
void TTaxaGpsDlg::PullSelection() {
  FModel->Selected = TreeModel->NodeAt(GroupTreeView->currentIndex());
  FModel->TaxaListSelection.clear();
  for (int i = 0; i < TaxaList->count(); ++i)
    if (TaxaList->item(i)->isSelected()) FModel->TaxaListSelection.push_back(i);
  FModel->InOutgroupSelection = TaxaInOutgroupLb->currentRow();
  // A row can stay current after it has been deselected, so it counts only while it is also
  // selected; otherwise -1 stands for no choice.
  if (TaxaInOutgroupLb->currentItem() != nullptr && !TaxaInOutgroupLb->currentItem()->isSelected())
    FModel->InOutgroupSelection = -1;
  FModel->AvailableSelection = AvailableOutgroupTaxaLb->currentRow();
  if (AvailableOutgroupTaxaLb->currentItem() != nullptr && !AvailableOutgroupTaxaLb->currentItem()->isSelected())
    FModel->AvailableSelection = -1;
}

// Rebuilds the three lists from the model and then restores the selections. Row numbers that no
// longer exist are dropped: of {2, 5} in a list of four only row 2 is selected again.
void TTaxaGpsDlg::RefillLists() {
  TaxaList->clear();
  for (const TGpNode* n : FModel->TaxaList) TaxaList->addItem(ToQString(n->Text));
  for (int i : FModel->TaxaListSelection)
    if (i >= 0 && i < TaxaList->count()) {
      TaxaList->item(i)->setSelected(true);
      // The explicit Select flag adds to the selection; the plain call would clear the rows
      // selected by earlier rounds of the loop.
      TaxaList->setCurrentRow(i, QItemSelectionModel::Select);
    }
  auto fill = [](QListWidget* list, const std::vector<TOtuInfo*>& taxa, int selected) {
    list->clear();
    for (const TOtuInfo* o : taxa) list->addItem(ToQString(o->Name));
    if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
  };
  fill(TaxaInOutgroupLb, FModel->TaxaInOutgroup, FModel->InOutgroupSelection);
  fill(AvailableOutgroupTaxaLb, FModel->AvailableOutgroupTaxa, FModel->AvailableSelection);
}

// Redraws everything from the model. FInSync is set throughout, so that signals from the tree
// model do not refill the lists halfway.
void TTaxaGpsDlg::PushAll() {
  FInSync = true;
  // A rebuilt view keeps the groups that were open.
  std::unordered_set<const TGpNode*> expanded;
  // Has to be read before Sync, while the view still knows which rows are open. Nodes are
  // remembered by pointer because indexes do not outlast a rebuild, and only nodes still in the
  // model are visited, so none that the command removed gets into the set.
  for (const TGpNode* n : FModel->AllNodes())
    if (n->Kind != gnTaxon && GroupTreeView->isExpanded(TreeModel->IndexOf(n))) expanded.insert(n);
  if (TreeModel->Sync()) {
    for (const TGpNode* n : expanded) GroupTreeView->expand(TreeModel->IndexOf(n));
    GroupTreeView->expand(TreeModel->IndexOf(&FModel->Root()));
  }
  if (FModel->Selected != nullptr) {
    // The index is looked up only now, after Sync, so that it belongs to the rows the view
    // currently has.
    const QModelIndex i = TreeModel->IndexOf(FModel->Selected);
    GroupTreeView->setCurrentIndex(i);
    GroupTreeView->scrollTo(i);
  } else {
    GroupTreeView->selectionModel()->clearSelection();
  }
  NoOfGpTaxaPanel->setText(ToQString(FModel->NoOfGpTaxaText()));
  RefillLists();
  FInSync = false;
}

// The path for every command that changes the model. Pulling comes first because the commands take
// no arguments for the selection and read it from the model; pushing comes last so that the
// widgets show the result along with whatever selection the command left.
void TTaxaGpsDlg::Run(const std::function<void()>& command) {
  PullSelection();
  command();
  PushAll();
}

// Opens the name editor on the model's selected node, if that node may be renamed. The model is
// told before the view opens its editor, and the current row is set first so that the tree and the
// model agree on the node. Callers must have brought Selected up to date.
void TTaxaGpsDlg::EditSelectedName() {
  TGpNode* n = FModel->Selected;
  if (!FModel->CanRename(n)) return;
  FModel->BeginEdit(n);
  const QModelIndex i = TreeModel->IndexOf(n);
  GroupTreeView->setCurrentIndex(i);
  GroupTreeView->edit(i);
}

void TTaxaGpsDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The taxa may have changed while the dialog was hidden, so the tree and the outgroup lists are
  // refreshed in the model before PushAll draws them.
  FModel->SyncTreeWithTaxa();
  FModel->RefreshOutgroupLists();
  PushAll();
  PageControl->setCurrentWidget(FModel->IsOutgroupMode ? OutgroupTaxaSheet : TaxaGroupsTab);
  if (FModel->IsOutgroupMode && AvailableOutgroupTaxaLb->count() > 0) {
    // The first available taxon is preselected and gets the focus, so the add action has something
    // to work on straight away.
    AvailableOutgroupTaxaLb->setCurrentRow(0);
    AvailableOutgroupTaxaLb->setFocus();
  }
}

// Returns false only while a name is being edited. An error in storing the order is reported, but
// does not keep the dialog open.
bool TTaxaGpsDlg::BeforeClose() {
  if (IsEditing()) return false;
  try {
    FModel->StoreTaxonOrder();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, {mbOK});
  }
  return true;
}

void TTaxaGpsDlg::CloseForm() {
  // Tested here as well as in BeforeClose, so that the outgroup is not saved while an edit is
  // still open.
  if (IsEditing()) return;
  FModel->SaveOutgroup();
  if (!BeforeClose()) return;
  done(QDialog::Accepted);
}

// Qt comes here for Escape and for the window's close button, so these also store the taxon order,
// and they too are refused during an edit.
void TTaxaGpsDlg::reject() {
  if (!BeforeClose()) return;
  // In outgroup mode every way out is OK: the caller reads the flags.
  if (FModel->SaveOutgroupOnClose) done(QDialog::Accepted);
  else QDialog::reject();
}

// The file is read in full before Run starts, so a file that cannot be read leaves the groups, the
// view and the remembered folder as they were.
void TTaxaGpsDlg::ImportGroupsFromFile(const QString& fileName) {
  std::vector<std::string> lines;
  try {
    lines = ReadGroupFileLines(ToStdString(fileName));
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, {mbOK});
    return;
  }
  FImportFolder = QFileInfo(fileName).absolutePath();
  Run([this, &lines] {
    // Messages from the import go to the status bar while the model works through the lines.
    FModel->ImportGroupLines(lines, [this](const std::string& s) { StatusBar1->showMessage(ToQString(s)); });
  });
}

void TTaxaGpsDlg::ImportGroups() {
  // The question starts in the folder of the last file read, or in the home folder before the
  // first import.
  const QString file = ChooseGroupFile(this, FImportFolder.isEmpty() ? QDir::homePath() : FImportFolder);
  if (file.isEmpty()) return;
  ImportGroupsFromFile(file);
}

// Does not go through Run, as exporting changes nothing in the model. The lines are shown in an
// editor window rather than written to a file here.
void TTaxaGpsDlg::ExportGroups() {
  const std::vector<std::string> lines = FModel->ExportGroupLines();
  if (lines.empty()) {
    MessageDlg(TTaxaGpsModel::kNoGroupsToExport, mtInformation, {mbOK});
    return;
  }
  ResultWindows().ShowStringsInEditor(lines, "group names.grp", true);
}

void TTaxaGpsDlg::ShowHelp() {
  // Caught here because Qt does not support exceptions leaving a slot; the user gets a message and
  // the dialog stays usable.
  try {
    BrowserWindows().ShowHelpContext(kHelpContext);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

}  // namespace orva
