#include "tree/MTreeDrawIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace orva {
namespace {

// A caterpillar of Taxa tips in one array (tips 1..N, internal nodes N+1..2N-1, the root last),
// so that every node has a rank in drawing order.
struct TChain {
  std::vector<TNode> Nodes;
  explicit TChain(int taxa) : Nodes(static_cast<std::size_t>(2 * taxa - 1)) {
    for (int i = 0; i < 2 * taxa - 1; ++i) Nodes[static_cast<std::size_t>(i)].Index = i + 1;
    for (int i = 0; i < taxa; ++i) Nodes[static_cast<std::size_t>(i)].IsOTU = true;
    TNode* below = &Nodes[0];
    for (int k = 1; k < taxa; ++k) {
      TNode& up = Nodes[static_cast<std::size_t>(taxa + k - 1)];
      up.Des1 = below;
      up.Des2 = &Nodes[static_cast<std::size_t>(k)];
      below->Anc = up.Des2->Anc = &up;
      below = &up;
    }
  }
  TNode* Root() { return &Nodes.back(); }
};

TEST(TreeDrawIndex, DrawingOrderTipsAndChainEnds) {
  TChain t(4);
  TTreeDrawIndex index;
  index.CollectVisible(t.Root(), t.Nodes.size());
  // Post-order with Des1 first: 1 2 5 3 6 4 7.
  std::vector<int> order;
  for (const TNode* n : index.Visible) order.push_back(n->Index);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 5, 3, 6, 4, 7}));
  EXPECT_EQ(index.FirstTip(t.Root())->Index, 1);
  EXPECT_EQ(index.LastTip(t.Root())->Index, 4);
  EXPECT_EQ(index.Rank(t.Root()), 6);
  // A hidden node folds its chain onto the next node down.
  t.Nodes[5].IsHidden = true;  // node 6
  index.ComputeChainEnds(false);
  EXPECT_EQ(index.Down1(&t.Nodes[5])->Index, 5);
  EXPECT_EQ(index.Down2(&t.Nodes[5])->Index, 3);
  EXPECT_EQ(index.Down1(t.Root()->Des1)->Index, 5);  // the root's connector skips node 6
  EXPECT_EQ(index.Down1(&t.Nodes[4])->Index, 5);
}

// Every query, in rows and in sectors around several centres, returns exactly the nodes whose
// boxes meet the area (a walk over all boxes decides), in drawing order.
TEST(TreeDrawIndex, QueriesAgreeWithAWalkOverEveryBox) {
  const int taxa = 3000;
  TChain t(taxa);
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> pos(-2000, 2000), size(0, 300);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    TTreeDrawIndex index;
    index.CollectVisible(t.Root(), t.Nodes.size());
    index.ResetBoxes();
    std::vector<TDrawExtent> boxes(index.Visible.size());
    for (std::size_t r = 0; r < boxes.size(); ++r) {
      // Some long boxes, as long branches draw.
      const int w = r % 97 == 0 ? 3000 : size(rng), h = r % 89 == 0 ? 3000 : size(rng);
      const int x = pos(rng), y = pos(rng);
      boxes[r] = {x, y, x + w, y + h};
      index.SetBox(index.Visible[r], boxes[r]);
    }
    // Sectors around a centre among the boxes and around one at a corner of them.
    const double cx = kind == 2 ? 0 : 500, cy = kind == 2 ? 0 : -300;
    if (kind == 0)
      index.BuildRows();
    else
      index.BuildPolar(cx, cy);
    ASSERT_EQ(index.Kind(), kind == 0 ? TTreeDrawIndex::ikRows : TTreeDrawIndex::ikPolar);
    std::vector<TNode*> got;
    for (int q = 0; q < 300; ++q) {
      const int x = pos(rng), y = pos(rng), w = q % 50 == 0 ? 5000 : size(rng) * 3, h = q % 37 == 0 ? 0 : size(rng) * 2;
      const TDrawExtent area{x, y, x + w, y + h};
      index.Query(area, got);
      std::vector<TNode*> expected;
      for (std::size_t r = 0; r < boxes.size(); ++r)
        if (boxes[r].Intersects(area)) expected.push_back(index.Visible[r]);
      ASSERT_EQ(got, expected) << "area " << x << "," << y << " " << w << "x" << h;
    }
  }
}

// Far from the origin (pictures of millions of taxa) the kept boxes are rounded outwards: a query
// still returns every node whose box meets the area, and only nodes a rounding step away besides.
TEST(TreeDrawIndex, FarBoxesAreNeverMissed) {
  const int taxa = 2000;
  TChain t(taxa);
  std::mt19937 rng(23);
  for (const std::int64_t base : {std::int64_t{1} << 24, std::int64_t{3} << 25, std::int64_t{5} << 36}) {
    SCOPED_TRACE(base);
    // One rounding step of a float at these coordinates, and one more for the area's ends.
    const std::int64_t step = 2 * (base >> 23) + 2;
    std::uniform_int_distribution<std::int64_t> pos(base, base + 4000), size(0, 40);
    for (int kind = 0; kind < 2; ++kind) {
      TTreeDrawIndex index;
      index.CollectVisible(t.Root(), t.Nodes.size());
      index.ResetBoxes();
      std::vector<TDrawExtent> boxes(index.Visible.size());
      for (std::size_t r = 0; r < boxes.size(); ++r) {
        const std::int64_t x = pos(rng), y = pos(rng);
        boxes[r] = {x, y, x + size(rng), y + size(rng)};
        index.SetBox(index.Visible[r], boxes[r]);
        const TDrawExtent kept = index.Box(index.Visible[r]);
        ASSERT_TRUE(kept.Left <= boxes[r].Left && kept.Top <= boxes[r].Top && kept.Right >= boxes[r].Right && kept.Bottom >= boxes[r].Bottom);
      }
      if (kind == 0)
        index.BuildRows();
      else
        index.BuildPolar(static_cast<double>(base), static_cast<double>(base));
      std::vector<TNode*> got;
      for (int q = 0; q < 200; ++q) {
        const std::int64_t x = pos(rng), y = pos(rng);
        const TDrawExtent area{x, y, x + size(rng) * 5, y + size(rng) * 5};
        index.Query(area, got);
        std::size_t k = 0;
        for (std::size_t r = 0; r < boxes.size(); ++r) {
          const bool meets = boxes[r].Intersects(area), near = boxes[r].Grown(step).Intersects(area);
          const bool returned = k < got.size() && got[k] == index.Visible[r];
          if (returned) ++k;
          ASSERT_TRUE(!meets || returned) << "missed rank " << r;
          ASSERT_TRUE(!returned || near) << "rank " << r << " is far from the area";
        }
        ASSERT_EQ(k, got.size()) << "out of drawing order";
      }
    }
  }
}

TEST(TreeDrawIndex, PolarExtentOfBoxes) {
  const struct {
    TDrawExtent Box;
    bool Apart;
    double RLo, RHi, ALo, AHi;
  } cases[] = {
      // Right of the centre, across the x axis: angles on both sides of 0 (y grows downwards).
      {{10, -10, 20, 10}, true, 10, std::hypot(20, 10), 2 * std::numbers::pi - std::atan2(10, 10), 2 * std::numbers::pi + std::atan2(10, 10)},
      // Above the centre: around a quarter turn.
      {{-5, -30, 5, -20}, true, 20, std::hypot(5, 30), std::atan2(20, 5), std::atan2(20, -5)},
      // Holding the centre: every angle.
      {{-1, -1, 1, 1}, false, 0, std::hypot(1, 1), 0, 2 * std::numbers::pi},
  };
  for (const auto& c : cases) {
    double rLo, rHi, aLo, aHi;
    EXPECT_EQ(TTreeDrawIndex::PolarExtent(c.Box, 0, 0, rLo, rHi, aLo, aHi), c.Apart);
    EXPECT_NEAR(rLo, c.RLo, 1e-9);
    EXPECT_NEAR(rHi, c.RHi, 1e-9);
    EXPECT_NEAR(aLo, c.ALo, 1e-9);
    EXPECT_NEAR(aHi, c.AHi, 1e-9);
  }
}

}  // namespace
}  // namespace orva
