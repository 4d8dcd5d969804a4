#pragma once
// The mutation explorer: the gene search of the diagnosis service and the table of its
// predictions for a coordinate file, with a detail view beside it that follows the selected row.
// The request bookkeeping lives in dispatch/mutation/MutationRequestCycle.h; this window shows it. One
// instance per run (Instance); closing only hides it.

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/IMutationDiagnosis.h"
#include "dispatch/mutation/MutationRequestCycle.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace orva {

class TDrawGrid;
class TGridColumnResizer;
class TMultiStageProgressForm;
class TMutationDetailViewForm;
class TTuloxSearchDlg;

class TMutationExplorerForm : public QMainWindow, public IMutationRequestView {
  Q_OBJECT
 public:
  // The one explorer, made with Owner as parent when missing.
  static TMutationExplorerForm& Instance(QWidget* owner);
  static TMutationExplorerForm* Existing();

  explicit TMutationExplorerForm(QWidget* parent = nullptr);
  ~TMutationExplorerForm() override;

  // The two ways into a prediction request.
  void ImportQueryDataFileActionExecute();
  void DiagnoseQueryFile(const std::string& fileName);

  // Gene search.
  void SearchBtnClick();
  void GeneSearchTimerTimer();
  void GeneSearchTimeOutTimerTimer();
  void GeneSearchError(const std::string& message);
  void ShowGeneSearchResults(const TZarnSearchResult& result);
  void DiagnoseGeneClick(int row);

  // Table commands.
  void FindActionExecute();
  void FindNextActionExecute();
  void ClearTableActionExecute();
  void ExportExcelActionExecute();
  void ExportCsvActionExecute();
  void CopyActionExecute();
  void SelectAllActionExecute();
  void ChangePrecision(int delta);
  void ShowDetailViewActionExecute();
  void FitPredictionColumns() override;
  void FitGeneSearchColumns();

  void UpdateActionStates();
  void DisableActions() override;
  void EnableActions() override;

  // What the welcome form sets.
  void SetGeneSearchTabVisible(bool visible);
  void SelectGeneSearchPage();
  void SelectPredictionsPageOnly();
  void FocusSearchEdit();

  const TMutationDiagnosis* SelectedDiagnosis() const;
  TMutationDetailViewForm* DetailView() const { return FDetailView; }
  TMutationRequestCycle& Cycle() { return *FCycle; }
  const std::vector<TGeneEntry>& GeneEntries() const { return FGeneEntries; }
  int Precision() const { return FPrecision; }
  QAction* Action(const std::string& name) const;
  TDrawGrid* PredictionsDrawGrid() const { return FPredictions; }
  TDrawGrid* GeneSearchDrawGrid() const { return FGeneGrid; }
  QLineEdit* SearchEdit() const { return Edit1; }
  QTabWidget* PageControl() const { return FPages; }
  TMultiStageProgressForm* ProgressForm() const { return FProgress; }
  TTuloxSearchDlg* SearchDlg() const { return FSearchDlg; }
  std::string StatusText(int panel) const;
  // The 20 s of the gene search (tests shorten it).
  void SetGeneSearchTimeout(int ms);
  // The texts of a prediction-table cell as drawn.
  std::string PredictionCellDisplay(int col, int row) const;
  const PMutationExchange& Exchange() const { return FExchange; }
  // The gauges as the request last set them (the progress window resets its bars when it hides).
  int CurrentGauge() const { return FCurrentGauge; }
  int OverallGauge() const { return FOverallGauge; }

  // IMutationRequestView.
  void ShowProgress(const std::string& overallStatus, const std::string& currentStatus) override;
  void SetCurrentStatus(const std::string& text) override;
  bool SetCurrentGauge(int percent) override;
  bool SetOverallGauge(int percent) override;
  void HideProgress() override;
  void ShowMessage(const std::string& text) override;
  void ShowMessageLines(const std::vector<std::string>& lines) override;
  void SetStatus(const std::string& text) override;
  void SetCountPanel(const std::string& text) override;
  void EnableImport() override;
  void EnsureDetailView() override;
  void SetDetailControlsEnabled(bool enabled) override;
  void SelectPredictionsPage() override;
  void SetTableRows(int rowCount) override;
  void SelectTableCell(int row, int column) override;
  void ShowDetailView() override;
  void ShowExplorerAndDetail() override;
  void ProcessMessages() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildPages();
  QAction* MakeAction(const char* name, const QString& caption, const char* icon = nullptr);
  void DrawPredictionCell(QPainter& p, int col, int row, const QRect& rect);
  void DrawGeneCell(QPainter& p, int col, int row, const QRect& rect);
  void SelectionChanged();
  void StopGeneSearchTimers();
  void StartGeneSearchTimers();
  bool FindFrom(int record, int column);
  std::string AskExportFile(const QStringList& filters, const std::string& extension);
  void ExportTo(const std::string& fileName, bool csv);

  PMutationExchange FExchange;
  std::unique_ptr<TMutationRequestCycle> FCycle;
  std::vector<TGeneEntry> FGeneEntries;
  int FPrecision = 2;
  bool FSyncDetailView = true;
  std::string FFindTerm, FPendingError;
  int FFindRow = -1, FFindCol = -1;
  int FCurrentGauge = 0, FOverallGauge = 0;
  std::map<std::string, QAction*> FActions;
  QToolBar* ToolBar1 = nullptr;
  QTabWidget* FPages = nullptr;
  QWidget* GeneSearchPage = nullptr;
  QWidget* PredictionDataPage = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* SearchBtn = nullptr;
  TDrawGrid* FGeneGrid = nullptr;
  TDrawGrid* FPredictions = nullptr;
  QLabel* FStatus0 = nullptr;
  QLabel* FStatus1 = nullptr;
  QMenu* FMenu = nullptr;
  QTimer GeneSearchTimer;
  QTimer GeneSearchTimeoutTimer;
  TMultiStageProgressForm* FProgress = nullptr;
  TTuloxSearchDlg* FSearchDlg = nullptr;
  TMutationDetailViewForm* FDetailView = nullptr;
  TGridColumnResizer* FResizer = nullptr;
};

// Installs the mutation tools as the program's diagnosis seam (the Sequence Data Explorer's
// Diagnose and the main window's Diagnose Mutation); the destructor uninstalls them.
class TMutationTools final : public IMutationDiagnosis {
 public:
  explicit TMutationTools(QWidget* owner);
  ~TMutationTools() override;
  void DiagnoseQueryFile(const std::string& fileName) override;
  void ShowWelcomeForm() override;

 private:
  QWidget* FOwner;
  IMutationDiagnosis* FPrevious;
};

}  // namespace orva
