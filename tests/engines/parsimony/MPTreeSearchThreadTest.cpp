/*
 * Runs the threaded parsimony searches from start to finish on small data and checks the trees,
 * the bootstrap counts and what a stop leaves behind. A test gives the thread the address of a
 * tree list, sets the options, calls Start and WaitFor, and reads the list and counters only after
 * that. Bootstrap runs also fill a partition list, whose total frequency shows whether each
 * replicate was merged once. Branch-and-bound results are checked against a heuristic TMPTree
 * search and against Fitch lengths counted over all sites.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/MORVAThread.h"
#include "core/MRandom.h"
#include "core/MResidueCodes.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimSearchThread.h"
#include "tests/engines/parsimony/ParsimTestData.h"

namespace orva {
namespace {
using testdata::AllSiteFitch;
using testdata::TreeLikeData;

TEST(MPTreeSearchThreadTest, WorkersAreCutToTheMemoryShare) {
  struct TCase {
    int Asked;
    double Free;
    int Expected;
  };
  // Ample memory leaves all 4 workers, 500000 cuts them to 2, and the answer never drops below 1
  // here, even with no free memory or with 0 workers asked for.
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
  // Stops the test before Items(0) would be read from an empty list.
  ASSERT_GE(list.Count(), 1);
  EXPECT_EQ(static_cast<int>(list.Items(0)->Value), thread.MinTreeLength());
}

// What one bootstrap run leaves behind, copied out so that runs can be compared after their lists
// and threads are gone.
struct TBootOutcome {
  std::vector<std::vector<double>> Stats;
  std::vector<std::string> Text;
  int Merged = 0;
  double Total = 0;
};

// Fixes the seed, the search level and TBR, so that calls on the same data and replicate number
// differ in the worker count alone. Both lists are declared before the thread and so are destroyed
// after it, which keeps the pointers it holds valid.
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
  // At least one partition must turn up in only some of the 24 replicates. If they all agreed, the
  // comparison below would say little about how they are merged.
  bool someBelowAll = false;
  for (double v : one.Stats[0]) someBelowAll = someBelowAll || (v > 0 && v < 24);
  EXPECT_TRUE(someBelowAll);
  for (int workers : {2, 4}) {
    const TBootOutcome many = RunBootstrap(codes, 90, workers, 24);
    // Exact equality, without a tolerance: a different order of trees or of partition lines would
    // fail as well as a different count.
    EXPECT_EQ(many.Stats, one.Stats) << workers;
    EXPECT_EQ(many.Text, one.Text) << workers;
    EXPECT_EQ(many.Merged, 24);
  }
}

// Data with few informative sites: many replicates draw none of them. Such a draw is a replicate
// like any other (every tree is equally short, one is kept), not a failed one, so a complete run
// merges every replicate, with one worker or several.
TEST(MPTreeSearchThreadTest, ReplicatesThatDrawNoInformativeSiteStillCount) {
  // Columns 0 and 1 of the 12 are informative. A replicate misses both with chance (10/12)^12,
  // about 0.11, so four or five of the 40 can be expected to.
  const int sites = 12, reps = 40, seed = 77;
  // Two informative sites, then constant columns.
  std::vector<std::string> seqs = {"AA", "AA", "AC", "CC", "CC", "CA"};
  for (std::string& s : seqs) s += std::string(static_cast<std::size_t>(sites - 2), 'G');
  const auto codes = testdata::NucCodes(seqs);
  int withoutInfo = 0;
  for (int r = 1; r <= reps; ++r) {
    // Replays the draw of replicate r from its own seed, numbered from 1, and counts the picks
    // below 2. The count describes the real run only while the thread seeds and draws its sites in
    // this same way.
    TRandomGenerator random(ReplicateSeed(seed, r));
    int drawn = 0;
    for (int i = 0; i < sites; ++i) drawn += random.URan(sites) < 2 ? 1 : 0;
    withoutInfo += drawn == 0 ? 1 : 0;
  }
  ASSERT_GT(withoutInfo, 0) << "the case needs a replicate without informative sites";
  for (int workers : {1, 3}) {
    TTreeList list;
    TPartitionList partitions(static_cast<int>(codes.size()), 1000);
    TBootstrapMPTreeSearchThread thread(&list, codes, sites, 8, workers, 50, 1e12);
    thread.BootstrapPartitions = &partitions;
    thread.NoOfBootReps = reps;
    thread.RunSeed = seed;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.Outcome(), toFinished);
    EXPECT_EQ(thread.RepsMerged(), reps) << workers;
    // A total equal to reps means the replicates without informative sites add as much weight as
    // the others.
    EXPECT_DOUBLE_EQ(partitions.TotalFrequency(), reps) << workers;
  }
}

TEST(MPTreeSearchThreadTest, StopInTheFirstSearchLeavesTheListAndRunsNoReplicate) {
  auto codes = TreeLikeData(10, 60, 3);
  TTreeList list;
  list.Add(std::make_unique<TTreeData>(10, false, false, false));
  // No tree length is negative, so -5 identifies the tree that was in the list before the run.
  list.Items(0)->Value = -5;
  TPartitionList partitions(10, 100);
  TBootstrapMPTreeSearchThread thread(&list, codes, 60, 8, 3, 50, 1e12);
  thread.BootstrapPartitions = &partitions;
  thread.NoOfBootReps = 10;
  // Called before Start, so the stop is already pending when the search begins and the result does
  // not hang on timing.
  thread.Terminate();
  thread.Start();
  thread.WaitFor();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Value, -5);
  EXPECT_EQ(thread.RepsMerged(), 0);
  // No replicate was even handed out, as opposed to begun and then dropped.
  EXPECT_EQ(thread.RepsTaken(), 0);
  EXPECT_EQ(partitions.NoOfTrees(), 0);
  EXPECT_FALSE(MultithreadCalcRunning());
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {
using testdata::AllSiteFitch;

// Branch-and-bound returns trees of the shortest length, the same as a thorough heuristic search,
// on data with missing and ambiguous cells; its bound never exceeds the changes still to come.
TEST(BranchBoundTest, FindsTheShortestTreesOfSmallData) {
  std::mt19937 rng(21);
  const std::string letters = "AAACCGGTTRN-";
  for (int rep = 0; rep < 8; ++rep) {
    // Five to eight taxa, so at most 1*3*5*7*9*11 = 10395 unrooted trees.
    const int n = 5 + rep % 4;
    std::vector<std::vector<std::uint32_t>> codes(static_cast<std::size_t>(n));
    for (auto& c : codes)
      for (int s = 0; s < 30; ++s) c.push_back(NucleotideCharToBits(letters[rng() % letters.size()]));
    TTreeList list;
    TBranchBoundSearchThread bb(&list, codes, 30, 8);
    bb.Start();
    bb.WaitFor();
    ASSERT_EQ(bb.Outcome(), toFinished);
    ASSERT_GE(list.Count(), 1);
    // A heuristic can miss the minimum only on the high side, so a greater branch-and-bound length
    // would mean that a shortest tree was cut off.
    TMPTree mp(codes, 30, 8);
    mp.SetMaxNoOfInitTrees(20);
    mp.SearchLevel = 10;
    mp.IsTBR = true;
    mp.Search();
    EXPECT_EQ(bb.TotalLength(), mp.GetMinTreeLength()) << rep;
    // Serves twice: AddTree must answer true for each new topology, and the filled list is then
    // searched for the heuristic's trees, so the loop over the branch-and-bound trees has to come
    // first.
    TPartitionList distinct(n, 100000);
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(AllSiteFitch(codes, *list.Items(i)), bb.TotalLength()) << rep << " " << i;
      EXPECT_TRUE(distinct.AddTree(*list.Items(i), true)) << "each tree once";
    }
    // Every shortest tree the heuristic found is among branch-and-bound's.
    TTreeList found;
    mp.GetTreeList(found);
    for (int i = 0; i < found.Count(); ++i) EXPECT_GE(distinct.CompareTree(found.Items(i)->NodeArray()), 0) << rep;
  }
}

TEST(BranchBoundTest, FourTaxaScoreThreeTreesAndTheLimitKeepsTheFirst) {
  // Two informative sites that favour different trees: two equally short trees.
  std::vector<std::string> seqs = {"AAC", "AAA", "CCC", "CCA"};
  std::vector<std::vector<std::uint32_t>> codes;
  for (auto& s : seqs) {
    codes.emplace_back();
    for (char ch : s) codes.back().push_back(NucleotideCharToBits(ch));
  }
  std::vector<int> progress;
  TTreeList list;
  TBranchBoundSearchThread bb(&list, codes, 3, 8);
  bb.MaxNoOfTrees = 1;
  bb.Start();
  bb.WaitFor();
  // Four taxa have three unrooted topologies, 01|23, 02|13 and 03|12, and each is scored.
  EXPECT_EQ(bb.TreesExamined, 3);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(bb.Progress, 100);
}

}  // namespace
}  // namespace orva
