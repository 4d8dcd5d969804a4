#pragma once
// The agglomeration that UPGMA and every neighbour-joining builder share: the clusters, their
// distances in the matrix's lower triangle, the pair scan and the tree's node pairs and lengths.
// Neighbour-joining itself is one routine with its variants as options (a weighted reduction, a
// random scan order, a progress call per merge), so every caller joins the same pairs.

#include <functional>
#include <utility>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {

// The clusters of one agglomeration. Live clusters occupy slots 0..c-1 in the order of their
// first taxon's row; the distance of slots a < b is M[b][a]. Removing a slot moves the lower
// triangle of the rows after it up by one, so every slot's distances stay one contiguous run
// (row b, entries 0..b-1) and the pair scan reads memory in order. Only the lower triangle is
// written; the upper one restores it at the end (destructor).
class TAgglomeration {
 public:
  // Refuses a matrix with fewer rows or columns than the tree has taxa.
  TAgglomeration(TTreeData& tree, PDistanceMatrix& m);
  ~TAgglomeration();
  TAgglomeration(const TAgglomeration&) = delete;
  TAgglomeration& operator=(const TAgglomeration&) = delete;

  double& D(int a, int b) { return a < b ? M[b][a] : M[a][b]; }

  // The merge of slots i < j into node N + (N - C): the new cluster takes slot i.
  int Join(int i, int j, double blenI, double blenJ);
  // Drops slot j; the slots after it move down by one.
  void Remove(int j);

  // The pair (a, b), a < b, to join: the pair of slots b = 1..C-1, a = 0..b-1 (scanned in this
  // order) with the smallest value (A x d(a, b) - R[b]) - R[a] (no R: d(a, b)), and among equal
  // values the one scanned last.
  std::pair<int, int> ChoosePair(double A, const double* R) const;
  // The same over the scan order Order (the positions scanned x = 1..C-1, y = 0..x-1 as the pairs
  // (Order[y], Order[x]), the value (A x d - R[Order[x]]) - R[Order[y]]); Rank is Order's inverse.
  std::pair<int, int> ChoosePairInOrder(double A, const double* R, const int* Rank) const;

  TTreeData& FTree;
  PDistanceMatrix& M;
  const int N;
  int C;
  std::vector<int> Node;  // node number of each slot's cluster
};

// Adds row[0..len-1] to sums[0..len-1] and returns the row's own sum (in partial sums, so the
// additions do not wait for one another).
double AddRowToColumns(const double* __restrict row, double* __restrict sums, int len);

struct TNJOptions {
  // The reduction d(u, k) = L d(i, k) + (1 - L) d(j, k) - (1 - L) L d(i, j), L from the net
  // divergences (1/2 for a distance below 1e-12 and at the last join), in place of the average.
  bool Weighted = false;
  // Scan order drawn afresh at every merge from this generator; nullptr: the fixed order.
  TRandomGenerator* Random = nullptr;
  // Called after each merge with the number of clusters before it; true stops the build.
  std::function<bool(int Clusters)> OnMerge;
};

// Neighbour-joining of Tree's NoOfOTUs taxa from M into Tree's node pairs and branch lengths
// (Tree must have them); negative lengths stay. The root is node 2n-2, in the middle of the last
// join. M comes back unchanged. False when OnMerge stopped the build (the tree is incomplete).
bool NeighborJoin(TTreeData& Tree, PDistanceMatrix& M, const TNJOptions& Options);

}  // namespace orva
