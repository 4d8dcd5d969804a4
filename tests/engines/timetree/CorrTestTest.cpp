#include "engines/timetree/MCorrTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <random>

#include "engines/timetree/MReltimeComputer.h"
#include "tests/engines/timetree/TimetreeTestTrees.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::Newick;

std::vector<double> FirstRanks(const std::vector<double>& values) {
  TCorrTestDataList list;
  for (const double v : values) list.Add(v, 1.0);
  list.ComputeRanks();
  std::vector<double> ranks;
  for (int i = 0; i < list.Count(); ++i) ranks.push_back(list.Items(i).FirstRank);
  return ranks;
}

// The tie scan word for word: it restarts one item further on after every run.
std::vector<double> LiteralRanks(const std::vector<double>& values) {
  const int n = static_cast<int>(values.size());
  std::vector<int> order(values.size());
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<double> r(values.size());
  for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = i + 1;
  const auto average = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += r[i];
    for (int i = from; i < to; ++i) r[i] = sum / (to - from);
  };
  int start = 0, next = 1;
  while (n >= 2 && start < n - 1) {
    if (next > n - 1) {
      if (next - start > 1) average(start, next);
      break;
    }
    if (std::fabs(values[order[next]] - values[order[start]]) <= 1e-7) {
      ++next;
    } else {
      if (next - start > 1) average(start, next);
      ++start;
      next = start + 1;
    }
  }
  std::vector<double> ranks(values.size());
  for (int i = 0; i < n; ++i) ranks[order[i]] = r[i];
  return ranks;
}

TEST(TCorrTestDataList, RanksAverageTies) {
  struct TCase {
    std::vector<double> Values, Ranks;
  };
  const TCase cases[] = {
      {{1, 1, 2}, {1.5, 1.5, 3}},
      {{2, 2, 2}, {2, 2, 2}},
      {{3, 1, 2}, {3, 1, 2}},
      {{5}, {1}},
      // Values within 1e-7 of their neighbour but not of each other: the run is averaged again
      // from its second item.
      {{1, 1 + 0.6e-7, 1 + 1.2e-7}, {1.5, 2.25, 2.25}},
      {{4, 1, 4, 2, 4, 2}, {5, 1, 5, 2.5, 5, 2.5}},
  };
  for (const TCase& c : cases) {
    const std::vector<double> ranks = FirstRanks(c.Values);
    ASSERT_EQ(ranks.size(), c.Ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) EXPECT_DOUBLE_EQ(ranks[i], c.Ranks[i]) << "item " << i;
  }
}

TEST(TCorrTestDataList, RanksEqualTheLiteralScanOnCloseValues) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    // Values on a grid of 0.4e-7 so runs of close values chain in every way.
    std::uniform_int_distribution<int> step(0, 1 + trial % 6);
    std::vector<double> values(static_cast<std::size_t>(2 + trial % 40));
    double x = 1.0;
    for (double& v : values) v = x += step(rng) * 0.4e-7;
    std::shuffle(values.begin(), values.end(), rng);
    const std::vector<double> fast = FirstRanks(values), literal = LiteralRanks(values);
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_NEAR(fast[i], literal[i], 1e-12) << "trial " << trial << " item " << i;
  }
}

TEST(TCorrTestDataList, LargeListsRankAsTheLiteralScan) {
  // Above the size where the ranks are sorted by radix: negative and positive values, exact
  // duplicates and chains of close values.
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> grid(-3000, 3000);
  std::vector<double> values(6000);
  for (double& v : values) {
    const int g = grid(rng);
    v = g % 7 == 0 ? g * 1e-3 : g * 1e-3 + (g % 3) * 0.4e-7;
    if (g == 0) v = 5e-3;  // keep clear of the dropped zero
  }
  const std::vector<double> fast = FirstRanks(values), literal = LiteralRanks(values);
  ASSERT_EQ(fast.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(fast[i], literal[i], 1e-9) << "item " << i;
}

TEST(TCorrTestDataList, RanksOfValuesCloserThanTheSortKeys) {
  // Large lists (radix path) whose values agree in their leading 32 bits far more often than in
  // the tests above: runs of a few and of hundreds of values 2e-5 apart around +-1000 and more
  // (not tied, so only their last bits give their order), shuffled, with exact duplicates.
  std::mt19937_64 rng(23);
  for (const int run : {5, 40, 300}) {
    std::vector<double> values;
    for (int k = 0; values.size() < 4000; ++k) {
      const double centre = (k % 2 == 0 ? 1.0 : -1.0) * (1000 + 37 * k);
      for (int j = 0; j < run; ++j) values.push_back(centre + (j % (run / 2 + 1)) * 2e-5);
    }
    std::shuffle(values.begin(), values.end(), rng);
    const std::vector<double> fast = FirstRanks(values), literal = LiteralRanks(values);
    ASSERT_EQ(fast.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_NEAR(fast[i], literal[i], 1e-9) << "run " << run << " item " << i;
  }
}

TEST(TCorrTestDataList, SpearmanCorrelationAndDroppedPairs) {
  const auto rho = [](const std::vector<std::pair<double, double>>& pairs) {
    TCorrTestDataList list;
    for (const auto& [x, y] : pairs) list.Add(x, y);
    return std::pair{list.Correlation(), list.Count()};
  };
  EXPECT_DOUBLE_EQ(rho({{1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}}).first, -1.0);
  EXPECT_DOUBLE_EQ(rho({{1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 5}}).first, 0.8);
  // Ties: x ranks 1.5 1.5 3 4, y ranks 1 2 3 4 -> Sxy 4.5, Sxx 4.5, Syy 5.
  EXPECT_NEAR(rho({{1, 10}, {1, 20}, {2, 30}, {3, 40}}).first, 4.5 / std::sqrt(4.5 * 5), 1e-15);
  EXPECT_EQ(rho({{7, 1}, {7, 2}, {7, 3}}).first, 0.0);  // one column all tied
  EXPECT_EQ(rho({}).first, 0.0);
  const auto kept = rho({{0, 1}, {1e-11, 2}, {3, -1e-11}, {2e-11, 4}, {-5, 5}, {6, 6}});
  EXPECT_EQ(kept.second, 3);
}

TEST(TCorrelationTest, ClassesTextsAndSentences) {
  struct TCase {
    double Score;
    int Class;
    const char* Plain;
    const char* Sentence;
  };
  const std::string prefix =
      "The null hypothesis of rate independence of evolutionary rates among lineages in the user-supplied phylogeny ";
  const TCase cases[] = {
      {0.92, 0, "p-value < 0.001", "was rejected (p-value &lt; 0.001)."},
      {0.919999, 1, "p-value < 0.01", "was rejected (p-value &lt; 0.01)."},
      {0.83, 1, "p-value < 0.01", "was rejected (p-value &lt; 0.01)."},
      {0.5, 2, "p-value < 0.05", "was rejected (p-value &lt; 0.05)."},
      {0.4999, 3, "p-value > 0.05", " was not rejected (p-value &gt; 0.05)."},
      {std::numeric_limits<double>::quiet_NaN(), 4, "unknown", nullptr},
  };
  TCorrelationTest test(nullptr, nullptr, nullptr, nullptr);
  for (const TCase& c : cases) {
    test.PValueClass = TCorrelationTest::PValueClassOf(c.Score);
    EXPECT_EQ(test.PValueClass, c.Class) << c.Score;
    std::string plain, sentence;
    test.GetPValueString(plain);
    test.GetResultStatement(sentence);
    EXPECT_EQ(plain, c.Plain);
    EXPECT_EQ(sentence, c.Sentence ? prefix + c.Sentence : "The rate correlation test did not return a valid result.");
  }
  std::string s = "kept";
  TCorrelationTest::PValueClassToString(7, true, s);
  EXPECT_EQ(s, "kept");
  test.PValueClass = 7;
  test.GetResultStatement(s);
  EXPECT_EQ(s, prefix);
}

TEST(TCorrelationTest, ComputeFromTheFourLists) {
  const auto score = [](double r1, double r2, double d3, double d4) {
    const double z = -0.07500227 + 6.02875922 * (r1 - 0.436462708) / 0.268015804 -
                     0.29265746 * (r2 - 0.828259994) / 0.087506404 + 2.30731322 * (d3 + 0.169515205) / 0.103192689 -
                     3.2276037 * (d4 + 0.292940377) / 0.163616884;
    return 1 / (1 + std::exp(-z));
  };
  TCorrTestDataList l1, l2, l3, l4;
  for (const auto& [x, y] : {std::pair{1.0, 1.5}, {2.0, 2.5}, {3.0, 2.0}, {4.0, 5.0}}) l1.Add(x, y);
  for (const auto& [x, y] : {std::pair{1.0, 1.0}, {2.0, 3.0}, {3.0, 2.0}, {4.0, 4.0}, {5.0, 5.0}}) l2.Add(x, y);
  for (const auto& [x, y] : {std::pair{1.0, 2.0}, {2.0, 1.0}, {3.0, 3.0}}) l3.Add(x, y);
  for (const auto& [x, y] : {std::pair{1.0, 3.0}, {2.0, 1.0}, {3.0, 2.0}}) l4.Add(x, y);
  TCorrelationTest test(&l1, &l2, &l3, &l4);
  EXPECT_TRUE(test.Compute());
  EXPECT_DOUBLE_EQ(test.R1, 0.8);
  EXPECT_DOUBLE_EQ(test.R2, 0.9);
  EXPECT_DOUBLE_EQ(test.R3, 0.5);
  EXPECT_DOUBLE_EQ(test.R4, -0.5);
  EXPECT_DOUBLE_EQ(test.D3, (0.5 - 0.9) / 0.9);
  EXPECT_DOUBLE_EQ(test.D4, (-0.5 - 0.9) / 0.9);
  EXPECT_NEAR(test.Score, score(0.8, 0.9, test.D3, test.D4), 1e-15);
  EXPECT_EQ(test.PValueClass, TCorrelationTest::PValueClassOf(test.Score));

  // R2 = 0 (an empty parent-child list): False, D3 = D4 = 0, the score still computed.
  TCorrTestDataList empty;
  TCorrelationTest flat(&l1, &empty, &l3, &l4);
  EXPECT_FALSE(flat.Compute());
  EXPECT_EQ(flat.R2, 0.0);
  EXPECT_EQ(flat.D3, 0.0);
  EXPECT_EQ(flat.D4, 0.0);
  EXPECT_NEAR(flat.Z3, 0.169515205 / 0.103192689, 1e-15);
  EXPECT_NEAR(flat.Z4, 0.292940377 / 0.163616884, 1e-15);
  EXPECT_NEAR(flat.Score, score(0.8, 0.0, 0.0, 0.0), 1e-15);
}

// The pairs of a list as node ids, from the rates of the computer's nodes below the root's
// children (all distinct here; the root's children both have rate 1).
std::multiset<std::pair<int, int>> PairIds(const TCorrTestDataList& list, const TReltimeComputer& c) {
  std::map<double, int> byRate;
  for (int i = 0; i < c.GetNumNodes(); ++i) {
    if (c.GetNode(i)->anc == nullptr || c.GetNode(i)->anc == c.Root()) continue;
    const double r = c.GetNode(i)->GetBranchRate();
    if (std::fabs(r) > 1e-11) {
      EXPECT_TRUE(byRate.emplace(r, i).second) << "two nodes with rate " << r;
    }
  }
  std::multiset<std::pair<int, int>> ids;
  for (int i = 0; i < list.Count(); ++i) ids.emplace(byRate.at(list.Items(i).FirstValue), byRate.at(list.Items(i).SecondValue));
  return ids;
}

using testing::Mrca;

TEST(TReltimeComputer, CorrTestPairsOnAFourTaxonIngroup) {
  struct TCase {
    const char* Newick;
    std::vector<std::string> Outgroup;
  };
  // The outgroup first or last in the file, alone or a clade of two, the root inside the ingroup.
  const TCase cases[] = {
      {"((((A:0.31,B:0.17):0.23,C:0.41):0.13,D:0.67):0.4,OUT:0.9);", {"OUT"}},
      {"(OUT:0.9,(D:0.67,(C:0.41,(B:0.17,A:0.31):0.23):0.13):0.4);", {"OUT"}},
      {"((((A:0.31,B:0.17):0.23,C:0.41):0.13,D:0.67):0.4,(O1:0.5,O2:0.7):0.5);", {"O1", "O2"}},
      {"(((A:0.31,B:0.17):0.23,C:0.41):0.07,(D:0.67,OUT:1.3):0.06);", {"OUT"}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Newick);
    auto t = Newick(tc.Newick, tc.Outgroup);
    TReltimeComputer c;
    ASSERT_NE(c.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
    TCorrTestDataList l1, l2, l3, l4;
    c.CollectCorrTestPairs(l1, l2, l3, l4);
    const int a = t.Taxon("A"), b = t.Taxon("B"), cc = t.Taxon("C"), d = t.Taxon("D");
    const int x = Mrca(c, a, b), y = Mrca(c, a, cc);
    // Sisters as unordered pairs.
    std::multiset<std::pair<int, int>> sisters;
    for (auto [p, q] : PairIds(l1, c)) sisters.emplace(std::min(p, q), std::max(p, q));
    const auto un = [](int p, int q) { return std::pair{std::min(p, q), std::max(p, q)}; };
    EXPECT_EQ(sisters, (std::multiset<std::pair<int, int>>{un(a, b), un(x, cc), un(y, d)}));
    EXPECT_EQ(PairIds(l2, c), (std::multiset<std::pair<int, int>>{{x, a}, {x, b}, {y, x}, {y, cc}}));
    EXPECT_EQ(PairIds(l3, c), (std::multiset<std::pair<int, int>>{{y, a}, {y, b}}));
    EXPECT_EQ(l4.Count(), 0);
  }
}

TEST(TReltimeComputer, ZeroLengthBranchStaysOutOfTheLineageLists) {
  auto t = Newick("((((A:0.31,B:0.17):0,C:0.41):0.13,D:0.67):0.4,OUT:0.9);", {"OUT"});
  TReltimeComputer c;
  ASSERT_NE(c.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
  TCorrTestDataList l1, l2, l3, l4;
  c.CollectCorrTestPairs(l1, l2, l3, l4);
  const int a = t.Taxon("A"), b = t.Taxon("B"), cc = t.Taxon("C"), d = t.Taxon("D");
  const int y = Mrca(c, a, cc);
  // x's rate is 0: its sister pair is dropped by the list, and it is no member of L2 or L3.
  EXPECT_EQ(l1.Count(), 2);
  EXPECT_EQ(PairIds(l2, c), (std::multiset<std::pair<int, int>>{{y, cc}}));
  EXPECT_EQ(PairIds(l3, c), (std::multiset<std::pair<int, int>>{{y, a}, {y, b}}));
  (void)d;
}

TEST(TReltimeComputer, CorrTestOnALargeTreeAndItsFailure) {
  const TTreeData tree = testing::RandomTree(400, 3, false, true);
  TReltimeComputer c;
  const auto test = c.ComputeCorrTest(tree, 20.0);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->List1, nullptr);
  TCorrTestDataList l1, l2, l3, l4;
  c.CollectCorrTestPairs(l1, l2, l3, l4);
  // About one sister pair per internal node below the root's children, two parent-child pairs
  // per such node, and every node a grandchild of at most one node.
  EXPECT_GT(l1.Count(), 300);
  EXPECT_GT(l2.Count(), 2 * l1.Count() - 50);
  EXPECT_LE(l3.Count(), 2 * 400);
  EXPECT_DOUBLE_EQ(test->R1, l1.Correlation());
  EXPECT_DOUBLE_EQ(test->R4, l4.Correlation());
  EXPECT_GE(test->Score, 0.0);
  EXPECT_LE(test->Score, 1.0);

  TTreeData broken(4, true, false, false);
  broken.NodeArray()[0] = {0, 6};  // the root as a child: not one tree
  broken.NodeArray()[1] = {1, 2};
  broken.NodeArray()[2] = {3, 4};
  try {
    c.ComputeCorrTest(broken, 20.0);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Error when computing Reltime branch lengths"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orva
