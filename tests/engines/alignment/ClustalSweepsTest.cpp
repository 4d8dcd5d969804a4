// The pairwise sweeps: the vector path against the portable one (same best score, first best
// cell, segment start and first split on random, repetitive and gapped rows, hence the same
// distances), and the progress units the pairwise and multiple stages give their bars.

#include <gtest/gtest.h>

#include <random>

#include "engines/alignment/MClustalGuideTree.h"
#include "engines/alignment/MClustalMultiple.h"
#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MAlnThread.h"
#include "tests/engines/alignment/ClustalTestData.h"

namespace orva {
namespace {

// Random rows of mixed kinds: unrelated, repeats (many equal best cells), input gaps, one residue.
std::string RandomRow(std::mt19937& rng, bool dna) {
  const std::string letters = dna ? "ACGTN" : "ACDEFGHIKLMNPQRSTVWYX";
  const int kind = static_cast<int>(rng() % 4);
  const int len = kind == 3 ? 1 + static_cast<int>(rng() % 3) : 5 + static_cast<int>(rng() % 140);
  std::string s;
  for (int i = 0; i < len; ++i) {
    if (kind == 1) s += letters[static_cast<std::size_t>(i % 2)];
    else if (kind == 2 && rng() % 7 == 0) s += '-';
    else s += letters[rng() % letters.size()];
  }
  return s;
}

TEST(ClustalSweeps, VectorAndPortablePathsAgree) {
  if (!ClustalVectorSweeps()) GTEST_SKIP() << "no vector sweeps on this processor";
  const std::function<bool()> never = [] { return false; };
  struct Case {
    bool dna;
    const char* matrix;
  } cases[] = {{true, "iub"}, {true, "clustalw"}, {false, "gonnet"}, {false, "blosum"}, {false, "id"}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    TClustalSettings s;
    s.IsDNA = c.dna;
    (c.dna ? s.PWDNAMatrix : s.PWProteinMatrix) = c.matrix;
    TClustalPairScores scores;
    ASSERT_TRUE(MakeClustalPairScores(s, scores));
    for (int trial = 0; trial < 60; ++trial) {
      const std::string a = RandomRow(rng, c.dna);
      const int count = 1 + static_cast<int>(rng() % kClustalLanes);
      std::vector<TClustalRow> rows;
      std::vector<int> lens;
      for (int k = 0; k < count; ++k) {
        const std::string b = RandomRow(rng, c.dna);
        rows.push_back(EncodeClustalRow(b));
        lens.push_back(static_cast<int>(b.size()));
      }
      std::vector<const TClustalRow*> ptrs;
      for (const auto& r : rows) ptrs.push_back(&r);
      const TClustalRow ra = EncodeClustalRow(a);
      TClustalPairAligner vec(scores, s, 150), portable(scores, s, 150);
      TClustalForward fv[kClustalLanes], fp[kClustalLanes];
      const int n = static_cast<int>(a.size());
      ASSERT_TRUE(vec.ForwardSweeps(ra, n, ptrs.data(), lens.data(), count, never, fv, true));
      ASSERT_TRUE(portable.ForwardSweeps(ra, n, ptrs.data(), lens.data(), count, never, fp, false));
      TClustalStart sv[kClustalLanes], sp[kClustalLanes];
      ASSERT_TRUE(vec.BackwardSweeps(ra, n, ptrs.data(), lens.data(), count, fp, never, sv, true));
      ASSERT_TRUE(portable.BackwardSweeps(ra, n, ptrs.data(), lens.data(), count, fp, never, sp, false));
      TClustalSplit split[kClustalLanes];
      ASSERT_TRUE(vec.FirstSplits(ra, n, ptrs.data(), lens.data(), count, fp, sp, never, split, true));
      for (int k = 0; k < count; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        double pv = -1, pp = -2;
        ASSERT_TRUE(vec.FinishPair(ra, n, rows[uk], lens[uk], fp[k], &sp[k], never, pv, &split[k]));
        ASSERT_TRUE(portable.FinishPair(ra, n, rows[uk], lens[uk], fp[k], nullptr, never, pp));
        EXPECT_EQ(pv, pp) << c.matrix << " " << a;
        EXPECT_EQ(fv[k].MaxScore, fp[k].MaxScore) << c.matrix << " " << a;
        EXPECT_EQ(fv[k].End1, fp[k].End1) << c.matrix << " " << a;
        EXPECT_EQ(fv[k].End2, fp[k].End2) << c.matrix << " " << a;
        EXPECT_EQ(sv[k].Start1, sp[k].Start1) << c.matrix << " " << a;
        EXPECT_EQ(sv[k].Start2, sp[k].Start2) << c.matrix << " " << a;
      }
    }
  }
  // The whole stage on related rows of unequal lengths (proteins: per-pair opening penalties).
  for (bool dna : {true, false}) {
    TStringList seqs = testing::RelatedSequences(21, 160, dna, 5, 0.3);
    for (std::size_t i = 0; i < seqs.size(); i += 3) seqs[i] = seqs[i].substr(0, 40 + i * 5);
    TClustalRun lanes = testing::RunOf(seqs, dna), portable = testing::RunOf(seqs, dna);
    ASSERT_EQ(ClustalPairwiseDistances(lanes, 3, true), 1);
    ASSERT_EQ(ClustalPairwiseDistances(portable, 1, false), 1);
    EXPECT_EQ(lanes.D, portable.D) << (dna ? "DNA" : "protein");
  }
}

// Identical rows: every sweep runs its rows to the end and the recursion is balanced, so the
// units come out exact.
TEST(ClustalSweeps, PairwiseUnitsFillTheBarExactly) {
  for (int n : {2, 3, 5, 9, 10, 12}) {
    for (bool vector : {false, true}) {
      // Long enough for the divide and conquer to reach depth 6 (80 units for one pair).
      const std::string row = testing::RelatedSequences(1, 200, true, 4)[0];
      TClustalRun run = testing::RunOf(TStringList(static_cast<std::size_t>(n), row), true);
      TClustalProgress progress;
      progress.PairwiseMax = ClustalPairwiseBarMax(n);
      run.Progress = &progress;
      int seen = 0;
      run.Terminated = [&] {
        seen = progress.PairwisePos.load();
        return false;
      };
      ASSERT_EQ(ClustalPairwiseDistances(run, 1, vector), 1);
      EXPECT_EQ(seen, progress.PairwiseMax.load()) << n << " sequences";
    }
  }
}

TEST(ClustalSweeps, MultipleUnitsTrackTheProfileAlignments) {
  for (int n : {2, 3, 5, 8, 17}) {
    const TStringList seqs = testing::RelatedSequences(n, 120, false, 9);
    TClustalRun run = testing::RunOf(seqs, false);
    ASSERT_EQ(ClustalPairwiseDistances(run, 1), 1);
    const auto tree = MakeClustalGuideTree(run.D, n);
    TClustalProgress progress;
    progress.MultipleMax = ClustalMultipleBarMax(n);
    run.Progress = &progress;
    ASSERT_GT(ClustalMultipleAlign(run, *tree, nullptr), 0);
    const int max = progress.MultipleMax.load(), pos = progress.MultiplePos.load();
    EXPECT_LE(pos, max) << n;
    EXPECT_GE(pos, max * 3 / 4) << n << " sequences: " << pos << " of " << max;
  }
}

}  // namespace
}  // namespace orva
