#pragma once
// Distance matrices made on several threads (rows as CreateDistanceMatrix lays them out).

#include <functional>

#include "core/MMatrixHelpers.h"

namespace orva {

// CreateDistanceMatrix with the rows of a large matrix allocated and zeroed on THREADS threads
// (each takes every THREADS-th row), so the first touches of fresh memory and the allocator's work
// do not run one after another. The same failures as CreateDistanceMatrix.
PDistanceMatrix CreateDistanceMatrixOnThreads(int n, bool IsSquare, int Threads);

// The N rows of the lower triangle M (row i holding columns 0..i at least) become the full rows
// of the symmetric matrix (N values, 0 on the diagonal), filled on THREADS threads; rows that are
// long enough already keep their place. A triangle with fewer rows than N is refused.
void ExpandLowerTriangle(PDistanceMatrix& M, int n, int Threads);

// Rows R0..R0+Count-1 (within 0..N-1) of the full symmetric matrix whose lower triangle is Lower
// (0 on the diagonal) into Out, one row of N values after another; the values above the diagonal
// are read a few neighbours at a time, so large matrices are not read one cache line per value.
void CopyFullRows(const PDistanceMatrix& Lower, int n, int r0, int count, double* out);

// Work(i) for every row i < N, shared out over THREADS threads (each takes every THREADS-th
// row; fewer threads when a thread would get fewer than MinRows rows). Work must not throw.
void ForEachRowOnThreads(int n, int Threads, const std::function<void(int Row)>& Work, int MinRows = 64);

}  // namespace orva
