/*
 * Turns a finished timetree into a worksheet in two stages. One of three kind-specific
 * initialisers first stores the kind, the names and the labels, along with pointers to the
 * computer and its nodes. GetSpreadsheet then writes a header row, one row per taxon and one per
 * internal node. Divergence times are asked of the computer only at that second stage, so the
 * sheet shows its state then. Header and row code branch on the same kind, developer switch and
 * coverage switch, and a column added to one must be added to the others.
 */
#include "engines/timetree/MReltimeExport.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/timetree/MReltimeComputer.h"

namespace orva {

namespace {

using reltime::kEpsilon;
constexpr int kDecimals = 6;
const char* const kSheet = "Timetree";

// A number where it is above zero, else a blank cell.
void FloatOrBlank(TExcelWrite& w, bool shown, double v) {
  // The blank still takes up a cell, so the values after it stay under their own headers.
  if (shown)
    w.AddFloat(v, kDecimals);
  else
    w.AddBlank();
}

// An index outside the array yields 0, which the callers read as "no time given", so empty or
// short time arrays are accepted.
double At(const std::vector<double>& a, int i) {
  return i >= 0 && i < static_cast<int>(a.size()) ? a[static_cast<std::size_t>(i)] : 0.0;
}

}  // namespace

TReltimeExportBuilder::TReltimeExportBuilder() : FWriter(std::make_unique<TExcelWrite>(kSheet)) {}

// Defined here because destroying the owned writer needs the complete TExcelWrite, which the
// header only forward-declares.
TReltimeExportBuilder::~TReltimeExportBuilder() = default;

// Common part of the three initialisers. Time arrays from an earlier initialisation are not
// cleared; the kind decides whether the rows look at them.
void TReltimeExportBuilder::Init(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                                 const TRelTimeTreeNodeArray& nodes, const std::vector<std::string>* nodeLabels,
                                 bool noDataCoverage, int kind) {
  FComputer = computer;
  FTaxonNames = taxonNames;
  FNodes = nodes;
  // Cleared first so that a null label list does not leave the labels of a previous table in
  // place.
  FNodeLabels.clear();
  if (nodeLabels != nullptr) FNodeLabels = *nodeLabels;
  FNoDataCoverage = noDataCoverage;
  FExportKind = kind;
  FIsInitialized = true;
}

void TReltimeExportBuilder::InitCalibrated(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                                           const TRelTimeTreeNodeArray& nodes,
                                           const std::vector<std::string>* nodeLabels, bool noDataCoverage,
                                           const std::vector<double>& minTimes, const std::vector<double>& maxTimes) {
  Init(computer, taxonNames, nodes, nodeLabels, noDataCoverage, ekCalibrated);
  FMinTimes = minTimes;
  FMaxTimes = maxTimes;
}

void TReltimeExportBuilder::InitSampleTimes(const TReltimeComputer* computer,
                                            const std::vector<std::string>& taxonNames,
                                            const TRelTimeTreeNodeArray& nodes,
                                            const std::vector<std::string>* nodeLabels, bool noDataCoverage,
                                            const std::vector<double>& sampleTimes) {
  Init(computer, taxonNames, nodes, nodeLabels, noDataCoverage, ekSampleTimes);
  FSampleTimes = sampleTimes;
}

void TReltimeExportBuilder::InitRelTime(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                                        const TRelTimeTreeNodeArray& nodes,
                                        const std::vector<std::string>* nodeLabels, bool noDataCoverage) {
  Init(computer, taxonNames, nodes, nodeLabels, noDataCoverage, ekRelTime);
}

// The order here fixes the cell order of both row writers. A calibrated table with coverage and
// without developer columns has 4 + 2 + 1 + 7 + 1 = 15 headers.
std::vector<std::string> TReltimeExportBuilder::Headers() const {
  const bool dev = IsDeveloper;
  std::vector<std::string> h{"NodeLabel", "NodeId", "Des1", "Des2"};
  if (dev) h.emplace_back("Orig_RelTime");
  h.emplace_back("RelTime");
  h.emplace_back("StdErr(RelTime)");
  if (dev) h.emplace_back("BLen");
  h.emplace_back("Rate");
  switch (FExportKind) {
    case ekCalibrated:
      for (const char* c : {"DivTime", "CI_Lower", "CI_Upper", "CI_Lower_No_Constraint", "CI_Upper_No_Constraint",
                            "MinTime", "MaxTime"})
        h.emplace_back(c);
      break;
    case ekRelTime:
      h.emplace_back("CI_Lower");
      h.emplace_back("CI_Upper");
      break;
    case ekSampleTimes:
      for (const char* c : {"DivTime", "CI_Lower", "CI_Upper", "SampleTime"}) h.emplace_back(c);
      break;
    default:
      throw EOrvaError("invalid Reltime export type");
  }
  if (!FNoDataCoverage) h.emplace_back("Data Coverage");
  return h;
}

// Index must be valid in both the names and the nodes, which the loop in GetSpreadsheet ensures.
// Cells after the rate are left off unless the kind has a sample time to show.
void TReltimeExportBuilder::TaxonRow(TExcelWrite& w, int index) const {
  const bool dev = IsDeveloper;
  const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(index)];
  w.Add(FTaxonNames[static_cast<std::size_t>(index)]);
  // Ids count from 0 internally and from 1 in the sheet, so node 0 appears as 1; the child ids of
  // internal rows are shifted alike.
  w.Add(node.NodeId + 1);
  w.AddBlank();
  w.AddBlank();
  if (dev) w.AddBlank();
  w.AddBlank();
  w.AddBlank();
  if (dev) w.AddFloat(node.blen(), kDecimals);
  w.AddFloat(node.rate(), kDecimals);
  if (FExportKind == ekSampleTimes) {
    // Skips DivTime, CI_Lower and CI_Upper so that the sample time lands in the fourth column of
    // its group.
    for (int k = 0; k < 3; ++k) w.AddBlank();
    FloatOrBlank(w, node.sampleTime > kEpsilon, node.sampleTime);
  }
}

void TReltimeExportBuilder::InternalRow(TExcelWrite& w, int index) const {
  const bool dev = IsDeveloper;
  const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(index)];
  // Table ids put the internal nodes first, so the id serves directly as an index into the label
  // list.
  const int k = FComputer->GetTableNodeId(index);
  std::string label = "-";
  if (k >= 0 && k < static_cast<int>(FNodeLabels.size()) && !FNodeLabels[static_cast<std::size_t>(k)].empty())
    label = FNodeLabels[static_cast<std::size_t>(k)];
  // A missing or empty label has become "-" by now; only a label made of white space gives a blank
  // cell.
  if (Trim(label).empty())
    w.AddBlank();
  else
    w.Add(label);
  w.Add(node.NodeId + 1);
  // Both children are dereferenced unchecked, so this row may be written for internal nodes only.
  w.Add(node.des1->NodeId + 1);
  w.Add(node.des2->NodeId + 1);
  if (dev) {
    const std::vector<double>& orig = FComputer->OrigHeights();
    // The test is on the array's length, not on the value: a height of 0 is printed, while a
    // computer restored from a session has no original heights and gives a blank.
    FloatOrBlank(w, index < static_cast<int>(orig.size()), At(orig, index));
  }
  w.AddFloat(node.height(), kDecimals);
  w.AddFloat(std::sqrt(node.Vh()), kDecimals);
  if (dev) w.AddFloat(node.blen(), kDecimals);
  w.AddFloat(node.rate(), kDecimals);
  const auto blanks = [&w](int count) {
    for (int b = 0; b < count; ++b) w.AddBlank();
  };
  switch (FExportKind) {
    case ekCalibrated: {
      // A flagged node has no times to show. The count of blanks must equal the number of headers
      // this kind adds, here seven.
      if (node.flag) {
        blanks(7);
        break;
      }
      const double lo = At(FMinTimes, index);
      const double hi = At(FMaxTimes, index);
      w.AddFloat(FComputer->GetDivTime(index), kDecimals);
      w.AddFloat(FComputer->GetMinDivTime(index), kDecimals);
      w.AddFloat(FComputer->GetMaxDivTime(index), kDecimals);
      // The unconstrained limits appear only beside a bound on the same side. With a minimum of 5
      // and a maximum of 0, the lower limit and MinTime are filled and the upper limit and MaxTime
      // stay blank.
      FloatOrBlank(w, lo > kEpsilon, lo > kEpsilon ? FComputer->GetMinDivTimeNoConstraint(index) : 0);
      FloatOrBlank(w, hi > kEpsilon, hi > kEpsilon ? FComputer->GetMaxDivTimeNoConstraint(index) : 0);
      FloatOrBlank(w, lo > kEpsilon, lo);
      FloatOrBlank(w, hi > kEpsilon, hi);
      break;
    }
    case ekSampleTimes:
      if (node.flag) {
        blanks(4);
        break;
      }
      w.AddFloat(FComputer->GetDivTime(index), kDecimals);
      w.AddFloat(FComputer->GetMinDivTime(index), kDecimals);
      w.AddFloat(FComputer->GetMaxDivTime(index), kDecimals);
      FloatOrBlank(w, node.sampleTime > kEpsilon, node.sampleTime);
      break;
    case ekRelTime:
      if (node.flag) {
        blanks(2);
        break;
      }
      w.AddFloat(FComputer->GetMinDivTime(index), kDecimals);
      w.AddFloat(FComputer->GetMaxDivTime(index), kDecimals);
      break;
    default:
      throw EOrvaError("invalid Reltime export type");
  }
  // The coverage is a fraction shown as a percentage, so 0.5 becomes 50 before formatting. The
  // cell is text because of the sign.
  if (!FNoDataCoverage) w.Add(Trim(FormatFixed(node.DataCoverage() * 100, 2, 13) + "%"));
}

std::unique_ptr<TExcelWrite> TReltimeExportBuilder::GetSpreadsheet() {
  if (!FIsInitialized) throw EOrvaError("TReltimeExport.Intialize must be called before generating a spreadsheet");
  // A new writer for each call, because the return at the end moves the previous one out and
  // leaves the member null.
  FWriter = std::make_unique<TExcelWrite>(kSheet);
  TExcelWrite& w = *FWriter;
  w.SetOutputEnabled(true);
  const std::vector<std::string> headers = Headers();
  for (const std::string& h : headers) w.Add(h);
  w.WriteRow(0, "A");
  // The rectangle is zero-based and inclusive: 15 headers give columns 0 to 14 of row 0.
  const TRect header{0, 0, static_cast<int32_t>(headers.size()) - 1, 0};
  w.BoldCells(header);
  w.AlignCells(header, 1, 1, 0);
  const int n = static_cast<int>(FTaxonNames.size());
  for (int i = 0; i < n && i < static_cast<int>(FNodes.size()); ++i) {
    TaxonRow(w, i);
    w.WriteRow(0, "A");
  }
  // Everything from n on is taken for an internal node, so there must be one name for each leaf.
  for (int i = n; i < static_cast<int>(FNodes.size()); ++i) {
    InternalRow(w, i);
    w.WriteRow(0, "A");
  }
  // The lines are joined only for this test, so a caption of nothing but blank lines adds no
  // sheet.
  std::string caption;
  for (const std::string& line : FCaption) caption += line;
  if (!Trim(caption).empty()) w.AddTextSheet(FCaption, "Caption");
  w.AutoFitColumns();
  return std::move(FWriter);
}

}  // namespace orva
