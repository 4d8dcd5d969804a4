/*
 * Turns what a distance table reports about itself into plain results a window can act on: flags,
 * scripts, texts, lists and a derived table. An export takes three steps: a preset script fills
 * the options page, the page's reply is checked and becomes export options, and the run hands
 * these to the table's own export. Group averages build a second table from the first one's means.
 * Nothing is kept between calls, and the setup, the export and the averages expect a table that
 * has been initialized.
 */
#include "dispatch/MD_DisplayMatrixCommands.h"

#include <algorithm>

#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/MEnumNames.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

TDisplayMatrixSetup DisplayMatrixSetup(const TD_DisplayMatrix& d) {
  TDisplayMatrixSetup s;
  const TDistType k = d.DistType();
  const bool pairwise = k == gdPairwise;
  const bool groupMatrix = k == gdBetweenGroupMean || k == gdNetGroupMean;
  // The own format needs a matrix of at least three rows.
  s.OwnExportShown = !((pairwise && d.GetNoOfTaxa() < 3) || (groupMatrix && d.GetNoOfGps() < 3) ||
                       k == gdWithinGroupMean || k == gdOverallMean);
  s.PairControlsEnabled = k != gdOverallMean && k != gdWithinGroupMean;
  // Two taxa have a single pair, whose value would be its own mean, so averaging is offered from
  // three taxa on.
  s.AverageMenuVisible = pairwise && d.GetNoOfTaxa() > 2 && !d.IsTest();
  if (d.IsTest()) {
    s.LowerLeftHint = d.ValueName() + " in lower left";
    s.UpperRightHint = d.ValueName() + " in upper right";
  }
  s.GroupItemsVisible = pairwise && d.HasGroups();
  s.Precision = InitialDisplayPrecision(d.MinAbsValue());
  s.AvgAllEnabled = pairwise;
  s.GroupAveragesVisible = pairwise && d.GetNoOfGps() > 1;
  return s;
}

std::string DistExportPresetScript(TDistExportSender Sender, bool HasStdErr, int Precision) {
  std::vector<std::string> lines;
  const char* format = nullptr;
  switch (Sender) {
    case desOwn: format = "ORVA"; break;
    case desExcel: format = "Excel Workbook (.xls all versions)"; break;
    case desCsv: format = "CSV (Comma Separated Values)"; break;
    case desText: format = "Text"; break;
    case desAny: break;
  }
  // The change event is triggered by hand because setting a value through jQuery does not raise
  // it. For desAny no line is written and the page keeps its own choice.
  if (format) lines.push_back(std::string("$(\"#dist_export_file_format\").val(\"") + format + "\").trigger(\"change\");");
  if (!HasStdErr) {
    lines.push_back("$(\"#std_errors_div\").hide();");
    lines.push_back("$(\"#dist_and_error\").remove();");
  }
  lines.push_back("$(\"#dist_matrix_precision\").val(\"" + std::to_string(Precision) + "\");");
  std::string script;
  for (std::size_t i = 0; i < lines.size(); ++i) script += (i ? "\r\n" : "") + lines[i];
  return script;
}

TDistExportOptions DistExportOptionsFromReply(const TD_DisplayMatrix& d, const std::vector<std::string>& v) {
  auto at = [&v](std::size_t i) { return i < v.size() ? v[i] : std::string(); };
  if (at(0).find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(at(0));
  TDistExportOptions o;
  const int format = StrToOutputFormat(at(0));
  // The range is checked while the number is still signed: cast to eight bits first, -1 would
  // become 255.
  if (format < 0 || format > 5) throw EOrvaError("The export page gave an unknown file format \"" + at(0) + "\".");
  o.OutputFormat = static_cast<std::uint8_t>(format);
  o.IsColumnFormat = !SameText(at(1), "matrix") || d.IsGroupKind();
  o.IsLowerLeft = at(2) != "upper_right";
  o.OppositeSides = at(3) == "opposite_sides";
  o.NoOfItems = d.GetNoOfRows();
  int precision = 0;
  if (!TryStrToInt(Trim(at(6)), precision) || precision < 0 || precision > 10)
    throw EOrvaError("The export page gave the precision \"" + at(6) + "\"; a whole number from 0 to 10 is needed.");
  o.Precision = precision;
  o.ExportStdErr = SameText(Trim(at(5)), "true");
  o.AllowNegative = false;
  return o;
}

bool RunDistExport(const TD_DisplayMatrix& d, TDistExportOptions o) {
  // Only the workbook formats, numbered up to ofOds, need a file name. The options are a copy, so
  // the chosen name does not reach the caller's.
  const bool workbook = o.OutputFormat <= ofOds;
  if (workbook) {
    ChooseResultFileNameForFormat(o.OutputFormat, o.FileName);
    if (o.FileName.empty()) return false;
  }
  const std::vector<std::string> lines = d.ExportMatrix(o);
  if (workbook) OpenFileWithAssociatedApp(o.FileName);
  else ResultWindows().ShowStringsInEditor(lines, "Distance Data", true);
  return true;
}

std::string OverallAverageMessage(const TD_DisplayMatrix& d, int Precision) {
  const double v = d.GetOverallAverage();
  if (v <= InvalidDistance) return "The overall average is n/c";
  return "The overall average is " + Trim(FormatFixed(v, Precision, Precision + 4));
}

TGroupAverageTable GroupAverageTable(const TD_DisplayMatrix& d, const std::string& ItemCaption) {
  std::string item = ItemCaption;
  // An '&' inside the caption would break up the words searched for below: "W&ithin Groups" would
  // not match.
  std::erase(item, '&');
  TDistType kind;
  std::string suffix;
  // "Net Between Groups" contains "Between Groups", so it must be tested first, or net distances
  // would come out as plain between-group means.
  if (item.find("Net Between Groups") != std::string::npos) {
    kind = gdNetGroupMean;
    suffix = ": Net distance between groups (from Pairwise display)";
  } else if (item.find("Within Groups") != std::string::npos) {
    kind = gdWithinGroupMean;
    suffix = ": Avg. within groups";
  } else if (item.find("Between Groups") != std::string::npos || item.find("For Vertebrates") != std::string::npos) {
    kind = gdBetweenGroupMean;
    suffix = ": Avg. Between groups";
  } else {
    throw EOrvaError("invalid call to GpsAvgItemClick");
  }
  TGroupAverages a = d.GetGroupAverages(kind);
  TGroupAverageTable t;
  t.Data = std::make_shared<TD_DisplayMatrix>();
  t.State = std::make_shared<TVS_DisplayMatrix>();
  TD_DisplayMatrix& n = *t.Data;
  n.DropCaption();
  // The table keeps just a raw pointer to its display state, so whoever uses Data must keep State
  // alive for as long.
  n.SetVS_DisplayMatrix(t.State.get());
  // The kind goes in before the group count, which is handled differently for pairwise tables, and
  // the count before the names, which fill the empty slots it makes.
  n.SetDistType(kind);
  n.SetNoOfGps(static_cast<int>(a.GroupNames.size()));
  for (std::size_t g = 0; g < a.GroupNames.size(); ++g) n.SetItemName(static_cast<int>(g), a.GroupNames[g]);
  n.SetTitle(d.Title());
  n.SetDescription(d.Description());
  n.SetValueName(d.ValueName());
  n.SetValueName2(d.ValueName2());
  n.SetResultName(d.ResultName());
  // Only the groups the taxa named have means: the table holds as many rows as names.
  if (kind == gdWithinGroupMean) {
    a.Within.resize(a.GroupNames.size());
    n.SetDistArray(std::move(a.Within));
  } else {
    a.Between.resize(a.GroupNames.size());
    n.SetDistMatrix(std::move(a.Between));
  }
  // Runs last, because the display order, the counts and the value range depend on what was set
  // above.
  n.Initialize();
  t.Caption = GetShortProgramName() + suffix;
  return t;
}

std::vector<std::string> InvalidPairsList(const TD_DisplayMatrix& d, const std::function<bool(const std::string&)>& Ask) {
  int start = 1;
  bool more = false;
  std::vector<std::string> pairs;
  std::vector<int> counts;
  d.GetInvalidDistancePairs(start, more, pairs, counts);
  if (pairs.empty()) return {};
  // More is tested first, so no question follows the last portion. The counts per taxon are added
  // after the loop, since their lines would otherwise inflate the number in the question.
  while (more && Ask("Already found " + std::to_string(pairs.size()) + " pairs. Would you like to see more?"))
    d.GetInvalidDistancePairs(start, more, pairs, counts);
  d.AddInvalidCountsPerTaxon(counts, pairs);
  return pairs;
}

std::vector<std::string> DescriptionLines(const TD_DisplayMatrix& d) {
  std::vector<std::string> lines = d.Description();
  for (std::string& line : lines) {
    if (line.find("[fsBold") == std::string::npos) continue;
    const std::string t = Trim(line);
    // Cuts by length, counting on the marker to end the trimmed line: "Title [fsBold]" has 14
    // characters and keeps its first 6, the space included. A line shorter than 8 becomes empty.
    line = t.substr(0, t.size() >= 8 ? t.size() - 8 : 0);
  }
  return lines;
}

std::pair<std::string, std::string> CellStatusLines(const TD_DisplayMatrix& d, int Row, int Col, bool PairNames) {
  std::pair<std::string, std::string> s;
  if (!DisplayCellText(d, Row, Col, 0).empty()) {
    bool se = false, invalid = false;
    d.GetValue(Row, Col, se, invalid);
    s.first = se ? d.ValueName2() : d.ValueName();
  }
  s.second = "[" + std::to_string(Row) + "," + std::to_string(Col) + "]";
  // Grid rows count from 1 and display positions from 0: cell [3,1] names positions 2 and 0.
  if (PairNames && d.IsMatrixKind()) s.second += " (" + d.GetRowName(Row - 1) + "-" + d.GetRowName(Col - 1) + ")";
  s.second += " / " + d.ResultName();
  return s;
}

}  // namespace orva
