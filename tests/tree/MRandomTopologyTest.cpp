#include "tree/MRandomTopology.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// Depth of every node below the root (the last internal node), counted in branches.
int TreeHeight(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  std::vector<int> depth(static_cast<std::size_t>(2 * n - 1), 0);
  int height = 0;
  for (int k = n - 2; k >= 0; --k) {
    TInternalNode node;
    tree.Node(k, node);
    for (int child : {node.des1, node.des2}) {
      depth[static_cast<std::size_t>(child)] = depth[static_cast<std::size_t>(n + k)] + 1;
      height = std::max(height, depth[static_cast<std::size_t>(child)]);
    }
  }
  return height;
}

TEST(RandomTopology, TaxaAreJoinedInRoundsOfPairs) {
  TRandomGenerator random(85);
  for (int n : {2, 3, 5, 8, 13, 100, 1000}) {
    const auto tree = RandomTopology(n, random);
    std::vector<int> seen(static_cast<std::size_t>(2 * n - 1), 0);
    for (int k = 0; k < n - 1; ++k) {
      TInternalNode node;
      ASSERT_TRUE(tree->Node(k, node));
      // Children were formed before their parent.
      EXPECT_LT(node.des1, n + k);
      EXPECT_LT(node.des2, n + k);
      ++seen[static_cast<std::size_t>(node.des1)];
      ++seen[static_cast<std::size_t>(node.des2)];
    }
    // Every node but the root is the child of exactly one node.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 2 * n - 2) << n;
    EXPECT_EQ(seen.back(), 0) << n;
    int log2 = 0;
    while ((1 << log2) < n) ++log2;
    EXPECT_EQ(TreeHeight(*tree), log2) << n;
  }
}

TEST(RandomTopology, FiveTaxaJoinTwoPairsThenOneThenTheLast) {
  TRandomGenerator random(3);
  const auto tree = RandomTopology(5, random);
  TInternalNode node;
  // Round one: nodes 5 and 6 join taxa; round two: node 7 joins one of them with the carried
  // taxon or both; the root joins what is left.
  for (int k : {0, 1}) {
    tree->Node(k, node);
    EXPECT_LT(node.des1, 5);
    EXPECT_LT(node.des2, 5);
  }
  tree->Node(3, node);
  EXPECT_TRUE(node.des1 == 7 || node.des2 == 7);
}

}  // namespace
}  // namespace orva
