/*
 * Drives the multi-stage progress window and the please-wait box directly, reading results back
 * from their labels, bars and grid cells. The progress window's update calls return whether work
 * may go on: after a cancel they return false until a new operation starts or the window is set
 * idle. Its clock is a replaceable function and the timer handlers are called by hand, so elapsed
 * time and marquee steps are checked without waiting. The please-wait test switches the global
 * IsPrototyper and sets it back to false before it ends.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "core/OrvaConsts.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MMultiStageProgressForm.h"
#include "ui/core/MPleaseWait.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

// Column 1 holds the values. The item must already exist, as it is not checked for null.
QString Cell(QTableWidget* grid, int row) { return grid->item(row, 1)->text(); }

TEST(MultiStageProgressFormTest, RunTimeText) {
  EXPECT_EQ(FormatRunTime(0s), "00:00:00");
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
  EXPECT_EQ(FormatRunTime(3725s), "01:02:05");
  // Hours are not wrapped into days: 360000 / 3600 gives 100, so the field grows to three digits.
  EXPECT_EQ(FormatRunTime(360000s), "100:00:00");
}

TEST(MultiStageProgressFormTest, TwoStagesWithClock) {
  auto t = std::chrono::steady_clock::time_point(1h);
  TMultiStageProgressForm form;
  // The lambda refers to t, so adding 65 seconds to t below moves the form's clock, which gives
  // 00:01:05 at the next tick.
  form.Now = [&] { return t; };
  EXPECT_EQ(Cell(form.OverallProgressGrid, 0), "00:00:00");
  EXPECT_EQ(Cell(form.OverallProgressGrid, 1), "Idle");
  EXPECT_EQ(Cell(form.CurrentOpProgressGrid, 0), "Idle");
  form.StartMultiStage();
  form.StartOperation("Loading session", "Reading trees");
  EXPECT_TRUE(form.UpdateOverallProgress(40));
  // Above the range on purpose: the label and the bar must stop at 100.
  EXPECT_TRUE(form.UpdateCurrentOpProgress(150));
  t += 65s;
  form.OverallProgressTimerTick();
  form.show();
  EXPECT_EQ(form.OverallProgressLabel->text(), "40%");
  EXPECT_EQ(form.CurrentOpProgressLabel->text(), "100%");
  EXPECT_EQ(form.CurrentOpProgressBar->value(), 100);
  EXPECT_EQ(Cell(form.OverallProgressGrid, 0), "00:01:05");
  EXPECT_EQ(Cell(form.OverallProgressGrid, 1), "Loading session");
  EXPECT_EQ(form.GroupBox1->title(), "Overall");
  EXPECT_EQ(form.GroupBox2->title(), "Current Operation");
  EXPECT_TRUE(form.CancelButton->isEnabled());
  testing::SaveScreenshot(&form, "multi_stage_progress");
}

TEST(MultiStageProgressFormTest, CancelIsFinalUntilNextOperation) {
  TMultiStageProgressForm form;
  QObject* sender = nullptr;
  form.OnCancel = [&](QObject* s) { sender = s; };
  form.StartOperation("Overall", "Step 1");
  ASSERT_TRUE(form.UpdateCurrentOpProgress(30));
  form.CancelButton->click();
  EXPECT_EQ(sender, form.CancelButton);
  EXPECT_FALSE(form.CancelButton->isEnabled());
  EXPECT_EQ(Cell(form.OverallProgressGrid, 1), "Cancelling, please wait...");
  // Refused updates must also change nothing, so the bar stays at 30 and the status at "Step 1".
  EXPECT_FALSE(form.UpdateOverallProgress(50));
  EXPECT_FALSE(form.UpdateCurrentOpProgress(60));
  EXPECT_FALSE(form.UpdateCurrentOpStatus("Step 2"));
  EXPECT_EQ(form.CurrentOpProgressBar->value(), 30);
  EXPECT_EQ(Cell(form.CurrentOpProgressGrid, 0), "Step 1");
  form.StartOperation("Overall", "Again");
  EXPECT_TRUE(form.UpdateCurrentOpStatus("Step 2"));
  EXPECT_EQ(Cell(form.CurrentOpProgressGrid, 0), "Step 2");
  form.CancelButton->click();
  // Going idle lifts the cancel as well, so the next update is accepted.
  form.SetIdle();
  EXPECT_TRUE(form.UpdateOverallProgress(10));
  EXPECT_EQ(Cell(form.OverallProgressGrid, 1), "Idle");
}

TEST(MultiStageProgressFormTest, MarqueeHidesCurrentOperationOnce) {
  TMultiStageProgressForm form;
  form.show();
  const int fullHeight = form.height();
  form.StartMarquee();
  const int marqueeHeight = form.height();
  EXPECT_LT(marqueeHeight, fullHeight);
  EXPECT_FALSE(form.GroupBox2->isVisible());
  EXPECT_EQ(form.GroupBox1->title(), "");
  EXPECT_EQ(form.OverallProgressLabel->text(), "");
  // A second start must not take the hidden group's height off again.
  form.StartMarquee();
  EXPECT_EQ(form.height(), marqueeHeight);
  for (int i = 0; i < 100; ++i) form.MarqueeTimerTick();
  EXPECT_EQ(form.OverallProgressBar->value(), 0);  // 1..99, then back to 0
  form.MarqueeTimerTick();
  EXPECT_EQ(form.OverallProgressBar->value(), 1);
  form.StartMultiStage();
  EXPECT_TRUE(form.GroupBox2->isVisible());
  EXPECT_GT(form.height(), marqueeHeight);
}

TEST(PleaseWaitTest, ShowsMessageExceptInPrototypeMode) {
  TPleaseWait wait;
  wait.SetCaption("OX: Loading");
  wait.SetMessageText("Translating sequences...");
  EXPECT_EQ(wait.Dialog().StringDispPanel->text(), "Translating sequences...");
  EXPECT_EQ(wait.Dialog().windowTitle(), "OX: Loading");
  EXPECT_TRUE(wait.Dialog().Timer1->isActive());
  // In this mode Show leaves the dialog hidden. The flag is global, so it has to be reset for the
  // second Show and for later tests.
  IsPrototyper = true;
  wait.Show();
  EXPECT_FALSE(wait.Dialog().isVisible());
  IsPrototyper = false;
  wait.Show();
  EXPECT_TRUE(wait.Dialog().isVisible());
  testing::SaveScreenshot(&wait.Dialog(), "please_wait");
  wait.Hide();
  EXPECT_FALSE(wait.Dialog().isVisible());
}

}  // namespace
}  // namespace orva
