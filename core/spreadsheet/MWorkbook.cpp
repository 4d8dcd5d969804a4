/*
 * Keeps a workbook in memory as sheets of rows of cells, and formats cell numbers for display.
 * Cells are created on demand: each write goes through CellAt, which grows the sheet, while
 * FindCell only looks. A cell refers to its formatting by an index into the style list of the
 * workbook, where InternStyle stores equal styles once. Rows can be released after a streaming
 * writer is done with them, without changing the numbering of the rest.
 */
#include "core/spreadsheet/MWorkbook.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MTextCompare.h"

namespace orva {
namespace {

// A key that tells styles apart, for sharing equal styles between cells.
std::string StyleKey(const TCellStyle& s) {
  // Fields of fixed size come first and the number format last, so two keys cannot agree by text
  // running into a neighbouring field. A new field in TCellStyle must be added here, or styles
  // that differ only in it would be taken for one.
  std::string k;
  k.reserve(64 + s.NumberFormat.size());
  auto put = [&k](uint32_t v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(s.Background);
  put(s.FontColour);
  // Each enum has four bits to itself, so its values must stay below 16 or they would run into the
  // next field.
  put(static_cast<uint32_t>(s.Bold) | static_cast<uint32_t>(s.Italic) << 1 | static_cast<uint32_t>(s.WordWrap) << 2 |
      static_cast<uint32_t>(s.HorzAlign) << 4 | static_cast<uint32_t>(s.VertAlign) << 8 |
      static_cast<uint32_t>(s.Rotation) << 12 | static_cast<uint32_t>(s.Borders) << 16);
  // Sizes that agree to a hundredth of a point count as equal; the style stored first is the one
  // both cells get.
  put(static_cast<uint32_t>(std::lround(s.FontSize * 100)));
  for (uint32_t c : s.BorderColour) put(c);
  k += s.NumberFormat;
  return k;
}

}  // namespace

std::string LowerCaseAscii(std::string s) { return LowerAscii(s); }

bool IsValidWorksheetName(const std::string& name) {
  return !name.empty() && name.find_first_of("[]:*?/\\") == std::string::npos;
}

void TWorksheet::WriteNumber(int row, int col, double value) {
  TCell& c = CellAt(row, col);
  c.Kind = ckNumber;
  c.Number = value;
  c.Text.clear();
}

void TWorksheet::WriteText(int row, int col, std::string text) {
  TCell& c = CellAt(row, col);
  c.Kind = ckText;
  c.Number = 0;
  c.Text = std::move(text);
}

// The cell and its style stay, so a formatted cell keeps its look when its value is removed.
void TWorksheet::WriteBlank(int row, int col) {
  TCell& c = CellAt(row, col);
  c.Kind = ckEmpty;
  c.Number = 0;
  c.Text.clear();
}

// Creates the cell if needed, along with empty rows and cells before it. The reference is good
// only until its row grows or is released.
TCell& TWorksheet::CellAt(int row, int col) {
  if (row < 0 || col < 0)
    throw EOrvaError("Cell row " + std::to_string(row) + ", column " + std::to_string(col) +
                     " is outside the worksheet \"" + FName + "\"");
  if (static_cast<size_t>(row) >= FRows.size()) FRows.resize(row + 1);
  auto& r = FRows[row];
  if (static_cast<size_t>(col) >= r.size()) {
    r.resize(col + 1);
    FColumnCount = std::max(FColumnCount, col + 1);
  }
  return r[col];
}

const TCell* TWorksheet::FindCell(int row, int col) const {
  if (row < 0 || col < 0 || static_cast<size_t>(row) >= FRows.size()) return nullptr;
  const auto& r = FRows[row];
  return static_cast<size_t>(col) < r.size() ? &r[col] : nullptr;
}

void TWorksheet::ReleaseRowsBefore(int row) {
  const size_t end = std::min(FRows.size(), static_cast<size_t>(std::max(row, 0)));
  // Swapping with an empty vector gives the memory back, which clear() would not. The rows
  // themselves stay in FRows, so row numbers and the row count do not change.
  for (size_t r = FReleased; r < end; ++r) std::vector<TCell>().swap(FRows[r]);
  FReleased = std::max(FReleased, end);
}

void TWorksheet::Merge(const TCellRange& range) {
  TCellRange r{std::min(range.FirstRow, range.LastRow), std::min(range.FirstCol, range.LastCol),
               std::max(range.FirstRow, range.LastRow), std::max(range.FirstCol, range.LastCol)};
  if (r.FirstRow < 0 || r.FirstCol < 0)
    throw EOrvaError("A merged range must not begin before the first row or column of worksheet \"" + FName + "\"");
  // A single cell is no merge. This returns before the overlap test, so it does not remove an
  // existing range either.
  if (r.FirstRow == r.LastRow && r.FirstCol == r.LastCol) return;
  // A range that overlaps an earlier one replaces it, as it does when a user merges again.
  std::erase_if(FMerges, [&r](const TCellRange& m) {
    // Two ranges overlap when both their row spans and their column spans meet; rows 0 to 1 and 1
    // to 2 share row 1. Since overlaps are removed here, a cell belongs to one range at most.
    return m.FirstRow <= r.LastRow && r.FirstRow <= m.LastRow && m.FirstCol <= r.LastCol && r.FirstCol <= m.LastCol;
  });
  FMerges.push_back(r);
  // Called for its effect: the top-left cell, which carries the value of the range, now exists.
  CellAt(r.FirstRow, r.FirstCol);
}

// Makes the default style index 0, which the ODS writer takes to mean no formatting.
TWorkbook::TWorkbook() { InternStyle(TCellStyle{}); }

TWorksheet& TWorkbook::AddWorksheet(const std::string& name) {
  if (!IsValidWorksheetName(name))
    throw EOrvaError("Invalid worksheet name \"" + name +
                     "\": a worksheet name must not be empty nor contain any of [ ] : * ? / \\");
  auto used = [this](const std::string& n) {
    const std::string l = LowerCaseAscii(n);
    return std::any_of(FSheets.begin(), FSheets.end(), [&l](const auto& s) { return LowerCaseAscii(s->Name()) == l; });
  };
  std::string unique = name;
  // Numbers are appended to the given name until it is free, ignoring case: with "data" present,
  // "Data" becomes "Data1".
  for (int n = 1; used(unique); ++n) unique = name + std::to_string(n);
  // Sheets are held by pointer, so references returned earlier stay valid when more are added.
  FSheets.push_back(std::make_unique<TWorksheet>(unique));
  return *FSheets.back();
}

TWorksheet& TWorkbook::Worksheet(int index) {
  if (index < 0 || index >= WorksheetCount())
    throw EOrvaError("There is no worksheet with index " + std::to_string(index));
  return *FSheets[index];
}

const TWorksheet& TWorkbook::Worksheet(int index) const { return const_cast<TWorkbook*>(this)->Worksheet(index); }

uint32_t TWorkbook::InternStyle(const TCellStyle& style) {
  // The size before insertion is the index the new style will get; for a known key it is ignored
  // and the stored index returned.
  auto [it, added] = FStyleIndex.try_emplace(StyleKey(style), static_cast<uint32_t>(FStyles.size()));
  if (added) FStyles.push_back(style);
  return it->second;
}

// Returns the number of zeros after the point, or -1 for any other kind of format: "0.00" gives 2,
// "0" gives 0, while "00" and "#,##0" give -1.
int DecimalsOfNumberFormat(const std::string& code) {
  // "0", "0." or "0.000".
  std::string_view v = code;
  if (v.empty() || v[0] != '0') return -1;
  v.remove_prefix(1);
  if (v.empty()) return 0;
  if (v[0] != '.') return -1;
  v.remove_prefix(1);
  if (v.find_first_not_of('0') != std::string_view::npos) return -1;
  return static_cast<int>(v.size());
}

std::string FormatCellNumber(double value, const std::string& code) {
  const int decimals = code.empty() ? -1 : DecimalsOfNumberFormat(code);
  // In fixed notation a value of 1e100 or more would run to over a hundred digits, so it takes the
  // general form, as do values without a usable format.
  std::string s = decimals >= 0 && std::fabs(value) < 1e100 ? FormatFixed(value, decimals) : FloatToStrGeneral(value);
  // A value that rounds to zero shows no sign, as spreadsheet programs show it.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace orva
