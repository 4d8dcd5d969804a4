#pragma once
// Matrices of doubles held as rows: square (n rows of n values) or lower-triangular (row i
// holds i+1 values, the diagonal included; the distance of taxa i > j is M[i][j]). Rows are
// separate blocks, so no single allocation grows with n squared. The matrix owns its rows;
// "freeing" empties it.

#include <span>
#include <vector>

namespace orva {

using TDoubleArray = std::vector<double>;
using PDistanceMatrix = std::vector<TDoubleArray>;

// n rows of n values when IsSquare, else i+1 values in row i. An allocation failure raises the
// out-of-memory message (code 4523); no half-built matrix reaches the caller.
PDistanceMatrix CreateDistanceMatrix(int n, bool IsSquare);
// n x n, every value 0.
PDistanceMatrix CreateSquareMatrix(int n);
TDoubleArray CreateDoubleArray(int n);

// Dst(i, j) := Src(i, j) for all i, j < n when IsSquare; else for j < i only (the diagonal of
// Dst stays).
void CopyDistanceMatrix(int n, PDistanceMatrix& Dst, const PDistanceMatrix& Src, bool IsSquare);
void CopySquareMatrix(const PDistanceMatrix& Src, PDistanceMatrix& Dst, int n);

// The value of taxa i and j of a square or a lower-triangular matrix (the row of the larger one
// where the row is too short for the other).
inline double DistanceAt(const PDistanceMatrix& M, int i, int j) {
  const std::vector<double>& row = M[static_cast<std::size_t>(i)];
  return static_cast<std::size_t>(j) < row.size() ? row[static_cast<std::size_t>(j)]
                                                  : M[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
}

// Release the rows and the row block; an empty matrix is fine.
void FreeDistanceMatrix(PDistanceMatrix& M, int n);
void FreeMatrixAndNil(PDistanceMatrix& M, int n);
template <class T>
void FreeMemAndNil(std::vector<T>& Block) {
  std::vector<T>().swap(Block);
}

// Exchange taxa i and j of a square matrix whose two triangles may hold different quantities
// (each triangle stays in itself; the diagonal and the pair M[a][b], M[b][a] stay) / of a
// lower-triangular one (stored entries only; M[b][a] stays).
void SwapMatrixTaxa(PDistanceMatrix& M, int n, int i, int j);
void SwapDistMatrixTaxa(PDistanceMatrix& M, int n, int i, int j);

// Variances to standard errors in place: every diagonal value becomes -1; every value below the
// diagonal (and above it when Full) that is > 0 becomes its square root; others stay. Without
// Full the upper triangle is not visited, so lower-triangular matrices work too.
void SqrtMatrixEntries(PDistanceMatrix& M, int n, bool Full);
// Every value > 0 among the first n becomes its square root.
void SqrtArrayEntries(int n, std::span<double> Values);

}  // namespace orva
