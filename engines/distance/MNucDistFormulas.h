#pragma once
// The closed-form nucleotide distances of one pair, computed from the 4 x 4 table of base pairs
// (rows: the first sequence; bases in the order A, T, C, G). Each routine gives the distance,
// its analytical variance when asked and it has one, or the failure code and message of the
// model. Undefined cases (a logarithm of a non-positive value, a division by zero, a result that
// is not finite) end as the model's failure, never as a stored inf or NaN.

#include <array>
#include <string>

#include "analysis/options/MDistPack.h"

namespace orva {

inline constexpr int NucIdxA = 0, NucIdxT = 1, NucIdxC = 2, NucIdxG = 3;
// The short names the counting code indexes its tables with (using nucidx::A, ...).
namespace nucidx {
inline constexpr int A = NucIdxA, T = NucIdxT, C = NucIdxC, G = NucIdxG;
}

// The table of one pair and the options of the model.
struct TNucPairTable {
  std::array<std::array<double, 4>, 4> N{};  // weighted counts, row = first sequence
  double L = 0;                               // compared sites
  double D = 0;                               // compared sites whose bases differ
  TDistType Component = gdNone;               // gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv; others: the distance
  bool Gamma = false;
  double Shape = 1.0;  // gamma shape a
  bool WantVar = false;

  // Sites with x in one sequence and y in the other, in either order (x == y: both x).
  double Sym(int x, int y) const { return x == y ? N[x][y] : N[x][y] + N[y][x]; }
  // Frequency of base b over both sequences of the pair.
  double BaseFreq(int b) const;
  double Transitions() const { return Sym(NucIdxA, NucIdxG) + Sym(NucIdxT, NucIdxC); }
  double Transversions() const;
};

struct TNucPairResult {
  double D = 0;
  double V = 0;
  bool HasV = false;
  int Code = 0;  // 0: computed
  std::string Msg;
};

TNucPairResult PDistanceOf(const TNucPairTable& T);
TNucPairResult NoOfDiffOf(const TNucPairTable& T);
TNucPairResult JukesCantorOf(const TNucPairTable& T);
TNucPairResult TajimaNeiOf(const TNucPairTable& T, bool Hetero);
TNucPairResult LogDetOf(const TNucPairTable& T);
TNucPairResult Kimura2Of(const TNucPairTable& T);
TNucPairResult Ruruva3Of(const TNucPairTable& T, bool Hetero);
TNucPairResult RuruvaNeiOf(const TNucPairTable& T, bool Hetero);
// gdEmbryoWhole, gdEmbryoExpression or gdEmbryoWtd.
TNucPairResult EmbryoOf(const TNucPairTable& T, TDistType Model);
// BaseCounts: unweighted occurrences of each base in either sequence.
TNucPairResult TestRandomOf(const TNucPairTable& T, const std::array<double, 4>& BaseCounts);

// Determinant of a 4 x 4 matrix by Crout's LU decomposition with implicit scaled partial
// pivoting; 0 when a row is (nearly) zero.
double Determinant4(std::array<std::array<double, 4>, 4> M);

}  // namespace orva
