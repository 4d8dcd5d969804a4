/*
 * Runs the window where genes are searched and mutation predictions are listed, exported and
 * inspected. The window passes itself to a request cycle, FCycle, which owns the prediction
 * records; grid row n shows record n - 1, and row 0 is the header. A gene search goes out on a
 * worker thread and its answer returns through the locked FExchange, which a timer polls.
 * Selecting a prediction pushes its record to the separate detail view, which shares the same
 * exchange. Actions are kept by name in FActions, so BuildActions has to run before the menus or
 * any state update.
 */
#include "ui/tools/TMutationExplorerForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MMultiStageProgressForm.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TAboutBox.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TGridColumnResizer.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/MSavePrompts.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/tools/TMdWelcomeForm.h"
#include "ui/tools/TMutationDetailViewForm.h"
#include "ui/tools/TTuloxMessageDlg.h"
#include "ui/tools/TTuloxSearchDlg.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

// The one window of this kind. Instance sets it and the destructor clears it, so a later Instance
// call builds a new window instead of returning a dead pointer. It is a plain pointer: deleting
// the window is left to its Qt parent.
TMutationExplorerForm* MutationExplorerForm = nullptr;

// Colours as designed (BGR values $E9E9E9, $F7F8F8, $A68517, $D2C7A0, $000080, $FF0000).
const QColor kRowOdd(0xE9, 0xE9, 0xE9);
const QColor kRowEven(0xF8, 0xF8, 0xF7);
// In the predictions table this marks the top row of the selection, the one whose record the
// detail view shows; further selected rows get kSelectedRows. With rows 2 to 4 selected, row 2 is
// drawn in this colour and rows 3 and 4 in the lighter one.
const QColor kAnchorRow(0x17, 0x85, 0xA6);
const QColor kSelectedRows(0xA0, 0xC7, 0xD2);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kLinkBlue(0x00, 0x00, 0xFF);

// Zero-based column of the gene table that holds the link text. DrawGeneCell also has the text
// under a literal case 3, and the header and width samples are listed by position, so moving the
// column means changing all of them.
constexpr int kGeneLinkColumn = 3;

// Serves both the painting and the width fitting of the predictions table. The two must agree,
// because right-aligned cells get two trailing blanks that have to be counted when a column is
// measured.
Qt::Alignment ColumnAlignment(int col) {
  switch (col) {
    case 0: case 4: case 5: case 8: return Qt::AlignHCenter;
    case 1: case 13: case 14: case 15: case 16: case 17: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

// The last folder an open dialog of this window used (the process's folder is never changed).
QString& LastOpenFolder() {
  // Lives as long as the process and is empty until a file has been chosen; callers then fall back
  // to the documents folder. Import and export share it, so either one moves the starting folder
  // of the other.
  static QString folder;
  return folder;
}

}  // namespace

// The owner matters only on the call that creates the window, where it becomes the Qt parent;
// later calls return the existing window and ignore the argument. Use Existing to ask for the
// window without creating it, which may give null.
TMutationExplorerForm& TMutationExplorerForm::Instance(QWidget* owner) {
  if (!MutationExplorerForm) MutationExplorerForm = new TMutationExplorerForm(owner);
  return *MutationExplorerForm;
}

TMutationExplorerForm* TMutationExplorerForm::Existing() { return MutationExplorerForm; }

// The order of the steps counts: the cycle exists before the grids whose painting asks it for
// records, the actions before the menus that list them, and the pages before UpdateActionStates,
// which reads the current page and the table's selection.
TMutationExplorerForm::TMutationExplorerForm(QWidget* parent)
    : QMainWindow(parent), FExchange(NewMutationExchange()) {
  setWindowFlag(Qt::Window);
  setWindowTitle(QStringLiteral("Mutation Explorer"));
  setObjectName(QStringLiteral("MutationExplorerForm"));
  setProperty("helpKeyword", QStringLiteral("Mutation_Explorer.htm"));
  setProperty("helpContext", 3096);
  // The cycle gets a reference to this window and calls back into it for progress, status and
  // table changes, so it must not outlive the window. The destructor resets it explicitly while
  // the widgets still exist.
  FCycle = std::make_unique<TMutationRequestCycle>(*this, FExchange);
  FResizer = new TGridColumnResizer;
  BuildActions();
  BuildPages();
  BuildMenus();
  FStatus0 = new QLabel(this);
  FStatus0->setMinimumWidth(400);
  FStatus1 = new QLabel(QStringLiteral("Displaying 0 Predictions"), this);
  statusBar()->addWidget(FStatus0);
  statusBar()->addWidget(FStatus1, 1);
  SetStatus("Idle");

  FProgress = new TMultiStageProgressForm(this);
  FSearchDlg = new TTuloxSearchDlg(this);
  FSearchDlg->hide();

  // The first timer polls for an answer four times a second; the second fires once and gives up.
  // With these values a search gets about 20000 / 250 = 80 polls before it is reported as timed
  // out.
  GeneSearchTimer.setInterval(250);
  GeneSearchTimeoutTimer.setInterval(20000);
  GeneSearchTimeoutTimer.setSingleShot(true);
  connect(&GeneSearchTimer, &QTimer::timeout, this, [this] { GeneSearchTimerTimer(); });
  connect(&GeneSearchTimeoutTimer, &QTimer::timeout, this, [this] { GeneSearchTimeOutTimerTimer(); });

  resize(980, 520);
  FPages->setCurrentWidget(GeneSearchPage);
  // Built hidden and given the same exchange, so its own downloads work with the same shared state
  // as the searches and the request cycle. It has its own copy of the precision, which has to be
  // set again whenever FPrecision changes here.
  FDetailView = new TMutationDetailViewForm(FExchange, this);
  FDetailView->FPrecision = FPrecision;
  FDetailView->move(x() + width() + 10, y());
  FDetailView->hide();
  UpdateActionStates();
}

TMutationExplorerForm::~TMutationExplorerForm() {
  // Workers still inside a request keep their share of the state; they find both cancel flags
  // set, and none of their handlers reaches this window any more.
  FExchange->Shutdown();
  GeneSearchTimer.stop();
  GeneSearchTimeoutTimer.stop();
  // The cycle is asked to delete its cache files before it is destroyed, and before the sweep of
  // the folder below.
  FCycle->DeleteAllCacheFiles();
  FCycle.reset();
  // Whatever else the requests left in the private folder goes with the window.
  std::error_code ec;
  // With the error code passed in, a folder that can't be opened gives an empty loop instead of an
  // exception leaving the destructor. Only regular files are removed; subfolders stay.
  for (const auto& entry : fs::directory_iterator(FExchange->Folder, ec))
    if (entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
  // The resizer is created without a Qt parent, so nothing else deletes it.
  delete FResizer;
  if (MutationExplorerForm == this) MutationExplorerForm = nullptr;
}

// Creates an action owned by the window and files it under its name, which is also its object
// name. Menus, toolbar and the enable and disable lists all find actions by this string, so a
// renamed action has to be renamed in each of those lists. A null icon name leaves the action with
// its caption only.
QAction* TMutationExplorerForm::MakeAction(const char* name, const QString& caption, const char* icon) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromUtf8(name));
  if (icon) a->setIcon(QIcon(QStringLiteral(":/tools/breeze/") + QString::fromUtf8(icon) + QStringLiteral(".svg")));
  FActions[name] = a;
  return a;
}

QAction* TMutationExplorerForm::Action(const std::string& name) const {
  // Uses find rather than the index operator, so asking for an unknown name returns null and
  // doesn't add an empty entry to FActions.
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

void TMutationExplorerForm::BuildActions() {
  connect(MakeAction("ImportQueryDataFileAction", QStringLiteral("&Import Query Data From File"), "document-import"),
          &QAction::triggered, this, [this] { ImportQueryDataFileActionExecute(); });
  connect(MakeAction("GeneSearchAction", QStringLiteral("&Search for a Gene"), "system-search"), &QAction::triggered,
          this, [this] {
            SetGeneSearchTabVisible(true);
            SelectGeneSearchPage();
          });
  connect(MakeAction("ExportExcelAction", QStringLiteral("Export Table to &Excel File"), "document-export"),
          &QAction::triggered, this, [this] { ExportExcelActionExecute(); });
  connect(MakeAction("ExportCsvAction", QStringLiteral("Export Table to a CSV File"), "text-csv"), &QAction::triggered,
          this, [this] { ExportCsvActionExecute(); });
  connect(MakeAction("QuitAction", QStringLiteral("&Quit")), &QAction::triggered, this, [this] { close(); });
  connect(MakeAction("CopyAction", QStringLiteral("&Copy to Clipboard"), "edit-copy"), &QAction::triggered, this,
          [this] { CopyActionExecute(); });
  connect(MakeAction("SelectAllAction", QStringLiteral("Select &All"), "edit-select-all"), &QAction::triggered, this,
          [this] { SelectAllActionExecute(); });
  connect(MakeAction("ClearTableAction", QStringLiteral("&Clear Table"), "edit-clear-all"), &QAction::triggered, this,
          [this] { ClearTableActionExecute(); });
  connect(MakeAction("IncreasePrecisionAction", QStringLiteral("&Increase Precision"), "format-precision-more"),
          &QAction::triggered, this, [this] { ChangePrecision(1); });
  connect(MakeAction("DecreasePrecisionAction", QStringLiteral("&Decrease Precision"), "format-precision-less"),
          &QAction::triggered, this, [this] { ChangePrecision(-1); });
  connect(MakeAction("BestFitColsAction", QStringLiteral("&Resize Columns to Best-fit"), "zoom-fit-width"),
          &QAction::triggered, this, [this] { FitPredictionColumns(); });
  QAction* find = MakeAction("FindAction", QStringLiteral("&Find..."), "edit-find");
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(find, &QAction::triggered, this, [this] { FindActionExecute(); });
  QAction* next = MakeAction("FindNextAction", QStringLiteral("Find &Next"), "go-down-search");
  next->setShortcut(QKeySequence(Qt::Key_F3));
  connect(next, &QAction::triggered, this, [this] { FindNextActionExecute(); });
  QAction* onTop = MakeAction("ToggleDetailsOnTopAction", QStringLiteral("&Keep Detail View On Top"), "window-pin");
  onTop->setCheckable(true);
  // Changing a window flag makes Qt hide the window, so a view that was visible has to be shown
  // again afterwards. When the option is switched off, this window is raised too, so that it can
  // come in front of the detail view.
  connect(onTop, &QAction::toggled, this, [this](bool on) {
    if (!FDetailView) return;
    const bool shown = FDetailView->isVisible();
    FDetailView->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) FDetailView->show();
    if (!on) {
      raise();
      activateWindow();
    }
  });
  QAction* toolbar = MakeAction("ShowToolbarAction", QStringLiteral("&Show Toolbar"));
  toolbar->setCheckable(true);
  connect(toolbar, &QAction::toggled, this, [this](bool on) { ToolBar1->setVisible(on); });
  connect(MakeAction("ShowDetailViewAction", QStringLiteral("Show &Details View"), "view-list-details"),
          &QAction::triggered, this, [this] { ShowDetailViewActionExecute(); });
  // The cast gives null when the installed result windows aren't the Qt ones, and then the action
  // does nothing. It only brings an existing explorer to the front and never creates one.
  connect(MakeAction("ShowSDEAction", QStringLiteral("Sequence Data &Explorer"), "view-list-tree"), &QAction::triggered,
          this, [] {
            auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
            TV_SeqDataExplorer* e = windows ? windows->SeqDataExplorer() : nullptr;
            if (e && MainWindowHost().HasActiveData()) {
              e->showNormal();
              e->raise();
              e->activateWindow();
            }
          });
  connect(MakeAction("HelpAction", QStringLiteral("&Contents"), "help-contents"), &QAction::triggered, this,
          [] { BrowserWindows().ShowHelpPage("Mutation_Explorer.htm"); });
  // F1 sits on an action of its own that is in no menu or toolbar, so it must be added to the
  // window itself; a shortcut works only while its action belongs to a widget.
  auto* f1 = new QAction(this);
  f1->setShortcut(QKeySequence(Qt::Key_F1));
  connect(f1, &QAction::triggered, this, [] { BrowserWindows().ShowHelpPage("Mutation_Explorer.htm"); });
  addAction(f1);
  connect(MakeAction("AboutAction", QStringLiteral("&About")), &QAction::triggered, this, [this] {
    TAboutBox box(this);
    box.setWindowTitle(ToQString("About ORVA-MD (Build#: " + GetBuildString() + ")"));
    box.exec();
  });
  QAction* autoWidth = MakeAction("ToggleAutoWidthAction", QStringLiteral("&Toggle Auto Column Widths"));
  autoWidth->setCheckable(true);
  connect(autoWidth, &QAction::toggled, this, [this](bool on) {
    if (on) FitPredictionColumns();
  });
  MakeAction("FilterAction", QStringLiteral("&Filter..."));
  MakeAction("ReplaceNASymbolsAction", QStringLiteral("Set NA String"));

  // The toggle handler of ShowToolbarAction above uses ToolBar1, which is created only here. That
  // works because the handler runs on a toggle and nothing toggles the action before this point.
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(22, 22));
  addToolBar(ToolBar1);
  for (const char* name :
       {"ImportQueryDataFileAction", "ExportExcelAction", "ExportCsvAction", "|", "CopyAction", "SelectAllAction", "|",
        "IncreasePrecisionAction", "DecreasePrecisionAction", "ClearTableAction", "BestFitColsAction", "|", "FindAction",
        "FindNextAction", "|", "GeneSearchAction", "HelpAction", "|", "ToggleDetailsOnTopAction", "ShowDetailViewAction",
        "ShowSDEAction"}) {
    // The "|" entries are separators, not action names. Any other entry must have been passed to
    // MakeAction, since the index operator would quietly insert a null action for an unknown name.
    if (std::string(name) == "|") ToolBar1->addSeparator();
    else ToolBar1->addAction(FActions[name]);
  }
}

// Builds the menus as submenus of one QMenu and hands that to ShowMenuBar. GeneSearchAction is
// listed under both File and Windows; it is the same QAction, so enabling or disabling it changes
// both entries and the toolbar button together.
void TMutationExplorerForm::BuildMenus() {
  FMenu = new QMenu(this);
  auto add = [this](const QString& title, std::initializer_list<const char*> names) {
    QMenu* m = FMenu->addMenu(title);
    for (const char* n : names) m->addAction(FActions[n]);
  };
  add(QStringLiteral("&File"),
      {"ImportQueryDataFileAction", "GeneSearchAction", "ExportExcelAction", "ExportCsvAction", "QuitAction"});
  add(QStringLiteral("&Edit"), {"CopyAction", "SelectAllAction", "ClearTableAction"});
  add(QStringLiteral("&Format"), {"IncreasePrecisionAction", "DecreasePrecisionAction", "BestFitColsAction"});
  add(QStringLiteral("&Search"), {"FindAction", "FindNextAction"});
  add(QStringLiteral("&Options"), {"ToggleDetailsOnTopAction", "ShowToolbarAction"});
  add(QStringLiteral("&Windows"), {"ShowDetailViewAction", "GeneSearchAction", "ShowSDEAction"});
  add(QStringLiteral("&Help"), {"HelpAction", "AboutAction"});
  ShowMenuBar(this, FMenu);
}

void TMutationExplorerForm::BuildPages() {
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("PageControl"));
  GeneSearchPage = new QWidget;
  PredictionDataPage = new QWidget;
  FPages->addTab(GeneSearchPage, QStringLiteral("Gene Search"));
  FPages->addTab(PredictionDataPage, QStringLiteral("Predictions"));
  setCentralWidget(FPages);

  auto* gl = new QVBoxLayout(GeneSearchPage);
  auto* panel = new QHBoxLayout;
  Label1 = new QLabel(
      QStringLiteral("Search By  Gene Name, Gene  Product, or RefSeq ID ( mRNA ID or  Peptide ID) "), GeneSearchPage);
  Edit1 = new QLineEdit(GeneSearchPage);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  SearchBtn = new QPushButton(QStringLiteral("&Search"), GeneSearchPage);
  SearchBtn->setDefault(true);
  SearchBtn->setAutoDefault(true);
  panel->addWidget(Label1);
  panel->addWidget(Edit1, 1);
  panel->addWidget(SearchBtn);
  gl->addLayout(panel);
  connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
  // Return in the edit field starts a search only while the button is enabled.
  // StartGeneSearchTimers disables the button, so pressing Return during a running search can't
  // start a second one.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (SearchBtn->isEnabled()) SearchBtnClick();
  });

  FGeneGrid = new TDrawGrid(GeneSearchPage);
  FGeneGrid->setObjectName(QStringLiteral("GeneSearchDrawGrid"));
  FGeneGrid->SetColCount(5);
  FGeneGrid->SetFixedCols(0);
  FGeneGrid->SetFixedRows(1);
  // The header counts as a row, so a row count of 1 means an empty table; the same holds for the
  // predictions grid.
  FGeneGrid->SetRowCount(1);
  FGeneGrid->SetOptions(goFixedLines | goLines | goColSizing);
  // With default drawing off, the cell contents come from the OnDrawCell handler, which therefore
  // has to fill the background as well as write the text.
  FGeneGrid->SetDefaultDrawing(false);
  FGeneGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawGeneCell(p, col, row, rect);
  };
  // Without mouse tracking Qt reports moves only while a button is held down, and eventFilter
  // could not change the cursor when the pointer merely passes over a link.
  FGeneGrid->viewport()->setMouseTracking(true);
  FGeneGrid->viewport()->installEventFilter(this);
  connect(FGeneGrid, &TDrawGrid::CellClicked, this, [this](int col, int row) {
    if (col == kGeneLinkColumn && row >= 1) DiagnoseGeneClick(row);
  });
  // The highlight runs along the whole row, so a move of the current cell repaints the grid and
  // not just the two cells involved.
  connect(FGeneGrid, &TDrawGrid::CurrentChanged, this, [this](int, int) { FGeneGrid->InvalidateGrid(); });
  gl->addWidget(FGeneGrid, 1);

  auto* pl = new QVBoxLayout(PredictionDataPage);
  pl->setContentsMargins(0, 0, 0, 0);
  FPredictions = new TDrawGrid(PredictionDataPage);
  FPredictions->setObjectName(QStringLiteral("PredictionsDrawGrid"));
  // One column more than there are prediction fields: column 0 is the narrow fixed one with the
  // ">" marker, so field c is in grid column c, counting from 1.
  FPredictions->SetColCount(kPredictionColumns + 1);
  FPredictions->SetFixedCols(1);
  FPredictions->SetFixedRows(1);
  FPredictions->SetRowCount(1);
  FPredictions->SetOptions(goFixedLines | goLines | goRangeSelect | goColSizing);
  FPredictions->SetDefaultDrawing(false);
  FPredictions->SetColWidth(0, 18);
  FPredictions->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawPredictionCell(p, col, row, rect);
  };
  connect(FPredictions, &TDrawGrid::CurrentChanged, this, [this](int, int) { SelectionChanged(); });
  connect(FPredictions, &TDrawGrid::CellDoubleClicked, this, [this](int, int) { ShowDetailViewActionExecute(); });
  pl->addWidget(FPredictions);
  // The base colour fills the part of the viewport that no cell covers, so the area below the last
  // row matches the table.
  for (TDrawGrid* g : {FGeneGrid, FPredictions}) {
    QPalette pal = g->viewport()->palette();
    pal.setColor(QPalette::Base, kRowOdd);
    g->viewport()->setPalette(pal);
  }
  // Connected last on purpose: adding the first tab already emits currentChanged, and the handler
  // writes to the count label, which the constructor creates only after BuildPages returns. The
  // count shown is the row count less the header, so a grid of 13 rows gives 12.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int) {
    UpdateActionStates();
    const bool genes = FPages->currentWidget() == GeneSearchPage;
    if (genes) Edit1->setFocus();
    const TDrawGrid* g = genes ? FGeneGrid : FPredictions;
    SetCountPanel("Displaying " + std::to_string(g->RowCount() - 1) +
                  (genes ? " query result(s)" : " prediction(s)") + "   ");
  });
}

// ---- drawing ----

std::string TMutationExplorerForm::PredictionCellDisplay(int col, int row) const {
  // Row 0 gives the column headers, with an empty corner cell. Other rows map to record row - 1,
  // and a missing record or a column below 1 gives an empty text, so a repaint while the table and
  // the records differ in length draws blanks.
  if (row == 0) return col == 0 ? std::string() : PredictionColumnHeader(col);
  const TMutationDiagnosis* d = FCycle->Diagnosis(row - 1);
  if (!d || col < 1) return {};
  return PredictionCellText(*d, col, FPrecision);
}

void TMutationExplorerForm::DrawPredictionCell(QPainter& p, int col, int row, const QRect& rect) {
  const QRect sel = FPredictions->Selection();
  const QColor buttonFace = palette().color(QPalette::Button);
  const QRect textRect = rect.adjusted(2, 2, -2, 0);
  const QFont font = p.font();
  if (row == 0) {
    p.fillRect(rect, buttonFace);
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignCenter, ToQString(PredictionCellDisplay(col, 0)));
    return;
  }
  if (col == 0) {
    p.fillRect(rect, buttonFace);
    // The marker goes only on the top row of the selection, and only if that row has a record
    // behind it.
    if (row == sel.top() && row <= static_cast<int>(FCycle->Diagnoses().size())) {
      QFont bold = font;
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(kMaroon);
      p.drawText(rect, Qt::AlignCenter, QStringLiteral(">"));
      p.setFont(font);
    }
    return;
  }
  // A selection that starts in the fixed column isn't highlighted. QRect's bottom is inclusive
  // here, so a single selected row has top equal to bottom.
  const bool inSelection = sel.left() != 0 && row >= sel.top() && row <= sel.bottom();
  if (inSelection) {
    p.fillRect(rect, row == sel.top() ? kAnchorRow : kSelectedRows);
    p.setPen(Qt::white);
    if (col == sel.left()) {
      QFont bold = font;
      bold.setBold(true);
      p.setFont(bold);
    }
  } else {
    p.fillRect(rect, row % 2 == 1 ? kRowOdd : kRowEven);
    p.setPen(Qt::black);
  }
  std::string text = PredictionCellDisplay(col, row);
  const Qt::Alignment align = ColumnAlignment(col);
  // Two blanks keep right-aligned numbers off the grid line. FitPredictionColumns adds the same
  // two when it measures, so a change to one needs the same change in the other.
  if (align == Qt::AlignRight) text += "  ";
  p.drawText(textRect, align | Qt::AlignTop, ToQString(text));
  p.setFont(font);
}

void TMutationExplorerForm::DrawGeneCell(QPainter& p, int col, int row, const QRect& rect) {
  const QFont font = p.font();
  const QRect textRect = rect.adjusted(2, 2, -2, 0);
  if (row == 0) {
    p.fillRect(rect, palette().color(QPalette::Button));
    // One caption for each of the five columns set in BuildPages. The array is indexed by column
    // without a check, so raising the column count needs more entries here.
    static const char* headers[] = {"Gene Name", "Peptide ID", "Gene Product", "", ""};
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignCenter, QString::fromUtf8(headers[col]));
    p.setFont(font);
    return;
  }
  // The link column stays out of the highlight, so its blue underlined text keeps a light
  // background.
  const bool anchor = row == FGeneGrid->Selection().top() && col != kGeneLinkColumn;
  p.fillRect(rect, anchor ? kAnchorRow : (row % 2 == 1 ? kRowEven : kRowOdd));
  // Rows past the stored entries get their background and no text. This happens when a new search
  // has cleared FGeneEntries but the grid still has the row count of the previous results; the
  // check also keeps the index below in range.
  if (row > static_cast<int>(FGeneEntries.size())) return;
  const TGeneEntry& e = FGeneEntries[static_cast<size_t>(row - 1)];
  QString text;
  switch (col) {
    case 0: text = ToQString(e.GeneName); break;
    case 1: text = ToQString(e.NpId); break;
    case 2: text = ToQString(e.Product); break;
    case 3: text = QStringLiteral("Diagnose Variant"); break;
    default: break;
  }
  QFont f = font;
  if (col == kGeneLinkColumn) {
    f.setUnderline(true);
    p.setPen(kLinkBlue);
  } else {
    p.setPen(anchor ? Qt::white : Qt::black);
    if (anchor && col == FGeneGrid->Selection().left()) f.setBold(true);
  }
  p.setFont(f);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
  p.setFont(font);
}

// ---- gene search ----

void TMutationExplorerForm::SetGeneSearchTimeout(int ms) { GeneSearchTimeoutTimer.setInterval(ms); }

// Puts the window into its searching state. The search button and the import action stay disabled
// until StopGeneSearchTimers, which the result, timeout and error paths all call, so a new way of
// ending a search must call it too.
void TMutationExplorerForm::StartGeneSearchTimers() {
  GeneSearchTimer.start();
  GeneSearchTimeoutTimer.start();
  SearchBtn->setEnabled(false);
  FActions["ImportQueryDataFileAction"]->setEnabled(false);
}

void TMutationExplorerForm::StopGeneSearchTimers() {
  GeneSearchTimer.stop();
  GeneSearchTimeoutTimer.stop();
  SearchBtn->setEnabled(true);
  SearchBtn->setDefault(true);
  // The status is reset only when no predictions are loaded, so a gene search doesn't wipe the
  // status text that belongs to a filled table.
  if (FCycle->Diagnoses().empty()) SetStatus("Idle");
  FActions["ImportQueryDataFileAction"]->setEnabled(true);
}

// Checks the term, resets the shared search state, starts the timers and then the worker. It
// returns without waiting: the answer is picked up by GeneSearchTimerTimer, a failure goes to
// GeneSearchError, and silence ends in GeneSearchTimeOutTimerTimer.
void TMutationExplorerForm::SearchBtnClick() {
  const std::string term = Trim(ToStdString(Edit1->text()));
  if (term.empty()) {
    ShowMessage("Please enter a valid search term");
    SetStatus("Idle");
    return;
  }
  try {
    // The old entries go before the request is sent, because ShowGeneSearchResults appends to this
    // list and would otherwise add new hits after those of the previous search.
    FGeneEntries.clear();
    SetStatus("Sending request to server...");
    const TGeneSearchQuery query = MakeGeneSearchQuery(term);
    if (query.Kind != gqValid) {
      FGeneGrid->SetRowCount(1);
      FGeneGrid->InvalidateGrid();
      ShowMessage("Search term must have at least 4 characters");
      SetStatus("Idle");
      return;
    }
    FProgress->StartMarquee();
    FProgress->StartOperation("Sending request to the server", "");
    FProgress->show();
    {
      // Clears the results of an earlier search before polling starts; otherwise the first timer
      // tick could take an old answer for the new one. The lock is needed because workers use the
      // same fields.
      std::lock_guard lock(FExchange->GeneSearchLock);
      FExchange->GeneSearchCancelled = false;
      FExchange->GeneSearchResults.clear();
    }
    StartGeneSearchTimers();
    TGeneSearchThread thread;
    thread.Url = GeneSearchUrl(FExchange->BaseUrl, query);
    // The handler has to be in place before Start, since the worker may fail as soon as it runs.
    thread.OnError = [this](const std::string& message) { GeneSearchError(message); };
    SetStatus("Sending request to the server");
    thread.Start(FExchange);
  } catch (const std::exception& e) {
    FGeneEntries.clear();
    FGeneGrid->SetRowCount(1);
    ShowMessage("An error occurred when querying the server: " + std::string(e.what()));
    SetStatus("Idle");
  }
}

// Each tick looks for an answer and leaves at once if there is none. The first result is moved out
// and the rest are dropped while the lock is held; the widgets are updated after the lock is
// released, so a worker never waits for the drawing.
void TMutationExplorerForm::GeneSearchTimerTimer() {
  std::unique_ptr<TZarnSearchResult> result;
  {
    std::lock_guard lock(FExchange->GeneSearchLock);
    if (FExchange->GeneSearchResults.empty()) return;
    result = std::move(FExchange->GeneSearchResults.front());
    FExchange->GeneSearchResults.clear();
    FExchange->GeneSearchCancelled = false;
  }
  FProgress->SetIdle();
  FProgress->hide();
  ShowGeneSearchResults(*result);
}

void TMutationExplorerForm::ShowGeneSearchResults(const TZarnSearchResult& result) {
  if (result.numResults() > 0) {
    // Entries are stored by value, so the table doesn't depend on the result object, which the
    // caller frees after this call. The grid gets one row more than there are hits, for the
    // header: 5 hits make 6 rows.
    for (int i = 0; i < result.numResults(); ++i) FGeneEntries.push_back(*result.GetEntry(i));
    FGeneGrid->SetRowCount(result.numResults() + 1);
    FitGeneSearchColumns();
    FGeneGrid->InvalidateGrid();
    SetCountPanel("Displaying " + std::to_string(result.numResults()) + " result(s)  ");
    SetStatus("Idle");
    UpdateActionStates();
  } else {
    SetStatus("Idle");
    ShowMessage("No results were found for the given query");
  }
  StopGeneSearchTimers();
}

void TMutationExplorerForm::GeneSearchTimeOutTimerTimer() {
  {
    // The flag tells the worker's side that nobody is waiting for the answer any more; the next
    // search sets it back to false.
    std::lock_guard lock(FExchange->GeneSearchLock);
    FExchange->GeneSearchCancelled = true;
  }
  StopGeneSearchTimers();
  FProgress->SetIdle();
  FProgress->hide();
  ShowMessage("Gene search timed Out: the server has not responded");
}

void TMutationExplorerForm::GeneSearchError(const std::string& message) {
  FPendingError = "Oops! An error occurred when querying the server: " + message;
  StopGeneSearchTimers();
  FProgress->SetIdle();
  FProgress->hide();
  SetStatus("Idle");
  ShowMessage(FPendingError);
}

void TMutationExplorerForm::DiagnoseGeneClick(int row) {
  if (row < 1 || row > static_cast<int>(FGeneEntries.size())) return;
  // A copy, not a reference, so both ids stay valid during the call below whatever happens to
  // FGeneEntries meanwhile.
  const TGeneEntry entry = FGeneEntries[static_cast<size_t>(row - 1)];
  try {
    EnsureDetailView();
    FDetailView->OpenGeneAlignment(entry.NmId, entry.NpId);
    UpdateActionStates();
    unsetCursor();
  } catch (const std::exception& e) {
    ShowMessage("An error occurred when activating the specified alignment: " + std::string(e.what()));
  }
}

void TMutationExplorerForm::FitGeneSearchColumns() {
  // The samples start with the captions, so a column is never measured narrower than its header or
  // link text. The longest text is chosen by number of characters, not by drawn width, and the
  // fifth column has nothing to measure.
  QStringList samples = {QStringLiteral("Gene Name"), QStringLiteral("Peptide ID"), QStringLiteral("Gene Product"),
                         QStringLiteral("Diagnose Variant"), QString()};
  for (const TGeneEntry& e : FGeneEntries) {
    if (ToQString(e.GeneName).size() > samples[0].size()) samples[0] = ToQString(e.GeneName);
    if (ToQString(e.NpId).size() > samples[1].size()) samples[1] = ToQString(e.NpId);
    if (ToQString(e.Product).size() > samples[2].size()) samples[2] = ToQString(e.Product);
  }
  FResizer->ResizeGridColumns(FGeneGrid, samples);
}

// ---- selection, columns, precision ----

const TMutationDiagnosis* TMutationExplorerForm::SelectedDiagnosis() const {
  // The top row of the selection decides, even when several rows are selected. With only the
  // header present the top may be 0, which asks for record -1, so callers must be ready for null.
  return FCycle->Diagnosis(FPredictions->Selection().top() - 1);
}

void TMutationExplorerForm::SelectionChanged() {
  FPredictions->InvalidateGrid();
  // ClearTableActionExecute switches FSyncDetailView off while it empties the table, so that
  // selection changes caused by the clearing don't hand the detail view a record that is about to
  // be deleted.
  if (!FSyncDetailView || !FDetailView) return;
  try {
    FDetailView->SetDiagnosis(SelectedDiagnosis());
  } catch (const std::exception& e) {
    ShowMessage("Error in MutationExplorer.SelectCell: " + std::string(e.what()));
  }
}

void TMutationExplorerForm::FitPredictionColumns() {
  QStringList samples;
  samples << QStringLiteral(">");
  const auto& records = FCycle->Diagnoses();
  // Only records from the start of the table up to about one screenful are measured, which keeps
  // the cost independent of the table's length. With 500 records and 20 visible rows, records 0 to
  // 20 are looked at; a longer text further down doesn't widen its column.
  const int last = std::min(static_cast<int>(records.size()) - 1, FPredictions->VisibleRowCount());
  for (int c = 1; c <= kPredictionColumns; ++c) {
    std::string longest = PredictionColumnHeader(c);
    for (int i = 0; i <= last; ++i) {
      const std::string t = PredictionCellText(*records[static_cast<size_t>(i)], c, FPrecision) +
                            (ColumnAlignment(c) == Qt::AlignRight ? "  " : "");
      if (t.size() > longest.size()) longest = t;
    }
    samples << ToQString(longest);
  }
  FResizer->ResizeGridColumns(FPredictions, samples);
}

void TMutationExplorerForm::ChangePrecision(int delta) {
  // Precision stays within 0 to 10, and the button that would leave the range is disabled at its
  // end: going from 9 to 10 disables Increase and leaves Decrease enabled. Records aren't changed;
  // both views format their values anew when they repaint.
  FPrecision = std::clamp(FPrecision + delta, 0, 10);
  FActions["IncreasePrecisionAction"]->setEnabled(FPrecision < 10);
  FActions["DecreasePrecisionAction"]->setEnabled(FPrecision > 0);
  FPredictions->InvalidateGrid();
  if (FDetailView) {
    FDetailView->FPrecision = FPrecision;
    FDetailView->SetDiagnosis(SelectedDiagnosis());
  }
}

void TMutationExplorerForm::SelectAllActionExecute() {
  if (FPredictions->RowCount() < 2) return;
  // QRect built from two corner points includes both, so this runs from the first record in column
  // 1 to the last row and column, leaving out the header and the marker column.
  FPredictions->SetSelection(QRect(QPoint(1, 1), QPoint(kPredictionColumns, FPredictions->RowCount() - 1)));
  SelectionChanged();
}

// ---- find ----

bool TMutationExplorerForm::FindFrom(int record, int column) {
  const auto& records = FCycle->Diagnoses();
  // Only the starting record is searched from the given column; the records after it are searched
  // from column 1. The search runs to the end of the table and doesn't wrap round to the top.
  for (int i = std::max(record, 0); i < static_cast<int>(records.size()); ++i) {
    const int c = records[static_cast<size_t>(i)]->FindInColumns(FFindTerm, i == record ? column : 1);
    if (c < 0) continue;
    FPredictions->SetCurrent(c, i + 1);
    SelectionChanged();
    // Stores where Find Next goes on, just after the hit. A hit in record 2, column 5, selects
    // grid row 3 and continues at record 2, column 6; a hit in the last column continues at column
    // 1 of record 3. When nothing is found the position stays as it was.
    if (c == kPredictionColumns) {
      FFindRow = i + 1;
      FFindCol = 1;
    } else {
      FFindRow = i;
      FFindCol = c + 1;
    }
    return true;
  }
  return false;
}

void TMutationExplorerForm::FindActionExecute() {
  if (FCycle->Diagnoses().empty()) return;
  if (FSearchDlg->exec() != QDialog::Accepted) return;
  FFindTerm = ToStdString(FSearchDlg->Edit1->text());
  // A new term always starts at the first record, whatever is selected. Find Next is enabled only
  // if this first search had a hit.
  FFindRow = 0;
  FFindCol = 1;
  const bool found = !Trim(FFindTerm).empty() && FindFrom(0, 1);
  FActions["FindNextAction"]->setEnabled(found);
  if (!found) ShowMessage("The search term \"" + FFindTerm + "\" was not found");
}

void TMutationExplorerForm::FindNextActionExecute() {
  if (FCycle->Diagnoses().empty()) return;
  if (FFindTerm.empty()) {
    FindActionExecute();
    return;
  }
  if (!FindFrom(FFindRow, FFindCol)) ShowMessage("The search term \"" + FFindTerm + "\" was not found");
}

// ---- clear, export, copy ----

void TMutationExplorerForm::ClearTableActionExecute() {
  // The detail view holds a bare pointer to a record, so it is given null before ClearRecords
  // frees the records. The grid is cut to its header before that too, and following the selection
  // is switched on again only at the end.
  FSyncDetailView = false;
  if (FDetailView) {
    FDetailView->SetDiagnosis(nullptr);
    FDetailView->hide();
  }
  FPredictions->SetRowCount(1);
  FPredictions->InvalidateGrid();
  FCycle->ClearRecords();
  UpdateActionStates();
  SetStatus("Table Cleared");
  FPrecision = 2;
  if (FDetailView) FDetailView->FPrecision = FPrecision;
  FSyncDetailView = true;
}

std::string TMutationExplorerForm::AskExportFile(const QStringList& filters, const std::string& extension) {
  // The extension is changed before the overwrite question, so the question is about the file
  // that will be written.
  const TSaveFileChooser chooser = SetSaveFileChooser({});
  // The setter returns the chooser that was installed, so reading it means swapping in an empty
  // one and putting the old one straight back.
  SetSaveFileChooser(chooser);
  std::vector<std::string> lines;
  for (const QString& l : filters) lines.push_back(ToStdString(l));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& l : lines) {
    // Each filter is written as "label=pattern" and split at the first equals sign: "CSV files
    // (*.csv)=*csv" becomes the label "CSV files (*.csv)" and the pattern "*csv". Without an
    // equals sign the pattern is empty.
    const size_t eq = l.find('=');
    pairs.emplace_back(l.substr(0, eq), eq == std::string::npos ? std::string() : l.substr(eq + 1));
  }
  const QString filter = QtFileFilter(pairs);
  const QString selected = filter.section(QStringLiteral(";;"), 0, 0);
  const QString title = QStringLiteral("Please specify a file to save to");
  QString start = LastOpenFolder().isEmpty() ? ToQString(GetMyDocumentsDir()) : LastOpenFolder();
  for (;;) {
    // An installed chooser takes the place of the dialog. The dialog's own overwrite question is
    // switched off, since it would ask about the name as typed and not about the name with the
    // final extension.
    QString chosen = chooser ? chooser(title, start, filter, selected)
                             : QFileDialog::getSaveFileName(this, title, start, filter, nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return {};
    // The extension is forced whatever was typed: with ".xls", both "table" and "table.xlsx"
    // become "table.xls", and "run.2" becomes "run.xls", because the part after the last dot is
    // replaced.
    std::string name = fs::path(ToStdString(chosen)).replace_extension(extension).string();
    LastOpenFolder() = ToQString(fs::path(name).parent_path().string());
    if (!fs::exists(name)) return name;
    const TModalResult answer =
        MessageDlg("The file " + name + " exists. Shall we overwrite it?", mtWarning, {mbYes, mbNo, mbCancel});
    // Yes accepts the file, No opens the dialog again starting from the refused name, and any
    // other answer gives up. Callers take the empty string as cancelled and write nothing.
    if (answer == mrYes) return name;
    if (answer != mrNo) return {};
    start = ToQString(name);
  }
}

void TMutationExplorerForm::ExportTo(const std::string& fileName, bool csv) {
  TMultiStageProgressForm progress(this);
  progress.CancelButton->setEnabled(false);
  progress.StartMultiStage();
  progress.StartOperation("Exporting to Excel", "Preparing Data");
  progress.show();
  try {
    // Both formats are written from the same workbook, so the CSV and Excel files hold the same
    // values at the current precision. Building it counts as the first half of the overall
    // progress.
    std::unique_ptr<TExcelWrite> w = BuildExcelExport(FCycle->Diagnoses(), FPrecision, [&](int percent) {
      return progress.UpdateCurrentOpProgress(percent);
    });
    // No workbook means the build was stopped; the export ends without a message, and no file has
    // been opened yet.
    if (!w) return;
    progress.UpdateOverallProgress(50);
    if (csv) {
      // Binary mode keeps the "\r\n" written below as it is; in text mode Windows would turn it
      // into "\r\r\n".
      std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
      for (const std::string& l : w->GetCsvLines()) out << l << "\r\n";
      // Closing flushes the buffer, so a full disk may show up only here. The stream is therefore
      // tested after the close and not after the loop.
      out.close();
      if (!out) throw EOrvaError("Unable to write " + fileName);
    } else {
      progress.UpdateCurrentOpStatus("Launching Excel Writer");
      // Unchecking runs the toggle handler, which takes the stay-on-top flag off the detail view
      // before the Excel writer starts.
      if (FActions["ToggleDetailsOnTopAction"]->isChecked()) FActions["ToggleDetailsOnTopAction"]->setChecked(false);
      if (!w->SaveFile(fileName, ExportFormatOfFileName(fileName), false))
        throw EOrvaError("Unable to write Excel file " + fileName);
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string(csv ? "Oh no! An error occurred when writing the csv file: "
                                : "Oh no! An error occurred when writing the Excel file: ") +
                e.what());
  }
}

void TMutationExplorerForm::ExportExcelActionExecute() {
  if (FCycle->Diagnoses().empty()) {
    ShowMessage("Oops! There is no data yet to export");
    return;
  }
  std::string name;
  try {
    name = AskExportFile({QStringLiteral("Excel files (*.xls, *.xlsx)=*xls;*xlsx"), QStringLiteral("All files (*.*)=*.*")},
                         ".xls");
  } catch (const std::exception& e) {
    ShowMessage("Oh no! An error occured when displaying the save dialog: " + std::string(e.what()));
    return;
  }
  if (!name.empty()) ExportTo(name, false);
}

void TMutationExplorerForm::ExportCsvActionExecute() {
  if (FCycle->Diagnoses().empty()) {
    ShowMessage("Oops! There is no data yet to export");
    return;
  }
  std::string name;
  try {
    name = AskExportFile({QStringLiteral("CSV files (*.csv)=*csv"), QStringLiteral("All files (*.*)=*.*")}, ".csv");
  } catch (const std::exception& e) {
    ShowMessage("Oh no! An error occured when displaying the save dialog: " + std::string(e.what()));
    return;
  }
  if (!name.empty()) ExportTo(name, true);
}

void TMutationExplorerForm::CopyActionExecute() {
  const QRect sel = FPredictions->Selection();
  if (sel.top() < 1 || FCycle->Diagnoses().empty()) return;
  std::unique_ptr<TExcelWrite> w = BuildExcelExport(FCycle->Diagnoses(), FPrecision);
  const std::vector<std::string> lines = w->GetTabDelimitedLines();
  std::string text;
  for (int r = sel.top(); r <= sel.bottom() && r < static_cast<int>(lines.size()); ++r)
    text += lines[static_cast<size_t>(r)] + "\r\n";
  QApplication::clipboard()->setText(ToQString(Trim(text)));
}

// ---- action states ----

void TMutationExplorerForm::UpdateActionStates() {
  // Works in two passes: first the general actions are enabled, then those that depend on the
  // precision limits or on the current page are set again. The order matters because the export
  // actions are in both lists and must end up disabled on the gene search page.
  for (const char* n : {"DecreasePrecisionAction", "IncreasePrecisionAction", "ReplaceNASymbolsAction",
                        "ExportExcelAction", "ExportCsvAction", "FilterAction", "ImportQueryDataFileAction",
                        "ToggleDetailsOnTopAction", "ShowToolbarAction", "ShowDetailViewAction"})
    FActions[n]->setEnabled(true);
  FActions["IncreasePrecisionAction"]->setEnabled(FPrecision < 10);
  FActions["DecreasePrecisionAction"]->setEnabled(FPrecision > 0);
  const bool predictions = FPages->currentWidget() == PredictionDataPage;
  for (const char* n : {"FindAction", "FindNextAction", "ClearTableAction", "BestFitColsAction", "SelectAllAction",
                        "ExportExcelAction", "ExportCsvAction"})
    FActions[n]->setEnabled(predictions);
  if (!predictions) FActions["CopyAction"]->setEnabled(false);
  else FActions["CopyAction"]->setEnabled(FPredictions->Selection().top() >= 1);
  auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
  FActions["ShowSDEAction"]->setEnabled(FDetailView && windows && windows->SeqDataExplorer() &&
                                         (MainWindowHost().HasActiveData() || FDetailView->AlignmentActivated()));
}

void TMutationExplorerForm::DisableActions() {
  for (const char* n : {"DecreasePrecisionAction", "IncreasePrecisionAction", "ReplaceNASymbolsAction",
                        "ExportExcelAction", "ExportCsvAction", "FilterAction", "ClearTableAction",
                        "ImportQueryDataFileAction", "GeneSearchAction", "BestFitColsAction", "ToggleAutoWidthAction",
                        "SelectAllAction"})
    FActions[n]->setEnabled(false);
  // Copying stays possible while the other actions are off, since it only reads the records
  // already in the table.
  FActions["CopyAction"]->setEnabled(FPredictions->Selection().top() >= 1);
}

void TMutationExplorerForm::EnableActions() {
  // Undoes DisableActions. GeneSearchAction and ToggleAutoWidthAction are enabled here because
  // UpdateActionStates doesn't touch them; the closing call to it then disables again whatever the
  // current page or precision doesn't allow.
  for (const char* n : {"DecreasePrecisionAction", "IncreasePrecisionAction", "ExportExcelAction", "ExportCsvAction",
                        "ClearTableAction", "ImportQueryDataFileAction", "ToggleDetailsOnTopAction",
                        "ToggleAutoWidthAction", "ShowToolbarAction", "FindAction", "FindNextAction",
                        "BestFitColsAction", "GeneSearchAction", "SelectAllAction"})
    FActions[n]->setEnabled(true);
  FActions["CopyAction"]->setEnabled(FPredictions->Selection().top() > 0);
  UpdateActionStates();
}

// ---- pages ----

void TMutationExplorerForm::SetGeneSearchTabVisible(bool visible) {
  FPages->setTabVisible(FPages->indexOf(GeneSearchPage), visible);
}

void TMutationExplorerForm::SelectGeneSearchPage() { FPages->setCurrentWidget(GeneSearchPage); }
void TMutationExplorerForm::SelectPredictionsPageOnly() { FPages->setCurrentWidget(PredictionDataPage); }
void TMutationExplorerForm::FocusSearchEdit() { Edit1->setFocus(); }

void TMutationExplorerForm::ShowDetailViewActionExecute() {
  EnsureDetailView();
  if (FDetailView->isMinimized()) FDetailView->showNormal();
  FDetailView->SetDiagnosis(SelectedDiagnosis());
  FDetailView->show();
}

// Closing only hides the window, and the Quit action comes through here as well. The event is
// ignored so that Qt doesn't close the window itself; records, search results and running requests
// live on until the window is destroyed.
void TMutationExplorerForm::closeEvent(QCloseEvent* event) {
  if (FDetailView) FDetailView->hide();
  hide();
  event->ignore();
}

// Covers every way of being hidden, not just closing, so the detail view doesn't stay on the
// screen alone.
void TMutationExplorerForm::hideEvent(QHideEvent* event) {
  if (FDetailView) FDetailView->hide();
  QMainWindow::hideEvent(event);
}

bool TMutationExplorerForm::eventFilter(QObject* watched, QEvent* event) {
  // The hand over the gene table's "Diagnose Variant" cells.
  if (watched == FGeneGrid->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      int col = -1, row = -1;
      const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
      // The same conditions that make a click count as a link: the link column, below the header,
      // with an entry behind the row. The events are only observed and still reach the grid,
      // because the function ends in the base class's filter.
      const bool link = FGeneGrid->MouseToCell(pos, col, row) && col == kGeneLinkColumn && row >= 1 &&
                        row <= static_cast<int>(FGeneEntries.size());
      if (link) FGeneGrid->viewport()->setCursor(Qt::PointingHandCursor);
      else FGeneGrid->viewport()->unsetCursor();
    } else if (event->type() == QEvent::Leave) {
      FGeneGrid->viewport()->unsetCursor();
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

std::string TMutationExplorerForm::StatusText(int panel) const {
  return ToStdString((panel == 0 ? FStatus0 : FStatus1)->text());
}

// ---- the request cycle ----

void TMutationExplorerForm::ImportQueryDataFileActionExecute() {
  // Received data is reset before the file dialog opens, so cancelling the dialog still leaves it
  // reset.
  FCycle->ResetReceived();
  const QString start = LastOpenFolder().isEmpty() ? ToQString(GetMyDocumentsDir()) : LastOpenFolder();
  const QString chosen =
      QFileDialog::getOpenFileName(this, QStringLiteral("Please select a text file with coordinate info"), start);
  if (chosen.isEmpty()) return;
  LastOpenFolder() = ToQString(fs::path(ToStdString(chosen)).parent_path().string());
  try {
    FCycle->SubmitImportedFile(ToStdString(chosen));
  } catch (const std::exception& e) {
    ShowMessage("Error encountered during POST: " + std::string(e.what()));
  }
}

void TMutationExplorerForm::DiagnoseQueryFile(const std::string& fileName) { FCycle->DiagnoseQueryFile(fileName); }

void TMutationExplorerForm::ShowProgress(const std::string& overallStatus, const std::string& currentStatus) {
  FProgress->StartMultiStage();
  FProgress->StartOperation(overallStatus, currentStatus);
  FProgress->show();
}

void TMutationExplorerForm::SetCurrentStatus(const std::string& text) { FProgress->UpdateCurrentOpStatus(text); }
// Keeps the percentage for the window's own use and returns the progress form's answer to the
// caller, as SetOverallGauge does for the overall bar.
bool TMutationExplorerForm::SetCurrentGauge(int percent) {
  FCurrentGauge = percent;
  return FProgress->UpdateCurrentOpProgress(percent);
}

bool TMutationExplorerForm::SetOverallGauge(int percent) {
  FOverallGauge = percent;
  return FProgress->UpdateOverallProgress(percent);
}

void TMutationExplorerForm::HideProgress() {
  FProgress->SetIdle();
  FProgress->hide();
}

void TMutationExplorerForm::ShowMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

void TMutationExplorerForm::ShowMessageLines(const std::vector<std::string>& lines) { ShowTuloxMessages(this, lines); }

void TMutationExplorerForm::SetStatus(const std::string& text) { FStatus0->setText(ToQString("  " + text)); }
void TMutationExplorerForm::SetCountPanel(const std::string& text) { FStatus1->setText(ToQString(text)); }
void TMutationExplorerForm::EnableImport() { FActions["ImportQueryDataFileAction"]->setEnabled(true); }

// Safe to call repeatedly, as it does nothing when a view exists. A new one goes 10 pixels to the
// right of this window: at x 100 and width 980 it starts at 1090. If its right edge would pass the
// screen's usable area, it is put 10 pixels inside this window's left edge.
void TMutationExplorerForm::EnsureDetailView() {
  if (FDetailView) return;
  FDetailView = new TMutationDetailViewForm(FExchange, this);
  FDetailView->FPrecision = FPrecision;
  int left = x() + width() + 10;
  if (QScreen* s = screen(); s && left + FDetailView->width() > s->availableGeometry().right()) left = x() + 10;
  FDetailView->move(left, 20);
  FDetailView->hide();
}

void TMutationExplorerForm::SetDetailControlsEnabled(bool enabled) {
  if (FDetailView) FDetailView->SetControlsEnabled(enabled);
}

void TMutationExplorerForm::SelectPredictionsPage() { FPages->setCurrentWidget(PredictionDataPage); }

// The count includes the header, so n records need n + 1, and 1 empties the table.
void TMutationExplorerForm::SetTableRows(int rowCount) {
  FPredictions->SetRowCount(rowCount);
  FPredictions->InvalidateGrid();
}

// The arguments are row first, while the grid's calls take the column first. SelectionChanged is
// called explicitly so that the detail view gets its record even if the cell was already current
// and the grid reports no change.
void TMutationExplorerForm::SelectTableCell(int row, int column) {
  FPredictions->SetSelection(QRect(QPoint(column, row), QPoint(column, row)));
  FPredictions->SetCurrent(column, row);
  SelectionChanged();
}

void TMutationExplorerForm::ShowDetailView() {
  EnsureDetailView();
  FDetailView->SetDiagnosis(SelectedDiagnosis());
  FDetailView->show();
}

// The detail view is hidden along with this window, so showing the window alone wouldn't bring it
// back. Unlike ShowDetailView, this doesn't create a view or change its record.
void TMutationExplorerForm::ShowExplorerAndDetail() {
  show();
  if (FDetailView) FDetailView->show();
}

// Lets the window repaint and timers run during long work, but leaves mouse and keyboard events in
// the queue, so the user can't start another command in the middle of the current one.
void TMutationExplorerForm::ProcessMessages() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// ---- the seam ----

TMutationTools::TMutationTools(QWidget* owner) : FOwner(owner), FPrevious(SetMutationDiagnosis(this)) {}

// Puts back the handler that the constructor found and replaced. Nested objects therefore have to
// be destroyed in reverse order of creation, or an outer one would be left unregistered or a dead
// one installed.
TMutationTools::~TMutationTools() { SetMutationDiagnosis(FPrevious); }

void TMutationTools::DiagnoseQueryFile(const std::string& fileName) {
  TMutationExplorerForm::Instance(FOwner).DiagnoseQueryFile(fileName);
}

void TMutationTools::ShowWelcomeForm() {
  TMdWelcomeForm form(FOwner);
  form.exec();
}

}  // namespace orva
