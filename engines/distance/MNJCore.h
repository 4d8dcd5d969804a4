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

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"
#include "tree/MTreeData.h"

namespace orva {

// The clusters of one agglomeration over a matrix that is only read: a square, or a lower
// triangle (row i holding at least i values). A cluster keeps the matrix row of its first taxon;
// the live rows in increasing order are the slots 0..C-1. The distance of two taxa is the
// matrix's M[y][x] (x < y); a merged cluster keeps its distances to every cluster alive when it
// was formed in a row of its own, beside the matrix, and a pair with a merged cluster is read in
// the row of the one formed later. So the input is never written (nothing to restore, and a
// matrix shared with the data stays intact while the tree is built), and the extra memory is
// the rows of the merged clusters that live.
//
// Those rows hold values only, packed one after another in large pieces that are reused: a bit
// per matrix row says which rows a merged row holds (with the count of held rows before each
// word of bits), so a value is found in constant time. Entries no longer read (clusters that
// died or were merged again since) and the rows of dead clusters are squeezed out once a
// sixteenth of what is held (at least 4 values a taxon) has been placed since the last time: the extra
// memory stays near the live pairs, and pages once taken serve again.
class TAgglomeration {
 public:
  // Refuses a matrix with fewer rows than the tree has taxa, or a row shorter than its index.
  TAgglomeration(TTreeData& tree, const PDistanceMatrix& m);
  TAgglomeration(const TAgglomeration&) = delete;
  TAgglomeration& operator=(const TAgglomeration&) = delete;

  // The distance of live rows x != y.
  double D(int x, int y) const;
  int Clusters() const { return static_cast<int>(Rows.size()); }
  bool IsMerged(int x) const { return Formed[static_cast<std::size_t>(x)] >= 0; }
  // The distance of merged row x to row k, which x holds: k lived and was formed before x when x
  // was formed, and neither has died or been merged again since.
  double Own(int x, int k) const {
    const TOwnRow& r = OwnRows[static_cast<std::size_t>(x)];
    const std::size_t w = static_cast<std::size_t>(k) >> 6;
    return r.Vals[r.Before[w] + BitCount(r.Bits[w] & ((std::uint64_t{1} << (k & 63)) - 1))];
  }
  // Visit(k, d) for every row k that merged row x holds, k increasing.
  template <class TVisit>
  void ForEachOwn(int x, TVisit visit) const;

  // The merge of rows x < y into node 2N - C: the new cluster keeps row x.
  int Join(int x, int y, double blenX, double blenY);
  // Row x holds the cluster just merged, with the distances Reduce(k, D(x, k), D(y, k)) to every
  // other live row k.
  template <class TReduce>
  void MergeRows(int x, int y, TReduce reduce);
  // Drops row y, which sits in slot s (its own distances go with it); the slots after it move
  // down by one.
  void Remove(int s);
  // Squeezes out of the merged clusters' rows the entries no longer read, once a sixteenth of
  // what is held has been placed since the last time (values move: no pointer into a row may be held
  // across it).
  void CompactMergedRows();

  TTreeData& FTree;
  const PDistanceMatrix& M;
  const int N;
  std::vector<int> Rows;     // the live rows in slot order
  std::vector<int> Node;     // node number of each row's cluster
  std::vector<int> Formed;   // the merge that formed each row's cluster; -1: a taxon

 private:
  struct TOwnRow {
    double* Vals = nullptr;  // in the order of the rows held
    std::size_t Piece = 0, At = 0;  // where Vals lies in the pieces
    std::vector<std::uint64_t> Bits;    // the rows held
    std::vector<std::uint32_t> Before;  // held rows before each word of Bits
  };
  static std::size_t BitCount(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::size_t>((v * 0x0101010101010101u) >> 56);
  }
  // Room for Count values at the end of the pieces (a new piece when the last is full).
  double* Place(TOwnRow& row, std::size_t count);
  static void CountBefore(TOwnRow& row);

  int FMerges = 0;
  std::vector<char> FAlive;
  std::vector<TOwnRow> OwnRows;
  std::vector<std::unique_ptr<double[]>> FPieces;
  std::size_t FPieceSize = 0, FWords = 0;
  std::size_t FTailPiece = 0, FTailAt = 0;  // where the next row goes
  std::size_t FPlaced = 0, FCompactAt = 0;  // values placed since the last squeeze (held or not)
};

template <class TVisit>
void TAgglomeration::ForEachOwn(int x, TVisit visit) const {
  const TOwnRow& r = OwnRows[static_cast<std::size_t>(x)];
  std::size_t p = 0;
  for (std::size_t w = 0; w < r.Bits.size(); ++w)
    for (std::uint64_t b = r.Bits[w]; b; b &= b - 1) visit(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(b))), r.Vals[p++]);
}

template <class TReduce>
void TAgglomeration::MergeRows(int x, int y, TReduce reduce) {
  TOwnRow row;
  double* vals = Place(row, Rows.size() - 2);
  row.Bits.assign(FWords, 0);
  std::size_t p = 0;
  for (int k : Rows) {
    if (k == x || k == y) continue;
    row.Bits[static_cast<std::size_t>(k) >> 6] |= std::uint64_t{1} << (k & 63);
    vals[p++] = reduce(k, D(x, k), D(y, k));
  }
  CountBefore(row);
  Formed[static_cast<std::size_t>(x)] = FMerges++;
  OwnRows[static_cast<std::size_t>(x)] = std::move(row);
}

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
// last join. M (square or lower triangle) is only read. False when OnMerge stopped the build (the
// tree is incomplete).
bool NeighborJoin(TTreeData& Tree, const PDistanceMatrix& M, const TNJOptions& Options);

// UPGMA of Tree's taxa from M: the closest pair joined (among equal distances the one scanned
// last), each at half their distance, the new cluster's distances the size-weighted averages.
// The lengths written are node heights (the caller turns them into branch lengths). M (square or
// lower triangle) is only read. False when OnMerge (the number of clusters before the merge)
// stopped the build.
bool UPGMAJoin(TTreeData& Tree, const PDistanceMatrix& M, const std::function<bool(int Clusters)>& OnMerge);

}  // namespace orva
