#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/MORVAThread.h"
#include "engines/parsimony/MCNISearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
#include "engines/parsimony/MParsimSearchThread.h"
#include "tests/engines/parsimony/ParsimTestData.h"
#include "tree/MPartitionList.h"

namespace orva {
namespace {
using testdata::AllSiteFitch;
using testdata::NucCodes;
using testdata::TreeLikeData;

void RunThread(TORVAThread& thread) {
  thread.Start();
  thread.WaitFor();
  ASSERT_EQ(thread.Outcome(), toFinished);
}

std::vector<std::vector<std::uint32_t>> RandomData(int n, int m, unsigned seed) {
  std::mt19937 rng(seed);
  const std::string letters = "AAACCGGTTRYN-";
  std::vector<std::string> seqs(static_cast<std::size_t>(n));
  for (auto& s : seqs)
    for (int i = 0; i < m; ++i) s += letters[rng() % letters.size()];
  return NucCodes(seqs);
}

// Sets of topologies as partition lists, for comparing searches.
std::unique_ptr<TPartitionList> Topologies(const TTreeList& list, int n) {
  auto p = std::make_unique<TPartitionList>(n, 100000);
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(p->AddTree(*list.Items(i), true)) << "each tree once";
  return p;
}

TEST(ParsimSearchTest, SitesAreReducedByTheirFitchCost) {
  struct TCase {
    std::string Column;
    int Informative, Steps;
  };
  // The fifth taxon is missing in the four-state column.
  for (const TCase& c : {TCase{"AAGGT", 1, 0}, TCase{"AAAGT", 0, 2}, TCase{"AGTCN", 0, 3}, TCase{"AAARN", 0, 0},
                         TCase{"YYRRA", 1, 0}}) {
    std::vector<std::string> seqs;
    for (char ch : c.Column) seqs.emplace_back(1, ch);
    TBranchBoundSearchThread bb(nullptr, NucCodes(seqs), 1, 8);
    EXPECT_EQ(bb.NoOfInfoSites(), c.Informative) << c.Column;
    EXPECT_EQ(bb.UninformativeSteps(), c.Steps) << c.Column;
    EXPECT_EQ(bb.TotalLength(), 0) << "nothing scored yet";
  }
}

// Twelve taxa, seven of them without data: every place of an empty taxon is as short as any other,
// so the equally short trees run into the millions. Without a limit the store asks before it
// grows; when the memory it would need is not there the search ends out of memory, quickly and
// with the trees found so far, instead of growing until the system kills the program.
class TBoundedBranchBound : public TBranchBoundSearchThread {
 public:
  using TBranchBoundSearchThread::TBranchBoundSearchThread;
  std::uint64_t Room = 0;

 protected:
  std::uint64_t MemoryAvailable() const override { return Room; }
};

TEST(ParsimSearchTest, AStoreThatCannotGrowEndsOutOfMemory) {
  std::vector<std::string> seqs = {"AACCGGTTAC", "AACCGGTTCA", "AAGGCCTTAC", "TTGGCCAAGT", "TTCCGGAAGT"};
  for (int i = 0; i < 7; ++i) seqs.emplace_back(10, '-');
  for (const int keep : {0, 100}) {
    TTreeList list;
    TBoundedBranchBound bb(&list, NucCodes(seqs), 10, 8);
    bb.MaxNoOfTrees = keep;
    bb.Room = 200000;  // some hundred trees' worth
    bb.Start();
    if (keep != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      bb.Terminate();
    }
    bb.WaitFor();
    if (keep == 0) {
      EXPECT_EQ(bb.ExceptionName, "EOutOfMemory");
      EXPECT_GT(list.Count(), 0) << "the trees found so far stay";
      EXPECT_LT(list.Count(), 1000);
      // Stopped at the first growth that did not fit, long before the search's end.
      EXPECT_LT(bb.TreesExamined, 100000);
    } else {
      // A bounded store never grows past its bound: the search goes on (stopped here by hand).
      EXPECT_EQ(bb.ExceptionName, "none");
      EXPECT_EQ(list.Count(), 100);
    }
  }
}

// Four taxa: level 2 rearranges the one internal node below the root's child and scores the two
// other trees; from a worse start it finds the best one and sweeps again.
TEST(ParsimSearchTest, LevelTwoOnFourTaxaScoresTheTwoOtherTrees) {
  const auto codes = NucCodes({"AAT", "AAT", "CCT", "CCA"});
  struct TCase {
    int A, B;  // the cherry below the root's child holds taxa A and B with 1 beside it
    int Examined;
  };
  for (const TCase& c : {TCase{2, 3, 3}, TCase{1, 3, 5}}) {
    TTreeList list;
    auto tree = std::make_unique<TTreeData>(4, false, false, false);
    const int other = 6 - c.A - c.B;  // the taxon beside the cherry, other than 0
    tree->NodeArray()[0] = {c.A, c.B};
    tree->NodeArray()[1] = {other, 4};
    tree->NodeArray()[2] = {0, 5};
    list.Add(tree);
    TCNISearchThread cni(&list, codes, 3, 8, 1);
    RunThread(cni);
    EXPECT_EQ(cni.TreesExamined, c.Examined) << c.A << c.B;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Value, 3);
    EXPECT_EQ(AllSiteFitch(codes, *list.Items(0)), 3);
  }
}

// Min-mini without a limit from the search factor is an exact search; the thorough heuristics come
// to the exact optimum on tree-like data, and every tree any of them returns has its printed length
// (also on noisy data with ambiguity codes).
TEST(ParsimSearchTest, HeuristicsReachTheExactOptimum) {
  for (int rep = 0; rep < 10; ++rep) {
    const int n = 6 + rep % 4;
    const bool treeLike = rep % 2 == 1;
    const auto codes = treeLike ? TreeLikeData(n, 40, static_cast<unsigned>(rep)) : RandomData(n, 40, 100 + static_cast<unsigned>(rep));
    TTreeList exact;
    TBranchBoundSearchThread bb(&exact, codes, 40, 8);
    RunThread(bb);
    const auto exactSet = Topologies(exact, n);

    TTreeList wide;
    TMiniMini_CNISearchThread unbounded(&wide, codes, 40, 8, 0, 1000);
    RunThread(unbounded);
    EXPECT_EQ(unbounded.TotalLength(), bb.TotalLength()) << rep;
    ASSERT_EQ(wide.Count(), exact.Count()) << rep;
    for (int i = 0; i < wide.Count(); ++i) EXPECT_GE(exactSet->CompareTree(wide.Items(i)->NodeArray()), 0) << rep;

    struct TSearch {
      const char* Name;
      std::unique_ptr<TParsimSearchThread> Thread;
      bool Optimal;
    };
    TTreeList l1, l2, l3, l4;
    auto rba = std::make_unique<TRBA_CNISearchThread>(&l1, codes, 40, 8, 3, 10);
    rba->Random.InitRandomSeed(rep + 1);
    TSearch searches[] = {
        {"rba level 3", std::move(rba), true},
        {"min-mini 1 level 2", std::make_unique<TMiniMini_CNISearchThread>(&l2, codes, 40, 8, 2, 1), true},
        {"min-mini 0 level 0", std::make_unique<TMiniMini_CNISearchThread>(&l3, codes, 40, 8, 0, 0), false},
        {"rba level 1", std::make_unique<TRBA_CNISearchThread>(&l4, codes, 40, 8, 1, 2), false},
    };
    for (TSearch& s : searches) {
      RunThread(*s.Thread);
      ASSERT_GE(s.Thread->TreeList->Count(), 1) << s.Name;
      if (s.Optimal && treeLike) {
        EXPECT_EQ(s.Thread->TotalLength(), bb.TotalLength()) << s.Name << " " << rep;
      }
      EXPECT_GE(s.Thread->TotalLength(), bb.TotalLength()) << s.Name;
      Topologies(*s.Thread->TreeList, n);
      for (int i = 0; i < s.Thread->TreeList->Count(); ++i) {
        EXPECT_EQ(AllSiteFitch(codes, *s.Thread->TreeList->Items(i)), s.Thread->TotalLength()) << s.Name << " " << rep;
        EXPECT_EQ(s.Thread->TreeList->Items(i)->Value, s.Thread->TotalLength()) << s.Name;
      }
    }
  }
}

TEST(ParsimSearchTest, RandomAdditionAtLevelZeroKeepsItsFirstShortestTree) {
  const auto codes = TreeLikeData(9, 60, 4);
  TTreeList list;
  TRBA_CNISearchThread rba(&list, codes, 60, 8, 0, 7);
  rba.Random.InitRandomSeed(3);
  RunThread(rba);
  EXPECT_EQ(rba.TreesExamined, 7);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(AllSiteFitch(codes, *list.Items(0)), rba.TotalLength());
}

struct TSearchBootOutcome {
  std::vector<std::vector<double>> Stats;
  std::vector<std::string> Text;
  int Merged = 0;
  double Total = 0;
  bool operator==(const TSearchBootOutcome&) const = default;
};

template <class TThread>
TSearchBootOutcome Outcome(TThread& thread, const TTreeList& list, const TPartitionList& partitions) {
  EXPECT_EQ(thread.Outcome(), toFinished);
  EXPECT_FALSE(MultithreadCalcRunning());
  TSearchBootOutcome o;
  for (int i = 0; i < list.Count(); ++i) {
    auto s = list.Items(i)->StatsArray();
    o.Stats.emplace_back(s.begin(), s.end());
  }
  o.Text = partitions.GetPartitionsText();
  o.Merged = thread.RepsMerged();
  o.Total = partitions.TotalFrequency();
  return o;
}

// Branch-and-bound and min-mini bootstraps give the same supports on 1, 2 and 4 workers; every
// replicate is merged once with a weight of 1; the data's trees keep their length.
TEST(ParsimBootstrapTest, SupportsDoNotDependOnTheWorkerCount) {
  const auto codes = TreeLikeData(9, 50, 6);
  TTreeList exact;
  TBranchBoundSearchThread bb(&exact, codes, 50, 8);
  RunThread(bb);
  for (bool minimini : {false, true}) {
    std::vector<TSearchBootOutcome> outcomes;
    for (int workers : {1, 2, 4}) {
      TTreeList list;
      TPartitionList partitions(9, 10000);
      std::unique_ptr<TParsimSearchThread> thread;
      TSearchBootOutcome o;
      if (minimini) {
        TBootstrapMiniMini_CNISearchThread t(&list, codes, 50, 8, 1, 1, 20, workers, 50, 1e12);
        t.BootstrapPartitions = &partitions;
        t.RunSeed = 9;
        RunThread(t);
        EXPECT_LE(t.TotalLength(), bb.TotalLength() + 2);
        o = Outcome(t, list, partitions);
      } else {
        TBootstrapBranchBoundSearchThread t(&list, codes, 50, 8, 20, workers, 50, 1e12);
        t.BootstrapPartitions = &partitions;
        t.RunSeed = 9;
        RunThread(t);
        EXPECT_EQ(t.TotalLength(), bb.TotalLength());
        EXPECT_EQ(list.Count(), exact.Count());
        o = Outcome(t, list, partitions);
      }
      EXPECT_EQ(o.Merged, 20);
      EXPECT_DOUBLE_EQ(o.Total, 20.0);
      ASSERT_FALSE(o.Stats.empty());
      outcomes.push_back(o);
    }
    EXPECT_TRUE(outcomes[1] == outcomes[0]) << minimini;
    EXPECT_TRUE(outcomes[2] == outcomes[0]) << minimini;
    bool between = false;
    for (double v : outcomes[0].Stats[0]) between = between || (v > 0 && v < 20);
    EXPECT_TRUE(between) << "the replicates differ";
  }
}

TEST(ParsimBootstrapTest, RandomAdditionBootstrapCountsEveryReplicate) {
  const auto codes = TreeLikeData(10, 60, 8);
  TTreeList list;
  TPartitionList partitions(10, 10000);
  TBootstrapRBA_CNISearchThread t(&list, codes, 60, 8, 1, 3, 15);
  t.BootstrapPartitions = &partitions;
  t.RunSeed = 4;
  RunThread(t);
  const TSearchBootOutcome o = Outcome(t, list, partitions);
  EXPECT_EQ(o.Merged, 15);
  EXPECT_DOUBLE_EQ(o.Total, 15.0);
  ASSERT_GE(list.Count(), 1);
  EXPECT_EQ(AllSiteFitch(codes, *list.Items(0)), t.TotalLength());
}

TEST(ParsimBootstrapTest, StopBeforeTheStartRunsNoReplicate) {
  const auto codes = TreeLikeData(9, 40, 2);
  TTreeList list;
  TPartitionList partitions(9, 100);
  TBootstrapBranchBoundSearchThread t(&list, codes, 40, 8, 10, 3, 50, 1e12);
  t.BootstrapPartitions = &partitions;
  t.Terminate();
  t.Start();
  t.WaitFor();
  EXPECT_EQ(t.RepsTaken(), 0);
  EXPECT_EQ(partitions.NoOfTrees(), 0);
  EXPECT_FALSE(MultithreadCalcRunning());
}

}  // namespace
}  // namespace orva
