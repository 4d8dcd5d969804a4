/*
 * Checks how trees are counted as unrooted splits and as whole topologies, and how trees and text
 * are made back from those counts. Newick text becomes a TTreeList, its trees go into a
 * TPartitionList through AddTree or AddTreeList, and the splits are mostly compared as 0/1
 * strings, so that the order in which a list holds them does not matter. A split is held as the
 * side without the last taxon, which gives both sides of a branch the same string. Rebuilt and
 * consensus trees are checked by adding them to a second, empty list and reading the splits there.
 */
#include "tree/MPartitionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <set>

#include "tree/MTreeList.h"

namespace orva {
namespace {

// Trees of a Newick text, each with weight 1.
std::unique_ptr<TTreeList> Trees(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  // EXPECT and not ASSERT, because gtest's fatal checks return void and cannot stand in a function
  // that returns a value. After a text that fails to parse, the helper goes on with what the list
  // holds.
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr));
  // AddTree counts a tree by its Freq, so with 1 the frequencies in the tests read as numbers of
  // trees.
  for (int i = 0; i < list->NoOfTrees(); ++i) list->Items(i)->Freq = 1;
  return list;
}

// Taxon 0 is the leftmost character: {A,B} of the five taxa A..E gives 11000.
std::string Bits(const TPartition& p) {
  std::string s;
  for (int t = 0; t < p.NoOfBits(); ++t) s += p.IsBitSet(t) ? '1' : '0';
  return s;
}

// The splits of a partition list as 0/1 strings with their frequencies.
std::set<std::pair<std::string, double>> PartitionSplits(const TPartitionList& p) {
  std::set<std::pair<std::string, double>> out;
  for (int i = 0; i < p.NoOfPartitions(); ++i) out.insert({Bits(p.Partition(i)), p.Partition(i).Freq});
  return out;
}

TEST(TPartition, BitsStayNormalisedAndSpareBitsClear) {
  // 33 bits fill no whole number of bytes or words, so spare bits left set by the inversion would
  // show in the count, which must be 33 - 2 = 31.
  TPartition p(33);
  p.SetBit(0, true);
  p.SetBit(32, true);
  p.Invert();
  EXPECT_EQ(p.CountBits(), 31);
  p.NormalizeBy(32);  // bit 32 is clear: unchanged
  EXPECT_FALSE(p.IsBitSet(0));
  // Bit 1 is set after the inversion, so this call inverts once more and leaves bits 0 and 32. q
  // sets the same two in the other order and must compare equal.
  p.NormalizeBy(1);
  EXPECT_EQ(p.CountBits(), 2);
  TPartition q(33);
  q.SetBit(32, true);
  q.SetBit(0, true);
  EXPECT_TRUE(p.Equals(q));
  // Growing keeps the bits already set, and the added ones start clear.
  p.SetNoOfBits(70);
  EXPECT_TRUE(p.IsBitSet(32));
  EXPECT_FALSE(p.IsBitSet(69));
}

TEST(TPartitionList, SameTreeTwiceWeightedAndDistinct) {
  const std::string text = "((A,B),(C,(D,E)));((A,B),(C,(D,E)));";
  struct TCase {
    bool Distinct;
    double TopologyFreq;
    double SplitFreq;
    bool SecondResult;
  };
  // With Distinct the second copy adds nothing, so the counts stay 1; without it the weight is
  // added to the topology and to both splits, giving 2. The second result is false either way,
  // since the topology is already held.
  for (const TCase& c : {TCase{false, 2, 2, false}, TCase{true, 1, 1, false}}) {
    auto list = Trees(text);
    TPartitionList p(5, 10);
    EXPECT_TRUE(p.AddTree(*list->Items(0), c.Distinct));
    EXPECT_EQ(p.AddTree(*list->Items(1), c.Distinct), c.SecondResult);
    ASSERT_EQ(p.NoOfTrees(), 1);
    // Five taxa give 5 - 3 = 2 splits, here {A,B} and {D,E}; the branches to single taxa are not
    // among them.
    ASSERT_EQ(p.NoOfPartitions(), 2);
    EXPECT_DOUBLE_EQ(p.Freq(0), c.TopologyFreq);
    EXPECT_DOUBLE_EQ(p.Partition(0).Freq, c.SplitFreq);
    EXPECT_DOUBLE_EQ(p.Partition(1).Freq, c.SplitFreq);
    EXPECT_DOUBLE_EQ(p.TotalFrequency(), c.SplitFreq);
  }
}

TEST(TPartitionList, RotationsAndRootSideGiveTheSameSplits) {
  // One unrooted tree written four ways: as it is, with sides swapped, rooted on A's branch, and
  // rooted on the branch above {D,E}. In the third text {C,D,E} stands for {A,B}.
  auto list = Trees("((A,B),(C,(D,E)));(((E,D),C),(B,A));(A,(B,(C,(D,E))));((D,E),(C,(A,B)));");
  TPartitionList p(5, 10);
  p.AddTreeList(*list, false);
  EXPECT_EQ(p.NoOfTrees(), 1);
  EXPECT_EQ(PartitionSplits(p), (std::set<std::pair<std::string, double>>{{"11000", 4}, {"11100", 4}}));
}

TEST(TPartitionList, MaxNoOfTreesStillCountsSplits) {
  auto list = Trees("((A,B),(C,(D,E)));((A,C),(B,(D,E)));");
  // There is room for one topology. The second tree is turned away as a topology, yet its splits
  // {A,C} and {D,E} are counted, so 11100 reaches 2.
  TPartitionList p(5, 1);
  EXPECT_TRUE(p.AddTree(*list->Items(0), false));
  EXPECT_FALSE(p.AddTree(*list->Items(1), false));
  EXPECT_EQ(p.NoOfTrees(), 1);
  EXPECT_EQ(PartitionSplits(p), (std::set<std::pair<std::string, double>>{{"11000", 1}, {"11100", 2}, {"10100", 1}}));
  // A limit of 0 is not taken over while one topology is held.
  p.SetMaxNoOfTrees(0);
  EXPECT_EQ(p.MaxNoOfTrees(), 1);
}

TEST(TPartitionList, BranchLengthsAreWeightedMeans) {
  auto list = Trees("((A:1,B:2):0.5,(C:3,(D:4,E:5):0.25):0.5);((A:3,B:4):1.5,(C:5,(D:6,E:7):0.75):0.5);");
  TPartitionList p(5, 10);
  p.AddTree(*list->Items(0), false);
  ASSERT_TRUE(p.HasBranchLengths());
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(p.TerminalBLens()[static_cast<std::size_t>(t)], t + 1, 1e-12);
  // Taxon t has length t + 1 in the first tree and t + 3 in the second, so with equal weights the
  // mean is t + 2.
  p.AddTree(*list->Items(1), false);
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(p.TerminalBLens()[static_cast<std::size_t>(t)], t + 2, 1e-12);
  for (int i = 0; i < p.NoOfPartitions(); ++i) {
    const std::string bits = Bits(p.Partition(i));
    // {A,B} is the root's first side, so its split takes that branch (0.5, 1.5); {D,E}, kept
    // as {A,B,C} since taxon E is always on the 0 side, has 0.25 and 0.75.
    EXPECT_NEAR(p.Partition(i).BLen, bits == "11000" ? 1.0 : 0.5, 1e-12) << bits;
  }
}

TEST(TPartitionList, GetTreeRebuildsTheTopologyWithItsValues) {
  auto list = Trees("((A:1.5,B:1):2,((C:1,D:1):3,(E:1,F:1):4):2);((A:1.5,C:1):1,((B:1,D:1):1,(E:1,F:1):1):1);"
                    "((A:1.5,B:1):2,((C:1,D:1):3,(E:1,F:1):4):2);");
  TPartitionList p(6, 10);
  p.AddTreeList(*list, false);
  ASSERT_EQ(p.NoOfTrees(), 2);
  // The valid indices are 0 and 1 here; one past the end and a negative one give null.
  EXPECT_EQ(p.GetTree(2), nullptr);
  EXPECT_EQ(p.GetTree(-1), nullptr);
  std::unique_ptr<TTreeData> tree = p.GetTree(0);
  ASSERT_TRUE(tree);
  EXPECT_DOUBLE_EQ(tree->Freq, 2);
  TPartitionList again(6, 10);
  // The rebuilt tree carries the frequency of its topology, 2. It is set back to 1 so that it
  // enters the second list as a single tree.
  tree->Freq = 1;
  again.AddTree(*tree, false);
  ASSERT_EQ(again.NoOfPartitions(), 3);
  std::set<std::string> expected, got;
  // SplitIndices point into the partitions of p, which also holds the splits of the other
  // topology; comparing with all of p would fail.
  for (int s : p.Topology(0).SplitIndices) expected.insert(Bits(p.Partition(s)));
  for (int i = 0; i < again.NoOfPartitions(); ++i) got.insert(Bits(again.Partition(i)));
  EXPECT_EQ(got, expected);
  // Support and mean length of each split sit on the branch of its node.
  std::vector<double> stats(5, -1);
  // The entry of a node without a split of its own stays at -1, and the test below passes over it.
  p.CompareTree(tree->NodeArray(), stats);
  for (int k = 0; k < 5; ++k)
    if (stats[static_cast<std::size_t>(k)] > 0) {
      EXPECT_DOUBLE_EQ(tree->Stats(6 + k), stats[static_cast<std::size_t>(k)]);
    }
  // Runs over all five internal nodes, the root included, so a split whose branch is divided by
  // the root must not have its length counted twice.
  double sumInternal = 0;
  for (int k = 0; k < 5; ++k) sumInternal += tree->BLen(6 + k);
  // {A,B} 2 and {C,D} 3 in both trees of the topology; {E,F} also in the other tree: (4+4+1)/3.
  EXPECT_NEAR(sumInternal, 2 + 3 + 3, 1e-12);
}

TEST(TPartitionList, CompareTreeReportsFrequenciesPerNode) {
  auto list = Trees("((A,B),(C,(D,E)));((A,B),(C,(D,E)));((A,C),(B,(D,E)));");
  TPartitionList p(5, 10);
  p.AddTreeList(*list, false);
  auto probe = Trees("((A,(B,C)),(D,E));((E,D),(C,(B,A)));");
  // One entry per internal node, 5 - 1 = 4, filled with a value no frequency can have, to show
  // which entries CompareTree leaves alone.
  std::vector<double> stats(4, -7);
  EXPECT_EQ(p.CompareTree(probe->Items(0)->NodeArray(), stats), -1);
  std::multiset<double> values(stats.begin(), stats.end());
  // Erasing by iterator takes out a single -7, so a second untouched node would still show in the
  // comparison.
  values.erase(values.find(-7));  // the root keeps its entry
  EXPECT_EQ(values, (std::multiset<double>{3, 3, 0})) << "both root sides carry {D,E}, {B,C} is new";
  // The result is the index of the matching topology, 0 here, or -1 as above when the list does
  // not hold it. The statistics may be left out.
  EXPECT_EQ(p.CompareTree(probe->Items(1)->NodeArray()), 0);
}

TEST(TPartitionList, ConsensusTakesCompatibleSplitsByFrequency) {
  // {A,B} 3, {D,E} 2, {C,D} 1 (conflicts with {D,E}): the greedy consensus keeps {A,B} and {D,E}
  // (held as {A,B,C}, taxon E being on the 0 side).
  auto list = Trees("((A,B),(C,(D,E)));((A,B),(C,(D,E)));((A,B),(E,(C,D)));");
  TPartitionList p(5, 10);
  p.AddTreeList(*list, false);
  TTreeData tree(5, false, false, true);
  p.BuildConsensusTree(tree);
  TPartitionList check(5, 10);
  tree.Freq = 1;
  check.AddTree(tree, false);
  std::set<std::string> got;
  for (int i = 0; i < check.NoOfPartitions(); ++i) got.insert(Bits(check.Partition(i)));
  EXPECT_EQ(got, (std::set<std::string>{"11000", "11100"}));
  std::multiset<double> supports;
  // The supports are read at 0 to 3, not at 5 + k as for a tree from GetTree. Two splits among
  // four internal nodes leave two entries at 0.
  for (int k = 0; k < 4; ++k) supports.insert(tree.Stats(k));
  EXPECT_EQ(supports, (std::multiset<double>{3, 2, 0, 0}));
}

// Random trees of N taxa whose splits conflict often: each tree joins the taxa in a random order.
std::unique_ptr<TTreeList> RandomTrees(int n, int count, std::mt19937_64& rng) {
  auto list = std::make_unique<TTreeList>();
  for (int i = 0; i < n; ++i) list->OTUNames.push_back("t" + std::to_string(i));
  for (int t = 0; t < count; ++t) {
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    std::vector<int> active(static_cast<std::size_t>(n));
    std::iota(active.begin(), active.end(), 0);
    // Each join replaces two neighbours by the new node n + k, so active holds n - k nodes at step
    // k. The last step still has two, which keeps size - 2 from going below zero.
    for (int k = 0; k < n - 1; ++k) {
      // Mostly near neighbours, so splits recur across trees and still conflict.
      std::uniform_int_distribution<std::size_t> pick(0, active.size() - 2);
      const std::size_t a = pick(rng);
      tree->NodeArray()[static_cast<std::size_t>(k)] = {active[a], active[a + 1]};
      active[a] = n + k;
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(a + 1));
    }
    tree->Freq = 1;
    list->Add(tree);
  }
  return list;
}

// The consensus built against the partial tree keeps exactly the splits that the pairwise
// greedy rule keeps: in order of frequency, each split compatible with all kept before it.
TEST(TPartitionList, GreedyConsensusKeepsWhatThePairwiseRuleKeeps) {
  // A fixed seed repeats the run, but the distribution may draw other numbers under another
  // standard library, so the checks depend on no particular tree.
  std::mt19937_64 rng(77);
  for (const int n : {6, 13, 40, 97}) {
    auto list = RandomTrees(n, 60, rng);
    TPartitionList p(n, 100);
    p.AddTreeList(*list, false);
    std::vector<int> order(static_cast<std::size_t>(p.NoOfPartitions()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so splits of equal frequency keep the order in which p holds them. Another order
    // among ties could keep other splits.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p.Partition(a).Freq > p.Partition(b).Freq; });
    // Two splits conflict when both share a taxon and each has one the other lacks: 11000 and
    // 10100 do, 11000 and 11100 do not. The fourth case, a taxon in neither, needs no test because
    // the last taxon is 0 in both.
    const auto compatible = [&](const std::string& a, const std::string& b) {
      bool meet = false, aOut = false, bOut = false;
      for (int t = 0; t < n; ++t) {
        meet = meet || (a[t] == '1' && b[t] == '1');
        aOut = aOut || (a[t] == '1' && b[t] == '0');
        bOut = bOut || (a[t] == '0' && b[t] == '1');
      }
      return !(meet && aOut && bOut);
    };
    std::vector<std::string> kept;
    for (int i : order) {
      // A binary unrooted tree of n taxa has n - 3 inner branches, so no further split can fit.
      if (static_cast<int>(kept.size()) >= n - 3 || p.Partition(i).Freq <= 0) break;
      const std::string split = Bits(p.Partition(i));
      if (std::all_of(kept.begin(), kept.end(), [&](const std::string& k) { return compatible(split, k); }))
        kept.push_back(split);
    }
    TTreeData tree(n, false, false, true);
    p.BuildConsensusTree(tree);
    TPartitionList check(n, 10);
    tree.Freq = 1;
    check.AddTree(tree, false);
    std::set<std::string> got;
    for (int i = 0; i < check.NoOfPartitions(); ++i) got.insert(Bits(check.Partition(i)));
    std::set<std::string> want;
    for (const std::string& k : kept)
      if (std::count(k.begin(), k.end(), '1') > 1) want.insert(k);
    std::vector<std::string> onlyGot, onlyWant;
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(onlyGot));
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(onlyWant));
    // Where fewer than N - 3 splits are kept, the tree resolves the rest with made-up branches of
    // support 0.
    int supported = 0;
    for (int k = 0; k < n - 1; ++k) supported += tree.Stats(k) > 0 ? 1 : 0;
    EXPECT_TRUE(onlyWant.empty()) << n << " taxa: " << onlyWant.size() << " splits of the greedy rule missing, first "
                                  << (onlyWant.empty() ? "" : onlyWant[0]);
    EXPECT_EQ(supported, static_cast<int>(want.size())) << n << " taxa";
    // The rebuilt tree is fully resolved: kept splits and made-up ones together fill the n - 3
    // places.
    EXPECT_EQ(onlyGot.size() + want.size(), static_cast<std::size_t>(n - 3)) << n << " taxa";
  }
}

TEST(TPartitionList, MergingAddsFrequenciesAndTopologies) {
  auto list = Trees("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);((A:1,C:1):3,(B:1,(D:1,E:1):3):1);");
  TPartitionList a(5, 10), b(5, 10);
  a.AddTree(*list->Items(0), false);
  b.AddTree(*list->Items(0), false);
  b.AddTree(*list->Items(1), false);
  // Topology 0 is in both lists, 1 + 1 = 2; the second comes from b alone. {D,E} is in all three
  // trees added, hence 3.
  a.AddPartitionList(b);
  EXPECT_EQ(a.NoOfTrees(), 2);
  EXPECT_DOUBLE_EQ(a.Freq(0), 2);
  EXPECT_EQ(PartitionSplits(a), (std::set<std::pair<std::string, double>>{{"11000", 2}, {"11100", 3}, {"10100", 1}}));
  TPartitionList copy(5, 10);
  copy.Assign(a);
  EXPECT_EQ(PartitionSplits(copy), PartitionSplits(a));
  // The copy must hold the topologies too, in the same order, for the second tree to be found at
  // index 1.
  EXPECT_EQ(copy.CompareTree(list->Items(1)->NodeArray()), 1);
}

TEST(TPartitionList, PartitionTextListsSplitsAboveTheCutOff) {
  std::string text;
  for (int i = 0; i < 95; ++i) text += "((A,B),(C,(D,E)));";
  for (int i = 0; i < 5; ++i) text += "((A,C),(B,(D,E)));";
  auto list = Trees(text);
  TPartitionList p(5, 100);
  p.AddTreeList(*list, false);
  // The first argument is the divisor: 95 of 100 gives 95%. {A,C}, with 5%, falls below the
  // cut-off of 0.5 and gets no line.
  p.BuildBootstrapPartitionsText(100, 0.5);
  const std::vector<std::string>& lines = p.PartitionsText();
  ASSERT_EQ(lines.size(), 17U);
  EXPECT_EQ(lines[0], "; Bootstrap partitions and frequencies are shown below.");
  EXPECT_EQ(lines[11], "No_of_Taxa=5");
  EXPECT_EQ(lines[12], "No_of_bootstrap_reps=100");
  EXPECT_EQ(lines[13], "Frequency_cutoff=50%");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[15], "11000\t95%");
  EXPECT_EQ(lines[16], "11100\t100%");
  p.BuildBootstrapPartitionsText(0, 0.5);
  EXPECT_EQ(p.PartitionsText().size(), 15U) << "no replicates, no lines, no division by zero";
}

TEST(TPartitionList, TreesOfTooFewTaxaAreIgnored) {
  // Three taxa leave 3 - 3 = 0 splits to count, so the tree is refused and its weight does not
  // enter the total.
  auto list = Trees("(A,(B,C));");
  TPartitionList p(3, 10);
  EXPECT_FALSE(p.AddTree(*list->Items(0), false));
  EXPECT_DOUBLE_EQ(p.TotalFrequency(), 0);
  TPartitionList other(5, 10);
  EXPECT_FALSE(other.AddTree(*list->Items(0), false)) << "another number of taxa";
}

}  // namespace
}  // namespace orva
