#include "engines/distance/MAminoModels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orva {
namespace {

// The published JTT and Dayhoff data in the model order A R N D C Q E G H I L K M F P S T W Y V.
// jones: the 190 exchangeabilities S[i][j] (j < i) row by row, then the 20 frequencies.
constexpr double kJTTData[210] = {
    58,
    54, 45,
    81, 16, 528,
    56, 113, 34, 10,
    57, 310, 86, 49, 9,
    105, 29, 58, 767, 5, 323,
    179, 137, 81, 130, 59, 26, 119,
    27, 328, 391, 112, 69, 597, 26, 23,
    36, 22, 47, 11, 17, 9, 12, 6, 16,
    30, 38, 12, 7, 23, 72, 9, 6, 56, 229,
    35, 646, 263, 26, 7, 292, 181, 27, 45, 21, 14,
    54, 44, 30, 15, 31, 43, 18, 14, 33, 479, 388, 65,
    15, 5, 10, 4, 78, 4, 5, 5, 40, 89, 248, 4, 43,
    194, 74, 15, 15, 14, 164, 18, 24, 115, 10, 102, 21, 16, 17,
    378, 101, 503, 59, 223, 53, 30, 201, 73, 40, 59, 47, 29, 92, 285,
    475, 64, 232, 38, 42, 51, 32, 33, 46, 245, 25, 103, 226, 12, 118, 477,
    9, 126, 8, 4, 115, 18, 10, 55, 8, 9, 52, 10, 24, 53, 6, 35, 12,
    11, 20, 70, 46, 209, 24, 7, 8, 573, 32, 24, 8, 18, 536, 10, 63, 21, 71,
    298, 17, 16, 31, 62, 20, 45, 47, 11, 961, 180, 14, 323, 62, 23, 38, 112, 25, 16,
    0.076748, 0.051691, 0.042645, 0.051544, 0.019803, 0.040752, 0.061830, 0.073152, 0.022944, 0.053761,
    0.091904, 0.058676, 0.023826, 0.040126, 0.050901, 0.068765, 0.058565, 0.014261, 0.032102, 0.066005,
};
// dayhoff: the 190 exchangeabilities S[i][j] (j < i) row by row, then the 20 frequencies.
constexpr double kDayhoffData[210] = {
    27,
    98, 32,
    120, 0, 905,
    36, 23, 0, 0,
    89, 246, 103, 134, 0,
    198, 1, 148, 1153, 0, 716,
    240, 9, 139, 125, 11, 28, 81,
    23, 240, 535, 86, 28, 606, 43, 10,
    65, 64, 77, 24, 44, 18, 61, 0, 7,
    41, 15, 34, 0, 0, 73, 11, 7, 44, 257,
    26, 464, 318, 71, 0, 153, 83, 27, 26, 46, 18,
    72, 90, 1, 0, 0, 114, 30, 17, 0, 336, 527, 243,
    18, 14, 14, 0, 0, 0, 0, 15, 48, 196, 157, 0, 92,
    250, 103, 42, 13, 19, 153, 51, 34, 94, 12, 32, 33, 17, 11,
    409, 154, 495, 95, 161, 56, 79, 234, 35, 24, 17, 96, 62, 46, 245,
    371, 26, 229, 66, 16, 53, 34, 30, 22, 192, 33, 136, 104, 13, 78, 550,
    0, 201, 23, 0, 0, 0, 0, 0, 27, 0, 46, 0, 0, 76, 0, 75, 0,
    24, 8, 95, 0, 96, 0, 22, 0, 127, 37, 28, 13, 0, 698, 0, 34, 42, 61,
    208, 24, 15, 18, 49, 35, 37, 54, 44, 889, 175, 10, 258, 12, 48, 30, 157, 0, 28,
    0.087127, 0.040904, 0.040432, 0.046872, 0.033474, 0.038255, 0.049530, 0.088612, 0.033618, 0.036886,
    0.085357, 0.080482, 0.014753, 0.039772, 0.050680, 0.069577, 0.058542, 0.010494, 0.029916, 0.064718,
};

// Eigen-decomposition of a symmetric matrix by cyclic Jacobi rotations: A is destroyed, Values
// receives the eigenvalues and Vectors[k] the unit eigenvector of Values[k].
void JacobiEigen(std::array<std::array<double, 20>, 20>& A, std::array<double, 20>& Values,
                 std::array<std::array<double, 20>, 20>& Vectors) {
  constexpr int n = 20;
  std::array<std::array<double, 20>, 20> V{};
  for (int i = 0; i < n; ++i) V[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += A[p][q] * A[p][q];
    if (off < 1e-40) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (A[p][q] == 0.0) continue;
        const double theta = (A[q][q] - A[p][p]) / (2.0 * A[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = A[p][k], aqk = A[q][k];
          A[p][k] = c * apk - s * aqk;
          A[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = V[k][p], vkq = V[k][q];
          V[k][p] = c * vkp - s * vkq;
          V[k][q] = s * vkp + c * vkq;
        }
      }
  }
  for (int k = 0; k < n; ++k) {
    Values[k] = A[k][k];
    for (int a = 0; a < n; ++a) Vectors[k][a] = V[a][k];
  }
}

TAminoModelTables BuildTables(const double (&data)[210]) {
  TAminoModelTables t;
  double total = 0;
  for (int a = 0; a < 20; ++a) total += data[190 + a];
  for (int a = 0; a < 20; ++a) t.Pi[a] = data[190 + a] / total;  // the file's frequencies sum to 1 only to 1e-6
  std::array<std::array<double, 20>, 20> S{};
  for (int i = 1, k = 0; i < 20; ++i)
    for (int j = 0; j < i; ++j, ++k) S[i][j] = S[j][i] = data[k];
  // Q[a][b] = S[a][b] pi_b, scaled so that one unit of time is 0.01 expected substitutions.
  double rate = 0;
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b)
      if (a != b) rate += t.Pi[a] * S[a][b] * t.Pi[b];
  const double scale = 0.01 / rate;
  for (int a = 0; a < 20; ++a) {
    double row = 0;
    for (int b = 0; b < 20; ++b)
      if (a != b) row += t.Q[a][b] = S[a][b] * t.Pi[b] * scale;
    t.Q[a][a] = -row;
  }
  // The symmetric form diag(sqrt pi) Q diag(1/sqrt pi).
  std::array<std::array<double, 20>, 20> B{};
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) B[a][b] = std::sqrt(t.Pi[a]) * t.Q[a][b] / std::sqrt(t.Pi[b]);
  std::array<double, 20> values{};
  std::array<std::array<double, 20>, 20> vectors{};
  JacobiEigen(B, values, vectors);
  // Eigenvalue 0 first, the others from the slowest to the fastest.
  std::array<int, 20> order{};
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int x, int y) { return values[x] > values[y]; });
  for (int k = 0; k < 20; ++k) {
    const int src = order[k];
    t.Lambda[k] = k == 0 ? 0.0 : values[src];
    // The stationary vector is sqrt(pi) up to its sign; make U[0][a] = pi_a.
    double sign = 1.0;
    if (k == 0 && vectors[src][0] < 0) sign = -1.0;
    for (int a = 0; a < 20; ++a) t.U[k][a] = std::sqrt(t.Pi[a]) * sign * vectors[src][a];
  }
  return t;
}

}  // namespace

const TAminoModelTables& JTTTables() {
  static const TAminoModelTables tables = BuildTables(kJTTData);
  return tables;
}

const TAminoModelTables& DayhoffTables() {
  static const TAminoModelTables tables = BuildTables(kDayhoffData);
  return tables;
}

}  // namespace orva
