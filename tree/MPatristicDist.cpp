/*
 * Computes the path length between each pair of taxa in a rooted tree, and copies the records and
 * lists that can hold such distances. The matrix comes from two passes over one node order: the
 * way down sums branch lengths into depths, the way back up gathers the taxa below each node and
 * fills in the pairs that meet there. A missing root, a child number out of range or a wrong node
 * count raises EOrvaError before the matrix is allocated.
 */
#include "tree/MPatristicDist.h"

#include "core/EOrvaError.h"
#include "core/MSystemInfo.h"
#include "tree/MTreeData.h"

namespace orva {

void TPatristicDist::Assign(const TPatristicDist& other) {
  TaxonA = other.TaxonA;
  TaxonB = other.TaxonB;
  Name = other.Name;
  Distance = other.Distance;
}

int TPatristicDistances::Add(std::unique_ptr<TPatristicDist> item) {
  FItems.push_back(std::move(item));
  return Count() - 1;
}

void TPatristicDistances::Assign(const TPatristicDistances& other) {
  // Assigning a list to itself must stop here, because Clear would destroy the items about to be
  // copied.
  if (&other == this) return;
  IntValue = other.IntValue;
  DoubleValue = other.DoubleValue;
  Clear();
  for (const auto& item : other.FItems) {
    auto copy = std::make_unique<TPatristicDist>();
    copy->Assign(*item);
    FItems.push_back(std::move(copy));
  }
}

std::vector<double> ComputePatristicDistances(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  const int nodes = 2 * n - 1;
  const int root = tree.GetRootIndex();
  if (root < 0) throw EOrvaError("The tree has no root.");
  // Depth of every node below the root, top down in an explicit order (no recursion).
  std::vector<double> depth(static_cast<std::size_t>(nodes), 0.0);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(nodes));
  // Taxa are nodes 0..N-1 and internal node k is node N+k, hence the shift; the root's own depth
  // stays 0.
  order.push_back(n + root);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int v = order[i];
    if (v < n) continue;
    // N taxa need 2N-1 nodes, 7 for N = 4. Without this stop a cycle would lengthen the list for
    // ever.
    if (order.size() > static_cast<std::size_t>(nodes)) throw EOrvaError("The tree's nodes form a cycle.");
    const TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(v - n)];
    for (int c : {nd.des1, nd.des2}) {
      if (c < 0 || c >= nodes) throw EOrvaError("The tree names a missing node.");
      depth[static_cast<std::size_t>(c)] = depth[static_cast<std::size_t>(v)] + tree.BLen(c);
      order.push_back(c);
    }
  }
  if (order.size() != static_cast<std::size_t>(nodes))
    throw EOrvaError("The tree does not connect all its nodes.");
  // Bottom up: the taxa below each node; pairs split by a node meet there.
  CheckMemoryFor(static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) * sizeof(double),
                 "The patristic distances of " + std::to_string(n) + " taxa");
  std::vector<double> d(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  std::vector<std::vector<int>> below(static_cast<std::size_t>(nodes));
  // Children were appended after their parent, so in reverse both child lists are complete when
  // the parent reads them.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int v = *it;
    if (v < n) {
      below[static_cast<std::size_t>(v)].push_back(v);
      continue;
    }
    const TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(v - n)];
    std::vector<int>& left = below[static_cast<std::size_t>(nd.des1)];
    std::vector<int>& right = below[static_cast<std::size_t>(nd.des2)];
    const double twice = 2 * depth[static_cast<std::size_t>(v)];
    for (int i : left)
      for (int j : right) {
        // The stretch from the root to the meeting node is in both depths and drops out: depths 3
        // and 5 meeting at depth 1 give 3 + 5 - 2 = 6.
        const double dist = depth[static_cast<std::size_t>(i)] + depth[static_cast<std::size_t>(j)] - twice;
        d[static_cast<std::size_t>(i) * n + j] = dist;
        d[static_cast<std::size_t>(j) * n + i] = dist;
      }
    std::vector<int>& mine = below[static_cast<std::size_t>(v)];
    mine = std::move(left);
    mine.insert(mine.end(), right.begin(), right.end());
    std::vector<int>().swap(right);
  }
  return d;
}

}  // namespace orva
