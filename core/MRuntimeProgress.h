#pragma once
// The progress object of a running analysis: status lines (Name=Value, shown as a table), the
// options the analysis was started with, a throttled percent, extra gauges for sub-tasks,
// command-line output of external programs, and the stop request. It owns its window through
// the display seam (core/IProgressDisplay.h) and holds all the logic itself, so it runs and is
// tested without a display.
//
// Main thread only, except GetStopExecution, TProgressPanel::Cancelled and the stop flag, which
// workers may poll. Workers reach everything else through TORVAThread::Synchronize.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/IProgressDisplay.h"

namespace orva {

class TORVAThread;

// The clocks the throttle reads; tests pass fakes.
struct TProgressClock {
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::function<std::chrono::system_clock::time_point()> WallNow;
};
TProgressClock SystemProgressClock();

// Repaints at most this often; a falling percent at most once per FallInterval.
inline constexpr std::chrono::milliseconds KProgressRepaintInterval{150};
inline constexpr std::chrono::milliseconds KProgressFallInterval{1000};

// The text of the options pane from the option lines (headings, aligned "Name : Value" rows).
std::vector<std::string> BuildAnalysisOptionsText(const std::vector<std::string>& optionLines);

// One extra gauge: a sub-computation reports through CheckCancel and stops when it returns true.
class TProgressPanel {
 public:
  TProgressPanel(IProgressGauge& gauge, const TProgressClock& clock);
  bool ProgressCheckCancel(int progress, const std::string& status);
  bool Cancelled() const { return FCancelled.load(); }
  void SetCancelled(bool value) { FCancelled = value; }
  IProgressGauge& Gauge() { return FGauge; }
  // Bound to ProgressCheckCancel.
  std::function<bool(int, const std::string&)> CheckCancel;

  static constexpr int KPollOnly = -999;

 private:
  std::atomic<bool> FCancelled{false};
  IProgressGauge& FGauge;
  const TProgressClock& FClock;
  std::chrono::steady_clock::time_point FLastUpdate;
};

class TRuntimeProgress {
 public:
  explicit TRuntimeProgress(TProgressClock clock = SystemProgressClock());
  ~TRuntimeProgress();
  TRuntimeProgress(const TRuntimeProgress&) = delete;
  TRuntimeProgress& operator=(const TRuntimeProgress&) = delete;

  // Display.
  void Show();
  void ShowDialogOnly();
  void Hide();
  bool GetVisible() const;
  void SetCaption(const std::string& caption);
  void SetThread(TORVAThread* thread) { FThread = thread; }
  TORVAThread* Thread() const { return FThread; }
  void SetHasCmdLineOutput(bool value) { FHasCmdLineOutput = value; }
  void SetDataFileName(const std::string& name) { FDataFileName = name; }
  void SetDataTitle(const std::string& title) { FDataTitle = title; }
  const std::string& DataFileName() const { return FDataFileName; }
  const std::string& DataTitle() const { return FDataTitle; }
  IProgressGauge& GetProgressBar();
  IRuntimeProgressDisplay& Display() { return *FDisplay; }

  // Status lines.
  void AddRunStatusInfo(const std::string& name, const std::string& value);
  void UpdateRunStatusInfo(const std::string& name, const std::string& value);
  void RemoveRunStatusInfo(const std::string& name);
  void FitStatusNameColumn(const std::string& name);
  const std::vector<std::pair<std::string, std::string>>& RunStatus() const { return FRunStatus; }
  // The value of a status line; empty when there is none.
  std::string RunStatusValue(const std::string& name) const;

  // Percent.
  void UpdatePercentProgress(int percent);
  bool Progress(int percent);
  bool ProgressAndStatusCheckCancel(int percent, const std::string& name, const std::string& value);
  void SetPercentDone(int percent);
  int PercentDone() const { return FPercentDone; }
  void Refresh();
  void ProcessMessages();
  // The window's clock (the system's, or a test's).
  std::chrono::steady_clock::time_point Now() const { return FClock.Now(); }

  // Stop.
  bool GetStopExecution() const { return FStopExecution.load(); }
  void SetStopExecution(bool value) { FStopExecution = value; }
  // The Stop button: without a thread it stops at once; with one it asks first (the thread waits
  // at its next CheckStop meanwhile) and then stops it or lets it go on.
  void StopBitBtnClick();

  // Marquee.
  void SetMarqueeMode(bool value);
  void SetMarqueeInterval(int milliseconds) { FMarqueeInterval = milliseconds; }
  bool MarqueeMode() const { return FMarquee; }
  void MarqueeTick();  // called by the display's timer

  // Options pane.
  void AddAnalysisOptions(const std::string& name, const std::string& value);
  void AddAnalysisOptionsList(const std::vector<std::pair<std::string, std::string>>& options);
  void ShowAnalysisOptions();
  void HideAnalysisOptions();
  // The option lines; callers with ready "Name=Value" lines and headings fill it directly.
  const std::vector<std::string>& AnalysisOptions() const { return FAnalysisOptions; }
  std::vector<std::string>& AnalysisOptions() { return FAnalysisOptions; }

  // Extra gauges and external output.
  TProgressPanel& AddProgressBar(const std::string& caption, int position);
  void AddCommandLineOutput(const std::string& line);
  bool AddCommandLineOutputCheckCancel(const std::string& line);

 private:
  int StatusIndex(const std::string& name) const;
  bool PercentAccepted(int percent) const;
  void PrepareShow();

  TProgressClock FClock;
  std::vector<std::pair<std::string, std::string>> FRunStatus;
  std::vector<std::string> FAnalysisOptions;
  std::vector<std::unique_ptr<TProgressPanel>> FPanels;
  TORVAThread* FThread = nullptr;
  int FPercentDone = 0;
  std::chrono::steady_clock::time_point FLastUpdate;   // the window's last repaint
  std::chrono::steady_clock::time_point FLastPercent;  // the gauge's last accepted percent
  std::chrono::steady_clock::time_point FLastNameFit;
  std::atomic<bool> FStopExecution{false};
  bool FMarquee = false;
  int FMarqueeInterval = 1000;
  bool FHasCmdLineOutput = false;
  std::string FDataFileName;
  std::string FDataTitle;
  std::unique_ptr<IRuntimeProgressDisplay> FDisplay;  // last: made after the state it shows
};

}  // namespace orva
