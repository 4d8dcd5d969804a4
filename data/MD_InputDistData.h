#pragma once
// The active distance data: the distance matrix that the user opened, with its taxa, the view
// state the distance data explorer needs (which taxa are shown, in which order), the largest and
// mean distance, group means and the exports of the matrix. At most one instance is active
// (D_InputDistData).
//
// The distances are one lower triangle indexed by the taxa's Ids: the row of Id i holds the
// distances to Ids 0..i, and each taxon's Data points at its row (so the distance of taxa a and
// b is in the row of the larger Id). A distance is valid when it is not negative.

#include <memory>
#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "data/MLongintList.h"
#include "data/MOtuInfo.h"

namespace orva {

// Marks a distance or a mean that could not be computed; anything at or below it is missing.
inline constexpr double InvalidDistance = -214748364.0;

// The choices of one export of a distance matrix.
class TDistExportOptions {
 public:
  int Precision = 4;         // decimals of every exported distance
  std::uint8_t OutputFormat = 4;  // 0 .xlsx, 1 .xls, 2 .ods, 3 CSV, 4 text, 5 own format
  bool ExportStdErr = false;
  bool IsColumnFormat = false;  // one line per pair of taxa instead of a matrix
  bool IsLowerLeft = true;      // else the upper-right triangle
  bool OppositeSides = true;    // read by the matrix explorer's export only
  int MaxColumnsPerBlock = 0;   // 0: all columns in one block
  int SameSide = 0;             // the negation of OppositeSides, set by the matrix explorer
  bool IsOneDimensional = false;
  bool AllowNegative = true;  // else negative distances are written as "?"
  std::string FileName;       // target of the .xlsx, .xls and .ods formats
  std::string Title;          // written into the text and own formats
  bool IncludeStdErr = false;
  int NoOfItems = 0;

  bool IsSpreadsheetFormat() const { return OutputFormat <= 3; }
};

// The result of a group-mean computation, for the window that shows it.
class TResultsWindowSetupOptions {
 public:
  int NoOfGroups = 0;
  std::vector<std::string> GroupNames;  // group i at index i
  PDistanceMatrix BetweenGroupMeans;    // lower triangle of NoOfGroups rows; empty for within means
  std::string Caption;
  std::vector<double> WithinGroupMeans;  // NoOfGroups values; empty for between means
};

class TD_InputDistdata {
 public:
  TD_InputDistdata();
  ~TD_InputDistdata();
  TD_InputDistdata(const TD_InputDistdata&) = delete;
  TD_InputDistdata& operator=(const TD_InputDistdata&) = delete;

  std::unique_ptr<TLongintList> DispTaxaList;  // per displayed row, the slot of its taxon
  int NoOfTaxa = -1;                           // -1: no data
  std::unique_ptr<TAllOtuInfo> OtuInfos;
  double MaxDistance = 0;  // largest absolute valid distance (ComputeMaxDistance)

  // Takes the lower triangle Lower (the row of Id i holding at least i + 1 values) as the
  // distances of OtuInfos, whose Ids must index it; every taxon's Data becomes its row.
  void SetLowerTriangle(PDistanceMatrix lower);
  // Stores the part of Row (NoOfTaxa doubles indexed by Id) up to the taxon's own Id as its row;
  // the taxon's Id must be set.
  void SetTaxonDistances(TOtuInfo& otu, std::vector<double> row);
  // The lower triangle by Id itself, for runs that read the distances in place (NJ and UPGMA,
  // and the results they leave): never written through it. Rows set later go into a copy of
  // their own, so a run's matrix does not change under it.
  std::shared_ptr<PDistanceMatrix> SharedLowerTriangle() const { return FLower; }

  // Called by the reader once NoOfTaxa, OtuInfos and the rows are in place.
  void Initialize();
  // Slot I's row at the Id of slot J.
  double GetDistance(int i, int j) const;
  void ComputeMaxDistance();
  // The mean of the valid distances between used taxa; InvalidDistance when no pair counts.
  double GetAvgDistance() const;
  void UpdateDispTaxaList();

  // By display row (row r shows the taxon of slot DispTaxaList[r]).
  std::string GetDisplayedTaxonName(int row) const;
  std::string GetDisplayedGroupName(int row) const;
  bool IsTaxonUsed(int row) const;
  // For Col >= Row: InvalidDistance, not missing; else the distance, missing when at or below
  // InvalidDistance.
  double GetDisplayedDistance(int row, int col, bool& isMissing) const;

  // The lower triangle of Matrix (rows 1..n-1) from the first n taxa of Taxa, n being the number
  // of displayed taxa; a matrix or a list too small for them is refused.
  void FillDistanceMatrix(PDistanceMatrix* matrix, const std::vector<TOtuInfo*>& taxa) const;

  // Kind 'T' within groups, 'U' between groups, 'V' net between groups.
  std::unique_ptr<TResultsWindowSetupOptions> ComputeGroupAverages(char kind) const;

  // The lines of the export; for .xlsx, .xls and .ods the workbook is written to
  // Options.FileName and the list stays empty.
  std::vector<std::string> ExportData(const TDistExportOptions& options) const;

  // Data session.
  // Saves the data with the distance explorer's state as a data session (".qdsx"), written whole
  // to a temporary file that replaces FileName; raises "Unable to save Distance Data Input
  // Session: " and the reason.
  void WriteSessionFile(const std::string& fileName) const;

 private:
  TOtuInfo* SlotOtu(int row) const;

  std::shared_ptr<PDistanceMatrix> FLower;  // the row of each Id; never null
};

// The layout of a distance export, shared by every exporter of distance matrices: Names holds
// one name per taxon, Matrix a lower triangle (row k holds the distances of taxon k to those
// before it).
std::vector<std::string> ExportDistanceMatrix(const TDistExportOptions& options, const std::vector<std::string>* names,
                                              const PDistanceMatrix* matrix);

// The active distance data, or null.
TD_InputDistdata* D_InputDistData();
// Replaces the active distance data (null closes them) and registers their taxa as the active
// distance taxa.
void SetD_InputDistData(std::unique_ptr<TD_InputDistdata> data);

}  // namespace orva
