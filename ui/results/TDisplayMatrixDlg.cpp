/*
 * Shows one distance table in an owner-drawn grid and turns menu and tool bar clicks into changes
 * of the table or its display state, followed by a repaint. The constructor builds widgets and
 * connections only; table, state and export formats arrive through the setters, and the first show
 * then runs FirstActivation, which fits the grid, menus and window size to the data. Table and
 * state must therefore be set before the window is shown, as ShowNew does. Status text passes
 * through the state object: a change of cell writes its lines, and the state's callback copies
 * them into the labels.
 */
#include "ui/results/TDisplayMatrixDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MHelpContext.h"
#include "core/MVersionInfo.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MD_DisplayMatrixCommands.h"
#include "dispatch/MLegendGenerator.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TZk5MainMenu.h"

namespace orva {

namespace {

// Outlive the windows: a new window starts as the last one closed.
bool gShowPairNames = true;
// Written on close only when the closed table has groups, so viewing a table without groups leaves
// the last choice as it was.
bool gShowGroupNames = true;

const QColor kYellow(255, 255, 0);
const QColor kSilver(192, 192, 192);
// Text colour of the values that GetValue flags through its se argument; yellow and silver above
// are cell backgrounds for test results.
const QColor kNavy(0, 0, 128);

void ShowFailure(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

// The tool bar's pictures: each action by its name, and its breeze icon.
struct TMatrixToolIcon {
  const char* Name;
  const char* Icon;
};
// Name must equal the object name the constructor gives the action, and Icon is the file name
// without its .svg ending. A new tool bar action needs a row here, or MatrixToolIcon throws while
// the window is being built.
const TMatrixToolIcon kMatrixToolIcons[] = {
    {"UpperRightAction", "arrow-up"},
    {"LowerLeftAction", "arrow-down"},
    {"ShowPairNamesAction", "label"},
    {"DecPrecisionAction", "format-precision-less"},
    {"IncPrecisionAction", "format-precision-more"},
    {"ExportDataAction", "document-export"},
    {"ExportExcelAction", "application-vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ExportToCsvAction", "text-csv"},
    {"ExportToOrvaAction", "document-save-as"},
    {"ExportTextAction", "text-plain"},
    {"ShowCaptionAction", "view-list-text"},
};

// Searches the table by object name, so "ExportToCsvAction" gives :/results/breeze/text-csv.svg.
// An unknown name is an error and not an empty icon, which makes a forgotten table row show up at
// once.
QIcon MatrixToolIcon(const QString& name) {
  for (const TMatrixToolIcon& i : kMatrixToolIcons)
    if (name == QLatin1String(i.Name)) return QIcon(QStringLiteral(":/results/breeze/%1.svg").arg(QLatin1String(i.Icon)));
  throw EOrvaError("no tool bar icon for " + name.toStdString());
}

}  // namespace

// FData and FState are still null here, so nothing that depends on the table is decided yet.
// FExportFormats starts with every format, but button visibility changes only when
// SetExportFormats is called.
TDisplayMatrixDlg::TDisplayMatrixDlg(QWidget* parent) : QMainWindow(parent), FExportFormats(kAllExportFormats) {
  setObjectName("DisplayMatrixDlg");
  setWindowTitle(ToQString(GetShortProgramName() + ": Distance Explorer"));
  // The object name has to be set before the action reaches AddToolAction, which finds the icon by
  // it. The window is the parent and so deletes the action.
  auto action = [this](const char* name, const QString& text) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    return a;
  };
  // ---- menus ----
  MainMenu1 = new QMenu(this);
  // MainMenu1 is filled as a tree of items and is not shown as a popup itself; FirstActivation
  // hands it to the self-drawn menu bar.
  FileMenu = MainMenu1->addMenu("&File");
  ShowTitleItem = FileMenu->addAction("Show Input Data &Title");
  ShowDescriptionItem = FileMenu->addAction("Show Analysis &Description");
  SaveToFileItem = FileMenu->addAction("&Export/Print Distances. . .");
  ShowListofInvalidDistancesItem = FileMenu->addAction("Show Invalid Distance Pairs List");
  QuitItem = FileMenu->addAction("&Quit Viewer");
  DisplayMenu = MainMenu1->addMenu("&Display");
  ShowPairNameItem = DisplayMenu->addAction("Show &Pair Name");
  ShowPairNameItem->setCheckable(true);
  ShowPairNameItem->setChecked(gShowPairNames);
  SortSeqItem = DisplayMenu->addMenu("&Sort Taxa");
  SortOriginalItem = SortSeqItem->addAction("&Original");
  SortByNameItem = SortSeqItem->addAction("&By Name");
  SortGpItem = SortSeqItem->addAction("By &Group Name");
  ShowTaxaNamesItem = DisplayMenu->addAction("Show Names");
  ShowTaxaNamesItem->setCheckable(true);
  ShowGpNamesItem = DisplayMenu->addAction("Show &Group Names");
  ShowGpNamesItem->setCheckable(true);
  FontItem = DisplayMenu->addAction("Change &Font");
  AverageMenu = MainMenu1->addMenu("&Average");
  AvgAllItem = AverageMenu->addAction("&Overall");
  AverageMenu->addSeparator()->setObjectName("AvgSeparator");
  WithinGpsAvgItem = AverageMenu->addAction("&Within Groups");
  BetweenGpsAvgItem = AverageMenu->addAction("Between Groups");
  NetBetweenGpsAvgItem = AverageMenu->addAction("&Net Between Groups");
  WeightedAvgItem = AverageMenu->addAction("Avg. For Vertebrates");
  WeightedAvgItem->setVisible(false);
  miGenerateCaption = MainMenu1->addAction("Caption");
  HelpContentsItem = MainMenu1->addMenu("&Help")->addAction("&Contents");

  // ---- tool bar ----
  MainToolBar = addToolBar("MainToolBar");
  MainToolBar->setObjectName("MainToolBar");
  UpperRightAction = AddToolAction(action("UpperRightAction", "Upper right"), "Distances in upper right");
  LowerLeftAction = AddToolAction(action("LowerLeftAction", "Lower left"), "Distances in lower left");
  // The two layout buttons are checkable but not in an action group. FormatSBtnClick keeps exactly
  // one of them checked.
  UpperRightAction->setCheckable(true);
  LowerLeftAction->setCheckable(true);
  ShowPairNamesAction = AddToolAction(action("ShowPairNamesAction", "Pair names"), "Show pair of taxa names");
  // A second control for the same setting as ShowPairNameItem. The menu item holds the value and
  // this button copies it.
  ShowPairNamesAction->setCheckable(true);
  MainToolBar->addSeparator();
  DecPrecisionAction = AddToolAction(action("DecPrecisionAction", "&Decrement Precision"), "Decrease the precision of distances");
  IncPrecisionAction = AddToolAction(action("IncPrecisionAction", "&Increment Precision"), "Increment the precision of distances");
  MainToolBar->addSeparator();
  ExportDataAction = AddToolAction(action("ExportDataAction", "Export"), "Export distances to a file");
  ExportExcelAction = AddToolAction(action("ExportExcelAction", "&Excel"), "Export distances to an Excel file");
  ExportToCsvAction = AddToolAction(action("ExportToCsvAction", "&CSV (comma separated values)"), "Export distances to a CSV file");
  ExportToOrvaAction = AddToolAction(action("ExportToOrvaAction", "&ORVA"), "Export distances to a ORVA file");
  ExportTextAction = AddToolAction(action("ExportTextAction", "Text"), "Export distances to a text file");
  MainToolBar->addSeparator();
  ShowCaptionAction = AddToolAction(action("ShowCaptionAction", "&Show Caption"), "Show Caption");
  ExportOrvaBtn = qobject_cast<QToolButton*>(MainToolBar->widgetForAction(ExportToOrvaAction));

  // ---- grid and status bar ----
  DataGrid = new TDrawGrid(this);
  DataGrid->setObjectName("DataGrid");
  // The first column's edge sizes it on any row; the row under it does not move meanwhile.
  DataGrid->SetOptions(goFixedLines | goLines | goRowMoving | goColSizing | goFixedColSizingAnyRow | goThumbTracking);
  DataGrid->SetSizingMargin(5);
  DataGrid->SetMinDragColWidth(16);
  DataGrid->setFont(QFont("DejaVu Sans Mono", 9));
  // The row height is the text height plus 6 pixels, so the font has to be set before this.
  // FirstActivation uses the height again to work out the window size.
  DataGrid->SetDefaultRowHeight(QFontMetrics(DataGrid->font()).height() + 6);
  DataGrid->SetRowCount(1);
  // With default drawing off, DataGridDrawCell has to paint everything in a cell: background,
  // header look, text and focus frame.
  DataGrid->SetDefaultDrawing(false);
  DataGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState s) {
    DataGridDrawCell(p, col, row, rect, s.Selected, s.Focused);
  };
  setCentralWidget(DataGrid);
  // The index of a label is the index of the state's status line it shows: 0 for the short first
  // line, 1 for the long second one.
  for (int k = 0; k < 2; ++k) {
    FStatus[k] = new QLabel(" ", this);
    FStatus[k]->setMinimumWidth(k == 0 ? 50 : 500);
    statusBar()->addWidget(FStatus[k]);
  }

  // ---- handlers ----
  connect(QuitItem, &QAction::triggered, this, &QWidget::close);
  // The handlers hang on triggered, which Qt emits for a user's click but not for setChecked.
  // FirstActivation can therefore set checks freely without running any command.
  connect(ShowTitleItem, &QAction::triggered, this, [this] { ShowTitleItemClick(); });
  connect(ShowDescriptionItem, &QAction::triggered, this, [this] { ShowDescriptionItemClick(); });
  connect(ShowListofInvalidDistancesItem, &QAction::triggered, this, [this] { ShowListofInvalidDistancesItemClick(); });
  // The export entries share one handler, which tells the wanted format from the action passed
  // along. The menu item and the general Export button name no format.
  for (QAction* a : {SaveToFileItem, ExportDataAction, ExportExcelAction, ExportToCsvAction, ExportToOrvaAction, ExportTextAction})
    connect(a, &QAction::triggered, this, [this, a] { SaveToFileItemClick(a); });
  connect(ShowPairNameItem, &QAction::triggered, this, [this] { ShowPairNameItemClick(); });
  connect(ShowPairNamesAction, &QAction::triggered, this, [this] {
    // Qt has already flipped the button when this runs, so the menu item is flipped to match. With
    // both checked, a click unchecks the button, this unchecks the item, and the handler then
    // copies the item's state back to the button.
    ShowPairNameItem->setChecked(!ShowPairNameItem->isChecked());
    ShowPairNameItemClick();
  });
  for (QAction* a : {SortOriginalItem, SortByNameItem, SortGpItem})
    connect(a, &QAction::triggered, this, [this, a] { SortItemClick(a); });
  connect(ShowTaxaNamesItem, &QAction::triggered, this, [this] { ShowTaxaNamesItemClick(); });
  connect(ShowGpNamesItem, &QAction::triggered, this, [this] { ShowGpNamesItemClick(); });
  connect(FontItem, &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, DataGrid->font(), this);
    // A cancelled font dialog leaves the font and the column widths alone.
    if (!ok) return;
    DataGrid->setFont(f);
    // Both widths are measured with the grid's font, so values and names need new widths after a
    // change.
    SizeColumns(true, true);
    DataGrid->InvalidateGrid();
  });
  connect(AvgAllItem, &QAction::triggered, this, [this] { AvgAllItemClick(); });
  for (QAction* a : {WithinGpsAvgItem, BetweenGpsAvgItem, NetBetweenGpsAvgItem, WeightedAvgItem})
    connect(a, &QAction::triggered, this, [this, a] { GpsAvgItemClick(a); });
  for (QAction* a : {miGenerateCaption, ShowCaptionAction})
    connect(a, &QAction::triggered, this, [this] { miGenerateCaptionClick(); });
  connect(HelpContentsItem, &QAction::triggered, this, [this] { HelpMenuClick(); });
  // Help contexts of each menu, for itself and its items. The window keeps its own (3542) off the
  // "helpContext" property: the help seam's F1 filter would take it there and skip the keyword.
  const std::pair<QMenu*, int> menuContexts[] = {{FileMenu, 3545}, {DisplayMenu, 3544}, {AverageMenu, 3543}};
  for (const auto& [menu, context] : menuContexts) {
    menu->menuAction()->setProperty("helpContext", context);
    // The invalid-pairs item gets no context, so F1 on it falls back to the window's own help.
    for (QAction* a : menu->actions())
      if (a != ShowListofInvalidDistancesItem) a->setProperty("helpContext", context);
  }
  // The loop above reaches the Sort Taxa entry but not the items inside its submenu, which are
  // given the same context here.
  for (QAction* a : SortSeqItem->actions()) a->setProperty("helpContext", 3544);
  // F1 asks for the highlighted item's help in an open menu, else the window's.
  auto* f1 = new QAction(this);
  f1->setShortcut(QKeySequence::HelpContents);
  f1->setShortcutContext(Qt::WindowShortcut);
  addAction(f1);
  connect(f1, &QAction::triggered, this, [this] {
    // Zero stands for no context: no menu open, no item highlighted, or an item without the
    // property, whose empty value converts to 0. The window's context 3542 is then used.
    int context = 0;
    if (const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->activeAction())
      context = menu->activeAction()->property("helpContext").toInt();
    FormHelp(context != 0 ? context : kWindowHelpContext);
  });
  for (QAction* a : {LowerLeftAction, UpperRightAction})
    connect(a, &QAction::triggered, this, [this, a] { FormatSBtnClick(a); });
  connect(DecPrecisionAction, &QAction::triggered, this, [this] { DecPrecisionBtnClick(); });
  connect(IncPrecisionAction, &QAction::triggered, this, [this] { IncPrecisionBtnClick(); });
  // The table gets the same two row numbers as the grid reports. Cells and labels are read from
  // the table by row at each paint, so the move has to be made there to be seen.
  connect(DataGrid, &TDrawGrid::RowMoved, this, [this](int from, int to) {
    if (!FData) return;
    FData->MoveItem(from, to);
    DataGrid->InvalidateGrid();
  });
  connect(DataGrid, &TDrawGrid::CurrentChanged, this, [this](int, int) {
    UpdateStatus();
    DataGrid->InvalidateGrid();
  });
  connect(DataGrid, &TDrawGrid::CellClicked, this, [this](int, int) {
    // FMenuBar is null until the first activation has built it.
    if (FMenuBar) FMenuBar->HideDropDowns();
  });
}

TDisplayMatrixDlg::~TDisplayMatrixDlg() {
  // The state may outlive the window (its producer holds it too): it no longer reports here.
  if (FState) FState->OnStatusChange = nullptr;
}

// The action needs its object name by now, and the name has to be in kMatrixToolIcons, or the icon
// lookup throws.
QAction* TDisplayMatrixDlg::AddToolAction(QAction* a, const QString& hint) {
  a->setToolTip(hint);
  a->setIcon(MatrixToolIcon(a->objectName()));
  MainToolBar->addAction(a);
  return a;
}

// Opens a top-level window that deletes itself on close, so the returned pointer is good only
// until then. The table and state are shared, and a caller may keep its own references to them.
TDisplayMatrixDlg* TDisplayMatrixDlg::ShowNew(std::shared_ptr<TD_DisplayMatrix> Data,
                                              std::shared_ptr<TVS_DisplayMatrix> State, const QString& Caption,
                                              int Formats) {
  auto* w = new TDisplayMatrixDlg(nullptr);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->SetD_DisplayMatrix(std::move(Data));
  w->SetVS_DisplayMatrix(std::move(State));
  w->SetExportFormats(Formats);
  w->setWindowTitle(Caption);
  // Comes after the setters: showing the window runs FirstActivation, which returns without doing
  // its set-up when the table or state is null. The export formats are also set by now, because
  // the set-up may hide the own-format button again.
  w->show();
  return w;
}

void TDisplayMatrixDlg::SetD_DisplayMatrix(std::shared_ptr<TD_DisplayMatrix> Data) { FData = std::move(Data); }

// The state holds a single callback, so if two windows were given the same state only the later
// one would hear of status changes.
void TDisplayMatrixDlg::SetVS_DisplayMatrix(std::shared_ptr<TVS_DisplayMatrix> State) {
  FState = std::move(State);
  if (FState) FState->OnStatusChange = [this] { UpdateStatusBar(); };
}

// Once this is called the two general export entries are hidden, and each format button follows
// its own bit. ExportFormatCsv | ExportFormatText, for example, leaves just the CSV and Text
// buttons. FirstActivation can still hide the ORVA button for a table that does not allow that
// export.
void TDisplayMatrixDlg::SetExportFormats(int Formats) {
  FExportFormats = Formats;
  SaveToFileItem->setVisible(false);
  ExportDataAction->setVisible(false);
  ExportToOrvaAction->setVisible((Formats & ExportFormatOwn) != 0);
  ExportToCsvAction->setVisible((Formats & ExportFormatCsv) != 0);
  ExportExcelAction->setVisible((Formats & ExportFormatExcel) != 0);
  ExportTextAction->setVisible((Formats & ExportFormatText) != 0);
}

// Panel must be 0 or 1; the index is not checked.
QString TDisplayMatrixDlg::StatusText(int Panel) const { return FStatus[Panel]->text(); }

void TDisplayMatrixDlg::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FActivated) FirstActivation();
}

void TDisplayMatrixDlg::FirstActivation() {
  // Without a table or state the flag stays false, so a later show can still do the set-up. It is
  // set before the work starts, so a nested call returns at once.
  if (FActivated || !FData || !FState) return;
  FActivated = true;
  TD_DisplayMatrix& d = *FData;
  // What the table allows is decided in DisplayMatrixSetup; the steps below apply its answers to
  // the widgets.
  const TDisplayMatrixSetup s = DisplayMatrixSetup(d);
  // 1.-2.
  if (!s.OwnExportShown) ExportToOrvaAction->setVisible(false);
  // These checks are starting values. The pair-name and group-name ones are replaced further down
  // by the remembered choices, while taxa names start switched on in every window.
  ShowGpNamesItem->setChecked(true);
  ShowTaxaNamesItem->setChecked(true);
  ShowPairNameItem->setChecked(true);
  ShowPairNamesAction->setChecked(true);
  for (QAction* a : {ShowPairNameItem, ShowPairNamesAction, LowerLeftAction, UpperRightAction})
    a->setEnabled(s.PairControlsEnabled);
  // 3.
  DataGrid->SetColCount(d.GetNoOfCols() + 1);
  // One more than the table has, for the header row and the name column: 5 data rows make 6 grid
  // rows. Table cells therefore use grid numbers from 1 upwards.
  DataGrid->SetRowCount(d.GetNoOfRows() + 1);
  DataGrid->SetFixedCols(1);
  DataGrid->SetFixedRows(1);
  // 4.-5.
  AverageMenu->menuAction()->setVisible(s.AverageMenuVisible);
  LowerLeftAction->setToolTip(ToQString(s.LowerLeftHint));
  UpperRightAction->setToolTip(ToQString(s.UpperRightHint));
  ShowGpNamesItem->setVisible(s.GroupItemsVisible);
  SortGpItem->setVisible(s.GroupItemsVisible);
  LowerLeftAction->setChecked(true);
  UpperRightAction->setChecked(false);
  // 6.
  FState->SetPrecision(s.Precision);
  // The state is asked whether its precision can go down or up, so this follows the SetPrecision
  // call. SizeColumns below needs the new precision too.
  UpdatePrecisionActions();
  // 7.-8.
  AvgAllItem->setEnabled(s.AvgAllEnabled);
  for (QAction* a : {WithinGpsAvgItem, BetweenGpsAvgItem, NetBetweenGpsAvgItem}) a->setVisible(s.GroupAveragesVisible);
  // A table without groups keeps the check set above. The item is hidden then, and GetRowLabel
  // ignores a hidden item.
  if (s.GroupItemsVisible) ShowGpNamesItem->setChecked(gShowGroupNames);
  ShowPairNameItem->setChecked(gShowPairNames);
  ShowPairNamesAction->setChecked(gShowPairNames);
  // 9.
  FState->SetStatusLine(1, d.ResultName());
  // The name column is measured from the row labels, which depend on the checks and visibility
  // just set. The size sums below in turn need the final grid width.
  SizeColumns(true, true);
  // A small table gets a window as large as its rows and columns (with room for the menu, the
  // tool bar and the status bar); a large one keeps the default size and scrolls.
  const int rowsHeight = (DataGrid->DefaultRowHeight() + DataGrid->GridLineWidth()) * (d.GetNoOfRows() + 1) + 8;
  const int chrome = MainToolBar->sizeHint().height() + statusBar()->sizeHint().height() + 40;
  // With rows of 21 pixels including the line and 100 pixels of bars, 10 data rows give 21 * 11 +
  // 8 + 100 = 339, which becomes the height. Two data rows give 171 and are raised to 200. From
  // 700 upwards the default height stays.
  if (rowsHeight + chrome < 700) resize(width(), std::max(200, rowsHeight + chrome));
  const int toolWidth = MainToolBar->sizeHint().width() + 16;
  // The width also covers the tool bar and is at least 420. A grid of 300 pixels asks for 324 and
  // gets 420 or the tool bar's width; a grid of 976 or more keeps the default width.
  if (DataGrid->GridWidth() + 24 < 1000) resize(std::max({420, toolWidth, DataGrid->GridWidth() + 24}), height());
  // 10. the self-drawn menu
  FMenuBar = new TZk5MainMenu(this);
  FMenuBar->setObjectName("MainMenuBar");
  // Loaded near the end, when the visibility, enabling and checks of the menu items have been set
  // from the table.
  FMenuBar->LoadMainMenu(MainMenu1);
  setMenuWidget(FMenuBar);
  UpdateStatusBar();
}

// Run after each change of precision, so that a button goes grey once its limit is reached. FState
// must be set.
void TDisplayMatrixDlg::UpdatePrecisionActions() {
  DecPrecisionAction->setEnabled(FState->CanDecPrecision());
  IncPrecisionAction->setEnabled(FState->CanIncPrecision());
}

// Row counts from 1, as in the grid. The group item's visibility is tested as well as its check,
// since the check stays on for tables without groups.
QString TDisplayMatrixDlg::GetRowLabel(int Row) const {
  if (!FData) return {};
  const bool names = ShowTaxaNamesItem->isChecked();
  const bool groups = ShowGpNamesItem->isVisible() && ShowGpNamesItem->isChecked();
  return ToQString(DisplayRowLabel(*FData, Row, names, groups));
}

void TDisplayMatrixDlg::SizeColumns(bool ValueColumns, bool NameColumn) {
  if (!FData || !FState) return;
  const QFontMetrics fm(DataGrid->font());
  if (ValueColumns) {
    // The width allows for the digits before the point, the decimals and 7 more characters. A
    // largest value of 12.3 at precision 4 gives 2 + 4 + 7 = 13 digit widths; values below 1 count
    // one leading digit.
    const double m = FData->MaxAbsValue();
    const int intLen = m >= 1 ? static_cast<int>(std::to_string(static_cast<long long>(std::floor(m))).size()) : 1;
    DataGrid->SetDefaultColWidth(fm.horizontalAdvance('0') * (intLen + FState->Precision() + 7));
  }
  if (NameColumn) {
    // Each row's label is measured, so the cost grows with the table. The precision commands leave
    // this part out because names do not change with precision.
    int widest = 0;
    for (int r = 1; r <= FData->GetNoOfRows(); ++r) widest = std::max(widest, fm.horizontalAdvance(GetRowLabel(r)));
    DataGrid->SetColWidth(0, widest + 12);
  }
}

// Paints one cell in layers: background, highlight of a test result, text, then the focus frame.
// The value is read from the table at each call, so an InvalidateGrid is enough to show any change
// of layout, order or precision.
void TDisplayMatrixDlg::DataGridDrawCell(QPainter& p, int Col, int Row, const QRect& Rect, bool Selected, bool Focused) {
  if (!FData || !FState) return;
  TD_DisplayMatrix& d = *FData;
  // The grid can ask for a cell the table does not have, for example while their sizes differ;
  // such a cell is left unpainted.
  if (Row > d.GetNoOfRows() || Col > d.GetNoOfCols()) return;
  const QPalette& pal = palette();
  if (Row == 0 || Col == 0) {
    p.fillRect(Rect, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::ButtonText));
    if (Row == 0 && Col == 0) return;
    // The table counts its column headers from 0, so grid column 1 takes header 0. Row labels keep
    // the grid's own number.
    if (Col == 0) p.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetRowLabel(Row));
    else p.drawText(Rect, Qt::AlignCenter, ToQString(d.GetColumnHeader(Col - 1)));
    return;
  }
  p.fillRect(Rect, Selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  // An empty cell gets its background only. The return comes before the focus frame, so none is
  // drawn there.
  if (IsEmptyCell(d, Row, Col)) return;
  bool se = false, invalid = false;
  // GetValue also sets the two flags. In a test table 0.03 then gets a yellow background and -0.03
  // a silver one; 0.05 still counts, and 0.06 or -0.2 stays plain.
  const double v = d.GetValue(Row, Col, se, invalid);
  // Significant test probabilities stand out; negative ones (differences) in grey.
  if (d.IsTest() && !invalid && !Selected && !se && std::fabs(v) <= 0.05) p.fillRect(Rect, v < 0 ? kSilver : kYellow);
  // White suits the highlight of a selected cell. The next line turns a focused cell that is not
  // selected back to black, even for a value that would be navy.
  QColor text = Selected || Focused ? QColor(Qt::white) : se ? kNavy : QColor(Qt::black);
  if (Focused && !Selected) text = QColor(Qt::black);
  if (invalid) {
    // The value of an invalid pair is not shown at all. The fill covers the earlier background,
    // blue when selected so that the selection can still be seen among red cells.
    p.fillRect(Rect, Selected ? QColor(Qt::blue) : QColor(Qt::red));
    p.setPen(Qt::white);
    p.drawText(Rect, Qt::AlignCenter, "n/c");
  } else {
    p.setPen(text);
    // The 2 pixels and the trailing space keep right-aligned digits off the grid line.
    p.drawText(Rect.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
               ToQString(DisplayNumber(v, FState->Precision()) + " "));
  }
  if (Focused) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    // A one-pixel pen draws a rectangle's right and bottom edges just outside its size, so it is
    // made one pixel smaller to stay in the cell.
    p.drawRect(Rect.adjusted(0, 0, -1, -1));
  }
}

void TDisplayMatrixDlg::UpdateStatus() {
  if (!FData || !FState) return;
  const int r = DataGrid->Row(), c = DataGrid->Col();
  // Header cells and positions outside the table change nothing, so the status bar keeps its last
  // text.
  if (r < 1 || c < 1 || r > FData->GetNoOfRows() || c > FData->GetNoOfCols()) return;
  const bool pairs = ShowPairNameItem->isChecked() && ShowPairNameItem->isVisible();
  const auto [kind, where] = CellStatusLines(*FData, r, c, pairs);
  // An unchanged line is not written again, which spares the labels an update through the state's
  // callback.
  if (FState->StatusLines()[0] != kind) FState->SetStatusLine(0, kind);
  if (FState->StatusLines()[1] != where) FState->SetStatusLine(1, where);
}

void TDisplayMatrixDlg::UpdateStatusBar() {
  if (!FState) return;
  for (int k = 0; k < 2; ++k) FStatus[k]->setText(ToQString(FState->StatusLines()[static_cast<std::size_t>(k)]));
}

// ---- commands ----

void TDisplayMatrixDlg::FormatSBtnClick(QAction* Sender) {
  // Both checks are set from the sender, which overrides the toggle Qt has just made. Clicking the
  // button that is already on therefore leaves it on.
  LowerLeftAction->setChecked(Sender == LowerLeftAction);
  UpperRightAction->setChecked(Sender == UpperRightAction);
  // The table changes layout before the selection moves, because a move runs UpdateStatus, which
  // reads the table at the new cell.
  FData->SetLowerLeft(LowerLeftAction->isChecked());
  // The selection follows the mirrored cell.
  const int r = DataGrid->Row(), c = DataGrid->Col();
  // A cell on the diagonal is its own mirror and stays put.
  if (r != c) DataGrid->SetCurrent(r, c);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::DecPrecisionBtnClick() {
  FState->DecPrecision();
  UpdatePrecisionActions();
  // Fewer decimals need narrower value columns. The name column is left alone, including a width
  // the user has dragged.
  SizeColumns(true, false);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::IncPrecisionBtnClick() {
  FState->IncPrecision();
  UpdatePrecisionActions();
  SizeColumns(true, false);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::SortItemClick(QAction* Sender) {
  // The order changes in the table and not in the grid, so a repaint shows it. SortRows gets true
  // for group names and false for taxa names.
  if (Sender == SortOriginalItem) FData->RestoreOriginalOrder();
  else FData->SortRows(Sender == SortGpItem);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::ShowTaxaNamesItemClick() {
  // The item's check has already flipped when this runs, so the labels are measured in their new
  // form.
  SizeColumns(false, true);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::ShowGpNamesItemClick() {
  SizeColumns(false, true);
  DataGrid->InvalidateGrid();
}

void TDisplayMatrixDlg::ShowPairNameItemClick() {
  // The menu item is the source and the button the copy. The handler of the button relies on this
  // to bring the two back together.
  ShowPairNamesAction->setChecked(ShowPairNameItem->isChecked());
  UpdateStatus();
}

void TDisplayMatrixDlg::ShowTitleItemClick() { MessageDlg("Title: " + FData->Title(), mtInformation, {mbOK}); }

void TDisplayMatrixDlg::ShowDescriptionItemClick() {
  ResultWindows().ShowStringsInEditor(DescriptionLines(*FData), "Analysis options", true);
}

void TDisplayMatrixDlg::AvgAllItemClick() {
  // Uses the precision of the grid, so the average has as many decimals as the cells.
  MessageDlg(OverallAverageMessage(*FData, FState->Precision()), mtInformation, {mbOK});
}

TDisplayMatrixDlg* TDisplayMatrixDlg::GpsAvgItemClick(QAction* Sender) {
  try {
    // The menu item's text says which average is wanted, so changing a label in the constructor,
    // its ampersand included, changes what GroupAverageTable receives.
    TGroupAverageTable t = GroupAverageTable(*FData, ToStdString(Sender->text()));
    auto* w = ShowNew(t.Data, t.State, ToQString(t.Caption), kAllExportFormats);
    // Done after ShowNew, because the first activation sets the Average menu's visibility from the
    // table and would undo an earlier hiding. The new window thus offers neither a caption nor
    // averages of averages.
    w->ShowCaptionAction->setVisible(false);
    w->ShowCaptionAction->setEnabled(false);
    w->miGenerateCaption->setVisible(false);
    w->AverageMenu->menuAction()->setVisible(false);
    return w;
  } catch (const std::exception& e) {
    ShowFailure(e.what());
    return nullptr;
  }
}

void TDisplayMatrixDlg::SaveToFileItemClick(QAction* Sender) {
  // The menu item and the general Export button keep desAny; the four format buttons replace it
  // with their own value.
  TDistExportSender sender = desAny;
  if (Sender == ExportToOrvaAction) sender = desOwn;
  else if (Sender == ExportExcelAction) sender = desExcel;
  else if (Sender == ExportToCsvAction) sender = desCsv;
  else if (Sender == ExportTextAction) sender = desText;
  THtmlOptionsPage page;
  page.PageName = kDistExportPage;
  page.Script = DistExportPresetScript(sender, !FData->NoStdErr(), FState->Precision());
  page.Caption = "Distance Data Export Options";
  page.ClientWidth = 350;
  page.ClientHeight = 390;
  page.HelpContext = 3003;
  page.RequestName = kDistExportRequest;
  try {
    // LoadOptionsDialog returns before the user has answered. The export itself runs in
    // OnExportOptionsReceived, once the reply with the chosen values arrives.
    HtmlOptionsDialog().LoadOptionsDialog(page, [this](const TProcessMessage& reply) {
      OnExportOptionsReceived(reply.Strings());
    });
  } catch (const EOrvaError& e) {
    // Wrapped anew to give the message a help context; the text stays the same.
    ShowErrorMessage(EOrvaError(e.Message(), HC_Unexpected_Error));
  }
}

void TDisplayMatrixDlg::OnExportOptionsReceived(const std::vector<std::string>& Values) {
  // The options dialog leaves hiding to whoever receives the values. It goes first, so that a
  // message or an export window does not come up behind it.
  HtmlOptionsDialog().HideDialog();
  try {
    RunDistExport(*FData, DistExportOptionsFromReply(*FData, Values));
  } catch (const std::exception& e) {
    ShowFailure(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TDisplayMatrixDlg::ShowListofInvalidDistancesItemClick() {
  try {
    // The list builder can ask the user a yes or no question through this function, which keeps
    // message boxes out of the command code.
    const std::vector<std::string> list = InvalidPairsList(*FData, [](const std::string& q) {
      return MessageDlg(q, mtConfirmation, {mbYes, mbNo}) == mrYes;
    });
    if (list.empty()) MessageDlg("No invalid distances detected", mtInformation, {mbOK});
    else ResultWindows().ShowStringsInEditor(list, "List of Invalid Distances", true);
  } catch (const std::exception&) {
    ShowFailure("Unable to show list of invalid distances");
  }
}

void TDisplayMatrixDlg::miGenerateCaptionClick() {
  // A null legend, a false result and an exception all lead to the same apology below, since each
  // leaves made false.
  TLegendGenerator* legend = FData ? FData->Caption() : nullptr;
  std::string html;
  bool made = false;
  try {
    if (legend) {
      legend->ResetConditions("TD_DisplayMatrix");
      const TD_DisplayMatrix& d = *FData;
      // The generator asks for values by name. HasInvalidData is the one name answered here; any
      // other gets nullopt, so a caption condition on another value needs a line of its own.
      legend->AssignObjectData("TD_DisplayMatrix", [&d](const std::string& p) -> std::optional<TPublishedValue> {
        if (p == "HasInvalidData") return PublishedBool(d.HasInvalidData());
        return std::nullopt;
      });
      made = legend->GenerateLegend(html);
    }
  } catch (const std::exception&) {
    made = false;
  }
  if (!made) {
    MessageDlg("Sorry. A caption has not been generated for this analysis :(", mtInformation, {mbOK});
    return;
  }
  // If no browser window could be made, the caption is dropped without a message.
  if (IBrowserWindow* b = BrowserWindows().CreateNewChromiumBrowser(bmCitation, false)) b->LoadHtmlString(html);
}

void TDisplayMatrixDlg::HelpMenuClick() {
  try {
    BrowserWindows().ShowHelpContext(kWindowHelpContext);
  } catch (const std::exception& e) {
    ShowFailure(std::string("Oh no! An error occurred when initializing the help browser: ") + e.what());
  }
}

// A context found in the known list opens its mapped page, and any other opens the keyword page.
// True is returned even after a failure, which has been reported by then.
bool TDisplayMatrixDlg::FormHelp(int helpContext) {
  try {
    const std::vector<int> known = KnownHelpContexts();
    const bool mapped = std::find(known.begin(), known.end(), helpContext) != known.end();
    BrowserWindows().ShowHelpPage(mapped ? MapHelpContextToPage(helpContext) : std::string(kHelpKeyword));
  } catch (const std::exception& e) {
    ShowFailure(std::string("Oh no! Failed to initialize the help browser: ") + e.what());
  }
  return true;
}

void TDisplayMatrixDlg::closeEvent(QCloseEvent* event) {
  gShowPairNames = ShowPairNameItem->isChecked();
  // Without groups the item was merely switched on by the set-up and not by the user, so storing
  // it would overwrite a real choice.
  if (FData && FData->HasGroups()) gShowGroupNames = ShowGpNamesItem->isChecked();
  QMainWindow::closeEvent(event);
}

}  // namespace orva
