/*
 * Runs tree computers on worker threads and checks how a search ends (finished, cancelled or
 * failed) and what it reports on the way. A thread hooks the ProgressProc of its TreeComputer,
 * turns the raw counts into percentages and, through the return value, carries a Terminate call
 * into the running search. The tests call Start and then WaitFor before they read any result,
 * because the search writes its state on the other thread.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/MRuntimeProgress.h"
#include "engines/distance/MDistTreeThreads.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/distance/TreeTestHelpers.h"

namespace orva {
namespace {

PDistanceMatrix RandomAdditive(int n, unsigned seed) {
  std::mt19937 rng(seed);
  return testing::Patristic(testing::RandomTree(n, rng));
}

TEST(TreeSearchThreadTest, ThreadTerminatedBeforeItRunsSearchesNothing) {
  PDistanceMatrix d = RandomAdditive(6, 1);
  TTreeData tree(6, true, false, false);
  TNJTreeSearchThread thread(&tree, &d);
  int reports = 0;
  // The comma expression counts the call and returns false, so a search that did run would not be
  // stopped by this hook.
  thread.TreeComputer->ProgressProc = [&](const std::string&, int) { return ++reports, false; };
  thread.Terminate();
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.IsCancelled);
  EXPECT_EQ(thread.ReturnValue(), 1);
  EXPECT_EQ(reports, 0);
  EXPECT_FALSE(thread.HasResult());
}

TEST(TreeSearchThreadTest, FinishedSearchReportsToTheWindow) {
  PDistanceMatrix d = RandomAdditive(8, 2);
  TTreeData tree(8, true, false, false);
  TRuntimeProgress progress;
  TUPGMATreeSearchThread thread(&tree, &d);
  thread.SetProgressDlg(&progress);
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.HasResult());
  EXPECT_EQ(thread.ReturnValue(), 0);
  EXPECT_EQ(thread.Progress, 100);
  EXPECT_EQ(thread.StatusName, "Searching UPGMA Tree");
  EXPECT_EQ(progress.RunStatusValue("Searching UPGMA Tree"), "100%");
  // So small a search ends well within the first 5 seconds, for which TimeLeftEstimate expects no
  // new text, so the placeholder is still there.
  EXPECT_EQ(thread.TimeLeft, "estimating time");
}

TEST(TreeSearchThreadTest, StoppedSearchIsCancelledAndFailedSearchIsReported) {
  {
    PDistanceMatrix d = RandomAdditive(20, 3);
    TTreeData tree(20, true, false, false);
    TNJTreeSearchThread thread(&tree, &d);
    // The thread's own hook is kept and called from the replacement, since it is the one that
    // passes the termination on to the computer. Terminating inside a progress report makes the
    // stop fall in mid-search on every run, without relying on timing.
    auto inner = thread.TreeComputer->ProgressProc;
    thread.TreeComputer->ProgressProc = [&](const std::string& s, int v) {
      thread.Terminate();
      return inner(s, v);
    };
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.IsCancelled);
    EXPECT_FALSE(thread.HasResult());
  }
  {
    testing::FakeUserDialogs dialogs;
    PDistanceMatrix d = CreateSquareMatrix(3);  // fewer rows than the tree has taxa
    TTreeData tree(5, true, false, false);
    TNJTreeSearchThread thread(&tree, &d);
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(thread.ReportCompletion());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text,
              "Oh no! An error has occurred: The distance matrix has fewer rows than the tree has taxa.");
  }
}

TEST(TreeSearchThreadTest, TimeLeftEstimate) {
  struct TCase {
    int Percent;
    int Elapsed;
    std::string Expected;
  };
  // The estimate is Elapsed x (100 - Percent) / Percent plus one second: 42 s at 42 percent leave
  // 58, shown as 59, and 3724 s at 50 percent give 3725 s, or 1:02:05. At 0 percent, or after only
  // 5 seconds, the old text stays.
  const std::vector<TCase> cases = {
      {0, 100, "before"}, {50, 5, "before"}, {100, 10, "0:00:01"}, {50, 3724, "1:02:05"}, {42, 42, "0:00:59"}};
  PDistanceMatrix d = CreateSquareMatrix(3);
  TTreeData tree(3, true, false, false);
  TNJTreeSearchThread thread(&tree, &d);
  const auto t0 = std::chrono::steady_clock::time_point{};
  for (const TCase& c : cases) {
    thread.StartTime = t0;
    // Replacing the clock gives exact elapsed times without waiting.
    thread.Now = [&] { return t0 + std::chrono::seconds(c.Elapsed); };
    thread.TimeLeft = "before";
    thread.UpdateTimeLeft(c.Percent);
    EXPECT_EQ(thread.TimeLeft, c.Expected) << c.Percent << " " << c.Elapsed;
  }
}

TEST(TreeSearchThreadTest, ComputerProgressBecomesAPercentageUnderTheComputersStatus) {
  PDistanceMatrix d = CreateSquareMatrix(4);
  TTreeData tree(4, true, false, false);
  TNJTreeSearchThread thread(&tree, &d);
  EXPECT_EQ(thread.GetMaxProgress(), 12);
  EXPECT_FALSE(thread.TreeComputerProgress("Searching NJ Tree", 12));
  EXPECT_EQ(thread.Progress, 100);
  EXPECT_FALSE(thread.TreeComputerProgress("Other", 7));
  // 7 of 12 is 58.3 percent, cut to a whole number.
  EXPECT_EQ(thread.Progress, 58);
  EXPECT_EQ(thread.StatusName, "Other");
}

TEST(OLSThreadsTest, BranchLengthsAndPlacementsOnAThread) {
  std::mt19937 rng(4);
  const TTreeData truth = testing::RandomTree(7, rng);
  PDistanceMatrix d = testing::Patristic(truth);
  for (bool placements : {false, true}) {
    TTreeList list;
    // The list gets a clone because the thread changes the list's trees, while truth is needed
    // again in the next round.
    list.Add(truth.Clone());
    std::unique_ptr<TMETreeSearchThread> thread;
    if (placements) thread = std::make_unique<TOLSSearchLastOTUPositionThread>(&list, &d);
    else thread = std::make_unique<TOLSBLenThread>(&list, &d);
    thread->Start();
    thread->WaitFor();
    ASSERT_TRUE(thread->HasResult());
    // Placing the seventh taxon gives 2 x 7 - 5 = 9 trees; fitting branch lengths keeps the single
    // one.
    EXPECT_EQ(list.Count(), placements ? 9 : 1);
    EXPECT_LT(testing::MaxDiff(testing::Patristic(*list.Items(0)), d, 7), 1e-9);
    // Same pointer, not a copy: the result belongs to the list and is valid only as long as the
    // list keeps it.
    EXPECT_EQ(thread->TreeData, list.Items(0));
  }
}

}  // namespace
}  // namespace orva
