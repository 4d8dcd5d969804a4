/*
 * Holds a table of distances, or of group means, with optional standard errors and answers what
 * each cell of a grid shows. The table is filled first, then Initialize derives the row order, the
 * size and the value range that the reading methods depend on. Stored values stay where they are:
 * sorting and moving change only FDispOrder, and the getters go through it from a shown position
 * to a stored item. Averages and lists of invalid pairs read through the same path, so their
 * numbering follows the shown order. The free functions at the end turn cells into text.
 */
#include "dispatch/MD_DisplayMatrix.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "dispatch/MLegendGenerator.h"

namespace orva {

namespace {

// Anything at or below InvalidDistance counts as missing, so the test does not rely on an exact
// match of doubles.
bool IsInvalidValue(double v) { return v <= InvalidDistance; }

// Case-insensitive order of ASCII letters, as the names are compared everywhere else.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // The characters are taken as unsigned because tolower is undefined for negative values other
  // than EOF. A name that is the beginning of a longer one comes first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

}  // namespace

int InitialDisplayPrecision(double m) {
  if (m >= 1) return 2;
  // Each further decade below 1 shows one more decimal; an exact 0 starts at the most shown.
  double bound = 0.1;
  // For 0.05 the bound 0.1 fails and 0.01 holds, which gives 4 decimals. The last round would give
  // 11 and is cut to 10, the limit that SetPrecision also keeps.
  for (int p = 3; p <= 11; ++p, bound /= 10)
    if (m > bound) return std::min(p, 10);
  return 10;
}

// ---- TVS_DisplayMatrix ----

TVS_DisplayMatrix::TVS_DisplayMatrix() : FStatusLines{" ", " "} {}

void TVS_DisplayMatrix::SetPrecision(int Value) { FPrecision = std::clamp(Value, 0, 10); }
void TVS_DisplayMatrix::DecPrecision() {
  if (FPrecision > 0) --FPrecision;
}
void TVS_DisplayMatrix::IncPrecision() {
  if (FPrecision < 10) ++FPrecision;
}

void TVS_DisplayMatrix::SetStatusLine(int Index, const std::string& Text) {
  // An index outside the lines throws std::out_of_range here, before any listener is called.
  FStatusLines.at(static_cast<std::size_t>(Index)) = Text;
  if (OnStatusChange) OnStatusChange();
}

// ---- TD_DisplayMatrix: filling ----

TD_DisplayMatrix::TD_DisplayMatrix() : FCaption(std::make_unique<TLegendGenerator>()) {}
TD_DisplayMatrix::~TD_DisplayMatrix() = default;

void TD_DisplayMatrix::DropCaption() { FCaption.reset(); }

void TD_DisplayMatrix::SetNoOfTaxa(int Count) {
  // The kind of table must be set before the counts: for a kind other than gdPairwise this call
  // does nothing.
  if (FDistType != gdPairwise) return;
  FNoOfTaxa = Count;
  FTaxonNames.resize(FTaxonNames.size() + static_cast<std::size_t>(std::max(0, Count)));
  FGroupNames.resize(FGroupNames.size() + static_cast<std::size_t>(std::max(0, Count)));
}

void TD_DisplayMatrix::SetNoOfGps(int Count) {
  FNoOfGps = Count;
  // In a pairwise table FGroupNames holds the group of each taxon and is sized with the taxa, so
  // the number of groups must not change it.
  if (FDistType != gdPairwise) FGroupNames.resize(FGroupNames.size() + static_cast<std::size_t>(std::max(0, Count)));
}

void TD_DisplayMatrix::SetTaxonName(int Index, const std::string& Name) {
  if (Index < 0 || Index >= static_cast<int>(FTaxonNames.size()))
    throw EOrvaError(
        "Error, Attempting to access an index above the number of elements in FTaxonNames, set the size first.");
  FTaxonNames[static_cast<std::size_t>(Index)] = Name;
}

void TD_DisplayMatrix::SetItemName(int Index, const std::string& Name) {
  if (Index < 0 || Index >= static_cast<int>(FGroupNames.size()))
    throw EOrvaError("Error, Attempting to access an index above the number of group names, set the size first.");
  FGroupNames[static_cast<std::size_t>(Index)] = Name;
}

bool TD_DisplayMatrix::IsMatrixKind() const {
  return FDistType == gdPairwise || FDistType == gdBetweenGroupMean || FDistType == gdNetGroupMean;
}

bool TD_DisplayMatrix::IsGroupKind() const { return FDistType == gdOverallMean || FDistType == gdWithinGroupMean; }

void TD_DisplayMatrix::Initialize() {
  // Call this after the kind, the counts and the matrices are set, and again when they change; it
  // also puts the rows back in stored order.
  const int items = FDistType == gdPairwise ? FNoOfTaxa : FNoOfGps;
  FDispOrder.resize(static_cast<std::size_t>(std::max(0, items)));
  std::iota(FDispOrder.begin(), FDispOrder.end(), 0);
  // Decided before the size below, since a group table has its second column only when there are
  // standard errors.
  if (IsMatrixKind()) FNoStdErr = FStdErrMat.empty();
  else if (IsGroupKind()) FNoStdErr = FStdErrArray.empty();
  if (FDistType == gdBetweenGroupMean || FDistType == gdNetGroupMean) FNegativeAllowed = true;

  if (IsMatrixKind()) {
    FNoOfRows = FNoOfCols = items;
  } else if (IsGroupKind()) {
    FNoOfRows = FNoOfGps;
    FNoOfCols = FNoStdErr ? 1 : 2;
  } else {
    RaiseErrorMessage(HC_Unexpected_Error, "Unable to determine the amount of rows and columns that should be shown");
  }
  // Must come before the range is taken, because take skips negative values while they are not
  // allowed.
  if (FIsTest) FNegativeAllowed = true;

  FMaxAbsValue = 0;
  // A start above the expected values, so that the first one taken replaces it. It stays as it is
  // when no value qualifies, and for group tables, which do not track the smallest.
  FMinAbsValue = 2147483647.0;
  auto take = [this](double v, bool smallest) {
    if (IsInvalidValue(v) || (v < 0 && !FNegativeAllowed)) return;
    const double a = std::fabs(v);
    FMaxAbsValue = std::max(FMaxAbsValue, a);
    if (smallest) FMinAbsValue = std::min(FMinAbsValue, a);
  };
  if (IsMatrixKind()) {
    // Only the triangle below the diagonal (j < i) is read, and a matrix with fewer rows than the
    // table ends the loop early.
    for (int i = 1; i < FNoOfRows && i < static_cast<int>(FDistMat.size()); ++i) {
      const double* row = FDistMat[static_cast<std::size_t>(i)].data();
      for (int j = 0; j < i; ++j) take(row[j], true);
    }
  } else {
    for (double v : FDistArray) take(v, false);
  }
  FLowerLeft = true;
}

// ---- reading ----

double TD_DisplayMatrix::GetDistance(int I, int J, bool& Invalid) const {
  const double v = FDistMat[static_cast<std::size_t>(I)][static_cast<std::size_t>(J)];
  Invalid = IsInvalidValue(v);
  return v;
}

double TD_DisplayMatrix::GetStdErr(int I, int J, bool& Invalid) const {
  const double v = FStdErrMat[static_cast<std::size_t>(I)][static_cast<std::size_t>(J)];
  Invalid = IsInvalidValue(v);
  return v;
}

double TD_DisplayMatrix::GetGroupValue(int Row, bool& Invalid) const {
  // A row out of range, or a table of another kind, reads as invalid instead of touching the
  // array.
  const double v = IsGroupKind() && Row >= 0 && Row < static_cast<int>(FDistArray.size())
                       ? FDistArray[static_cast<std::size_t>(Row)]
                       : InvalidDistance;
  Invalid = IsInvalidValue(v);
  return v;
}

double TD_DisplayMatrix::GetGroupSE(int Row, bool& Invalid) const {
  const double v = IsGroupKind() && Row >= 0 && Row < static_cast<int>(FStdErrArray.size())
                       ? FStdErrArray[static_cast<std::size_t>(Row)]
                       : InvalidDistance;
  Invalid = IsInvalidValue(v);
  return v;
}

double TD_DisplayMatrix::GetValue(int Row, int Col, bool& IsStdErr, bool& Invalid) const {
  // Row and Col count from 1, as in the grid. A matrix table shows distances on one side of the
  // diagonal and standard errors on the other, with FLowerLeft choosing the side; a group table
  // has the value in column 1 and its error in the next.
  IsStdErr = false;
  Invalid = false;
  if (IsMatrixKind()) {
    // The diagonal returns InvalidDistance with Invalid still false, so callers have to recognise
    // Row == Col themselves, as IsEmptyCell does.
    if (Row == Col) return InvalidDistance;
    IsStdErr = FLowerLeft ? Row < Col : Row > Col;
    const int a = StoredRow(Row - 1), b = StoredRow(Col - 1);
    // After reordering, a shown row may hold a lower stored item than the column. Stored items 0
    // and 4 are read as [4][0] whichever comes first on screen, since only that triangle is
    // filled.
    const int hi = std::max(a, b), lo = std::min(a, b);
    if (IsStdErr) {
      if (FStdErrMat.empty()) {
        Invalid = true;
        return InvalidDistance;
      }
      return GetStdErr(hi, lo, Invalid);
    }
    return GetDistance(hi, lo, Invalid);
  }
  if (IsGroupKind()) {
    const int stored = StoredRow(Row - 1);
    if (Col == 1) return GetGroupValue(stored, Invalid);
    IsStdErr = true;
    return GetGroupSE(stored, Invalid);
  }
  Invalid = true;
  return InvalidDistance;
}

double TD_DisplayMatrix::ShownValue(int I, int J, bool& Invalid) const {
  bool se = false;
  return FLowerLeft ? GetValue(I + 1, J + 1, se, Invalid) : GetValue(J + 1, I + 1, se, Invalid);
}

std::string TD_DisplayMatrix::GetColumnHeader(int Col) const {
  if (IsMatrixKind()) return std::to_string(Col + 1);
  if (IsGroupKind()) return Col == 0 ? FValueName : Col == 1 ? FValueName2 : std::string();
  return {};
}

std::string TD_DisplayMatrix::GetRowName(int Position) const {
  if (Position < 0 || Position >= static_cast<int>(FDispOrder.size())) return {};
  const auto stored = static_cast<std::size_t>(StoredRow(Position));
  if (FDistType == gdPairwise) return stored < FTaxonNames.size() ? FTaxonNames[stored] : std::string();
  return stored < FGroupNames.size() ? FGroupNames[stored] : std::string();
}

std::string TD_DisplayMatrix::GetTaxonGroupName(int Position) const {
  // Only a pairwise table has a group beside the row's own name; in the other kinds the row is
  // itself a group, and GetRowName gives it.
  if (FDistType != gdPairwise || Position < 0 || Position >= static_cast<int>(FDispOrder.size())) return {};
  const auto stored = static_cast<std::size_t>(StoredRow(Position));
  return stored < FGroupNames.size() ? FGroupNames[stored] : std::string();
}

std::string TD_DisplayMatrix::GetTaxonName(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FTaxonNames.size()) ? FTaxonNames[static_cast<std::size_t>(Index)]
                                                                     : std::string();
}

std::string TD_DisplayMatrix::GetGroupName(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FGroupNames.size()) ? FGroupNames[static_cast<std::size_t>(Index)]
                                                                     : std::string();
}

// ---- order ----

void TD_DisplayMatrix::MoveItem(int From, int To) {
  // Positions count from 1, and To is the place the item has afterwards. With the order 0 1 2 3,
  // moving 1 to 3 takes out item 0 and puts it back as 1 2 0 3. Positions out of range change
  // nothing.
  const int n = static_cast<int>(FDispOrder.size());
  if (From < 1 || To < 1 || From > n || To > n || From == To) return;
  const std::int32_t item = FDispOrder[static_cast<std::size_t>(From - 1)];
  FDispOrder.erase(FDispOrder.begin() + (From - 1));
  FDispOrder.insert(FDispOrder.begin() + (To - 1), item);
}

void TD_DisplayMatrix::RestoreOriginalOrder() { std::iota(FDispOrder.begin(), FDispOrder.end(), 0); }

void TD_DisplayMatrix::SortRows(bool ByGroup) {
  std::vector<std::int32_t> order(FDispOrder.size());
  // Sorting starts from the stored order, not the shown one, so with the stable sort equal names
  // stay in stored order whatever moves came before.
  std::iota(order.begin(), order.end(), 0);
  const bool taxa = FDistType == gdPairwise && !ByGroup;
  const std::vector<std::string>& names = taxa ? FTaxonNames : FGroupNames;
  // There is no range check: the chosen list needs a name for each item in FDispOrder.
  auto name = [&](std::int32_t k) -> const std::string& { return names[static_cast<std::size_t>(k)]; };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::int32_t a, std::int32_t b) { return LessIgnoringCase(name(a), name(b)); });
  FDispOrder = std::move(order);
}

// ---- derived results ----

bool TD_DisplayMatrix::HasInvalidData() const {
  // Looks at the stored values directly, so the answer does not depend on the shown order or on
  // Initialize.
  if (IsMatrixKind()) {
    for (std::size_t i = 1; i < FDistMat.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (IsInvalidValue(FDistMat[i][j])) return true;
    return false;
  }
  return std::any_of(FDistArray.begin(), FDistArray.end(), IsInvalidValue);
}

double TD_DisplayMatrix::GetOverallAverage() const {
  // Each value is divided by the largest before it is added, so the sum stays small.
  const double scale = FMaxAbsValue > 0 ? FMaxAbsValue : 1.0;
  double sum = 0;
  long long count = 0;
  for (int i = 1; i < FNoOfRows; ++i)
    for (int j = 0; j < i; ++j) {
      bool invalid = false;
      const double v = ShownValue(i, j, invalid);
      if (invalid) continue;
      sum += v / scale;
      ++count;
    }
  // No valid pair at all gives InvalidDistance, not 0, which would read as a real average.
  if (count == 0) return InvalidDistance;
  return sum / static_cast<double>(count) * scale;
}

TGroupAverages TD_DisplayMatrix::GetGroupAverages(TDistType Kind) const {
  if (FDistType != gdPairwise) throw EOrvaError("Group averages are computed from pairwise tables only.");
  // Net means need both parts, because the within means are subtracted from the between means at
  // the end.
  const bool between = Kind == gdBetweenGroupMean || Kind == gdNetGroupMean;
  const bool within = Kind == gdWithinGroupMean || Kind == gdNetGroupMean;
  if (!between && !within) throw EOrvaError("invalid call to GpsAvgItemClick");
  const int groups = std::max(0, FNoOfGps);
  TGroupAverages r;
  PDistanceMatrix sum;
  ArrayOfDouble withinSum, withinCount;
  if (between) {
    sum = CreateDistanceMatrix(groups, false);
    r.Counts = CreateDistanceMatrix(groups, false);
  }
  if (within) {
    withinSum.assign(static_cast<std::size_t>(groups), 0.0);
    withinCount.assign(static_cast<std::size_t>(groups), 0.0);
  }
  // Groups are numbered in the order their names first appear; one more name than the table
  // holds groups would have no place in the sums.
  auto indexOf = [&](const std::string& name) {
    auto it = std::find(r.GroupNames.begin(), r.GroupNames.end(), name);
    if (it != r.GroupNames.end()) return static_cast<int>(it - r.GroupNames.begin());
    if (static_cast<int>(r.GroupNames.size()) >= groups)
      throw EOrvaError("The taxa name more groups than the table holds (" + std::to_string(groups) +
                       "): group \"" + name + "\" has no place in the averages.");
    r.GroupNames.push_back(name);
    return static_cast<int>(r.GroupNames.size()) - 1;
  };
  for (int i = 1; i < FNoOfRows; ++i) {
    const std::string gi = GetTaxonGroupName(i);
    // A taxon without a group takes no part in the averages.
    if (gi.empty()) continue;
    for (int j = 0; j < i; ++j) {
      const std::string gj = GetTaxonGroupName(j);
      if (gj.empty()) continue;
      // The column's group is looked up first, so groups are numbered from the top of the shown
      // order. This happens before the validity test, so a group is listed even when its distances
      // are all invalid.
      const int a = indexOf(gj), b = indexOf(gi);
      // The sums also use only the lower triangle, so a pair of groups lands in one cell whichever
      // taxon comes first.
      const int hi = std::max(a, b), lo = std::min(a, b);
      bool invalid = false;
      const double v = ShownValue(i, j, invalid);
      if (invalid) continue;
      if (hi != lo && between) {
        sum[static_cast<std::size_t>(hi)][static_cast<std::size_t>(lo)] += v;
        r.Counts[static_cast<std::size_t>(hi)][static_cast<std::size_t>(lo)] += 1;
      } else if (hi == lo && within) {
        withinSum[static_cast<std::size_t>(hi)] += v;
        withinCount[static_cast<std::size_t>(hi)] += 1;
      }
    }
  }
  if (between) {
    r.Between = CreateDistanceMatrix(groups, false);
    for (int i = 1; i < groups; ++i)
      for (int j = 0; j < i; ++j) {
        const double c = r.Counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        r.Between[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            c >= 1 ? sum[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] / c : InvalidDistance;
      }
  }
  if (within) {
    r.Within.resize(static_cast<std::size_t>(groups));
    // A group with a single taxon has no pair inside it, so its mean is InvalidDistance.
    for (std::size_t g = 0; g < r.Within.size(); ++g)
      r.Within[g] = withinCount[g] >= 1 ? withinSum[g] / withinCount[g] : InvalidDistance;
  }
  if (Kind == gdNetGroupMean) {
    for (int i = 1; i < groups; ++i)
      for (int j = 0; j < i; ++j) {
        double& e = r.Between[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        const double wi = r.Within[static_cast<std::size_t>(i)], wj = r.Within[static_cast<std::size_t>(j)];
        // A between mean of 0.5 with within means of 0.1 and 0.3 gives 0.5 - 0.2 = 0.3. Both
        // within means must be above 0, otherwise the entry is InvalidDistance.
        e = wi > 0 && wj > 0 && !IsInvalidValue(e) ? e - (wi + wj) / 2 : InvalidDistance;
      }
  }
  return r;
}

void TD_DisplayMatrix::GetInvalidDistancePairs(int& StartRow, bool& More, std::vector<std::string>& Pairs,
                                               std::vector<int>& Counts) const {
  More = false;
  // The list comes in batches: a StartRow of 1 or less begins anew, and later calls must pass back
  // the same StartRow and Counts. The counts are kept by shown position, so the order must not
  // change between batches.
  if (StartRow <= 1) Counts.assign(static_cast<std::size_t>(FNoOfRows), 0);
  Counts.resize(static_cast<std::size_t>(FNoOfRows), 0);
  std::vector<std::string> found;
  for (int i = std::max(1, StartRow); i < FNoOfRows; ++i) {
    for (int j = 0; j < i; ++j) {
      bool invalid = false;
      ShownValue(i, j, invalid);
      if (!invalid) continue;
      found.push_back(std::to_string(i + 1) + "," + std::to_string(j + 1));
      ++Counts[static_cast<std::size_t>(i)];
      ++Counts[static_cast<std::size_t>(j)];
    }
    // Tested only after a whole row, so the next batch can begin at a row and no pair is lost or
    // counted twice. If all pairs are invalid, rows 1 to 13 give 91 pairs and row 14 makes 105, so
    // the next start is 15.
    if (found.size() > 99) {
      StartRow = i + 1;
      More = i + 1 < FNoOfRows;
      break;
    }
  }
  // Pairs is added to, not cleared, so the batches build up in the caller's list.
  Pairs.insert(Pairs.end(), found.begin(), found.end());
}

void TD_DisplayMatrix::AddInvalidCountsPerTaxon(const std::vector<int>& Counts, std::vector<std::string>& List) const {
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < Counts.size(); ++p)
    if (Counts[p] > 0)
      lines.push_back(std::to_string(Counts[p]) + " invalid distances for [" + std::to_string(p + 1) + "] " +
                      GetRowName(static_cast<int>(p)));
  // The summary goes before the pairs already in the list. The lines are gathered first so that
  // they keep their order when put in front.
  List.insert(List.begin(), lines.begin(), lines.end());
}

// ---- what the grid shows ----

std::string DisplayRowLabel(const TD_DisplayMatrix& D, int Row, bool ShowNames, bool ShowGroups) {
  // Row 3 named Mouse in group Rodents reads "3. Mouse {Rodents}", or "3. Rodents" with the names
  // turned off.
  std::string label = std::to_string(Row) + ". ";
  const std::string group = ShowGroups ? D.GetTaxonGroupName(Row - 1) : std::string();
  if (ShowNames) {
    label += D.GetRowName(Row - 1);
    if (!group.empty()) label += " {" + group + "}";
  } else {
    label += group;
  }
  return label;
}

bool IsEmptyCell(const TD_DisplayMatrix& D, int Row, int Col) {
  if (!D.IsMatrixKind()) return false;
  if (Row == Col) return true;
  // Without standard errors their half of a matrix table stays blank instead of showing n/c in
  // each cell.
  return D.NoStdErr() && (D.LowerLeft() ? Row < Col : Row > Col);
}

std::string DisplayNumber(double Value, int Precision) { return FormatFixed(Value, std::max(0, Precision)); }

std::string DisplayCellText(const TD_DisplayMatrix& D, int Row, int Col, int Precision) {
  // This test has to come first, because GetValue does not report the diagonal as invalid and its
  // number would be printed.
  if (IsEmptyCell(D, Row, Col)) return {};
  bool se = false, invalid = false;
  const double v = D.GetValue(Row, Col, se, invalid);
  return invalid ? std::string("n/c") : DisplayNumber(v, Precision);
}

}  // namespace orva
