// Score matrices: building, shifting, gap codes, transition weighting; the stored tables against
// EMBOSS's published files and Biopython's Gonnet 1992 matrix where those packages are installed.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engines/alignment/MClustalMatrices.h"

namespace orva {
namespace {

// The tests build score matrices from stored tables at a given scale and check single cells,
// looked up by residue letter through this helper. The first ones use hand-computed values for
// negative scores, gap codes and the transition weight, which is applied in place to a matrix
// already built. The last one reads published matrix files into a map keyed by letter pair and
// compares them with tables built at scale 1. A positive result from the builder means success and
// is asserted before any cell is read.
int Cell(const TClustalScoreMatrix& m, char a, char b) { return m.Cell[ClustalResidueCode(a)][ClustalResidueCode(b)]; }

TEST(ClustalMatrices, IubAtScale100KeepsOrShiftsItsNegativeScores) {
  TClustalScoreMatrix keep, shifted;
  ASSERT_GT(BuildClustalScoreMatrix(smIUB, 100, true, keep), 0);
  ASSERT_GT(BuildClustalScoreMatrix(smIUB, 100, false, shifted), 0);
  EXPECT_EQ(Cell(keep, 'A', 'R'), 1000);
  EXPECT_EQ(Cell(keep, 'A', 'C'), -900);
  // Without negatives the lowest score is raised to 0 and all others move with it: -900 + 900 = 0
  // here, and 1000 + 900 = 1900 for a match.
  EXPECT_EQ(Cell(shifted, 'A', 'C'), 0);
  EXPECT_EQ(Cell(shifted, 'A', 'A'), 1900);
  // gap codes: 0 against residues, 1 among themselves
  EXPECT_EQ(keep.Cell[0][kClustalGap], 0);
  EXPECT_EQ(keep.Cell[kClustalInputGap][5], 0);
  EXPECT_EQ(keep.Cell[kClustalGap][kClustalInputGap], 1);
  EXPECT_EQ(keep.Cell[kClustalGap][kClustalGap], 1);
  ApplyTransitionWeight(keep, 0.5);
  // A transition gets the weight times the match score, 0.5 x 1000, in both directions. A/C is no
  // transition and keeps its -900 below.
  EXPECT_EQ(Cell(keep, 'A', 'G'), 500);
  EXPECT_EQ(Cell(keep, 'G', 'A'), 500);
  EXPECT_EQ(Cell(keep, 'C', 'T'), 500);
  EXPECT_EQ(Cell(keep, 'U', 'C'), 500);
  EXPECT_EQ(Cell(keep, 'A', 'C'), -900);
}

TEST(ClustalMatrices, ClustalNucleotideHasNoMismatchScoreAndNoShift) {
  TClustalScoreMatrix m;
  ASSERT_GT(BuildClustalScoreMatrix(smClustalNucleotide, 100, false, m), 0);
  EXPECT_EQ(m.MeanMismatch, 0);
  EXPECT_EQ(Cell(m, 'A', 'A'), 1000);
  // T and U have different codes, and this table does not count them as a match.
  EXPECT_EQ(Cell(m, 'T', 'U'), 0);
  // The lowest score is already 0, so asking for no negatives adds nothing and the match stays
  // 1000.
  EXPECT_EQ(Cell(m, 'A', 'C'), 0);
}

TEST(ClustalMatrices, GonnetAndBlosumEntries) {
  TClustalScoreMatrix g;
  ASSERT_EQ(BuildClustalScoreMatrix(smGonnet250, 10, true, g), 24);  // 23 residues + 1
  // The stored A/A score is 24, and the scale of 10 makes it 240.
  EXPECT_EQ(Cell(g, 'A', 'A'), 240);
  EXPECT_GT(g.MeanMismatch, 0);
  TClustalScoreMatrix b;
  ASSERT_GT(BuildClustalScoreMatrix(smBlosum62x2, 1, true, b), 0);
  // This table stores BLOSUM62 doubled: 4 becomes 8 for A/A, and 11 becomes 22 for W/W.
  EXPECT_EQ(Cell(b, 'A', 'A'), 8);
  EXPECT_EQ(Cell(b, 'W', 'W'), 22);
}

// A square matrix file (EMBOSS's and Biopython's layout): '#' comments, the letters over the
// columns, one row per letter.
std::map<std::pair<char, char>, double> ReadSquareMatrix(const std::string& path) {
  std::map<std::pair<char, char>, double> m;
  // A file that cannot be opened gives an empty map and no error, so callers have to check for it
  // or count what they compared.
  std::ifstream f(path);
  std::string line, cols;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first line that is neither empty nor a comment names the columns; each later line is a
    // row whose values follow that order.
    if (cols.empty()) {
      for (char c : line)
        if (c != ' ') cols += c;
      continue;
    }
    std::istringstream in(line);
    char row;
    in >> row;
    for (char c : cols) {
      double v;
      in >> v;
      m[{row, c}] = v;
    }
  }
  return m;
}

TEST(ClustalMatrices, StoredTablesEqualEmbossAndBiopython) {
  const std::string emboss = "/usr/share/EMBOSS/data/";
  const std::string gonnet = "/usr/lib/python3/dist-packages/Bio/Align/substitution_matrices/data/GONNET1992";
  // Both sources are checked before anything is compared, so the test is skipped as a whole if
  // either is absent.
  if (!std::ifstream(emboss + "EBLOSUM62") || !std::ifstream(gonnet)) GTEST_SKIP() << "EMBOSS or Biopython data missing";
  const struct {
    TClustalStoredMatrix Stored;
    const char* File;
    // What the published score is multiplied by to match the stored one; 2 for the doubled
    // BLOSUM62.
    int Factor;
  } cases[] = {{smBlosum30, "EBLOSUM30", 1}, {smBlosum40, "EBLOSUM40", 1}, {smBlosum45, "EBLOSUM45", 1},
               {smBlosum80, "EBLOSUM80", 1}, {smBlosum62x2, "EBLOSUM62", 2}, {smPam20, "EPAM20", 1},
               {smPam60, "EPAM60", 1},       {smPam120, "EPAM120", 1},     {smPam350, "EPAM350", 1}};
  for (const auto& c : cases) {
    TClustalScoreMatrix m;
    ASSERT_GT(BuildClustalScoreMatrix(c.Stored, 1, true, m), 0);
    const auto ref = ReadSquareMatrix(emboss + c.File);
    int compared = 0;
    for (const auto& [key, v] : ref) {
      const int a = ClustalResidueCode(key.first), b = ClustalResidueCode(key.second);
      // Letters without a protein code are passed over, and the negative codes are ruled out
      // before they could index Cell.
      if (a < 0 || b < 0 || a > kClustalMaxAA || b > kClustalMaxAA || kClustalProteinOrder.find(key.first) == std::string::npos ||
          kClustalProteinOrder.find(key.second) == std::string::npos)
        continue;
      EXPECT_EQ(m.Cell[a][b], c.Factor * static_cast<int>(v)) << c.File << ' ' << key.first << key.second;
      ++compared;
    }
    // At least 20 x 20 pairs must have been compared; otherwise a file whose letters were all
    // passed over would count as equal.
    EXPECT_GE(compared, 400) << c.File;
  }
  // Biopython's Gonnet 1992 matrix x 10, rounded, over its 20 letters.
  TClustalScoreMatrix g;
  ASSERT_GT(BuildClustalScoreMatrix(smGonnet250, 1, true, g), 0);
  int compared = 0;
  for (const auto& [key, v] : ReadSquareMatrix(gonnet)) {
    // Rounded because a product such as 2.4 x 10 may fall just below the whole number in floating
    // point, and a plain cast would then give one less.
    EXPECT_EQ(g.Cell[ClustalResidueCode(key.first)][ClustalResidueCode(key.second)], static_cast<int>(std::lround(v * 10)))
        << key.first << key.second;
    ++compared;
  }
  EXPECT_EQ(compared, 400);
}

}  // namespace
}  // namespace orva
