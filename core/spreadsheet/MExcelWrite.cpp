/*
 * Gathers cells into a pending row, writes rows into the sheets of an in-memory workbook, and
 * formats and saves the result. Add, AddFloat and AddBlank fill FPending; WriteRow places those
 * cells on the row FNextRow names for the sheet, then clears them and moves the counter on. Column
 * widths collect in FWidest, are copied per sheet to FColWidths and reach the workbook in
 * AutoFitColumns. After StreamXlsxTo, finished rows leave memory for the file, so formatting must
 * follow its row before the next one is written, and SaveFile completes that file. The free
 * routines at the end pick a result's file name and open it on the desktop.
 */
#include "core/spreadsheet/MExcelWrite.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "core/spreadsheet/MSpreadsheetFiles.h"

namespace orva {
namespace {

// Type 1 and unlisted types give an empty extension, which ChooseResultFileName then uses as it
// stands.
std::string ExportTypeExtension(int exportType) {
  switch (exportType) {
    case 2: case 3: return ".txt";
    case 4: case 5: return ".csv";
    case 6: case 7: return ".xls";
    case 8: case 9: return ".xlsx";
    case 10: return ".fas";
    case 11: case 12: return ".ods";
    default: return "";
  }
}

std::string OutputFormatExtension(int outputFormat) {
  switch (outputFormat) {
    case ofXlsx: return ".xlsx";
    case ofXls: return ".xls";
    case ofOds: return ".ods";
    case ofCsv: return ".csv";
    case ofText: return ".txt";
    case ofOwnData: return ".orv";
    case ofFasta: return ".fas";
    default: return "";
  }
}

std::string Digits(int64_t v) { return std::to_string(v); }

bool FileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// The codes follow Excel's text rotation, where values above 90 turn the text downwards: 180
// therefore means a quarter turn clockwise, not upside down.
TTextRotation RotationOfCode(uint8_t code) {
  switch (code) {
    case 90: return trCounterClockwise90;
    case 180: return trClockwise90;
    case 255: return trStacked;
    default: return trNone;
  }
}

// Numbers that no spreadsheet cell can hold (not a number, infinities) are written as text.
std::string NonFiniteText(double v) { return std::isnan(v) ? "NAN" : v > 0 ? "INF" : "-INF"; }

}  // namespace

std::string TCellValue::AsString() const {
  switch (FKind) {
    case vkInteger: return Digits(FInt);
    case vkFloat: {
      if (!std::isfinite(FFloat)) return NonFiniteText(FFloat);
      char buf[64];
      // Without a precision argument, to_chars gives the shortest digits that read back as the
      // same double, whatever the locale: 0.1 becomes "0.1". Such text fits well within 64
      // characters, so the error code is not examined.
      auto r = std::to_chars(buf, buf + sizeof buf, FFloat);
      return std::string(buf, r.ptr);
    }
    case vkText: return FText;
    case vkBoolean: return FInt ? "True" : "False";
    default: return "";
  }
}

// FColWidths must hold one entry per worksheet, so each place that adds a sheet also adds an entry
// here. FNextRow is instead filled for all indexes 0..200 at once, so a sheet has a row counter
// before it exists.
TExcelWrite::TExcelWrite(const std::string& sheetTitle) : FWorkbook(std::make_unique<TWorkbook>()) {
  FWorkbook->AddWorksheet(sheetTitle);
  FColWidths.emplace_back();
  FNextRow.assign(kMaxSheetIndex + 1, 1);
  FPending.reserve(256);
}

// Defined here because the header only forward-declares TXlsxStream, and unique_ptr needs the
// complete type to delete it.
TExcelWrite::~TExcelWrite() = default;

namespace {
[[noreturn]] void RaiseWriteError(const std::exception& e) {
  RaiseErrorMessage(HC_Unexpected_Error, std::string("Unable to write Excel file.  The following error occured: ") + e.what(),
                    true);
}
}  // namespace

void TExcelWrite::StreamXlsxTo(const std::string& fileName) {
  if (FStream) throw EOrvaError("The workbook is written to \"" + FStream->Path() + "\" already");
  try {
    // The path is stored with its extension already changed; SaveFile changes its own name in the
    // same way before comparing the two.
    FStream = std::make_unique<TXlsxStream>(*FWorkbook, ChangeExtensionForFormat(fileName, ofXlsx));
  } catch (const std::exception& e) {
    RaiseWriteError(e);
  }
}

// Must run after FNextRow has moved on, since the open row is derived from it. After the third row
// the counter is 4, so open is 2: rows 0 and 1 go to the file and row 2 can still be formatted.
void TExcelWrite::RowDone(int sheet) {
  if (!FStream) return;
  const int open = FNextRow[sheet] - 2;  // the row just written, 0-based
  if (open <= FStream->WrittenRows(sheet)) return;
  try {
    FStream->WriteRows(sheet, open);
  } catch (const std::exception& e) {
    // The state is set before raising, because RaiseWriteError does not return. Earlier rows are
    // already released from the workbook, so the flag stops SaveFile from writing what remains as
    // if it were the whole table.
    FStream.reset();
    FStreamFailed = true;
    RaiseWriteError(e);
  }
  // Released only once WriteRows has succeeded; until then the workbook holds the sole copy of
  // these rows.
  FWorkbook->Worksheet(sheet).ReleaseRowsBefore(open);
}

void TExcelWrite::CheckRowsOpen(int sheet, int from, int to) const {
  if (!FStream) return;
  // Rows leave in order from the top, so testing the smaller row covers the whole range. With 5
  // rows written, a range 4..7 fails on row 4, which the message calls row 5.
  const int first = std::min(from, to);
  if (first < FStream->WrittenRows(sheet))
    throw EOrvaError("Row " + std::to_string(first + 1) + " of the worksheet \"" + FWorkbook->Worksheet(sheet).Name() +
                     "\" is written to the file already");
}

bool TExcelWrite::Add(const TCellValue& value, uint32_t backColour, uint32_t fontColour, uint8_t rotation) {
  const std::string text = value.AsString();
  // A value without text takes no column, so the cells after it move one place to the left.
  // AddBlank is the way to keep a place empty.
  if (text.empty()) return true;
  FPending.push_back({value, backColour, fontColour, rotation, -1});
  RaiseWidest(static_cast<int>(FPending.size()) - 1, static_cast<int>(TextWidth(text)));
  return true;
}

bool TExcelWrite::AddFloat(const TCellValue& value, int decimals, uint32_t backColour, uint32_t fontColour) {
  const int before = PendingCount();
  Add(value, backColour, fontColour, 0);
  // Add may have added nothing; without this test the decimals would go to the previous cell, or
  // to none at all when the row is empty.
  if (PendingCount() > before) {
    FPending.back().Decimals = decimals;
    // Leaves room for a leading digit and the point: 3 decimals need at least 5 characters, as in
    // "0.125".
    RaiseWidest(before, decimals + 2);
  }
  return true;
}

bool TExcelWrite::AddBlank(uint32_t backColour) {
  // Pushed directly, because Add would drop the empty text. The cell holds its column and can
  // carry a background, but records no width.
  FPending.push_back({TCellValue(std::string()), backColour, clNoColour, 0, -1});
  return true;
}

void TExcelWrite::RaiseWidest(int col, int width) {
  if (col < 0) return;
  // New columns start at 0, which ApplyWidths takes as nothing recorded.
  if (static_cast<size_t>(col) >= FWidest.size()) FWidest.resize(col + 1, 0);
  FWidest[col] = std::max(FWidest[col], width);
}

// Guards the indexing of FNextRow, which has exactly kMaxSheetIndex + 1 entries.
void TExcelWrite::CheckSheetIndex(int sheet) const {
  if (sheet < 0 || sheet > kMaxSheetIndex)
    throw EOrvaError("The worksheet index " + std::to_string(sheet) + " is outside the range 0.." +
                     std::to_string(kMaxSheetIndex));
}

TWorksheet& TExcelWrite::EnsureSheet(int sheet) {
  CheckSheetIndex(sheet);
  // Creates the sheets in between as well: asking for index 2 when one sheet exists adds "Sheet 1"
  // and "Sheet 2".
  for (int n = 1; FWorkbook->WorksheetCount() <= sheet; ++n) {
    FWorkbook->AddWorksheet("Sheet " + std::to_string(n));
    FColWidths.emplace_back();
  }
  return FWorkbook->Worksheet(sheet);
}

// Copies the widest texts seen so far over the sheet's recorded widths, with a minimum of 2.
// Columns with no recorded text keep their old value, or -1 when new.
void TExcelWrite::ApplyWidths(int sheet) {
  auto& widths = FColWidths[sheet];
  if (widths.size() < FWidest.size()) widths.resize(FWidest.size(), -1);
  for (size_t c = 0; c < FWidest.size(); ++c)
    if (FWidest[c] > 0) widths[c] = std::max(FWidest[c], 2);
}

// Each pending cell gets its value, its width and its style, in that order; then the row is
// closed. A bad start column raises before any cell is written, and the pending cells are kept.
void TExcelWrite::WriteRow(int sheet, const std::string& startColumn, const std::string& numberFormat, bool merge) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = EnsureSheet(sheet);
  int start = 1;
  if (startColumn != "A") {
    // A name that is not exactly one character becomes '\0' and so fails the letter test below, as
    // "AA" does. Lower-case letters are accepted.
    const char ch = startColumn.size() == 1 ? startColumn[0] : '\0';
    const char lower = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    if (lower < 'a' || lower > 'z')
      throw EOrvaError("\"" + startColumn + "\" is not a start column: it must be one letter from A to Z");
    start = lower - 'a' + 1;
  }
  const int row = FNextRow[sheet] - 1;
  // Only a format containing "0.0" is put on the cells. Another non-empty format leaves numbers in
  // the default format and affects just the width estimate.
  const bool fixed = numberFormat.find("0.0") != std::string::npos;
  // The decimals are the format's length less "0.", so "0.000" gives 5 - 2 = 3. The cast to int
  // comes before the subtraction, so a one-character format gives -1, raised to 0, rather than a
  // huge unsigned number.
  const int formatDecimals = std::max(0, static_cast<int>(numberFormat.size()) - 2);
  std::optional<uint32_t> styleOfLast;
  std::string lastFormat;
  TTextRotation lastRot = trNone;
  uint32_t lastBack = clNoColour, lastFont = clNoColour;
  for (size_t i = 0; i < FPending.size(); ++i) {
    const TPendingCell& p = FPending[i];
    // With start column "C", start is 3 and the first pending cell lands in column 2, counted from
    // 0.
    const int col = start + static_cast<int>(i) - 1;  // 0-based
    int width = 0;
    std::string cellFormat;
    const TCellValue& v = p.Value;
    // NaN and infinities go to the text branch below, as "NAN", "INF" or "-INF".
    if (v.IsNumeric() && (v.Kind() == TCellValue::vkInteger || std::isfinite(v.AsFloat()))) {
      ws.WriteNumber(row, col, v.AsFloat());
      if (!numberFormat.empty()) {
        cellFormat = fixed ? numberFormat : "";
        width = v.Kind() == TCellValue::vkFloat ? static_cast<int>(FormatFixed(v.AsFloat(), formatDecimals).size()) + 1
                                                : static_cast<int>(Digits(v.AsInteger()).size()) + 1;
      } else {
        // A number from AddFloat shows its own decimals.
        if (p.Decimals >= 0) cellFormat = PrecisionFormatString(p.Decimals);
        width = v.Kind() == TCellValue::vkFloat ? static_cast<int>(FormatFixed(v.AsFloat(), 4).size()) + 1
                                                : static_cast<int>(Digits(v.AsInteger()).size());
      }
    } else {
      std::string text = v.AsString();
      width = static_cast<int>(TextWidth(text));
      ws.WriteText(row, col, std::move(text));
    }
    RaiseWidest(col, width);
    const TTextRotation rot = RotationOfCode(p.Rotation);
    // The number format is set in every case, even to empty, while rotation and colours are set
    // only when given. A cell formatted ahead of its row thus keeps its own colours and rotation.
    auto edit = [&](TCellStyle& s) {
      s.NumberFormat = cellFormat;
      if (rot != trNone) s.Rotation = rot;
      if (p.Back != clNoColour) s.Background = p.Back;
      if (p.Font != clNoColour) s.FontColour = p.Font;
    };
    TCell& cell = ws.CellAt(row, col);
    // The cell was formatted before its value arrived, so its style is edited in place; the shared
    // style below would wipe out that formatting.
    if (cell.Style != 0) {
      FWorkbook->EditStyle(ws, row, col, edit);
      continue;
    }
    // New cells of a row mostly share one style: found once, not per cell.
    if (!styleOfLast || lastFormat != cellFormat || lastRot != rot || lastBack != p.Back || lastFont != p.Font) {
      TCellStyle s;
      edit(s);
      styleOfLast = FWorkbook->InternStyle(s);
      lastFormat = cellFormat;
      lastRot = rot;
      lastBack = p.Back;
      lastFont = p.Font;
    }
    cell.Style = *styleOfLast;
  }
  // Every step of the start column to the right also takes one column off the right end: "A"
  // merges columns 0..253, "C" merges 2..251.
  if (merge) ws.Merge({row, start - 1, row, 254 - start});
  ApplyWidths(sheet);
  FPending.clear();
  // The counter moves before RowDone, which works out the open row from it.
  ++FNextRow[sheet];
  RowDone(sheet);
}

// Cells already pending come first in the row. An empty name adds no cell, so the value then takes
// its place.
void TExcelWrite::WriteNameValueRow(const TCellValue& name, const TCellValue& value, int sheet,
                                    const std::string& startColumn) {
  Add(name);
  Add(value);
  WriteRow(sheet, startColumn);
}

// Writes straight to column A of the next row and leaves the pending cells untouched for a later
// WriteRow.
void TExcelWrite::WriteCell(const TCellValue& value, int sheet, const std::string& numberFormat, uint32_t backColour) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = EnsureSheet(sheet);
  const int row = FNextRow[sheet] - 1;
  const bool fixed = numberFormat.find("0.0") != std::string::npos;
  std::string cellFormat;
  if (value.Kind() == TCellValue::vkInteger) {
    ws.WriteNumber(row, 0, value.AsFloat());
    if (!numberFormat.empty()) {
      cellFormat = fixed ? PrecisionFormatString(0) : "";
      RaiseWidest(0, static_cast<int>(Digits(value.AsInteger()).size()));
    }
  } else if (value.Kind() == TCellValue::vkFloat && std::isfinite(value.AsFloat())) {
    ws.WriteNumber(row, 0, value.AsFloat());
    if (!numberFormat.empty()) {
      // A format that passed the "0.0" test has at least 3 characters, so the decimals are never
      // negative: "0.00" gives 2. Integers take the format with no decimals instead.
      cellFormat = fixed ? PrecisionFormatString(static_cast<int>(numberFormat.size()) - 2) : "";
      RaiseWidest(0, static_cast<int>(numberFormat.size()));
    }
  } else {
    ws.WriteText(row, 0, value.AsString());
  }
  // Edits the style rather than replacing it, so the wrap and font that WriteLinesToSheet sets
  // beforehand survive.
  FWorkbook->EditStyle(ws, row, 0, [&](TCellStyle& s) {
    s.NumberFormat = cellFormat;
    if (backColour != clNoColour) s.Background = backColour;
  });
  ApplyWidths(sheet);
  ++FNextRow[sheet];
  RowDone(sheet);
}

void TExcelWrite::SkipRow(int sheet) {
  CheckSheetIndex(sheet);
  ++FNextRow[sheet];
  // A sheet that does not exist yet has its counter moved but is not created, so its first row
  // will land lower down. RowDone needs a real sheet and is left out in that case.
  if (sheet < FWorkbook->WorksheetCount()) RowDone(sheet);
}

int TExcelWrite::GetNextRow(int sheet) const {
  CheckSheetIndex(sheet);
  return FNextRow[sheet];
}

// With no cells pending this is the row last written, which is -1 on a sheet with no rows. With
// cells pending it is the row being gathered, at the column after them counted from A: 3 pending
// cells give column 3.
TRect TExcelWrite::GetLastCellRect(int sheet) const {
  CheckSheetIndex(sheet);
  TRect r;
  if (FPending.empty()) {
    r.Top = r.Bottom = FNextRow[sheet] - 2;
  } else {
    r.Left = r.Right = PendingCount();
    r.Top = r.Bottom = FNextRow[sheet] - 1;
  }
  return r;
}

int TExcelWrite::AddWorksheet(const std::string& name) {
  if (!FOutputEnabled) return -1;
  std::string n = name;
  // The number is the count of sheets before the new one is added, so a blank name beside one
  // existing sheet becomes "Sheet1".
  if (Trim(n).empty()) n = "Sheet" + std::to_string(FWorkbook->WorksheetCount());
  FWorkbook->AddWorksheet(n);
  FColWidths.emplace_back();
  return FWorkbook->WorksheetCount() - 1;
}

void TExcelWrite::AddTextSheet(const std::vector<std::string>& lines, const std::string& name) {
  if (!FOutputEnabled) return;
  WriteLinesToSheet(lines, AddWorksheet(name));
}

void TExcelWrite::WriteLinesToSheet(const std::vector<std::string>& lines, int sheet) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = EnsureSheet(sheet);
  for (const std::string& line : lines) {
    // The row WriteCell writes next, so the formatting and the text meet on a sheet that
    // already holds rows as well.
    const int row = FNextRow[sheet] - 1;
    // Formatting comes before the text because WriteCell moves the counter on to the next row.
    FWorkbook->EditStyle(ws, row, 0, [&](TCellStyle& s) {
      if (line.starts_with("Disclaimer:")) {
        s.FontSize = 8;
        s.FontColour = 0x646464;
      }
      s.WordWrap = true;
    });
    // One line per started 150 characters, the width of column A, plus a spare: a text 320 wide
    // gets 3 + 1 = 4 lines. Blank lines keep the default height.
    if (!Trim(line).empty())
      ws.SetRowHeightLines(row, std::ceil(static_cast<double>(TextWidth(line)) / 150.0) + 1);
    WriteCell(line, sheet);
  }
  auto& widths = FColWidths[sheet];
  if (widths.empty()) widths.resize(1, -1);
  // Set after the loop, since ApplyWidths runs in each WriteCell and could overwrite it.
  widths[0] = 150;
}

template <class F>
void TExcelWrite::EditRect(int sheet, const TRect& r, F&& edit) {
  TWorksheet& ws = FWorkbook->Worksheet(sheet);
  // Checked before the first edit, so a rectangle that reaches a written row raises without being
  // partly formatted. Corners may come in either order, and the sheet must exist already, as
  // nothing here creates it.
  CheckRowsOpen(sheet, r.Top, r.Bottom);
  for (int row = std::min(r.Top, r.Bottom); row <= std::max(r.Top, r.Bottom); ++row)
    for (int col = std::min(r.Left, r.Right); col <= std::max(r.Left, r.Right); ++col)
      FWorkbook->EditStyle(ws, row, col, edit);
}

void TExcelWrite::BoldCells(const TRect& r) {
  if (!FOutputEnabled) return;
  EditRect(0, r, [](TCellStyle& s) { s.Bold = true; });
}

void TExcelWrite::BoldItalicCells(const TRect& r) {
  if (!FOutputEnabled) return;
  EditRect(0, r, [](TCellStyle& s) { s.Bold = s.Italic = true; });
}

void TExcelWrite::Align(TWorksheet& ws, int row, int col, int horzAlign, int vertAlign) {
  FWorkbook->EditStyle(ws, row, col, [&](TCellStyle& s) {
    switch (horzAlign) {
      case 1: s.HorzAlign = haCentre; break;
      case 3: s.HorzAlign = haLeft; break;
      case 4: s.HorzAlign = haRight; break;
      case 5: s.HorzAlign = haDefault; break;
      default: break;
    }
    switch (vertAlign) {
      case 0: s.VertAlign = vaTop; break;
      case 1: s.VertAlign = vaCentre; break;
      case 2: s.VertAlign = vaBottom; break;
      case 5: s.VertAlign = vaDefault; break;
      default: break;
    }
  });
}

void TExcelWrite::AlignCells(const TRect& r, int horzAlign, int vertAlign, int sheet) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = FWorkbook->Worksheet(sheet);
  CheckRowsOpen(sheet, r.Top, r.Bottom);
  for (int row = std::min(r.Top, r.Bottom); row <= std::max(r.Top, r.Bottom); ++row)
    for (int col = std::min(r.Left, r.Right); col <= std::max(r.Left, r.Right); ++col) Align(ws, row, col, horzAlign, vertAlign);
}

void TExcelWrite::MergeCells(const TRect& r, int horzAlign, int vertAlign) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = FWorkbook->Worksheet(0);
  CheckRowsOpen(0, r.Top, r.Bottom);
  if (FStream && r.Top != r.Bottom)
    throw EOrvaError("Cells over several rows cannot be merged in a workbook written row by row");
  ws.Merge({r.Top, r.Left, r.Bottom, r.Right});
  // Only the top left cell is aligned, because a merged area shows that cell's content and format.
  Align(ws, std::min(r.Top, r.Bottom), std::min(r.Left, r.Right), horzAlign, vertAlign);
}

void TExcelWrite::AddBorders(const TRect& r, uint32_t colour, int borderKind, int sheet) {
  if (!FOutputEnabled) return;
  static const uint8_t kSets[] = {bsLeft, bsRight, bsTop, bsBottom, bsLeft | bsRight | bsTop | bsBottom};
  // Replaces the borders the cells had, so a kind outside 0..4 removes them all.
  const uint8_t set = borderKind >= 0 && borderKind <= 4 ? kSets[borderKind] : 0;
  EditRect(sheet, r, [&](TCellStyle& s) {
    s.Borders = set;
    // Bit i of the set belongs to BorderColour[i]; sides without a border go back to 0, so no
    // earlier colour lingers in the style.
    for (int i = 0; i < 4; ++i) s.BorderColour[i] = (set >> i & 1) ? colour : 0;
  });
}

void TExcelWrite::AddBorderSides(const TRect& r, uint32_t colour, uint8_t sides, int sheet) {
  if (!FOutputEnabled) return;
  EditRect(sheet, r, [&](TCellStyle& s) {
    s.Borders |= sides;
    for (int i = 0; i < 4; ++i)
      if (sides >> i & 1) s.BorderColour[i] = colour;
  });
}

// Uses only the rectangle's columns, so streamed rows do not matter. Clear AutoFitOnSave to keep
// these widths, as AutoFitColumns replaces them wherever a width was recorded.
void TExcelWrite::SetColumnWidths(const TRect& r, int width, int sheet) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = FWorkbook->Worksheet(sheet);
  for (int col = std::min(r.Left, r.Right); col <= std::max(r.Left, r.Right); ++col) {
    // The loop starts at the smallest column, so a negative one raises before any width is
    // changed.
    if (col < 0) throw EOrvaError("Column " + std::to_string(col) + " is outside the worksheet \"" + ws.Name() + "\"");
    ws.SetColumnWidth(col, width);
  }
}

void TExcelWrite::SetRowWordWrap(int sheet, int row, int count) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = FWorkbook->Worksheet(sheet);
  CheckRowsOpen(sheet, row, row);
  for (int col = 0; col < count; ++col) FWorkbook->EditStyle(ws, row, col, [](TCellStyle& s) { s.WordWrap = true; });
}

void TExcelWrite::SetRowHeightLines(int sheet, int row, int lines) {
  if (!FOutputEnabled) return;
  TWorksheet& ws = FWorkbook->Worksheet(sheet);
  if (row < 0) throw EOrvaError("Row " + std::to_string(row) + " is outside the worksheet \"" + ws.Name() + "\"");
  CheckRowsOpen(sheet, row, row);
  ws.SetRowHeightLines(row, lines);
}

// The column comes before the row here, the reverse of EditStyle's order.
void TExcelWrite::SetCellFontSize(int sheet, int col, int row, double size) {
  if (!FOutputEnabled) return;
  CheckRowsOpen(sheet, row, row);
  FWorkbook->EditStyle(FWorkbook->Worksheet(sheet), row, col, [&](TCellStyle& s) { s.FontSize = size; });
}

void TExcelWrite::SetCellFontColour(int sheet, int col, int row, uint32_t colour) {
  if (!FOutputEnabled) return;
  CheckRowsOpen(sheet, row, row);
  FWorkbook->EditStyle(FWorkbook->Worksheet(sheet), row, col, [&](TCellStyle& s) { s.FontColour = colour; });
}

void TExcelWrite::AutoFitColumns() {
  if (!FOutputEnabled) return;
  for (int i = 0; i < FWorkbook->WorksheetCount() && i < static_cast<int>(FColWidths.size()); ++i) {
    const auto& widths = FColWidths[i];
    for (size_t c = 0; c < widths.size(); ++c)
      if (widths[c] > 0) FWorkbook->Worksheet(i).SetColumnWidth(static_cast<int>(c), widths[c]);
  }
}

void TExcelWrite::SetSaveFormat(int outputFormat) {
  if (outputFormat >= ofXlsx && outputFormat <= ofCsv) FSaveFormat = outputFormat;
}

bool TExcelWrite::SaveFile(const std::string& fileName, int outputFormat, bool showProgress) {
  try {
    SetSaveFormat(outputFormat);
    if (showProgress) ShowProgress("Preparing: Fitting column(s)");
    // Runs before writing so that the fitted widths are in the workbook that gets saved; CSV has
    // no column widths to fit.
    if (AutoFitOnSave && outputFormat != ofCsv) AutoFitColumns();
    // An empty name means the user chose no file; nothing is written.
    if (!fileName.empty()) {
      TSpreadsheetFormat format;
      switch (outputFormat) {
        case ofXlsx: format = sfXlsx; break;
        case ofXls: format = sfXls; break;
        case ofOds: format = sfOds; break;
        case ofCsv: format = sfCsv; break;
        case ofText: format = sfText; break;
        default:
          throw EOrvaError("Output format " + std::to_string(outputFormat) + " is not a spreadsheet or text format");
      }
      const std::string name = ChangeExtensionForFormat(fileName, outputFormat);
      if (showProgress && FWait) FWait->SetMessageText("Writing File: May take a few minutes");
      // Must come before the test of FStream: a failed stream has been reset to null, so the else
      // branch would save a workbook whose earlier rows are gone.
      if (FStreamFailed) throw EOrvaError("Writing the rows to the file failed before");
      if (FStream) {
        if (format != sfXlsx || name != FStream->Path())
          throw EOrvaError("The workbook is written to \"" + FStream->Path() + "\", not to \"" + name + "\"");
        // Moved into a local so that the stream is closed and Streaming() turns false even when
        // Finish throws.
        const std::unique_ptr<TXlsxStream> stream = std::move(FStream);
        stream->Finish();
      } else {
        WriteWorkbookFile(*FWorkbook, name, format);
      }
    }
    if (showProgress && FWait) FWait->Hide();
    return true;
  } catch (const std::exception& e) {
    // The window is hidden first, as raising the message leaves this method.
    if (FWait) FWait->Hide();
    if (showProgress)
      RaiseErrorMessage(HC_Unexpected_Error,
                        std::string("Unable to write Excel file.  The following error occured: ") + e.what(), true);
    return false;
  }
}

std::vector<std::string> TExcelWrite::GetCsvLines() const { return WorkbookToCsvLines(*FWorkbook, ','); }

void TExcelWrite::GetCsvText(std::string& text) const {
  text.clear();
  for (const auto& line : GetCsvLines()) {
    // Every line ends with a line feed, the last one included; the text's earlier content is
    // discarded.
    text += line;
    text += '\n';
  }
}

std::vector<std::string> TExcelWrite::GetTabDelimitedLines() const { return WorkbookToCsvLines(*FWorkbook, '\t'); }

void TExcelWrite::ShowProgress(const std::string& text) {
  // Destroys the old window before the new one is created; assignment alone would have both alive
  // for a moment.
  FWait.reset();
  FWait = CreateWaitWindow();
  FWait->SetMessageText(text);
  FWait->Show();
}

// ---- free routines ----

void ChooseResultFileName(int exportType, std::string& fileName) {
  // Cleared first, so a cancelled dialog leaves an empty name, which SaveFile accepts as nothing
  // to write.
  fileName.clear();
  try {
    const std::string ext = ExportTypeExtension(exportType);
    if (HasAssociatedApplication(ext)) {
      const std::string base = GetSystemTempDir() + "ORVA-result";
      // Takes the first free number: if ORVA-result0.csv exists, the name becomes
      // ORVA-result1.csv. The file itself is not created here.
      for (int n = 0;; ++n) {
        const std::string candidate = base + std::to_string(n) + ext;
        if (!FileExists(candidate)) {
          fileName = candidate;
          return;
        }
      }
    }
    TSaveFileRequest req;
    if (exportType == 4 || exportType == 5) {
      req.DefaultExt = "*.csv";
      req.Filter = "CSV (*.csv)|*.csv|All files | *.*";
    } else if (exportType == 11 || exportType == 12) {
      req.DefaultExt = "*.ods";
      req.Filter = "Open/Libre Office (*.ods)|*.ods|All files | *.*";
    } else {
      req.DefaultExt = "*.xls";
      req.Filter = "Excel (*.xlsx, *.xls )|*.xlsx;*.xls|All files | *.*";
    }
    req.FilterIndex = 1;
    req.InitialDir = GetInitialDir(GetMyDocumentsDir());
    req.ConfirmOverwrite = false;  // asked below
    std::string chosen;
    // Ends with a free name, a confirmed overwrite or a cancelled dialog. Answering No clears the
    // choice and asks for a name again.
    while (DesktopApps().PromptSaveFileName(req, chosen)) {
      if (!FileExists(chosen)) {
        fileName = chosen;
        break;
      }
      TMessageRequest q;
      q.Type = mtConfirmation;
      q.Caption = "Confirm Overwrite";
      q.Text = "The selected filename already exists. Overwrite it?";
      q.Buttons = {mbYes, mbNo};
      q.DefaultResult = mrNo;
      if (UserDialogs().ShowMessageDialog(q) == mrYes) {
        fileName = chosen;
        break;
      }
      chosen.clear();
    }
  } catch (const std::exception& e) {
    RaiseErrorMessage(HC_Unexpected_Error, std::string("Unable to get location to save file Error:") + e.what(), true);
  }
}

void ChooseResultFileNameForFormat(int outputFormat, std::string& fileName) {
  // Indexed by output format: ofCsv is 3, which gives export type 5 and so ".csv". A format
  // outside 0..8 leaves the file name as it was.
  static const int kExportType[] = {9, 7, 12, 5, 2, 1, 1, 1, 1};
  if (outputFormat >= 0 && outputFormat <= 8) ChooseResultFileName(kExportType[outputFormat], fileName);
}

// The extension must include its dot; upper and lower case are treated alike.
int ExtensionToOutputFormat(const std::string& extension) {
  const std::string e = LowerCaseAscii(extension);
  if (e == ".xlsx") return ofXlsx;
  if (e == ".xls") return ofXls;
  if (e == ".ods") return ofOds;
  if (e == ".csv") return ofCsv;
  if (e == ".txt" || e == ".text") return ofText;
  if (e == ".orv") return ofOwnData;
  if (e == ".fas" || e == ".fasta" || e == ".fst" || e == ".fa") return ofFasta;
  return ofNone;
}

std::string ChangeExtensionForFormat(const std::string& fileName, int outputFormat) {
  const auto slash = fileName.rfind('/');
  const auto dot = fileName.rfind('.');
  // A dot counts only after the last slash, so "/data/v1.2/result" has no extension and gets one
  // appended instead of being cut at "v1". A format without an extension of its own just strips
  // the old one.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? fileName.substr(0, dot) : fileName) + OutputFormatExtension(outputFormat);
}

std::string GetAssociatedApplication(const std::string& extension) {
  try {
    return ProgramOfCommand(DesktopApps().AssociatedCommand(extension));
  } catch (...) {
    return "";
  }
}

bool HasAssociatedApplication(const std::string& extension) { return !GetAssociatedApplication(extension).empty(); }

// A failure is shown to the user and not passed on, so the caller continues as if the document had
// opened.
void OpenFileWithAssociatedApp(const std::string& fileName) {
  try {
    DesktopApps().OpenDocument(fileName);
  } catch (const std::exception& e) {
    TMessageRequest m;
    m.Type = mtError;
    m.Text = std::string("Oh no! An error occurred when trying to open a document: ") + e.what();
    UserDialogs().ShowMessageDialog(m);
  }
}

}  // namespace orva
