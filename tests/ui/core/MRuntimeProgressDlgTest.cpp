/*
 * Drives the progress window with real worker threads and with direct calls. The worker counts its
 * steps and reports each through Synchronize, so its updates reach the window on the main thread,
 * while the test runs the event loop until a percentage is reached and then reads the window's
 * widgets. Stop is clicked in code and its question answered by a queued callback: Yes ends the
 * run as toStopped, No lets it run to 100. The fixture installs the Qt windows before each test
 * and clears the display factory afterwards.
 */
#include "ui/core/MRuntimeProgressDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <chrono>
#include <thread>

#include "core/MORVAThread.h"
#include "core/MRuntimeProgress.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

class QtProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtProgressWindows(); }
  void TearDown() override { SetProgressDisplayFactory({}); }
  // A cast to a reference throws when the display is not the Qt window, so a wrong factory fails
  // at once instead of giving a null pointer.
  static TRuntimeProgressDlg& Dlg(TRuntimeProgress& p) { return dynamic_cast<TRuntimeProgressDlg&>(p.Display()); }
};

// About a second of work in 100 steps, each reported to the window through the main thread.
class SearchThread : public TORVAThread {
 public:
  // Only a reference is kept, so the progress object must outlive the thread. The tests declare it
  // before the worker, which is then destroyed first.
  explicit SearchThread(TRuntimeProgress& progress) : FProgress(progress) {}
  // Atomic because the main thread reads it while the worker is counting.
  std::atomic<int> Steps{0};

 protected:
  void Execute() override {
    for (int i = 1; i <= 100; ++i) {
      // The stop request is looked at once per step, so a step already begun is still counted.
      if (CheckStop()) return;
      std::this_thread::sleep_for(10ms);
      // Raised before the report, so it can be one ahead of the window: at i = 30 it reads 30
      // while the percentage is still 29.
      ++Steps;
      Synchronize([this, i] {
        FProgress.UpdatePercentProgress(i);
        FProgress.UpdateRunStatusInfo("Status", "Replicate " + std::to_string(i) + " of 100");
      });
    }
  }

 private:
  TRuntimeProgress& FProgress;
};

TEST_F(QtProgressTest, WorkerStoppedFromTheWindow) {
  TQtMainThread mainThread;
  TQtUserDialogs dialogs;
  TRuntimeProgress progress;
  progress.AnalysisOptions() = {"Analysis ====",
                                "Scope=All Selected Taxa",
                                "Statistical Method=Maximum Parsimony",
                                "Phylogeny Test ====",
                                "Test of Phylogeny=Bootstrap method",
                                "No. of Bootstrap Replications=100"};
  TRuntimeProgressDlg& dlg = Dlg(progress);

  SearchThread worker(progress);
  int completions = 0;
  TThreadOutcome outcome = toRunning;
  // Set before Start, so that even a very short run could not end unnoticed.
  worker.OnTerminate = [&](TORVAThread& t) {
    ++completions;
    outcome = t.Outcome();
  };
  progress.SetThread(&worker);
  progress.Show();
  worker.Start();
  // At 30 percent about 70 steps of at least 10 ms are left, enough for the checks and the stop to
  // fall within the run.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return progress.PercentDone() >= 30; }));

  // Mid-run: gauge, the "Start time" and "Status" rows, the options pane and Stop.
  EXPECT_GE(dlg.PercentGauge->value(), 30);
  EXPECT_EQ(dlg.windowTitle(), "OX: Progress");
  EXPECT_EQ(dlg.RunStatusStrGrid->item(0, 0)->text(), "Start time");
  EXPECT_EQ(dlg.RunStatusStrGrid->item(1, 0)->text(), "Status");
  EXPECT_TRUE(dlg.RunStatusStrGrid->item(1, 1)->text().startsWith("Replicate "));
  EXPECT_TRUE(dlg.AnalysisOptionsPanel->isVisible());
  // The heading loses its "====" marks, and the "name=value" entry under it is indented, padded
  // and given a colon.
  EXPECT_TRUE(dlg.AnalysisOptRichEdit->toPlainText().contains("Phylogeny Test\n    Test of Phylogeny             : Bootstrap method"));
  EXPECT_TRUE(dlg.StopBitBtn->isVisible());
  EXPECT_TRUE(dlg.StopBitBtn->isEnabled());
  EXPECT_FALSE(dlg.PageControl->isTabVisible(1));
  testing::SaveScreenshot(&dlg, "runtime_progress_mid_run");

  QString question;
  bool stopDisabledWhileAsked = false;
  int stepsBefore = 0, stepsAfter = 0;
  testing::OnNextMessageBox([&](QMessageBox* box) {
    question = box->text();
    stopDisabledWhileAsked = !dlg.StopBitBtn->isEnabled();
    stepsBefore = worker.Steps;
    // The condition is never true, so this just runs events for 100 ms, time for about ten steps
    // if the worker were not held.
    testing::RunEventsUntil([] { return false; }, 100);  // the work waits meanwhile
    stepsAfter = worker.Steps;
    testing::SaveScreenshot(box, "runtime_progress_abort_question");
    box->button(QMessageBox::Yes)->click();
  });
  // The click returns only after the question has been answered, so the captured values can be
  // checked right away.
  dlg.StopBitBtn->click();
  EXPECT_EQ(question, "Do you want to abort the process?");
  EXPECT_TRUE(stopDisabledWhileAsked);
  // One step is allowed because the worker may have been in the middle of it when the question
  // came up.
  EXPECT_LE(stepsAfter - stepsBefore, 1);
  worker.WaitFor();
  // The completion call is waited for on its own; WaitFor returning is not taken as proof that it
  // has run.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return completions == 1; }));
  EXPECT_EQ(outcome, toStopped);
  EXPECT_LT(worker.Steps.load(), 100);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

TEST_F(QtProgressTest, DecliningLeavesTheRunGoing) {
  TQtMainThread mainThread;
  TQtUserDialogs dialogs;
  TRuntimeProgress progress;
  SearchThread worker(progress);
  progress.SetThread(&worker);
  progress.Show();
  worker.Start();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return progress.PercentDone() >= 5; }));
  testing::OnNextMessageBox([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  Dlg(progress).StopBitBtn->click();
  // The button is disabled while the question is open, so No has to enable it again.
  EXPECT_TRUE(Dlg(progress).StopBitBtn->isEnabled());
  EXPECT_FALSE(progress.GetStopExecution());
  // The remaining steps still go through Synchronize, so this wait must keep serving them for the
  // run to reach 100.
  worker.WaitFor();
  EXPECT_EQ(worker.Outcome(), toFinished);
  EXPECT_EQ(progress.PercentDone(), 100);
}

TEST_F(QtProgressTest, OptionsExtraGaugesAndOutput) {
  TRuntimeProgress progress;
  TRuntimeProgressDlg& dlg = Dlg(progress);
  progress.AddAnalysisOptionsList({{"Scope", "All Selected Taxa"}});
  progress.SetHasCmdLineOutput(true);
  progress.Show();
  EXPECT_EQ(dlg.AnalysisOptRichEdit->toPlainText().toStdString(), "    Scope:All Selected Taxa");
  EXPECT_TRUE(dlg.PageControl->isTabVisible(1));
  EXPECT_EQ(dlg.PageControl->currentIndex(), 0);

  const int boxHeight = dlg.ProgressScrollBox->height();
  TProgressPanel& first = progress.AddProgressBar("Model 1 of 2", 0);
  TProgressPanel& second = progress.AddProgressBar("Model 2 of 2", 0);
  auto labels = dlg.findChildren<QLabel*>();
  auto bars = dlg.findChildren<QProgressBar*>();
  // The window's own gauge comes first, so the added ones are at 1 and 2.
  ASSERT_EQ(bars.size(), 3);
  EXPECT_EQ(bars[1]->geometry().top(), 68);
  EXPECT_EQ(bars[2]->geometry().top(), 100);
  EXPECT_EQ(bars[1]->height(), 14);
  EXPECT_EQ(bars[1]->x(), dlg.PercentGauge->x() + 30);
  EXPECT_EQ(bars[1]->width(), dlg.PercentGauge->width() - 30);
  // Two gauges add 76 in all, more than two rows at the 32 step between 68 and 100 would take.
  EXPECT_EQ(dlg.ProgressScrollBox->height(), boxHeight + 40 + 36);
  first.CheckCancel(40, "Model 1 of 2: optimising");
  // Reported after the first gauge's 40, which this 10 must not overwrite.
  second.CheckCancel(10, "Model 2 of 2");
  EXPECT_EQ(bars[1]->value(), 40);

  progress.AddCommandLineOutput("first line");
  progress.AddCommandLineOutput("second line");
  // The newest line is put on top.
  EXPECT_EQ(dlg.StdOut->item(0)->text(), "second line");
  testing::SaveScreenshot(&dlg, "runtime_progress_extra_gauges");

  dlg.ShowRunStatusItem->setChecked(false);
  EXPECT_FALSE(dlg.RunStatusPanel->isVisible());
  // The page control stays as long as one of the two panes is switched on, and goes only when both
  // are off.
  EXPECT_TRUE(dlg.PageControl->isVisible());
  dlg.ShowAnalysisOptsItem->setChecked(false);
  EXPECT_FALSE(dlg.PageControl->isVisible());
  dlg.ShowRunStatusItem->setChecked(true);
  EXPECT_TRUE(dlg.PageControl->isVisible());

  progress.Hide();
  // Hiding empties the output, so old lines do not show up in a later run.
  EXPECT_EQ(dlg.StdOut->count(), 0);
}

}  // namespace
}  // namespace orva
