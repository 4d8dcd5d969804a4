/*
 * Runs the threads that make relative times from branch lengths or distances and checks what they
 * leave behind. The thread tests fill a TAnalysisInfo, hand it over, call Start and WaitFor, and
 * only then read the outcome, the tree list, the node table and the NEXUS text. Expected times and
 * scores come from a TReltimeComputer called directly on the same tree with the same rate ratio.
 * The developer flag and the NEXUS writer factory are shared by the whole process, so scope
 * objects set them before a run and restore them afterwards.
 */
#include "engines/timetree/threads/MRelTimeBLenThreads.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/KeywordConsts.h"
#include "core/MNumberFormat.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tests/engines/timetree/threads/TimetreeThreadsTestKit.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::AttachFakeSummary;
using testing::TDeveloperScope;
using testing::TreeListOf;
using testing::TTagNexusScope;

// Rates that differ by more than 3 between neighbours, so the ratio bound changes the times.
constexpr const char* kTree =
    "((((A:0.02,B:0.9):0.3,(C:0.4,D:0.05):0.2):0.15,((E:0.6,F:0.01):0.5,(G:0.3,H:0.35):0.05):0.25):0.3,"
    "(O1:0.7,O2:0.5):0.4);";
// With these two the tree has 10 taxa, so 18 branches and 19 nodes, which the loops and counts
// below rely on.
const std::vector<std::string> kOutgroup{"O1", "O2"};

std::unique_ptr<TAnalysisInfo> RunInfo(const char* newick = kTree) {
  auto info = std::make_unique<TAnalysisInfo>();
  info->MyOriTreeList = TreeListOf(newick, kOutgroup);
  return info;
}

std::vector<double> Heights(const TReltimeComputer& c) {
  std::vector<double> h;
  c.GetNodeHeights(h);
  return h;
}

// A size mismatch returns from this helper alone: no element is read out of range, and the calling
// test goes on.
void ExpectNear(const std::vector<double>& a, const std::vector<double>& b, double tol) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "node " << i;
}

TEST(TimetreeMaxRateRatio, TwentyUnlessADeveloperBoundAboveOne) {
  struct TCase {
    bool Developer;
    double Bound, Expected;
  };
  // A bound counts only when it is strictly above 1: in developer mode 1 still gives 20, while 3
  // gives 3 and 50 gives 50, so 20 is a default and not a cap.
  for (const TCase& c : {TCase{false, 3, 20}, TCase{false, 0, 20}, TCase{true, 0, 20}, TCase{true, 1, 20},
                         TCase{true, 3, 3}, TCase{true, 50, 50}}) {
    TDeveloperScope dev(c.Developer);
    TAnalysisInfo info;
    info.MaxRateRatio = c.Bound;
    EXPECT_EQ(TimetreeMaxRateRatio(info), c.Expected) << c.Developer << " " << c.Bound;
  }
}

TEST(TCorrTestBlenThread, TestOfTheUserTreeAndTheSummary) {
  for (const double bound : {0.0, 3.0}) {
    SCOPED_TRACE(bound);
    TDeveloperScope dev(true);
    auto info = RunInfo();
    info->MaxRateRatio = bound;
    testing::TFakeSummary& summary = AttachFakeSummary(*info);
    TCorrTestBlenThread thread;
    thread.SetAnalysisInfo(info.get());
    thread.Start();
    thread.WaitFor();
    ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
    ASSERT_NE(thread.CorrTest, nullptr);
    EXPECT_EQ(thread.ExceptionName, "none");
    EXPECT_TRUE(thread.IsSuccess);
    TReltimeComputer direct;
    // Repeats the choice of TimetreeMaxRateRatio by hand, so the scores agree only if the thread
    // passes the same ratio on.
    const auto expected = direct.ComputeCorrTest(*info->MyOriTreeList->Items(0), bound > 1 ? bound : 20.0);
    EXPECT_DOUBLE_EQ(thread.CorrTest->R1, expected->R1);
    EXPECT_DOUBLE_EQ(thread.CorrTest->R2, expected->R2);
    EXPECT_DOUBLE_EQ(thread.CorrTest->Score, expected->Score);
    std::string p;
    expected->GetPValueString(p);
    EXPECT_EQ(summary.Statistics, (std::vector<std::string>{"CorrTest Score=" + FormatScientific(expected->Score, 3),
                                                            "CorrTest P-value=" + p}));
    EXPECT_EQ(summary.DataType, snTree);
    EXPECT_EQ(summary.NumTaxa, 10);
    EXPECT_EQ(info->MyOriTreeList->Count(), 1);
    EXPECT_EQ(thread.Progress, 100);
  }
}

TEST(TRelTimeBLenThread, TimetreeTableNexusAndComputerGoToTheRun) {
  TTagNexusScope nexus;
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer);
    TDeveloperScope dev(developer);
    TRelTimeBLenThread thread;
    thread.AnalysisInfo = RunInfo();
    thread.AnalysisInfo->MaxRateRatio = 3;  // used in developer mode only
    testing::TFakeSummary& summary = AttachFakeSummary(*thread.AnalysisInfo);
    thread.Start();
    thread.WaitFor();
    ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
    const TAnalysisInfo& info = *thread.AnalysisInfo;
    const double ratio = developer ? 3.0 : 20.0;

    // A second import is needed because the run puts its timetree at index 0 of its own list,
    // which then no longer starts with the input.
    TTreeList expectedList;
    ASSERT_TRUE(expectedList.ImportFromNewick(kTree, nullptr));
    expectedList.SetOutgroupMembers(kOutgroup);
    TReltimeComputer direct;
    direct.SetIsBLensOnly(true);
    TNodeTable table;
    const auto tree = direct.ComputeRelTimeBLensWithTable(*expectedList.Items(0), table, ratio, nullptr,
                                                          expectedList.OTUNames);
    EXPECT_EQ(info.RelTimeNodeTable, table);
    EXPECT_EQ(info.TimetreeNexusText, (std::vector<std::string>{"#NEXUS", "rel 10", "coverage off"}));
    ASSERT_NE(info.MyRelTimeComputer.get(), nullptr);
    ExpectNear(Heights(*info.MyRelTimeComputer.get()), Heights(direct), 1e-12);
    ASSERT_EQ(info.MyOriTreeList->Count(), 2);
    // A rooted tree of 10 taxa has 2 * 10 - 2 = 18 branches, indexed from 0.
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(info.MyOriTreeList->Items(0)->BLen(i), tree->BLen(i), 1e-12) << i;
    EXPECT_NEAR(info.MyOriTreeList->Items(1)->BLen(0), 0.02, 1e-12);  // the user tree kept second
    EXPECT_EQ(summary.DataType, snTree);
    EXPECT_EQ(summary.NumTaxa, 10);
    // The score and the P-value are reported in developer mode only, so the fake holds two entries
    // there and none otherwise.
    EXPECT_EQ(summary.Statistics.size(), developer ? 2u : 0u);
    EXPECT_EQ(thread.Progress, 100);
  }
  // The bound matters on this tree, so the two runs above tell the ratios apart.
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick(kTree, nullptr));
  list.SetOutgroupMembers(kOutgroup);
  TReltimeComputer r3, r20;
  ASSERT_NE(r3.ComputeRelTimeBLens(*list.Items(0), 3.0), nullptr);
  ASSERT_NE(r20.ComputeRelTimeBLens(*list.Items(0), 20.0), nullptr);
  double gap = 0;
  // Keeps the largest height difference over all nodes. It has to exceed 1e-3, far above the 1e-12
  // tolerance used for the heights above, so a run with the wrong ratio could not pass that
  // comparison.
  for (int i = 0; i < r3.GetNumNodes(); ++i) gap = std::max(gap, std::fabs(r3.GetNodeHeight(i) - r20.GetNodeHeight(i)));
  EXPECT_GT(gap, 1e-3);
}

TEST(TRelTimeBLenThreads, FailuresKeepTheirClassAndMessage) {
  TTagNexusScope nexus;
  // No tree at all, and a tree with a length that is not a number (the relative times fail).
  for (const bool withTree : {false, true}) {
    SCOPED_TRACE(withTree);
    const auto make = [withTree] {
      auto info = withTree ? RunInfo() : std::make_unique<TAnalysisInfo>();
      // Index 3 comes back as node 3 in the message expected below, which shows that the text
      // names the offending branch.
      if (withTree) info->MyOriTreeList->Items(0)->SetBLen(3, std::nan(""));
      return info;
    };
    TCorrTestBlenThread corr;
    TRelTimeBLenThread blen;
    auto info = make();
    corr.SetAnalysisInfo(info.get());
    blen.AnalysisInfo = make();
    for (TRelTimeBLenThreadBase* t : {static_cast<TRelTimeBLenThreadBase*>(&corr), static_cast<TRelTimeBLenThreadBase*>(&blen)}) {
      t->Start();
      t->WaitFor();
      EXPECT_EQ(t->Outcome(), toFailed);
      EXPECT_FALSE(t->IsSuccess);
      EXPECT_EQ(t->ExceptionName, "Exception");
      EXPECT_NE(t->ExceptionMessage, "none");
      EXPECT_NE(t->ExceptionMessage, "Already taken care of.");
      EXPECT_EQ(t->FatalError().Message, t->ExceptionMessage);
    }
    EXPECT_EQ(corr.ExceptionMessage, withTree ? "Error when computing Reltime branch lengths: blen for node 3 is not a "
                                                "valid value (probably division by zero)"
                                              : "The timetree analysis has no tree to work on.");
    if (withTree) {
      EXPECT_EQ(blen.AnalysisInfo->MyOriTreeList->Count(), 1);
    }
    EXPECT_EQ(corr.CorrTest, nullptr);
  }
}

// Path lengths of a tree as a full matrix.
PDistanceMatrix Patristic(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  // Indexed by node: 0 to n - 1 are the taxa, n to 2n - 2 the internal nodes. The entry still -1
  // after the loop belongs to the root, where the climb below ends.
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1);
  for (int k = 0; k < n - 1; ++k) {
    parent[static_cast<std::size_t>(tree.NodeArray()[static_cast<std::size_t>(k)].des1)] = n + k;
    parent[static_cast<std::size_t>(tree.NodeArray()[static_cast<std::size_t>(k)].des2)] = n + k;
  }
  // Lists v and its ancestors, each with the path length from v. A node is stored before its own
  // branch is added, so v itself has length 0.
  const auto depthTo = [&](int v) {
    std::vector<std::pair<int, double>> path;
    double d = 0;
    for (; v >= 0; v = parent[static_cast<std::size_t>(v)]) {
      path.emplace_back(v, d);
      if (parent[static_cast<std::size_t>(v)] >= 0) d += tree.BLen(v);
    }
    return path;
  };
  PDistanceMatrix m = CreateSquareMatrix(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      const auto a = depthTo(i), b = depthTo(j);
      // The paths run upward, so the first node of a that is also in b is the most recent common
      // ancestor, and the two partial lengths add up to the distance. For A and D that is (0.02 +
      // 0.3) + (0.05 + 0.2) = 0.57.
      for (const auto& [u, du] : a) {
        double found = -1;
        for (const auto& [w, dw] : b)
          if (w == u) found = dw;
        if (found >= 0) {
          m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = du + found;
          break;
        }
      }
    }
  return m;
}

TEST(TRelTimeLSThread, LeastSquaresLengthsOfAnAdditiveMatrixGiveTheTreesTimes) {
  TTagNexusScope nexus;
  auto info = RunInfo();
  // Distances summed along the tree fit it exactly, which is what lets least squares return the
  // same lengths.
  info->MyD = std::make_shared<PDistanceMatrix>(Patristic(*info->MyOriTreeList->Items(0)));
  TTreeList original;
  ASSERT_TRUE(original.ImportFromNewick(kTree, nullptr));
  original.SetOutgroupMembers(kOutgroup);
  TRelTimeLSThread thread;
  thread.SetAnalysisInfo(info.get());
  // This class starts with an empty name and leaves it empty on success, where TCorrTestBlenThread
  // ends with "none".
  EXPECT_EQ(thread.ExceptionName, "");
  thread.Start();
  thread.WaitFor();
  ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
  EXPECT_EQ(thread.ExceptionName, "");
  EXPECT_TRUE(thread.IsSuccess);
  // A finished run of this thread stops at 99, not at 100 as the two threads above do.
  EXPECT_EQ(thread.Progress, 99);
  ASSERT_EQ(info->MyOriTreeList->Count(), 2);
  EXPECT_EQ(info->TimetreeNexusText, (std::vector<std::string>{"#NEXUS", "rel 10", "coverage on"}));
  // Least squares recover the lengths, so the times are those of the tree itself.
  TReltimeComputer direct;
  ASSERT_NE(direct.ComputeRelTimeBLens(*original.Items(0), 20.0), nullptr);
  const TReltimeComputer& computed = *info->MyRelTimeComputer.get();
  const double rootHeight = direct.Root()->height();
  EXPECT_NEAR(computed.Root()->height(), rootHeight, 1e-9);
  std::vector<double> a, b;
  for (int i = 0; i < 10; ++i)
    for (int j = i + 1; j < 10; ++j) {
      // Heights are compared for the 10 * 9 / 2 = 45 pairs of taxa, so the result does not depend
      // on how either tree numbers its internal nodes.
      const auto mrcaHeight = [](const TReltimeComputer& c, int x, int y) {
        // For each p on the way up from x the whole ancestor chain of y is searched, so the first
        // match is the lowest common ancestor.
        for (const TRelTimeTreeNode* p = c.GetNode(x); p; p = p->anc)
          for (const TRelTimeTreeNode* q = c.GetNode(y); q; q = q->anc)
            if (p == q) return p->height();
        return -1.0;
      };
      a.push_back(mrcaHeight(computed, i, j));
      b.push_back(mrcaHeight(direct, i, j));
    }
  ExpectNear(a, b, 1e-9);
  EXPECT_EQ(info->RelTimeNodeTable.empty(), false);
}

TEST(TRelTimeLSThread, AFailedLeastSquaresWorkerEndsTheRunAsFailed) {
  TTagNexusScope nexus;
  auto info = RunInfo();  // no distance matrix
  TRelTimeLSThread thread;
  thread.SetAnalysisInfo(info.get());
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), toFailed);
  EXPECT_FALSE(thread.IsSuccess);
  EXPECT_EQ(thread.ExceptionName, "Exception");
  // Searching backwards from position 0 is a prefix test: the result is 0 only if the message
  // begins with this text. The worker's own reason, checked next, may stand anywhere in the
  // message.
  EXPECT_EQ(thread.ExceptionMessage.rfind("Unknown error in TOLSThread", 0), 0u) << thread.ExceptionMessage;
  EXPECT_NE(thread.ExceptionMessage.find("fewer rows"), std::string::npos) << thread.ExceptionMessage;
  // Nothing of a stale tree is left as a result.
  EXPECT_EQ(info->MyOriTreeList->Count(), 1);
  // The info began without NEXUS text and without a computer, and a failed run must leave it so.
  EXPECT_TRUE(info->TimetreeNexusText.empty());
  EXPECT_EQ(info->MyRelTimeComputer.get(), nullptr);
}

}  // namespace
}  // namespace orva
