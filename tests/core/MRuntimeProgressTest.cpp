/*
 * Runs the progress window's logic against a fake display, a clock moved by hand and scripted
 * dialog answers, so timing rules and stop questions need no real window or waiting. Tests create
 * the display factory first, then the progress object, and read from displays.Last() what that
 * object has drawn. The stop tests hand over a thread that never runs, click the stop button once,
 * and compare the dialog, thread, sub-task panel and window with the expected outcome.
 */
#include "core/MRuntimeProgress.h"

#include <gtest/gtest.h>

#include "core/MORVAThread.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

using testing::FakeClock;
using testing::FakeProgressDisplayFactory;

struct ThrottleStep {
  int advanceMs;
  int percent;
};

// The stored percent and the gauge are expected separately because a fall can change one and not
// the other: after 40, a 30 arriving 1000 ms later is stored while the gauge stays at 40.
struct ThrottleCase {
  const char* name;
  std::vector<ThrottleStep> steps;
  int stored;
  int gauge;
};

class PercentThrottleTest : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(PercentThrottleTest, HoldsBackAndClamps) {
  const ThrottleCase& c = GetParam();
  FakeProgressDisplayFactory displays;
  FakeClock clock;
  TRuntimeProgress progress(clock.Clock());
  progress.Show();
  for (const ThrottleStep& s : c.steps) {
    clock.Advance(s.advanceMs);
    // A negative percent is set directly, past the throttling call. The last case uses this: -1 is
    // stored, and the 50 reported 200 ms later changes neither the stored value nor the gauge.
    if (s.percent < 0) {
      progress.SetPercentDone(s.percent);
    } else {
      progress.UpdatePercentProgress(s.percent);
    }
  }
  EXPECT_EQ(progress.PercentDone(), c.stored);
  EXPECT_EQ(displays.Last().Main.Position(), c.gauge);
}

// A small rise waits for the interval, but 100 does not. A fall has to wait a full second: in
// FallsAtMostOncePerSecond 30 is taken at 1000 ms, so 20 at 1200 ms and 10 at 1500 ms come too
// soon. A fall from 100 skips that wait, and a fall to 5 or 3 pulls the gauge back too. The lambda
// turns each name into a test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, PercentThrottleTest,
    ::testing::Values(
        ThrottleCase{"SmallRisesWithinIntervalHeld", {{0, 10}, {50, 11}, {50, 12}}, 10, 10},
        ThrottleCase{"RiseAfterIntervalShown", {{0, 10}, {150, 11}}, 11, 11},
        ThrottleCase{"HundredShownAtOnce", {{0, 10}, {50, 11}, {10, 100}}, 100, 100},
        ThrottleCase{"AboveHundredShownAsHundred", {{0, 10}, {200, 150}}, 100, 100},
        ThrottleCase{"FallWithinSecondIgnored", {{0, 40}, {500, 30}}, 40, 40},
        ThrottleCase{"FallToZeroWithinSecondIgnored", {{0, 40}, {200, 0}}, 40, 40},
        ThrottleCase{"FallAfterSecondStoredGaugeStays", {{0, 40}, {1000, 30}}, 30, 40},
        ThrottleCase{"FallToFiveRestartsGauge", {{0, 40}, {1000, 5}}, 5, 5},
        ThrottleCase{"FallsAtMostOncePerSecond", {{0, 40}, {1000, 30}, {200, 20}, {300, 10}}, 30, 40},
        ThrottleCase{"FallFromHundredNotHeldBySecond", {{0, 100}, {200, 3}}, 3, 3},
        ThrottleCase{"NegativeStoredPercentStopsUpdates", {{0, -1}, {200, 50}}, -1, -1}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A run that changes a status row just before each percent (a replicate counter, say) still moves
// its bar once the interval has passed: the row's repaint does not restart the percent's clock.
TEST(RuntimeProgressTest, StatusRowRepaintsDoNotHoldThePercentBack) {
  FakeProgressDisplayFactory displays;
  FakeClock clock;
  TRuntimeProgress progress(clock.Clock());
  progress.Show();
  progress.UpdatePercentProgress(1);
  // Percents come 170 ms apart but only 10 ms after a row update. If the row update restarted the
  // interval, each step would be held back and the percent would stay at 1.
  for (int step = 2; step <= 20; ++step) {
    clock.Advance(160);
    progress.UpdateRunStatusInfo("Replicate", std::to_string(step) + " of 20");
    clock.Advance(10);
    progress.UpdatePercentProgress(step);
  }
  EXPECT_GE(progress.PercentDone(), 19);
  EXPECT_GE(displays.Last().Main.Position(), 19);
}

// Updating a row that is missing adds it, and removing one that is not there changes nothing. The
// display is asked to fit a name when it is longer than those before: Start time has 10
// characters, Status 6, Longest status name 19.
TEST(RuntimeProgressTest, StatusRowsMirrorTheList) {
  FakeProgressDisplayFactory displays;
  FakeClock clock;
  TRuntimeProgress progress(clock.Clock());
  testing::FakeProgressDisplay& d = displays.Last();
  ASSERT_EQ(d.Rows.size(), 1u);
  EXPECT_EQ(d.Rows[0].rfind("Start time=", 0), 0u);
  EXPECT_EQ(d.Fitted, std::vector<std::string>{"Start time"});

  progress.AddRunStatusInfo("Status", "Running");
  progress.UpdateRunStatusInfo("Status", "Running");  // unchanged: nothing happens
  EXPECT_EQ(d.Fitted.size(), 1u);                      // shorter than "Start time"
  progress.UpdateRunStatusInfo("Longest status name", "x");
  EXPECT_EQ(d.Fitted.back(), "Longest status name");
  progress.UpdateRunStatusInfo("Status", "Searching");
  ASSERT_EQ(d.Rows.size(), 3u);
  EXPECT_EQ(d.Rows[1], "Status=Searching");
  EXPECT_EQ(d.Rows[2], "Longest status name=x");

  progress.RemoveRunStatusInfo("Status");
  progress.RemoveRunStatusInfo("Not there");
  ASSERT_EQ(d.Rows.size(), 2u);
  EXPECT_EQ(d.Rows[1], "Longest status name=x");
  EXPECT_EQ(progress.RunStatus().size(), 2u);
  EXPECT_EQ(progress.RunStatusValue("Status"), "");
}

TEST(RuntimeProgressTest, StatusWithPercentReturnsStopBeforeUpdate) {
  FakeProgressDisplayFactory displays;
  FakeClock clock;
  TRuntimeProgress progress(clock.Clock());
  progress.Show();
  EXPECT_FALSE(progress.ProgressAndStatusCheckCancel(20, "Status", "step 1"));
  EXPECT_EQ(progress.RunStatusValue("Status"), "step 1");
  clock.Advance(10);
  progress.SetStopExecution(true);
  // Only 10 ms after the first call, the row and the percent keep their old values, yet the return
  // value already carries the stop flag.
  EXPECT_TRUE(progress.ProgressAndStatusCheckCancel(30, "Status", "step 2"));  // held back
  EXPECT_EQ(progress.RunStatusValue("Status"), "step 1");
  EXPECT_EQ(progress.PercentDone(), 20);
  EXPECT_EQ(displays.Last().Main.Position(), 20);
  EXPECT_TRUE(progress.Progress(20));
}

// Lines with a single equals sign split into name and value, and names are padded to the longest,
// here the 29 characters of No. of Bootstrap Replications. A run of equals signs at the end or a
// [fsBold] mark makes an unindented heading, though the Analysis heading has no line in the
// result. Threads:4 and a=b=c, with no or two equals signs, are just indented.
TEST(RuntimeProgressTest, OptionsPaneText) {
  const std::vector<std::string> lines = {
      "Analysis ====",
      "Scope=All Selected Taxa",
      "Phylogeny Test ======",
      "Test of Phylogeny = Bootstrap method ",
      "Substitution Model[fsBold]",
      "No. of Bootstrap Replications=500",
      "Threads:4",
      "a=b=c",
  };
  const std::vector<std::string> expected = {
      "    Scope                         : All Selected Taxa",
      "Phylogeny Test",
      "    Test of Phylogeny             : Bootstrap method",
      "Substitution Model",
      "    No. of Bootstrap Replications : 500",
      "    Threads:4",
      "    a=b=c",
  };
  EXPECT_EQ(BuildAnalysisOptionsText(lines), expected);
  // Names are padded to at least 15 characters.
  EXPECT_EQ(BuildAnalysisOptionsText({"Gaps=Pairwise deletion"}),
            std::vector<std::string>{"    Gaps            : Pairwise deletion"});
}

// Without option lines the options pane stays hidden; adding options to a window already shown
// brings the pane up without another Show.
TEST(RuntimeProgressTest, ShowPreparesTheWindow) {
  FakeProgressDisplayFactory displays;
  TRuntimeProgress progress;
  testing::FakeProgressDisplay& d = displays.Last();
  progress.SetHasCmdLineOutput(true);
  progress.Show();
  EXPECT_TRUE(d.Visible);
  EXPECT_FALSE(d.OptionsVisible);  // no option lines
  EXPECT_TRUE(d.CommandLineTab);
  progress.AddAnalysisOptionsList({{"Method", "NJ"}, {"Model", "p-distance"}});
  EXPECT_TRUE(d.OptionsVisible);
  EXPECT_EQ(d.OptionsText, (std::vector<std::string>{"    Method:NJ", "    Model:p-distance"}));
  progress.Hide();
  EXPECT_FALSE(progress.GetVisible());
}

// 20 ticks of 5 reach 100, and the 21st starts over at 5 rather than 0, which is why the loop runs
// 21 times.
TEST(RuntimeProgressTest, MarqueeStepsByFiveAndWraps) {
  FakeProgressDisplayFactory displays;
  TRuntimeProgress progress;
  progress.SetMarqueeMode(true);
  EXPECT_TRUE(displays.Last().MarqueeOn);
  std::vector<int> seen;
  for (int i = 0; i < 21; ++i) {
    progress.MarqueeTick();
    seen.push_back(progress.GetProgressBar().Position());
  }
  EXPECT_EQ(seen[0], 5);
  EXPECT_EQ(seen[19], 100);
  EXPECT_EQ(seen[20], 5);
  progress.SetMarqueeMode(false);
  EXPECT_FALSE(displays.Last().MarqueeOn);
}

// CheckCancel both reports a percent with a caption and answers whether to stop; KPollOnly asks
// without an update. The throttle looks at caption and time, so 20 is dropped 50 ms after 10 under
// the same caption, while 30 gets through under a new one.
TEST(ProgressPanelTest, PollAndThrottle) {
  FakeProgressDisplayFactory displays;
  FakeClock clock;
  TRuntimeProgress progress(clock.Clock());
  TProgressPanel& panel = progress.AddProgressBar("Model 1", 0);
  IProgressGauge& gauge = panel.Gauge();
  EXPECT_FALSE(panel.CheckCancel(TProgressPanel::KPollOnly, ""));
  EXPECT_FALSE(panel.CheckCancel(10, "Model 1"));  // first update never held back
  EXPECT_EQ(gauge.Position(), 10);
  clock.Advance(50);
  panel.CheckCancel(20, "Model 1");  // within 150 ms, same caption: held back
  EXPECT_EQ(gauge.Position(), 10);
  panel.CheckCancel(30, "Model 2");  // a new caption is shown at once
  EXPECT_EQ(gauge.Position(), 30);
  EXPECT_EQ(gauge.Caption(), "Model 2");
  clock.Advance(10);
  panel.CheckCancel(100, "Model 2");  // 100 at once
  EXPECT_EQ(gauge.Position(), 100);
  clock.Advance(150);
  panel.CheckCancel(250, "Model 2");  // shown as 100
  EXPECT_EQ(gauge.Position(), 100);
  panel.SetCancelled(true);
  EXPECT_TRUE(panel.CheckCancel(TProgressPanel::KPollOnly, ""));
  // Once cancelled, even a new caption, which would otherwise be shown at once, leaves the gauge
  // alone.
  EXPECT_TRUE(panel.CheckCancel(50, "x"));
  EXPECT_EQ(gauge.Caption(), "Model 2");
}

// Threads as the engines will declare them; they are never started here.
class PlainThread : public TORVAThread {};

// GetCompletedReps supplies the count that picks the stop question; the two setters just keep what
// they are given, so the test can see whether finished replicates were accepted.
class BootstrapThread : public TORVAThread, public IBootstrapRepsThread {
 public:
  explicit BootstrapThread(int reps) : FReps(reps) {}
  int GetCompletedReps() const override { return FReps; }
  void SetUseCompletedRepsOnly(bool value) override { UseCompleted = value; }
  void SetRecordedRepCount(int reps) override { Recorded = reps; }
  int FReps;
  bool UseCompleted = false;
  int Recorded = 0;
};

// Has its own cancelled flag beside the Terminated state of its base, and a confirmed stop must
// set both.
class LikelihoodThread : public TORVAThread, public ICancelledFlagThread {
 public:
  void SetCancelled(bool value) override { FCancelled = value; }
  bool Cancelled() const override { return FCancelled; }
  bool FCancelled = false;
};

struct StopCase {
  const char* name;
  int kind;  // 0 plain, 1 bootstrap, 2 likelihood
  int reps;
  TModalResult answer;
  std::string question;
  bool stopped;
  bool useCompleted;
};

class StopButtonTest : public ::testing::TestWithParam<StopCase> {};

const std::string KAbort = "Do you want to abort the process?";

TEST_P(StopButtonTest, AsksThenStopsOrGoesOn) {
  const StopCase& c = GetParam();
  FakeProgressDisplayFactory displays;
  testing::FakeUserDialogs dialogs;
  dialogs.Answers.push_back(c.answer);
  std::unique_ptr<TORVAThread> thread;
  if (c.kind == 0) thread = std::make_unique<PlainThread>();
  if (c.kind == 1) thread = std::make_unique<BootstrapThread>(c.reps);
  if (c.kind == 2) thread = std::make_unique<LikelihoodThread>();
  TRuntimeProgress progress;
  // SetThread takes a bare pointer and the unique_ptr keeps ownership; declared before progress,
  // the thread is destroyed after it.
  progress.SetThread(thread.get());
  TProgressPanel& panel = progress.AddProgressBar("Sub-task", 0);
  progress.Show();

  progress.StopBitBtnClick();

  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, c.question);
  // The abort question offers two buttons, the replicate question a third, whose answer mrCancel
  // lets the run go on.
  EXPECT_EQ(dialogs.Shown[0].Buttons.size(), c.question == KAbort ? 2u : 3u);
  EXPECT_EQ(thread->Terminated(), c.stopped);
  EXPECT_EQ(progress.GetStopExecution(), c.stopped);
  EXPECT_EQ(panel.CheckCancel(TProgressPanel::KPollOnly, ""), c.stopped);
  EXPECT_EQ(progress.GetVisible(), !c.stopped);
  EXPECT_FALSE(thread->HoldRequested());
  if (!c.stopped) {
    EXPECT_TRUE(displays.Last().StopEnabled);
  }
  if (auto* b = dynamic_cast<BootstrapThread*>(thread.get())) {
    EXPECT_EQ(b->UseCompleted, c.useCompleted);
    // The count is handed back when the finished replicates are to be used; otherwise Recorded
    // keeps its initial 0.
    EXPECT_EQ(b->Recorded, c.useCompleted ? c.reps : 0);
  }
  if (auto* l = dynamic_cast<LikelihoodThread*>(thread.get())) {
    EXPECT_EQ(l->Cancelled(), c.stopped);
  }
}

const std::string KReps50 = "50 reps completed. Use only completed reps for bootstrap tree construction?";

// At 49 replicates the plain abort question appears, at 50 the one about keeping them. There mrYes
// stops and keeps the 50, mrNo stops and drops them, and mrCancel lets the run continue; in the
// abort question mrNo is what continues.
INSTANTIATE_TEST_SUITE_P(
    Answers, StopButtonTest,
    ::testing::Values(StopCase{"PlainYes", 0, 0, mrYes, KAbort, true, false},
                      StopCase{"PlainNo", 0, 0, mrNo, KAbort, false, false},
                      StopCase{"Bootstrap49AsksAbort", 1, 49, mrYes, KAbort, true, false},
                      StopCase{"Bootstrap50KeepReps", 1, 50, mrYes, KReps50, true, true},
                      StopCase{"Bootstrap50DiscardReps", 1, 50, mrNo, KReps50, true, false},
                      StopCase{"Bootstrap50Cancel", 1, 50, mrCancel, KReps50, false, false},
                      StopCase{"LikelihoodYes", 2, 0, mrYes, KAbort, true, false},
                      StopCase{"LikelihoodNo", 2, 0, mrNo, KAbort, false, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// With no thread set the click stops at once without a question, and from then on a line of
// command output reports the stop as well.
TEST(StopButtonTest, WithoutThreadStopsAtOnce) {
  FakeProgressDisplayFactory displays;
  testing::FakeUserDialogs dialogs;
  TRuntimeProgress progress;
  progress.Show();
  EXPECT_FALSE(progress.Progress(10));
  progress.StopBitBtnClick();
  EXPECT_TRUE(dialogs.Shown.empty());
  EXPECT_TRUE(progress.GetStopExecution());
  EXPECT_FALSE(progress.GetVisible());
  EXPECT_TRUE(progress.AddCommandLineOutputCheckCancel("line"));
}

}  // namespace
}  // namespace orva
