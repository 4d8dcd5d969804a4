#include "engines/distance/MNJCore.h"

#include <algorithm>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/EOrvaError.h"

namespace orva {
namespace {

double Value(const double* row, int j, double A, double ri, const double* R) {
  return R ? (A * row[j] - ri) - R[j] : row[j];
}

double RowMinimum(const double* row, int len, double A, double ri, const double* R) {
  double m = Value(row, 0, A, ri, R);
  int j = 1;
#ifdef __SSE2__
  if (len >= 3) {
    __m128d vm = _mm_set1_pd(m);
    const __m128d va = _mm_set1_pd(A), vr = _mm_set1_pd(ri);
    for (; j + 2 <= len; j += 2) {
      const __m128d x = _mm_loadu_pd(row + j);
      const __m128d q = R ? _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(va, x), vr), _mm_loadu_pd(R + j)) : x;
      vm = _mm_min_pd(vm, q);
    }
    const double lo = _mm_cvtsd_f64(vm), hi = _mm_cvtsd_f64(_mm_unpackhi_pd(vm, vm));
    m = lo < hi ? lo : hi;
  }
#endif
  for (; j < len; ++j) {
    const double q = Value(row, j, A, ri, R);
    if (q < m) m = q;
  }
  return m;
}

}  // namespace

TAgglomeration::TAgglomeration(TTreeData& tree, PDistanceMatrix& m)
    : FTree(tree), M(m), N(tree.NoOfOTUs()), C(N), Node(static_cast<std::size_t>(N)) {
  if (static_cast<int>(M.size()) < N) throw EOrvaError("The distance matrix has fewer rows than the tree has taxa.");
  for (int i = 0; i < N; ++i) {
    if (static_cast<int>(M[static_cast<std::size_t>(i)].size()) < N) throw EOrvaError("The distance matrix is not square.");
    Node[static_cast<std::size_t>(i)] = i;
  }
}

TAgglomeration::~TAgglomeration() {
  for (int i = 1; i < N; ++i)
    for (int j = 0; j < i; ++j) M[i][j] = M[j][i];
}

int TAgglomeration::Join(int i, int j, double blenI, double blenJ) {
  const int node = 2 * N - C;
  TInternalNode& nd = FTree.NodeArray()[static_cast<std::size_t>(node - N)];
  nd.des1 = Node[static_cast<std::size_t>(i)];
  nd.des2 = Node[static_cast<std::size_t>(j)];
  FTree.SetBLen(nd.des1, blenI);
  FTree.SetBLen(nd.des2, blenJ);
  Node[static_cast<std::size_t>(i)] = node;
  return node;
}

void TAgglomeration::Remove(int j) {
  for (int b = j + 1; b < C; ++b) {
    double* dst = M[static_cast<std::size_t>(b - 1)].data();
    const double* src = M[static_cast<std::size_t>(b)].data();
    std::copy(src, src + j, dst);
    std::copy(src + j + 1, src + b, dst + j);
  }
  Node.erase(Node.begin() + j);
  --C;
}

// The last pair holding the smallest value: each row's minimum is found first (two lanes at a
// time) and only a row that reaches the best so far is searched backwards for its last column with
// that value. Both passes form every value by the same operations, so they compare identical
// doubles.
std::pair<int, int> TAgglomeration::ChoosePair(double A, const double* R) const {
  int bestRow = 1, bestCol = 0;
  double best = 0;
  for (int i = 1; i < C; ++i) {
    const double* row = M[static_cast<std::size_t>(i)].data();
    const double ri = R ? R[i] : 0.0;
    const double m = RowMinimum(row, i, A, ri, R);
    if (i == 1 || m <= best) {
      best = m;
      bestRow = i;
      int j = i - 1;
      while (j > 0 && Value(row, j, A, ri, R) != m) --j;
      bestCol = j;
    }
  }
  return {bestCol, bestRow};
}

// The rows are still read in memory order; a pair's place in the scan order only decides which
// net divergence is subtracted first and, among equal values, which pair was scanned last (the
// larger of the two ranks, then the smaller).
std::pair<int, int> TAgglomeration::ChoosePairInOrder(double A, const double* R, const int* Rank) const {
  int bestA = 0, bestB = 1;
  double best = 0;
  int keyHi = -1, keyLo = -1;
  for (int b = 1; b < C; ++b) {
    const double* row = M[static_cast<std::size_t>(b)].data();
    const double rb = R[b];
    const int kb = Rank[b];
    for (int a = 0; a < b; ++a) {
      const int ka = Rank[a];
      const double q = ka > kb ? (A * row[a] - R[a]) - rb : (A * row[a] - rb) - R[a];
      const int hi = ka > kb ? ka : kb, lo = ka > kb ? kb : ka;
      if (keyHi < 0 || q < best || (q == best && (hi > keyHi || (hi == keyHi && lo > keyLo)))) {
        best = q;
        keyHi = hi;
        keyLo = lo;
        bestA = a;
        bestB = b;
      }
    }
  }
  return {bestA, bestB};
}

double AddRowToColumns(const double* __restrict row, double* __restrict sums, int len) {
  int k = 0;
  double total = 0;
#ifdef __SSE2__
  __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
  for (; k + 4 <= len; k += 4) {
    const __m128d x0 = _mm_loadu_pd(row + k), x1 = _mm_loadu_pd(row + k + 2);
    _mm_storeu_pd(sums + k, _mm_add_pd(_mm_loadu_pd(sums + k), x0));
    _mm_storeu_pd(sums + k + 2, _mm_add_pd(_mm_loadu_pd(sums + k + 2), x1));
    acc0 = _mm_add_pd(acc0, x0);
    acc1 = _mm_add_pd(acc1, x1);
  }
  const __m128d acc = _mm_add_pd(acc0, acc1);
  total = _mm_cvtsd_f64(acc) + _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc));
#endif
  for (; k < len; ++k) {
    sums[k] += row[k];
    total += row[k];
  }
  return total;
}

bool NeighborJoin(TTreeData& Tree, PDistanceMatrix& M, const TNJOptions& Options) {
  TAgglomeration a(Tree, M);
  const int n = a.N;
  std::vector<double> r(static_cast<std::size_t>(n));
  std::vector<int> order, rank;
  if (Options.Random) {
    order.resize(static_cast<std::size_t>(n));
    rank.resize(static_cast<std::size_t>(n));
  }
  while (a.C >= 2) {
    const int c = a.C;
    if (Options.Random) {
      // A fresh order at every merge, the last one included, so the generator's stream after the
      // build does not depend on where ties fell.
      std::iota(order.begin(), order.begin() + c, 0);
      for (int p = 0; p < c; ++p) std::swap(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(p + Options.Random->URan(c - p))]);
      for (int x = 0; x < c; ++x) rank[static_cast<std::size_t>(order[static_cast<std::size_t>(x)])] = x;
    }
    int j = 1;
    if (c > 2) {
      std::fill(r.begin(), r.begin() + c, 0.0);
      for (int b = 1; b < c; ++b) r[static_cast<std::size_t>(b)] += AddRowToColumns(a.M[static_cast<std::size_t>(b)].data(), r.data(), b);
      const double cm2 = c - 2;
      const auto [pi, pj] = Options.Random ? a.ChoosePairInOrder(cm2, r.data(), rank.data()) : a.ChoosePair(cm2, r.data());
      const int i = pi;
      j = pj;
      const double dij = a.D(i, j);
      const double ri = r[static_cast<std::size_t>(i)], rj = r[static_cast<std::size_t>(j)];
      a.Join(i, j, (cm2 * dij + ri - rj) / cm2 * 0.5, (cm2 * dij - ri + rj) / cm2 * 0.5);
      if (Options.Weighted) {
        const double l = dij < 1e-12 ? 0.5 : 0.5 + ((rj - ri) / 2 / cm2) / dij;
        for (int k = 0; k < c; ++k) {
          if (k == i || k == j) continue;
          a.D(i, k) = l * a.D(i, k) + (1 - l) * a.D(j, k) - (1 - l) * l * dij;
        }
      } else {
        for (int k = 0; k < c; ++k) {
          if (k == i || k == j) continue;
          a.D(i, k) = (a.D(i, k) + a.D(j, k) - dij) * 0.5;
        }
      }
    } else {
      const double d = a.D(0, 1);
      a.Join(0, 1, 0.5 * d, 0.5 * d);
    }
    const bool stop = Options.OnMerge && Options.OnMerge(c);
    a.Remove(j);
    if (stop) return false;
  }
  return true;
}

}  // namespace orva
