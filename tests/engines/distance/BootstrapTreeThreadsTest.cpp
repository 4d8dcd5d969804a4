/*
 * Runs the bootstrap threads for NJ, UPGMA, ME and user trees on simulated sequences and checks
 * supports, stops and failed replicates. A fake distance computer stands in for the engine: its
 * hook runs at each computation, so a test can stop the thread or fail a replicate at a known
 * point. A run object holds the matrices, the tree and that computer. Each test sets hook, options
 * and computer before Start, then reads results after WaitFor. For NJ, the expected supports are
 * rebuilt one replicate at a time from the same seeds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/MRandom.h"
#include "engines/distance/MBootstrapTreeThreads.h"
#include "tests/engines/distance/TreeTestHelpers.h"

namespace orva {
namespace {

// p-distances of fixed sequences with site weights; a hook sees every computation.
class TFakePDist : public IBootDistComputer {
 public:
  // The sequences are shared among all clones, while the matrix is only borrowed and must outlive
  // the computer.
  TFakePDist(std::shared_ptr<std::vector<std::string>> seqs, PDistanceMatrix* m) : FSeqs(std::move(seqs)), FM(m) {}
  int SiteFreqCount() const override { return static_cast<int>((*FSeqs)[0].size()); }
  std::unique_ptr<IBootDistComputer> Clone(PDistanceMatrix* m) const override {
    auto c = std::make_unique<TFakePDist>(FSeqs, m);
    // Copying the hook copies its captured references too, so all clones update the same counter
    // in the test. A hook set on the source after cloning would not reach the clone.
    c->OnCompute = OnCompute;
    c->IgnoreWeights = IgnoreWeights;
    return c;
  }
  bool Compute(std::span<const int> w) override {
    // The hook runs before anything is written, so a failed computation leaves the matrix as it
    // was.
    if (OnCompute && !OnCompute()) return false;
    const auto& s = *FSeqs;
    for (std::size_t i = 1; i < s.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        double diff = 0, all = 0;
        for (std::size_t k = 0; k < s[i].size(); ++k) {
          // With weights 2, 0, 1 and a difference at the first site only, the distance is 2 / 3.
          // Only cells with row above column are filled, so users of a square matrix have to
          // mirror it.
          const double wk = IgnoreWeights ? 1 : w[k];
          all += wk;
          diff += s[i][k] != s[j][k] ? wk : 0;
        }
        (*FM)[i][j] = diff / all;
      }
    return true;
  }
  std::function<bool()> OnCompute;  // false: this replicate fails
  bool IgnoreWeights = false;

 private:
  std::shared_ptr<std::vector<std::string>> FSeqs;
  PDistanceMatrix* FM;
};

// Sequences evolved along a random tree, so the replicates disagree on some splits only.
std::shared_ptr<std::vector<std::string>> TreeSequences(int n, int sites, unsigned seed) {
  std::mt19937 rng(seed);
  const TTreeData tree = testing::RandomTree(n, rng, 0.01, 0.2);
  const std::vector<int> parent = tree.ParentArray();
  // A rooted binary tree of n tips has 2n - 1 nodes; the tips come first, as 0 to n - 1.
  std::vector<std::string> node(static_cast<std::size_t>(2 * n - 1));
  std::uniform_int_distribution<int> base(0, 3);
  std::uniform_real_distribution<double> u(0, 1);
  const char* acgt = "ACGT";
  // Parents have higher numbers than their children: fill from the root down.
  for (int x = 2 * n - 2; x >= 0; --x) {
    std::string& s = node[static_cast<std::size_t>(x)];
    if (parent[static_cast<std::size_t>(x)] < 0) {
      for (int k = 0; k < sites; ++k) s += acgt[base(rng)];
      continue;
    }
    s = node[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    // The branch length is used as the chance that a site is redrawn. One redraw in four gives the
    // same base again, so a branch of 0.2 changes about 15% of the sites.
    for (char& c : s)
      if (u(rng) < tree.BLen(x)) c = acgt[base(rng)];
  }
  // Only the tips are returned; the ancestral sequences served to derive them.
  return std::make_shared<std::vector<std::string>>(node.begin(), node.begin() + n);
}

// Dist writes to Work through a pointer, so a run must stay where it was built. Observed is a
// separate copy, from which a test can rebuild the observed tree whatever the thread does to Work.
struct TBootRun {
  PDistanceMatrix Observed;
  PDistanceMatrix Work;
  TTreeData Tree;
  TFakePDist Dist;
  std::shared_ptr<std::vector<std::string>> Seqs;
  TBootRun(std::shared_ptr<std::vector<std::string>> seqs)
      : Tree(static_cast<int>(seqs->size()), true, false, false), Dist(seqs, &Work), Seqs(seqs) {
    const int n = static_cast<int>(seqs->size());
    Observed = CreateSquareMatrix(n);
    TFakePDist full(seqs, &Observed);
    std::vector<int> ones(seqs->front().size(), 1);
    full.Compute(ones);
    // The computer fills the lower half only, and the square matrix needs both.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) Observed[j][i] = Observed[i][j];
    Work = Observed;
  }
};

// The split counts of the replicate trees built one by one with the same replicate seeds.
std::vector<double> ExpectedCounts(const TBootRun& run, int reps, int seed, const TTreeData& observed) {
  const int n = observed.NoOfOTUs();
  TPartitionList partitions(n, reps);
  PDistanceMatrix d = CreateSquareMatrix(n);
  TFakePDist dist(run.Seqs, &d);
  std::vector<int> w(run.Seqs->front().size());
  // Replicates are numbered from 1. The seed depends on the run seed and this number alone, so the
  // same replicate can be drawn here and on any worker.
  for (int r = 1; r <= reps; ++r) {
    TRandomGenerator g(ReplicateSeed(seed, r));
    g.GenerateBootstrapWeights(w);
    dist.Compute(w);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) d[j][i] = d[i][j];
    TTreeData tree(n, true, false, false);
    TNJTreeComputer(&tree, &d).ComputeTree();
    partitions.AddNodeArray(tree.NodeArray(), 1.0);
  }
  // One count for each of the n - 1 internal nodes of the observed tree, in node order.
  std::vector<double> stats(static_cast<std::size_t>(n - 1));
  partitions.CompareTree(observed.NodeArray(), stats);
  return stats;
}

TEST(BootstrapNJThreadTest, CountsEqualReplicatesBuiltOneByOneOnAnyNumberOfThreads) {
  const auto seqs = TreeSequences(10, 300, 21);
  const int reps = 40, seed = 77;
  std::vector<double> first;
  // A fresh run for each thread count, since the thread writes the result into the run's own tree.
  for (int threads : {1, 2, 4}) {
    TBootRun run(seqs);
    TBootstrapNJThread thread(&run.Tree, &run.Work);
    thread.SetNoOfThreads(threads);
    thread.NoOfReps = reps;
    thread.RunSeed = seed;
    thread.SetDistComputer(&run.Dist);
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.HasResult()) << thread.FatalError().Message;
    EXPECT_FALSE(thread.Partial());
    EXPECT_EQ(thread.RepsDone, reps);
    // The output is the observed-data tree, not a replicate's.
    TTreeData observed(10, true, false, false);
    PDistanceMatrix d = run.Observed;
    TNJTreeComputer(&observed, &d).ComputeTree();
    EXPECT_TRUE(run.Tree.IsSameTree(observed));
    const std::vector<double> expected = ExpectedCounts(run, reps, seed, observed);
    std::vector<double> got;
    // Internal node k is node 10 + k in Stats, after the ten tips. The root has no branch of its
    // own to support, so it is set to 0 to keep the comparison between thread counts free of its
    // value.
    for (int k = 0; k < 9; ++k) got.push_back(k == run.Tree.GetRootIndex() ? 0.0 : run.Tree.Stats(10 + k));
    for (int k = 0; k < 9; ++k) {
      if (k != run.Tree.GetRootIndex()) {
        EXPECT_EQ(got[k], expected[k]) << threads << " " << k;
      }
    }
    if (first.empty()) first = got;
    EXPECT_EQ(got, first) << threads;
    // The flag is global to the process, so a finished run must have lowered it again.
    EXPECT_FALSE(MultithreadCalcRunning());
  }
}

// A stop that lands while a replicate's tree is being joined: that tree is not whole, so it is not
// counted, and the run ends stopped with the whole trees rather than failing on the broken one.
TEST(BootstrapNJThreadTest, StopDuringAReplicatesTreeCountsOnlyWholeTrees) {
  const auto seqs = TreeSequences(200, 100, 11);
  for (const bool upgma : {false, true}) {
    TBootRun run(seqs);
    std::unique_ptr<TBootstrapCustomTreeThread> thread;
    if (upgma) thread = std::make_unique<TBootstrapUPGMAThread>(&run.Tree, &run.Work);
    else thread = std::make_unique<TBootstrapNJThread>(&run.Tree, &run.Work);
    // With a single worker the calls of the hook follow the replicates one by one, so call 4 is
    // replicate 4.
    thread->SetNoOfThreads(1);
    thread->NoOfReps = 20;
    int calls = 0;
    run.Dist.OnCompute = [&] {
      if (++calls == 4) thread->Terminate();  // the fourth replicate's tree meets the stop
      return true;
    };
    thread->SetDistComputer(&run.Dist);
    thread->Start();
    thread->WaitFor();
    const char* what = upgma ? "UPGMA" : "NJ";
    EXPECT_EQ(thread->Outcome(), toStopped) << what << ": " << thread->FatalError().Message;
    EXPECT_TRUE(thread->HasResult()) << what;
    // The fourth replicate had its distances but no whole tree, which leaves three.
    EXPECT_EQ(thread->RepsDone, 3) << what;
  }
}

TEST(BootstrapNJThreadTest, StopKeepsFinishedReplicatesAndFailedOnesAreSkipped) {
  const auto seqs = TreeSequences(8, 200, 5);
  {
    TBootRun run(seqs);
    TBootstrapNJThread thread(&run.Tree, &run.Work);
    thread.SetNoOfThreads(1);
    thread.NoOfReps = 50;
    int calls = 0;
    run.Dist.OnCompute = [&] {
      // The hook only asks for the stop and still returns true, so this replicate goes on to its
      // tree and is dropped there, not as a failed computation.
      if (++calls == 10) thread.Terminate();
      return true;
    };
    thread.SetDistComputer(&run.Dist);
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.HasResult());
    // The stop comes while the tenth replicate's distances are made: its tree is stopped at the
    // first join, so only nine whole trees are counted.
    EXPECT_EQ(thread.RepsDone, 9);
    EXPECT_TRUE(thread.Partial());
    EXPECT_EQ(thread.PartialNote(), "Bootstrap supports are counted out of the 9 replicates finished of the 50 requested.");
    // Eight taxa have seven internal nodes, 8 to 14. A support is a count of finished replicates
    // and so cannot exceed 9, however many were requested.
    for (int k = 0; k < 7; ++k) EXPECT_LE(run.Tree.Stats(8 + k), 9);
    EXPECT_EQ(thread.PartitionsInUse().Information.back(), thread.PartialNote());
  }
  {
    TBootRun run(seqs);
    TBootstrapNJThread thread(&run.Tree, &run.Work);
    thread.SetNoOfThreads(1);
    thread.NoOfReps = 5;
    // The first replicate both stops the run and fails, so there is nothing to count and the
    // outcome is an error message instead of a partial result.
    run.Dist.OnCompute = [&] {
      thread.Terminate();
      return false;
    };
    thread.SetDistComputer(&run.Dist);
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(thread.HasResult());
    EXPECT_EQ(thread.FatalError().Message,
              "The bootstrap was stopped before any replicate was finished, so there are no bootstrap supports.");
  }
  {
    TBootRun run(seqs);
    TBootstrapNJThread thread(&run.Tree, &run.Work);
    thread.SetNoOfThreads(3);
    thread.NoOfReps = 12;
    // Three workers share this counter, so it is atomic: each call gets its own number whatever
    // the timing.
    std::atomic<int> calls{0};
    bool multithreaded = false;
    run.Dist.OnCompute = [&] {
      multithreaded = multithreaded || MultithreadCalcRunning();
      // Calls 4, 8 and 12 fail, whichever worker makes them. Failed replicates are not repeated,
      // so 9 of the 12 remain.
      return ++calls % 4 != 0;  // every fourth replicate fails
    };
    thread.SetDistComputer(&run.Dist);
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.HasResult());
    EXPECT_EQ(thread.RepsDone, 9);
    EXPECT_TRUE(multithreaded);
    EXPECT_FALSE(MultithreadCalcRunning());
  }
}

TEST(BootstrapThreadsTest, MemoryEstimateAndWorkerCount) {
  auto seqs = TreeSequences(100, 10, 1);
  TBootRun run(seqs);
  TBootstrapUPGMAThread thread(&run.Tree, &run.Work);
  // The estimate is available without a start, from the tree and matrix given to the constructor.
  EXPECT_DOUBLE_EQ(thread.EstimateMemPerThread(), 85648);
  EXPECT_GE(thread.NoOfThreads, 1);
  thread.SetNoOfThreads(1);
  EXPECT_EQ(thread.NoOfThreads, 1);
}

TEST(BootstrapMEThreadTest, SupportsOnTheObservedMETree) {
  const auto seqs = TreeSequences(9, 400, 8);
  TBootRun run(seqs);
  TTreeList list;
  // The thread takes a list and not a single tree; afterwards the list must still hold exactly one
  // tree, which carries the supports.
  list.Add(std::make_unique<TTreeData>(9, true, false, false));
  TBootstrapMEThread thread(&list, &run.Work);
  thread.SetNoOfThreads(2);
  thread.NoOfReps = 20;
  thread.SetDistComputer(&run.Dist);
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(thread.HasResult()) << thread.FatalError().Message;
  ASSERT_EQ(list.Count(), 1);
  const TTreeData& tree = *list.Items(0);
  int root = tree.GetRootIndex();
  // Internal nodes of nine taxa are 9 to 16. Supports are only checked to lie between 0 and the 20
  // replicates, leaving out the root.
  for (int k = 0; k < 8; ++k)
    if (k != root) {
      EXPECT_GE(tree.Stats(9 + k), 0);
      EXPECT_LE(tree.Stats(9 + k), 20);
    }
}

TEST(InteriorBranchTestTest, ConstantReplicatesAndZeroBranches) {
  // Distances that ignore the weights: every replicate equals the data, so every branch has SE 0
  // and confidence 99.99 when its length is positive, 0 when it is 0.
  const auto seqs = TreeSequences(7, 300, 12);
  TBootRun run(seqs);
  run.Dist.IgnoreWeights = true;
  TTreeList list;
  list.Add(std::make_unique<TTreeData>(7, true, false, false));
  TBootstrapUserTreeDistThread thread(&list, &run.Work);
  thread.TreeMethod = 1;
  thread.NoOfReps = 5;
  thread.SetDistComputer(&run.Dist);
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(thread.HasResult()) << thread.FatalError().Message;
  const TTreeData& tree = *list.Items(0);
  // The scale ends at 100 although the highest confidence given to a branch is 99.99.
  EXPECT_DOUBLE_EQ(list.MaxStats, 100.0);
  TInternalNode root;
  tree.Node(tree.GetRootIndex(), root);
  EXPECT_EQ(root.des1, 6);  // rooted on the last taxon's branch
  // Seven taxa make 13 nodes; the loop covers 0 to 11 and leaves out tip 6, whose branch is one
  // side of the root.
  for (int k = 0; k < 12; ++k) {
    if (k == root.des1) continue;
    EXPECT_NEAR(tree.SE(k), 0, 1e-12) << k;
    EXPECT_DOUBLE_EQ(tree.Stats(k), tree.BLen(k) > 0 ? 99.99 : 0) << k;
  }
  // The root divides one branch of the unrooted tree in two, so both sides must show the same
  // confidence.
  EXPECT_EQ(tree.Stats(root.des1), tree.Stats(root.des2));
}

TEST(InteriorBranchTestTest, StopIsHonouredBetweenReplicates) {
  const auto seqs = TreeSequences(7, 300, 13);
  TBootRun run(seqs);
  TTreeList list;
  list.Add(std::make_unique<TTreeData>(7, true, false, false));
  TBootstrapUserTreeDistThread thread(&list, &run.Work);
  thread.TreeMethod = 2;
  thread.NoOfReps = 1000;
  int calls = 0;
  run.Dist.OnCompute = [&] {
    // The stop arrives during the thirtieth computation. Unlike in the NJ run, that replicate is
    // still completed and counted, and the stop takes effect before the next one, hence 30 and not
    // 29.
    if (++calls == 30) thread.Terminate();
    return true;
  };
  thread.SetDistComputer(&run.Dist);
  thread.Start();
  thread.WaitFor();
  ASSERT_TRUE(thread.HasResult()) << thread.FatalError().Message;
  EXPECT_EQ(thread.RepsDone, 30);
  const TTreeData& tree = *list.Items(0);
  // A stopped run must still leave valid confidences on the nodes, computed from the replicates it
  // finished.
  for (int k = 0; k < 12; ++k) {
    EXPECT_GE(tree.Stats(k), 0);
    EXPECT_LE(tree.Stats(k), 99.99);
  }
}

}  // namespace
}  // namespace orva
