#pragma once
// Residue codes and score matrices of the ClustalW aligner. Every stage works on small integer
// codes (positions in kClustalAlphabet) and on 32 x 32 integer matrices built from packed lower
// triangles of the published weight matrices.

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

namespace orva {

inline constexpr std::string_view kClustalAlphabet = "ABCDEFGHIKLMNPQRSTUVWXYZ-";
inline constexpr int kClustalMaxAA = 23;        // largest residue code in a score matrix
inline constexpr int kClustalCodes = 32;        // code slots of a matrix
inline constexpr std::uint8_t kClustalGap = 30;       // a gap inserted by the aligner
inline constexpr std::uint8_t kClustalInputGap = 31;  // a gap that was in an input row
inline constexpr std::uint8_t kClustalEnd = 253;      // end of an input row
inline constexpr std::uint8_t kClustalProfileEnd = 127;  // end of a profile row

enum TClustalStoredMatrix {
  smBlosum30, smBlosum40, smBlosum45, smBlosum80, smBlosum62x2,
  smPam20, smPam60, smPam120, smPam350,
  smGonnet80, smGonnet120, smGonnet160, smGonnet250, smGonnet350,
  smIdentity, smIUB, smClustalNucleotide
};

// The packed lower triangle (diagonal included, row by row in the protein or nucleotide order).
std::span<const std::int32_t> ClustalStoredMatrix(TClustalStoredMatrix m);
bool IsNucleotideStoredMatrix(TClustalStoredMatrix m);
inline constexpr std::string_view kClustalProteinOrder = "ABCDEFGHIKLMNPQRSTVWXYZ";
inline constexpr std::string_view kClustalNucleotideOrder = "ABCDGHKMNRSTUVWXY";

// X rounded to single precision (24 significant bits, ties to even) and kept as a double: ClustalW
// 2.1 keeps penalties and scales in single precision and multiplies them in double, and its
// truncations follow from that. Rounded by hand, since an optimiser must not, but may, drop a
// double-float-double round trip (GCC 12's vectoriser does, at -O2 and -O3).
inline double ClustalSingle(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  int e = 0;
  const double m = std::frexp(x, &e);
  return std::ldexp(std::nearbyint(std::ldexp(m, 24)), e - 24);
}

// The code of a letter (case-insensitive), -1 outside the alphabet.
int ClustalResidueCode(char c);

struct TClustalScoreMatrix {
  std::int32_t Cell[kClustalCodes][kClustalCodes]{};
  int MeanMismatch = 0;  // -(mean of the off-diagonal scores), before any shift
};

// Builds M from a stored matrix at Scale; without KeepNegative a negative minimum is subtracted
// from every residue cell. Returns the residue count + 1 (0 means failure).
int BuildClustalScoreMatrix(TClustalStoredMatrix stored, int scale, bool keepNegative, TClustalScoreMatrix& M);
// Transitions (A/G, C/T, C/U) scored as Weight x the A-A score.
void ApplyTransitionWeight(TClustalScoreMatrix& M, double weight);
// The pairwise stage's form, as ClustalW 2.1 builds it: the weight lands on A/E, C/L and C/N, so
// transitions score as the matrix's own mismatch and C/N as the weight.
void ApplyPairwiseTransitionWeight(TClustalScoreMatrix& M, double weight);

}  // namespace orva
