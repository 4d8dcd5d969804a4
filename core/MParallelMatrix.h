#pragma once
// Distance matrices made on several threads (rows as CreateDistanceMatrix lays them out).

#include "core/MMatrixHelpers.h"

namespace orva {

// CreateDistanceMatrix with the rows of a large matrix allocated and zeroed on THREADS threads
// (each takes every THREADS-th row), so the first touches of fresh memory and the allocator's work
// do not run one after another. The same failures as CreateDistanceMatrix.
PDistanceMatrix CreateDistanceMatrixOnThreads(int n, bool IsSquare, int Threads);

}  // namespace orva
