#pragma once
// The window of the run-time progress object (core/MRuntimeProgress.h): gauge, Stop, the run
// status table, the options pane, extra gauges and the command-line output tab. It only shows what
// its owner tells it; the throttling, the lines and the stop logic stay in the owner.

#include <QDialog>
#include <memory>
#include <vector>

#include "core/IProgressDisplay.h"

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QAction;

namespace orva {

class TQtProgressGauge;

class TRuntimeProgressDlg : public QDialog, public IRuntimeProgressDisplay {
  Q_OBJECT
 public:
  explicit TRuntimeProgressDlg(TRuntimeProgress& owner, QWidget* parent = nullptr);
  ~TRuntimeProgressDlg() override;

  void ShowWindow() override;
  void HideWindow() override;
  bool WindowVisible() const override { return isVisible(); }
  void SetCaption(const std::string& caption) override;
  void Repaint() override { repaint(); }
  void ProcessMessages() override;
  IProgressGauge& MainGauge() override;
  IProgressGauge& AddProgressBar(const std::string& caption, int position) override;
  void SetStatusRow(int row, const std::string& name, const std::string& value) override;
  void ClearStatusRows() override;
  void FitStatusNameColumn(const std::string& name) override;
  void SetOptionsText(const std::vector<std::string>& lines) override;
  void SetOptionsPaneVisible(bool visible) override;
  void SetCommandLineTabVisible(bool visible) override;
  void SelectFirstTab() override;
  void AddCommandLineOutput(const std::string& line) override;
  void SetStopEnabled(bool enabled) override;
  void SetMarqueeTimer(bool enabled, int intervalMs) override;

  // The controls, under their design names.
  QPushButton* StopBitBtn;
  QToolButton* DetailsMenuBtn;
  QMenu* DetailsPopupMenu;
  QAction* ShowRunStatusItem;
  QAction* ShowAnalysisOptsItem;
  QScrollArea* ProgressScrollBox;
  QLabel* GaugeRzLabel;
  QProgressBar* PercentGauge;
  QTabWidget* PageControl;
  QWidget* RunStatusPanel;
  QTableWidget* RunStatusStrGrid;
  QSplitter* Splitter;
  QWidget* AnalysisOptionsPanel;
  QPlainTextEdit* AnalysisOptRichEdit;
  QListWidget* StdOut;
  QStatusBar* StatusBar;
  QTimer* StatusUpdateTimer;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}  // no Escape: the run is stopped with Stop only

 private:
  void FitValueColumn();
  void LayoutGauges();
  void ToggleRunStatus(bool show);
  void ToggleOptions(bool show);
  void UpdatePageControl();
  void GrowBy(int dy);

  TRuntimeProgress& FOwner;
  QWidget* FGaugePanel;
  std::unique_ptr<TQtProgressGauge> FMainGauge;
  std::vector<std::unique_ptr<TQtProgressGauge>> FExtraGauges;
  int FNextGaugeTop;
  bool FOptionsWanted = true;  // the pane is shown (options exist and the menu item is on)
};

// Makes every new TRuntimeProgress show a TRuntimeProgressDlg.
void InstallQtProgressWindows();

}  // namespace orva
