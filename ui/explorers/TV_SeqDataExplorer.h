#pragma once
// The Sequence Data Explorer: the active sequence data as a grid, one row per displayed taxon
// and one column per site after the name columns, with a summary strip of genes and domains and
// a status bar. Every cell is drawn from the data and the display state (the cell rules of
// dispatch/MVS_SeqDataExplorerCells.h); nothing is stored per cell. Closing hides the window.
//
// The window's code is split by concern: construction, actions and layout (this unit's .cpp),
// painting (TV_SeqDataExplorerPaint.cpp), the mouse and keyboard (TV_SeqDataExplorerMouse.cpp),
// searching (TV_SeqDataExplorerSearch.cpp), the commands that produce files or change the view
// of the whole data (TV_SeqDataExplorerCommands.cpp) and the editing of taxa, genes and domains
// (TV_SeqDataExplorerEdit.cpp).

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/MVS_SeqDataExplorer.h"
#include "ui/core/MV_Columns.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPainter;
class QToolBar;
class QToolButton;
class QWidget;

namespace orva {

class TD_InputSeqData;
class TDomainInfo;
class TDrawGrid;
class TExportSeqDataThread;
class TGenesDomainsPropertiesEditor;
class TGeneDomainList;
class TRuntimeProgress;
struct TGridDrawState;

class TV_SeqDataExplorer : public QMainWindow {
  Q_OBJECT
 public:
  // The window of the active data with their display state (both outlive it while it is open).
  TV_SeqDataExplorer(TD_InputSeqData& data, TVS_SeqDataExplorer& state, QWidget* parent = nullptr);
  ~TV_SeqDataExplorer() override;

  void Initialize();
  void ApplyOtuAndDomainChanges();
  void UpdateActionStates();
  void JumpToSite(int site);
  // Applies a restored session's flags to the actions (and so to the grid).
  void ApplyToExplorer();
  // The accessions of a gene alignment fetched by the mutation tools.
  void SetAccessions(const std::string& nucAccession, const std::string& proteinAccession);

  // Commands the main window runs.
  void ActionSaveSessionExecute();
  // Sender: one of the three toolbar export buttons presets its format; null for none.
  void ActionExportDataExecute(QObject* sender = nullptr);
  // The export page's answer (its twelve values).
  void ExportAnswer(const std::vector<std::string>& values);

  // Reached by tests and the session reader.
  TDrawGrid* DataGrid() const { return FGrid; }
  TDrawGrid* Bird() const { return FBird; }
  QWidget* SearchPanel() const { return FSearchPanel; }
  QComboBox* SearchTypeBox() const { return FSearchType; }
  QComboBox* SearchBox() const { return FSearchBox; }
  QAction* Action(const std::string& name) const;
  QMenu* Popup(const std::string& name) const;
  const TColList& Columns() const { return FColList; }
  TVS_SeqDataExplorer& State() const { return FState; }
  int NameColumns() const { return FColList.GetVisibleCount(); }
  const std::string& FoundName() const { return FFoundName; }
  QLabel* StatusPanel(int i) const { return FStatusPanels[static_cast<size_t>(i)]; }
  bool DataSubsetChanged() const { return FDataSubsetChanged; }
  bool ViewChanged() const { return FViewChanged; }
  int PopupSite() const { return FPopupSite; }
  int CellWidth() const { return FCellWidth; }

  // Mouse and keys as the grid passes them (public so that tests drive the rules directly).
  void GridMouseDown(int col, int row, const QPoint& offset, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void GridMouseUp(int col, int row, const QPoint& offset, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                   const QPoint& globalPos);
  void GridMouseMove(int col, int row, const QPoint& viewportPos, Qt::MouseButtons buttons);
  void StripMouse(const QPoint& pos, bool press, Qt::MouseButtons buttons);

  // The highlight handler: Kind is the clicked class (hkNone recomputes without sender).
  void HighlightSitesClick(THighlightKind kind);
  void SortTaxaBy(int column);
  // Search (TV_SeqDataExplorerSearch.cpp).
  void ShowSearchPanel(bool show);
  void SearchButtonClick();
  void FindNext();
  void FindPrevious();
  void FindNameFromCurrentRow(bool groups);
  void FindNextName(bool groups, bool forward);
  bool FindMotif(int startRow, int startSite);
  bool FindPrevMotif(int startRow, int startSite);
  void ExportSearchResults();
  // Editing (TV_SeqDataExplorerEdit.cpp).
  void ChangeLabel(int column, const std::string& name);
  void AddGroupName();
  void AddSpecies(bool population);
  void PrepareGeneDomainPopup(int site);
  void AddGeneInfo();
  void AddDomainInfo();
  void EditDomainInfo();
  void DeleteDomainInfo();
  void DeleteGeneInfo();
  void DiagnoseClick(const std::string& caption);
  // The taxa/groups and genes/domains dialogs; changes are applied under a wait window.
  void EditTaxaGroups();
  void EditGenesDomains();
  // Commands (TV_SeqDataExplorerCommands.cpp).
  void RunStatistics(int kind, bool directional);
  void TranslateClick();
  void SelectCodeTable();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Construction (TV_SeqDataExplorer.cpp).
  QAction* NewAction(const std::string& name, const QString& caption, const QKeySequence& shortcut = {},
                     bool checkable = false);
  void BuildActions();
  void BuildMenus();
  void BuildToolbar();
  void BuildSearchPanel();
  void BuildPopups();
  void AssignHelpContexts();
  void ShowHelp(int context);
  void RefreshStatusBar();
  void RecomputeCellSize();
  void LayoutColumns();
  void SyncColumnCount();
  void ToggleDisplay(const std::string& action);
  void SetStatOutputAction(const std::string& action);
  void ApplyHighlightChecks();
  void ShowError(const std::string& prefix, const std::exception& e);
  void ReportCurrentCell();
  // Painting (TV_SeqDataExplorerPaint.cpp).
  void DrawCell(QPainter& p, int col, int row, const QRect& rect, const TGridDrawState& state);
  void DrawNameHeader(QPainter& p, int col, const QRect& rect);
  void DrawSiteHeader(QPainter& p, int site, const QRect& rect);
  void DrawNameCell(QPainter& p, int row, const QRect& rect);
  void DrawLabelCell(QPainter& p, int column, int row, const QRect& rect);
  void DrawResidueCell(QPainter& p, int row, int site, const QRect& rect, bool focused);
  void DrawStripCell(QPainter& p, int col, int row, const QRect& rect);
  void PaintStripBracket();
  void RefillStrip();
  // The list column (0 name ... 3 population) shown in grid column Col, -1 for a site column.
  int ListColumnAt(int col) const;
  int SiteOfColumn(int col) const { return col - NameColumns(); }
  // The save prompt of statistics and exports: the name's extension becomes the format code's
  // before the overwrite question. FileName in: the proposal; out: the confirmed name.
  bool AskExportFileName(int formatCode, std::string& fileName);
  void ExportDone();
  // Search helpers.
  void SetSearchButtons(bool found);
  void RemoveLetterShortcuts(bool remove);
  void MarkFoundRow(int row);
  // Taxa and the grid.
  void RowMoved(int from, int to);
  void SelectRowsByClick(int row, bool shift);
  void RefreshAfterTaxaChange();
  // The record list of the genes/domains dialog (or the window's own while there is none).
  TGeneDomainList& GeneList();
  void SetLabelOfSelectedRows(int column, const std::string& label);
  // Runs a genes/domains command (true when it changed the records): updates suspended when
  // asked, errors shown, the strip refilled after a change and the grid repainted.
  void RunGeneDomainCommand(bool suspendUpdates, const std::function<bool()>& command);

  TD_InputSeqData& FData;
  TVS_SeqDataExplorer& FState;
  TColList FColList;
  TDrawGrid* FGrid = nullptr;
  TDrawGrid* FBird = nullptr;
  QWidget* FSearchPanel = nullptr;
  QComboBox* FSearchType = nullptr;
  QComboBox* FSearchBox = nullptr;
  QToolButton* FFindPrevBtn = nullptr;
  QToolButton* FFindNextBtn = nullptr;
  QToolButton* FSearchBtn = nullptr;
  QToolButton* FDiagnoseButton = nullptr;
  QToolButton* FSpecialButton = nullptr;
  QToolBar* FToolbar = nullptr;
  std::vector<QLabel*> FStatusPanels;
  std::map<std::string, QAction*> FActions;
  std::map<std::string, QMenu*> FPopups;
  std::map<QAction*, QKeySequence> FLetterShortcuts;
  QMenu* FMenuTree = nullptr;
  std::string FFoundName;
  QStringList FNucHistory, FAminoHistory;
  int FPopupSite = -1;
  int FLastClickedRow = -1;
  bool FInLayout = false;
  bool FDestroying = false;
  std::vector<std::unique_ptr<TDomainInfo>> FStripRecords;
  std::vector<const TDomainInfo*> FStripColumns;
  std::string FNucAccession, FProteinAccession;
  std::string FHintText;
  int FHintRow = -1;
  QTimer FHintTimer, FHintRelease;
  int FCellWidth = 8;
  int FTickWidth = 13;
  bool FDataSubsetChanged = false;
  bool FViewChanged = false;
  bool FStripGrabbed = false;
  int FStripGrabOffset = 0;
  int FResizeStartX = 0;
  std::unique_ptr<TRuntimeProgress> FExportProgress;
  std::unique_ptr<TExportSeqDataThread> FExportThread;
  std::vector<std::string> FExportLines;  // the export thread writes into it
  std::unique_ptr<TGeneDomainList> FOwnGeneList;  // while no genes/domains dialog exists
  std::unique_ptr<TGenesDomainsPropertiesEditor> FPropertiesEditor;
};

}  // namespace orva
