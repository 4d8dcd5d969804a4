#pragma once
// The seam between the run-time progress object (core/MRuntimeProgress.h), which holds all the
// logic, and the window that shows it. The Qt application installs a factory that makes its
// progress window; without one a display-less stand-in keeps the gauge positions and shows
// nothing (the runner, benchmarks, tests). Everything here is called on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TRuntimeProgress;

// One gauge with its caption label (the main gauge has a fixed label).
class IProgressGauge {
 public:
  virtual ~IProgressGauge() = default;
  virtual int Position() const = 0;
  virtual void SetPosition(int percent) = 0;
  virtual void Repaint() = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};

class IRuntimeProgressDisplay {
 public:
  virtual ~IRuntimeProgressDisplay() = default;
  virtual void ShowWindow() = 0;  // modeless
  virtual void HideWindow() = 0;  // also empties the command-line output
  virtual bool WindowVisible() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void Repaint() = 0;
  virtual void ProcessMessages() = 0;

  virtual IProgressGauge& MainGauge() = 0;
  // A further gauge below the main one, owned by the display.
  virtual IProgressGauge& AddProgressBar(const std::string& caption, int position) = 0;

  // Writes one row of the status table; row may be the row count, which adds a row.
  virtual void SetStatusRow(int row, const std::string& name, const std::string& value) = 0;
  // Empties the table, leaving one blank row.
  virtual void ClearStatusRows() = 0;
  // Makes the name column as wide as name's text plus 10 pixels.
  virtual void FitStatusNameColumn(const std::string& name) = 0;

  virtual void SetOptionsText(const std::vector<std::string>& lines) = 0;
  virtual void SetOptionsPaneVisible(bool visible) = 0;
  virtual void SetCommandLineTabVisible(bool visible) = 0;
  virtual void SelectFirstTab() = 0;
  virtual void AddCommandLineOutput(const std::string& line) = 0;  // at the top

  virtual void SetStopEnabled(bool enabled) = 0;
  // The marquee timer calls TRuntimeProgress::MarqueeTick while enabled.
  virtual void SetMarqueeTimer(bool enabled, int intervalMs) = 0;
};

using TProgressDisplayFactory = std::function<std::unique_ptr<IRuntimeProgressDisplay>(TRuntimeProgress&)>;

// Installs the factory of progress windows; an empty one restores the display-less stand-in.
void SetProgressDisplayFactory(TProgressDisplayFactory factory);
std::unique_ptr<IRuntimeProgressDisplay> CreateProgressDisplay(TRuntimeProgress& owner);

// The display-less stand-in: remembers what it was told.
class TNullProgressGauge : public IProgressGauge {
 public:
  int Position() const override { return FPosition; }
  void SetPosition(int percent) override { FPosition = percent; }
  void Repaint() override {}
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }

 private:
  int FPosition = 0;
  std::string FCaption;
};

class TNullProgressDisplay : public IRuntimeProgressDisplay {
 public:
  void ShowWindow() override { FVisible = true; }
  void HideWindow() override { FVisible = false; }
  bool WindowVisible() const override { return FVisible; }
  void SetCaption(const std::string&) override {}
  void Repaint() override {}
  void ProcessMessages() override {}
  IProgressGauge& MainGauge() override { return FMain; }
  IProgressGauge& AddProgressBar(const std::string& caption, int position) override;
  void SetStatusRow(int, const std::string&, const std::string&) override {}
  void ClearStatusRows() override {}
  void FitStatusNameColumn(const std::string&) override {}
  void SetOptionsText(const std::vector<std::string>&) override {}
  void SetOptionsPaneVisible(bool) override {}
  void SetCommandLineTabVisible(bool) override {}
  void SelectFirstTab() override {}
  void AddCommandLineOutput(const std::string&) override {}
  void SetStopEnabled(bool) override {}
  void SetMarqueeTimer(bool, int) override {}

 private:
  bool FVisible = false;
  TNullProgressGauge FMain;
  std::vector<std::unique_ptr<TNullProgressGauge>> FExtra;
};

}  // namespace orva
