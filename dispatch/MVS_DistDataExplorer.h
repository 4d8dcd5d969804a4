#pragma once
// The display state of the distance data viewer and the rules of its window that are logic rather
// than widgets: the cell texts as drawn, the column-width arithmetic, the precision steps, the
// used-flag click, the overall and group means, the export through the options page and the
// session record. The window (ui/explorers/TV_DistDataExplorer) shows what these give, and the
// runner prints the same texts, so both are tested without a display.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MEnumNames.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "data/MDataSession.h"
#include "dispatch/MD_DisplayMatrixCommands.h"

namespace orva {

class TVS_DistDataExplorer : public IDistDisplayState {
 public:
  // Display position per taxon Id, kept by the taxa and groups dialog.
  std::vector<std::int32_t> TaxonOrder;
  bool DispGroupNames = false;
  std::string CellText;  // the text of the data cell drawn last
  bool WasActivated = false;
  int NoOfUsedTaxa = -1;
  int MaxNameWidth = -1;
  int MaxGroupWidth = -1;
  int Precision = -1;  // -1: not set yet (the window's first show sets it)
  bool ResizingColumn = false;
  int IntegerPartWidth = 0;
  TFontSpec Font{"DejaVu Sans Mono", 1, 0, 9};
  // The font came from a data session: the first show keeps it.
  bool FontFromSession = false;

  bool ShowOnlySelected() const override { return FShowOnlySelected; }
  void SetShowOnlySelected(bool value) { FShowOnlySelected = value; }
  void SetNoOfDisplayedTaxa(int count) override { NoOfUsedTaxa = count; }
  int GetDisplayPosition(int id) const override { return GetTaxonOrder(id); }
  void SetDisplayPosition(int id, int position) override { SetTaxonOrder(id, position); }

  // The stored position of taxon Id, or Id itself beyond the list.
  int GetTaxonOrder(int id) const;
  // Adds entries of 0 until Id has one, then stores Position there.
  void SetTaxonOrder(int id, int position);

  // After the loader made the viewer: the used count and the two display check marks.
  void ReadFromExplorer(const TAllOtuInfo& otus, bool onlySelectedChecked, bool groupNamesChecked);

  // The session record and back (the font, precision and integer width go with it).
  TDistSessionDisplay ToSession() const;
  void FromSession(const TDistSessionDisplay& record);

 private:
  bool FShowOnlySelected = false;
};

// ---- cells ----

// The text of a valid distance at Precision decimals, with its trailing blank; precision 0
// rounds halves to the even neighbour.
std::string DistValueText(double value, int precision);
inline constexpr const char* kNotComputable = "n/c";
// A data cell (Row, Col count from 1 as on the grid, the fixed row and column being 0): empty on
// and above the diagonal, "n/c" for a missing pair, else the value's text. Missing is set for
// "n/c".
std::string DistCellText(const TD_InputDistdata& data, int row, int col, int precision, bool& missing);
// The name cell of grid row Row: with group names, "r. name {group}" (no braces without a group);
// else the name alone.
std::string DistNameCellText(const TD_InputDistdata& data, int row, bool groupNames);
// The status text of the focused data cell: the row taxon, "-", the column taxon.
std::string DistCellStatusText(const TD_InputDistdata& data, int row, int col);

// ---- widths (pixels measured by the window's font) ----

using TTextWidth = std::function<int(const std::string&)>;
// MaxNameWidth and MaxGroupWidth of the used taxa; the name width includes the row count and ". ".
void MeasureNameWidths(const TD_InputDistdata& data, const TTextWidth& width, int& maxNameWidth, int& maxGroupWidth);
// The name column: names, the bitmap and 4 pixels, with group names also the widest group and
// "{ }".
int NameColumnWidth(int maxNameWidth, int maxGroupWidth, int bitmapWidth, int braceWidth, bool groupNames);
// The width of "0" once, and once more for every decimal digit of trunc(largest / 10).
int IntegerPartWidthOf(double largestDistance, int zeroWidth);
// The data columns' width once Text of TextWidth pixels was drawn: they only grow.
int GrownColumnWidth(int defaultWidth, int textWidth);
inline constexpr int kShrunkColumnWidth = 15;

// ---- precision ----

inline constexpr int kMaxDistPrecision = 10;
// One step down or up; false (nothing changes) at 0 or at the maximum.
bool DecreaseDistPrecision(TVS_DistDataExplorer& state);
bool IncreaseDistPrecision(TVS_DistDataExplorer& state);

// ---- the used flag ----

// A press at (Dx, Dy) from the bitmap's top-left corner lies in the box (edges included).
bool InBitmapBox(int dx, int dy, int bitmapWidth, int bitmapHeight);
inline constexpr const char* kTwoTaxaMessage = "Sorry, at least two taxa must be selected at all times.";
// Inverts the used flag of the taxon of grid row Row, refusing to leave fewer than two used taxa:
// false (and Refused set, nothing changed) then. The display list and counts follow.
bool ToggleTaxonUsed(TD_InputDistdata& data, TVS_DistDataExplorer& state, int row, bool& refused);
// After the taxa changed (their change flag set): the display list and the used count anew;
// false when the flag was not set (nothing to do). The flag stays for the caller.
bool ApplyDistOtuChanges(TD_InputDistdata& data, TVS_DistDataExplorer& state);

// ---- means ----

// "The overall average is " and the mean of the valid pairs of used taxa, with Precision
// decimals and Precision + 4 significant digits; "n/c" when no pair counts.
std::string DistOverallAverageText(const TD_InputDistdata& data, int precision);
// The Distance Explorer's table of the group means of Kind ('T', 'U' or 'V') of the used taxa,
// with its caption; raises the data's message when too few groups or taxa are selected and
// "invalid group average kind" for another character.
TGroupAverageTable InputDistGroupAverageTable(const TD_InputDistdata& data, char kind);

// ---- export ----

// The preset script of the export page: the format of a format button (none from the menu or
// the main window), no standard-error controls, the precision.
std::string DistDataExportScript(TDistExportSender sender, int precision);
inline constexpr int kDistDataExportHelpContext = 3003;
// The page's reply by position (0 format, 1 layout, 2 side, 3 placement, 5 a Boolean, 6 the
// precision); raises the reply's text for "RENDER_PROCESS_ERROR" and names a value that is not
// what it must be.
TDistExportOptions DistDataExportOptionsFromReply(const std::vector<std::string>& values);
// The export: a workbook goes to a file the user chooses and opens in its application; the lines
// of text, CSV and own format go to the editor page "Distance Data". False when the user
// cancelled the file choice.
bool RunDistDataExport(const TD_InputDistdata& data, TDistExportOptions options);

// ---- the window's actions ----

struct TDistViewerActionState {
  bool DecPrecisionEnabled = true;
  bool IncPrecisionEnabled = true;
  bool OnlySelectedChecked = false;
  bool GroupNamesChecked = true;
  bool GroupItemsVisible = true;  // "Show Group Names", "By Group Name"
  bool AverageMenuVisible = true;
  bool OverallEnabled = true;
};
TDistViewerActionState DistViewerActions(const TVS_DistDataExplorer& state);

}  // namespace orva
