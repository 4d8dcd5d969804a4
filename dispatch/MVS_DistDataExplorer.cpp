/*
 * Turns the distance data and the viewer's display state into the texts, widths, check marks and
 * exports that a window can show. Apart from the few methods of the state class, the functions are
 * free and keep nothing between calls. Grid rows and columns count from 1 and are shifted down by
 * one before the data is asked. A click on a used box goes through ToggleTaxonUsed, which lets
 * ApplyDistOtuChanges rebuild the display list and the used count. Precision may still be -1 (not
 * set), so the text functions raise it to 0 before they format.
 */
#include "dispatch/MVS_DistDataExplorer.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MD_DisplayMatrix.h"

namespace orva {

// ---- the state ----

int TVS_DistDataExplorer::GetTaxonOrder(int id) const { return DisplayPositionIn(TaxonOrder, id); }

void TVS_DistDataExplorer::SetTaxonOrder(int id, int position) { SetDisplayPositionIn(TaxonOrder, id, position); }

void TVS_DistDataExplorer::ReadFromExplorer(const TAllOtuInfo& otus, bool onlySelectedChecked, bool groupNamesChecked) {
  NoOfUsedTaxa = otus.NoOfUsedOtus();
  FShowOnlySelected = onlySelectedChecked;
  DispGroupNames = groupNamesChecked;
}

// An unset precision is written as -1, and FromSession gives -1 back for it, so the unset state
// survives a round trip.
TDistSessionDisplay TVS_DistDataExplorer::ToSession() const {
  TDistSessionDisplay r;
  r.ShowOnlySelected = FShowOnlySelected;
  r.SecondFlag = DispGroupNames;
  r.Value1 = Precision;
  r.Value2 = IntegerPartWidth;
  r.Font = Font;
  return r;
}

void TVS_DistDataExplorer::FromSession(const TDistSessionDisplay& record) {
  FShowOnlySelected = record.ShowOnlySelected;
  DispGroupNames = record.SecondFlag;
  // A damaged precision would make every cell unreadable; the window's range holds.
  Precision = record.Value1 >= 0 && record.Value1 <= kMaxDistPrecision ? record.Value1 : -1;
  IntegerPartWidth = record.Value2;
  // Only what the record carries; the rest of the font keeps the viewer's defaults.
  Font.Name = record.Font.Name.empty() ? Font.Name : record.Font.Name;
  Font.CharSet = record.Font.CharSet;
  // A size of 0 or less in the record leaves the size already held.
  Font.Size = record.Font.Size > 0 ? record.Font.Size : Font.Size;
  FontFromSession = true;
}

// ---- cells ----

std::string DistValueText(double value, int precision) { return FormatFixed(value, std::max(precision, 0)) + " "; }

// Missing is cleared first, so a blank cell and an "n/c" cell can be told apart: both lack a
// number, but just the second sets the flag. Row 3, column 1 asks the data for the pair (2, 0);
// row 2, column 2 gives an empty text.
std::string DistCellText(const TD_InputDistdata& data, int row, int col, int precision, bool& missing) {
  missing = false;
  if (row <= col || row < 1 || col < 1) return {};
  const double d = data.GetDisplayedDistance(row - 1, col - 1, missing);
  if (missing) return kNotComputable;
  return DistValueText(d, precision);
}

// Row 2 with taxon "A" in group "G" gives "2. A {G}", and "2. A" when the group name is empty.
std::string DistNameCellText(const TD_InputDistdata& data, int row, bool groupNames) {
  const std::string name = data.GetDisplayedTaxonName(row - 1);
  if (!groupNames) return name;
  std::string s = std::to_string(row) + ". " + name;
  const std::string group = data.GetDisplayedGroupName(row - 1);
  if (!group.empty()) s += " {" + group + "}";
  return s;
}

std::string DistCellStatusText(const TD_InputDistdata& data, int row, int col) {
  return data.GetDisplayedTaxonName(row - 1) + "-" + data.GetDisplayedTaxonName(col - 1);
}

// ---- widths ----

void MeasureNameWidths(const TD_InputDistdata& data, const TTextWidth& width, int& maxNameWidth, int& maxGroupWidth) {
  // Both results start at 0, so with no used taxon the group width is 0 and the name width is just
  // that of the row number. OtuInfos must not be null here.
  maxNameWidth = 0;
  maxGroupWidth = 0;
  const TAllOtuInfo& otus = *data.OtuInfos;
  for (int i = 0; i < otus.NoOfOtus(); ++i) {
    const TOtuInfo* o = otus.Otu(i);
    if (o == nullptr || !o->IsUsed) continue;
    maxNameWidth = std::max(maxNameWidth, width(o->Name));
    if (!o->GroupName.empty()) maxGroupWidth = std::max(maxGroupWidth, width(o->GroupName));
  }
  // The number prefix is measured for the last row, the one with the most digits: 120 rows add the
  // width of "120. ". The display list gives the count when there is one.
  const int rows = data.DispTaxaList ? data.DispTaxaList->Count() : otus.NoOfOtus();
  maxNameWidth += width(std::to_string(rows) + ". ");
}

// With names of 80 pixels and a bitmap of 13 the column is 97 wide; groups of 40 and braces of 12
// make it 149.
int NameColumnWidth(int maxNameWidth, int maxGroupWidth, int bitmapWidth, int braceWidth, bool groupNames) {
  int w = maxNameWidth + bitmapWidth + 4;
  if (groupNames) w += maxGroupWidth + braceWidth;
  return w;
}

int IntegerPartWidthOf(double largestDistance, int zeroWidth) {
  int w = zeroWidth;
  // Dividing by 10 first drops the units digit, which the starting width already covers. For 123.4
  // k is 12, the loop runs twice and the result is three zero widths; 0.5 or a negative value
  // gives one.
  long long k = largestDistance > 0 ? static_cast<long long>(std::trunc(largestDistance / 10)) : 0;
  while (k > 0) {
    w += zeroWidth;
    k /= 10;
  }
  return w;
}

// The text gets 10 pixels of room: at a default of 64, a text of 50 leaves 64 and one of 60 gives
// 70.
int GrownColumnWidth(int defaultWidth, int textWidth) { return textWidth + 10 > defaultWidth ? textWidth + 10 : defaultWidth; }

// ---- precision ----

bool DecreaseDistPrecision(TVS_DistDataExplorer& state) {
  if (state.Precision <= 0) return false;
  --state.Precision;
  return true;
}

bool IncreaseDistPrecision(TVS_DistDataExplorer& state) {
  if (state.Precision >= kMaxDistPrecision) return false;
  // An unset precision of -1 steps to 0 first, not to 1.
  state.Precision = std::max(state.Precision, -1) + 1;
  return true;
}

// ---- used flags ----

bool InBitmapBox(int dx, int dy, int bitmapWidth, int bitmapHeight) {
  return dx >= 0 && dx <= bitmapWidth && dy >= 0 && dy <= bitmapHeight;
}

bool ApplyDistOtuChanges(TD_InputDistdata& data, TVS_DistDataExplorer& state) {
  if (!data.OtuInfos || !data.OtuInfos->IsModified) return false;
  // The change flag is only read here. The caller clears it once everything that depends on it has
  // been brought up to date.
  data.UpdateDispTaxaList();
  state.NoOfUsedTaxa = data.OtuInfos->NoOfUsedOtus();
  return true;
}

bool ToggleTaxonUsed(TD_InputDistdata& data, TVS_DistDataExplorer& state, int row, bool& refused) {
  refused = false;
  if (!data.DispTaxaList || row < 1 || row > data.DispTaxaList->Count()) return false;
  // The row is a place in the display list, which holds the taxon's index, so the row itself must
  // not be used to find the taxon.
  TOtuInfo* o = data.OtuInfos->Otu(data.DispTaxaList->Items(row - 1));
  if (o == nullptr) return false;
  // Only switching off can be refused: with two used taxa it would leave one. Switching on passes
  // at any count.
  if (o->IsUsed && data.OtuInfos->NoOfUsedOtus() <= 2) {
    refused = true;
    return false;
  }
  o->IsUsed = !o->IsUsed;
  // The flag has to be set before the call, since ApplyDistOtuChanges does nothing without it. It
  // is cleared again afterwards because the list and count then match.
  data.OtuInfos->IsModified = true;
  ApplyDistOtuChanges(data, state);
  data.OtuInfos->IsModified = false;
  return true;
}

// ---- means ----

std::string DistOverallAverageText(const TD_InputDistdata& data, int precision) {
  const double v = data.GetAvgDistance();
  // A mean at or below InvalidDistance stands for no mean at all. Otherwise precision 3 formats
  // with 7 significant digits and 3 decimals.
  if (v <= InvalidDistance) return "The overall average is n/c";
  const int p = std::max(precision, 0);
  return "The overall average is " + FloatToStrFixed(v, p + 4, p);
}

// The kind is checked before anything is computed, so a wrong character raises without work done.
TGroupAverageTable InputDistGroupAverageTable(const TD_InputDistdata& data, char kind) {
  TDistType type;
  switch (kind) {
    case 'T': type = gdWithinGroupMean; break;
    case 'U': type = gdBetweenGroupMean; break;
    case 'V': type = gdNetGroupMean; break;
    default: throw EOrvaError("invalid group average kind");
  }
  std::unique_ptr<TResultsWindowSetupOptions> r = data.ComputeGroupAverages(kind);
  TGroupAverageTable t;
  t.Data = std::make_shared<TD_DisplayMatrix>();
  t.State = std::make_shared<TVS_DisplayMatrix>();
  TD_DisplayMatrix& m = *t.Data;
  m.DropCaption();
  // The matrix gets a plain pointer while t.State owns the object, so the two members should be
  // kept together.
  m.SetVS_DisplayMatrix(t.State.get());
  m.SetDescription({"Input data was averaged"});
  m.SetValueName("Avg.");
  m.SetResultName("Avg.");
  m.SetTitle("Average distances from Input distance data");
  m.SetDistType(type);
  m.SetNoOfGps(r->NoOfGroups);
  for (int g = 0; g < r->NoOfGroups; ++g) m.SetItemName(g, r->GroupNames[static_cast<size_t>(g)]);
  // Within-group means are one value per group and go in as an array; the other two kinds are
  // values per pair of groups. The pair matrix is moved out of r, so it must not be read from r
  // after this.
  if (kind == 'T') m.SetDistArray(r->WithinGroupMeans);
  else m.SetDistMatrix(std::move(r->BetweenGroupMeans));
  m.Initialize();
  t.Caption = r->Caption;
  return t;
}

// ---- export ----

std::string DistDataExportScript(TDistExportSender sender, int precision) {
  return DistExportPresetScript(sender, false, precision);
}

TDistExportOptions DistDataExportOptionsFromReply(const std::vector<std::string>& v) {
  auto at = [&v](std::size_t i) { return i < v.size() ? v[i] : std::string(); };
  // Position 0 can carry an error text instead of a format, so this test comes before the format
  // is parsed.
  if (at(0).find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(at(0));
  TDistExportOptions o;
  const int format = StrToOutputFormat(at(0));
  if (format < 0 || format > 5) throw EOrvaError("The export page gave an unknown file format \"" + at(0) + "\".");
  o.OutputFormat = static_cast<std::uint8_t>(format);
  // Layout, side and placement fall back quietly: an unknown or absent word means columns, lower
  // left and not opposite. Format, precision and the Boolean raise instead.
  o.IsColumnFormat = !SameText(at(1), "matrix");
  o.IsLowerLeft = at(2) != "upper_right";
  o.OppositeSides = at(3) == "opposite_sides";
  int precision = 0;
  if (!TryStrToInt(Trim(at(6)), precision) || precision < 0 || precision > kMaxDistPrecision)
    throw EOrvaError("The export page gave the precision \"" + at(6) + "\"; a whole number from 0 to 10 is needed.");
  o.Precision = precision;
  const std::string flag = Trim(at(5));
  if (SameText(flag, "true")) o.ExportStdErr = true;
  else if (SameText(flag, "false")) o.ExportStdErr = false;
  else throw EOrvaError("\"" + at(5) + "\" is not a valid Boolean value");
  // Missing pairs are written as "?", which the readers take back as missing.
  o.AllowNegative = false;
  return o;
}

bool RunDistDataExport(const TD_InputDistdata& data, TDistExportOptions o) {
  const bool workbook = o.OutputFormat <= ofOds;
  if (workbook) {
    // An empty name after the choice means the user cancelled, and nothing has been exported yet.
    // The options are a copy, so the caller's name and title stay as they were.
    ChooseResultFileNameForFormat(o.OutputFormat, o.FileName);
    if (o.FileName.empty()) return false;
  }
  if (o.Title.empty()) o.Title = MainWindowHost().DataTitle();
  const std::vector<std::string> lines = data.ExportData(o);
  if (workbook) OpenFileWithAssociatedApp(o.FileName);
  else ResultWindows().ShowStringsInEditor(lines, "Distance Data", true);
  return true;
}

// ---- actions ----

TDistViewerActionState DistViewerActions(const TVS_DistDataExplorer& state) {
  TDistViewerActionState a;
  // The limits are those of the two step functions, so an action is enabled exactly when its step
  // would succeed. At -1 only the increase is.
  a.DecPrecisionEnabled = state.Precision > 0;
  a.IncPrecisionEnabled = state.Precision < kMaxDistPrecision;
  a.OnlySelectedChecked = state.ShowOnlySelected();
  a.GroupNamesChecked = state.DispGroupNames;
  return a;
}

}  // namespace orva
