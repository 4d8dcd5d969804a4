#pragma once
// Starting trees from distances for the likelihood analyses: neighbour-joining and its variant
// with a weighted reduction, the filling of missing distances, ordinary-least-squares branch
// lengths of a given topology and the minimum-evolution refinement of a neighbour-joining tree.
//
// Distance matrices are square, both triangles filled; the builders work in the lower triangle
// and hand the matrix back unchanged. Missing distances are negative and must be filled first:
// the builders refuse them, as they refuse values that are not finite, a matrix with fewer rows
// or columns than the tree has taxa and a tree without branch lengths to write into.

#include <span>

#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {

// Neighbour-joining of Tree's NoOfOTUs taxa: internal node n+k joins des1 and des2, the root is
// node 2n-2 in the middle of the last join, negative lengths stay. Among pairs of equal criterion
// the last one scanned is joined; with RandomOrder the positions are scanned in an order drawn
// from it at every step (seeded per run or replicate by the caller), nullptr keeps the fixed order.
void MakeNJTree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder);

// The same with the reduction weighted by the two clusters' net divergences,
// d(u, k) = L d(i, k) + (1 - L) d(j, k) - (1 - L) L d(i, j), L unclamped (1/2 for d(i, j) below
// 1e-12 and at the last join). No variance matrix is kept.
void MakeWeightedNJTree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder);

// Replaces every negative distance of the n x n matrix in place, in row order (a filled value is
// used by later pairs): by the distance of one taxon to the other's nearest neighbour, the closer
// side first, then the neighbours' distances to each other, and 0 when nothing is known.
// Distances above 10 are never taken as nearest.
void FillMissingDistances(PDistanceMatrix& D, int n);

// The ordinary-least-squares branch lengths of Tree's topology (rooted anywhere; the root is the
// first internal node without a parent), written into Tree; the two branches at the root get the
// whole edge on one side and 0 on the other. Returns the tree length. Sets D's diagonal to 0.
double ComputeOLSBLens(TTreeData& Tree, PDistanceMatrix& D);

// MakeNJTree, then SearchMETree on Tree's node pairs and branch lengths.
void MakeMETree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder);

// The minimum-evolution search from the tree of n taxa in Pairs (root 2n-2): rearrangements of
// 9, 7 and 5 branches around every internal node until none shortens the tree by 1e-14 or more.
// Rewrites Pairs (rooted on the branch of taxon n-1) and BLens (2n-2 entries; lengths outside the
// rearranged neighbourhoods stay as last computed) and returns the sum of BLens.
double SearchMETree(std::span<TInternalNode> Pairs, std::span<double> BLens, int n, PDistanceMatrix& D);

}  // namespace orva
