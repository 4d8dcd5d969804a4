/*
 * Builds and runs the sequence viewer's main window: a grid of taxa against sites, with menus,
 * tool bar, search panel, summary strip and status panels. The constructor makes the named actions
 * first, because the tool bar, menus and popups look them up by name; Initialize then sets the
 * starting checks, row count, font and cell sizes. A user's choice goes from an action into the
 * shared state FState, often on to the data in FData, and ends in a repaint of the grid. Label
 * columns come first in the grid and site columns after them, so LayoutColumns and SyncColumnCount
 * keep the two parts in step. Edits of taxa and domains enter through ApplyOtuAndDomainChanges, a
 * restored session through ApplyToExplorer.
 */
#include "ui/explorers/TV_SeqDataExplorer.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MWindowTray.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqStatistics.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MGeneDomainList.h"
#include "fileio/MSeqDataExport.h"
#include "core/MRuntimeProgress.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MQtFonts.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"

namespace orva {

namespace {

// Positions in FColList, not grid columns: with Group hidden and Species shown, Species has list
// index 2 but stands in grid column 1. ListColumnAt turns a grid column into one of these.
constexpr int kNameCol = 0, kGroupCol = 1, kSpeciesCol = 2, kPopulationCol = 3;

// The class actions in the order of THighlightKind.
const std::vector<std::string>& ClassActionNames() {
  // Other lists run parallel to this one by index: the captions and keys in BuildActions,
  // kClassButtonTexts, and the flags read in ApplyHighlightChecks. A change of order here must be
  // made in all of them.
  static const std::vector<std::string> kNames = {"ActionConserved", "ActionVariable", "ActionParsimInfo",
                                                  "ActionSingleton", "ActionZeroFold", "ActionTwoFold",
                                                  "ActionFourFold"};
  return kNames;
}

// The tool bar's pictures: action or button name to breeze icon, compiled into the resources.
struct TSeqToolbarIcon {
  // Compared character by character with the name given to SeqToolbarIcon, so it must match the
  // action's or button's name exactly.
  const char* Name;
  // File name without folder and ending; SeqToolbarIcon adds both.
  const char* Icon;
};
// Each name passed to SeqToolbarIcon needs a row here. The class buttons have none, since they
// show letters.
const TSeqToolbarIcon kSeqToolbarIcons[] = {
    {"ActionExportData", "document-export"},
    {"ExportOrvaTBtn", "document-save-as"},
    {"ExportXLTBtn", "application-vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ExportCSVTBtn", "text-csv"},
    {"ActionEditGroups", "group"},
    {"ActionEditGenesDomains", "view-list-details"},
    {"ActionUseIdenticalSymbol", "format-text-code"},
    {"ActionFindSeqName", "edit-find"},
    {"ActionFindMotif", "find-location"},
    {"DiagnoseButton", "tools-report-bug"},
    {"ActionTranslate", "format-text-direction-horizontal"},
    {"SpecialButton", "games-config-options"},
};

// Searches the table from the top and builds the resource path from the row found, for example
// ":/explorers/breeze/edit-find.svg" for ActionFindSeqName. A name without a row throws, so a
// forgotten row shows up as soon as the tool bar is built and not as a blank button.
QIcon SeqToolbarIcon(const char* name) {
  for (const TSeqToolbarIcon& i : kSeqToolbarIcons)
    if (qstrcmp(name, i.Name) == 0) return QIcon(QStringLiteral(":/explorers/breeze/%1.svg").arg(QLatin1String(i.Icon)));
  throw EOrvaError(std::string("no tool bar icon for ") + name);
}

// Breeze has no pictures for site classes, so their buttons show the class's letter.
const char* const kClassButtonTexts[] = {"C", "V", "Pi", "S", "0", "2", "4"};

}  // namespace

// Puts the window together in an order that matters: BuildActions before anything that calls
// Action(), and BuildToolbar before BuildPopups, which hangs menus on the Diagnose and Special
// buttons. Fonts, row count and column widths are left to Initialize.
TV_SeqDataExplorer::TV_SeqDataExplorer(TD_InputSeqData& data, TVS_SeqDataExplorer& state, QWidget* parent)
    : QMainWindow(parent), FData(data), FState(state) {
  setObjectName("TV_SeqDataExplorer");
  setWindowTitle(ToQString(GetShortProgramName() + ": Sequence Data Explorer (" +
                           std::filesystem::path(data.FileName).filename().string() + ")"));
  setProperty("helpKeyword", "Sequence_Data_Explorer.htm");
  FColList.Owner = this;
  // Added in the order of kNameCol to kPopulationCol, because GetItem is called with those
  // constants.
  for (const char* caption : {"Name", "Group", "Species", "Population"}) FColList.Add(caption);
  // Just the name column starts visible; LayoutColumns later sets the other three from the display
  // flags in FState.
  for (int c = 1; c < 4; ++c) FColList.GetItem(c).Visible = false;

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildActions();
  BuildToolbar();
  BuildSearchPanel();
  layout->addWidget(FSearchPanel);
  FGrid = new TDrawGrid(central);
  FGrid->setObjectName("DataGrid");
  // Cell contents come from DrawCell through OnDrawCell below, so the grid's own drawing is
  // switched off.
  FGrid->SetDefaultDrawing(false);
  FGrid->SetGridLineWidth(0);
  FGrid->SetOptions(goFixedLines | goLines | goRowMoving | goThumbTracking);
  FGrid->SetFixedCols(1);
  // Row 0 is the header, which is why row counts are the number of taxa plus one and a taxon's
  // index is its grid row minus one.
  FGrid->SetFixedRows(1);
  FGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState s) {
    DrawCell(p, col, row, rect, s);
  };
  // In a Qt scroll area mouse events go to the viewport, so the filter is installed there and not
  // on the grid itself.
  FGrid->viewport()->installEventFilter(this);
  // Without tracking, Qt sends mouse moves only while a button is held, and plain hovering would
  // go unnoticed.
  FGrid->viewport()->setMouseTracking(true);
  // Returns true when the key was used here and false for other keys or when the left button is
  // up.
  FGrid->OnKeyPress = [this](QKeyEvent& e) {
    // With the left button held, Left and Right move the selection's left edge.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) || (e.key() != Qt::Key_Left && e.key() != Qt::Key_Right))
      return false;
    QRect sel = FGrid->Selection();
    // The lower bound 1 keeps the selection out of the fixed name column, the upper one inside the
    // grid. In a grid of 10 columns the edge stays at 1 on Left and at 9 on Right.
    const int left = std::clamp(sel.left() + (e.key() == Qt::Key_Left ? -1 : 1), 1, FGrid->ColCount() - 1);
    sel.setLeft(left);
    // Moving the left edge past the right one pushes the right one along, so the selection is
    // never inverted: columns 4 to 4 become 5 to 5 on Right.
    if (sel.right() < left) sel.setRight(left);
    FGrid->SetSelection(sel);
    return true;
  };
  connect(FGrid, &TDrawGrid::RowMoved, this, &TV_SeqDataExplorer::RowMoved);
  // The strip is repainted when the grid scrolls; its own scroll bars are switched off below.
  connect(FGrid, &TDrawGrid::TopLeftChanged, this, [this] { FBird->viewport()->update(); });
  connect(FGrid, &TDrawGrid::CurrentChanged, this, [this](int, int) { ReportCurrentCell(); });
  layout->addWidget(FGrid, 1);
  FBird = new TDrawGrid(central);
  FBird->setObjectName("bird");
  FBird->SetFixedCols(0);
  FBird->SetFixedRows(0);
  FBird->SetRowCount(2);
  // Two rows of 18 pixels take 36, so the fixed height of 40 set below shows both without
  // scrolling.
  FBird->SetDefaultRowHeight(18);
  FBird->SetDefaultDrawing(false);
  FBird->SetGridLineWidth(0);
  FBird->setFixedHeight(40);
  FBird->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FBird->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FBird->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawStripCell(p, col, row, rect);
  };
  FBird->viewport()->installEventFilter(this);
  FBird->viewport()->setMouseTracking(true);
  FBird->hide();
  layout->addWidget(FBird);
  setCentralWidget(central);
  // Three panels, in the index order RefreshStatusBar uses. The last one, known by its width of
  // 50, gets stretch 1 and takes the space the other two leave.
  for (int w : {150, 200, 50}) {
    auto* label = new QLabel(this);
    label->setMinimumWidth(w);
    statusBar()->addWidget(label, w == 50 ? 1 : 0);
    FStatusPanels.push_back(label);
  }
  FStatusPanels[1]->setText("Highlighted:");
  BuildMenus();
  BuildPopups();
  FHintTimer.setInterval(1500);
  FHintRelease.setInterval(4000);
  // Shows the hint if the mouse is still over row FHintRow, then stops one timer and starts the
  // other. The first tick, after 1.5 seconds, hands over to FHintRelease, which restarts itself
  // and shows the hint again each 4 seconds. Stop must come before start, because for FHintRelease
  // both are the same timer and the other order would leave it stopped. With an empty hint text
  // neither timer is touched.
  auto showHint = [this](QTimer* stop, QTimer* start) {
    if (FHintText.empty()) return;
    const QPoint at = FGrid->viewport()->mapFromGlobal(QCursor::pos());
    int col = 0, row = 0;
    if (FGrid->MouseToCell(at, col, row) && row == FHintRow)
      QToolTip::showText(QCursor::pos() + QPoint(10, 10), ToQString(FHintText), FGrid);
    stop->stop();
    start->start();
  };
  // The lambda holds a copy of showHint, a local variable that is gone when the constructor
  // returns; a reference to it would dangle by the first tick.
  connect(&FHintTimer, &QTimer::timeout, this, [=, this] { showHint(&FHintTimer, &FHintRelease); });
  connect(&FHintRelease, &QTimer::timeout, this, [=, this] { showHint(&FHintRelease, &FHintRelease); });
  // The state calls back into this window on a status change, so the destructor has to clear the
  // callback again.
  FState.OnStatusChange = [this] { RefreshStatusBar(); };
  FState.DispTaxaNames = true;
  // Must keep the same condition as the removal in the destructor, so that the tray entry is added
  // and removed in pairs.
  if (!IsPrototyper) AddWindowToTray(this);
}

// Undoes the ties to things outside the window before its members go. FDestroying is set first so
// that a late resizeEvent leaves the strip alone, and the callback is cleared so that FState no
// longer calls a destroyed window.
TV_SeqDataExplorer::~TV_SeqDataExplorer() {
  FDestroying = true;
  // Blocks until a started export has ended, so that its thread does not outlive the window.
  if (FExportThread) FExportThread->WaitFor();
  FState.OnStatusChange = nullptr;
  if (!IsPrototyper) RemoveWindowFromTray(this);
}

// Creates an action owned by the window and enters it in FActions, where Action() finds it. Names
// must be unique: a second action with the same name would take the first one's place in the map.
// Nothing is connected here; the caller does that.
QAction* TV_SeqDataExplorer::NewAction(const std::string& name, const QString& caption, const QKeySequence& shortcut,
                                       bool checkable) {
  auto* a = new QAction(caption, this);
  a->setObjectName(ToQString(name));
  a->setShortcut(shortcut);
  a->setCheckable(checkable);
  FActions[name] = a;
  return a;
}

// Throws on an unknown name, so a misspelt name stops the caller with a message and the result is
// never a null from a failed search. Popup, in contrast, answers null.
QAction* TV_SeqDataExplorer::Action(const std::string& name) const {
  const auto it = FActions.find(name);
  if (it == FActions.end()) throw EOrvaError("no action " + name);
  return it->second;
}

// Null for an unknown name, which the caller has to check.
QMenu* TV_SeqDataExplorer::Popup(const std::string& name) const {
  const auto it = FPopups.find(name);
  return it == FPopups.end() ? nullptr : it->second;
}

// Creates the actions and connects them to their handlers. It has to run before BuildToolbar,
// BuildMenus, BuildPopups and Initialize, since they all fetch actions by name.
void TV_SeqDataExplorer::BuildActions() {
  // Handlers hang on triggered, which Qt sends for a click, a shortcut or trigger() but not for
  // setChecked. Other methods can therefore set check marks without running a handler. For a
  // checkable action the mark has already changed when the handler runs, so isChecked() gives the
  // new choice.
  auto on = [this](QAction* a, auto fn) { connect(a, &QAction::triggered, this, fn); };
  on(NewAction("ActionSaveSession", "&Save Session", QKeySequence("Ctrl+S")), [this] { ActionSaveSessionExecute(); });
  on(NewAction("ActionExportData", "&Export Data...", QKeySequence("Ctrl+Alt+S")), [this] { ActionExportDataExecute(); });
  on(NewAction("ActionExportSearchResults", "E&xport Search Results"), [this] { ExportSearchResults(); });
  on(NewAction("ActionTranslate", "&Translate Sequences", QKeySequence("T"), true), [this] { TranslateClick(); });
  on(NewAction("ActionSelectCodeTable", "Se&lect Code Table..."), [this] { SelectCodeTable(); });
  on(NewAction("ActionEditGenesDomains", "Select && Edit Genes/&Domains..."), [this] { EditGenesDomains(); });
  on(NewAction("ActionEditGroups", "Select && Edit Taxa/&Groups..."), [this] { EditTaxaGroups(); });
  // Quitting the viewer only hides the window; the object and its state stay.
  on(NewAction("ActionQuit", "&Quit Data Explorer", QKeySequence("Alt+F4")), [this] { hide(); });
  for (const char* name : {"ActionShowOnlySelected", "ActionUseIdenticalSymbol", "ActionColorCells",
                           "ActionDispTaxaNames", "ActionDispSpeciesNames", "ActionDispGroupNames",
                           "ActionDispPopulationNames", "ActionDispBirdsEyeView"}) {
    // A name in the loop above without an entry here makes at() throw while the window is being
    // built.
    static const std::map<std::string, std::pair<QString, QKeySequence>> kCaptions = {
        {"ActionShowOnlySelected", {"&Show Only Selected Sequences", {}}},
        {"ActionUseIdenticalSymbol", {"Use &Identical Symbol", QKeySequence("Ctrl+I")}},
        {"ActionColorCells", {"&Color Cells", {}}},
        {"ActionDispTaxaNames", {"Show Sequence &Names", {}}},
        {"ActionDispSpeciesNames", {"Show Sp&ecies Names", {}}},
        {"ActionDispGroupNames", {"Show &Group Names", {}}},
        {"ActionDispPopulationNames", {"Show &Population Names", {}}},
        {"ActionDispBirdsEyeView", {"Show Summary &View", {}}}};
    const auto& [caption, key] = kCaptions.at(name);
    const std::string n = name;
    on(NewAction(n, caption, key, true), [this, n] { ToggleDisplay(n); });
  }
  // The colour is held with red in the lowest byte, then green, then blue: 0xFF0000 opens the
  // dialog with pure blue (0, 0, 255), and the answer is packed the same way.
  on(NewAction("ActionHighlightColor", "S&elect Highlight Color..."), [this] {
    const TColor c = FState.HighlightColor;
    const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), this);
    // An invalid colour means the dialog was cancelled; the old one stays.
    if (!chosen.isValid()) return;
    FState.HighlightColor = static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    // Without an active highlight the colour is not in use, so no repaint is needed.
    if (FState.HighlightAttribute != 0) FGrid->InvalidateGrid();
  });
  on(NewAction("ActionChangeFont", "&Change Font"), [this] {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FGrid->font(), this);
    if (!ok) return;
    // Kept in the state as well as in the grid, so that Initialize and ApplyToExplorer can set the
    // font again. Cell sizes come from the font's measurements and are recomputed right after the
    // change.
    FState.Font = SpecOfQFont(font);
    FState.HasFont = true;
    FGrid->setFont(font);
    RecomputeCellSize();
  });
  // Has no handler, but must exist because AssignHelpContexts looks it up by name. The visible
  // Sort Sequences entry is a submenu made in BuildMenus.
  NewAction("ActionSortSequences", "S&ort Sequences");
  const std::vector<std::pair<std::string, QString>> sorts = {{"ActionSortByName", "By Sequence Names"},
                                                              {"ActionSortByGroup", "By Group Names"},
                                                              {"ActionSortByGroupAndName", "By Group and Sequence Names"},
                                                              {"ActionSortByOrder", "&Restore Input Order"}};
  for (size_t i = 0; i < sorts.size(); ++i) {
    const std::string n = sorts[i].first;
    on(NewAction(n, sorts[i].second, {}, true), [this, n, i] {
      // Same order as the sorts list above, since both are read with index i.
      static const TTaxaSortKey kKeys[] = {tsName, tsGroup, tsGroupAndName, tsTaxaGpsOrder};
      // The four sort actions act as one choice: all marks are cleared and the clicked one is set
      // again after sorting. Clicking the one already marked therefore sorts anew and keeps its
      // mark, though Qt had just toggled it off.
      for (const char* other : {"ActionSortByName", "ActionSortByGroup", "ActionSortByGroupAndName", "ActionSortByOrder"})
        Action(other)->setChecked(false);
      SortTaxa(FData, kKeys[i], false);
      Action(n)->setChecked(true);
      FGrid->InvalidateGrid();
    });
  }
  // Carries the same caption as ActionSortByOrder but sorts by tsInputOrder, where that one uses
  // tsTaxaGpsOrder.
  on(NewAction("ActionRestoreInputOrder", "&Restore Input Order"), [this] {
    SortTaxa(FData, tsInputOrder, false);
    FGrid->InvalidateGrid();
  });
  on(NewAction("ActionFindSeqName", "Find &Sequence Name"), [this] {
    // Index 0 of the search type box is the name search, index 2 the motif search; the actions
    // below rely on these positions.
    FSearchType->setCurrentIndex(0);
    ShowSearchPanel(true);
  });
  on(NewAction("ActionFindNextSeq", "Find &Next Name"), [this] { FindNextName(false, true); });
  on(NewAction("ActionFindPrevSeq", "Find &Previous Name"), [this] { FindNextName(false, false); });
  on(NewAction("ActionFindMotif", "Find &Motif"), [this] {
    FSearchType->setCurrentIndex(2);
    ShowSearchPanel(true);
  });
  on(NewAction("ActionFindNextMotif", "Find Next M&otif"), [this] { FindNext(); });
  on(NewAction("ActionFindPrevMotif", "Find Previous Mo&tif"), [this] { FindPrevious(); });
  on(NewAction("ActionHideMotifSearchResults", "&Hide Motif Search Results", {}, true), [this] {
    FState.HideMotifResults = Action("ActionHideMotifSearchResults")->isChecked();
    FGrid->InvalidateGrid();
  });
  on(NewAction("ActionShowFind", "Find", QKeySequence("Ctrl+F")), [this] {
    // The step over 0 makes the box signal a change even when 2 was already selected; setting 2
    // directly would then send nothing.
    FSearchType->setCurrentIndex(0);
    FSearchType->setCurrentIndex(2);
    ShowSearchPanel(true);
  });
  on(NewAction("ActionHideFind", "Close"), [this] { ShowSearchPanel(false); });
  on(NewAction("ActionAddGroup", "Add/Edit Group Name"), [this] { AddGroupName(); });
  NewAction("ActionDeleteGroup", "&Delete Group Name");
  on(NewAction("ActionAddSpecies", "Add New Species"), [this] { AddSpecies(false); });
  on(NewAction("ActionAddPopulation", "Add New Population"), [this] { AddSpecies(true); });
  // In the order of THighlightKind, because the loop casts the index to that type. The second text
  // is the one-letter shortcut.
  const std::vector<std::pair<QString, QString>> classes = {
      {"&Conserved Sites", "C"},          {"&Variable Sites", "V"},          {"&Parsim-Info Sites", "P"},
      {"&Singleton Sites", "S"},          {"&0-fold Degenerate Sites", "0"}, {"&2-fold Degenerate Sites", "2"},
      {"4-fold Degenerate Sites", "4"}};
  for (int i = 0; i < kNoOfClassHighlights; ++i) {
    QAction* a = NewAction(ClassActionNames()[static_cast<size_t>(i)], classes[static_cast<size_t>(i)].first,
                           QKeySequence(classes[static_cast<size_t>(i)].second), true);
    // Both places that give an action a plain letter as its key, here and for ActionTranslate
    // below, record it in FLetterShortcuts too.
    FLetterShortcuts[a] = a->shortcut();
    on(a, [this, i] { HighlightSitesClick(static_cast<THighlightKind>(i)); });
  }
  FLetterShortcuts[Action("ActionTranslate")] = QKeySequence("T");
  on(NewAction("ActionCoverage", "&Coverage...", {}, true), [this] { HighlightSitesClick(hkCoverage); });
  // The kind behind Percent Conservation is called hkCpG, and its attribute saCpG;
  // ApplyHighlightChecks relies on the same pairing.
  on(NewAction("ActionPercentConservation", "&Percent Conservation...", {}, true), [this] { HighlightSitesClick(hkCpG); });
  auto notYet = [] { MessageDlg("not yet implemented", mtInformation, {mbOK}); };
  on(NewAction("ActionPercentHomology", "Percent &Homology"), notYet);
  on(NewAction("ActionMismatchDistribution", "&Mismatch Distribution"), notYet);
  on(NewAction("ActionNucComposition", "&Nucleotide Composition"), [this] { RunStatistics(skNucleotide, false); });
  NewAction("ActionPairFrequencies", "Nucleotide &Pair Frequencies");
  // The second argument tells whether the order within a pair counts. With four nucleotides that
  // gives 4 x 4 = 16 directional pairs; without order it is 4 equal and 6 mixed pairs, 10 in all.
  on(NewAction("ActionDirectionalPairs", "&Directional (16 Pairs)..."), [this] { RunStatistics(skNucPairs, true); });
  on(NewAction("ActionUnidirectionalPairs", "&Unidirectional (10 pairs)..."), [this] { RunStatistics(skNucPairs, false); });
  on(NewAction("ActionCodonUsage", "&Codon Usage"), [this] { RunStatistics(skCodonUsage, false); });
  on(NewAction("ActionAminoAcidComposition", "&Amino Acid Composition"), [this] { RunStatistics(skAminoAcid, false); });
  // This action and the next form an either-or pair. Each handler sets both marks outright,
  // because Qt has already toggled the clicked one and a second click would otherwise leave
  // neither marked. The two flags in FState are kept in step with the marks.
  on(NewAction("ActionUseAllSelected", "&Use All Selected Sites", {}, true), [this] {
    Action("ActionUseAllSelected")->setChecked(true);
    Action("ActionUseOnlyHighlighted")->setChecked(false);
    FState.UseAllSelected = true;
    FState.UseOnlyHighlighted = false;
  });
  on(NewAction("ActionUseOnlyHighlighted", "Use Only &Highlighted Sites", {}, true), [this] {
    Action("ActionUseAllSelected")->setChecked(false);
    Action("ActionUseOnlyHighlighted")->setChecked(true);
    FState.UseAllSelected = false;
    FState.UseOnlyHighlighted = true;
  });
  const std::vector<std::pair<std::string, QString>> outputs = {
      {"ActionStatXlsx", "Display Results in Spreadsheet (.&xlsx 2007+)"},
      {"ActionStatXls", "Display Results in Spreadsheet (.x&ls all versions)"},
      {"ActionStatOds", "Display Results in Spreadsheet (.ods Libre/Open Office)"},
      {"ActionStatCsv", "Display Results as &CSV (comma separated values)"},
      {"ActionStatText", "Display Results in &Text Editor"}};
  for (const auto& [name, caption] : outputs) {
    const std::string n = name;
    on(NewAction(n, caption, {}, true), [this, n] { SetStatOutputAction(n); });
  }
  // Only marks are set here, as setChecked runs no handler; Initialize brings the state in line
  // with them.
  Action("ActionStatText")->setChecked(true);
  Action("ActionUseAllSelected")->setChecked(true);
  // The context is read at the click, not now, because AssignHelpContexts sets the property later,
  // from Initialize.
  on(NewAction("ActionHelpContents", "&Contents", QKeySequence("Ctrl+H")), [this] { ShowHelp(property("helpContext").toInt()); });
  for (const auto& [name, caption] : std::vector<std::pair<std::string, QString>>{
           {"ActionAddGene", "&Add Gene Info"}, {"ActionDeleteGene", "&Delete Gene Info"},
           {"ActionEditDomain", "Edit D&omain Info"}, {"ActionAddDomain", "Add Do&main Info"},
           {"ActionDeleteDomain", "De&lete Domain Info"}})
    NewAction(name, caption);
  on(Action("ActionAddGene"), [this] { AddGeneInfo(); });
  on(Action("ActionDeleteGene"), [this] { DeleteGeneInfo(); });
  on(Action("ActionEditDomain"), [this] { EditDomainInfo(); });
  on(Action("ActionAddDomain"), [this] { AddDomainInfo(); });
  on(Action("ActionDeleteDomain"), [this] { DeleteDomainInfo(); });
  // Shown to developers only; they are still created for others, so lookups by name keep working.
  for (const char* dev : {"ActionExportSearchResults", "ActionDispPopulationNames", "ActionPercentHomology",
                          "ActionMismatchDistribution"})
    Action(dev)->setVisible(IsDeveloper);
  // A Qt shortcut works only for an action attached to a widget. Adding them all to the window
  // covers those that BuildMenus puts in no menu, such as ActionShowFind with Ctrl+F.
  for (auto& [name, a] : FActions) addAction(a);
}

// Collects the menus as submenus of FMenuTree and hands that tree to ShowMenuBar at the end.
// Entries appear in the order they are added, so some menus are filled in several steps around
// their submenus.
void TV_SeqDataExplorer::BuildMenus() {
  FMenuTree = new QMenu(this);
  // Builds one top menu from action names, where "-" stands for a separator. A misspelt name
  // throws in Action(). The help number is stored as a property of the menu.
  auto menu = [this](const QString& title, const std::vector<std::string>& items, int help) {
    QMenu* m = FMenuTree->addMenu(title);
    m->setProperty("helpContext", help);
    for (const std::string& i : items) {
      if (i == "-") m->addSeparator();
      else m->addAction(Action(i));
    }
    return m;
  };
  menu("&Data", {"ActionSaveSession", "ActionExportData", "ActionExportSearchResults", "-", "ActionTranslate",
                 "ActionSelectCodeTable", "-", "ActionEditGenesDomains", "ActionEditGroups", "-", "ActionQuit"},
       3532);
  QMenu* display = menu("D&isplay", {"ActionShowOnlySelected", "ActionUseIdenticalSymbol", "ActionColorCells",
                                      "ActionHighlightColor"},
                        3533);
  QMenu* sort = display->addMenu("S&ort Sequences");
  sort->setObjectName("ActionSortSequences");
  for (const char* s : {"ActionSortByName", "ActionSortByGroup", "ActionSortByGroupAndName", "ActionSortByOrder"})
    sort->addAction(Action(s));
  for (const char* s : {"ActionRestoreInputOrder", "ActionDispTaxaNames", "ActionDispSpeciesNames",
                        "ActionDispGroupNames", "ActionDispPopulationNames", "ActionDispBirdsEyeView", "ActionChangeFont"})
    display->addAction(Action(s));
  menu("&Search", {"ActionFindSeqName", "ActionFindNextSeq", "ActionFindPrevSeq", "-", "ActionFindMotif",
                   "ActionFindNextMotif", "ActionFindPrevMotif", "ActionHideMotifSearchResults"},
       0);
  menu("&Groups", {"ActionAddGroup", "ActionDeleteGroup"}, 0);
  // A copy, since ClassActionNames returns a shared static list that must not gain the separator
  // and the two extra entries.
  std::vector<std::string> highlights = ClassActionNames();
  highlights.push_back("-");
  highlights.push_back("ActionCoverage");
  highlights.push_back("ActionPercentConservation");
  menu("&Highlight", highlights, 3534);
  QMenu* stats = menu("St&atistics", {"ActionPercentHomology", "ActionNucComposition"}, 3535);
  QMenu* pairs = stats->addMenu("Nucleotide &Pair Frequencies");
  pairs->setProperty("helpContext", 3527);
  pairs->addAction(Action("ActionDirectionalPairs"));
  pairs->addAction(Action("ActionUnidirectionalPairs"));
  for (const char* s : {"ActionCodonUsage", "ActionAminoAcidComposition", "ActionMismatchDistribution", "-",
                        "ActionUseAllSelected", "ActionUseOnlyHighlighted", "-", "ActionStatXlsx", "ActionStatXls",
                        "ActionStatOds", "ActionStatCsv", "ActionStatText"}) {
    // Compared as text; comparing the char pointers would not reliably find the separator.
    if (std::string(s) == "-") stats->addSeparator();
    else stats->addAction(Action(s));
  }
  menu("&Help", {"ActionHelpContents"}, 0);
  ShowMenuBar(this, FMenuTree);
}

// Fills the tool bar from the actions and a few plain buttons. It creates FDiagnoseButton and
// FSpecialButton, which BuildPopups needs for their menus.
void TV_SeqDataExplorer::BuildToolbar() {
  FToolbar = addToolBar("MainToolbar");
  FToolbar->setObjectName("MainToolbar");
  FToolbar->setIconSize(QSize(22, 22));
  // Works only for actions listed in kSeqToolbarIcons; another name throws.
  auto pictured = [this](const char* name) {
    QAction* a = Action(name);
    a->setIcon(SeqToolbarIcon(name));
    return a;
  };
  FToolbar->addAction(pictured("ActionExportData"));
  FToolbar->addSeparator();
  // These are buttons and not actions, so the click passes the button itself to
  // ActionExportDataExecute, which can tell from it which format was asked for.
  for (const char* name : {"ExportOrvaTBtn", "ExportXLTBtn", "ExportCSVTBtn"}) {
    auto* b = new QToolButton(FToolbar);
    b->setObjectName(name);
    b->setText(std::string(name) == "ExportOrvaTBtn" ? "ORVA" : std::string(name) == "ExportXLTBtn" ? "XL" : "CSV");
    b->setIcon(SeqToolbarIcon(name));
    b->setToolTip("Export the current data to a preferred format");
    connect(b, &QToolButton::clicked, this, [this, b] { ActionExportDataExecute(b); });
    FToolbar->addWidget(b);
  }
  FToolbar->addSeparator();
  FToolbar->addAction(pictured("ActionEditGroups"));
  FToolbar->addAction(pictured("ActionEditGenesDomains"));
  FToolbar->addSeparator();
  FToolbar->addAction(pictured("ActionUseIdenticalSymbol"));
  FToolbar->addSeparator();
  FToolbar->addAction(pictured("ActionFindSeqName"));
  FToolbar->addAction(pictured("ActionFindMotif"));
  FDiagnoseButton = new QToolButton(FToolbar);
  FDiagnoseButton->setObjectName("DiagnoseButton");
  FDiagnoseButton->setText("&Diagnose");
  FDiagnoseButton->setIcon(SeqToolbarIcon("DiagnoseButton"));
  FDiagnoseButton->setPopupMode(QToolButton::InstantPopup);
  // The tool bar wraps the button in an action, and Qt shows or hides a button in a tool bar
  // through that action and not through the widget. It gets a name because SetAccessions and
  // showEvent find it with findChild and use the result unchecked; the name must stay the same in
  // all three places.
  FToolbar->addWidget(FDiagnoseButton)->setObjectName("DiagnoseButtonAction");
  for (size_t i = 0; i < ClassActionNames().size(); ++i) {
    QAction* a = Action(ClassActionNames()[i]);
    // Changes only the short text for buttons; the menus keep the full caption.
    a->setIconText(kClassButtonTexts[i]);
    FToolbar->addAction(a);
  }
  FToolbar->addAction(pictured("ActionTranslate"));
  FSpecialButton = new QToolButton(FToolbar);
  FSpecialButton->setObjectName("SpecialButton");
  FSpecialButton->setText("Special");
  FSpecialButton->setIcon(SeqToolbarIcon("SpecialButton"));
  // Checkable so that ApplyHighlightChecks can show it pressed while a coverage or percent
  // highlight is on.
  FSpecialButton->setCheckable(true);
  FSpecialButton->setPopupMode(QToolButton::InstantPopup);
  FToolbar->addWidget(FSpecialButton);
}

// Creates the context and button menus and enters them in FPopups for Popup(). Those for groups,
// species and populations are created here without entries.
void TV_SeqDataExplorer::BuildPopups() {
  auto popup = [this](const std::string& name) {
    auto* m = new QMenu(this);
    m->setObjectName(ToQString(name));
    FPopups[name] = m;
    return m;
  };
  QMenu* genes = popup("AddEditGeneDomains");
  for (const char* a : {"ActionAddGene", "ActionDeleteGene", "ActionEditDomain", "ActionAddDomain", "ActionDeleteDomain"})
    genes->addAction(Action(a));
  QMenu* special = popup("SpecialMenu");
  special->addAction(Action("ActionCoverage"));
  special->addAction(Action("ActionPercentConservation"));
  FSpecialButton->setMenu(special);
  QMenu* diagnose = popup("DiagnoseMenu");
  // The caption is both the menu text and the argument of DiagnoseClick, and is copied into the
  // handler because the loop variable does not outlive its turn.
  for (const std::string& caption : DiagnoseMenuCaptions())
    connect(diagnose->addAction(ToQString(caption)), &QAction::triggered, this, [this, caption] { DiagnoseClick(caption); });
  FDiagnoseButton->setMenu(diagnose);
  popup("EditGroup");
  popup("EditSpecies");
  popup("EditPopulation");
}

// Gives the window and its actions their help numbers as a property. Each name in the table must
// belong to an action; otherwise Action() throws and Initialize reports the error and closes the
// window.
void TV_SeqDataExplorer::AssignHelpContexts() {
  setProperty("helpContext", 3500);
  static const std::vector<std::pair<const char*, int>> kContexts = {
      {"ActionExportData", 3501},       {"ActionTranslate", 3502},          {"ActionEditGenesDomains", 3503},
      {"ActionSelectCodeTable", 3504},  {"ActionEditGroups", 3505},         {"ActionQuit", 3506},
      {"ActionShowOnlySelected", 3507}, {"ActionUseIdenticalSymbol", 3508}, {"ActionColorCells", 3509},
      {"ActionSortSequences", 3510},    {"ActionSortByName", 3511},         {"ActionSortByGroup", 3512},
      {"ActionSortByGroupAndName", 3513}, {"ActionSortByOrder", 3514},      {"ActionRestoreInputOrder", 3515},
      {"ActionDispTaxaNames", 3516},    {"ActionDispGroupNames", 3517},     {"ActionChangeFont", 3518},
      {"ActionConserved", 3519},        {"ActionVariable", 3520},           {"ActionParsimInfo", 3521},
      {"ActionSingleton", 3522},        {"ActionZeroFold", 3523},           {"ActionTwoFold", 3525},
      {"ActionFourFold", 3524},         {"ActionNucComposition", 3526},     {"ActionPairFrequencies", 3527},
      {"ActionDirectionalPairs", 3527}, {"ActionUnidirectionalPairs", 3527}, {"ActionCodonUsage", 3528},
      {"ActionAminoAcidComposition", 3529}, {"ActionUseAllSelected", 3530}, {"ActionUseOnlyHighlighted", 3531}};
  for (const auto& [name, context] : kContexts) Action(name)->setProperty("helpContext", context);
}

// Context 0, which is also what an unset property reads as, opens the window's general page 3500.
// A failing help browser leads to a message and not to an exception in the caller.
void TV_SeqDataExplorer::ShowHelp(int context) {
  try {
    BrowserWindows().ShowHelpContext(context != 0 ? context : 3500);
  } catch (const std::exception& e) {
    ShowError("Oh no! Failed to initialize the help browser: ", e);
  }
}

// The prefix is joined to the error text as it is, so callers end it with a space.
void TV_SeqDataExplorer::ShowError(const std::string& prefix, const std::exception& e) {
  MessageDlg(prefix + e.what(), mtError, {mbOK});
}

// Brings a new window to its starting state. Marks and flags are both set by hand, since
// setChecked runs no handler. Row count and font have to be in place before RecomputeCellSize,
// which measures with both. An exception is shown to the user and closes the window; it does not
// reach the caller.
void TV_SeqDataExplorer::Initialize() {
  try {
    Action("ActionShowOnlySelected")->setChecked(false);
    Action("ActionDispTaxaNames")->setChecked(true);
    Action("ActionDispGroupNames")->setChecked(true);
    Action("ActionUseIdenticalSymbol")->setChecked(true);
    FState.DispGroupNames = true;
    FState.UseIdenticalSymbol = true;
    FState.DispTaxaNames = true;
    FState.OnlySelected = false;
    // The state's choices follow the actions' checks.
    FState.UseAllSelected = Action("ActionUseAllSelected")->isChecked();
    FState.UseOnlyHighlighted = Action("ActionUseOnlyHighlighted")->isChecked();
    // A negative value means no output was chosen yet; a choice already in the state is left
    // alone.
    if (FState.StatOutput() < 0) FState.SetStatOutput(soText);
    // One row more than the taxa shown, for the header: 5 taxa give 6 rows.
    FGrid->SetRowCount(FData.DispTaxaList->Count() + 1);
    AssignHelpContexts();
    // A font kept in the state wins over the fixed-width default.
    if (FState.HasFont) FGrid->setFont(QFontOfSpec(FState.Font));
    else FGrid->setFont(QFont("DejaVu Sans Mono", 10));
    RecomputeCellSize();
    // Made once and used again if Initialize runs a second time.
    if (!FPropertiesEditor) FPropertiesEditor = std::make_unique<TGenesDomainsPropertiesEditor>(this);
    FPropertiesEditor->SetNumSites(FData.NoOfNucSites);
    // Passes plain pointers; the objects stay owned by FData.
    if (FData.DomainMarks) FPropertiesEditor->SetSiteData(FData.OtuInfos.get(), FData.DomainMarks.get());
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
    close();
  }
}

// Stores the two accessions and puts them in the title. A non-empty nucleotide accession also
// switches on the Diagnose button and, in RefreshStatusBar and ReportCurrentCell, the tracking of
// the current site.
void TV_SeqDataExplorer::SetAccessions(const std::string& nucAccession, const std::string& proteinAccession) {
  FNucAccession = nucAccession;
  FProteinAccession = proteinAccession;
  setWindowTitle(ToQString("Sequence Data Explorer: " + proteinAccession + "/" + nucAccession));
  FToolbar->findChild<QAction*>("DiagnoseButtonAction")->setVisible(!nucAccession.empty());
}

// Runs whenever the state reports a status change, through the callback set in the constructor.
void TV_SeqDataExplorer::RefreshStatusBar() {
  for (int i = 0; i < 3; ++i) FStatusPanels[static_cast<size_t>(i)]->setText(ToQString(FState.StatusText(i)));
  if (!FNucAccession.empty()) {
    // SiteOfColumn counts from 0 and CurrentSite from 1, so index 4 is stored as site 5. The
    // comparison below limits repaints to a real change of site.
    const int site = SiteOfColumn(FGrid->Col()) + 1;
    if (site != FState.CurrentSite) {
      FState.CurrentSite = site;
      FGrid->InvalidateGrid();
    }
  }
}

// Follows the grid's current cell: remembers it for a later session restore and reports the site
// to the state.
void TV_SeqDataExplorer::ReportCurrentCell() {
  const int site = SiteOfColumn(FGrid->Col());
  // A cell in a label column has no site; leaving here keeps the last remembered cell as it was.
  if (site < 0 || site >= FData.NoOfSites) return;
  FState.LastSelectedCol = FGrid->Col();
  FState.LastSelectedRow = FGrid->Row();
  // Row minus one skips the header to give the taxon's index. Moving up or down within one site
  // does not report it again.
  if (site + 1 != FState.LastStatusSite) ReportSite(FData, FState, FGrid->Row() - 1, site);
  if (!FNucAccession.empty()) {
    FDiagnoseButton->setText(ToQString(" Diagnose Variant (Site#" + std::to_string(site + 1) + ") "));
    // The fixed width follows the text just set, which grows with the digits of the site number,
    // plus 45 pixels.
    FDiagnoseButton->setFixedWidth(FDiagnoseButton->fontMetrics().horizontalAdvance(FDiagnoseButton->text()) + 45);
  }
}

// Derives cell width and row height from the grid's font, then lays out the columns. Call it after
// each change of font, as the sizes are not recomputed by setFont.
void TV_SeqDataExplorer::RecomputeCellSize() {
  const QFontMetrics m(FGrid->font());
  // Coding nucleotide data count as protein here, because they can be shown translated into amino
  // acids.
  const bool protein = FData.IsAmino || FData.IsCoding;
  // The width of W is the starting value. For plain nucleotide data the base letters are measured
  // too and the widest one wins: with W at 9 and G at 10 pixels the cell width is 10.
  FCellWidth = m.horizontalAdvance('W');
  if (!protein)
    for (char c : {'A', 'T', 'C', 'U', 'G'}) FCellWidth = std::max(FCellWidth, m.horizontalAdvance(QChar(c)));
  FTickWidth = 13;
  FGrid->SetDefaultColWidth(DefaultColumnWidth(FCellWidth, FData.NoOfTaxa));
  FGrid->SetDefaultRowHeight(m.height() + 4);
  LayoutColumns();
}

// Sets visibility and width of the label columns, brings the column count in line and repaints. It
// measures the text of each used taxon shown, so its cost grows with their number. FInLayout turns
// away a nested call made while the grid is being changed.
void TV_SeqDataExplorer::LayoutColumns() {
  if (FInLayout) return;
  FInLayout = true;
  const QFontMetrics m(FGrid->font());
  QFont bold = FGrid->font();
  bold.setBold(true);
  const QFontMetrics mb(bold);
  const int def = FGrid->DefaultColWidth();
  FState.MaxNameWidth = 0;
  // The widest text of a column, starting from its caption, so the result is never narrower than
  // the caption. Taxon names are measured in bold and the other labels in the plain font. Taxa
  // that are not used are left out.
  auto widest = [&](int column, const QString& caption) {
    int w = m.horizontalAdvance(caption);
    for (int r = 0; r < FData.DispTaxaList->Count(); ++r) {
      if (!FData.IsTaxonUsed(r)) continue;
      const std::string s = column == kNameCol ? FData.GetTaxaName(r) : column == kGroupCol ? FData.GetGroupName(r)
                            : column == kSpeciesCol ? FData.GetSpeciesName(r) : FData.GetPopulationName(r);
      w = std::max(w, (column == kNameCol ? mb : m).horizontalAdvance(ToQString(s)));
    }
    return w;
  };
  FState.MaxNameWidth = widest(kNameCol, "");
  TCol& name = FColList.GetItem(kNameCol);
  // The name column must hold the tick box, the row number and the name, so the width of the
  // highest row count is measured as well: 120 rows reserve room for "120". The window's width
  // also enters the result.
  name.SetWidth(NameColumnWidth(FTickWidth, m.horizontalAdvance(QString::number(FGrid->RowCount())),
                                FState.MaxNameWidth, FState.DispTaxaNames, width()));
  // Ties each label column to its display flag and to the place in FState where its widest text is
  // stored.
  const std::vector<std::tuple<int, bool, int*>> labels = {{kGroupCol, FState.DispGroupNames, &FState.MaxGroupWidth},
                                                           {kSpeciesCol, FState.DispSpeciesNames, &FState.MaxSpeciesWidth},
                                                           {kPopulationCol, FState.DispPopulationNames, &FState.MaxPopulationWidth}};
  for (const auto& [column, shown, store] : labels) {
    TCol& c = FColList.GetItem(column);
    c.Visible = shown;
    if (shown) {
      *store = widest(column, ToQString(c.Caption));
      c.SetWidth(LabelColumnWidth(*store, m.horizontalAdvance(ToQString(c.Caption))));
    } else {
      // A hidden column falls back to the default width, so an old label width does not linger.
      c.SetWidth(def);
    }
  }
  // The count is settled before the widths, since a column has to exist to be given one.
  SyncColumnCount();
  // The visible list columns take the grid columns from 0 on, without gaps for hidden ones.
  for (int v = 0; v < FColList.GetVisibleCount(); ++v) FGrid->SetColWidth(v, FColList.GetVisibleItem(v)->Width);
  // Only the columns that may have been name columns carry a width of their own.
  for (int col = FColList.GetVisibleCount(); col < std::min(FColList.GetCount(), FGrid->ColCount()); ++col)
    FGrid->SetColWidth(col, def);
  FInLayout = false;
  FGrid->InvalidateGrid();
}

// The grid has the label columns plus one column per site: 2 labels and 300 sites make 302. Needed
// after each change of visible labels or of NoOfSites, for example when codons replace
// nucleotides. An unchanged count leaves the grid untouched.
void TV_SeqDataExplorer::SyncColumnCount() {
  const int cols = NameColumns() + FData.NoOfSites;
  if (FGrid->ColCount() != cols) FGrid->SetColCount(cols);
}

// Finds the FColList index of a grid column by asking each list column for its visible position.
// With Group hidden and Species shown, grid column 1 gives 2. Site columns and negative values
// give -1.
int TV_SeqDataExplorer::ListColumnAt(int col) const {
  if (col < 0 || col >= NameColumns()) return -1;
  for (int i = 0; i < FColList.GetCount(); ++i)
    if (FColList.VisibleIndexOf(&FColList.GetItem(i)) == col) return i;
  return -1;
}

// Copies the mark of a display action into the state and does what that choice needs. It reads the
// mark and does not set it, so code calling it directly must call setChecked first, as
// ApplyToExplorer and showEvent do.
void TV_SeqDataExplorer::ToggleDisplay(const std::string& action) {
  const bool on = Action(action)->isChecked();
  if (action == "ActionShowOnlySelected") {
    FState.OnlySelected = on;
    FData.UpdateDispTaxaList();
    // Taken after the list is rebuilt, because the first sequence shown may now be another
    // taxon's; null when no taxon is shown.
    FData.FirstSeq = FData.DispTaxaList->Count() > 0 ? FData.GetSequence(0) : nullptr;
    FGrid->SetRowCount(FData.DispTaxaList->Count() + 1);
    FViewChanged = true;
  } else if (action == "ActionUseIdenticalSymbol") {
    FState.UseIdenticalSymbol = on;
  } else if (action == "ActionColorCells") {
    FState.ColorCells = on;
  } else if (action == "ActionDispBirdsEyeView") {
    FState.DispBirdsEyeView = on;
    FBird->setVisible(on);
    // Filled on being shown; while hidden, resizeEvent does not refill it.
    if (on) RefillStrip();
  } else {
    if (action == "ActionDispTaxaNames") FState.DispTaxaNames = on;
    if (action == "ActionDispGroupNames") FState.DispGroupNames = on;
    if (action == "ActionDispSpeciesNames") FState.DispSpeciesNames = on;
    if (action == "ActionDispPopulationNames") FState.DispPopulationNames = on;
    // Shared by the four label choices, since showing or hiding a label shifts the site columns.
    LayoutColumns();
  }
  FGrid->InvalidateGrid();
}

// Marks one of the five output actions and clears the others. The list must follow the order of
// TStatOutput, because the index is cast to it: ActionStatCsv at index 3 becomes output 3. An
// unknown name clears all marks and leaves the state's output alone.
void TV_SeqDataExplorer::SetStatOutputAction(const std::string& action) {
  static const std::vector<std::string> kOutputs = {"ActionStatXlsx", "ActionStatXls", "ActionStatOds", "ActionStatCsv",
                                                    "ActionStatText"};
  for (size_t i = 0; i < kOutputs.size(); ++i) {
    Action(kOutputs[i])->setChecked(kOutputs[i] == action);
    if (kOutputs[i] == action) FState.SetStatOutput(static_cast<TStatOutput>(i));
  }
}

// Gathers the facts about the data, lets ExplorerActionStates decide, and applies the answer to
// the actions. Call it after IsCoding or Translated has changed, not before.
void TV_SeqDataExplorer::UpdateActionStates() {
  TExplorerActionInput in;
  in.IsNuc = FData.IsNuc;
  in.IsCoding = FData.IsCoding;
  in.Translated = FState.Translated;
  in.HasSearchResults = FData.GetNoOfSearchResults() > 0;
  in.DeveloperMode = IsDeveloper;
  const TExplorerActionStates s = ExplorerActionStates(in);
  Action("ActionTranslate")->setEnabled(s.Translate);
  Action("ActionTranslate")->setChecked(s.TranslateChecked);
  Action("ActionSelectCodeTable")->setEnabled(s.Translate);
  for (const char* a : {"ActionZeroFold", "ActionTwoFold", "ActionFourFold", "ActionCodonUsage"})
    Action(a)->setEnabled(s.CodonHighlights);
  for (const char* a : {"ActionNucComposition", "ActionPairFrequencies", "ActionDirectionalPairs", "ActionUnidirectionalPairs"})
    Action(a)->setEnabled(s.NucStatistics);
  Action("ActionAminoAcidComposition")->setEnabled(s.AminoComposition);
  Action("ActionExportSearchResults")->setEnabled(s.ExportSearchResults);
  Action("ActionPercentHomology")->setVisible(s.PercentHomologyVisible);
  // Also brings the highlight marks up to date and repaints the grid, so callers need not do so.
  HighlightSitesClick(hkNone);
}

// Makes the marks follow the state, which is needed after a click too, because Qt has by then
// toggled the clicked action on its own.
void TV_SeqDataExplorer::ApplyHighlightChecks() {
  const auto flags = FState.ClassFlags();
  // A class flag counts only while some highlight is active.
  for (int i = 0; i < kNoOfClassHighlights; ++i)
    Action(ClassActionNames()[static_cast<size_t>(i)])->setChecked(flags[static_cast<size_t>(i)] &&
                                                                    FState.HighlightAttribute != 0);
  const bool special = FState.HighlightAttribute == saCoverage || FState.HighlightAttribute == saCpG;
  Action("ActionCoverage")->setChecked(FState.HighlightAttribute == saCoverage);
  Action("ActionPercentConservation")->setChecked(FState.HighlightAttribute == saCpG);
  FSpecialButton->setChecked(special);
  // Shows the chosen percentage in the menu, for example "Coverage (95%)", and the plain caption
  // otherwise.
  Action("ActionCoverage")->setText(FState.HighlightAttribute == saCoverage
                                        ? ToQString("Coverage (" + std::to_string(FState.CoveragePercent) + "%)")
                                        : QString("&Coverage..."));
  const bool on = FState.HighlightAttribute != 0;
  Action("ActionUseOnlyHighlighted")->setEnabled(on);
  // Without a highlight there are no highlighted sites to count, so statistics go back to all
  // selected sites.
  if (!on) {
    Action("ActionUseAllSelected")->setChecked(true);
    Action("ActionUseOnlyHighlighted")->setChecked(false);
  }
  // Overwrites the state's flag from the mark. A caller that needs the old value must save it
  // first, as ApplyToExplorer does.
  FState.UseOnlyHighlighted = Action("ActionUseOnlyHighlighted")->isChecked();
}

// Handles a click on a highlight: ToggledHighlight works out the target, coverage and percent
// conservation ask for a percentage, and the result goes to the data, the marks and the grid, in
// that order.
void TV_SeqDataExplorer::HighlightSitesClick(THighlightKind kind) {
  THighlightKind target = ToggledHighlight(FState, kind);
  // Starts from the stored percentage, so a cancelled question does not change it.
  int percent = FState.CoveragePercent;
  if (target == hkCoverage || target == hkCpG) {
    const THighlightKind before = FState.FlaggedClass();
    const int beforeAttr = FState.HighlightAttribute;
    std::string answer = "100";
    int value = 0;
    bool ok = false;
    // Asks again until the answer is a whole number from 1 to 100 or the user cancels: "abc" and
    // "0" are refused, " 75 " is trimmed and gives 75.
    while ((ok = InputQuery("Coverage Percentage", "Percentage 1-100", answer)))
      if (TryStrToInt(Trim(answer), value) && value >= 1 && value <= 100) break;
    if (!ok) {
      // Cancelled: the highlight that was on stays.
      target = beforeAttr == 0 ? hkNone : before;
      // Coverage and percent conservation are told apart by the attribute and not by the flagged
      // class, so they are turned back into their kinds here.
      if (beforeAttr == saCoverage || beforeAttr == saCpG) target = beforeAttr == saCoverage ? hkCoverage : hkCpG;
    } else {
      percent = value;
    }
  }
  ApplyHighlight(FData, FState, target, percent);
  ApplyHighlightChecks();
  FGrid->InvalidateGrid();
}

// Sorts by a label column; the argument is an FColList index and must be one of the four column
// constants, as it also indexes kKeys.
void TV_SeqDataExplorer::SortTaxaBy(int column) {
  TCol& c = FColList.GetItem(column);
  c.ToggleSortOrder();
  // After the toggle, 1 stands for ascending order; other values sort descending.
  const bool descending = c.SortOrder != 1;
  static const TTaxaSortKey kKeys[] = {tsName, tsGroup, tsSpecies, tsPopulation};
  SortTaxa(FData, kKeys[column], descending);
  // Sorting by name forgets the other columns' order, any other sort the name's.
  for (int i = 0; i < FColList.GetCount(); ++i)
    if (i != column && (column == kNameCol || i == kNameCol)) FColList.GetItem(i).SortOrder = 0;
  FGrid->InvalidateGrid();
}

// Sites count from 1 here and are first clamped to the data. With 2 label columns, site 1 is grid
// column 2 and site 5 is column 2 + 5 - 1 = 6.
void TV_SeqDataExplorer::JumpToSite(int site) {
  site = ClampedSite(site, FData.NoOfSites);
  FGrid->SetCol(NameColumns() + site - 1);
  FState.CurrentSite = site;
  FGrid->InvalidateGrid();
}

// Brings the window up to date after taxa or domains were edited. It acts on the two IsModified
// flags and does not clear them. Taxa come first, then domains, which may turn plain nucleotide
// data into coding data or back; the highlight is applied last, on the refreshed data.
void TV_SeqDataExplorer::ApplyOtuAndDomainChanges() {
  RefillStrip();
  const bool taxa = FData.OtuInfos->IsModified;
  const bool domains = FData.DomainMarks->IsModified;
  if (taxa) {
    FData.UpdateDispTaxaList();
    FData.FirstSeq = FData.DispTaxaList->Count() > 0 ? FData.GetSequence(0) : nullptr;
    FGrid->SetRowCount(FData.DispTaxaList->Count() + 1);
    FState.NoOfUsedTaxa = FData.OtuInfos->NoOfUsedOtus();
    LayoutColumns();
    // Counts over sites depend on which taxa are used, so they are marked stale; the codon and
    // variability results are added only for data that have them.
    FData.StaleAttrs |= StaleUsedSiteCounts | StaleCoverage;
    if (FData.IsNuc) FData.StaleAttrs |= StaleNucVariability;
    if (FData.IsCoding) FData.StaleAttrs |= StaleCodonDegeneracy | StaleTranslation;
    FDataSubsetChanged = true;
  }
  if (domains) {
    // Domains decide which sites are used and where codons begin, so more results go stale than
    // after a change of taxa.
    FData.StaleAttrs |= StaleUsedSiteCounts | StaleCodonPosTypes | StaleCodonIds | StaleCodonDegeneracy |
                        StaleTranslation | StaleCoverage | StaleNucVariability | StaleAminoVariability;
    // True if at least one domain is coding; without a domain list it stays false.
    bool hasCoding = false;
    for (int i = 0; FData.AllDomainInfo && i < FData.AllDomainInfo->Count(); ++i)
      hasCoding = hasCoding || FData.AllDomainInfo->Items(i)->IsCoding;
    if (FData.IsNuc && !FData.IsCoding && hasCoding) {
      // Now coding: the code the genetic-code dialog would preselect, the nucleotide view.
      std::string name, table;
      // Falls back to the Standard table when the stored name is not found.
      if (!FindCodeTable(FData.CodeTableName.empty() ? "Standard" : FData.CodeTableName, name, table))
        FindCodeTable("Standard", name, table);
      FData.IsCoding = true;
      FData.CodeTableName = name;
      // A code table has one entry per codon, 4 x 4 x 4 = 64; another length is not applied.
      if (table.size() == 64) FData.SetCodeTable(table);
      FState.Translated = false;
      UpdateActionStates();
    } else if (FData.IsNuc && FData.IsCoding && !hasCoding) {
      // The translated view is left while the data still count as coding; only then are IsCoding
      // cleared and the site count set back to nucleotides.
      if (FState.Translated) {
        Action("ActionTranslate")->setChecked(false);
        TranslateClick();
      }
      FData.IsCoding = false;
      FData.NoOfSites = FData.NoOfNucSites;
      UpdateActionStates();
    }
    if (FData.IsCoding) {
      FData.UpdateCodonPositionTypes();
      FData.IdentifyCodons();
    }
    if (FData.IsNuc && FState.Translated && FData.IsCoding) {
      // Translated data are taken back and translated again, so that the amino acids follow the
      // new domains.
      FData.Untranslate();
      FData.Translate();
    }
    FData.RefreshSiteAttributes();
    // NoOfSites may have changed above, and the grid must match it before the repaint.
    SyncColumnCount();
    FDataSubsetChanged = true;
  }
  if (taxa || domains) {
    // Applies the highlight that was on to the new data. ApplyHighlight is called directly because
    // HighlightSitesClick would ask the user for the percentage again.
    const THighlightKind last = FState.HighlightAttribute != 0 ? FState.LastHighlightSender : hkNone;
    ApplyHighlight(FData, FState, last, FState.CoveragePercent);
    ApplyHighlightChecks();
    FGrid->InvalidateGrid();
  }
}

// Carries a restored state over to the marks, the grid and the font. The Restoring flag is set
// only while the display choices are replayed.
void TV_SeqDataExplorer::ApplyToExplorer() {
  FState.Restoring = true;
  // Holds copies of the flags, so the loop compares with the restored values even while
  // ToggleDisplay writes to the state.
  const std::vector<std::pair<std::string, bool>> toggles = {
      {"ActionShowOnlySelected", FState.OnlySelected},   {"ActionUseIdenticalSymbol", FState.UseIdenticalSymbol},
      {"ActionDispTaxaNames", FState.DispTaxaNames},     {"ActionDispGroupNames", FState.DispGroupNames},
      {"ActionDispSpeciesNames", FState.DispSpeciesNames}, {"ActionDispPopulationNames", FState.DispPopulationNames},
      {"ActionDispBirdsEyeView", FState.DispBirdsEyeView}, {"ActionColorCells", FState.ColorCells}};
  for (const auto& [name, flag] : toggles)
    if (Action(name)->isChecked() != flag) {
      Action(name)->setChecked(flag);
      // Called by hand because setChecked runs no handler. Actions that already match are skipped.
      ToggleDisplay(name);
    }
  // Only the mark is set; no translation is started from here.
  if (FState.Translated != Action("ActionTranslate")->isChecked()) Action("ActionTranslate")->setChecked(FState.Translated);
  FState.Restoring = false;
  // The stored class is highlighted once.
  const THighlightKind stored = FState.FlaggedClass();
  // Saved now, because ApplyHighlightChecks below overwrites the flag from the action's mark.
  const bool onlyHighlighted = FState.UseOnlyHighlighted;
  ApplyHighlight(FData, FState, stored);
  ApplyHighlightChecks();
  // trigger() runs the handler, which sets both marks and both flags. Without a highlight the
  // choice has no sites to work on and is dropped.
  if (onlyHighlighted && FState.HighlightAttribute != 0) Action("ActionUseOnlyHighlighted")->trigger();
  const int output = FState.StatOutput();
  static const char* const kOutputs[] = {"ActionStatXlsx", "ActionStatXls", "ActionStatOds", "ActionStatCsv", "ActionStatText"};
  // A negative output means none was stored; text is taken then. The names must stay in the order
  // of TStatOutput.
  SetStatOutputAction(kOutputs[output < 0 ? soText : output]);
  Action("ActionHideMotifSearchResults")->setChecked(FState.HideMotifResults);
  if (FState.HasFont) {
    FGrid->setFont(QFontOfSpec(FState.Font));
    RecomputeCellSize();
  }
  // Cells in the header row or the name column are not restored. The rest is held to the present
  // grid: column 500 in a grid of 300 columns becomes 299.
  if (FState.LastSelectedRow >= 1 && FState.LastSelectedCol >= 1)
    FGrid->SetCurrent(std::min(FState.LastSelectedCol, FGrid->ColCount() - 1), std::min(FState.LastSelectedRow, FGrid->RowCount() - 1));
}

// Fits the window to its data each time it is shown: label columns, height and summary strip are
// worked out anew.
void TV_SeqDataExplorer::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Without groups the group column would be empty, so it is switched off through its action,
  // keeping mark and state alike.
  if (FData.GetNoOfGroups() == 0 && FState.DispGroupNames) {
    Action("ActionDispGroupNames")->setChecked(false);
    ToggleDisplay("ActionDispGroupNames");
  }
  const int rows = FGrid->RowCount() * FGrid->DefaultRowHeight();
  const QScreen* screen = this->screen();
  // The rows may take at most 30 percent of the screen's height; without a screen there is no
  // limit.
  const int cap = screen != nullptr ? static_cast<int>(std::lround(screen->size().height() * 0.3)) : rows;
  // Swaps the grid's present height for the wanted one and keeps the rest of the window. With 20
  // rows of 21 pixels (420) on a screen 1080 high, the limit is 324, so 324 + 50 = 374 pixels
  // replace the old grid height.
  resize(width(), height() - FGrid->height() + std::min(rows, cap) + 50);
  FToolbar->findChild<QAction*>("DiagnoseButtonAction")->setVisible(!FNucAccession.empty());
  // The strip is shown only if the data form at least two runs; this replaces the earlier choice,
  // in the mark and in the state.
  const bool strip = SummaryStripRuns(FData).size() >= 2;
  Action("ActionDispBirdsEyeView")->setChecked(strip);
  FState.DispBirdsEyeView = strip;
  FBird->setVisible(strip);
  RecomputeCellSize();
  if (strip) RefillStrip();
  FGrid->InvalidateGrid();
}

// Refills the strip for the new width. Resizes can also arrive while the window is being built,
// before the strip exists, or while it is being destroyed, hence the two checks.
void TV_SeqDataExplorer::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (FDestroying) return;
  if (FBird != nullptr && FBird->isVisible()) RefillStrip();
}

}  // namespace orva
