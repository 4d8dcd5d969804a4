#pragma once
// The empirical amino-acid models of the distance engine (JTT and Dayhoff): the published
// exchangeabilities and frequencies give the reversible rate matrix Q, scaled to one PAM (0.01
// expected substitutions per unit of time), and its spectral decomposition. With
// U[k][a] = sqrt(pi_a) v_k(a) (v_k the orthonormal eigenvectors of the symmetric form of Q) the
// joint probability of residues a and b at distance t is sum_k U[k][a] U[k][b] exp(Lambda[k] t).
// Rows and columns run in the model order A R N D C Q E G H I L K M F P S T W Y V.

#include <array>

namespace orva {

struct TAminoModelTables {
  std::array<double, 20> Pi{};
  std::array<double, 20> Lambda{};                // Lambda[0] = 0, the others negative
  std::array<std::array<double, 20>, 20> U{};     // U[k][a]; U[0][a] = Pi[a]
  std::array<std::array<double, 20>, 20> Q{};     // the scaled rate matrix
};

// Built once on first use (thread-safe), read-only afterwards.
const TAminoModelTables& JTTTables();
const TAminoModelTables& DayhoffTables();

// Model index of each sequence code (codes 0..19 in the order ACDEFGHIKLMNPQRSTVWY).
inline constexpr std::array<int, 20> kAminoModelIndex = {0, 4, 3, 6, 13, 7, 8, 9, 11, 10,
                                                         12, 2, 14, 5, 1, 15, 16, 19, 17, 18};

}  // namespace orva
