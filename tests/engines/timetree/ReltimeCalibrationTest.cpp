/*
 * Checks how relative node heights become times, either from minimum and maximum bounds on nodes
 * or from sampling dates of the tips. Each test first builds a tree whose answer is known, runs
 * the relative-time step and then the calibration, and compares the resulting times with the known
 * ones. The bound arrays are indexed by node id, hold 0 where there is no bound, and are changed
 * in place by the calibration, so a test that needs its own bounds later must copy them first.
 * Clock-like trees give exact ages to compare with, while irregular trees are checked against
 * their bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/EOrvaError.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tests/engines/timetree/TimetreeTestTrees.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::Newick;
using testing::RandomTree;

using testing::Mrca;

TEST(TReltimeComputerCalibration, TimeFactorCases) {
  // Relative heights: (A,B) 2, (A,B,C) 3.
  const auto t = Newick("(((A:2,B:2):1,C:3):1,O:4);", {"O"});
  struct TCase {
    double MinAB, MaxAB, MinABC, MaxABC;
    bool Check;
    double Lo, Hi, F;  // F < 0: the run fails
  };
  // A bound divided by the node's relative height bounds the factor, and the result is the middle
  // of that range. In the first row 10 / 2 = 5 and 20 / 2 = 10 give 7.5. Without a minimum the
  // lower end is 0, so the third row, with 20 / 2 and 30 / 3 both equal to 10, gives 5.
  const TCase cases[] = {
      {10, 20, 0, 0, true, 5, 10, 7.5},
      {0, 20, 0, 0, true, 0, 10, 5},         // maxima only: F = hi / 2
      {0, 20, 0, 30, true, 0, 10, 5},        // the smallest maximum ratio
      {10, 0, 0, 0, true, 0, 0, -1},         // minima only
      {12, 0, 0, 10, true, 0, 0, -1},        // the younger node inherits a smaller maximum
  };
  for (const TCase& c : cases) {
    TReltimeComputer computer;
    // Calibration works on the heights of a finished relative-time run, so this call has to come
    // first.
    ASSERT_NE(computer.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
    const int ab = Mrca(computer, t.Taxon("A"), t.Taxon("B"));
    const int abc = Mrca(computer, t.Taxon("A"), t.Taxon("C"));
    ASSERT_NEAR(computer.GetNodeHeight(ab), 2.0, 1e-12);
    // Four taxa make 2 * 4 - 1 = 7 nodes, and both arrays need an entry for each of them, the tips
    // included.
    TDivTimesArray mn(7, 0.0), mx(7, 0.0);
    mn[static_cast<std::size_t>(ab)] = c.MinAB;
    mx[static_cast<std::size_t>(ab)] = c.MaxAB;
    mn[static_cast<std::size_t>(abc)] = c.MinABC;
    mx[static_cast<std::size_t>(abc)] = c.MaxABC;
    if (c.F < 0) {
      try {
        computer.ComputeCalibratedTimes(mn, mx);
        ADD_FAILURE() << "no error for " << c.MinAB << " " << c.MaxABC;
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), "Invalid divergence time constraints");
      }
      continue;
    }
    const auto result = computer.ComputeCalibratedTimes(mn, mx);
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(computer.MinTimeFactor(), c.Lo, 1e-12);
    EXPECT_NEAR(computer.MaxTimeFactor(), c.Hi, 1e-12);
    EXPECT_NEAR(computer.TimeFactor(), c.F, 1e-12);
    // The relative height of (A,B) is 2, so its time is twice the factor: 15 in the first row, the
    // middle of its bounds 10 and 20.
    EXPECT_NEAR(computer.GetDivTime(ab), 2 * c.F, 1e-9);
    if (c.MinAB > 0) {
      EXPECT_NEAR(computer.GetDivTime(ab), 15, 1e-9);
    }
    // Ids 4 to 6 are the internal nodes, the root among them. Their bounds have to stay ordered
    // even where the caller gave none.
    for (int i = 4; i < 7; ++i) EXPECT_LE(computer.GetMinDivTime(i), computer.GetMaxDivTime(i) + 1e-12);
  }
  // Without the check the unpropagated arrays go through (refitted: no single factor fits).
  TReltimeComputer computer;
  ASSERT_NE(computer.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
  // A minimum of 12 below a maximum of 10 cannot be met by real ages, and with the check on the
  // same numbers end in an error. Here just the presence of a result is tested, not its times.
  computer.SetCheckConstraints(false);
  TDivTimesArray mn(7, 0.0), mx(7, 0.0);
  mn[static_cast<std::size_t>(Mrca(computer, 0, 1))] = 12;
  mx[static_cast<std::size_t>(Mrca(computer, 0, 2))] = 10;
  EXPECT_NE(computer.ComputeCalibratedTimes(mn, mx), nullptr);
}

// Across a zero-length branch parent and child share one age, so the child's maximum matters to
// the parent as well. The rows fix the order of precedence: the node's own maximum first, then the
// child's, raised to the node's minimum if that is larger, as in max(0.3, 0.4) = 0.4.
TEST(TReltimeComputerCalibration, ZeroLengthChildKeepsTheNodesOwnMaximum) {
  // (A,B) hangs on a zero-length branch under ((A,B),C): both sit at one time.
  const auto t = Newick("((((A:1,B:1):0,C:1):1,D:2):1,O:3);", {"O"});
  struct TCase {
    double MinAB, MaxAB, MinABC, MaxABC;
    bool Fails;
    double PropagatedMaxABC;
  };
  const TCase cases[] = {
      {0, 0, 0.6, 0.5, true, 0},       // swapped bounds on the node itself
      {0, 0.5, 0, 0.4, false, 0.4},    // the child's looser maximum does not replace the node's
      {0, 0.5, 0.2, 0, false, 0.5},    // without one of its own the node takes the child's
      {0, 0.3, 0.4, 0, false, 0.4},    // as before: the larger of the child's maximum and the minimum
  };
  for (const TCase& c : cases) {
    TReltimeComputer computer;
    ASSERT_NE(computer.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
    const int ab = Mrca(computer, t.Taxon("A"), t.Taxon("B"));
    const int abc = Mrca(computer, t.Taxon("A"), t.Taxon("C"));
    // The case depends on the branch still having no length after the tree was rooted and fitted.
    ASSERT_LT(computer.GetNode(ab)->blen(), 1e-12);
    TDivTimesArray mn(9, 0.0), mx(9, 0.0);
    mn[static_cast<std::size_t>(ab)] = c.MinAB;
    mx[static_cast<std::size_t>(ab)] = c.MaxAB;
    mn[static_cast<std::size_t>(abc)] = c.MinABC;
    mx[static_cast<std::size_t>(abc)] = c.MaxABC;
    if (c.Fails) {
      EXPECT_THROW(computer.ComputeCalibratedTimes(mn, mx), EOrvaError) << c.MinABC << " " << c.MaxABC;
      continue;
    }
    EXPECT_NE(computer.ComputeCalibratedTimes(mn, mx), nullptr);
    // The propagated maximum is read back from the caller's own array, which the calibration has
    // overwritten.
    EXPECT_DOUBLE_EQ(mx[static_cast<std::size_t>(abc)], c.PropagatedMaxABC);
  }
}

// One bracket of 10 percent either side of a true age is centred on the true factor: 0.9 * 37.5 =
// 33.75 and 1.1 * 37.5 = 41.25 have their middle at 37.5. Under a strict clock that one factor
// must then date the whole ingroup, whichever node was calibrated.
TEST(TReltimeComputerCalibration, StrictClockWithOneBracketGivesTrueAges) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const int n = 10 + static_cast<int>(seed) * 5;
    const TTreeData tree = RandomTree(n, seed, true, true);
    TReltimeComputer computer;
    ASSERT_NE(computer.ComputeRelTimeBLens(tree, 20.0), nullptr);
    const double toYears = 37.5;  // true ages are heights x 37.5
    std::mt19937 rng(seed);
    const TRelTimeTreeNode* r = computer.Root()->des1;
    int node;
    // Draws internal nodes until one is usable. The root and outgroup nodes are rejected, and a
    // height of 0 would give bounds of 0, which mean no bound at all.
    do node = std::uniform_int_distribution<int>(n, 2 * n - 2)(rng);
    while (computer.GetNode(node) == computer.Root() || computer.GetNode(node)->isOutgroup ||
           computer.GetNodeHeight(node) <= 0);
    const double age = computer.GetNodeHeight(node) * toYears;
    TDivTimesArray mn(static_cast<std::size_t>(2 * n - 1), 0.0), mx = mn;
    mn[static_cast<std::size_t>(node)] = age * 0.9;
    mx[static_cast<std::size_t>(node)] = age * 1.1;
    ASSERT_NE(computer.ComputeCalibratedTimes(mn, mx), nullptr);
    std::vector<const TRelTimeTreeNode*> stack{r};
    while (!stack.empty()) {
      const TRelTimeTreeNode* v = stack.back();
      stack.pop_back();
      if (v->IsLeaf()) continue;
      // the true age: the depth of any leaf below, times the factor
      double depth = 0;
      // Following first children is enough, because in an ultrametric tree all paths from a node
      // down to its leaves have the same length.
      for (const TRelTimeTreeNode* d = v; !d->IsLeaf(); d = d->des1) depth += d->des1->blen();
      EXPECT_NEAR(computer.GetDivTime(v->NodeId), depth * toYears, 1e-9 * depth * toYears) << seed;
      stack.push_back(v->des1);
      stack.push_back(v->des2);
    }
  }
}

// With a different factor behind each calibrated node, often no single factor satisfies all the
// bounds, and the heights themselves have to change. The test then asks for the bounds to hold,
// not for particular ages, since the fitted ages are not known beforehand.
TEST(TReltimeComputerCalibration, RefittedHeightsMeetEveryBound) {
  int refitted = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    const int n = 8 + static_cast<int>(seed % 40);
    const TTreeData tree = RandomTree(n, 1000 + seed, false, true);
    TReltimeComputer computer;
    ASSERT_NE(computer.ComputeRelTimeBLens(tree, 20.0), nullptr);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    // Bounds around ages from a different factor per node, made consistent with the ancestors.
    TDivTimesArray mn(static_cast<std::size_t>(2 * n - 1), 0.0), mx = mn;
    std::vector<int> calibrated;
    for (int i = n; i < 2 * n - 1; ++i) {
      const TRelTimeTreeNode* v = computer.GetNode(i);
      if (v == computer.Root() || v->isOutgroup || v->height() <= 1e-6 || u(rng) > 0.3) continue;
      // The factor lies between 50 and 150. A node of height 2 with factor 50 gets the age 100 and
      // the bounds 95 and 105.
      const double age = v->height() * (50 + 100 * u(rng));
      mn[static_cast<std::size_t>(i)] = age * 0.95;
      mx[static_cast<std::size_t>(i)] = age * 1.05;
      calibrated.push_back(i);
    }
    // A single bracket can be met by scaling alone, so such a draw would not exercise the refit.
    if (calibrated.size() < 2) continue;
    // consistency: no maximum below a descendant's minimum
    bool consistent = true;
    // An ancestor cannot be younger than its descendant, so a maximum above a node that is smaller
    // than the node's minimum makes the set unsolvable. Such a draw is dropped, not adjusted.
    for (const int i : calibrated)
      for (const TRelTimeTreeNode* p = computer.GetNode(i)->anc; p != nullptr; p = p->anc)
        if (mx[static_cast<std::size_t>(p->NodeId)] > 0 &&
            mx[static_cast<std::size_t>(p->NodeId)] < mn[static_cast<std::size_t>(i)])
          consistent = false;
    if (!consistent) continue;
    // The calibration may tighten the arrays it is given, so the bounds to test against are copied
    // beforehand.
    const TDivTimesArray userMin = mn, userMax = mx;
    std::vector<double> before, after;
    computer.GetNodeHeights(before);
    ASSERT_NE(computer.ComputeCalibratedTimes(mn, mx), nullptr) << seed;
    computer.GetNodeHeights(after);
    // Pure scaling leaves the relative heights as they were, so a changed height vector marks a
    // refit. The count at the end guards against the test passing without having reached that path
    // often enough.
    if (before != after) ++refitted;
    for (const int i : calibrated) {
      const double t = computer.GetDivTime(i);
      EXPECT_GE(t, userMin[static_cast<std::size_t>(i)] - 1e-9) << seed << " " << i;
      EXPECT_LE(t, userMax[static_cast<std::size_t>(i)] + 1e-9) << seed << " " << i;
    }
  }
  EXPECT_GT(refitted, 50);
}

// A tree dated in calendar years under a strict clock (rate 0.01 per year), tips sampled from
// about 1980 to 2020, with the outgroup joined at the root.
struct TDatedTree {
  TTreeData Tree{2, true, false, false};
  std::vector<double> Years;  // per node
};

// Builds the tree from the root down and records a year for each node, from which the branch
// lengths follow. Tips are 0 to n - 1 and internal nodes n to 2n - 2, so an internal node's
// children stand at index id - n. Ids are handed out downwards from the root, 2n - 2. Taxon 0 is
// the outgroup and the ingroup needs at least two taxa, so n must be 3 or more.
TDatedTree ClockTreeWithTips(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  TDatedTree d;
  d.Tree = TTreeData(n, true, false, false);
  d.Years.assign(static_cast<std::size_t>(2 * n - 1), 0.0);
  // Build top-down: split a pool of taxa at each internal node.
  int next = 2 * n - 2;
  struct TItem {
    int Node;
    std::vector<int> Taxa;
  };
  std::vector<int> ingroup;
  for (int i = 1; i < n; ++i) ingroup.push_back(i);
  const int root = next--;
  d.Years[static_cast<std::size_t>(root)] = 1900;
  const int r = next--;
  d.Years[static_cast<std::size_t>(r)] = 1950;
  d.Tree.NodeArray()[static_cast<std::size_t>(root - n)] = {r, 0};
  d.Years[0] = 1960;
  std::vector<TItem> work{{r, ingroup}};
  while (!work.empty()) {
    TItem item = work.back();
    work.pop_back();
    // The random number is below 1, so the cut lies between 1 and size - 1 and neither side is
    // empty: five taxa are cut after 1 to 4 of them.
    const std::size_t cut = 1 + static_cast<std::size_t>(u(rng) * static_cast<double>(item.Taxa.size() - 1));
    int children[2];
    for (int side = 0; side < 2; ++side) {
      std::vector<int> part(side == 0 ? item.Taxa.begin() : item.Taxa.begin() + static_cast<std::ptrdiff_t>(cut),
                            side == 0 ? item.Taxa.begin() + static_cast<std::ptrdiff_t>(cut) : item.Taxa.end());
      const double parentYear = d.Years[static_cast<std::size_t>(item.Node)];
      if (part.size() == 1) {
        children[side] = part[0];
        // The tip is kept at least one year after its parent, so its branch length stays positive
        // even when the drawn year is early.
        d.Years[static_cast<std::size_t>(part[0])] = std::max(parentYear + 1, 1980 + 40 * u(rng));
      } else {
        children[side] = next--;
        // An internal node moves at most 30 percent of the way from its parent to 1980, from 1950
        // to 1959 at the latest. Internal years therefore stay before 1980, where the tips begin.
        d.Years[static_cast<std::size_t>(children[side])] = parentYear + (1980 - parentYear) * 0.3 * u(rng);
        work.push_back({children[side], part});
      }
    }
    d.Tree.NodeArray()[static_cast<std::size_t>(item.Node - n)] = {children[0], children[1]};
  }
  // The parents can be read only now that every internal node has its children. The loop leaves
  // out the root, which has no parent and thus no branch.
  const std::vector<int> parent = d.Tree.ParentArray();
  for (int i = 0; i < 2 * n - 2; ++i)
    d.Tree.SetBLen(i, 0.01 * (d.Years[static_cast<std::size_t>(i)] - d.Years[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])]));
  d.Tree.SetIsOutgroupMember(0, true);
  return d;
}

TEST(TReltimeComputerTipDates, StrictClockGivesTheTrueYears) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    const int n = 20 + static_cast<int>(seed) * 13;
    const TDatedTree d = ClockTreeWithTips(n, seed);
    std::vector<double> sample(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) sample[static_cast<std::size_t>(i)] = d.Years[static_cast<std::size_t>(i)];
    TReltimeComputer computer;
    const auto result = computer.ComputeRelTimeWithSampleTimes(d.Tree, sample, 20.0);
    ASSERT_NE(result, nullptr) << (computer.Log().empty() ? "" : computer.Log()[0]);
    EXPECT_TRUE(computer.IsSampleTimes());
    EXPECT_LT(computer.TimeFactor(), 0);  // calendar years grow towards the present
    EXPECT_NEAR(computer.TipDateRegression().Slope, 0.01, 1e-12);
    const TRelTimeTreeNode* r = computer.Root()->des1;
    for (int i = n; i < 2 * n - 1; ++i) {
      const TRelTimeTreeNode* v = computer.GetNode(i);
      bool inIngroup = false;
      // Climbs to see whether the ingroup root lies on the path. The root of the tree fails this,
      // so its date is not compared.
      for (const TRelTimeTreeNode* p = v; p != nullptr; p = p->anc) inIngroup = inIngroup || p == r;
      if (!inIngroup) continue;
      EXPECT_NEAR(computer.GetDivTime(i), d.Years[static_cast<std::size_t>(i)], 1e-6) << seed << " " << i;
    }
  }
}

TEST(TReltimeComputerTipDates, BinsEqualDatesAndNoSignal) {
  // The expected numbers equal n / 10 up to 100 taxa and n / 20 above, rounded down, so the count
  // drops from 10 to 5 between 100 and 101 taxa.
  for (const auto& [n, bins] : {std::pair{50, 5}, {51, 5}, {100, 10}, {101, 5}, {250, 12}}) {
    const TDatedTree d = ClockTreeWithTips(n, 77);
    std::vector<double> sample(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) sample[static_cast<std::size_t>(i)] = d.Years[static_cast<std::size_t>(i)];
    TReltimeComputer computer;
    ASSERT_NE(computer.ComputeRelTimeWithSampleTimes(d.Tree, sample, 20.0), nullptr);
    EXPECT_EQ(computer.TipDateRegression().Bins, bins) << n;
  }
  // Equal dates: the plain relative times.
  const TTreeData tree = RandomTree(30, 4, false, true, true);
  TReltimeComputer plain, dated;
  ASSERT_NE(plain.ComputeRelTimeBLens(tree, 20.0), nullptr);
  ASSERT_NE(dated.ComputeRelTimeWithSampleTimes(tree, std::vector<double>(30, 2001.0), 20.0), nullptr);
  for (int i = 0; i < plain.GetNumNodes(); ++i) {
    EXPECT_NEAR(dated.GetNodeHeight(i), plain.GetNodeHeight(i), 1e-12);
    EXPECT_NEAR(dated.GetNode(i)->Vh(), plain.GetNode(i)->Vh(), 1e-12);
  }
  // With one common date there is nothing to fit a time scale to, and the factor stays 0 while
  // heights and variances match the plain run.
  EXPECT_EQ(dated.TimeFactor(), 0.0);
  // Later samples closer to the root: no clock-like signal.
  TDatedTree d = ClockTreeWithTips(30, 5);
  std::vector<double> backwards(30, 0.0);
  // Mirroring the years turns the order round: a tip of 1980 becomes 2020 and one of 2020 becomes
  // 1980, so the distance from the root falls as the date rises.
  for (int i = 0; i < 30; ++i) backwards[static_cast<std::size_t>(i)] = 4000 - d.Years[static_cast<std::size_t>(i)];
  TReltimeComputer computer;
  EXPECT_EQ(computer.ComputeRelTimeWithSampleTimes(d.Tree, backwards, 20.0), nullptr);
  ASSERT_EQ(computer.Log().size(), 1u);
  EXPECT_EQ(computer.Log()[0], "Error when computing Reltime tree: the sample times show no clock-like signal");
}

}  // namespace
}  // namespace orva
