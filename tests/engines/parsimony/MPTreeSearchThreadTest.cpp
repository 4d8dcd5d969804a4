#include <gtest/gtest.h>

#include <random>

#include "core/MORVAThread.h"
#include "core/MResidueCodes.h"
#include "engines/parsimony/MMPTreeSearchThread.h"

namespace orva {
namespace {

std::vector<std::vector<std::uint32_t>> TreeLikeData(int n, int m, unsigned seed) {
  // Sites that follow a caterpillar with noise, so the replicates' trees vary a little.
  std::mt19937 rng(seed);
  std::vector<std::vector<std::uint32_t>> codes(static_cast<std::size_t>(n), std::vector<std::uint32_t>(static_cast<std::size_t>(m)));
  for (int s = 0; s < m; ++s) {
    const int cut = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 2));
    for (int t = 0; t < n; ++t) {
      std::uint32_t c = t < cut ? 1u : 4u;
      if (rng() % 5 == 0) c = 1u << (rng() % 4);
      codes[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] = c;
    }
  }
  return codes;
}

TEST(MPTreeSearchThreadTest, WorkersAreCutToTheMemoryShare) {
  struct TCase {
    int Asked;
    double Free;
    int Expected;
  };
  for (const TCase& c : {TCase{4, 500000, 2}, TCase{4, 150000, 1}, TCase{4, 1e9, 4}, TCase{1, 0, 1}, TCase{0, 1e9, 1}})
    EXPECT_EQ(TBootstrapMPTreeSearchThread::CapWorkers(c.Asked, c.Free, 50), c.Expected) << c.Asked << " " << c.Free;
}

TEST(MPTreeSearchThreadTest, SearchHandsTheTreesToTheList) {
  auto codes = TreeLikeData(10, 120, 1);
  TTreeList list;
  TMPTreeSearchThread thread(&list, codes, 120, 8);
  thread.SetMaxNoOfTrees(10);
  thread.SetMaxNoOfInitTrees(3);
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.HasResult());
  EXPECT_EQ(thread.ExceptionName, "none");
  ASSERT_EQ(list.Count(), thread.NoOfMPTrees());
  ASSERT_GE(list.Count(), 1);
  EXPECT_EQ(static_cast<int>(list.Items(0)->Value), thread.MinTreeLength());
}

struct TBootOutcome {
  std::vector<std::vector<double>> Stats;
  std::vector<std::string> Text;
  int Merged = 0;
  double Total = 0;
};

TBootOutcome RunBootstrap(const std::vector<std::vector<std::uint32_t>>& codes, int sites, int workers, int reps) {
  TTreeList list;
  TPartitionList partitions(static_cast<int>(codes.size()), 1000);
  TBootstrapMPTreeSearchThread thread(&list, codes, sites, 8, workers, 50, 1e12);
  thread.BootstrapPartitions = &partitions;
  thread.NoOfBootReps = reps;
  thread.RunSeed = 77;
  thread.SetSearchLevel(2);
  thread.SetIsTBR(true);
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), toFinished);
  EXPECT_FALSE(MultithreadCalcRunning());
  TBootOutcome o;
  for (int i = 0; i < list.Count(); ++i) {
    auto s = list.Items(i)->StatsArray();
    o.Stats.emplace_back(s.begin(), s.end());
  }
  o.Text = partitions.GetPartitionsText();
  o.Merged = thread.RepsMerged();
  o.Total = partitions.TotalFrequency();
  return o;
}

TEST(MPTreeSearchThreadTest, BootstrapDoesNotDependOnTheWorkerCount) {
  auto codes = TreeLikeData(12, 90, 2);
  const TBootOutcome one = RunBootstrap(codes, 90, 1, 24);
  EXPECT_EQ(one.Merged, 24);
  EXPECT_DOUBLE_EQ(one.Total, 24.0);  // each replicate merged once
  ASSERT_FALSE(one.Stats.empty());
  bool someBelowAll = false;
  for (double v : one.Stats[0]) someBelowAll = someBelowAll || (v > 0 && v < 24);
  EXPECT_TRUE(someBelowAll);
  for (int workers : {2, 4}) {
    const TBootOutcome many = RunBootstrap(codes, 90, workers, 24);
    EXPECT_EQ(many.Stats, one.Stats) << workers;
    EXPECT_EQ(many.Text, one.Text) << workers;
    EXPECT_EQ(many.Merged, 24);
  }
}

TEST(MPTreeSearchThreadTest, StopInTheFirstSearchLeavesTheListAndRunsNoReplicate) {
  auto codes = TreeLikeData(10, 60, 3);
  TTreeList list;
  list.Add(std::make_unique<TTreeData>(10, false, false, false));
  list.Items(0)->Value = -5;
  TPartitionList partitions(10, 100);
  TBootstrapMPTreeSearchThread thread(&list, codes, 60, 8, 3, 50, 1e12);
  thread.BootstrapPartitions = &partitions;
  thread.NoOfBootReps = 10;
  thread.Terminate();
  thread.Start();
  thread.WaitFor();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Value, -5);
  EXPECT_EQ(thread.RepsMerged(), 0);
  EXPECT_EQ(thread.RepsTaken(), 0);
  EXPECT_EQ(partitions.NoOfTrees(), 0);
  EXPECT_FALSE(MultithreadCalcRunning());
}

}  // namespace
}  // namespace orva
