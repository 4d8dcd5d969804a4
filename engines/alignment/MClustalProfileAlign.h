#pragma once
// One step of the progressive alignment: two groups of aligned sequences turned into profiles
// (weighted residue scores, column-specific gap costs) and aligned with each other by the Myers
// and Miller method; the gaps found are inserted into every sequence of both groups.

#include <cstdint>
#include <vector>

#include "engines/alignment/MClustalMatrices.h"
#include "engines/alignment/MClustalRun.h"

namespace orva {

// The score matrix of one profile step and its gap coefficients.
struct TClustalProfileScores {
  TClustalScoreMatrix M;
  TClustalStoredMatrix Stored = smGonnet250;
  double Factor = 1.0;
  int GapCoef = 0, LenCoef = 0;
};
// pcid: mean percent similarity between the groups; len1, len2: their mean lengths. False when the
// matrix cannot be built.
bool MakeClustalProfileScores(const TClustalSettings& s, double pcid, int len1, int len2, TClustalProfileScores& out);

// Gap-position marks of a profile's columns (0-based) from their gap counts.
std::vector<int> ClustalGapMarks(const std::vector<int>& gaps, int gapDist, bool isDNA);

// Aligns group 1 with group 2 (Group[i] = 1, 2 or 0; sequences not Aligned take no part).
// Returns the score div 100, 0 when a group is empty or the run was cancelled, -1 when no matrix.
// MeanSimilarity (may be null) receives the mean percent similarity between the groups.
int ClustalProfileAlign(TClustalRun& run, std::vector<int>& group, const std::vector<char>& aligned,
                        double* meanSimilarity = nullptr);

// The column opening and extension costs of one profile (rows 0-based, each padded to the profile
// length); entries 0..L, row L holding the end costs. Exposed for the tests.
struct TClustalColumnCosts {
  std::vector<int> Open, Ext, Gaps;
};
TClustalColumnCosts ClustalColumnCosts(const TClustalSettings& s, const std::vector<const TClustalRow*>& rows,
                                       int length, int gapCoef, int lenCoef);

}  // namespace orva
