/*
 * Checks parsimony lengths, tree indices, ancestral state sets and averaged branch lengths against
 * hand-worked columns and a brute-force count. Each test gives TComputeParsimInfo the site count,
 * the coded sequences by address and a tree, and only then asks for results, so the codes must
 * stay alive until the last call. The fixed four-taxon trees give values that can be followed by
 * hand. Random trees are compared with EnumeratedAverages, which tries every state assignment
 * itself. The last test logs when the wait window opens and closes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "engines/parsimony/MComputeParsimInfo.h"
#include "tests/engines/parsimony/ParsimTestData.h"

namespace orva {
namespace {
using testdata::NucCodes;

// ((0,1),(2,3)): internal 4 = (0,1), 5 = (2,3), root 6 = (4,5).
TTreeData Quartet() {
  TTreeData t(4, false, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {2, 3};
  t.NodeArray()[2] = {4, 5};
  return t;
}

TEST(ComputeParsimInfoTest, SitesLengthsIndicesAndStateSets) {
  // Columns: all missing, constant, A,A,C,C, A,A,G,R (R missing for the indices), A,C,G,T.
  const auto codes = NucCodes({"NAAAA", "-AAAC", "NACGG", "?ACRT"});
  TComputeParsimInfo info;
  info.NoOfSites = 5;
  info.SetSeqs(&codes);
  info.SetTreeData(Quartet());
  struct TCase {
    int Length;
    bool Used, Informative;
    int S, M, G;
  };
  // Length -1 marks a column without data, as against 0 for a constant one. A,A,C,C needs one
  // change on this tree but two on a tree that splits the pairs, hence G = 2. A,A,G,R is left with
  // A,A,G once R is dropped, which costs one change on any tree, so S, M and G are all 1.
  const TCase cases[] = {{-1, false, false, 0, 0, 0}, {0, false, false, 0, 0, 0}, {1, true, true, 1, 1, 2},
                         {1, true, false, 1, 1, 1}, {3, true, false, 3, 3, 3}};
  for (int s = 0; s < 5; ++s) {
    const TCase& c = cases[s];
    EXPECT_EQ(info.SiteLength(s), c.Length) << s;
    const auto x = info.SiteIndexSteps(s);
    EXPECT_EQ(x.Used, c.Used) << s;
    EXPECT_EQ(x.Informative, c.Informative) << s;
    EXPECT_EQ(x.S, c.S) << s;
    EXPECT_EQ(x.M, c.M) << s;
    EXPECT_EQ(x.G, c.G) << s;
  }
  // 0 + 1 + 1 + 3 = 5; the -1 of the missing column must not enter the sum, or it would be 4.
  EXPECT_EQ(info.ComputeTreeLength(), 5);
  double ci, ri, rc, cii, rii, rci;
  info.ComputeIndices(ci, ri, rc, cii, rii, rci);
  // Over the used columns S = 1 + 1 + 3 = 5, M = 5 and G = 2 + 1 + 3 = 6. For cii and rii the
  // informative column alone gives 1 / 1 and (2 - 1) / (2 - 1).
  EXPECT_DOUBLE_EQ(ci, 5.0 / 5.0);
  EXPECT_DOUBLE_EQ(ri, (6.0 - 5.0) / (6.0 - 5.0));
  EXPECT_DOUBLE_EQ(rc, ri * ci);
  EXPECT_DOUBLE_EQ(cii, 1.0);
  EXPECT_DOUBLE_EQ(rii, 1.0);

  std::vector<std::uint32_t> states;
  // One set for each of the 7 nodes; a column without data gives 0, not all four bits.
  info.ComputeAncStates(0, states);
  EXPECT_EQ(states, std::vector<std::uint32_t>(7, 0));
  info.ComputeAncStates(1, states);
  EXPECT_EQ(states, std::vector<std::uint32_t>(7, 1));  // A everywhere
  info.ComputeAncStates(2, states);
  EXPECT_EQ(states[4], 1u);      // (A,A)
  EXPECT_EQ(states[5], 4u);      // (C,C)
  EXPECT_EQ(states[6], 1u | 4u);  // either at the root
}

TEST(ComputeParsimInfoTest, NoPositiveLengthLeavesTheIndicesZero) {
  const auto codes = NucCodes({"AA", "AA", "AR", "AN"});
  TComputeParsimInfo info;
  info.NoOfSites = 2;
  info.SetSeqs(&codes);
  info.SetTreeData(Quartet());
  // Filled with 1 so that a value left unwritten fails the check. Neither column needs a change:
  // in the second, R shares A with the other taxa and N is missing.
  double v[6] = {1, 1, 1, 1, 1, 1};
  info.ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (double x : v) EXPECT_EQ(x, 0.0);
}

// A random rooted binary tree of n taxa: nodes joined at random.
using testdata::RandomTree;

// Every assignment of states to the internal nodes (and of a state of its set to an ambiguous
// taxon), on the unrooted tree: the branch between the root's children is counted on the first.
std::vector<double> EnumeratedAverages(const TTreeData& tree, const std::vector<std::uint32_t>& column) {
  const int n = tree.NoOfOTUs(), nodes = 2 * n - 1, root = 2 * n - 2;
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
  for (int i = 0; i < n - 1; ++i) {
    parent[static_cast<std::size_t>(tree.NodeArray()[static_cast<std::size_t>(i)].des1)] = n + i;
    parent[static_cast<std::size_t>(tree.NodeArray()[static_cast<std::size_t>(i)].des2)] = n + i;
  }
  // Entry i describes node n + i, so this relies on the last entry, n - 2, being the root 2n - 2.
  const int c1 = tree.NodeArray()[static_cast<std::size_t>(n - 2)].des1, c2 = tree.NodeArray()[static_cast<std::size_t>(n - 2)].des2;
  // Free variables: internal non-root nodes (4 states) and ambiguous taxa (their states).
  std::vector<int> var;
  std::vector<std::vector<std::uint32_t>> choices;
  std::vector<std::uint32_t> state(static_cast<std::size_t>(nodes), 0);
  for (int x = 0; x < nodes; ++x) {
    if (x == root) continue;
    const std::uint32_t c = x < n ? (column[static_cast<std::size_t>(x)] & 15u) : 15u;
    // The state stays 0, and the a && b test below then skips the branch of this taxon.
    if (x < n && (c == 15u || c == 0)) continue;  // missing: never a change
    std::vector<std::uint32_t> options;
    for (std::uint32_t b = 1; b <= 8; b <<= 1)
      if (c & b) options.push_back(b);
    if (options.size() == 1) {
      state[static_cast<std::size_t>(x)] = options[0];
      continue;
    }
    var.push_back(x);
    choices.push_back(options);
  }
  std::vector<double> sum(static_cast<std::size_t>(nodes - 1), 0.0);
  int best = 1 << 30;
  long paths = 0;
  std::vector<std::size_t> pick(var.size(), 0);
  // Each round is one full assignment. With 7 taxa there are 5 internal nodes below the root, so
  // 4^5 = 1024 rounds, doubled for each R or Y among the taxa.
  for (;;) {
    for (std::size_t i = 0; i < var.size(); ++i) state[static_cast<std::size_t>(var[i])] = choices[i][pick[i]];
    std::vector<int> change(static_cast<std::size_t>(nodes - 1), 0);
    int length = 0;
    for (int x = 0; x < nodes; ++x) {
      // The root gets no state, and c2 is skipped because its branch is already compared from c1;
      // the entry of c2 therefore stays 0.
      if (x == root || x == c2) continue;
      const int other = x == c1 ? c2 : parent[static_cast<std::size_t>(x)];
      const std::uint32_t a = state[static_cast<std::size_t>(x)], b = state[static_cast<std::size_t>(other)];
      if (a && b && a != b) {
        change[static_cast<std::size_t>(x)] = 1;
        ++length;
      }
    }
    // A shorter length voids everything summed so far; the same assignment then counts as the
    // first of the new ties.
    if (length < best) {
      best = length;
      paths = 0;
      std::fill(sum.begin(), sum.end(), 0.0);
    }
    if (length == best) {
      ++paths;
      for (std::size_t j = 0; j < sum.size(); ++j) sum[j] += change[j];
    }
    // Advances pick like a counter: a digit that reaches its number of choices returns to 0 and
    // carries into the next. With choices of 2 and 4 it runs (0,0), (1,0), (0,1) up to (1,3); a
    // carry past the last digit ends the loop.
    std::size_t i = 0;
    while (i < var.size() && ++pick[i] == choices[i].size()) pick[i++] = 0;
    if (i == var.size()) break;
  }
  for (double& v : sum) v /= static_cast<double>(paths);
  return sum;
}

// Averaged branch lengths equal an enumeration of every reconstruction, site by site, and the
// averages of a site sum to its length.
TEST(ComputeParsimInfoTest, AveragedBranchLengthsEqualAnEnumerationOfAllReconstructions) {
  std::mt19937 rng(5);
  const std::string letters = "AACCGGTTRYN";
  for (int rep = 0; rep < 30; ++rep) {
    const int n = 4 + rep % 4;
    const TTreeData tree = RandomTree(n, rng);
    std::vector<std::string> seqs(static_cast<std::size_t>(n), std::string(1, 'A'));
    for (auto& s : seqs) s[0] = letters[rng() % letters.size()];
    const auto codes = NucCodes(seqs);
    TComputeParsimInfo info;
    info.NoOfSites = 1;
    info.SetSeqs(&codes);
    info.SetTreeData(tree);
    std::vector<double> blens;
    info.ComputeAvgBranchLengths(blens);
    ASSERT_EQ(blens.size(), static_cast<std::size_t>(2 * n - 2));
    // A column drawn as all N has SiteLength -1, while its branch lengths sum to 0.
    const int length = std::max(0, info.SiteLength(0));
    double total = 0;
    for (double v : blens) total += v;
    EXPECT_NEAR(total, length, 1e-12) << rep;
    std::vector<std::uint32_t> column;
    for (const auto& c : codes) column.push_back(c[0]);
    const auto expected = EnumeratedAverages(tree, column);
    for (std::size_t j = 0; j < blens.size(); ++j) EXPECT_NEAR(blens[j], expected[j], 1e-12) << rep << " branch " << j;
  }
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The wait window is up while the length and the indices are computed, and gone afterwards.
TEST(ComputeParsimInfoTest, WaitWindowAroundLengthAndIndices) {
  const auto codes = testdata::NucCodes({"AAC", "AAC", "CCA", "CGA"});
  TComputeParsimInfo info;
  info.NoOfSites = 3;
  info.SetSeqs(&codes);
  TTreeData t(4, false, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {2, 3};
  t.NodeArray()[2] = {4, 5};
  info.SetTreeData(t);
  std::vector<std::string> log;
  // Logs from its destructor, so the entry marks the moment the window is released.
  struct TWindow : IParsimWaitWindow {
    std::vector<std::string>* Log;
    explicit TWindow(std::vector<std::string>* l) : Log(l) {}
    ~TWindow() override { Log->push_back("hidden"); }
  };
  info.WaitWindow = [&](const std::string& caption, const std::string& message) -> std::unique_ptr<IParsimWaitWindow> {
    log.push_back(caption + ": " + message);
    return std::make_unique<TWindow>(&log);
  };
  // A,A,C,C and C,C,A,A cost 1 each and A,A,C,G costs 2.
  EXPECT_EQ(info.ComputeTreeLength(), 4);
  double v[6];
  info.ComputeIndices(v[0], v[1], v[2], v[3], v[4], v[5]);
  // The whole log is compared in order: the first window must be gone before the second opens, and
  // computing the indices must not raise another length window.
  EXPECT_EQ(log, (std::vector<std::string>{"Parsimony Analysis: Computing tree length...", "hidden",
                                           "Parsimony Analysis: Computing tree indices...", "hidden"}));
}

}  // namespace
}  // namespace orva
