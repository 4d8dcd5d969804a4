/*
 * Shows a matrix of pairwise distances in a grid, with commands to pick and order the taxa, set
 * the precision, average, export and save. FData holds the distances and taxa, FState the display
 * settings, and the actions and the grid are made to follow both. A typical command changes data
 * or state, rebuilds the list of shown taxa, sizes and repaints the grid and sets ViewChanged.
 * Commands that use the data first check that FData is still the active data set. Column widths
 * are corrected after painting, from the widest figure drawn.
 */
#include "ui/explorers/TV_DistDataExplorer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MHelpContext.h"
#include "core/MProcessMessage.h"
#include "core/MSharedHelpers.h"
#include "core/MVersionInfo.h"
#include "core/MWindowTray.h"
#include "core/OrvaConsts.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "data/MD_InputDistData.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MVS_DistDataExplorer.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/results/TDisplayMatrixDlg.h"

namespace orva {

namespace {

// Gray is for figures of pairs in which a taxon is unused, navy for the background of the focused
// cell.
const QColor kGray(0x80, 0x80, 0x80);
const QColor kNavy(0, 0, 0x80);

QFont FontOf(const TFontSpec& f) {
  QFont font(ToQString(f.Name));
  // A size of zero or less falls back to 9 points, since a QFont needs a positive one.
  font.setPointSize(f.Size > 0 ? f.Size : 9);
  return font;
}

TFontSpec SpecOf(const QFont& font) {
  TFontSpec f;
  f.Name = ToStdString(font.family());
  // Qt gives -1 here for a font sized in pixels; FontOf later turns that into 9 points.
  f.Size = font.pointSize();
  return f;
}

// The tick boxes before the names: the style's check box, ticked or empty.
QPixmap CheckBoxPicture(bool ticked) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QStyleOptionButton o;
  o.rect = QRect(1, 1, 14, 14);
  o.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p);
  return pm;
}

// Ties a tool button's object name to the file name of its picture in the resources.
struct TViewerIcon {
  const char* Name;
  const char* Icon;
};
const TViewerIcon kViewerIcons[] = {
    {"EditTaxaGroupsSBtn", "group"},
    {"DecPrecisionSBtn", "format-precision-less"},
    {"IncPrecisionSBtn", "format-precision-more"},
    {"ExportDataSBtn", "document-export"},
    {"ExportXLTBtn", "application-vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ExportCSVTBtn", "text-csv"},
    {"ExportORVATBtn", "document-save-as"},
    {"ExportTextTBtn", "text-plain"},
};

QIcon ViewerIcon(const QString& name) {
  for (const TViewerIcon& i : kViewerIcons)
    if (name == QLatin1String(i.Name)) return QIcon(QStringLiteral(":/explorers/breeze/%1.svg").arg(QLatin1String(i.Icon)));
  // The constructor looks up each tool button here, so a new button without a row in kViewerIcons
  // stops the window from being built.
  throw EOrvaError("no tool bar icon for " + name.toStdString());
}

void ShowFailure(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

std::string gSessionFolder;  // the save dialog starts where the last session went

}  // namespace

// The font is changed only when the user confirms, and the result tells the caller whether to
// apply it. Being a variable, the chooser can be replaced by another.
std::function<bool(QFont& font, QWidget* parent)> TV_DistDataExplorer::ChooseFont = [](QFont& font, QWidget* parent) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, parent);
  if (ok) font = chosen;
  return ok;
};

TV_DistDataExplorer::TV_DistDataExplorer(TD_InputDistdata& data, TVS_DistDataExplorer& state, QWidget* parent)
    : QMainWindow(parent), FData(data), FState(state) {
  setObjectName("V_DistDataExplorer");
  setWindowTitle(ToQString(GetShortProgramName() + ": Distance Data Explorer (" +
                           std::filesystem::path(GetActiveDataFileName()).filename().string() + ")"));
  setFont(QFont("Open Sans", 9));
  // Drawn once and kept. Their size also enters the width of the name column and the test for
  // clicks on a tick box.
  FUsedBitmap = CheckBoxPicture(true);
  FUnusedBitmap = CheckBoxPicture(false);
  auto item = [this](QMenu* menu, const char* name, const QString& text, bool checkable = false) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
  };
  // ---- menus ----
  MainMenu1 = new QMenu(this);
  FileMenu = MainMenu1->addMenu("File");
  FileSelectEditTaxaGroupsItem = item(FileMenu, "FileSelectEditTaxaGroupsItem", "Select && Edit Taxa/Gps");
  FileMenu->addSeparator();
  SaveSession = item(FileMenu, "SaveSession", "Save Session");
  SaveToFileItem = item(FileMenu, "SaveToFileItem", "&Export/Print Distances");
  FileMenu->addSeparator();
  FileQuitViewerItem = item(FileMenu, "FileQuitViewerItem", "&Quit Viewer");
  DisplayMenu = MainMenu1->addMenu("Display");
  DispSelTaxaItem = item(DisplayMenu, "DispSelTaxaItem", "&Show only Selected Taxa", true);
  DisplayMenu->addSeparator();
  SortTaxaSubmenu = DisplayMenu->addMenu("&Sort Taxa");
  SortTaxaSubmenu->setObjectName("SortTaxaSubmenu");
  DispAsInInputFileItem = item(SortTaxaSubmenu, "DispAsInInputFileItem", "&Input Data Order");
  DispSortAlphaItem = item(SortTaxaSubmenu, "DispSortAlphaItem", "&By Name");
  DispSortGpItem = item(SortTaxaSubmenu, "DispSortGpItem", "By &Group Name");
  DisplayMenu->addSeparator();
  DispGpNamesItem = item(DisplayMenu, "DispGpNamesItem", "Show &Group Names", true);
  DisplayMenu->addSeparator();
  DispChangeFontItem = item(DisplayMenu, "DispChangeFontItem", "Change &Font");
  AverageMenu = MainMenu1->addMenu("Average");
  AvgAllItem = item(AverageMenu, "AvgAllItem", "&Overall");
  AverageMenu->addSeparator();
  WithinGpsAvgItem = item(AverageMenu, "WithinGpsAvgItem", "&Within Groups");
  BetweenGpsAvgItem = item(AverageMenu, "BetweenGpsAvgItem", "Between Groups");
  NetBetweenGpsAvgItem = item(AverageMenu, "NetBetweenGpsAvgItem", "&Net Between Groups");
  HelpMenu = MainMenu1->addMenu("Help");
  MenuItem2 = item(HelpMenu, "MenuItem2", "&Contents");

  // ---- tool bar ----
  MainToolBar = addToolBar("MainToolBar");
  MainToolBar->setObjectName("MainToolBar");
  auto tool = [this](const char* name, const QString& text, const QString& hint) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setIcon(ViewerIcon(name));
    MainToolBar->addAction(a);
    return a;
  };
  EditTaxaGroupsSBtn = tool("EditTaxaGroupsSBtn", "Taxa/Groups", "Select and edit taxa and groups");
  MainToolBar->addSeparator();
  DecPrecisionSBtn = tool("DecPrecisionSBtn", "Decrease precision", "Decrease the precision of distances");
  IncPrecisionSBtn = tool("IncPrecisionSBtn", "Increase precision", "Increase the precision of distances");
  MainToolBar->addSeparator();
  ExportDataSBtn = tool("ExportDataSBtn", "Export", "Export/Print distances");
  ExportXLTBtn = tool("ExportXLTBtn", "Excel", "Export data in Excel format");
  ExportCSVTBtn = tool("ExportCSVTBtn", "CSV", "Export data as Comma Seperated Values");
  ExportORVATBtn = tool("ExportORVATBtn", "ORVA", "Export data in ORVA format");
  ExportTextTBtn = tool("ExportTextTBtn", "Text", "Export data as plain text");

  // ---- grid, status bar, the hidden precision ----
  DataGrid = new TDrawGrid(this);
  DataGrid->setObjectName("DataGrid");
  // Moving a row ends in MoveRow, which changes the order of the taxa themselves and not just of
  // the grid's rows.
  DataGrid->SetOptions(goFixedLines | goLines | goRowMoving | goColSizing | goFixedColSizingAnyRow | goThumbTracking);
  DataGrid->SetSizingMargin(5);
  DataGrid->SetMinDragColWidth(16);
  DataGrid->setFont(FontOf(FState.Font));
  // DataGridDrawCell paints the background and text of the cells itself.
  DataGrid->SetDefaultDrawing(false);
  DataGrid->SetRowCount(1);
  DataGrid->SetColCount(1);
  DataGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState s) {
    DataGridDrawCell(p, col, row, rect, s.Focused);
  };
  // Mouse events arrive at the viewport and not at the grid, so the filter that finds clicks on
  // tick boxes sits there.
  DataGrid->viewport()->installEventFilter(this);
  setCentralWidget(DataGrid);
  FStatus = new QLabel(" ", this);
  statusBar()->addWidget(FStatus, 1);
  // Never shown: it mirrors the precision and supplies one when the state has none. A window shown
  // without Initialize thus starts with 3 decimals, while Initialize sets 4.
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(0, kMaxDistPrecision);
  SpinEdit1->setValue(3);
  SpinEdit1->setEnabled(false);
  SpinEdit1->hide();

  // ---- handlers ----
  connect(FileSelectEditTaxaGroupsItem, &QAction::triggered, this, [this] { EditTaxaGroupsClick(); });
  connect(EditTaxaGroupsSBtn, &QAction::triggered, this, [this] { EditTaxaGroupsClick(); });
  connect(SaveSession, &QAction::triggered, this, [this] { SaveSessionClick(); });
  // These actions share one handler, which tells the export format from the action. Each
  // connection captures its own copy of the pointer.
  for (QAction* a : {SaveToFileItem, ExportDataSBtn, ExportXLTBtn, ExportCSVTBtn, ExportORVATBtn, ExportTextTBtn})
    connect(a, &QAction::triggered, this, [this, a] { FileSaveToFileItemClick(a); });
  connect(FileQuitViewerItem, &QAction::triggered, this, &QWidget::close);
  // Qt flips the check mark of a checkable action before it sends triggered, so the handlers read
  // the new value from isChecked().
  connect(DispSelTaxaItem, &QAction::triggered, this, [this] { ShowOnlySelectedClick(); });
  for (QAction* a : {DispAsInInputFileItem, DispSortAlphaItem, DispSortGpItem})
    connect(a, &QAction::triggered, this, [this, a] { SortClick(a); });
  connect(DispGpNamesItem, &QAction::triggered, this, [this] { GroupNamesClick(); });
  connect(DispChangeFontItem, &QAction::triggered, this, [this] { ChangeFontClick(); });
  connect(AvgAllItem, &QAction::triggered, this, [this] { OverallClick(); });
  // The letters choose the table in ShowInputDistGroupAverages: T within groups, U between groups,
  // V net between groups.
  const std::pair<QAction*, char> kinds[] = {{WithinGpsAvgItem, 'T'}, {BetweenGpsAvgItem, 'U'}, {NetBetweenGpsAvgItem, 'V'}};
  // The letter is copied into k because a structured binding cannot be captured by its own name
  // before C++20.
  for (const auto& [a, kind] : kinds) connect(a, &QAction::triggered, this, [k = kind] { ShowInputDistGroupAverages(k); });
  connect(MenuItem2, &QAction::triggered, this, [this] { FormHelp(kWindowHelpContext); });
  connect(DecPrecisionSBtn, &QAction::triggered, this, [this] { DecPrecisionClick(); });
  connect(IncPrecisionSBtn, &QAction::triggered, this, [this] { IncPrecisionClick(); });
  connect(DataGrid, &TDrawGrid::RowMoved, this, [this](int from, int to) { MoveRow(from, to); });
  connect(DataGrid, &TDrawGrid::ColumnResized, this, [this](int, int) { ViewChanged = true; });
  connect(DataGrid, &TDrawGrid::CurrentChanged, this, [this](int, int) { UpdateStatus(); });
  // F1 asks for the highlighted item's help in an open menu, else the window's.
  auto* f1 = new QAction(this);
  f1->setShortcut(QKeySequence::HelpContents);
  f1->setShortcutContext(Qt::WindowShortcut);
  addAction(f1);
  connect(f1, &QAction::triggered, this, [this] {
    // An action without the helpContext property gives 0 as well, which leads to the window's own
    // help page.
    int context = 0;
    if (const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->activeAction())
      context = menu->activeAction()->property("helpContext").toInt();
    FormHelp(context != 0 ? context : kWindowHelpContext);
  });
  ShowMenuBar(this, MainMenu1);
  resize(720, 520);
  // Paired with the removal in the destructor, which tests the same flag; the flag must not change
  // in between.
  if (!IsPrototyper) AddWindowToTray(this);
}

TV_DistDataExplorer::~TV_DistDataExplorer() {
  if (!IsPrototyper) RemoveWindowFromTray(this);
}

// ---- set-up ----

void TV_DistDataExplorer::Initialize() {
  try {
    // The precision and both display choices in the state are overwritten here, so values restored
    // from a session have to be put there after this call, followed by ApplyToExplorer.
    FState.Precision = 4;
    SpinEdit1->setValue(4);
    DispSelTaxaItem->setChecked(false);
    DispGpNamesItem->setChecked(true);
    // The state follows the two check marks, so a saved session keeps what the grid shows.
    FState.SetShowOnlySelected(false);
    FState.DispGroupNames = true;
    // Must come before SizeGrid, which takes the number of rows and columns from this list.
    FData.UpdateDispTaxaList();
    SizeGrid();
    DataGrid->SetDefaultRowHeight(QFontMetrics(DataGrid->font()).height() + 4);
    AdjustNameColumnWidth();
    for (QAction* a : {DispGpNamesItem, DispSortGpItem}) a->setVisible(true);
    AverageMenu->menuAction()->setVisible(true);
    AvgAllItem->setEnabled(true);
    // The F1 handler reads this property from the highlighted menu item.
    for (QAction* a : FileMenu->actions()) a->setProperty("helpContext", 3539);
    FileMenu->menuAction()->setProperty("helpContext", 3539);
    // Has to follow the loop above, which gave this item the number of the File menu.
    FileSelectEditTaxaGroupsItem->setProperty("helpContext", 3012);
    for (QMenu* m : {DisplayMenu, SortTaxaSubmenu}) {
      m->menuAction()->setProperty("helpContext", 3540);
      for (QAction* a : m->actions()) a->setProperty("helpContext", 3540);
    }
    AverageMenu->menuAction()->setProperty("helpContext", 3541);
    for (QAction* a : AverageMenu->actions()) a->setProperty("helpContext", 3541);
    ComputeIntegerPartWidth();
    // Has the last word on what is visible and enabled, replacing the plain settings made above
    // where the state asks for something else.
    ApplyActionState();
    ShowMenuBar(this, MainMenu1);
  } catch (const std::exception& e) {
    // The text of the first error is kept and the place added, so the caller sees a single kind of
    // exception for standard errors.
    throw EOrvaError(std::string(e.what()) + " in TV_DistDataExplorer initialization function.");
  }
}

void TV_DistDataExplorer::ApplyToExplorer() {
  // Triggering flips the check mark and runs the same handler as a click by the user, so the list
  // and the grid follow. Nothing happens when mark and state already agree.
  if (DispSelTaxaItem->isChecked() != FState.ShowOnlySelected()) DispSelTaxaItem->trigger();
  if (DispGpNamesItem->isChecked() != FState.DispGroupNames) DispGpNamesItem->trigger();
  DataGrid->setFont(FontOf(FState.Font));
  ResetCellSizes();
  // Counted anew before ApplyActionState, which derives the actions from the state.
  FState.NoOfUsedTaxa = FData.OtuInfos->NoOfUsedOtus();
  SizeGrid();
  ApplyActionState();
}

void TV_DistDataExplorer::SizeGrid() {
  // One row is added for the column numbers and one column for the names: 5 shown taxa give a 6 by
  // 6 grid, and a missing list leaves a single cell.
  const int n = FData.DispTaxaList ? FData.DispTaxaList->Count() : 0;
  DataGrid->SetRowCount(n + 1);
  DataGrid->SetColCount(n + 1);
  DataGrid->SetFixedRows(1);
  DataGrid->SetFixedCols(1);
}

void TV_DistDataExplorer::ResetCellSizes() {
  const QFontMetrics fm(DataGrid->font());
  // Setting the default width concerns the whole grid, so the width of the name column is kept
  // aside and put back.
  const int name = DataGrid->ColWidth(0);
  // Room for four wide letters and 2 pixels: with a W of 11 pixels a column gets 46.
  DataGrid->SetDefaultColWidth(4 * fm.horizontalAdvance('W') + 2);
  DataGrid->SetColWidth(0, name);
  DataGrid->SetDefaultRowHeight(fm.height() + 4);
  AdjustNameColumnWidth();
}

void TV_DistDataExplorer::ApplyActionState() {
  // Setting a check mark from code does not send triggered, so no command runs from here and this
  // may be called at the end of each one.
  const TDistViewerActionState s = DistViewerActions(FState);
  DecPrecisionSBtn->setEnabled(s.DecPrecisionEnabled);
  IncPrecisionSBtn->setEnabled(s.IncPrecisionEnabled);
  DispSelTaxaItem->setChecked(s.OnlySelectedChecked);
  DispGpNamesItem->setChecked(s.GroupNamesChecked);
  for (QAction* a : {DispGpNamesItem, DispSortGpItem}) a->setVisible(s.GroupItemsVisible);
  AverageMenu->menuAction()->setVisible(s.AverageMenuVisible);
  AvgAllItem->setEnabled(s.OverallEnabled);
}

void TV_DistDataExplorer::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Runs each time the window is shown; a font that came from a session is left alone.
  if (!FState.FontFromSession) FState.Font = SpecOf(DataGrid->font());
  // A negative precision marks a state that was not set up yet. It then takes its values from the
  // controls; after Initialize this branch is skipped.
  if (FState.Precision < 0) {
    FState.Precision = SpinEdit1->value();
    FState.SetShowOnlySelected(DispSelTaxaItem->isChecked());
    FState.DispGroupNames = DispGpNamesItem->isChecked();
    ApplyActionState();
    ResetCellSizes();
  }
}

void TV_DistDataExplorer::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Done only on the first activation recorded in the state, so a name column the user has resized
  // is not reset each time the window comes to the front.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FState.WasActivated) {
    AdjustNameColumnWidth();
    FState.WasActivated = true;
  }
}

void TV_DistDataExplorer::closeEvent(QCloseEvent* event) {
  // The viewer lives as long as its data: closing hides it.
  hide();
  event->ignore();
}

void TV_DistDataExplorer::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Repaints the whole grid, not only the part uncovered by the new size.
  DataGrid->InvalidateGrid();
}

// ---- widths ----

void TV_DistDataExplorer::AdjustNameColumnWidth() {
  const QFontMetrics fm(DataGrid->font());
  // The measuring is handed over as a function, so the code that walks the names needs no font.
  // The two maxima stay in the state and then go into the column width.
  MeasureNameWidths(FData, [&fm](const std::string& s) { return fm.horizontalAdvance(ToQString(s)); },
                    FState.MaxNameWidth, FState.MaxGroupWidth);
  DataGrid->SetColWidth(0, NameColumnWidth(FState.MaxNameWidth, FState.MaxGroupWidth, FUsedBitmap.width(),
                                           fm.horizontalAdvance("{ }"), DispGpNamesItem->isChecked()));
}

void TV_DistDataExplorer::ComputeIntegerPartWidth() {
  FState.IntegerPartWidth = IntegerPartWidthOf(FData.MaxDistance, QFontMetrics(DataGrid->font()).horizontalAdvance('0'));
}

void TV_DistDataExplorer::GrowColumns() {
  // Cleared first, so that the repaint asked for below can queue the next check.
  FGrowQueued = false;
  const int width = GrownColumnWidth(DataGrid->DefaultColWidth(), FWidestDrawn);
  // The next paint measures afresh; an old maximum would keep columns wide after the precision was
  // lowered.
  FWidestDrawn = 0;
  FWidestLength = 0;
  // Ends the cycle of painting, growing and painting again: once the figures fit, no further
  // repaint is asked for.
  if (width == DataGrid->DefaultColWidth()) return;
  const int name = DataGrid->ColWidth(0);
  DataGrid->SetDefaultColWidth(width);
  DataGrid->SetColWidth(0, name);
  DataGrid->InvalidateGrid();
}

// ---- drawing ----

void TV_DistDataExplorer::DataGridDrawCell(QPainter& p, int col, int row, const QRect& rect, bool focused) {
  if (!IsShowingActiveData()) return;
  const int n = FData.DispTaxaList ? FData.DispTaxaList->Count() : 0;
  // The grid can have more cells than there are shown taxa until SizeGrid has run, and such cells
  // are left unpainted.
  if (row > n || col > n) return;
  const QPalette& pal = palette();
  const QColor fixed = pal.color(QPalette::Button);
  if (row == 0 && col == 0) {
    p.fillRect(rect, fixed);
    return;
  }
  if (col == 0) {
    p.fillRect(rect, fixed);
    const QPixmap& bm = FData.IsTaxonUsed(row - 1) ? FUsedBitmap : FUnusedBitmap;
    // The picture sits 1 pixel from the left edge and is centred in height: in a row of 20 pixels
    // the box of 16 starts 2 pixels down. The event filter repeats this sum for clicks, so the two
    // must change together.
    p.drawPixmap(rect.left() + 1, rect.top() + (rect.height() - bm.height()) / 2, bm);
    p.setPen(pal.color(QPalette::ButtonText));
    // The text starts 2 pixels after the picture. In a cell 100 pixels wide it begins at 19 and
    // has 81 pixels left.
    const QRect text(rect.left() + 1 + bm.width() + 2, rect.top(), rect.width() - bm.width() - 3, rect.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, ToQString(DistNameCellText(FData, row, DispGpNamesItem->isChecked())));
    return;
  }
  if (row == 0) {
    p.fillRect(rect, fixed);
    p.setPen(pal.color(QPalette::ButtonText));
    // Columns carry only a number, which is the row of the same taxon: column 3 belongs to the
    // name in row 3.
    p.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::number(col));
    return;
  }
  const QFontMetrics fm(p.font());
  // Grid rows and columns count taxa from 1, the list from 0. A figure counts as used only when
  // both of its taxa are.
  const bool used = FData.IsTaxonUsed(row - 1) && FData.IsTaxonUsed(col - 1);
  p.fillRect(rect, focused ? kNavy : pal.color(QPalette::Base));
  p.setPen(focused ? QColor(Qt::white) : used ? QColor(Qt::black) : kGray);
  bool missing = false;
  // An empty text leaves just the background. With missing set, a red mark is drawn in place of
  // the text.
  const std::string text = DistCellText(FData, row, col, FState.Precision, missing);
  if (!text.empty()) {
    if (missing) {
      p.setPen(QColor(Qt::red));
      p.drawText(rect, Qt::AlignCenter, kNotComputable);
    } else {
      p.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignRight | Qt::AlignTop, ToQString(text));
    }
    FState.CellText = text;
    // Figures have one width in the grid's fonts, so only a longer text can be wider.
    if (static_cast<int>(text.size()) >= FWidestLength) {
      FWidestLength = static_cast<int>(text.size());
      FWidestDrawn = std::max(FWidestDrawn, fm.horizontalAdvance(ToQString(text)));
    }
    // The many cells of one paint share a single timer call; GrowColumns clears the flag.
    if (!FGrowQueued) {
      // No layout inside a paint: the width follows once the paint is over.
      FGrowQueued = true;
      QTimer::singleShot(0, this, [this] { GrowColumns(); });
    }
  }
  p.setPen(Qt::black);
}

QString TV_DistDataExplorer::CellText(int col, int row) const {
  if (col == 0 && row >= 1) return ToQString(DistNameCellText(FData, row, DispGpNamesItem->isChecked()));
  if (row == 0 && col >= 1) return QString::number(col);
  bool missing = false;
  // Gives the text as DistCellText returns it, also for a missing distance, where the painted cell
  // shows the mark kNotComputable instead.
  return ToQString(DistCellText(FData, row, col, FState.Precision, missing));
}

void TV_DistDataExplorer::UpdateStatus() {
  if (!IsShowingActiveData()) return;
  const int r = DataGrid->Row(), c = DataGrid->Col();
  const int n = FData.DispTaxaList ? FData.DispTaxaList->Count() : 0;
  // On a heading or beyond the shown taxa the previous status text stays.
  if (r < 1 || c < 1 || r > n || c > n) return;
  FStatus->setText(ToQString(DistCellStatusText(FData, r, c)));
}

// Compares addresses, so another data set with equal contents does not count as this one.
bool TV_DistDataExplorer::IsShowingActiveData() const { return D_InputDistData() == &FData; }

QString TV_DistDataExplorer::StatusText() const { return FStatus->text(); }

// ---- mouse ----

bool TV_DistDataExplorer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DataGrid->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* e = static_cast<QMouseEvent*>(event);
      // The pressed cell is remembered for the release; -1 marks a press outside the cells, which
      // no release can match.
      if (!DataGrid->MouseToCell(e->position().toPoint(), FPressCol, FPressRow)) FPressCol = FPressRow = -1;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* e = static_cast<QMouseEvent*>(event);
      const QPoint pos = e->position().toPoint();
      int col = -1, row = -1;
      // Counts as a click only for the left button, released on the name cell where it was
      // pressed. This leaves out a row dragged elsewhere, and the split cursor leaves out the
      // resizing of a column.
      if (e->button() == Qt::LeftButton && DataGrid->MouseToCell(pos, col, row) && col == 0 && row >= 1 &&
          col == FPressCol && row == FPressRow && DataGrid->viewport()->cursor().shape() != Qt::SplitHCursor) {
        const QRect cell = DataGrid->CellRect(col, row);
        // Turns the position into one relative to the picture's corner, with the offsets used in
        // DataGridDrawCell.
        const int dx = pos.x() - cell.left() - 1;
        const int dy = pos.y() - (cell.top() + (cell.height() - FUsedBitmap.height()) / 2);
        // The toggle can change the number of rows, so it waits until the grid has finished
        // handling this release.
        if (InBitmapBox(dx, dy, FUsedBitmap.width(), FUsedBitmap.height()))
          QTimer::singleShot(0, this, [this, row] { ToggleUsed(row); });
      }
    }
  }
  // The event is passed on, so the grid still selects cells and moves rows as usual.
  return QMainWindow::eventFilter(watched, event);
}

void TV_DistDataExplorer::ToggleUsed(int row) {
  if (!IsShowingActiveData()) return;
  bool refused = false;
  // False means that nothing changed; a message appears only when the change was refused, not when
  // there was nothing to do.
  if (!ToggleTaxonUsed(FData, FState, row, refused)) {
    if (refused) MessageDlg(kTwoTaxaMessage, mtInformation, {mbOK});
    return;
  }
  DataSubsetChanged = true;
  ViewChanged = true;
  // With only the selected taxa shown, a toggle can change the number of rows.
  SizeGrid();
  AdjustNameColumnWidth();
  DataGrid->InvalidateGrid();
}

void TV_DistDataExplorer::MoveRow(int from, int to) {
  if (!IsShowingActiveData()) return;
  if (from == to || from < 1 || to < 1 || !FData.DispTaxaList) return;
  const int n = FData.DispTaxaList->Count();
  if (from > n || to > n) return;
  // Grid row 3 is item 2 of the shown list. The way through that list is needed because, with taxa
  // hidden, a grid row does not tell the taxon's place in the whole collection.
  FData.OtuInfos->Move(FData.DispTaxaList->Items(from - 1), FData.DispTaxaList->Items(to - 1));
  // The shown list is built from the collection, so it must be rebuilt after the move for the grid
  // to show the new order.
  FData.UpdateDispTaxaList();
  DataGrid->InvalidateGrid();
  ViewChanged = true;
}

// ---- commands ----

void TV_DistDataExplorer::ApplyOtuChanges() {
  if (!IsShowingActiveData()) return;
  // Without a change to apply, the flags and the grid stay as they are.
  if (!ApplyDistOtuChanges(FData, FState)) return;
  DataSubsetChanged = true;
  ViewChanged = true;
  SizeGrid();
  AdjustNameColumnWidth();
  DataGrid->InvalidateGrid();
}

void TV_DistDataExplorer::DecPrecisionClick() {
  if (DecreaseDistPrecision(FState)) {
    const int name = DataGrid->ColWidth(0);
    // Shorter figures need less room, so the columns shrink to a small width and the next paint
    // widens them again through GrowColumns. The name column keeps its width.
    DataGrid->SetDefaultColWidth(kShrunkColumnWidth);
    DataGrid->SetColWidth(0, name);
    DataGrid->InvalidateGrid();
  }
  ApplyActionState();
  SpinEdit1->setValue(FState.Precision);
  ViewChanged = true;
}

void TV_DistDataExplorer::IncPrecisionClick() {
  // No width is set here, since painting the longer figures makes the columns grow by itself.
  if (IncreaseDistPrecision(FState)) DataGrid->InvalidateGrid();
  ApplyActionState();
  SpinEdit1->setValue(FState.Precision);
  ViewChanged = true;
}

void TV_DistDataExplorer::ShowOnlySelectedClick() {
  if (!IsShowingActiveData()) return;
  // The state comes first, then the list, then the grid size, the same order as in Initialize.
  FState.SetShowOnlySelected(DispSelTaxaItem->isChecked());
  FData.UpdateDispTaxaList();
  SizeGrid();
  DataGrid->InvalidateGrid();
  ViewChanged = true;
}

void TV_DistDataExplorer::SortClick(QAction* sender) {
  if (!IsShowingActiveData()) return;
  // Sorting reorders the taxa collection itself, so it also affects other users of the collection.
  // The number of taxa stays the same and the grid needs no new size; a sender other than the two
  // named here means input order.
  if (sender == DispSortAlphaItem) FData.OtuInfos->SortByNameAsc();
  else if (sender == DispSortGpItem) FData.OtuInfos->SortByGroupAsc();
  else FData.OtuInfos->SortByInputOrder();
  FData.UpdateDispTaxaList();
  ViewChanged = true;
  DataGrid->InvalidateGrid();
}

void TV_DistDataExplorer::GroupNamesClick() {
  FState.DispGroupNames = DispGpNamesItem->isChecked();
  // The width depends on the check mark, since group names take up room only while they are shown.
  AdjustNameColumnWidth();
  DataGrid->InvalidateGrid();
  ViewChanged = true;
}

void TV_DistDataExplorer::ChangeFontClick() {
  QFont font = DataGrid->font();
  if (ChooseFont(font, this)) {
    // The grid must have the new font before ResetCellSizes, which measures with the grid's font.
    DataGrid->setFont(font);
    ResetCellSizes();
    DataGrid->InvalidateGrid();
    FState.Font = SpecOf(font);
  }
  ViewChanged = true;
}

void TV_DistDataExplorer::OverallClick() {
  if (!IsShowingActiveData()) return;
  // The average is written with the precision the grid is using.
  MessageDlg(DistOverallAverageText(FData, FState.Precision), mtInformation, {mbOK});
}

void TV_DistDataExplorer::FileSaveToFileItemClick(QAction* sender) {
  if (!IsShowingActiveData()) return;
  // Stays so for the menu item and the general export button; the four other buttons name a
  // format.
  TDistExportSender s = desAny;
  if (sender == ExportORVATBtn) s = desOwn;
  else if (sender == ExportXLTBtn) s = desExcel;
  else if (sender == ExportCSVTBtn) s = desCsv;
  else if (sender == ExportTextTBtn) s = desText;
  THtmlOptionsPage page;
  page.PageName = kDistExportPage;
  page.Script = DistDataExportScript(s, FState.Precision);
  page.Caption = "Distance Data Export Options";
  page.ClientWidth = 390;
  page.ClientHeight = 350;
  page.HelpContext = kDistDataExportHelpContext;
  page.RequestName = kDistExportRequest;
  try {
    // The export goes on in the callback, once the user's choices arrive from the options page.
    HtmlOptionsDialog().LoadOptionsDialog(page, [this](const TProcessMessage& reply) {
      ExportOptionsReceived(reply.Strings());
    });
  } catch (const EOrvaError& e) {
    ShowErrorMessage(EOrvaError(e.Message(), HC_Unexpected_Error));
  }
}

void TV_DistDataExplorer::ExportOptionsReceived(const std::vector<std::string>& values) {
  // Hidden before the checks, so that the options page does not stay open when the method returns
  // early or the export fails.
  HtmlOptionsDialog().HideDialog();
  if (!IsShowingActiveData()) return;
  try {
    // The reply's list of strings is turned into options first; an error in that step or in the
    // export itself is reported in the same way.
    RunDistDataExport(FData, DistDataExportOptionsFromReply(values));
  } catch (const std::exception& e) {
    ShowFailure(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TV_DistDataExplorer::SaveSessionClick() {
  if (!IsShowingActiveData()) return;
  TSaveFileRequest request;
  request.DefaultExt = "*.qdsx";
  request.Filter = "Data Session (*.qdsx)|*.qdsx|All files (*.*)|*.*";
  request.InitialDir = gSessionFolder;
  request.Title = "Please Choose a name for your Orva Data Session file";
  request.ConfirmOverwrite = false;  // asked below, about the session's own name
  std::string chosen = "*.qdsx";
  if (!DesktopApps().PromptSaveFileName(request, chosen)) return;
  // The name the file gets is the one the overwrite question asks about.
  chosen = SessionFileName(chosen);
  if (std::filesystem::exists(chosen) &&
      !AskYesNo(chosen + " already exists.\nDo you want to replace it?", "Confirm Save As", mtWarning))
    return;
  // Remembered once the user has settled on a name, even if writing the file fails afterwards.
  gSessionFolder = std::filesystem::path(chosen).parent_path().string();
  TPleaseWait wait(this);
  wait.SetCaption("Saving Distance Data Session File");
  wait.SetMessageText("Please Wait .... ");
  wait.Show();
  try {
    FData.WriteSessionFile(chosen);
  } catch (const std::exception& e) {
    // Takes the waiting window away before the message appears; after a successful save it goes
    // when the method ends.
    wait.Hide();
    ShowFailure(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TV_DistDataExplorer::EditTaxaGroupsClick() {
  if (!IsShowingActiveData()) return;
  // Only the Qt implementation of the result windows owns this dialog; with another one the
  // command does nothing.
  auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
  TTaxaGpsDlg* dlg = windows != nullptr ? windows->TaxaGpsDlg() : nullptr;
  if (dlg == nullptr) return;
  // Blocks until the dialog is closed. Its edits go into the taxa collection, whose IsModified
  // flag tells whether there is something to apply.
  dlg->exec();
  try {
    if (FData.OtuInfos->IsModified) {
      ApplyOtuChanges();
      // Cleared only after the changes were applied, so an exception leaves the flag set and the
      // next use of the command tries again.
      FData.OtuInfos->IsModified = false;
      DataGrid->InvalidateGrid();
    }
  } catch (const std::exception& e) {
    ShowFailure(e.what());
  }
}

void TV_DistDataExplorer::FormHelp(int helpContext) {
  try {
    const std::vector<int> known = KnownHelpContexts();
    const bool mapped = std::find(known.begin(), known.end(), helpContext) != known.end();
    // A number without a page of its own opens the help at the general keyword.
    BrowserWindows().ShowHelpPage(mapped ? MapHelpContextToPage(helpContext) : kHelpKeyword);
  } catch (const std::exception& e) {
    ShowFailure(std::string("Oh no! Failed to initialize the help browser: ") + e.what());
  }
}

// ---- group means ----

TDisplayMatrixDlg* ShowInputDistGroupAverages(char kind) {
  // Another letter gives null without a message, and so does the lack of active data.
  if (kind != 'T' && kind != 'U' && kind != 'V') return nullptr;
  TD_InputDistdata* data = D_InputDistData();
  if (data == nullptr) return nullptr;
  try {
    TGroupAverageTable t = InputDistGroupAverageTable(*data, kind);
    // Averaged input data have no caption: its button and menu go before the menu bar is built.
    auto* w = new TDisplayMatrixDlg(nullptr);
    // The window has no parent and deletes itself when closed, so the returned pointer is good
    // only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->SetD_DisplayMatrix(t.Data);
    w->SetVS_DisplayMatrix(t.State);
    w->SetExportFormats(kAllExportFormats);
    w->setWindowTitle(ToQString(t.Caption));
    w->ShowCaptionAction->setVisible(false);
    w->ShowCaptionAction->setEnabled(false);
    w->miGenerateCaption->setVisible(false);
    w->show();
    return w;
  } catch (const EOrvaError& e) {
    ShowErrorMessage(EOrvaError(e.Message(), HC_Unexpected_Error));
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(e.what(), HC_Unexpected_Error));
  }
  // Reached after an error has been shown, so null does not tell the caller whether a message
  // appeared.
  return nullptr;
}

}  // namespace orva
