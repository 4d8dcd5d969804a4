#pragma once
// Small helpers of the distance-tree tests: matrices from trees and back.

#include <cmath>
#include <random>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "tree/MTreeData.h"

namespace orva::testing {

// A square matrix from its rows.
inline PDistanceMatrix Matrix(const std::vector<std::vector<double>>& rows) {
  PDistanceMatrix m = CreateSquareMatrix(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows.size(); ++j) m[i][j] = rows[i][j];
  return m;
}

// The path lengths between the taxa of a tree (its additive matrix).
inline PDistanceMatrix Patristic(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  const std::vector<int> parent = tree.ParentArray();
  std::vector<std::vector<double>> up(static_cast<std::size_t>(n));  // distance from taxon to each ancestor
  PDistanceMatrix d = CreateSquareMatrix(n);
  auto path = [&](int taxon) {
    std::vector<std::pair<int, double>> p;
    double len = 0;
    for (int x = taxon; x >= 0; x = parent[static_cast<std::size_t>(x)]) {
      p.push_back({x, len});
      if (parent[static_cast<std::size_t>(x)] >= 0) len += tree.BLen(x);
    }
    return p;
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const auto a = path(i), b = path(j);
      double best = -1;
      for (const auto& [x, la] : a) {
        for (const auto& [y, lb] : b)
          if (x == y) {
            best = la + lb;
            break;
          }
        if (best >= 0) break;
      }
      d[i][j] = d[j][i] = best;
    }
  return d;
}

// A random binary tree of n taxa (rooted at node 2n-2) with lengths in [lo, hi).
inline TTreeData RandomTree(int n, std::mt19937& rng, double lo = 0.05, double hi = 0.5) {
  TTreeData tree(n, true, false, false);
  std::vector<int> pool(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
  std::uniform_real_distribution<double> len(lo, hi);
  for (int k = 0; k < n - 1; ++k) {
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    const std::size_t a = pick(rng);
    const int x = pool[a];
    pool.erase(pool.begin() + static_cast<long>(a));
    std::uniform_int_distribution<std::size_t> pick2(0, pool.size() - 1);
    const std::size_t b = pick2(rng);
    const int y = pool[b];
    pool[b] = n + k;
    tree.NodeArray()[static_cast<std::size_t>(k)] = {x, y};
    tree.SetBLen(x, len(rng));
    tree.SetBLen(y, len(rng));
  }
  return tree;
}

inline double MaxDiff(const PDistanceMatrix& a, const PDistanceMatrix& b, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) m = std::max(m, std::fabs(a[i][j] - b[i][j]));
  return m;
}

}  // namespace orva::testing
