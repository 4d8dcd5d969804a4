/*
 * Builds a window with one text page and four caption/value grids, all backed by FModel. Each
 * setter writes to the model first and then copies the model's rows or lines into the widgets, so
 * the widgets never hold text the model lacks. UpdateSelectedText keeps FSelectedText in step with
 * the page and cell in view; CopyClick sends that string to the clipboard, and CopyAction is
 * enabled only while it is not empty. For a grid page, captions have to be set before values,
 * because captions decide how many rows there are.
 */
#include "ui/treedraw/TTreeInfoForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/IClipboard.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

namespace {

constexpr int kInfoHelpContext = 5512;

// The grid starts without rows, FillGrid adds them, and the parent owns it. Only one cell can be
// selected at a time, so Copy has a single text to take. Fixed columns cannot be dragged by the
// user but still obey resizeSection, which ApplyColumnWidths relies on.
QTableWidget* MakeInfoGrid(QWidget* parent, bool resizableColumns) {
  auto* grid = new QTableWidget(0, 2, parent);
  grid->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Value")});
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setWordWrap(false);
  grid->horizontalHeader()->setSectionResizeMode(resizableColumns ? QHeaderView::Interactive : QHeaderView::Fixed);
  grid->horizontalHeader()->setStretchLastSection(false);
  return grid;
}

}  // namespace

TTreeInfoForm::TTreeInfoForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QString::fromStdString(GetShortProgramName() + ": Information"));
  setProperty("helpContext", kInfoHelpContext);

  StayInFrontCkBx = new QCheckBox(QStringLiteral("Stay In Front?"), this);
  StayInFrontCkBx->setChecked(true);
  PageControl = new QTabWidget(this);
  GeneralMemo = new QPlainTextEdit(PageControl);
  GeneralMemo->setReadOnly(true);
  GeneralMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed(MapFontFamily("Courier New"));
  fixed.setPointSize(10);
  GeneralMemo->setFont(fixed);
  TreeInfoGrid = MakeInfoGrid(PageControl, false);
  BranchInfoGrid = MakeInfoGrid(PageControl, false);
  AncStateGrid = MakeInfoGrid(PageControl, true);
  AncRateGrid = MakeInfoGrid(PageControl, true);
  // The tabs must be added in the order of TTreeInfoPage, General as 0 up to Rates as 4, because
  // ActivePage and SetActivePage cast directly between tab index and enum value.
  PageControl->addTab(GeneralMemo, QStringLiteral("General"));
  PageControl->addTab(TreeInfoGrid, QStringLiteral("Tree"));
  PageControl->addTab(BranchInfoGrid, QStringLiteral("Branch"));
  PageControl->addTab(AncStateGrid, QStringLiteral("Character States"));
  PageControl->addTab(AncRateGrid, QStringLiteral("Rates"));
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);

  // The window's one context-menu item; every page shows it, and Ctrl+C reaches it from any of them.
  CopyAction = new QAction(QStringLiteral("&Copy"), this);
  CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  CopyAction->setShortcutContext(Qt::WindowShortcut);
  addAction(CopyAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  for (QWidget* page : {static_cast<QWidget*>(GeneralMemo), static_cast<QWidget*>(TreeInfoGrid),
                        static_cast<QWidget*>(BranchInfoGrid), static_cast<QWidget*>(AncStateGrid),
                        static_cast<QWidget*>(AncRateGrid)}) {
    page->addAction(CopyAction);
    // With this policy a right click lists the widget's own actions, so the memo shows Copy
    // instead of its standard edit menu.
    page->setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  connect(CopyAction, &QAction::triggered, this, [this] { CopyClick(); });

  auto* top = new QHBoxLayout;
  top->setContentsMargins(6, 4, 6, 4);
  top->addWidget(StayInFrontCkBx);
  top->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(PageControl, 1);
  layout->addWidget(StatusBar);
  resize(360, 420);

  // Each grid is filled from the model's starting row and given a current cell before its signal
  // is connected, so none of this setup reaches the handler.
  for (TTreeInfoPage page : {tipTree, tipBranch, tipAncState, tipAncRate}) {
    FillGrid(page);
    QTableWidget* grid = GridOf(page);
    grid->setCurrentCell(0, 0);
    connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int row, int column) {
      // Only the page in view decides the Copy text. A change of cell in another grid is ignored
      // here and picked up by UpdateSelectedText when that tab is opened.
      if (GridOf(ActivePage()) != grid) return;
      FSelectedText = FModel.SelectedText(ActivePage(), row, column);
      CopyAction->setEnabled(!FSelectedText.empty());
    });
  }
  PageControl->setCurrentWidget(TreeInfoGrid);
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateSelectedText(); });
  // The clicked signal comes from the user and not from setChecked, so the box's initial checked
  // state has to be applied by the direct call that follows.
  connect(StayInFrontCkBx, &QCheckBox::clicked, this, [this] { ApplyStayInFront(); });
  ApplyStayInFront();
  UpdateSelectedText();
}

// Gives null for the General page, which has no grid. FillGrid uses the result unchecked, so it
// may only be called with a grid page.
QTableWidget* TTreeInfoForm::GridOf(TTreeInfoPage page) const {
  switch (page) {
    case tipTree: return TreeInfoGrid;
    case tipBranch: return BranchInfoGrid;
    case tipAncState: return AncStateGrid;
    case tipAncRate: return AncRateGrid;
    default: return nullptr;
  }
}

TTreeInfoPage TTreeInfoForm::ActivePage() const { return static_cast<TTreeInfoPage>(PageControl->currentIndex()); }

void TTreeInfoForm::SetActivePage(TTreeInfoPage page) { PageControl->setCurrentIndex(static_cast<int>(page)); }

// Copies the model's rows into the page's grid, reusing existing items and handing new ones to the
// grid, which owns them. It does not touch FSelectedText.
void TTreeInfoForm::FillGrid(TTreeInfoPage page) {
  QTableWidget* grid = GridOf(page);
  const auto& rows = FModel.Rows(page);
  // Blocks the grid's own signals, so currentCellChanged does not run the Copy handler on a
  // half-filled grid. The item model is a separate object and still tells the view to repaint.
  const QSignalBlocker blocker(grid);
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < grid->rowCount(); ++r) {
    const TTreeInfoRow& row = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < 2; ++c) {
      const QString text = ToQString(c == 0 ? row.Caption : row.Value);
      if (QTableWidgetItem* item = grid->item(r, c))
        item->setText(text);
      else
        grid->setItem(r, c, new QTableWidgetItem(text));
    }
  }
  // A grid that had no rows has no current cell, so the first one is chosen once rows exist. A
  // current cell that is still there stays as it was.
  if (grid->rowCount() > 0 && grid->currentRow() < 0) grid->setCurrentCell(0, 0);
}

// The memo shows the lines as the model stored them, with markers already cut, joined by a bare
// line feed. The copied text is built separately in the model with CR LF. When another page is in
// view, the tab change recomputes the Copy text later.
void TTreeInfoForm::SetGeneralInfo(const std::vector<std::string>& lines) {
  FModel.SetGeneralInfo(lines);
  QStringList shown;
  for (const std::string& line : FModel.GeneralLines()) shown << ToQString(line);
  GeneralMemo->setPlainText(shown.join(QLatin1Char('\n')));
  if (ActivePage() == tipGeneral) UpdateSelectedText();
}

void TTreeInfoForm::SetCaptions(TTreeInfoPage page, const std::vector<std::string>& captions) {
  FModel.SetRowCaptions(page, captions);
  FillGrid(page);
}

// Fills only the rows that SetCaptions created. The Copy text is then read again from the active
// page, so writing to a hidden page leaves it the same.
void TTreeInfoForm::SetValues(TTreeInfoPage page, const std::vector<std::string>& values) {
  FModel.SetValues(page, values);
  FillGrid(page);
  UpdateSelectedText();
}

void TTreeInfoForm::SetTreeInfoRowCaptions(const std::vector<std::string>& c) { SetCaptions(tipTree, c); }
void TTreeInfoForm::SetTreeInfoValues(const std::vector<std::string>& v) { SetValues(tipTree, v); }
void TTreeInfoForm::SetBranchInfoRowCaptions(const std::vector<std::string>& c) { SetCaptions(tipBranch, c); }
void TTreeInfoForm::SetBranchInfoValues(const std::vector<std::string>& v) { SetValues(tipBranch, v); }
void TTreeInfoForm::SetAncStateRowCaptions(const std::vector<std::string>& c) { SetCaptions(tipAncState, c); }
void TTreeInfoForm::SetAncStateValues(const std::vector<std::string>& v) { SetValues(tipAncState, v); }
void TTreeInfoForm::SetAncRateRowCaptions(const std::vector<std::string>& c) { SetCaptions(tipAncRate, c); }
void TTreeInfoForm::SetAncRateValues(const std::vector<std::string>& v) { SetValues(tipAncRate, v); }

const TPublishedProperties<TTreeInfoForm>& TTreeInfoForm::Published() {
  // Built once, on the first call, and shared by all forms. Each getter receives the form as its
  // argument and so reads that form's current values.
  static const TPublishedProperties<TTreeInfoForm> kProperties{
      {"SBL", [](const TTreeInfoForm& f) { return TPublishedValue(f.SBL()); }},
      {"TreeLength", [](const TTreeInfoForm& f) { return TPublishedValue(f.TreeLength()); }},
  };
  return kProperties;
}

void TTreeInfoForm::UpdateSelectedText() {
  const TTreeInfoPage page = ActivePage();
  if (page == tipGeneral) {
    // The model ignores row and column on the General page and returns all the lines, so the zeros
    // are only placeholders.
    FSelectedText = FModel.SelectedText(page, 0, 0);
  } else {
    // The top-left cell of the grid's selection, or its current cell when nothing is selected.
    const QTableWidget* grid = GridOf(page);
    // In a grid without rows the current row and column are -1. The model answers that with empty
    // text, which disables Copy below.
    const auto ranges = grid->selectedRanges();
    const int row = ranges.isEmpty() ? grid->currentRow() : ranges.front().topRow();
    const int column = ranges.isEmpty() ? grid->currentColumn() : ranges.front().leftColumn();
    FSelectedText = FModel.SelectedText(page, row, column);
  }
  CopyAction->setEnabled(!FSelectedText.empty());
}

// Gives both columns of all four grids one width, taken from the grid in view: a viewport 341 wide
// gives (341 - 1) / 2 = 170 for each column. On the General page there is no active grid, so the
// Tree header's present default section size is used again. It runs on every show and resize, so
// widths dragged by hand on the last two pages last only until then.
void TTreeInfoForm::ApplyColumnWidths() {
  const QTableWidget* active = GridOf(ActivePage());
  const int width = active ? TTreeInfoFormModel::ColumnWidthFor(active->viewport()->width())
                           : TreeInfoGrid->horizontalHeader()->defaultSectionSize();
  for (TTreeInfoPage page : {tipTree, tipBranch, tipAncState, tipAncRate}) {
    QHeaderView* header = GridOf(page)->horizontalHeader();
    header->setDefaultSectionSize(width);
    for (int c = 0; c < 2; ++c) header->resizeSection(c, width);
    GridOf(page)->viewport()->update();
  }
}

void TTreeInfoForm::ApplyStayInFront() {
  // Visibility has to be read before the flag changes, because the change itself hides the window.
  // In the constructor it is false, so the flag is set without showing the window early.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, StayInFrontCkBx->isChecked());
  if (wasVisible) show();  // changing a window flag hides the window
}

void TTreeInfoForm::CopyClick() {
  // With nothing selected the clipboard keeps what it had.
  if (!FSelectedText.empty()) Clipboard().SetText(FSelectedText);
}

void TTreeInfoForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateSelectedText();
  ApplyColumnWidths();
}

void TTreeInfoForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyColumnWidths();
}

void TTreeInfoForm::closeEvent(QCloseEvent* event) {
  event->accept();  // hidden, not destroyed: the contents stay
  // FInfoAction is a QPointer, which turns null when the action is destroyed, so the window may
  // outlive the action's owner.
  if (FInfoAction) FInfoAction->setChecked(false);
}

}  // namespace orva
