#include "core/MMatrixHelpers.h"
#include "core/MParallelMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/MErrorMessages.h"
#include "core/MSystemInfo.h"

namespace orva {

namespace {

// The rows of M must hold what the shape promises, so a wrong n never reads or writes outside.
void CheckShape(const PDistanceMatrix& M, int n, bool IsSquare, const char* routine) {
  bool ok = n >= 0 && M.size() >= static_cast<std::size_t>(n);
  for (int i = 0; ok && i < n; ++i)
    ok = M[static_cast<std::size_t>(i)].size() >= static_cast<std::size_t>(IsSquare ? n : i + 1);
  if (!ok)
    RaiseErrorMessage(HC_Unexpected_Error, std::string(routine) + ": the matrix has fewer than " +
                                               std::to_string(n) + " taxa");
}

// Taxa i and j as (min, max) after checking them against n; false when there is nothing to do.
bool OrderedTaxa(int n, int i, int j, const char* routine, std::size_t& a, std::size_t& b) {
  if (i < 0 || j < 0 || i >= n || j >= n)
    RaiseErrorMessage(HC_Unexpected_Error, std::string(routine) + ": taxon " +
                                               std::to_string(i < 0 || i >= n ? i : j) +
                                               " is outside 0.." + std::to_string(n - 1));
  a = static_cast<std::size_t>(std::min(i, j));
  b = static_cast<std::size_t>(std::max(i, j));
  return a != b;
}

// Work(t) for t = 0..Threads-1, each on a thread of its own; the calling thread takes 0 and
// those for which no thread could be had.
template <class TWork>
void OnThreads(int threads, TWork&& work) {
  std::vector<std::thread> pool;
  int started = 1;
  try {
    for (; started < threads; ++started) pool.emplace_back(work, started);
  } catch (const std::system_error&) {
    // No more threads to be had: this one takes the rest.
  }
  for (int t = started; t < threads; ++t) work(t);
  work(0);
  for (std::thread& t : pool) t.join();
}

// Rows[k] (row R0 + k of a symmetric matrix, k < Count <= kRowGroup) gets its values above the
// diagonal from the lower parts of the later rows of Lower, read a few neighbours at a time
// instead of one value per row visited.
constexpr int kRowGroup = 8;
void CopyValuesAboveDiagonal(const PDistanceMatrix& lower, int n, int r0, int count, double* const* rows) {
  for (int j = r0 + 1; j < n; ++j) {
    const double* low = lower[static_cast<std::size_t>(j)].data() + r0;
    for (int k = 0; k < std::min(count, j - r0); ++k) rows[k][j] = low[k];
  }
}

}  // namespace

PDistanceMatrix CreateDistanceMatrixOnThreads(int n, bool IsSquare, int Threads) {
  if (n < 0) RaiseErrorMessage(HC_Unexpected_Error, "CreateDistanceMatrix: negative size");
  const auto rows = static_cast<std::uint64_t>(n);
  const std::uint64_t cells = IsSquare ? rows * rows : rows * (rows + 1) / 2;
  CheckMemoryFor(cells * sizeof(double) + rows * sizeof(std::vector<double>),
                 "A distance matrix of " + std::to_string(n) + " taxa");
  // Below about a megabyte of values a thread costs more than it saves.
  constexpr std::uint64_t kCellsPerThread = 1 << 17;
  const int threads = static_cast<int>(std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::max(Threads, 1)), 1,
                                                                 std::max<std::uint64_t>(1, cells / kCellsPerThread)));
  try {
    PDistanceMatrix m(static_cast<std::size_t>(n));
    std::atomic<bool> failed{false};
    auto allocate = [&](int first) {
      try {
        for (int i = first; i < n; i += threads)
          m[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(IsSquare ? n : i + 1));
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    };
    OnThreads(threads, allocate);
    if (failed) throw std::bad_alloc();
    return m;
  } catch (const std::bad_alloc&) {
    RaiseErrorMessage(HC_Unexpected_Error, "Out of memory");
  }
}

void ExpandLowerTriangle(PDistanceMatrix& M, int n, int Threads) {
  CheckShape(M, n, false, "ExpandLowerTriangle");
  const int groups = (n + kRowGroup - 1) / kRowGroup;
  const int threads = std::clamp(Threads, 1, std::max(1, groups / 16));
  // First every row gets its length, then the columns above the diagonal are copied from the
  // later rows' lower parts, which no row's growth changes.
  std::atomic<bool> failed{false};
  OnThreads(threads, [&](int first) {
    try {
      for (int i = first; i < n; i += threads) M[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  if (failed) RaiseErrorMessage(HC_Unexpected_Error, "Out of memory");
  OnThreads(threads, [&](int first) {
    for (int g = first; g < groups; g += threads) {
      const int i0 = g * kRowGroup, count = std::min(n - i0, kRowGroup);
      double* rows[kRowGroup];
      for (int k = 0; k < count; ++k) {
        rows[k] = M[static_cast<std::size_t>(i0 + k)].data();
        rows[k][i0 + k] = 0;
      }
      CopyValuesAboveDiagonal(M, n, i0, count, rows);
    }
  });
}

void CopyFullRows(const PDistanceMatrix& Lower, int n, int r0, int count, double* out) {
  CheckShape(Lower, n, false, "CopyFullRows");
  if (r0 < 0 || count < 0 || r0 + count > n)
    RaiseErrorMessage(HC_Unexpected_Error, "CopyFullRows: rows outside 0.." + std::to_string(n - 1));
  for (int g = 0; g < count; g += kRowGroup) {
    double* rows[kRowGroup];
    const int size = std::min(count - g, kRowGroup);
    for (int k = 0; k < size; ++k) {
      const int i = r0 + g + k;
      rows[k] = out + static_cast<std::ptrdiff_t>(g + k) * n;
      const double* low = Lower[static_cast<std::size_t>(i)].data();
      std::copy(low, low + i, rows[k]);
      rows[k][i] = 0;
    }
    CopyValuesAboveDiagonal(Lower, n, r0 + g, size, rows);
  }
}

void ForEachRowOnThreads(int n, int Threads, const std::function<void(int Row)>& Work, int MinRows) {
  const int threads = std::clamp(Threads, 1, std::max(1, n / std::max(1, MinRows)));
  OnThreads(threads, [&](int first) {
    for (int i = first; i < n; i += threads) Work(i);
  });
}

PDistanceMatrix CreateDistanceMatrix(int n, bool IsSquare) { return CreateDistanceMatrixOnThreads(n, IsSquare, 1); }

PDistanceMatrix CreateSquareMatrix(int n) { return CreateDistanceMatrix(n, true); }

TDoubleArray CreateDoubleArray(int n) {
  if (n < 0) RaiseErrorMessage(HC_Unexpected_Error, "CreateDoubleArray: negative size");
  try {
    return TDoubleArray(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    RaiseErrorMessage(HC_Unexpected_Error, "Out of memory");
  }
}

void CopyDistanceMatrix(int n, PDistanceMatrix& Dst, const PDistanceMatrix& Src, bool IsSquare) {
  CheckShape(Src, n, IsSquare, "CopyDistanceMatrix");
  CheckShape(Dst, n, IsSquare, "CopyDistanceMatrix");
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const std::size_t cols = IsSquare ? static_cast<std::size_t>(n) : i;
    for (std::size_t j = 0; j < cols; ++j) Dst[i][j] = Src[i][j];
  }
}

void CopySquareMatrix(const PDistanceMatrix& Src, PDistanceMatrix& Dst, int n) {
  CopyDistanceMatrix(n, Dst, Src, true);
}

void FreeDistanceMatrix(PDistanceMatrix& M, int /*n*/) { FreeMemAndNil(M); }

void FreeMatrixAndNil(PDistanceMatrix& M, int /*n*/) { FreeMemAndNil(M); }

void SwapMatrixTaxa(PDistanceMatrix& M, int n, int i, int j) {
  CheckShape(M, n, true, "SwapMatrixTaxa");
  std::size_t a, b;
  if (!OrderedTaxa(n, i, j, "SwapMatrixTaxa", a, b)) return;
  // Entries below the diagonal trade only with entries below it, and those above with those
  // above, so a matrix that keeps, say, distances below and errors above stays consistent.
  for (std::size_t k = 0; k < a; ++k) {
    std::swap(M[b][k], M[a][k]);
    std::swap(M[k][b], M[k][a]);
  }
  for (std::size_t k = a + 1; k < b; ++k) {
    std::swap(M[b][k], M[k][a]);
    std::swap(M[k][b], M[a][k]);
  }
  for (std::size_t k = b + 1; k < static_cast<std::size_t>(n); ++k) {
    std::swap(M[k][b], M[k][a]);
    std::swap(M[b][k], M[a][k]);
  }
}

void SwapDistMatrixTaxa(PDistanceMatrix& M, int n, int i, int j) {
  CheckShape(M, n, false, "SwapDistMatrixTaxa");
  std::size_t a, b;
  if (!OrderedTaxa(n, i, j, "SwapDistMatrixTaxa", a, b)) return;
  // Only entries with row > column exist: the partner of (b, k) lies in row a or column a.
  for (std::size_t k = 0; k < a; ++k) std::swap(M[b][k], M[a][k]);
  for (std::size_t k = a + 1; k < b; ++k) std::swap(M[b][k], M[k][a]);
  for (std::size_t k = b + 1; k < static_cast<std::size_t>(n); ++k) std::swap(M[k][b], M[k][a]);
}

void SqrtMatrixEntries(PDistanceMatrix& M, int n, bool Full) {
  CheckShape(M, n, Full, "SqrtMatrixEntries");
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const std::size_t cols = Full ? static_cast<std::size_t>(n) : i + 1;
    for (std::size_t j = 0; j < cols; ++j) {
      double& v = M[i][j];
      if (j == i)
        v = -1;
      else if (v > 0)
        v = std::sqrt(v);
    }
  }
}

void SqrtArrayEntries(int n, std::span<double> Values) {
  const std::size_t count = std::min(Values.size(), static_cast<std::size_t>(std::max(n, 0)));
  for (std::size_t i = 0; i < count; ++i)
    if (Values[i] > 0) Values[i] = std::sqrt(Values[i]);
}

}  // namespace orva
