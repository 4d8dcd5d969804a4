#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/EOrvaError.h"
#include "core/MResidueCodes.h"
#include "engines/parsimony/MMPTree.h"
#include "engines/parsimony/MParsimSites.h"
#include "tests/engines/parsimony/ParsimTestData.h"

namespace orva {
namespace {

std::vector<std::uint32_t> NucCodes(const std::string& column) {
  std::vector<std::uint32_t> c;
  for (char ch : column) c.push_back(NucleotideCharToBits(ch));
  return c;
}

TEST(ParsimSitesTest, ClassifiesSitesAsFitchScoresThem) {
  struct TCase {
    std::string Column;
    TParsimSiteKind Kind;
    int Steps;
    std::vector<int> Singletons;
  };
  const std::vector<TCase> cases = {
      {"AAAA", pskNone, 0, {}},
      {"AAAC", pskUninformative, 1, {3}},
      {"AACG", pskUninformative, 2, {2, 3}},  // C and G each in one taxon
      {"ACGT", pskUninformative, 3, {0, 3, 1, 2}},  // in state order A, T, C, G
      {"AACC", pskInformative, 0, {}},
      {"AAGGT", pskInformative, 0, {4}},
      {"AARR", pskNone, 0, {}},        // every code shares A
      {"YYRR", pskInformative, 0, {}},  // no shared state: Fitch decides per tree
      {"AANN?-", pskNone, 0, {}},       // missing codes do not count
      {"NNNN", pskNone, 0, {}},
      {"AC-N", pskUninformative, 1, {0, 1}},
  };
  for (const TCase& c : cases) {
    int steps = -1;
    std::vector<int> singletons;
    EXPECT_EQ(ClassifyParsimSite(NucCodes(c.Column), 8, steps, &singletons), c.Kind) << c.Column;
    EXPECT_EQ(steps, c.Steps) << c.Column;
    EXPECT_EQ(singletons, c.Singletons) << c.Column;
  }
  int steps = 0;
  const std::vector<std::uint32_t> amino = {AminoAcidCharToBits('A'), AminoAcidCharToBits('A'), AminoAcidCharToBits('W'),
                                            AminoAcidCharToBits('W'), AminoAcidCharToBits('X')};
  EXPECT_EQ(ClassifyParsimSite(amino, 32, steps), pskInformative);
}

// The packed kernel against the per-site reference on random sets of both widths, with weights.
TEST(ParsimSitesTest, PackedKernelEqualsPerSiteForm) {
  std::mt19937 rng(7);
  for (int width : {8, 32}) {
    const std::uint32_t all = ParsimAllStates(width);
    for (int sites : {1, 63, 64, 65, 300}) {
      std::vector<std::vector<std::uint32_t>> codes(2, std::vector<std::uint32_t>(static_cast<std::size_t>(sites)));
      std::vector<int> weights(static_cast<std::size_t>(sites));
      for (int s = 0; s < sites; ++s) {
        for (auto& c : codes) {
          std::uint32_t v = rng() & all;
          if (rng() % 3) v = 1u << (rng() % (width == 8 ? 4 : 20));
          c[static_cast<std::size_t>(s)] = v ? v : 1;
        }
        weights[static_cast<std::size_t>(s)] = static_cast<int>(rng() % 4);
      }
      for (bool weighted : {false, true}) {
        TParsimPacked packed;
        packed.Build(codes, width, weighted ? std::span<const int>(weights) : std::span<const int>());
        std::vector<std::uint32_t> dest(static_cast<std::size_t>(sites));
        const int expected = FitchCountSites(dest, codes[0], codes[1], weighted ? std::span<const int>(weights) : std::span<const int>());
        std::vector<std::uint64_t> d(static_cast<std::size_t>(packed.SetSize()));
        EXPECT_EQ(packed.Fitch(d.data(), packed.Leaf(0), packed.Leaf(1)), expected);
        EXPECT_EQ(packed.Cost(packed.Leaf(0), packed.Leaf(1), 1 << 30), expected);
        // The sets themselves: the sites of weight above 0 appear in weight order.
        std::vector<std::uint32_t> got;
        for (int k = 0; k < packed.PackedSiteCount(); ++k) got.push_back(packed.SiteCode(d.data(), k) & all);
        std::vector<std::uint32_t> want;
        for (int w = 1; w <= (weighted ? 3 : 1); ++w) {
          for (int s = 0; s < sites; ++s)
            if (!weighted || weights[static_cast<std::size_t>(s)] == w) want.push_back(dest[static_cast<std::size_t>(s)]);
          while (want.size() % 64) want.push_back(all);
        }
        EXPECT_EQ(got, want) << width << " " << sites << " " << weighted;
      }
    }
  }
}

// Fitch over every site of the data on a rooted tree, by the per-site form.
int NaiveFitch(const std::vector<std::vector<std::uint32_t>>& codes, const TTreeData& tree, int width) {
  const int n = tree.NoOfOTUs();
  const std::uint32_t all = ParsimAllStates(width);
  const std::size_t m = codes[0].size();
  std::vector<std::vector<std::uint32_t>> sets(static_cast<std::size_t>(2 * n - 1));
  for (int t = 0; t < n; ++t) {
    sets[static_cast<std::size_t>(t)] = codes[static_cast<std::size_t>(t)];
    for (auto& c : sets[static_cast<std::size_t>(t)]) c = (c & all) ? (c & all) : all;
  }
  int length = 0;
  // Children have lower internal indexes than parents in the trees made here.
  for (int i = 0; i < n - 1; ++i) {
    const TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(i)];
    auto& d = sets[static_cast<std::size_t>(n + i)];
    d.resize(m);
    length += FitchCountSites(d, sets[static_cast<std::size_t>(nd.des1)], sets[static_cast<std::size_t>(nd.des2)], {});
  }
  return length;
}

using testdata::RandomTree;

std::vector<std::vector<std::uint32_t>> RandomNuc(int n, int m, std::mt19937& rng, bool ambiguous) {
  const std::string letters = ambiguous ? "AAAACCCGGGTTTRYN-" : "ACGT";
  std::vector<std::vector<std::uint32_t>> codes(static_cast<std::size_t>(n));
  for (auto& c : codes)
    for (int s = 0; s < m; ++s) c.push_back(NucleotideCharToBits(letters[rng() % letters.size()]));
  return codes;
}

// Informative-site Fitch plus the uninformative steps is Fitch over all sites, ambiguity and all.
TEST(MPTreeTest, LengthEqualsFitchOverAllSites) {
  std::mt19937 rng(3);
  for (int rep = 0; rep < 20; ++rep) {
    const int n = 4 + rep % 9;
    auto codes = RandomNuc(n, 150, rng, rep % 2 == 0);
    TMPTree mp(codes, 150, 8);
    for (int k = 0; k < 5; ++k) {
      TTreeData tree = RandomTree(n, rng);
      EXPECT_EQ(mp.TreeLength(tree), NaiveFitch(codes, tree, 8)) << rep;
    }
  }
}

TEST(MPTreeTest, WeightsScaleInformativeSitesOnly) {
  std::mt19937 rng(5);
  auto codes = RandomNuc(8, 60, rng, false);
  TMPTree mp(codes, 60, 8);
  TTreeData tree = RandomTree(8, rng);
  const int plain = mp.TreeLength(tree);
  std::vector<int> zero(60, 0), two(60, 2);
  mp.SetSiteWeights(zero);
  EXPECT_EQ(mp.TreeLength(tree), mp.UninformativeSteps());
  EXPECT_EQ(mp.GetTotalWeight(), 0);
  mp.SetSiteWeights(two);
  EXPECT_EQ(mp.TreeLength(tree), 2 * (plain - mp.UninformativeSteps()) + mp.UninformativeSteps());
}

TEST(MPTreeTest, SettersIgnoreValuesBelowOneAndInitialTreesAreCapped) {
  std::mt19937 rng(1);
  auto codes = RandomNuc(4, 40, rng, false);
  TMPTree mp(codes, 40, 8);
  mp.SetMaxNoOfTrees(5);
  for (int v : {0, -1}) {
    mp.SetMaxNoOfTrees(v);
    mp.SetMaxNoOfInitTrees(v);
  }
  EXPECT_EQ(mp.MaxNoOfTrees(), 5);
  EXPECT_EQ(mp.MaxNoOfInitTrees(), 1);
  mp.SetMaxNoOfInitTrees(10);
  mp.MakeInitialTrees();
  EXPECT_EQ(mp.MaxNoOfInitTrees(), 6);
  EXPECT_LE(mp.InitialTrees().Count(), 3);  // four taxa have three topologies
  EXPECT_GE(mp.InitialTrees().Count(), 1);
}

TEST(MPTreeTest, RepeatedStartingTopologyIsDropped) {
  // Identical sequences in pairs: every addition order gives one of few topologies.
  std::vector<std::string> seqs = {"AAAAAAAA", "AAAAAAAA", "CCCCAAAA", "CCCCAAAA", "CCCCGGGG", "CCCCGGGG"};
  auto mp = TMPTree::CreateFromSeqStrings(seqs, 8);
  mp->SetMaxNoOfInitTrees(8);
  mp->MakeInitialTrees();
  TPartitionList seen(6, 100);
  for (int i = 0; i < mp->InitialTrees().Count(); ++i) EXPECT_TRUE(seen.AddTree(*mp->InitialTrees().Items(i), true)) << i;
}

TEST(MPTreeTest, UnequalSequenceStringsAreRefusedByName) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  try {
    TMPTree::CreateFromSeqStrings({"ACGT", "ACGT", "ACG", "ACGT"}, 8, &names);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("\"c\""), std::string::npos) << e.what();
  }
}

// The caterpillar (((((0,1),2),3),4),5) as the engine holds it, and the sibling targets by level.
TEST(MPTreeTest, SearchLevelsLimitTheTargets) {
  std::mt19937 rng(2);
  auto codes = RandomNuc(8, 30, rng, false);
  TMPTree mp(codes, 30, 8);
  // Root 14: (0, 13); 13: (12, 7); 12: (11, 6); 11: (10, 5); 10: (9, 4); 9: (8, 3); 8: (1, 2).
  TTreeData tree(8, false, false, false);
  const std::vector<TInternalNode> nodes = {{1, 2}, {8, 3}, {9, 4}, {10, 5}, {11, 6}, {12, 7}, {0, 13}};
  std::copy(nodes.begin(), nodes.end(), tree.NodeArray().begin());
  mp.LoadTree(tree);
  ASSERT_EQ(mp.Node(14).Des1->Index, 0);
  // P = 9 (q = 10, s = 4, g = 11, g's other child 5).
  mp.SearchLevel = 1;
  EXPECT_EQ(mp.SPRTargets(9), (std::vector<int>{8, 3}));
  mp.SearchLevel = 2;
  EXPECT_EQ(mp.SPRTargets(9), (std::vector<int>{8, 3, 1, 2}));  // 5 is a taxon: nothing below it
  // P = 10 (q = 11, s = 5, g = 12, other child 6): level 3 adds the pair above 13 and 7.
  mp.SearchLevel = 3;
  EXPECT_EQ(mp.SPRTargets(10), (std::vector<int>{9, 4, 8, 3, 1, 2, 13, 7}));
}

// A search on few taxa reaches the shortest of all trees.
TEST(MPTreeTest, SearchFindsTheOptimumOfSmallData) {
  std::mt19937 rng(11);
  for (int rep = 0; rep < 6; ++rep) {
    const int n = 7;
    auto codes = RandomNuc(n, 40, rng, rep % 2 == 1);
    TMPTree mp(codes, 40, 8);
    mp.SetMaxNoOfInitTrees(10);
    mp.SetMaxNoOfTrees(100);
    mp.IsTBR = rep % 3 == 0;
    ASSERT_TRUE(mp.Search());
    // Exhaustive: every rooted tree over 7 taxa by random sampling would miss some; use all
    // unrooted trees by stepwise insertion.
    int best = 1 << 30;
    std::vector<std::vector<int>> parents;
    std::function<void(std::vector<std::pair<int, int>>&, int)> grow = [&](std::vector<std::pair<int, int>>& edges, int next) {
      if (next == n) {
        // Edges to a rooted TTreeData: root on the edge above taxon 0.
        std::vector<std::vector<int>> adj(static_cast<std::size_t>(2 * n));
        for (auto [a, b] : edges) {
          adj[static_cast<std::size_t>(a)].push_back(b);
          adj[static_cast<std::size_t>(b)].push_back(a);
        }
        TTreeData t(n, false, false, false);
        int nextInternal = 0;
        std::function<int(int, int)> build = [&](int x, int from) -> int {
          if (x < n && x != 0) return x;
          std::vector<int> kids;
          for (int y : adj[static_cast<std::size_t>(x)])
            if (y != from) kids.push_back(build(y, x));
          const int id = nextInternal++;
          t.NodeArray()[static_cast<std::size_t>(id)] = {kids[0], kids[1]};
          return n + id;
        };
        const int nb = adj[0][0];
        std::vector<int> kids;
        for (int y : adj[static_cast<std::size_t>(nb)])
          if (y != 0) kids.push_back(build(y, nb));
        const int a = nextInternal++;
        t.NodeArray()[static_cast<std::size_t>(a)] = {kids[0], kids[1]};
        t.NodeArray()[static_cast<std::size_t>(nextInternal++)] = {0, n + a};
        best = std::min(best, NaiveFitch(codes, t, 8));
        return;
      }
      const std::size_t count = edges.size();
      for (std::size_t e = 0; e < count; ++e) {
        auto [a, b] = edges[e];
        const int v = n + next;  // a new internal node
        edges[e] = {a, v};
        edges.push_back({v, b});
        edges.push_back({v, next});
        grow(edges, next + 1);
        edges.pop_back();
        edges.pop_back();
        edges[e] = {a, b};
      }
    };
    std::vector<std::pair<int, int>> edges = {{0, n}, {1, n}, {2, n}};
    grow(edges, 3);
    EXPECT_EQ(mp.GetMinTreeLength(), best) << rep;
    TTreeList list;
    mp.GetTreeList(list);
    ASSERT_GE(list.Count(), 1);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(NaiveFitch(codes, *list.Items(i), 8), best);
  }
}

// The ratchet: after one start it finds trees at least as short as the start's, shorter on
// random data of 30 taxa where SPR level 1 from one start stops early; it ends after its stop
// rounds in a row without a shorter tree; every kept tree has the length reported, scored under
// the true weights (the reweighted ones are gone); one seed gives one result; the weights of a
// replicate stay.
TEST(MPTreeTest, RatchetShortensAndKeepsTheTrueWeights) {
  std::mt19937 rng(5);
  const int n = 30, m = 120;
  const auto codes = RandomNuc(n, m, rng, false);
  auto search = [&](bool ratchet, int seed) {
    auto mp = std::make_unique<TMPTree>(codes, m, 8);
    mp->SetMaxNoOfInitTrees(1);
    mp->SetMaxNoOfTrees(5);
    mp->SearchLevel = 1;
    mp->IsRatchet = ratchet;
    mp->Random.InitRandomSeed(seed);
    EXPECT_TRUE(mp->Search());
    return mp;
  };
  const auto plain = search(false, 1), one = search(true, 1), again = search(true, 1);
  EXPECT_EQ(plain->RatchetRoundsRun, 0);
  EXPECT_LT(one->GetMinTreeLength(), plain->GetMinTreeLength());
  EXPECT_GE(one->RatchetRoundsRun, TMPTree::RatchetStopRoundsFor(n));
  EXPECT_FALSE(one->HasSiteWeights());
  TTreeList list;
  one->GetTreeList(list);
  ASSERT_GE(list.Count(), 1);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(NaiveFitch(codes, *list.Items(i), 8), one->GetMinTreeLength());
  EXPECT_EQ(again->GetMinTreeLength(), one->GetMinTreeLength());
  EXPECT_EQ(again->RatchetRoundsRun, one->RatchetRoundsRun);
  // Weights set before the search are those it ends with.
  TMPTree weighted(codes, m, 8);
  std::vector<int> w(static_cast<std::size_t>(weighted.NoOfInfoSites()), 2);
  weighted.SetInfoSiteWeights(w);
  weighted.IsRatchet = true;
  ASSERT_TRUE(weighted.Search());
  EXPECT_EQ(weighted.GetTotalWeight(), 2 * weighted.NoOfInfoSites());
}

TEST(MPTreeTest, StopDuringTheSweepsAnswersFalse) {
  std::mt19937 rng(4);
  auto codes = RandomNuc(12, 80, rng, false);
  TMPTree mp(codes, 80, 8);
  int calls = 0;
  mp.OnProgress = [&](int progress, const std::string&) { return ++calls, progress >= 10; };
  EXPECT_FALSE(mp.Search());
  EXPECT_GE(mp.PartitionList().NoOfTrees(), 1);  // the starting tree was recorded
}

TEST(MPTreeTest, BranchLengthsCountChangesOnTheReconstruction) {
  // Site 1 A,A,C,C on ((0,1),(2,3)): one change on the inner branch; site 2 a singleton of taxon 3.
  auto mp = TMPTree::CreateFromSeqStrings({"AA", "AA", "CA", "CG"}, 8);
  TTreeData tree(4, true, false, false);
  const std::vector<TInternalNode> nodes = {{0, 1}, {2, 3}, {4, 5}};
  std::copy(nodes.begin(), nodes.end(), tree.NodeArray().begin());
  mp->ComputeBranchLengths(tree);
  EXPECT_EQ(tree.Value, 1);
  double sum = 0;
  for (double b : tree.BLenArray()) sum += b * 2;
  EXPECT_DOUBLE_EQ(sum, 2.0);  // one change on the inner branch, one singleton
  EXPECT_DOUBLE_EQ(tree.BLen(3), 0.5);
}

TEST(MPTreeTest, ASingletonAtASearchedSiteIsCountedOnce) {
  // A,A,C,C,G on ((0,1),(2,(3,4))): the A/C change and taxon 4's G, two in all; the G is both a
  // singleton and a final set disjoint from its parent's {C}.
  auto mp = TMPTree::CreateFromSeqStrings({"A", "A", "C", "C", "G"}, 8);
  TTreeData tree(5, true, false, false);
  const std::vector<TInternalNode> nodes = {{3, 4}, {2, 5}, {0, 1}, {7, 6}};
  std::copy(nodes.begin(), nodes.end(), tree.NodeArray().begin());
  mp->ComputeBranchLengths(tree);
  double sum = 0;
  for (double b : tree.BLenArray()) sum += b;
  EXPECT_DOUBLE_EQ(sum, 2.0);
  EXPECT_DOUBLE_EQ(tree.BLen(4), 1.0);
}

}  // namespace
}  // namespace orva
