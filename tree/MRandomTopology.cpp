/*
 * Builds a random binary tree by pairing entries of a pool, round after round, until one is left;
 * a pair uses up one internal node, so N taxa fill N-1 of them.
 */
#include "tree/MRandomTopology.h"

#include <numeric>

#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {

void RandomJoinTaxa(TTreeData& tree, int offset, int n, std::vector<int> pool, TRandomGenerator& random) {
  std::vector<char> taken;
  std::vector<int> next;
  std::span<TInternalNode> nodes = tree.NodeArray();
  while (pool.size() > 1) {
    const int size = static_cast<int>(pool.size());
    const int pairs = size / 2;
    taken.assign(pool.size(), 0);
    next.clear();
    next.reserve(static_cast<std::size_t>(pairs + 1));
    // Redraws until it hits an entry not yet taken in this round, which ends because a round draws
    // at most 2 * (size / 2) entries.
    auto draw = [&] {
      int at = random.URan(size);
      while (taken[static_cast<std::size_t>(at)]) at = random.URan(size);
      taken[static_cast<std::size_t>(at)] = 1;
      return pool[static_cast<std::size_t>(at)];
    };
    for (int k = 0; k < pairs; ++k) {
      TInternalNode& node = nodes[static_cast<std::size_t>(offset + k)];
      node.des1 = draw();
      node.des2 = draw();
      next.push_back(n + offset + k);
    }
    for (int i = 0; i < size; ++i)
      if (!taken[static_cast<std::size_t>(i)]) next.push_back(pool[static_cast<std::size_t>(i)]);
    // Five taxa fill internal nodes 0 and 1, then 2, then 3, while the pool shrinks from 5 to 3, 2
    // and 1.
    offset += pairs;
    pool.swap(next);
  }
}

std::unique_ptr<TTreeData> RandomTopology(int n, TRandomGenerator& random) {
  auto tree = std::make_unique<TTreeData>(n, false, false, false);
  std::vector<int> pool(static_cast<std::size_t>(n));
  std::iota(pool.begin(), pool.end(), 0);
  RandomJoinTaxa(*tree, 0, n, std::move(pool), random);
  return tree;
}

}  // namespace orva
