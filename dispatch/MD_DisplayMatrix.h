#pragma once
// One table of distance results for the Distance Explorer: a lower-triangular matrix (taxa x taxa
// or groups x groups) or one value per group, with optional standard errors (for tests: the
// probabilities and their statistics), row and group names, the order in which rows are shown,
// and the result's caption generator. It answers what a cell shows, derives overall and group
// averages from a pairwise table, lists invalid pairs and exports itself. TVS_DisplayMatrix holds
// the window's display state. Both are filled by one producer, initialized once and then owned by
// the window that shows them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "core/MMatrixHelpers.h"
#include "data/MD_InputDistData.h"

namespace orva {

class TLegendGenerator;
class TVS_DisplayMatrix;

using ArrayOfDouble = std::vector<double>;

// The export formats a Distance Explorer offers (bits of one set).
enum : int { ExportFormatOwn = 1, ExportFormatCsv = 2, ExportFormatExcel = 4, ExportFormatText = 8 };
inline constexpr int kAllExportFormats = ExportFormatOwn | ExportFormatCsv | ExportFormatExcel | ExportFormatText;

// The precision a table starts with, from its smallest absolute value (10 for a table holding 0).
int InitialDisplayPrecision(double SmallestAbsValue);

class TVS_DisplayMatrix {
 public:
  TVS_DisplayMatrix();
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  void DecPrecision();
  void IncPrecision();
  bool CanDecPrecision() const { return FPrecision > 0; }
  bool CanIncPrecision() const { return FPrecision < 10; }

  bool ResizingColumn = false;
  int FirstColumnWidth = 0;
  bool ActivatedOnce = false;

  // Line 0: the kind of the focused cell; line 1: its position and the result name.
  const std::vector<std::string>& StatusLines() const { return FStatusLines; }
  void SetStatusLine(int Index, const std::string& Text);
  // Called after every change of a status line (the window copies them into its status bar).
  std::function<void()> OnStatusChange;

 private:
  int FPrecision = 5;
  std::vector<std::string> FStatusLines;
};

// What GetGroupAverages gives: the groups in the order their names first appear, and the means
// by the kind asked for (within: one per group; between and net: a lower triangle).
struct TGroupAverages {
  std::vector<std::string> GroupNames;
  ArrayOfDouble Within;
  PDistanceMatrix Between;
  PDistanceMatrix Counts;
};

class TD_DisplayMatrix {
 public:
  TD_DisplayMatrix();
  ~TD_DisplayMatrix();
  TD_DisplayMatrix(const TD_DisplayMatrix&) = delete;
  TD_DisplayMatrix& operator=(const TD_DisplayMatrix&) = delete;

  // ---- filled by the producer ----
  void SetVS_DisplayMatrix(TVS_DisplayMatrix* State) { FVS = State; }
  TVS_DisplayMatrix* VS_DisplayMatrix() const { return FVS; }
  void SetDistType(TDistType Kind) { FDistType = Kind; }
  // Only for gdPairwise: the count, with as many empty taxon and group names.
  void SetNoOfTaxa(int Count);
  // Except for gdPairwise, as many empty group names (one per row).
  void SetNoOfGps(int Count);
  void SetTaxonName(int Index, const std::string& Name);
  void SetItemName(int Index, const std::string& Name);
  void SetDescription(const std::vector<std::string>& Lines) { FDescription = Lines; }
  void SetValueName(const std::string& Name) { FValueName = Name; }
  void SetValueName2(const std::string& Name) { FValueName2 = Name; }
  void SetResultName(const std::string& Name) { FResultName = Name; }
  void SetTitle(const std::string& Title) { FTitle = Title; }
  void SetIsTest(bool Value) { FIsTest = Value; }
  void SetNegativeAllowed(bool Value) { FNegativeAllowed = Value; }
  // Ownership of the storage passes to the table.
  void SetDistMatrix(PDistanceMatrix M) { FDistMat = std::move(M); }
  void SetStdErrMatrix(PDistanceMatrix M) { FStdErrMat = std::move(M); }
  void SetDistArray(ArrayOfDouble V) { FDistArray = std::move(V); }
  void SetStdErrArray(ArrayOfDouble V) { FStdErrArray = std::move(V); }
  // The caption generator (null for derived tables, which have none).
  TLegendGenerator* Caption() const { return FCaption.get(); }
  void DropCaption();

  // Display order, counts, orientation and the value range; raises 4523 for a kind it cannot show.
  void Initialize();

  // ---- read by the window ----
  TDistType DistType() const { return FDistType; }
  bool IsMatrixKind() const;
  bool IsGroupKind() const;
  int GetNoOfRows() const { return FNoOfRows; }
  int GetNoOfCols() const { return FNoOfCols; }
  int GetNoOfTaxa() const { return FNoOfTaxa; }
  int GetNoOfGps() const { return FNoOfGps; }
  bool NoStdErr() const { return FNoStdErr; }
  bool IsTest() const { return FIsTest; }
  bool NegativeAllowed() const { return FNegativeAllowed; }
  bool LowerLeft() const { return FLowerLeft; }
  void SetLowerLeft(bool Value) { FLowerLeft = Value; }
  double MaxAbsValue() const { return FMaxAbsValue; }
  double MinAbsValue() const { return FMinAbsValue; }
  const std::string& ValueName() const { return FValueName; }
  const std::string& ValueName2() const { return FValueName2; }
  const std::string& ResultName() const { return FResultName; }
  const std::string& Title() const { return FTitle; }
  const std::vector<std::string>& Description() const { return FDescription; }
  bool HasGroups() const { return FNoOfGps > 0; }

  // Display row and column from 1; invalid when not computable (the diagonal is invalid without
  // changing the flags).
  double GetValue(int Row, int Col, bool& IsStdErr, bool& Invalid) const;
  // Stored row I > stored column J.
  double GetDistance(int I, int J, bool& Invalid) const;
  double GetStdErr(int I, int J, bool& Invalid) const;
  double GetGroupValue(int Row, bool& Invalid) const;
  double GetGroupSE(int Row, bool& Invalid) const;
  std::string GetColumnHeader(int Col) const;
  // By display position from 0.
  std::string GetRowName(int Position) const;
  std::string GetTaxonGroupName(int Position) const;
  // By stored index.
  std::string GetTaxonName(int Index) const;
  std::string GetGroupName(int Index) const;

  // Grid rows from 1: the row at From moves to To.
  void MoveItem(int From, int To);
  // The stored row shown at each display position.
  const std::vector<std::int32_t>& DisplayOrder() const { return FDispOrder; }
  void RestoreOriginalOrder();
  // Rows by their names (ByGroup: a pairwise table's rows by their taxa's group names), compared
  // without regard to case; equal names keep their stored order.
  void SortRows(bool ByGroup);

  bool HasInvalidData() const;
  // The mean of the valid displayed values; InvalidDistance when there is none.
  double GetOverallAverage() const;
  // Pairwise tables only; Kind gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean. Raises
  // when the table's taxa name more groups than it holds.
  TGroupAverages GetGroupAverages(TDistType Kind) const;
  // From display row StartRow (1: a new list); More tells whether to call again.
  void GetInvalidDistancePairs(int& StartRow, bool& More, std::vector<std::string>& Pairs,
                               std::vector<int>& Counts) const;
  void AddInvalidCountsPerTaxon(const std::vector<int>& Counts, std::vector<std::string>& List) const;

  // The table as shown, in the export's format (MD_DisplayMatrixExport.cpp): the lines of text,
  // CSV and own-format exports; spreadsheet files are saved under Options.FileName (no lines).
  std::vector<std::string> ExportMatrix(const TDistExportOptions& Options) const;
  std::vector<std::string> WriteColumnExport(const TDistExportOptions& Options, const PDistanceMatrix& Values,
                                             const std::vector<std::string>& RowNames,
                                             const PDistanceMatrix* StdErrs,
                                             const std::vector<std::string>& CaptionLines) const;
  std::vector<std::string> WriteMatrixExport(const TDistExportOptions& Options, const PDistanceMatrix& Values,
                                             const std::vector<std::string>& RowNames,
                                             const PDistanceMatrix* StdErrs,
                                             const std::vector<std::string>& CaptionLines) const;

 private:
  // The value of display pair i > j as shown (lower-left reads (i, j), else (j, i)).
  double ShownValue(int I, int J, bool& Invalid) const;
  int StoredRow(int Position) const { return FDispOrder[static_cast<std::size_t>(Position)]; }

  std::unique_ptr<TLegendGenerator> FCaption;
  std::vector<std::int32_t> FDispOrder;
  bool FNegativeAllowed = false;
  TDistType FDistType = gdNone;
  std::string FValueName;
  std::vector<std::string> FDescription;
  ArrayOfDouble FDistArray;
  PDistanceMatrix FDistMat;
  std::string FResultName;
  int FNoOfRows = 0, FNoOfCols = 0;
  std::vector<std::string> FGroupNames;
  bool FIsTest = false;
  int FNoOfGps = 0, FNoOfTaxa = 0;
  bool FNoStdErr = true;
  ArrayOfDouble FStdErrArray;
  PDistanceMatrix FStdErrMat;
  std::vector<std::string> FTaxonNames;
  std::string FTitle, FValueName2;
  bool FLowerLeft = true;
  double FMaxAbsValue = 0, FMinAbsValue = 2147483647.0;
  TVS_DisplayMatrix* FVS = nullptr;
};

// What the grid shows. The label of grid row Row (from 1): "Row. " and the row name with
// ShowNames, then " {group}" with ShowGroups when the taxon has a group (the group alone without
// names). A value cell: empty on the diagonal and, without standard errors, in the other
// triangle; "n/c" when not computable; else the value with Precision decimals.
std::string DisplayRowLabel(const TD_DisplayMatrix& D, int Row, bool ShowNames, bool ShowGroups);
bool IsEmptyCell(const TD_DisplayMatrix& D, int Row, int Col);
std::string DisplayCellText(const TD_DisplayMatrix& D, int Row, int Col, int Precision);
// A value with Precision decimals as the tables show it (0: the rounded integer).
std::string DisplayNumber(double Value, int Precision);

}  // namespace orva
