#include "core/MMatrixHelpers.h"
#include "core/MParallelMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "core/EOrvaError.h"

namespace orva {
namespace {

// Below the diagonal "distances" 10*row + col, above it "errors" -(10*row + col) - 0.5, on it
// 100 + i: every entry tells where it came from.
PDistanceMatrix Tagged(int n, bool square) {
  PDistanceMatrix m = CreateDistanceMatrix(n, square);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < (square ? n : i + 1); ++j)
      m[i][j] = i == j ? 100 + i : i > j ? 10 * i + j : -(10 * i + j) - 0.5;
  return m;
}

// The exchange of taxa a and b as a relabelling: pair {p, q} now holds what pair
// {pi(p), pi(q)} held, each triangle in itself; the diagonal stays.
double Expected(const PDistanceMatrix& old, int a, int b, int i, int j) {
  if (i == j) return old[i][j];
  const auto pi = [&](int t) { return t == a ? b : t == b ? a : t; };
  const int p = pi(i), q = pi(j);
  return i > j ? old[std::max(p, q)][std::min(p, q)] : old[std::min(p, q)][std::max(p, q)];
}

TEST(MatrixHelpers, SwapTaxaRelabelsBothShapes) {
  const struct {
    int n, i, j;
  } cases[] = {{2, 0, 1}, {5, 1, 3}, {5, 3, 1}, {6, 0, 5}, {6, 2, 3}, {7, 4, 4}, {7, 0, 3}, {7, 3, 6}};
  for (const auto& c : cases) {
    const int a = std::min(c.i, c.j), b = std::max(c.i, c.j);
    for (bool square : {true, false}) {
      const PDistanceMatrix old = Tagged(c.n, square);
      PDistanceMatrix m = old;
      if (square)
        SwapMatrixTaxa(m, c.n, c.i, c.j);
      else
        SwapDistMatrixTaxa(m, c.n, c.i, c.j);
      for (int r = 0; r < c.n; ++r)
        for (int s = 0; s < (square ? c.n : r + 1); ++s)
          EXPECT_EQ(m[r][s], Expected(old, a, b, r, s))
              << (square ? "square" : "lower") << " n=" << c.n << " swap " << c.i << "," << c.j
              << " at " << r << "," << s;
    }
  }
}

TEST(MatrixHelpers, SqrtEntriesTurnVariancesIntoErrors) {
  // 4, 0, -1 below; 9, 0.25 above; diagonal 5.
  const PDistanceMatrix variances = {{5, 9, 0.25}, {4, 5, -3}, {0, -1, 5}};
  PDistanceMatrix full = variances;
  SqrtMatrixEntries(full, 3, true);
  EXPECT_EQ(full, (PDistanceMatrix{{-1, 3, 0.5}, {2, -1, -3}, {0, -1, -1}}));

  PDistanceMatrix lower = {{5}, {4, 5}, {0, -1, 5}};
  SqrtMatrixEntries(lower, 3, false);
  EXPECT_EQ(lower, (PDistanceMatrix{{-1}, {2, -1}, {0, -1, -1}}));

  PDistanceMatrix squareLowerOnly = variances;
  SqrtMatrixEntries(squareLowerOnly, 3, false);
  EXPECT_EQ(squareLowerOnly, (PDistanceMatrix{{-1, 9, 0.25}, {2, -1, -3}, {0, -1, -1}}));

  std::vector<double> a = {16, -4, 0, 2.25, 9};
  SqrtArrayEntries(4, a);
  EXPECT_EQ(a, (std::vector<double>{4, -4, 0, 1.5, 9}));
}

TEST(MatrixHelpers, CreateCopyAndFree) {
  PDistanceMatrix sq = CreateSquareMatrix(3);
  for (const auto& row : sq) EXPECT_EQ(row, (TDoubleArray{0, 0, 0}));
  PDistanceMatrix lower = CreateDistanceMatrix(4, false);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lower[i].size(), i + 1);

  // A lower-triangular copy leaves the destination's diagonal alone.
  const PDistanceMatrix src = Tagged(4, false);
  PDistanceMatrix dst = CreateDistanceMatrix(4, false);
  for (std::size_t i = 0; i < 4; ++i) dst[i][i] = -7;
  CopyDistanceMatrix(4, dst, src, false);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(dst[i][j], i == j ? -7 : src[i][j]);

  const PDistanceMatrix sqSrc = Tagged(3, true);
  CopySquareMatrix(sqSrc, sq, 3);
  EXPECT_EQ(sq, sqSrc);

  PDistanceMatrix empty = CreateDistanceMatrix(0, true);
  EXPECT_TRUE(empty.empty());
  FreeMatrixAndNil(empty, 0);
  FreeDistanceMatrix(sq, 3);
  EXPECT_TRUE(sq.empty());
  TDoubleArray block = CreateDoubleArray(5);
  EXPECT_EQ(block.size(), 5u);
  FreeMemAndNil(block);
  EXPECT_TRUE(block.empty());
}

// Rows made on several threads: every row there, of its size and zero, whatever the count
// (more threads than rows, and a matrix too small to share out).
TEST(MatrixHelpers, MatricesMadeOnThreadsHaveEveryRowZeroed) {
  for (const auto& [n, square, threads] : std::vector<std::tuple<int, bool, int>>{
           {1200, false, 8}, {700, true, 3}, {1200, false, 1}, {5, false, 8}, {600, true, 64}}) {
    const PDistanceMatrix m = CreateDistanceMatrixOnThreads(n, square, threads);
    ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto& row = m[static_cast<std::size_t>(i)];
      ASSERT_EQ(row.size(), static_cast<std::size_t>(square ? n : i + 1)) << n << " row " << i;
      ASSERT_TRUE(std::all_of(row.begin(), row.end(), [](double v) { return v == 0; })) << n << " row " << i;
    }
  }
}

// The full rows of a lower triangle, made in place: symmetric, 0 on the diagonal, every value
// from its place below the diagonal, for triangles and for rows that are full-length already,
// sizes around the rows' grouping, on one thread and on several.
TEST(MatrixHelpers, LowerTrianglesExpandIntoFullSymmetricRows) {
  for (const auto& [n, square, threads] : std::vector<std::tuple<int, bool, int>>{
           {1, false, 4}, {7, false, 1}, {8, true, 3}, {9, false, 3}, {130, false, 8}, {257, true, 5}, {300, false, 1}}) {
    PDistanceMatrix m = Tagged(n, square);
    ExpandLowerTriangle(m, n, threads);
    ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(m[i].size(), static_cast<std::size_t>(n)) << n << " row " << i;
      for (int j = 0; j < n; ++j)
        ASSERT_EQ(m[i][j], i == j ? 0.0 : 10.0 * std::max(i, j) + std::min(i, j)) << n << ": " << i << "," << j;
    }
  }
  PDistanceMatrix short_ = CreateDistanceMatrix(3, false);
  EXPECT_THROW(ExpandLowerTriangle(short_, 4, 2), EOrvaError);
}

TEST(MatrixHelpers, RefusesWhatWouldReachOutside) {
  PDistanceMatrix lower = Tagged(3, false);
  PDistanceMatrix square = Tagged(3, true);
  EXPECT_THROW(SwapMatrixTaxa(lower, 3, 0, 2), EOrvaError);  // rows too short for a square
  EXPECT_THROW(SwapDistMatrixTaxa(lower, 3, 0, 3), EOrvaError);
  EXPECT_THROW(SwapDistMatrixTaxa(lower, 4, 0, 1), EOrvaError);
  EXPECT_THROW(CopyDistanceMatrix(3, lower, square, true), EOrvaError);
  EXPECT_THROW(SqrtMatrixEntries(lower, 3, true), EOrvaError);
  EXPECT_THROW(CreateDistanceMatrix(-1, true), EOrvaError);
  EXPECT_EQ(lower, Tagged(3, false));
}

// A matrix larger than the memory available is refused with its size before anything is
// allocated (the process would otherwise be killed); 10^6 taxa need 4 TB in the lower triangle.
TEST(MatrixHelpers, MatricesLargerThanTheMemoryAreRefusedWithTheirSize) {
  try {
    CreateDistanceMatrix(1000000, false);
    ADD_FAILURE() << "a matrix of 10^6 taxa was made";
  } catch (const EOrvaError& e) {
    const std::string m = e.Message();
    EXPECT_EQ(m.rfind("A distance matrix of 1000000 taxa needs 4000.0", 0), 0u) << m;
    EXPECT_NE(m.find(" GB are available."), std::string::npos) << m;
  }
  EXPECT_EQ(CreateDistanceMatrix(1000, true).size(), 1000u);
}

}  // namespace
}  // namespace orva
