#pragma once
// The Distance Explorer's commands that are logic rather than widgets: the action rules of its
// first activation, the export through the options page (preset script, reply, the export run),
// the invalid-pairs list, the averages and the texts of its message boxes. The window calls these
// and only shows what they give, so they are tested without a display.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/MD_DisplayMatrix.h"

namespace orva {

class TProcessMessage;

// What the first activation sets up, from the table alone.
struct TDisplayMatrixSetup {
  bool OwnExportShown = true;     // ExportOrvaBtn (also needs the own-format bit)
  bool PairControlsEnabled = true;  // ShowPairNameItem, ShowPairNameBtn, LowerLeftBtn, UpperRightBtn
  bool AverageMenuVisible = false;
  bool GroupItemsVisible = false;  // ShowGpNamesItem, SortGpItem
  bool AvgAllEnabled = false;
  bool GroupAveragesVisible = false;  // within, between, net between
  std::string LowerLeftHint = "Distances in lower left";
  std::string UpperRightHint = "Distances in upper right";
  int Precision = 5;
};
TDisplayMatrixSetup DisplayMatrixSetup(const TD_DisplayMatrix& Data);

// The export through the page "distdata_export.html". Sender: 0 menu or export button, 1 own
// format, 2 Excel, 3 CSV, 4 text (the format the page starts with).
enum TDistExportSender { desAny, desOwn, desExcel, desCsv, desText };
inline constexpr const char* kDistExportPage = "Private\\OptionsDialogs\\orva_web_dialogs\\distdata_export.html";
inline constexpr const char* kDistExportRequest = "visitdomproc-fetchdistmatrixexportoptions";
std::string DistExportPresetScript(TDistExportSender Sender, bool HasStdErr, int Precision);
// The reply's values by position (0 format, 1 layout, 2 side, 3 standard-error placement, 5 with
// standard errors, 6 precision); raises the reply's text when the page could not be read.
TDistExportOptions DistExportOptionsFromReply(const TD_DisplayMatrix& Data, const std::vector<std::string>& Values);
// Runs the export: a workbook is saved to a file the user chooses and opened in its application;
// text, CSV and own-format lines open in the text editor "Distance Data". False when the user
// cancelled the file choice. Raises what the writers raise.
bool RunDistExport(const TD_DisplayMatrix& Data, TDistExportOptions Options);

// "The overall average is " and the mean at the precision, or "n/c".
std::string OverallAverageMessage(const TD_DisplayMatrix& Data, int Precision);
// A new table of group averages of a pairwise table (Kind within, between or net between), with
// its window caption; no caption generator.
struct TGroupAverageTable {
  std::shared_ptr<TD_DisplayMatrix> Data;
  std::shared_ptr<TVS_DisplayMatrix> State;
  std::string Caption;
};
TGroupAverageTable GroupAverageTable(const TD_DisplayMatrix& Data, const std::string& ItemCaption);
// The invalid pairs, asking "Already found N pairs. Would you like to see more?" between portions
// (Ask returns true for Yes); empty when the table has none.
std::vector<std::string> InvalidPairsList(const TD_DisplayMatrix& Data, const std::function<bool(const std::string&)>& Ask);
// The description as the editor shows it: "[fsBold" markers' last 8 characters cut.
std::vector<std::string> DescriptionLines(const TD_DisplayMatrix& Data);
// The status lines of a focused value cell (line 0: kind, line 1: position and result name).
std::pair<std::string, std::string> CellStatusLines(const TD_DisplayMatrix& Data, int Row, int Col, bool PairNames);

}  // namespace orva
