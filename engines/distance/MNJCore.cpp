#include "engines/distance/MNJCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/EOrvaError.h"
#include "core/MParallelMatrix.h"

namespace orva {
namespace {

constexpr double KInf = std::numeric_limits<double>::infinity();

// The smallest of row[j] + mask[j], j = 0..len-1 (a mask is 0, or +inf for a column to pass over).
double MaskedRowMinimum(const double* row, const double* mask, int len) {
  double m = KInf;
  int j = 0;
#ifdef __SSE2__
  if (len >= 2) {
    __m128d vm = _mm_set1_pd(KInf);
    for (; j + 2 <= len; j += 2) vm = _mm_min_pd(vm, _mm_add_pd(_mm_loadu_pd(row + j), _mm_loadu_pd(mask + j)));
    const double lo = _mm_cvtsd_f64(vm), hi = _mm_cvtsd_f64(_mm_unpackhi_pd(vm, vm));
    m = lo < hi ? lo : hi;
  }
#endif
  for (; j < len; ++j)
    if (row[j] + mask[j] < m) m = row[j] + mask[j];
  return m;
}

// One entry of a cluster's distances while they are sorted: a float key never above the distance
// (so a bound formed from it is a true lower bound) and the other cluster's row. The lists keep
// only the other cluster's row: a valid entry's distance does not change while both clusters
// live, so its key is formed again from the distance when it is read, and the lists take half
// the memory.
struct TSortedEntry {
  float Key;
  int Col;
};

float LowerKey(double d) {
  float f = static_cast<float>(d);
  if (static_cast<double>(f) > d) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

// A key's bits made to order as an unsigned integer.
std::uint32_t KeyBits(float key) {
  std::uint32_t u;
  std::memcpy(&u, &key, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// By key, equal keys by row: a total order, so a list can be continued from its last entry.
bool EntryBefore(const TSortedEntry& p, const TSortedEntry& q) {
  const std::uint32_t bp = KeyBits(p.Key), bq = KeyBits(q.Key);
  return bp != bq ? bp < bq : p.Col < q.Col;
}

// Sorts by key, equal keys in their given order: four stable counting passes of a byte each over
// the keys' bits made to order as unsigned integers (the lists are thousands long and one is
// sorted at every merge). An even number of passes ends in the list itself.
void SortEntries(std::vector<TSortedEntry>& list, std::vector<TSortedEntry>& scratch) {
  const std::size_t len = list.size();
  if (len < 64) {
    std::stable_sort(list.begin(), list.end(), [](const TSortedEntry& p, const TSortedEntry& q) { return p.Key < q.Key; });
    return;
  }
  const auto bits = KeyBits;
  scratch.resize(len);
  TSortedEntry* from = list.data();
  TSortedEntry* to = scratch.data();
  for (const int shift : {0, 8, 16, 24}) {
    std::size_t count[257] = {};
    for (std::size_t e = 0; e < len; ++e) ++count[((bits(from[e].Key) >> shift) & 0xFFu) + 1];
    for (std::size_t b = 1; b < 257; ++b) count[b] += count[b - 1];
    for (std::size_t e = 0; e < len; ++e) to[count[(bits(from[e].Key) >> shift) & 0xFFu]++] = from[e];
    std::swap(from, to);
  }
}

// A taxon's list starts with its nearest this many clusters and is continued when a scan reaches
// its end (the matrix row holds the rest): a scan reads a few entries per row, so the lists of
// the taxa need not hold the whole triangle again.
constexpr std::size_t KFirstEntries = 32;

// The smallest Count of Entries in order, appended to List (Entries is reordered); true when
// that took them all.
bool AppendSmallest(std::vector<TSortedEntry>& entries, std::size_t count, std::vector<int>& list) {
  const bool all = entries.size() <= count;
  if (!all) {
    std::nth_element(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count), entries.end(), EntryBefore);
    entries.resize(count);
  }
  std::sort(entries.begin(), entries.end(), EntryBefore);
  for (const TSortedEntry& e : entries) list.push_back(e.Col);
  return all;
}

// The state of one neighbour-joining run beside the agglomeration: net divergences, and for
// every cluster the clusters older than itself in the order of their distances. A pair lives in
// the list of the younger of its clusters; an entry whose cluster has died or been replaced by a
// younger one is stale and skipped (and dropped when it leads its list). Each list's first valid entry
// is mirrored in flat arrays, so a step reads the lists only of rows whose bound can still win.
// A merged cluster's list is whole; a taxon's holds its nearest clusters and grows on demand.
class TNJState {
 public:
  TNJState(TAgglomeration& a, int threads)
      : A(a), R(Size(), 0.0), Key(Size()), Alive(Size(), 1), Born(Size()), Lists(Size()), Complete(Size(), 1), First(Size(), 0),
        HeadKey(Size(), KInf), HeadD(Size(), 0.0), HeadCol(Size(), -1) {
    const int n = a.N;
    for (int y = 0; y < n; ++y) {
      Born[Index(y)] = y;
      Key[Index(y)] = y;
    }
    // Every row's sorted list on its own (each thread with its scratch list); the net
    // divergences are summed in one order below, so they are the same on any count.
    ForEachRowOnThreads(n, n >= 256 ? threads : 1, [this](int y) {
      thread_local std::vector<TSortedEntry> entries;
      if (y == 0) return;
      const double* row = A.M[Index(y)].data();
      entries.resize(Index(y));
      for (int x = 0; x < y; ++x) entries[Index(x)] = {LowerKey(row[x]), x};
      Complete[Index(y)] = AppendSmallest(entries, KFirstEntries, Lists[Index(y)]);
      AdvanceHead(y);
    });
    for (int y = 1; y < n; ++y) {
      const double* row = a.M[Index(y)].data();
      double sum = 0;
      for (int x = 0; x < y; ++x) {
        R[Index(x)] += row[x];
        sum += row[x];
      }
      R[Index(y)] += sum;
    }
    NextBorn = n;
  }

  // The pair of rows (x < y) the full scan would choose under the current scan keys.
  std::pair<int, int> Choose(double Am) {
    double maxR = -KInf;
    for (int row : A.Rows) maxR = std::max(maxR, R[Index(row)]);
    Reset();
    // Every row's nearest cluster first: the bound bites from the start.
    for (int u : A.Rows)
      if (HeadCol[Index(u)] >= 0) Consider(Am, u, HeadCol[Index(u)], HeadD[Index(u)]);
    for (int u : A.Rows) {
      const std::size_t iu = Index(u);
      const double ru = R[iu];
      if (HeadCol[iu] < 0 || Beyond(Am * HeadKey[iu], ru, maxR)) continue;
      const std::vector<int>& list = Lists[iu];
      // Stale entries are passed over (their clusters have died or been merged since); the first
      // valid one beyond the bound ends the row.
      for (std::size_t e = Index(First[iu]) + 1;; ++e) {
        if (e >= list.size() && !Extend(u)) break;
        ++Visited;
        const int v = list[e];
        if (!Valid(u, v)) continue;
        const double d = Value(u, v);
        if (Beyond(Am * static_cast<double>(LowerKey(d)), ru, maxR)) break;
        Consider(Am, u, v, d);
      }
    }
    return {std::min(BestU, BestV), std::max(BestU, BestV)};
  }

  // The same pair by a scan of every live pair. Where the values lie close together (a star-like
  // matrix) the bound prunes little and the lists fill with stale entries, which every step
  // reads again; then this scan is the cheaper one.
  std::pair<int, int> ChooseByScan(double Am) {
    Reset();
    // Each pair once, read where it lives: two taxa in the younger one's matrix row, a pair with
    // a merged cluster in the row of the one formed later (as the lists hold them).
    Taxa.clear();
    for (int r : A.Rows)
      if (!A.IsMerged(r)) Taxa.push_back(r);
    for (std::size_t s = 1; s < Taxa.size(); ++s) {
      const int u = Taxa[s];
      const double* row = A.M[Index(u)].data();
      for (std::size_t t = 0; t < s; ++t) Scan(Am, u, Taxa[t], row[Taxa[t]]);
    }
    for (int u : A.Rows)
      if (A.IsMerged(u))
        A.ForEachOwn(u, [&](int k, double d) {
          if (Valid(u, k)) Scan(Am, u, k, d);
        });
    return {std::min(BestU, BestV), std::max(BestU, BestV)};
  }

  // Choose, or the scan while Choose read more than a quarter as many entries as there are pairs:
  // the scan then serves a run of steps, twice as long after each try of Choose that read as many
  // again, and the lists are tried once more after each run. Both give the pair of the full scan.
  std::pair<int, int> ChooseStep(double Am) {
    if (ScanLeft > 0) {
      --ScanLeft;
      return ChooseByScan(Am);
    }
    Visited = 0;
    const std::pair<int, int> chosen = Choose(Am);
    const double pairs = 0.5 * static_cast<double>(A.Clusters()) * (A.Clusters() - 1);
    if (4.0 * static_cast<double>(Visited) > pairs) {
      ScanLeft = ScanRun;
      ScanRun *= 2;
    } else {
      ScanRun = KFirstScanRun;
    }
    return chosen;
  }

  // With three or four clusters the values are equal in exact arithmetic (three: every pair;
  // four: a pair and its complement, both -(the sum of the four distances across)), so rounding
  // alone would pick among them. The value is formed so that equal ones are identical doubles,
  // and the tie rule decides: nothing for three, d(a, b) + d(c, d) for four.
  std::pair<int, int> ChooseAmongFew() {
    const std::vector<int>& rows = A.Rows;
    const int c = static_cast<int>(rows.size());
    Reset();
    for (int p = 0; p < c; ++p)
      for (int q = p + 1; q < c; ++q) {
        double v = 0;
        if (c == 4) {
          int o[2], m = 0;
          for (int t = 0; t < 4; ++t)
            if (t != p && t != q) o[m++] = t;
          v = A.D(rows[Index(p)], rows[Index(q)]) + A.D(rows[Index(o[0])], rows[Index(o[1])]);
        }
        Offer(v, rows[Index(p)], rows[Index(q)]);
      }
    return {std::min(BestU, BestV), std::max(BestU, BestV)};
  }

  // Row x now holds the merge of x and y, its own row its distances to the live clusters.
  void Merged(int x, int y) {
    double sum = 0;
    // The larger of the two old lists' buffers takes the new one (no fresh pages at every merge).
    std::vector<int> list = std::move(Lists[Index(x)].capacity() >= Lists[Index(y)].capacity() ? Lists[Index(x)] : Lists[Index(y)]);
    Entries.clear();
    A.ForEachOwn(x, [&](int k, double d) {
      sum += d;
      Entries.push_back({LowerKey(d), k});
    });
    SortEntries(Entries, Scratch);
    TakeRows(Entries, list);
    R[Index(x)] = sum;
    Lists[Index(x)] = std::move(list);
    Complete[Index(x)] = 1;
    First[Index(x)] = 0;
    Born[Index(x)] = NextBorn++;
    Alive[Index(y)] = 0;
    std::vector<int>().swap(Lists[Index(y)]);
    HeadCol[Index(y)] = -1;
    AdvanceHead(x);
    // Only lists led by x or y lost their first valid entry.
    for (int k : A.Rows)
      if (k != x && k != y && (HeadCol[Index(k)] == x || HeadCol[Index(k)] == y)) AdvanceHead(k);
  }

  TAgglomeration& A;
  std::vector<double> R;   // net divergence of each live row
  std::vector<int> Key;    // scan position of each live row's cluster

 private:
  std::size_t Size() const { return static_cast<std::size_t>(A.N); }
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
  bool Valid(int u, int v) const { return Alive[Index(v)] && Born[Index(v)] < Born[Index(u)]; }
  // The distance of row u to the older cluster v of one of its list's entries.
  double Value(int u, int v) const { return A.IsMerged(u) ? A.Own(u, v) : A.M[Index(u)][Index(v)]; }

  static void TakeRows(const std::vector<TSortedEntry>& sorted, std::vector<int>& list) {
    list.resize(sorted.size());
    for (std::size_t e = 0; e < sorted.size(); ++e) list[e] = sorted[e].Col;
  }

  // Continues a taxon's list after its last entry with the next valid clusters by distance (as
  // many again as it holds); false when none are left.
  bool Extend(int u) {
    const std::size_t iu = Index(u);
    if (Complete[iu]) return false;
    std::vector<int>& list = Lists[iu];
    const double* row = A.M[iu].data();
    const TSortedEntry last{LowerKey(row[list.back()]), list.back()};
    thread_local std::vector<TSortedEntry> entries;
    entries.clear();
    for (int x = 0; x < u; ++x) {
      if (!Valid(u, x)) continue;
      const TSortedEntry e{LowerKey(row[x]), x};
      if (EntryBefore(last, e)) entries.push_back(e);
    }
    const std::size_t before = list.size();
    Complete[iu] = AppendSmallest(entries, std::max(KFirstEntries, before), list);
    return list.size() > before;
  }

  void AdvanceHead(int u) {
    const std::size_t iu = Index(u);
    std::vector<int>& list = Lists[iu];
    int& f = First[iu];
    for (;;) {
      while (f < static_cast<int>(list.size()) && !Valid(u, list[Index(f)])) ++f;
      if (f < static_cast<int>(list.size()) || !Extend(u)) break;
    }
    if (f == static_cast<int>(list.size())) {
      HeadCol[iu] = -1;
      return;
    }
    // Stale entries ahead of the head go once they are half the list.
    if (f >= 64 && Index(f) * 2 >= list.size()) {
      list.erase(list.begin(), list.begin() + f);
      f = 0;
    }
    HeadCol[iu] = list[Index(f)];
    HeadD[iu] = Value(u, HeadCol[iu]);
    HeadKey[iu] = LowerKey(HeadD[iu]);
  }

  // True when no entry at or after scaled key Ad can beat the best pair: its value is at least
  // (Ad - ru) - maxR. The values are formed with rounding; a margin far above it keeps every
  // pair that can tie.
  bool Beyond(double Ad, double ru, double maxR) const {
    return (Ad - ru) - maxR > Best + 1e-12 * (std::fabs(Ad) + std::fabs(ru) + std::fabs(maxR));
  }

  void Reset() {
    Best = KInf;
    BestU = BestV = -1;
    KeyHi = KeyLo = -1;
  }

  // The full scan's value: the net divergence of the later-scanned cluster is subtracted first.
  void Consider(double Am, int u, int v, double d) {
    const int ku = Key[Index(u)], kv = Key[Index(v)];
    const int hiRow = ku > kv ? u : v, loRow = ku > kv ? v : u;
    Offer((Am * d - R[Index(hiRow)]) - R[Index(loRow)], u, v);
  }

  // Consider, with the pairs that cannot win passed over at once.
  void Scan(double Am, int u, int v, double d) {
    const int ku = Key[Index(u)], kv = Key[Index(v)];
    const double q = ku > kv ? (Am * d - R[Index(u)]) - R[Index(v)] : (Am * d - R[Index(v)]) - R[Index(u)];
    if (!(q > Best)) Offer(q, u, v);
  }

  // Among equal values the pair scanned last wins.
  void Offer(double q, int u, int v) {
    const int ku = Key[Index(u)], kv = Key[Index(v)];
    const int hi = std::max(ku, kv), lo = std::min(ku, kv);
    if (BestU < 0 || q < Best || (q == Best && (hi > KeyHi || (hi == KeyHi && lo > KeyLo)))) {
      Best = q;
      KeyHi = hi;
      KeyLo = lo;
      BestU = u;
      BestV = v;
    }
  }

  std::vector<char> Alive;
  std::vector<long long> Born;
  std::vector<std::vector<int>> Lists;
  std::vector<char> Complete;  // the list holds every cluster older than its own
  std::vector<int> First;  // entries before it are stale
  std::vector<double> HeadKey, HeadD;  // the first valid entry of each list
  std::vector<int> HeadCol;            // its cluster; -1: none
  std::vector<TSortedEntry> Entries, Scratch;  // a list while it is sorted
  std::vector<int> Taxa;                       // the live taxa of a scan, increasing
  long long NextBorn = 0;
  static constexpr int KFirstScanRun = 8;
  std::size_t Visited = 0;  // list entries read by the last Choose
  int ScanLeft = 0, ScanRun = KFirstScanRun;
  double Best = KInf;
  int BestU = -1, BestV = -1, KeyHi = -1, KeyLo = -1;
};

}  // namespace

TAgglomeration::TAgglomeration(TTreeData& tree, const PDistanceMatrix& m)
    : FTree(tree), M(m), N(tree.NoOfOTUs()), Rows(static_cast<std::size_t>(N)), Node(static_cast<std::size_t>(N)),
      Formed(static_cast<std::size_t>(N), -1), FAlive(static_cast<std::size_t>(N), 1), OwnRows(static_cast<std::size_t>(N)) {
  if (static_cast<int>(M.size()) < N) throw EOrvaError("The distance matrix has fewer rows than the tree has taxa.");
  for (int i = 0; i < N; ++i) {
    if (static_cast<int>(M[static_cast<std::size_t>(i)].size()) < i)
      throw EOrvaError("Row " + std::to_string(i + 1) + " of the distance matrix is shorter than the rows before it.");
    Node[static_cast<std::size_t>(i)] = i;
  }
  std::iota(Rows.begin(), Rows.end(), 0);
  const std::size_t n = static_cast<std::size_t>(N);
  FWords = (n + 63) / 64;
  // A piece holds 16 of the longest rows, so at most a sixteenth of it is left unused at its end.
  FPieceSize = std::max<std::size_t>(16 * n, 1024);
  FCompactAt = 4 * n;
}

double TAgglomeration::D(int x, int y) const {
  const int fx = Formed[static_cast<std::size_t>(x)], fy = Formed[static_cast<std::size_t>(y)];
  if (fx < 0 && fy < 0) return x < y ? M[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] : M[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  return fx > fy ? Own(x, y) : Own(y, x);
}

double* TAgglomeration::Place(TOwnRow& row, std::size_t count) {
  if (FPieces.empty() || FTailAt + count > FPieceSize) {
    if (!FPieces.empty()) ++FTailPiece;
    FTailAt = 0;
    // (Not value-initialised: a piece's pages are taken only as rows are written.)
    if (FTailPiece == FPieces.size()) FPieces.emplace_back(new double[FPieceSize]);
  }
  row.Piece = FTailPiece;
  row.At = FTailAt;
  row.Vals = FPieces[FTailPiece].get() + FTailAt;
  FTailAt += count;
  FPlaced += count;
  return row.Vals;
}

void TAgglomeration::CountBefore(TOwnRow& row) {
  row.Before.resize(row.Bits.size());
  std::uint32_t before = 0;
  for (std::size_t w = 0; w < row.Bits.size(); ++w) {
    row.Before[w] = before;
    before += static_cast<std::uint32_t>(BitCount(row.Bits[w]));
  }
}

int TAgglomeration::Join(int x, int y, double blenX, double blenY) {
  const int node = 2 * N - Clusters();
  TInternalNode& nd = FTree.NodeArray()[static_cast<std::size_t>(node - N)];
  nd.des1 = Node[static_cast<std::size_t>(x)];
  nd.des2 = Node[static_cast<std::size_t>(y)];
  FTree.SetBLen(nd.des1, blenX);
  FTree.SetBLen(nd.des2, blenY);
  Node[static_cast<std::size_t>(x)] = node;
  return node;
}

void TAgglomeration::Remove(int s) {
  const std::size_t y = static_cast<std::size_t>(Rows[static_cast<std::size_t>(s)]);
  FAlive[y] = 0;
  OwnRows[y] = TOwnRow();
  Rows.erase(Rows.begin() + s);
}

void TAgglomeration::CompactMergedRows() {
  if (FPlaced <= FCompactAt) return;
  // The live merged rows in the order they lie in the pieces, each moved down to where the last
  // one kept ends: it never passes its own place, so a forward copy is safe.
  std::vector<int> live;
  for (int r : Rows)
    if (Formed[static_cast<std::size_t>(r)] >= 0) live.push_back(r);
  std::sort(live.begin(), live.end(), [this](int p, int q) {
    const TOwnRow &a = OwnRows[static_cast<std::size_t>(p)], &b = OwnRows[static_cast<std::size_t>(q)];
    return a.Piece != b.Piece ? a.Piece < b.Piece : a.At < b.At;
  });
  std::size_t piece = 0, at = 0;
  FPlaced = 0;
  std::vector<std::uint64_t> kept(FWords);
  for (int r : live) {
    TOwnRow& row = OwnRows[static_cast<std::size_t>(r)];
    const int formed = Formed[static_cast<std::size_t>(r)];
    std::size_t count = 0;
    for (std::size_t w = 0; w < FWords; ++w) {
      std::uint64_t keep = 0;
      for (std::uint64_t b = row.Bits[w]; b; b &= b - 1) {
        const std::uint64_t bit = b & (~b + 1);
        const std::size_t k = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
        if (FAlive[k] && Formed[k] < formed) keep |= bit;
      }
      kept[w] = keep;
      count += BitCount(keep);
    }
    if (at + count > FPieceSize) {
      ++piece;
      at = 0;
    }
    double* to = FPieces[piece].get() + at;
    std::size_t p = 0, q = 0;
    for (std::size_t w = 0; w < FWords; ++w)
      for (std::uint64_t b = row.Bits[w]; b; b &= b - 1, ++p)
        if (kept[w] & b & (~b + 1)) to[q++] = row.Vals[p];
    row.Bits.assign(kept.begin(), kept.end());
    CountBefore(row);
    row.Vals = to;
    row.Piece = piece;
    row.At = at;
    at += count;
    FPlaced += count;
  }
  FTailPiece = piece;
  FTailAt = at;
  FCompactAt = FPlaced + std::max(FPlaced / 16, 4 * static_cast<std::size_t>(N));
}

bool NeighborJoin(TTreeData& Tree, const PDistanceMatrix& M, const TNJOptions& Options) {
  TAgglomeration a(Tree, M);
  if (a.N < 2) return true;
  TNJState st(a, Options.Threads);
  std::vector<int> order;
  if (Options.Random) order.resize(static_cast<std::size_t>(a.N));
  while (a.Clusters() >= 2) {
    a.CompactMergedRows();
    const int c = a.Clusters();
    if (Options.Random) {
      // A fresh order at every merge, the last one included, so the generator's stream after the
      // build does not depend on where ties fell.
      std::iota(order.begin(), order.begin() + c, 0);
      for (int p = 0; p < c; ++p) std::swap(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(p + Options.Random->URan(c - p))]);
      for (int x = 0; x < c; ++x) st.Key[static_cast<std::size_t>(a.Rows[static_cast<std::size_t>(order[static_cast<std::size_t>(x)])])] = x;
    }
    int x = a.Rows[0], y = a.Rows[1];
    if (c > 2) {
      const double cm2 = c - 2;
      std::tie(x, y) = c > 4 ? st.ChooseStep(cm2) : st.ChooseAmongFew();
      const double dij = a.D(x, y);
      const double ri = st.R[static_cast<std::size_t>(x)], rj = st.R[static_cast<std::size_t>(y)];
      a.Join(x, y, (cm2 * dij + ri - rj) / cm2 * 0.5, (cm2 * dij - ri + rj) / cm2 * 0.5);
      const double l = Options.Weighted ? (dij < 1e-12 ? 0.5 : 0.5 + ((rj - ri) / 2 / cm2) / dij) : 0.5;
      a.MergeRows(x, y, [&](int k, double dik, double djk) {
        const double duk = Options.Weighted ? l * dik + (1 - l) * djk - (1 - l) * l * dij : (dik + djk - dij) * 0.5;
        st.R[static_cast<std::size_t>(k)] += (duk - dik) - djk;
        return duk;
      });
      st.Merged(x, y);
    } else {
      const double d = a.D(x, y);
      a.Join(x, y, 0.5 * d, 0.5 * d);
    }
    const bool stop = Options.OnMerge && Options.OnMerge(c);
    a.Remove(static_cast<int>(std::find(a.Rows.begin(), a.Rows.end(), y) - a.Rows.begin()));
    if (stop) return false;
  }
  return true;
}

// Every live row keeps the smallest of its distances to the rows below it and the last row that
// has it; the pair to join is the smallest of those minima, the last row among equal ones. A
// taxon's row is one masked pass over its matrix row (dead and merged columns masked), then the
// merged clusters below it; a merged cluster's row one pass over its own distances.
bool UPGMAJoin(TTreeData& Tree, const PDistanceMatrix& M, const std::function<bool(int Clusters)>& OnMerge) {
  TAgglomeration a(Tree, M);
  const int n = a.N;
  if (n < 2) return true;
  std::vector<int> size(static_cast<std::size_t>(n), 1);
  std::vector<double> mask(static_cast<std::size_t>(n), 0.0);
  std::vector<int> merged;  // the live merged rows, increasing
  std::vector<double> rowMin(static_cast<std::size_t>(n), KInf);
  std::vector<int> rowCol(static_cast<std::size_t>(n), -1);
  auto scanRow = [&](int b) {
    double m = KInf;
    int col = -1;
    if (!a.IsMerged(b)) {
      const double* row = a.M[static_cast<std::size_t>(b)].data();
      m = MaskedRowMinimum(row, mask.data(), b);
      if (m < KInf) {
        col = b - 1;
        while (col > 0 && !(row[col] + mask[static_cast<std::size_t>(col)] == m)) --col;
      }
      for (int q : merged) {
        if (q >= b) break;
        const double v = a.D(q, b);
        if (v < m || (v == m && q > col)) {
          m = v;
          col = q;
        }
      }
    } else {
      for (int k : a.Rows) {
        if (k >= b) break;
        const double v = a.D(b, k);
        if (v <= m) {
          m = v;
          col = k;
        }
      }
    }
    rowMin[static_cast<std::size_t>(b)] = m;
    rowCol[static_cast<std::size_t>(b)] = col;
  };
  for (int b = 1; b < n; ++b) scanRow(b);
  while (a.Clusters() >= 2) {
    a.CompactMergedRows();
    const int c = a.Clusters();
    int y = a.Rows[1];
    double best = rowMin[static_cast<std::size_t>(y)];
    for (int s = 2; s < c; ++s) {
      const int b = a.Rows[static_cast<std::size_t>(s)];
      if (rowMin[static_cast<std::size_t>(b)] <= best) {
        best = rowMin[static_cast<std::size_t>(b)];
        y = b;
      }
    }
    const int x = rowCol[static_cast<std::size_t>(y)];
    const double dij = a.D(x, y);
    a.Join(x, y, 0.5 * dij, 0.5 * dij);
    const double ni = size[static_cast<std::size_t>(x)], nj = size[static_cast<std::size_t>(y)];
    a.MergeRows(x, y, [&](int, double dik, double djk) { return (ni * dik + nj * djk) / (ni + nj); });
    size[static_cast<std::size_t>(x)] += size[static_cast<std::size_t>(y)];
    const bool stop = OnMerge && OnMerge(c);
    a.Remove(static_cast<int>(std::find(a.Rows.begin(), a.Rows.end(), y) - a.Rows.begin()));
    if (stop) return false;
    mask[static_cast<std::size_t>(x)] = mask[static_cast<std::size_t>(y)] = KInf;
    if (const auto it = std::lower_bound(merged.begin(), merged.end(), y); it != merged.end() && *it == y) merged.erase(it);
    if (const auto it = std::lower_bound(merged.begin(), merged.end(), x); it == merged.end() || *it != x) merged.insert(it, x);
    // Row x changed whole; a row above x changed in column x and lost column y.
    if (x != a.Rows[0]) scanRow(x);
    for (int b : a.Rows) {
      if (b <= x) continue;
      const std::size_t ib = static_cast<std::size_t>(b);
      const double v = a.Own(x, b);
      if (rowCol[ib] == x || rowCol[ib] == y) {
        scanRow(b);
        continue;
      }
      if (v < rowMin[ib] || (v == rowMin[ib] && x > rowCol[ib])) {
        rowMin[ib] = v;
        rowCol[ib] = x;
      }
    }
  }
  return true;
}

}  // namespace orva
