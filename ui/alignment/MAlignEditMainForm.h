#pragma once
// The alignment explorer: at most one window in which the user builds and edits an alignment.
// Its commands are actions of one list, reached from the self-drawn menu bar, three tool bars,
// eight drawn popups and the keys; one rule function enables them. The two pages show the main
// grid and the translation of coding DNA.

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MProcessMessage.h"
#include "core/MRecentlyUsedFiles.h"
#include "data/MD_Sequences.h"
#include "ui/alignment/MAlignActionRules.h"
#include "ui/alignment/MAlignRunners.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace orva {

class TAlignGrid;
class TAlignGridView;
class TClustalW;
class TCustomClustalW;
class TOrvaAlignmentFileLoader;
class TZk5MainMenu;
class TZk5PopupMenu;

// "Data Type for Alignment": DNA (Yes), Protein (No) or Cancel; made once and kept.
class TAlignmentDataTypeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAlignmentDataTypeDlg(QWidget* parent = nullptr);
  // The one dialog of the run (made on first use when start-up did not make it).
  static TAlignmentDataTypeDlg& Instance();
  // Tests answer without showing it: mrNone shows the dialog.
  static void SetScriptedAnswer(int modalResult);
  int Ask();
};

class TAlignEditMainForm : public QMainWindow, private IRecentFilesMenu {
  Q_OBJECT
 public:
  explicit TAlignEditMainForm(QWidget* parent = nullptr);
  ~TAlignEditMainForm() override;

  // --- the pages and their grids ---
  TAlignGrid& DnaGrid() const;
  TAlignGrid& ProteinGrid() const;
  TAlignGrid& CurrentGrid() const;
  // Changes not yet saved, on either page: the translated page's edits and alignments reach the
  // DNA page only when it is shown again.
  bool Modified() const;
  TAlignGridView* DnaView() const { return FDnaView; }
  TAlignGridView* ProteinView() const { return FProteinView; }
  TAlignGridView* CurrentView() const;
  QTabWidget* PageControl() const { return PageControl1; }

  // --- the action list ---
  QAction* Action(const QString& name) const;
  const QList<QAction*>& Actions() const { return FActions; }
  QMenu* Menu(const QString& name) const;
  TZk5PopupMenu* DrawnPopup(int index) const { return FDrawnPopups[static_cast<size_t>(index)].get(); }
  // The popup index (0-5 PopupMenu1..6, 6 ClustalW, 7 MUSCLE) last opened, -1 when none.
  int LastPopup() const { return FLastPopup; }
  TZk5MainMenu* DrawnMainMenu() const { return FDrawnMainMenu; }
  QToolBar* FileToolBar = nullptr;
  QToolBar* EditToolbar = nullptr;
  QToolBar* SearchToolbar = nullptr;
  QSpinBox* SiteIndexNSEdit = nullptr;
  QRadioButton* WGapRBtn = nullptr;
  QRadioButton* WOGapRBtn = nullptr;
  QLabel* StatusBarLabel = nullptr;
  QLabel* SiteIndexLabel = nullptr;

  // The state record of the rules, gathered from the window.
  TAlignActionInput ActionInput() const;
  // The enabling rules (throttled to one run per 300 ms unless Force).
  void ActionList1Update(bool force = false);

  // --- Part of the window's interface to the program ---
  void ShowWelcomeDialog();
  void ProcessEditAlignWelcomeMessage(const TProcessMessage& reply);
  void EditAlignWelcomeMessageCancelled();
  void OpenAlignmentSessionItemClick();
  void ImportFromFileItemClick();
  void RefreshSequenceTabs();
  // Step 5 of opening a file: names, recent files, pages, caption.
  void AfterLoad(const std::string& fileName);
  void LimitNameColumnWidth(int percent);
  bool ReportNotImplemented();
  void AddToExplorerRecentFiles(const std::string& fileName);
  void RecentlyUsedFilesItemClick(QAction* item);
  TRecentlyUsedFilesList* RecentFiles() const { return FRecentFiles.get(); }
  QMenu* RecentFilesMenu() const { return DataRecentlyUsedFilesSessionsItem; }

  // --- files (MAlignEditMainFormFiles.cpp) ---
  // The own format through its loader; false also while the loader waits for the input-data
  // options, LoaderDone then finishing the load.
  virtual bool LoadOrvaFile(const std::string& fileName, bool replace);
  void LoaderDone();
  // The foreign formats through the converter, deciding nucleotide or protein.
  virtual bool ImportSequenceFile(const std::string& fileName, bool replace);
  bool InsertSessionFile(const std::string& fileName);
  void ActionAddFromFileExecute();
  // Restores the main grid and the ClustalW settings; raises for a session of another platform.
  virtual bool RestoreSession(const std::string& fileName);
  virtual bool SaveSession(const std::string& fileName);
  // The ClustalW settings the session keeps and the caption describes.
  TCustomClustalW& ClustalWSettings() const;
  void ActionExportFASTAExecute();
  void ActionExportPaupExecute();
  void ActionExportORVAExecute();
  void ActionAnalyzeExecute();
  void BlastQuery(const std::string& query, bool isDNA);
  void ActionBlastExecute();
  void MenuItem121Click();
  void ActionQueryExecute();
  void ActionBrowseExecute();
  void ActionCaptionExpertExecute();
  // Asks for files to insert (tests replace it).
  std::function<QStringList(const QString& title, const QString& filter)> OnAskFileNames;

  // --- the pages (MAlignEditMainFormPages.cpp) ---
  // The step before the page Leaving is left, and the one after the page changed.
  void PageControl1Changing(int leaving);
  void PageControl1Change();
  bool TranslateToProteinGrid(bool selectionOnly, bool keepSelection);
  void DataTabSheetShow();
  void ActionTranslateExecute();
  void ActionDataTypeExecute();
  void DNAMenuItemClick();
  void ProteinMenuItemClick();
  void ActionGeneticCodeExecute();
  void FormActivate();
  bool SetGeneticCodeByName(const std::string& name);
  std::string CurrentCodeTableName() const;
  // Opens the trace of the one selected sequence in a trace editor (MAlignEditMainFormTrace.cpp).
  void ActionTraceEditExecute();

  // --- the file actions ---
  void ActionNewFileExecute();
  void ActionOpenFileExecute(QAction* sender);
  void ActionSaveSessionExecute();
  void ActionCloseExecute();
  void ActionExitExecute();
  void ActionShowHelpExecute();
  bool FormHelp(int helpContext);
  void FormDropFiles(const QStringList& fileNames);
  void FormKeyPress(char key);

  // --- search, sites and the mouse ---
  void ActionFindExecute();
  void ActionFindNextExecute();
  void ActionFindPreviousExecute();
  void ActionFindMarkExecute();
  void SiteIndexNSEditChange();
  void SiteIndexNSEditExit();
  void WGapRBtnClick();
  void WOGapRBtnClick();
  void GridMouseMove(TAlignGridView* view, Qt::MouseButtons buttons, const QPoint& p);
  void GridMouseDown(TAlignGridView* view, Qt::MouseButton button, const QPoint& p);
  void GridMouseUp(TAlignGridView* view, Qt::MouseButton button, const QPoint& p);

  // --- toggles and small handlers ---
  void MarkConservedClick(int level);  // 0: none
  void ActionEditEnabledExecute();
  void ActionFontSetupExecute();
  void ToggleToolbar(QToolBar* bar, QAction* item);
  void ArrangeToolbars();
  void ClustalOptionsPopupPopup();
  void MuscleOptionsPopupPopup();
  void ToolButton13Click();
  void ActionShowInfoExecute();
  void HideSelfDrawnMenus();
  // The ClustalW and MUSCLE commands (the runs come with the aligners).
  void AlignSelection(const std::string& aligner, bool codons);
  // Shows ClustalW's options page for the current grid (Codons: the codon page); confirming it
  // runs the aligner on the selection.
  void ActionSetupClustalExecute(bool codons);
  void ClustalWDone(bool success);
  void MuscleDone(bool success);
  // The checks before a run: the selection (all, when nothing is selected and the user agrees),
  // at least two sequences, something other than gaps. False when refused.
  bool CheckAlignSelection(const std::string& tooFewMessage);
  void RecordAlignCursor();
  void RestoreAlignCursor();

  // --- state ---
  bool Busy() const { return FBusy; }
  bool Aligning() const { return FAligning; }
  void SetAligning(bool value) { FAligning = value; }
  bool Analyzing() const { return FAnalyzing; }
  void SetAnalyzing(bool value) { FAnalyzing = value; }
  bool DataRequested() const { return FDataRequested; }
  void SetDataRequested(bool value) { FDataRequested = value; }
  const std::string& SessionFileName() const { return FSessionFileName; }
  bool ResizingNameColumn() const { return FResizingNameColumn; }
  int ClickCol() const { return FClickCol; }
  int ClickRow() const { return FClickRow; }
  // The folder the file dialogs start in.
  const QString& LastFolder() const { return FLastFolder; }
  // Asks for a file to open or save: Qt's non-native dialog (tests replace it).
  std::function<QString(const QString& title, const QString& filter, const QString& name, bool save)> OnAskFileName;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // IRecentFilesMenu
  TMenuItemHandle CreateMenuItem(const std::string& caption, const std::string& hint) override;
  void DropMenuItem(TMenuItemHandle item) override;

  void FormCreate();
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreatePopups();
  void CreateStatusBar();
  void CreateSelfDrawnMenus();
  TAlignGridView* CreateGrid(QWidget* page, bool translationView);
  QAction* NewAction(const char* name, const char* caption, const char* hint, const QKeySequence& key = {});
  QAction* NewEntry(const char* name, const char* caption);
  void Connect(const char* name, void (TAlignEditMainForm::*handler)());
  void ApplyActionStates(const TAlignActionStates& states);
  void FollowPage();
  void Repaint();
  QString AskFileName(const QString& title, const QString& filter, const QString& name, bool save);
  void OpenPopup(int index, TAlignGridView* view, const QPoint& p);
  std::string PromptMotif(TAlignGrid& g, const std::string& preset, bool& answered);
  // Find Next (Step 1) or Find Previous (-1) from the cursor, row by row.
  void FindFromCursor(int step);
  int SiteIndexOfCursor() const;
  void ClearGrids();
  // The pages after a load: tabs refreshed, the DNA page shown, the name column limited, the grid
  // focused.
  void ShowLoadedPages();
  // Step 2 of loading: the list replaces the grid's sequences, or goes in at the current row
  // after the data-type warning.
  void PutLoadedSequences(TSequenceList& list, bool replace);
  void ExportText(int format);
  // The session's font from the view's, and back.
  void StoreGridFont();
  void ApplyGridFont();
  void CopyNameColumns(TAlignGrid& from, TAlignGrid& to);

  TAlignGridView* FDnaView = nullptr;
  TAlignGridView* FProteinView = nullptr;
  TAlignGridView* FCurrentView = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* DataTabSheet = nullptr;
  QWidget* ProteinTabSheet = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* StatusBar = nullptr;
  QMenu* MainMenu1 = nullptr;
  QMenu* DataRecentlyUsedFilesSessionsItem = nullptr;
  std::array<QMenu*, 8> FPopupMenus{};
  TZk5MainMenu* FDrawnMainMenu = nullptr;
  std::array<std::unique_ptr<TZk5PopupMenu>, 8> FDrawnPopups;
  QList<QAction*> FActions;
  QHash<QString, QAction*> FActionsByName;
  QHash<QString, QMenu*> FMenusByName;
  std::array<QObject*, aaCount> FRuleTargets{};
  QTimer* FUpdateTimer = nullptr;
  std::unique_ptr<IAlignmentRunner> FClustalW;
  std::unique_ptr<IAlignmentRunner> FMuscle;
  // Where the cursor was when a run started without a selection (residues and gaps up to it).
  int FCursorResidues = 0, FCursorGaps = 0, FCursorRow = 0, FCursorLeftCol = 0, FCursorTopRow = 0;
  std::unique_ptr<TClustalW> FClustalWOptions;
  std::unique_ptr<TOrvaAlignmentFileLoader> FLoader;
  QString FOpenDialogName;
  int FPageIndex = 0;
  bool FSkipLeaving = false;
  std::unique_ptr<TRecentlyUsedFilesList> FRecentFiles;
  std::string FSessionFileName, FExportFileName;
  QString FSaveDialogName, FLastFolder;
  qint64 FLastActionUpdate = 0;
  bool FHasData = false, FOnDnaPage = true, FOnProteinPage = false;
  bool FAnalyzing = false, FAligning = false, FBusy = false, FRunClustal = false, FDataRequested = false;
  bool FLoadReplaces = false;
  bool FResizingNameColumn = false;
  int FResizeColumn = 0;
  int FClickCol = 0, FClickRow = 0;
  int FLastPopup = -1;
};

// The one window of the run: made (hidden) when there is none; shown when Show.
TAlignEditMainForm* GetAlignmentExplorer(bool show);
// The window when one exists, else null (no window is made).
TAlignEditMainForm* AlignmentExplorerInstance();
// Opens a file in the window; null when nothing was opened (see the window's rules).
TAlignEditMainForm* OpenFileInAlignmentExplorer(const std::string& fileName);

}  // namespace orva
