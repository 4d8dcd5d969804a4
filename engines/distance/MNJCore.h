#pragma once
// The agglomerations that UPGMA and every neighbour-joining builder share: the clusters, their
// distances in the matrix's lower triangle, and the tree's node pairs and lengths.
// Neighbour-joining is one routine with its variants as options (a weighted reduction, a random
// scan order, a progress call per merge), so every caller joins the same pairs.
//
// Both builders choose the pair a plain scan of every pair would choose: the smallest value, and
// among equal values the one scanned last (slots b = 1..C-1, a = 0..b-1, in slot order). They
// find it without that scan: neighbour-joining keeps each cluster's distances sorted and stops a
// row once a bound on its values passes the best pair (so a step reads a few entries per row);
// UPGMA keeps every row's minimum and repairs only the rows a merge touched.

#include <functional>
#include <utility>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {

// The clusters of one agglomeration. A cluster keeps the matrix row of its first taxon; the live
// rows in increasing order are the slots 0..C-1, so a merge never moves a distance. The distance
// of rows x < y is M[y][x]. Only the lower triangle is written; the upper one restores it at the
// end (destructor).
class TAgglomeration {
 public:
  // Refuses a matrix with fewer rows or columns than the tree has taxa.
  TAgglomeration(TTreeData& tree, PDistanceMatrix& m);
  ~TAgglomeration();
  TAgglomeration(const TAgglomeration&) = delete;
  TAgglomeration& operator=(const TAgglomeration&) = delete;

  double& D(int x, int y) { return x < y ? M[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]
                                         : M[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]; }
  int Clusters() const { return static_cast<int>(Rows.size()); }

  // The merge of rows x < y into node 2N - C: the new cluster keeps row x.
  int Join(int x, int y, double blenX, double blenY);
  // Drops row y, which sits in slot s; the slots after it move down by one.
  void Remove(int s);

  TTreeData& FTree;
  PDistanceMatrix& M;
  const int N;
  std::vector<int> Rows;   // the live rows in slot order
  std::vector<int> Node;   // node number of each row's cluster
};

struct TNJOptions {
  // The reduction d(u, k) = L d(i, k) + (1 - L) d(j, k) - (1 - L) L d(i, j), L from the net
  // divergences (1/2 for a distance below 1e-12 and at the last join), in place of the average.
  bool Weighted = false;
  // Scan order drawn afresh at every merge from this generator; nullptr: the fixed order.
  TRandomGenerator* Random = nullptr;
  // Called after each merge with the number of clusters before it; true stops the build.
  std::function<bool(int Clusters)> OnMerge;
  // Threads that sort the clusters' distances at the start (large matrices only); the joins
  // themselves run on the calling thread, so the tree is the same on any count.
  int Threads = 1;
};

// Neighbour-joining of Tree's NoOfOTUs taxa from M into Tree's node pairs and branch lengths
// (Tree must have them); negative lengths stay. The pair joined is the one with the smallest
// (C - 2) d(a, b) - R[a] - R[b] (the net divergence of the later-scanned cluster subtracted
// first); among equal values the one scanned last. The root is node 2n-2, in the middle of the
// last join. M comes back unchanged. False when OnMerge stopped the build (the tree is incomplete).
bool NeighborJoin(TTreeData& Tree, PDistanceMatrix& M, const TNJOptions& Options);

// UPGMA of Tree's taxa from M: the closest pair joined (among equal distances the one scanned
// last), each at half their distance, the new cluster's distances the size-weighted averages.
// The lengths written are node heights (the caller turns them into branch lengths). M comes back
// unchanged. False when OnMerge (the number of clusters before the merge) stopped the build.
bool UPGMAJoin(TTreeData& Tree, PDistanceMatrix& M, const std::function<bool(int Clusters)>& OnMerge);

}  // namespace orva
