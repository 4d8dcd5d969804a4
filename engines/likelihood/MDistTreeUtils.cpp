/*
 * Checks distance matrices and trees, then hands them to the neighbour-joining and
 * minimum-evolution engines and converts the results to the caller's layout. The two
 * neighbour-joining builders share one path and differ in the weighting option. The least-squares
 * and search routines work on a private copy of the topology held in a tree list, and write to the
 * caller's tree or arrays after the engine has finished. Missing distances have to be filled
 * before a builder is called, because the matrix check refuses negative values.
 */
#include "engines/likelihood/MDistTreeUtils.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "engines/distance/MMETreeComputer.h"
#include "engines/distance/MNJCore.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

std::string Num(int i) { return std::to_string(i); }

// Sizes are checked before any value is read, so the row pointers below stay within bounds for n
// columns. A matrix larger than n is accepted and its surplus ignored.
void CheckMatrix(const PDistanceMatrix& D, int n, const std::string& who) {
  if (static_cast<int>(D.size()) < n)
    throw EOrvaError(who + ": the distance matrix has " + Num(static_cast<int>(D.size())) + " rows, fewer than the " +
                     Num(n) + " taxa of the tree.");
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(D[static_cast<std::size_t>(i)].size()) < n)
      throw EOrvaError(who + ": row " + Num(i + 1) + " of the distance matrix has fewer than " + Num(n) + " values.");
  // Both triangles are checked and the diagonal is skipped. The finiteness test is needed besides
  // the sign test because NaN < 0 is false. Messages number the taxa from 1, smaller number first.
  for (int i = 0; i < n; ++i) {
    const double* row = D[static_cast<std::size_t>(i)].data();
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      if (!std::isfinite(row[j]))
        throw EOrvaError(who + ": the distance between taxa " + Num(std::min(i, j) + 1) + " and " + Num(std::max(i, j) + 1) +
                         " is not a finite number.");
      if (row[j] < 0)
        throw EOrvaError(who + ": the distance between taxa " + Num(std::min(i, j) + 1) + " and " + Num(std::max(i, j) + 1) +
                         " is missing; missing distances must be filled first.");
    }
  }
}

void CheckTree(const TTreeData& Tree, const std::string& who) {
  if (!Tree.isBLen()) throw EOrvaError(who + ": the tree of " + Num(Tree.NoOfOTUs()) + " taxa has no branch lengths to write into.");
}

// Tree and matrix are checked before the join starts, so refused input leaves both untouched.
void BuildNJ(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* random, bool weighted, const std::string& who) {
  CheckTree(Tree, who);
  CheckMatrix(D, Tree.NoOfOTUs(), who);
  TNJOptions options;
  options.Weighted = weighted;
  options.Random = random;
  NeighborJoin(Tree, D, options);
}

// The parent of every node of a binary tree of n taxa; refuses anything else.
std::vector<int> Parents(std::span<const TInternalNode> pairs, int n, const std::string& who) {
  // A tree of n taxa has 2n - 1 nodes: taxa 0..n-1, then n - 1 internal ones. For n = 4 these are
  // 0..3 and 4..6. An entry still at -1 after the loop marks a node without a parent.
  std::vector<int> parent(static_cast<std::size_t>(2 * n - 1), -1);
  for (int k = 0; k < n - 1; ++k) {
    const int x = n + k;
    for (int c : {pairs[static_cast<std::size_t>(k)].des1, pairs[static_cast<std::size_t>(k)].des2}) {
      // A child outside the node range, a node joined to itself and a node that already has a
      // parent are refused. The range tests come first because c indexes the parent array.
      if (c < 0 || c > 2 * n - 2 || c == x || parent[static_cast<std::size_t>(c)] >= 0)
        throw EOrvaError(who + ": the tree of " + Num(n) + " taxa is not one binary tree (node " + Num(x) + ").");
      parent[static_cast<std::size_t>(c)] = x;
    }
  }
  int roots = 0;
  for (int x = 0; x < 2 * n - 1; ++x) roots += parent[static_cast<std::size_t>(x)] < 0 ? 1 : 0;
  if (roots != 1) throw EOrvaError(who + ": the tree of " + Num(n) + " taxa is not one binary tree.");
  return parent;
}

const std::string KOLSWho = "Least-squares branch lengths";
const std::string KMEWho = "Minimum-evolution search";

}  // namespace

void MakeNJTree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder) {
  BuildNJ(Tree, D, RandomOrder, false, "Neighbor-joining");
}

void MakeWeightedNJTree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder) {
  BuildNJ(Tree, D, RandomOrder, true, "Weighted neighbor-joining");
}

// Pairs are visited in the lower triangle and each result is mirrored. Three rounds of substitutes
// follow one another, and a later round runs only while the value is still negative, since a round
// may itself have picked up a missing distance.
void FillMissingDistances(PDistanceMatrix& D, int n) {
  if (n < 2) return;
  if (static_cast<int>(D.size()) < n) throw EOrvaError("Filling missing distances: the matrix has fewer than " + Num(n) + " rows.");
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(D[static_cast<std::size_t>(i)].size()) < n)
      throw EOrvaError("Filling missing distances: row " + Num(i + 1) + " has fewer than " + Num(n) + " values.");
  auto d = [&D](int a, int b) -> double& { return D[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]; };
  // The nearest (first) and the previously nearest (second) neighbour of x among distances 0..10.
  auto nearest = [&](int x, int& first, int& second) {
    // The second neighbour is the one that was nearest before the last improvement, not the second
    // smallest distance. With distances 5, 3, 4 in scan order, first ends at the 3 and second at
    // the 5. On equal distances the later taxon wins.
    first = second = 0;
    double best = 10.0;
    for (int k = 0; k < n; ++k) {
      if (k == x) continue;
      const double v = d(x, k);
      if (v >= 0 && v <= best) {
        second = first;
        first = k;
        best = v;
      }
    }
  };
  for (int p = 1; p < n; ++p)
    for (int q = 0; q < p; ++q) {
      if (!(d(p, q) < 0)) continue;
      int a1, a2, b1, b2;
      nearest(p, a1, a2);
      nearest(q, b1, b2);
      double& v = d(p, q);
      // When p lies closer to its neighbour than q does to its own, p's neighbour stands in for p.
      // With d(p, a1) = 0.1 and d(q, b1) = 0.3, the value becomes d(a1, q) if that is known.
      if (d(p, a1) < d(q, b1)) {
        if (d(a1, q) > -0.5) v = d(a1, q);
        else if (d(p, a2) < d(q, b1) && d(a2, q) > -0.5) v = d(a2, q);
      }
      if (v < 0) {
        // Otherwise q's neighbours stand in for q, and failing that the distance between the two
        // nearest neighbours is tried.
        if (d(p, b1) > -0.5) v = d(p, b1);
        else if (d(q, b2) < d(p, a1) && d(p, b2) > -0.5) v = d(p, b2);
        else v = d(a1, b1);
      }
      // The last round combines a second neighbour with the other side's neighbours.
      if (v < 0) {
        if (d(p, a2) < d(q, b2) && d(a2, b1) > -0.5) v = d(a2, b1);
        else if (d(a1, b2) > -0.5) v = d(a1, b2);
        else v = d(a2, b2);
      }
      if (v < 0) v = 0;
      // Mirrored at once, because the neighbour search for later pairs reads whole rows.
      d(q, p) = v;
    }
}

double ComputeOLSBLens(TTreeData& Tree, PDistanceMatrix& D) {
  const int n = Tree.NoOfOTUs();
  CheckTree(Tree, KOLSWho);
  CheckMatrix(D, n, KOLSWho);
  for (int i = 0; i < n; ++i) D[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0;
  const std::vector<int> parent = Parents(Tree.NodeArray(), n, KOLSWho);
  // Two taxa have no inner structure to fit, so the engine is bypassed.
  if (n == 2) {
    // One edge: its least-squares length is the distance, held on the first taxon's side.
    Tree.SetBLen(0, D[0][1]);
    Tree.SetBLen(1, 0);
    return D[0][1];
  }
  int root = -1;
  for (int x = n; x < 2 * n - 1 && root < 0; ++x)
    if (parent[static_cast<std::size_t>(x)] < 0) root = x;
  // The computer holds the root at 2n-2: swap the two labels where the root lies elsewhere.
  const int top = 2 * n - 2;
  // The swap is its own inverse, so one function translates labels in both directions. With n = 4
  // and the root at 4, nodes 4 and 6 trade places and 5 stays.
  auto relabel = [root, top](int x) { return x == root ? top : x == top ? root : x; };
  TTreeList list;
  {
    auto work = std::make_unique<TTreeData>(n, true, false, false);
    auto src = Tree.NodeArray();
    auto dst = work->NodeArray();
    for (int k = 0; k < n - 1; ++k) {
      // Slot k of the copy describes new node n + k, so its children come from the old node that
      // now carries this label, and they are relabelled too.
      const TInternalNode& nd = src[static_cast<std::size_t>(relabel(n + k) - n)];
      dst[static_cast<std::size_t>(k)] = {relabel(nd.des1), relabel(nd.des2)};
    }
    list.Add(std::move(work));
  }
  TMETreeComputer computer(&list, &D);
  const double length = computer.ComputeBLens()->Value;
  const std::vector<TMETreeNode>& nodes = computer.Nodes();
  // After the root moved next to taxon n-1, each branch on the taxon's old path to the root is
  // held by the node that was its upper end.
  std::vector<int> holder(static_cast<std::size_t>(2 * n - 1));
  for (int x = 0; x < 2 * n - 1; ++x) holder[static_cast<std::size_t>(x)] = x;
  // With n = 4 and taxon 3 below 4, 4 below 5 and 5 below root 6, the holders of 3, 4 and 5 become
  // 4, 5 and 6. If taxon n - 1 already hangs on the root, nothing shifts.
  if (parent[static_cast<std::size_t>(n - 1)] != root)
    for (int x = n - 1; x != root; x = parent[static_cast<std::size_t>(x)])
      holder[static_cast<std::size_t>(relabel(x))] = relabel(parent[static_cast<std::size_t>(x)]);
  for (int i = 0; i < 2 * n - 2; ++i) {
    const int h = holder[static_cast<std::size_t>(relabel(i))];
    // A branch whose holder is the root gets 0; it is the upper end of the old path, where the two
    // root branches form a single edge.
    Tree.SetBLen(i, h == top ? 0.0 : nodes[static_cast<std::size_t>(h)].BLen);
  }
  return length;
}

// The caller's arrays are written only after the search has returned, so an exception leaves them
// as they were. Below three taxa there is nothing to rearrange and the given lengths are just
// summed.
double SearchMETree(std::span<TInternalNode> Pairs, std::span<double> BLens, int n, PDistanceMatrix& D) {
  if (static_cast<int>(Pairs.size()) < n - 1 || static_cast<int>(BLens.size()) < 2 * n - 2)
    throw EOrvaError(KMEWho + ": the tree's arrays are shorter than " + Num(n) + " taxa need.");
  double sum = 0;
  if (n >= 3) {
    CheckMatrix(D, n, KMEWho);
    const std::vector<int> parent = Parents(Pairs, n, KMEWho);
    if (parent[static_cast<std::size_t>(2 * n - 2)] >= 0) throw EOrvaError(KMEWho + ": the tree is not rooted at node " + Num(2 * n - 2) + ".");
    TTreeList list;
    auto work = std::make_unique<TTreeData>(n, true, false, false);
    std::copy(Pairs.begin(), Pairs.begin() + (n - 1), work->NodeArray().begin());
    list.Add(std::move(work));
    TMETreeComputer computer(&list, &D);
    computer.MaxTrees = 1;
    // Keeps the search on the copied topology instead of a fresh neighbour-joining tree.
    computer.InitialTreeByNJ = false;
    computer.ComputeTree();
    const TTreeData& result = *list.Items(0);
    std::copy(result.NodeArray().begin(), result.NodeArray().end(), Pairs.begin());
    for (int i = 0; i < 2 * n - 2; ++i) BLens[static_cast<std::size_t>(i)] = result.BLen(i);
  }
  for (int i = 0; i < 2 * n - 2; ++i) sum += BLens[static_cast<std::size_t>(i)];
  return sum;
}

// The search works directly on Tree's own arrays, so its result replaces the neighbour-joining
// tree in place. The returned length is dropped.
void MakeMETree(TTreeData& Tree, PDistanceMatrix& D, TRandomGenerator* RandomOrder) {
  MakeNJTree(Tree, D, RandomOrder);
  SearchMETree(Tree.NodeArray(), Tree.BLenArray(), Tree.NoOfOTUs(), D);
}

}  // namespace orva
