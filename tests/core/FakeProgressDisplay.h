#pragma once
// Test stand-ins for the threads-and-progress seams: a progress display that records what it is
// told, a fake clock, and a main thread played by the test's own thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/IMainThread.h"
#include "core/IProgressDisplay.h"
#include "core/MRuntimeProgress.h"

namespace orva::testing {

// A gauge that counts how often it is set (each set of the real one repaints it).
class CountingProgressGauge : public TNullProgressGauge {
 public:
  void SetPosition(int percent) override {
    ++Sets;
    TNullProgressGauge::SetPosition(percent);
  }
  int Sets = 0;
};

class FakeProgressDisplay : public IRuntimeProgressDisplay {
 public:
  void ShowWindow() override { Visible = true; }
  void HideWindow() override { Visible = false; }
  bool WindowVisible() const override { return Visible; }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void Repaint() override { ++Repaints; }
  void ProcessMessages() override { ++Processed; }
  IProgressGauge& MainGauge() override { return Main; }
  IProgressGauge& AddProgressBar(const std::string& caption, int position) override {
    Extra.push_back(std::make_unique<TNullProgressGauge>());
    Extra.back()->SetCaption(caption);
    Extra.back()->SetPosition(position);
    return *Extra.back();
  }
  void SetStatusRow(int row, const std::string& name, const std::string& value) override {
    if (row >= static_cast<int>(Rows.size())) Rows.resize(row + 1);
    Rows[row] = name + "=" + value;
  }
  void ClearStatusRows() override { Rows.assign(1, ""); }
  void FitStatusNameColumn(const std::string& name) override { Fitted.push_back(name); }
  void SetOptionsText(const std::vector<std::string>& lines) override { OptionsText = lines; }
  void SetOptionsPaneVisible(bool visible) override { OptionsVisible = visible; }
  void SetCommandLineTabVisible(bool visible) override { CommandLineTab = visible; }
  void SelectFirstTab() override {}
  void AddCommandLineOutput(const std::string& line) override { Output.insert(Output.begin(), line); }
  void SetStopEnabled(bool enabled) override { StopEnabled = enabled; }
  void SetMarqueeTimer(bool enabled, int) override { MarqueeOn = enabled; }

  bool Visible = false;
  std::string Caption;
  int Repaints = 0;
  int Processed = 0;
  CountingProgressGauge Main;
  std::vector<std::unique_ptr<TNullProgressGauge>> Extra;
  std::vector<std::string> Rows;
  std::vector<std::string> Fitted;
  std::vector<std::string> OptionsText;
  bool OptionsVisible = true;
  bool CommandLineTab = false;
  std::vector<std::string> Output;
  bool StopEnabled = true;
  bool MarqueeOn = false;
};

// Installs a factory that hands out FakeProgressDisplay objects; Last() is the latest one.
class FakeProgressDisplayFactory {
 public:
  FakeProgressDisplayFactory() {
    SetProgressDisplayFactory([this](TRuntimeProgress&) {
      auto d = std::make_unique<FakeProgressDisplay>();
      FLast = d.get();
      return d;
    });
  }
  ~FakeProgressDisplayFactory() { SetProgressDisplayFactory({}); }
  FakeProgressDisplay& Last() { return *FLast; }

 private:
  FakeProgressDisplay* FLast = nullptr;
};

// A steady clock that moves only when told.
struct FakeClock {
  std::chrono::steady_clock::time_point T{std::chrono::hours(1)};
  void Advance(int ms) { T += std::chrono::milliseconds(ms); }
  TProgressClock Clock() {
    return {[this] { return T; },
            [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)); }};
  }
};

// Makes the test's thread the main thread; it runs the queue in WaitFor or RunMainThreadQueue.
class FakeMainThread : public IMainThreadWakeup {
 public:
  FakeMainThread() { SetMainThread(this); }
  ~FakeMainThread() override {
    RunMainThreadQueue();
    SetMainThread(nullptr);
  }
  void WakeMainThread() override { ++Wakes; }
  std::atomic<int> Wakes{0};
};

}  // namespace orva::testing
