/*
 * Aligns two groups of sequences with each other as profiles and writes the gapped rows back into
 * the run. ClustalProfileAlign takes the mean similarity between the groups, lets it choose the
 * score matrix and gap coefficients, and turns each group's columns into integer scores and
 * position-specific gap costs. TProfileAligner then finds the best global path in linear space and
 * leaves it in Displ as a list of edit operations, which is expanded to column flags and applied
 * to every row of both groups. The coefficients must exist before the column costs, and the costs
 * before the profiles. Sequences stay untouched until the path is complete.
 */
#include "engines/alignment/MClustalProfileAlign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/EOrvaError.h"
#include "engines/alignment/MClustalPairwise.h"

namespace orva {

namespace {

// A profile column is 34 consecutive integers: scores or code shares indexed by code at the front,
// then the opening cost at 32 and the extension at 33. The codes used as slots must stay below 32,
// or they would overwrite the costs.
constexpr int kPrfOpen = 32;
constexpr int kPrfExt = 33;
constexpr int kPrfWidth = 34;
constexpr std::string_view kHydrophilic = "GPSNDQEKR";

// Residue-specific gap-opening values (a column's factor is the mean of 180 minus these).
int ResidueSpecificValue(int code) {
  switch (kClustalAlphabet[static_cast<std::size_t>(code)]) {
    case 'A': return 87;
    case 'C': return 87;
    case 'D': return 104;
    case 'E': return 69;
    case 'F': return 80;
    case 'G': return 139;
    case 'H': return 100;
    case 'K': return 104;
    case 'I': return 68;
    case 'L': return 79;
    case 'M': return 71;
    case 'N': return 137;
    case 'P': return 126;
    case 'Q': return 93;
    case 'R': return 128;
    case 'S': return 124;
    case 'T': return 111;
    case 'V': return 75;
    case 'Y': return 100;
    case 'W': return 77;
    // A letter without a value adds nothing to its column's sum, yet its row still counts in the
    // divisor of the mean.
    default: return -1;
  }
}

bool IsResidue(int c) { return c >= 0 && c <= kClustalMaxAA; }

}  // namespace

// Lengths are the mean residue counts of the groups, not their column counts. DNA returns early
// with coefficients that ignore pcid and lengths; proteins choose a matrix by pcid first, because
// the opening coefficient depends on that matrix's mean mismatch. False means the matrix could not
// be built, and out is then only partly filled.
bool MakeClustalProfileScores(const TClustalSettings& s, double pcid, int len1, int len2, TClustalProfileScores& out) {
  const bool negative = s.NegMatrix;
  // ClustalW 2.1 keeps penalties and factors in single precision; the coefficients are computed as
  // it computes them, so that their truncations agree (6.66 gives 665 here, not 666).
  const double opening = ClustalSingle(s.MAGapOpen()), extension = ClustalSingle(s.MAGapExtend());
  int scale = 100;
  if (s.IsDNA) {
    out.Factor = 1.0;
    out.Stored = smIUB;
    if (s.MADNAMatrix == "clustalw") {
      out.Stored = smClustalNucleotide;
      out.Factor = 0.66;
    }
    if (BuildClustalScoreMatrix(out.Stored, scale, negative, out.M) == 0) return false;
    ApplyTransitionWeight(out.M, s.TransitionWeight);
    const double factor = ClustalSingle(out.Factor);
    // With an opening of 15 the coefficient is 1500 for the default matrix and 990 for "clustalw",
    // whose factor is 0.66.
    out.GapCoef = static_cast<int>(100.0 * opening * factor);
    out.LenCoef = static_cast<int>(100.0 * extension * factor);
    return true;
  }
  const int minLen = std::min(len1, len2);
  // When either length is 0 both terms stay 1, which keeps log10 away from zero.
  double logmin = 1.0, logdiff = 1.0;
  if (len1 != 0 && len2 != 0) {
    // log10(1) = 0: logmin is +inf for groups one residue long (handled where it is used).
    logmin = 1.0 / std::log10(static_cast<double>(minLen));
    if (len1 != len2) {
      const double ratio = static_cast<double>(std::min(len1, len2)) / std::max(len1, len2);
      logdiff = 1.0 + 0.5 * std::log10(ratio);
    }
    // Unequal lengths lower logdiff, and as it is a divisor below, this raises the opening.
    // Lengths 100 and 80 give 1 + 0.5 * log10(0.8) = 0.95; lengths 100 and 50 would give 0.85 and
    // are held at 0.9.
    if (logdiff < 0.9) logdiff = 0.9;
  }
  // Factor reaches the protein coefficient only in the last branch below, where the mean mismatch
  // is positive and negative matrices are off. In the other two branches it is just recorded in
  // out.
  out.Factor = 0.75;
  const std::string& name = s.MAProteinMatrix;
  if (name == "blosum") {
    // The thresholds are strict, so a mean of exactly 60 takes smBlosum45. From 40 down the factor
    // drops to 0.5 or 0.6, which makes openings cheaper between distant groups.
    if (negative) out.Stored = smBlosum40;
    else if (pcid > 80) out.Stored = smBlosum80;
    else if (pcid > 60) out.Stored = smBlosum62x2;
    else if (pcid > 40) out.Stored = smBlosum45;
    else if (pcid > 30) { out.Stored = smBlosum45; out.Factor = 0.5; }
    else if (pcid > 20) { out.Stored = smBlosum45; out.Factor = 0.6; }
    else { out.Stored = smBlosum30; out.Factor = 0.6; }
  } else if (name == "pam") {
    if (negative) out.Stored = smPam120;
    else if (pcid > 80) out.Stored = smPam20;
    else if (pcid > 60) out.Stored = smPam60;
    else if (pcid > 40) out.Stored = smPam120;
    else out.Stored = smPam350;
  } else if (name == "id") {
    out.Stored = smIdentity;
  } else {
    // Any name not matched above ends up here. The factor goes from 0.75 to 0.375, and above 35
    // percent it is halved again to 0.1875.
    out.Factor /= 2.0;
    scale = 10;
    if (negative) {
      out.Stored = smGonnet250;
    } else if (pcid > 35) {
      out.Stored = smGonnet80;
      out.Factor /= 2.0;
    } else if (pcid > 25) {
      out.Stored = minLen < 100 ? smGonnet250 : smGonnet120;
    } else {
      out.Stored = minLen < 100 ? smGonnet350 : smGonnet160;
    }
  }
  if (BuildClustalScoreMatrix(out.Stored, scale, negative, out.M) == 0) return false;
  const auto factor = static_cast<float>(out.Factor);
  if (negative) {
    out.GapCoef = static_cast<int>(100.0 * opening);
  } else if (out.M.MeanMismatch <= 0) {
    // A one-residue group gives log10(1) = 0; it counts as logmin 1 so the coefficient stays finite.
    const double lm = std::isinf(logmin) ? 1.0 : logmin;
    // An opening of 10 and a shorter length of 100 give logmin 1 / 2 and a coefficient of 1050.
    out.GapCoef = static_cast<int>(100.0 * ClustalSingle(opening + lm));
  } else {
    // The opening over logdiff x logmin, as ClustalW 2.1 computes it.
    out.GapCoef = static_cast<int>(factor * static_cast<float>(out.M.MeanMismatch) *
                                   static_cast<float>(opening / (logdiff * logmin)));
  }
  out.LenCoef = static_cast<int>(100.0 * extension);
  return true;
}

// Marks each column by its relation to the gaps: a positive value is the column's own gap count, a
// negative one the distance to a nearby run of gapped columns, 0 neither. Gaps 0 0 0 0 2 0 0 0 0
// with gdist 3 become 0 0 -2 -1 2 -1 -2 -3 0, so the reach is one column longer after a run than
// before it.
std::vector<int> ClustalGapMarks(const std::vector<int>& gaps, int gdist, bool isDNA) {
  const int L = static_cast<int>(gaps.size());
  std::vector<int> pos(static_cast<std::size_t>(L), 0);
  auto gapAt = [&](int i) { return i >= 0 && i < L ? gaps[static_cast<std::size_t>(i)] : 0; };
  // The raw counts hold no negative marks, so the caller's division by the gap distance is not
  // reached when that distance is 0.
  if (isDNA || gdist <= 0) return gaps;
  int i = 0;
  while (i < L) {
    if (gapAt(i) <= 0) {
      pos[static_cast<std::size_t>(i)] = gapAt(i);
      ++i;
      continue;
    }
    // This writes over marks left behind by the previous run, so columns between two close runs
    // take the distance to the later one. With runs at columns 0 and 3 and gdist 4, column 1
    // changes from -1 to -2 and column 2 from -2 to -1.
    for (int j = -gdist + 1; j < 0; ++j)
      if (i + j >= 0 && i + j < L && gapAt(i + j) == 0) pos[static_cast<std::size_t>(i + j)] = j;
    while (i < L && gapAt(i) > 0) {
      pos[static_cast<std::size_t>(i)] = gapAt(i);
      ++i;
    }
    int j = 0;
    for (; j < gdist; ++j) {
      if (gapAt(i + j) > 0) break;
      if (i + j < L) pos[static_cast<std::size_t>(i + j)] = -j - 1;
    }
    // Continues at the next gapped column, or after the last one marked. It may pass L, which ends
    // the outer loop; gapAt gives 0 out there.
    i += j;
  }
  return pos;
}

// Gaps is indexed from 0 like the columns, while Open and Ext are indexed from 1, with 0 standing
// for the position before the first column. At least one row is needed, since the row count is a
// divisor.
TClustalColumnCosts ClustalColumnCosts(const TClustalSettings& s, const std::vector<const TClustalRow*>& rows,
                                       int L, int gapCoef, int lenCoef) {
  TClustalColumnCosts out;
  const int n = static_cast<int>(rows.size());
  const auto uL = static_cast<std::size_t>(L);
  out.Gaps.assign(uL, 0);
  out.Open.assign(uL + 1, 0);
  out.Ext.assign(uL + 1, 0);
  // Code of row r at 0-based column c (rows keep position 0 unused).
  auto at = [&](int r, int c) -> int { return (*rows[static_cast<std::size_t>(r)])[static_cast<std::size_t>(c + 1)]; };
  for (int r = 0; r < n; ++r) {
    // Without UseEndGaps the leading and trailing gaps of a row are not counted. A row with no
    // residue at all gets is = L and ie = 0, so it adds nothing.
    int is = 0, ie = L;
    if (!s.UseEndGaps) {
      while (is < L && !IsResidue(at(r, is))) ++is;
      while (ie > 0 && !IsResidue(at(r, ie - 1))) --ie;
    }
    for (int c = is; c < ie; ++c)
      if (!IsResidue(at(r, c))) ++out.Gaps[static_cast<std::size_t>(c)];
  }
  std::vector<int> resWeight(uL, 0), hydWeight(uL, 0);
  const bool pref = !s.IsDNA && !s.NoPrefPenalties;
  const bool hyd = !s.IsDNA && !s.NoHydPenalties;
  if (pref) {
    for (int c = 0; c < L; ++c) {
      int w = 0;
      for (int r = 0; r < n; ++r) {
        const int code = at(r, c);
        if (!IsResidue(code)) continue;
        const int v = ResidueSpecificValue(code);
        if (v >= 0) w += 180 - v;
      }
      resWeight[static_cast<std::size_t>(c)] = w / n;
    }
  }
  if (hyd) {
    std::vector<char> isHyd(uL, 0);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < L; ++c) {
        const int code = at(r, c);
        isHyd[static_cast<std::size_t>(c)] =
            IsResidue(code) && kHydrophilic.find(kClustalAlphabet[static_cast<std::size_t>(code)]) != std::string_view::npos;
      }
      int c = 0;
      while (c < L) {
        if (!isHyd[static_cast<std::size_t>(c)]) {
          ++c;
          continue;
        }
        const int start = c;
        while (c < L && isHyd[static_cast<std::size_t>(c)]) ++c;
        // Four or more hydrophilic residues in a row make a stretch; a gap code breaks it.
        if (c - start > 3)
          for (int k = start; k < c; ++k) hydWeight[static_cast<std::size_t>(k)] += 100;
      }
    }
    const auto rowsF = static_cast<float>(n);
    // The weight becomes the percentage of rows with a stretch here, truncated. Only its being
    // above 0 matters below, so one row among more than 100 no longer has an effect.
    for (int& w : hydWeight) w = static_cast<int>(static_cast<float>(w) / rowsF);
  }
  const std::vector<int> marks = ClustalGapMarks(out.Gaps, s.GapDist, s.IsDNA);
  const int gdist = s.GapDist;
  for (int c = 0; c < L; ++c) {
    const auto uc = static_cast<std::size_t>(c);
    const int mark = marks[uc];
    int open = 0, ext = 0;
    if (mark <= 0) {
      if (s.IsDNA) {
        open = gapCoef;
      } else {
        // Single precision as ClustalW 2.1 weighs it, so the truncation falls alike.
        float w = 1.0f;
        bool halved = false;
        // A hydrophilic stretch halves the opening and takes the place of the residue factor; the
        // two are not combined.
        if (hyd && hydWeight[uc] > 0) {
          w *= 0.5f;
          halved = true;
        }
        if (pref && !halved) w = static_cast<float>(w * (resWeight[uc] / 100.0));
        w *= static_cast<float>(gapCoef);
        open = static_cast<int>(w);
      }
      ext = lenCoef;
      // Discourages a new gap close to an existing one. With gdist 4 the opening is multiplied by
      // 3.5 right beside the gap (mark -1) and by 2 at mark -4.
      if (mark < 0) open = static_cast<int>(open * (2.0 + 2.0 * (gdist + mark) / gdist));
    } else {
      // A column that already has gaps is a cheap place for another: with 4 gaps in 10 rows, a
      // coefficient of 1000 gives an opening of 600, and the extension is halved.
      const float scale = static_cast<float>(n - out.Gaps[uc]) / static_cast<float>(n);
      open = static_cast<int>(scale * static_cast<float>(gapCoef));
      ext = static_cast<int>(0.5 * lenCoef);
    }
    // The floor of 1 keeps interior gaps from becoming free, for instance when a column is all
    // gaps and its scale is 0, or when a coefficient truncates to 0.
    out.Open[uc + 1] = std::max(open, 1);
    out.Ext[uc + 1] = std::max(ext, 1);
  }
  // End gaps cost nothing.
  out.Open[0] = out.Ext[0] = 0;
  // Has to follow the loop, which has just stored a cost of at least 1 here. Align hands these end
  // values to Diff as go1 and go2, where 0 waives the opening.
  if (L > 0) out.Open[uL] = out.Ext[uL] = 0;
  return out;
}

namespace {

// Global alignment of two profiles by divide and conquer in the manner of Myers and Miller,
// keeping single rows instead of a full matrix. The path is in Displ[1] to Displ[PrintPtr - 1]: 0
// pairs one column of each profile, k > 0 sets k columns of the second against gaps, and k < 0
// does so for the first. Profiles and the cancel function are held by reference and must outlive
// the object. Displ is usable only while Cancelled is false.
class TProfileAligner {
 public:
  TProfileAligner(const std::vector<std::int32_t>& p1, int l1, const std::vector<std::int32_t>& p2, int l2,
                  const std::function<bool()>& terminated, TClustalProgress* progress, int numSeqs)
      : P1(p1), P2(p2), L1(l1), L2(l2), FTerminated(terminated), FProgress(progress),
        FUnit(ClustalMultipleStepUnit(numSeqs)) {
    // The depths whose calls advance the bar when they return, by the number of sequences.
    const int n = numSeqs;
    // Bit d stands for recursion depth d: 0b10100, for four sequences, advances the bar when calls
    // at depths 2 and 4 return.
    FReturnDepths = n <= 2 ? 0b111100u : n == 3 ? 0b11100u : n == 4 ? 0b10100u : n <= 6 ? 0b1100u : n <= 8 ? 0b1000u : 0b100u;
    const auto w = static_cast<std::size_t>(std::max(l1, l2) + 2);
    HH.assign(w, 0);
    DD.assign(w, 0);
    RR.assign(w, 0);
    SS.assign(w, 0);
    GS.assign(w, 0);
    Displ.assign(static_cast<std::size_t>(l1 + l2 + 4) * 2, 0);
  }

  int Align() {
    PrintPtr = 1;
    LastPrint = 0;
    return Diff(0, 0, L1, L2, Open1(0), Open1(L1), 0);
  }
  bool Cancelled = false;
  std::vector<int> Displ;
  int PrintPtr = 1;

 private:
  int Open1(int i) const { return P1[static_cast<std::size_t>(i) * kPrfWidth + kPrfOpen]; }
  int Ext1(int i) const { return P1[static_cast<std::size_t>(i) * kPrfWidth + kPrfExt]; }
  int Open2(int j) const { return P2[static_cast<std::size_t>(j) * kPrfWidth + kPrfOpen]; }
  int Ext2(int j) const { return P2[static_cast<std::size_t>(j) * kPrfWidth + kPrfExt]; }
  // O1 and E1 price a gap in the first profile at position i, so extension is charged by the
  // column of the second profile being passed; O2 and E2 mirror this. Each tests the ends of the
  // profile that stands still, which makes overhangs free on both sides.
  int O1(int i, int j) const { return (i == 0 || i == L1) ? 0 : Open1(i) + Open2(j); }
  int E1(int i, int j) const { return (i == 0 || i == L1) ? 0 : Ext2(j); }
  int O2(int i, int j) const { return (j == 0 || j == L2) ? 0 : Open1(i) + Open2(j); }
  int E2(int i, int j) const { return (j == 0 || j == L2) ? 0 : Ext1(i); }
  // A gap of k columns pays the opening once and the extension of every column it spans.
  int G1(int i, int j, int k) const {
    if (k <= 0 || i == 0 || i == L1) return 0;
    int ext = 0;
    // The last column's extension is 0, so stopping before it leaves the cost unchanged and keeps
    // the index within the profile.
    for (int x = 0; x < k && x + j < L2; ++x) ext += Ext2(x + j);
    return Open1(i) + Open2(j) + ext;
  }
  int G2(int i, int j, int k) const {
    if (k <= 0 || j == 0 || j == L2) return 0;
    int ext = 0;
    for (int x = 0; x < k && x + i < L1; ++x) ext += Ext1(x + i);
    return Open1(i) + Open2(j) + ext;
  }
  // Dot product of the first profile's mean scores per code and the second's code shares in
  // tenths; the division by 10 removes that scale. If the second column holds a single code, its
  // share is 10 and the result is the first profile's score for that code.
  int Score(int i, int j) const {
    const std::int32_t* a = &P1[static_cast<std::size_t>(i) * kPrfWidth];
    const std::int32_t* b = &P2[static_cast<std::size_t>(j) * kPrfWidth];
    long long s = 0;
    for (int d = 0; d <= kClustalMaxAA; ++d) s += static_cast<long long>(a[d]) * b[d];
    s += static_cast<long long>(a[kClustalGap]) * b[kClustalGap];
    s += static_cast<long long>(a[kClustalInputGap]) * b[kClustalInputGap];
    return static_cast<int>(s / 10);
  }
  // An insertion after a deletion is stored in front of it, so the deletion stays last and can
  // still grow. Del(2), Add(3), Del(1) leaves 3, -3 rather than three entries.
  void Add(int k) {
    if (LastPrint < 0) {
      Displ[static_cast<std::size_t>(PrintPtr - 1)] = k;
      Displ[static_cast<std::size_t>(PrintPtr++)] = LastPrint;
    } else {
      LastPrint = Displ[static_cast<std::size_t>(PrintPtr++)] = k;
    }
  }
  void Del(int k) {
    if (LastPrint < 0)
      LastPrint = Displ[static_cast<std::size_t>(PrintPtr - 1)] -= k;
    else
      LastPrint = Displ[static_cast<std::size_t>(PrintPtr++)] = -k;
  }
  // Clearing LastPrint stops a later gap from merging with one before the matched column.
  void Match() { Displ[static_cast<std::size_t>(PrintPtr++)] = LastPrint = 0; }

  // Aligns the M columns after A in the first profile with the N columns after B in the second,
  // appends the operations from left to right and returns the score. A zero go1 or go2 means that
  // a deletion touching the left or right edge has its opening paid already; any other value
  // counts just as nonzero.
  int Diff(int A, int B, int M, int N, int go1, int go2, int depth) {
    const int r = DiffBody(A, B, M, N, go1, go2, depth);
    if (FProgress && depth < 32 && ((FReturnDepths >> depth) & 1u)) FProgress->MultipleStep();
    return r;
  }

  // The sweeps of the top two levels advance the bar every Every rows (0: never).
  int SweepStepEvery(int depth, int half) const {
    if (!FProgress || depth > 1) return 0;
    // With half = 100 and FUnit = 5, the top level steps every 5 rows and the next level every 20.
    // FUnit must not be 0.
    return std::max(1, depth == 0 ? half / (4 * FUnit) : half / FUnit);
  }

  int DiffBody(int A, int B, int M, int N, int go1, int go2, int depth) {
    // Once Cancelled is set, every remaining call returns here at once, and the operations written
    // so far are no complete path.
    if (Cancelled || FTerminated()) {
      Cancelled = true;
      return 0;
    }
    if (N <= 0) {
      if (M > 0) Del(M);
      return -G1(A, B, M);
    }
    if (M <= 1) {
      if (M <= 0) {
        Add(N);
        return -G2(A, B, N);
      }
      // A single column is tried against each of the N columns in turn; bestj 0 stands for leaving
      // it unpaired. Ties keep the earlier choice.
      int best = go1 == 0 ? -G1(A + 1, B + 1, N) : -G2(A + 1, B, 1) - G1(A + 1, B + 1, N);
      int bestj = 0;
      for (int j = 1; j <= N; ++j) {
        const int v = -G1(A, B + 1, j - 1) + Score(A + 1, B + j) - G1(A + 1, B + j + 1, N - j);
        if (v > best) {
          best = v;
          bestj = j;
        }
      }
      if (bestj == 0) {
        Add(N);
        Del(1);
      } else {
        // With N = 5 and bestj = 3 this writes 2, 0, 2.
        if (bestj > 1) Add(bestj - 1);
        Match();
        if (bestj < N) Add(N - bestj);
      }
      return best;
    }
    // M is at least 2 here, so both halves are non-empty and the recursion ends.
    const int midi = M / 2;
    const int every = SweepStepEvery(depth, midi);
    int* H = HH.data();
    int* D = DD.data();
    int* R = RR.data();
    int* U = SS.data();
    int* Q = GS.data();
    // Forward sweep over the first half. After row i, H[j] is the best score of the first i
    // columns against the first j, and D[j] the best of those ending in a deletion. Only one row
    // is stored: s carries the diagonal value, h the left neighbour and f the best score ending in
    // an insertion.
    H[0] = 0;
    int t = -O1(A, B + 1);
    int x = -E1(A, B + 1);
    for (int j = 1; j <= N; ++j) {
      t += x;
      H[j] = t;
      D[j] = t - O2(A + 1, B + j);
    }
    // With go1 zero, this deletion continues one that the caller has already written across its
    // split.
    t = go1 == 0 ? 0 : -O2(A + 1, B);
    x = -E2(A + 1, B);
    for (int i = 1; i <= midi; ++i) {
      int s = H[0];
      t += x;
      H[0] = t;
      int h = t;
      int f = t - O1(A + i, B + 1);
      for (int j = 1; j <= N; ++j) {
        const int o1 = O1(A + i, B + j), e1 = E1(A + i, B + j);
        const int o2 = O2(A + i, B + j), e2 = E2(A + i, B + j);
        h = h - o1 - e1;
        f = std::max(f - e1, h);
        h = H[j] - o2 - e2;
        const int e = std::max(D[j] - e2, h);
        h = std::max({s + Score(A + i, B + j), f, e});
        // H[j] still belongs to the previous row here. It must be saved before it is overwritten,
        // as it is the diagonal value for the next j.
        s = H[j];
        H[j] = h;
        D[j] = e;
      }
      if (every && i % every == 0) FProgress->MultipleStep();
      if (FTerminated()) {
        Cancelled = true;
        return 0;
      }
    }
    // Column 0 can be reached only by deletions, so both values agree there; the join below reads
    // D[0].
    D[0] = H[0];

    // Backward sweep over the second half. R[j] is the best score from the split to the end, U[j]
    // the best that starts with a deletion, and Q[j] the opening contained in U[j], kept so that
    // the join can give it back.
    R[N] = 0;
    x = 0;
    for (int j = N - 1; j >= 0; --j) {
      x -= E1(A + M, B + j + 1);
      R[j] = x - O1(A + M, B + j + 1);
      U[j] = R[j] - O2(A + M, B + j);
      Q[j] = O2(A + M, B + j);
    }
    x = 0;
    for (int i = M - 1; i >= midi; --i) {
      int s = R[N];
      x -= E2(A + i + 1, B + N);
      R[N] = x - (go2 == 0 ? 0 : O2(A + i + 1, B + N));
      int h = R[N];
      t = O1(A + i, B + N);
      int f = R[N] - t;
      for (int j = N - 1; j >= 0; --j) {
        int g = O1(A + i, B + j + 1);
        const int e1 = E1(A + i, B + j + 1);
        h = h - g - e1;
        // Openings depend on position, and going backwards a gap's start moves with every column
        // added. Extending therefore refunds the old opening t and charges the new one g: with t =
        // 30 and g = 25 the gap pays its extension and gets 5 back.
        f = std::max(f - e1 - g + t, h);
        t = g;
        g = O2(A + i + 1, B + j);
        const int e2 = E2(A + i + 1, B + j);
        h = R[j] - g - e2;
        int e;
        // In the first row of this sweep U[j] already holds the opening of this very position, so
        // there is nothing to exchange.
        if (i == M - 1) {
          e = U[j] - e2;
        } else {
          e = U[j] - e2 - g + O2(A + i + 2, B + j);
          Q[j] = g;
        }
        e = std::max(e, h);
        h = std::max({s + Score(A + i + 1, B + j + 1), f, e});
        s = R[j];
        R[j] = h;
        U[j] = e;
      }
      if (every && (M - i) % every == 0) FProgress->MultipleStep();
      if (FTerminated()) {
        Cancelled = true;
        return 0;
      }
    }
    U[N] = R[N];
    Q[N] = O2(A + midi + 1, B + N);

    int best = H[0] + R[0];
    int bestj = 0;
    int type = 1;
    for (int j = 0; j <= N; ++j) {
      const int v = H[j] + R[j];
      // Among equal joins a later j wins only if the first half does not end in a deletion while
      // the second can start with one.
      if (v > best || (v == best && H[j] != D[j] && R[j] == U[j])) {
        best = v;
        bestj = j;
      }
    }
    for (int j = N; j >= 0; --j) {
      // Here a deletion runs across the split. Both halves charged an opening for it, so Q adds
      // one back. The strict comparison lets a plain join win a tie.
      const int v = D[j] + U[j] + Q[j];
      if (v > best) {
        best = v;
        bestj = j;
        type = 2;
      }
    }
    if (type == 1) {
      // The left half must go first, because operations are appended in path order. The inner
      // edges get 1, so a gap starting there pays its own opening.
      Diff(A, B, midi, bestj, go1, 1, depth + 1);
      Diff(A + midi, B + bestj, M - midi, N - bestj, 1, go2, depth + 1);
    } else {
      // The crossing deletion uses up columns midi and midi + 1, so M = 5 splits into 1, the 2
      // deleted and 2. The zeros tell both halves that the gap is open, and neighbouring deletions
      // merge with Del(2).
      Diff(A, B, midi - 1, bestj, go1, 0, depth + 1);
      Del(2);
      Diff(A + midi + 1, B + bestj, M - midi - 1, N - bestj, 0, go2, depth + 1);
    }
    return best;
  }

  const std::vector<std::int32_t>& P1;
  const std::vector<std::int32_t>& P2;
  int L1, L2;
  const std::function<bool()>& FTerminated;
  TClustalProgress* FProgress;
  int FUnit;
  unsigned FReturnDepths = 0;
  std::vector<int> HH, DD, RR, SS, GS;
  int LastPrint = 0;
};

}  // namespace

// Returns 0 when a group is empty or the run is cancelled, -1 when no matrix can be built,
// otherwise the score divided by 100. The caller's group vector is changed: rows not yet aligned
// are set to 0, and labels 1 and 2 are exchanged if group 2 is larger.
int ClustalProfileAlign(TClustalRun& run, std::vector<int>& group, const std::vector<char>& aligned,
                        double* meanSimilarity) {
  const int n = run.NumSeqs();
  for (int i = 0; i < n; ++i)
    if (!aligned[static_cast<std::size_t>(i)]) group[static_cast<std::size_t>(i)] = 0;
  int n1 = 0, n2 = 0;
  for (int g : group) {
    if (g == 1) ++n1;
    if (g == 2) ++n2;
  }
  if (n1 == 0 || n2 == 0) return 0;
  if (n1 < n2) {
    for (int& g : group) g = g == 1 ? 2 : (g == 2 ? 1 : 0);
    std::swap(n1, n2);
  }
  // The mean is compared with percent thresholds, so D must hold similarities from 0 to 100 at
  // this point, not distances from 0 to 1. Both groups have rows, so count is at least 1.
  double sum = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (group[static_cast<std::size_t>(i)] != 1) continue;
    for (int j = 0; j < n; ++j)
      if (group[static_cast<std::size_t>(j)] == 2) {
        sum += run.D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        ++count;
      }
  }
  if (meanSimilarity) *meanSimilarity = sum / count;
  // The matrix series compares the mean itself with its thresholds, as ClustalW 2.1 does.
  const double pcid = sum / count;

  std::vector<int> idx1, idx2;
  int L1 = 0, L2 = 0;
  // Only the group's own rows are read: other groups may be aligned on other threads meanwhile.
  for (int i = 0; i < n; ++i) {
    const int g = group[static_cast<std::size_t>(i)];
    if (g == 1) {
      idx1.push_back(i);
      L1 = std::max(L1, run.Lengths[static_cast<std::size_t>(i)]);
    } else if (g == 2) {
      idx2.push_back(i);
      L2 = std::max(L2, run.Lengths[static_cast<std::size_t>(i)]);
    }
  }
  // Profile rows: the code rows padded with inserted gaps to the group's length.
  auto makeRows = [&](const std::vector<int>& idx, int L) {
    std::vector<TClustalRow> rows;
    rows.reserve(idx.size());
    for (int i : idx) {
      const TClustalRow& src = run.Seqs[static_cast<std::size_t>(i)];
      const int len = run.Lengths[static_cast<std::size_t>(i)];
      TClustalRow r(static_cast<std::size_t>(L) + 2, kClustalGap);
      r[0] = 0;
      for (int k = 1; k <= len; ++k) r[static_cast<std::size_t>(k)] = src[static_cast<std::size_t>(k)];
      r[static_cast<std::size_t>(L) + 1] = kClustalProfileEnd;
      rows.push_back(std::move(r));
    }
    return rows;
  };
  std::vector<TClustalRow> rows1 = makeRows(idx1, L1), rows2 = makeRows(idx2, L2);
  auto meanLen = [](const std::vector<TClustalRow>& rows, int L) {
    // Counts residues only and truncates the mean: rows with 10 and 11 residues give 10.
    long long residues = 0;
    for (const auto& r : rows)
      for (int k = 1; k <= L; ++k)
        if (r[static_cast<std::size_t>(k)] != kClustalGap && r[static_cast<std::size_t>(k)] != kClustalInputGap) ++residues;
    return static_cast<int>(static_cast<double>(residues) / static_cast<double>(rows.size()));
  };
  const int len1 = meanLen(rows1, L1), len2 = meanLen(rows2, L2);

  TClustalProfileScores scores;
  if (!MakeClustalProfileScores(run.Settings, pcid, len1, len2, scores)) return -1;

  // These pointers refer to elements of rows1 and rows2, which must not grow or be moved from
  // until the costs are computed.
  std::vector<const TClustalRow*> ptr1, ptr2;
  for (const auto& r : rows1) ptr1.push_back(&r);
  for (const auto& r : rows2) ptr2.push_back(&r);
  const TClustalColumnCosts costs1 = ClustalColumnCosts(run.Settings, ptr1, L1, scores.GapCoef, scores.LenCoef);
  const TClustalColumnCosts costs2 = ClustalColumnCosts(run.Settings, ptr2, L2, scores.GapCoef, scores.LenCoef);

  const auto& M = scores.M.Cell;
  std::vector<std::int32_t> P1(static_cast<std::size_t>(L1 + 2) * kPrfWidth, 0);
  std::vector<std::int32_t> P2(static_cast<std::size_t>(L2 + 2) * kPrfWidth, 0);
  for (int c = 0; c <= L1; ++c) {
    P1[static_cast<std::size_t>(c) * kPrfWidth + kPrfOpen] = costs1.Open[static_cast<std::size_t>(c)];
    P1[static_cast<std::size_t>(c) * kPrfWidth + kPrfExt] = costs1.Ext[static_cast<std::size_t>(c)];
  }
  for (int c = 0; c <= L2; ++c) {
    P2[static_cast<std::size_t>(c) * kPrfWidth + kPrfOpen] = costs2.Open[static_cast<std::size_t>(c)];
    P2[static_cast<std::size_t>(c) * kPrfWidth + kPrfExt] = costs2.Ext[static_cast<std::size_t>(c)];
  }
  const int codes[] = {kClustalGap, kClustalInputGap};
  {
    long long W = 0;
    for (int i : idx1) W += run.Weights[static_cast<std::size_t>(i)];
    const int rows = n1;
    std::vector<long long> w(kClustalCodes, 0);
    for (int c = 1; c <= L1; ++c) {
      std::fill(w.begin(), w.end(), 0);
      for (std::size_t r = 0; r < rows1.size(); ++r) {
        const int code = rows1[r][static_cast<std::size_t>(c)];
        if (code < kClustalCodes) w[static_cast<std::size_t>(code)] += run.Weights[static_cast<std::size_t>(idx1[r])];
      }
      std::int32_t* out = &P1[static_cast<std::size_t>(c) * kPrfWidth];
      const int gaps = costs1.Gaps[static_cast<std::size_t>(c - 1)];
      // The scale below would be 0 for a column without residues, so such a column takes the plain
      // matrix scores against a gap instead.
      if (gaps == rows) {
        for (int r = 0; r <= kClustalMaxAA; ++r) out[r] = M[r][kClustalGap];
        out[kClustalGap] = M[kClustalGap][kClustalGap];
        out[kClustalInputGap] = M[kClustalInputGap][kClustalGap];
        continue;
      }
      // Single precision as ClustalW 2.1 scales it, so the truncation falls alike.
      const float scale = static_cast<float>(rows - gaps) / static_cast<float>(rows);
      // Weighted mean matrix score of the column against code r, reduced by its share of gaps.
      // Four rows of weight 100, three scoring 400 and one gap scoring 0, give 120000 / 400 = 300,
      // times 0.75 = 225.
      auto entry = [&](int r) {
        long long f = 0;
        for (int d = 0; d <= kClustalMaxAA; ++d) f += w[static_cast<std::size_t>(d)] * M[d][r];
        for (int d : codes) f += w[static_cast<std::size_t>(d)] * M[d][r];
        return static_cast<std::int32_t>((static_cast<float>(f) / static_cast<float>(W)) * scale);
      };
      for (int r = 0; r <= kClustalMaxAA; ++r) out[r] = entry(r);
      for (int r : codes) out[r] = entry(r);
    }
  }
  {
    long long W = 0;
    for (int i : idx2) W += run.Weights[static_cast<std::size_t>(i)];
    std::vector<long long> w(kClustalCodes, 0);
    // A total weight of zero skips the loop and leaves all code shares at 0.
    for (int c = 1; c <= L2 && W > 0; ++c) {
      std::fill(w.begin(), w.end(), 0);
      for (std::size_t r = 0; r < rows2.size(); ++r) {
        const int code = rows2[r][static_cast<std::size_t>(c)];
        if (code < kClustalCodes) w[static_cast<std::size_t>(code)] += run.Weights[static_cast<std::size_t>(idx2[r])];
      }
      std::int32_t* out = &P2[static_cast<std::size_t>(c) * kPrfWidth];
      // Shares are truncated tenths, so three codes of equal weight give 3 each and sum to 9.
      for (int d = 0; d <= kClustalMaxAA; ++d)
        out[d] = static_cast<std::int32_t>(10.0f * static_cast<float>(w[static_cast<std::size_t>(d)]) / static_cast<float>(W));
      for (int d : codes)
        out[d] = static_cast<std::int32_t>(10.0f * static_cast<float>(w[static_cast<std::size_t>(d)]) / static_cast<float>(W));
    }
  }

  TProfileAligner aligner(P1, L1, P2, L2, run.Terminated, run.Progress, run.NumSeqs());
  const int score = aligner.Align();
  // The check comes before Displ is read and before any row is replaced, so a cancelled call
  // leaves sequences and lengths as they were.
  if (aligner.Cancelled) return 0;

  // Path -> two flags per alignment column: 2 residue, 1 gap.
  std::vector<std::uint8_t> path1, path2;
  // Operations 0, 2, -1 expand to 2 1 1 2 for the first group and 2 2 2 1 for the second. Both
  // paths always have the same length.
  for (int k = 1; k <= aligner.PrintPtr - 1; ++k) {
    const int op = aligner.Displ[static_cast<std::size_t>(k)];
    if (op == 0) {
      path1.push_back(2);
      path2.push_back(2);
    } else if (op > 0) {
      path1.insert(path1.end(), static_cast<std::size_t>(op), 1);
      path2.insert(path2.end(), static_cast<std::size_t>(op), 2);
    } else {
      path1.insert(path1.end(), static_cast<std::size_t>(-op), 2);
      path2.insert(path2.end(), static_cast<std::size_t>(-op), 1);
    }
  }
  const int alnLen = static_cast<int>(path1.size());
  auto rewrite = [&](const std::vector<TClustalRow>& rows, const std::vector<int>& idx,
                     const std::vector<std::uint8_t>& flags, int L) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The fill value leaves the end marker in the slot after the last column.
      TClustalRow out(static_cast<std::size_t>(alnLen) + 2, kClustalProfileEnd);
      out[0] = 0;
      int ix = 1;
      for (int c = 0; c < alnLen; ++c) {
        const std::uint8_t f = flags[static_cast<std::size_t>(c)];
        if (f == 2) {
          out[static_cast<std::size_t>(c + 1)] = ix <= L ? rows[r][static_cast<std::size_t>(ix)] : kClustalProfileEnd;
          ++ix;
        } else if (f == 1) {
          // New gaps get kClustalGap, while gaps already in the row are copied with the code they
          // had.
          out[static_cast<std::size_t>(c + 1)] = kClustalGap;
        } else {
          throw EOrvaError("Error in aln_path");
        }
      }
      const auto seq = static_cast<std::size_t>(idx[r]);
      // Row and length are replaced together, and both groups end up with the same length, alnLen.
      run.Seqs[seq] = std::move(out);
      run.Lengths[seq] = alnLen;
    }
  };
  rewrite(rows1, idx1, path1, L1);
  rewrite(rows2, idx2, path2, L2);
  return score / 100;
}

}  // namespace orva
