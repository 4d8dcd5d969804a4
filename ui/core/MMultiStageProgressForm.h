#pragma once
// Progress of a long operation made of several steps: an overall gauge and a current-operation
// gauge, a running clock and a Cancel button whose state the operation polls (the update calls
// return false once cancelled). A marquee mode serves work of unknown length.

#include <QDialog>
#include <chrono>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace orva {

// Elapsed time as "hh:mm:ss" (hours keep growing past 99).
std::string FormatRunTime(std::chrono::seconds elapsed);

class TMultiStageProgressForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMultiStageProgressForm(QWidget* parent = nullptr);
  ~TMultiStageProgressForm() override;

  void StartMultiStage();
  void StartMarquee();
  void StartOperation(const std::string& overallStatus, const std::string& currentStatus);
  void SetIdle();
  bool UpdateOverallProgress(int percent);
  bool UpdateCurrentOpProgress(int percent);
  bool UpdateCurrentOpStatus(const std::string& status);
  void CancelButtonClick();
  bool Cancelled() const { return FCancelled; }

  // Timer ticks (also called by tests).
  void OverallProgressTimerTick();
  void MarqueeTimerTick();

  // Called with the Cancel button when the user cancels.
  std::function<void(QObject* sender)> OnCancel;
  // The clock of the run time; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

  QGroupBox* GroupBox1;
  QLabel* OverallProgressLabel;
  QProgressBar* OverallProgressBar;
  QTableWidget* OverallProgressGrid;
  QGroupBox* GroupBox2;
  QLabel* CurrentOpProgressLabel;
  QProgressBar* CurrentOpProgressBar;
  QTableWidget* CurrentOpProgressGrid;
  QPushButton* CancelButton;
  QTimer* OverallProgressTimer;
  QTimer* MarqueeTimer;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void WriteRunTime();
  void HideCurrentOperation();
  void ResetForOperation();
  void SetCell(QTableWidget* grid, int row, const std::string& value);
  bool SetBar(QProgressBar* bar, QLabel* label, int percent);

  std::chrono::steady_clock::time_point FStartTime;
  std::chrono::steady_clock::time_point FLastTick;
  bool FMarquee = false;
  int FMarqueePosition = 0;
  bool FCancelled = false;
};

}  // namespace orva
