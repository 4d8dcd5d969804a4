// The stages of the aligner on hand-made cases: pairwise gap penalties, the guide tree's rooting,
// weights and similarities, the order of the progressive alignment, the profile matrices and the
// column gap costs, and the progress maxima.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "engines/alignment/MAlnThread.h"
#include "engines/alignment/MClustalGuideTree.h"
#include "engines/alignment/MClustalMatrices.h"
#include "engines/alignment/MClustalMultiple.h"
#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MClustalProfileAlign.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/alignment/ClustalTestData.h"

namespace orva {
namespace {

TEST(ClustalPairwise, GapPenaltiesFollowTheMatrixAndLengths) {
  TClustalSettings s;
  s.IsDNA = true;
  s.PWDNAMatrix = "clustalw";
  TClustalPairScores scores;
  ASSERT_TRUE(MakeClustalPairScores(s, scores));
  TClustalPairAligner dna(scores, s, 10);
  const TClustalRow a = EncodeClustalRow("ACGTACGT");
  double p = 0;
  ASSERT_TRUE(dna.PercentIdentity(a, 8, a, 8, [] { return false; }, p));
  EXPECT_EQ(dna.GapOpen(), 2000);
  EXPECT_EQ(dna.GapExtend(), 500);
  EXPECT_DOUBLE_EQ(p, 100.0);

  TClustalSettings prot;
  TClustalPairScores gonnet;
  ASSERT_TRUE(MakeClustalPairScores(prot, gonnet));
  ASSERT_GT(gonnet.M.MeanMismatch, 0);
  const TStringList seqs = testing::RelatedSequences(2, 120, false, 7);
  TClustalRow x = EncodeClustalRow(seqs[0].substr(0, 100)), y = EncodeClustalRow(seqs[1]);
  TClustalPairAligner al(gonnet, prot, 200);
  ASSERT_TRUE(al.PercentIdentity(x, 100, y, static_cast<int>(seqs[1].size()), [] { return false; }, p));
  EXPECT_EQ(al.GapOpen(), static_cast<int>(2.0 * gonnet.M.MeanMismatch * (10 + std::log(100.0))));
  EXPECT_EQ(al.GapExtend(), 1);  // trunc(0.1 x 10)
}

TEST(ClustalPairwise, DistancesOfIdenticalContainedAndEmptySequences) {
  TClustalRun run = testing::RunOf({"MKVLAAGIVGLLLAQW", "MKVLAAGIVGLLLAQW", "AAGIVGLL", "WWWWWWWW"}, false);
  run.Seqs.push_back(EncodeClustalRow(""));
  run.Lengths.push_back(0);
  run.D = CreateSquareMatrix(5);
  ASSERT_EQ(ClustalPairwiseDistances(run, 2), 1);
  EXPECT_DOUBLE_EQ(run.D[0][1], 0.0);
  EXPECT_DOUBLE_EQ(run.D[0][2], 0.0);  // identities over the shorter sequence
  EXPECT_DOUBLE_EQ(run.D[0][4], 1.0);
  EXPECT_DOUBLE_EQ(run.D[3][4], 1.0);
  EXPECT_DOUBLE_EQ(run.D[1][0], run.D[0][1]);
}

TEST(ClustalPairwise, AnyNumberOfWorkersGivesTheSameMatrix) {
  const TStringList seqs = testing::RelatedSequences(12, 150, true, 3, 0.25);
  TClustalRun one = testing::RunOf(seqs, true);
  ASSERT_EQ(ClustalPairwiseDistances(one, 1), 1);
  for (int w : {2, 4, 8}) {
    TClustalRun many = testing::RunOf(seqs, true);
    ASSERT_EQ(ClustalPairwiseDistances(many, w), 1);
    EXPECT_EQ(many.D, one.D) << w << " workers";
  }
}

TEST(ClustalProgress, BarMaxima) {
  EXPECT_EQ(ClustalPairwiseBarMax(9), 216);
  EXPECT_EQ(ClustalPairwiseBarMax(10), 135);
  EXPECT_EQ(ClustalMultipleBarMax(17), 256);
  EXPECT_EQ(ClustalMultipleStepUnit(17), 1);
  EXPECT_EQ(ClustalMultipleStepUnit(4), 5);
}

std::unique_ptr<TTreeData> TwoTaxa(double d) {
  PDistanceMatrix D = CreateSquareMatrix(2);
  D[0][1] = D[1][0] = d;
  return MakeClustalGuideTree(D, 2);
}

TEST(ClustalGuideTree, TwoSequencesSplitTheirDistance) {
  const auto t = TwoTaxa(0.4);
  EXPECT_DOUBLE_EQ(t->BLen(0), 0.2);
  EXPECT_DOUBLE_EQ(t->BLen(1), 0.2);
  const TClustalGuideTree g(*t);
  EXPECT_DOUBLE_EQ(g.LeafDistance(0, 1), 0.4);
  PDistanceMatrix D = CreateSquareMatrix(2);
  EXPECT_FALSE(ClustalTreeSimilarities(g, D));
  EXPECT_NEAR(D[0][1], 60.0, 1e-12);
  EXPECT_EQ(ClustalTreeSets(g).size(), 1u);
}

TEST(ClustalGuideTree, DivergentPairsAreClampedAndReported) {
  for (const auto& [d, warned] : {std::pair{1.05, false}, std::pair{1.2, true}}) {
    const TClustalGuideTree g(*TwoTaxa(d));
    PDistanceMatrix D = CreateSquareMatrix(2);
    EXPECT_EQ(ClustalTreeSimilarities(g, D), warned) << d;
    EXPECT_DOUBLE_EQ(D[0][1], 0.0);
  }
}

TEST(ClustalGuideTree, ZeroBranchesGiveEqualWeights) {
  TTreeData t(4, true, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {2, 3};
  t.NodeArray()[2] = {4, 5};
  const TClustalGuideTree g(t);
  for (int w : g.SequenceWeights()) EXPECT_EQ(w, static_cast<int>(kClustalWeightScale / 4));
}

TEST(ClustalGuideTree, RootBalancesTheMeanLeafDistances) {
  // ((0:1,1:1):1,(2:1,3:5)) unrooted: the root goes on the long branch of taxon 3.
  TTreeData t(4, true, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {2, 3};
  t.NodeArray()[2] = {4, 5};
  const double lens[] = {1, 1, 1, 5, 1, 0};
  for (int i = 0; i < 6; ++i) t.SetBLen(i, lens[i]);
  const TClustalGuideTree g(t);
  const TGuideTreeNode& root = g.Node(g.Root());
  EXPECT_DOUBLE_EQ(g.LeafDistance(0, 3), 1 + 1 + 0 + 5);
  EXPECT_DOUBLE_EQ(g.LeafDistance(0, 1), 2);
  const int leafSide = g.Node(root.Left).IsLeaf ? root.Left : root.Right;
  EXPECT_EQ(leafSide, 3);
  int leaves = 0;
  for (const auto& n : g.Nodes()) leaves += n.IsLeaf ? 1 : 0;
  EXPECT_EQ(leaves, 4);
  EXPECT_EQ(g.Nodes().size(), 7u);
  EXPECT_EQ(root.LeafCount, 4);
}

// A run over hand-made similarities: D holds distances, the tree is the given one.
TEST(ClustalMultiple, DivergentSequencesWaitForTheSecondPass) {
  const TStringList seqs = testing::RelatedSequences(4, 60, false, 11, 0.05);
  for (double far : {0.6, 0.591}) {  // best similarity 30 and 30.9 along the tree
    TClustalRun run = testing::RunOf(seqs, false);
    TTreeData t(4, true, false, false);
    t.NodeArray()[0] = {0, 1};
    t.NodeArray()[1] = {4, 2};
    t.NodeArray()[2] = {5, 3};
    t.SetBLen(0, 0.05);
    t.SetBLen(1, 0.05);
    t.SetBLen(2, 0.1);
    t.SetBLen(4, 0.05);
    t.SetBLen(3, far);
    t.SetBLen(5, 0.0);
    std::vector<std::string> steps;
    ASSERT_EQ(ClustalMultipleAlign(run, t, [&](int set, int n, int, double) { steps.push_back(std::to_string(set) + ":" + std::to_string(n)); }), 4);
    // taxon 3 is left out of the sets; the last set aligns nothing new
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], "1:2");
    EXPECT_EQ(steps[1], "2:3");
    EXPECT_EQ(steps[2], "3:0");
    const int len = run.Lengths[0];
    for (int l : run.Lengths) EXPECT_EQ(l, len);
  }
}

// The guide tree's independent subtrees are aligned on several threads: the rows, the lengths,
// the steps (in set order, with their scores and means) and the result are those of one thread,
// also with sequences beyond the cutoff that wait for the second pass.
struct ThreadsCase {
  const char* name;
  int count, length;
  bool dna;
  unsigned seed;
  double change;
  int unrelated;  // random sequences added, far from all others
};

class ClustalMultipleThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ClustalMultipleThreads, AlignAsOneThread) {
  const ThreadsCase& c = GetParam();
  TStringList seqs = testing::RelatedSequences(c.count, c.length, c.dna, c.seed, c.change);
  for (int k = 0; k < c.unrelated; ++k) seqs.push_back(testing::RelatedSequences(1, c.length, c.dna, c.seed + 100 + k)[0]);
  TClustalRun pairwise = testing::RunOf(seqs, c.dna);
  ASSERT_EQ(ClustalPairwiseDistances(pairwise, 4), 1);
  const auto tree = MakeClustalGuideTree(pairwise.D, pairwise.NumSeqs());
  struct TOutcome {
    int result = 0;
    std::vector<TClustalRow> rows;
    std::vector<int> lengths;
    std::vector<std::string> steps;
  };
  auto align = [&](int threads) {
    TClustalRun run = testing::RunOf(seqs, c.dna);
    run.D = pairwise.D;
    run.Settings.Threads = threads;
    TOutcome o;
    o.result = ClustalMultipleAlign(run, *tree, [&](int set, int n, int score, double mean) {
      o.steps.push_back(std::to_string(set) + ":" + std::to_string(n) + ":" + std::to_string(score) + ":" +
                        std::to_string(mean));
    });
    o.rows = run.Seqs;
    o.lengths = run.Lengths;
    return o;
  };
  const TOutcome one = align(1);
  ASSERT_EQ(one.result, static_cast<int>(seqs.size()));
  ASSERT_EQ(one.steps.size(), seqs.size() - 1);
  for (int threads : {3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    for (int repeat = 0; repeat < 2; ++repeat) {
      const TOutcome many = align(threads);
      EXPECT_EQ(many.result, one.result);
      EXPECT_EQ(many.steps, one.steps);
      EXPECT_EQ(many.lengths, one.lengths);
      EXPECT_TRUE(many.rows == one.rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ClustalMultipleThreads,
    ::testing::Values(ThreadsCase{"Protein32", 32, 120, false, 21, 0.15, 0},
                      ThreadsCase{"Dna25", 25, 150, true, 22, 0.1, 0},
                      ThreadsCase{"ProteinWithUnrelated", 30, 120, false, 23, 0.2, 3},
                      ThreadsCase{"TwoSequences", 2, 80, false, 24, 0.1, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A stop during the tree's profile alignments ends the stage on every thread (no hang, result 0).
TEST(ClustalMultiple, StopEndsTheThreads) {
  const TStringList seqs = testing::RelatedSequences(40, 150, false, 31);
  TClustalRun run = testing::RunOf(seqs, false);
  ASSERT_EQ(ClustalPairwiseDistances(run, 4), 1);
  const auto tree = MakeClustalGuideTree(run.D, run.NumSeqs());
  run.Settings.Threads = 4;
  std::atomic<int> calls{0};
  run.Terminated = [&] { return ++calls > 200; };
  int steps = 0;
  EXPECT_EQ(ClustalMultipleAlign(run, *tree, [&](int, int, int, double) { ++steps; }), 0);
  EXPECT_LT(steps, run.NumSeqs() - 1);
}

TEST(ClustalMultiple, AllBelowTheCutoffStartFromTheMostSimilarPair) {
  const TStringList seqs = {"MKVLAAGIVG", "MKVLAAGIVA", "WWPPKKRRDD"};
  TClustalRun run = testing::RunOf(seqs, false);
  run.Settings.DivergenceCutoff = 100;
  TTreeData t(3, true, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {3, 2};
  for (int i = 0; i < 4; ++i) t.SetBLen(i, 0.1);
  std::vector<int> entries;
  ASSERT_EQ(ClustalMultipleAlign(run, t, [&](int, int n, int, double) { entries.push_back(n); }), 3);
  for (int n : entries) EXPECT_EQ(n, 0);
  for (int l : run.Lengths) EXPECT_EQ(l, run.Lengths[0]);
}

TEST(ClustalMultiple, TooDivergentAnsweredAbortStops) {
  testing::FakeUserDialogs dialogs;
  dialogs.Answers = {mrAbort};
  TClustalWThread thread;
  TStringList seqs = {"MKVLAAGIVG", "WWPPKKRRDD"};
  thread.SetSequences(&seqs);
  thread.SetGuideTree(*TwoTaxa(1.2));
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Aborted());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Some sequences are too divergent to be aligned.");
  EXPECT_EQ(seqs[0], "MKVLAAGIVG");
}

TEST(ClustalProfile, GroupsAreSwappedSoTheLargerIsFirst) {
  const TStringList seqs = testing::RelatedSequences(4, 40, false, 5, 0.05);
  TClustalRun run = testing::RunOf(seqs, false);
  run.Weights.assign(4, 250);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) run.D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 80;
  std::vector<int> group = {1, 2, 2, 2};
  const std::vector<char> aligned(4, 1);
  ASSERT_GT(ClustalProfileAlign(run, group, aligned), 0);
  EXPECT_EQ(group, (std::vector<int>{2, 1, 1, 1}));
}

TEST(ClustalProfile, MatrixSeriesByMeanIdentity) {
  TClustalSettings s;
  TClustalProfileScores p;
  s.MAProteinMatrix = "blosum";
  // the mean itself against the thresholds: 80.6 is above 80
  ASSERT_TRUE(MakeClustalProfileScores(s, 80.6, 100, 100, p));
  EXPECT_EQ(p.Stored, smBlosum80);
  ASSERT_TRUE(MakeClustalProfileScores(s, 80.0, 100, 100, p));
  EXPECT_EQ(p.Stored, smBlosum62x2);
  s.NegMatrix = true;
  ASSERT_TRUE(MakeClustalProfileScores(s, 80, 100, 100, p));
  EXPECT_EQ(p.Stored, smBlosum40);
  s.MAProteinMatrix = "gonnet";
  // with the negative matrix the Gonnet series is one matrix, as for BLOSUM and PAM
  for (double pcid : {80.0, 30.0, 20.0}) {
    ASSERT_TRUE(MakeClustalProfileScores(s, pcid, 120, 150, p));
    EXPECT_EQ(p.Stored, smGonnet250) << pcid;
  }
  s.NegMatrix = false;
  ASSERT_TRUE(MakeClustalProfileScores(s, 80, 100, 100, p));
  EXPECT_EQ(p.Stored, smGonnet80);
  EXPECT_DOUBLE_EQ(p.Factor, 0.1875);
  ASSERT_TRUE(MakeClustalProfileScores(s, 30, 99, 150, p));
  EXPECT_EQ(p.Stored, smGonnet250);
  ASSERT_TRUE(MakeClustalProfileScores(s, 20, 120, 150, p));
  EXPECT_EQ(p.Stored, smGonnet160);
  // the identity matrix with a group one residue long: finite coefficient
  s.NegMatrix = false;
  s.MAProteinMatrix = "id";
  ASSERT_TRUE(MakeClustalProfileScores(s, 50, 1, 40, p));
  EXPECT_EQ(p.GapCoef, static_cast<int>(100.0 * (10.0 + 1.0)));
}

TEST(ClustalProfile, GapMarksAroundAGapColumn) {
  std::vector<int> gaps(20, 0);
  gaps[9] = 1;  // column 10 (1-based)
  const std::vector<int> marks = ClustalGapMarks(gaps, 4, false);
  const std::vector<int> expected = {0, 0, 0, 0, 0, 0, -3, -2, -1, 1, -1, -2, -3, -4, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(ClustalGapMarks(gaps, 4, true), gaps);

  // Opening costs: x 3.5 next to the gap at column 9, x 2 at column 14.
  TClustalSettings s;
  s.NoPrefPenalties = true;
  s.NoHydPenalties = true;
  std::string a(20, 'A'), b(20, 'A');
  b[9] = '-';
  const TClustalRow ra = EncodeClustalRow(a), rb = EncodeClustalRow(b);
  const TClustalColumnCosts c = ClustalColumnCosts(s, {&ra, &rb}, 20, 1000, 20);
  EXPECT_EQ(c.Open[9], 3500);
  EXPECT_EQ(c.Open[14], 2000);
  EXPECT_EQ(c.Open[10], 500);  // half the rows gap
  EXPECT_EQ(c.Ext[10], 10);
  EXPECT_EQ(c.Open[5], 1000);
  EXPECT_EQ(c.Open[0], 0);
  EXPECT_EQ(c.Open[20], 0);
}

TEST(ClustalProfile, HydrophilicRunsOfFourHalveTheOpening) {
  TClustalSettings s;
  s.NoPrefPenalties = true;
  s.GapDist = 0;
  for (const auto& [text, halved] : {std::pair{"AAAGPSAAAA", false}, std::pair{"AAAGPSNAAA", true}}) {
    const TClustalRow r = EncodeClustalRow(text);
    const TClustalColumnCosts c = ClustalColumnCosts(s, {&r}, 10, 1000, 20);
    EXPECT_EQ(c.Open[5], halved ? 500 : 1000) << text;
    EXPECT_EQ(c.Open[2], 1000) << text;
  }
}


TEST(ClustalNumbers, SinglePrecisionByHandIsTheConversion) {
  for (double x : {6.66, 0.1, 0.2, 15.0, 0.6667, 0.751, 1e-7, 123456.789, -3.3, 0.0})
    EXPECT_EQ(ClustalSingle(x), static_cast<double>(static_cast<float>(x))) << x;
}

// Penalties in single precision, multiplied in double: 100 x 6.66f is 665.99998, so 665; the
// optimised build once gave 666 (the round trip to single precision dropped).
TEST(ClustalProfile, DNAGapCoefficientsTruncateTheSinglePrecisionPenalty) {
  struct Case {
    const char* matrix;
    bool negative;
    int gap, len;
  };
  for (const Case& c : {Case{"iub", false, 1500, 665}, Case{"iub", true, 1500, 665}, Case{"clustalw", false, 990, 439}}) {
    TClustalSettings s;
    s.IsDNA = true;
    s.MADNAMatrix = c.matrix;
    s.NegMatrix = c.negative;
    TClustalProfileScores p;
    ASSERT_TRUE(MakeClustalProfileScores(s, 50, 100, 100, p));
    EXPECT_EQ(p.GapCoef, c.gap) << c.matrix;
    EXPECT_EQ(p.LenCoef, c.len) << c.matrix;
  }
}

// The pairwise stage scores transitions as mismatches and C/N by the weight; the multiple stage
// scores A/G, C/T and C/U by it.
TEST(ClustalMatrices, TransitionWeightOfEachStage) {
  TClustalSettings s;
  s.IsDNA = true;
  s.TransitionWeight = 0.5;
  TClustalPairScores pw;
  ASSERT_TRUE(MakeClustalPairScores(s, pw));
  TClustalProfileScores ma;
  ASSERT_TRUE(MakeClustalProfileScores(s, 50, 100, 100, ma));
  auto cell = [](const TClustalScoreMatrix& m, char a, char b) { return m.Cell[ClustalResidueCode(a)][ClustalResidueCode(b)]; };
  EXPECT_EQ(cell(pw.M, 'A', 'G'), -900);
  EXPECT_EQ(cell(pw.M, 'C', 'T'), -900);
  EXPECT_EQ(cell(pw.M, 'C', 'N'), 500);
  EXPECT_EQ(cell(pw.M, 'N', 'C'), 500);
  EXPECT_EQ(cell(pw.M, 'A', 'A'), 1000);
  EXPECT_EQ(cell(ma.M, 'A', 'G'), cell(ma.M, 'A', 'A') / 2);
  EXPECT_EQ(cell(ma.M, 'T', 'C'), cell(ma.M, 'A', 'A') / 2);
}

// Percent identities in single precision, as the distances the tree is built from.
TEST(ClustalPairwise, DistanceInSinglePrecision) {
  EXPECT_EQ(ClustalDistance(95.0), static_cast<double>(0.05f));
  EXPECT_EQ(ClustalDistance(100.0), 0.0);
  const float p = 100.0f * 2 / 3;
  EXPECT_EQ(ClustalDistance(p), static_cast<double>((100.0f - p) / 100.0f));
}

PDistanceMatrix NJDistances(const std::vector<std::vector<double>>& rows) {
  PDistanceMatrix D = CreateSquareMatrix(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows.size(); ++j) D[i][j] = rows[i][j];
  return D;
}

// Joins as clustalw 2.1 does: among equal sums of branch lengths the first pair in column order
// (here all three splits of four tie and 0 joins 1), the pair's distances averaged, lengths as
// written with 5 decimals, under 1e-4 made 0 and negative ones kept.
TEST(ClustalGuideTree, NeighbourJoiningAsClustalW) {
  struct Case {
    std::vector<std::vector<double>> d;
    std::vector<TInternalNode> nodes;
    std::vector<double> lengths;  // taxa 0..n-1, then the internal nodes below the root
  };
  const std::vector<Case> cases = {
      // all three splits tie: 0 and 1 join first; the last three at once
      {{{0, .09, .06, .06}, {.09, 0, .07, .07}, {.06, .07, 0, .04}, {.06, .07, .04, 0}},
       {{0, 1}, {4, 2}, {5, 3}},
       {.04, .05, .02, .02, 0, 0}},
      // a negative branch is kept, with 5 decimals
      {{{0, .1, .02, .1}, {.1, 0, .1, .1}, {.02, .1, 0, .02004}, {.1, .1, .02004, 0}},
       {{0, 2}, {4, 1}, {5, 3}},
       {.02999, .06999, -.00999, .03001, .02001, 0}},
      // a branch of 4e-5 is made 0
      {{{0, .05004, .03004, .04004}, {.05004, 0, .08, .09}, {.03004, .08, 0, .05}, {.04004, .09, .05, 0}},
       {{0, 1}, {4, 2}, {5, 3}},
       {0, .05, .02, .03, .01, 0}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const int n = static_cast<int>(c.d.size());
    const auto t = MakeClustalGuideTree(NJDistances(c.d), n);
    for (int i = 0; i < n - 1; ++i) {
      EXPECT_EQ(t->NodeArray()[static_cast<std::size_t>(i)].des1, c.nodes[static_cast<std::size_t>(i)].des1) << k;
      EXPECT_EQ(t->NodeArray()[static_cast<std::size_t>(i)].des2, c.nodes[static_cast<std::size_t>(i)].des2) << k;
    }
    for (int i = 0; i < 2 * n - 2; ++i) EXPECT_NEAR(t->BLen(i), c.lengths[static_cast<std::size_t>(i)], 1e-12) << k << " node " << i;
  }
}

}  // namespace
}  // namespace orva
