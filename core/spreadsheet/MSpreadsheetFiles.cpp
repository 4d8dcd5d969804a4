/*
 * Turns a filled workbook into a file of the chosen format and holds the helpers that the format
 * writers share. WriteWorkbookFile is the way in: it checks the sheets against the limits of the
 * format, lets the writer for that format build the whole content, and commits it through a
 * temporary file. CSV and tab-separated text are made here; the binary and zipped formats come
 * from their own writers. The checks must run first, because they refuse a workbook before the
 * target is touched.
 */
#include "core/spreadsheet/MSpreadsheetFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"

namespace orva {
namespace {

// Counts UTF-16 units without converting: "é" is two bytes but one unit, while an emoji of four
// bytes starting with 0xF0 counts 2. Expects valid UTF-8.
size_t Utf16Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a code point
    if (c >= 0xF0) ++n;           // outside the basic plane: a surrogate pair
  }
  return n;
}

// Only text goes through the quoting; empty cells give an empty field. Text holding a"b comes out
// as "a""b".
std::string CsvField(const TWorkbook& book, const TCell& cell, char delimiter) {
  std::string text;
  if (cell.Kind == ckNumber) return FormatCellNumber(cell.Number, book.StyleOf(cell).NumberFormat);
  if (cell.Kind != ckText) return text;
  if (cell.Text.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string::npos) return cell.Text;
  text.reserve(cell.Text.size() + 2);
  text += '"';
  for (char c : cell.Text) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
  return text;
}

}  // namespace

// Excel sheet names hold at most 31 characters (UTF-8 is cut at a character boundary) and must
// be unique without regard to case.
std::vector<std::string> ExcelSheetNames(const TWorkbook& book) {
  std::vector<std::string> names;
  std::set<std::string> used;
  // Stops at the lead byte of the first character too many, so the continuation bytes of the last
  // one kept stay with it: "aéb" cut to 2 characters gives the three bytes of "aé".
  auto cut = [](const std::string& s, size_t chars) {
    size_t n = 0, i = 0;
    for (; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars) break;
    return s.substr(0, i);
  };
  for (int i = 0; i < book.WorksheetCount(); ++i) {
    std::string name = cut(book.Worksheet(i).Name(), 31);
    // Each try cuts the original name again, so suffixes do not pile up and the result stays
    // within 31: "~1" leaves 29 characters of the name, "~10" leaves 28.
    for (int n = 1; used.count(LowerCaseAscii(name)); ++n) {
      const std::string suffix = "~" + std::to_string(n);
      name = cut(book.Worksheet(i).Name(), 31 - suffix.size()) + suffix;
    }
    used.insert(LowerCaseAscii(name));
    names.push_back(name);
  }
  return names;
}


// Stores one key per hidden cell, row in the upper and column in the lower 32 bits, packed just as
// Contains does it. A range of 2 by 2 cells adds three keys.
TCoveredCells::TCoveredCells(const TWorksheet& sheet) {
  for (const TCellRange& m : sheet.Merges())
    for (int r = m.FirstRow; r <= m.LastRow; ++r)
      for (int c = m.FirstCol; c <= m.LastCol; ++c)
        if (r != m.FirstRow || c != m.FirstCol) FCells.insert(static_cast<uint64_t>(r) << 32 | static_cast<uint32_t>(c));
}

TSheetLimits LimitsOf(TSpreadsheetFormat format) {
  switch (format) {
    case sfXls: return {65536, 256, "XLS (Excel 97-2003)"};
    case sfXlsx: return {1048576, 16384, "XLSX"};
    default: return {0x7FFFFFFF, 0x7FFFFFFF, "CSV"};
  }
}

void CheckWorksheetFits(const TWorksheet& ws, TSpreadsheetFormat format, size_t firstRow) {
  const TSheetLimits lim = LimitsOf(format);
  const bool excel = format == sfXls || format == sfXlsx;
  int rows = static_cast<int>(ws.Rows().size()), cols = ws.ColumnCount();
  // A merged range can reach past the last stored cell, and the file would have to hold those rows
  // and columns too.
  for (const TCellRange& m : ws.Merges()) {
    rows = std::max(rows, m.LastRow + 1);
    cols = std::max(cols, m.LastCol + 1);
  }
  const std::string where = "The worksheet \"" + ws.Name() + "\" ";
  if (rows > lim.MaxRows)
    throw EOrvaError(where + "has " + std::to_string(rows) + " rows, but the " + lim.FormatName +
                     " format allows at most " + std::to_string(lim.MaxRows) +
                     " rows. Please choose another file format.");
  if (cols > lim.MaxColumns)
    throw EOrvaError(where + "has " + std::to_string(cols) + " columns, but the " + lim.FormatName +
                     " format allows at most " + std::to_string(lim.MaxColumns) +
                     " columns. Please choose another file format.");
  if (!excel) return;
  for (size_t r = firstRow; r < ws.Rows().size(); ++r)
    for (size_t c = 0; c < ws.Rows()[r].size(); ++c) {
      const TCell& cell = ws.Rows()[r][c];
      // UTF-8 never takes fewer bytes than UTF-16 takes units, so the cheap size test spares the
      // count for nearly all texts.
      if (cell.Kind == ckText && cell.Text.size() > kMaxCellTextUtf16 && Utf16Length(cell.Text) > kMaxCellTextUtf16)
        throw EOrvaError(where + "holds a text of more than " + std::to_string(kMaxCellTextUtf16) +
                         " characters in row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                         ", more than one cell of the " + lim.FormatName + " format can hold.");
    }
}

void CheckWorkbookFits(const TWorkbook& book, TSpreadsheetFormat format) {
  for (int i = 0; i < book.WorksheetCount(); ++i) CheckWorksheetFits(book.Worksheet(i), format);
}

std::vector<std::string> WorkbookToCsvLines(const TWorkbook& book, char delimiter) {
  std::vector<std::string> lines;
  for (int i = 0; i < book.WorksheetCount(); ++i) {
    if (i > 0) lines.emplace_back();
    for (const auto& row : book.Worksheet(i).Rows()) {
      std::string line;
      // Trailing empty cells (formatting only) add no fields.
      size_t used = row.size();
      while (used > 0 && row[used - 1].Kind == ckEmpty) --used;
      // Empty cells between filled ones still get their field, so columns stay aligned: 1, empty,
      // x and a formatted blank give "1,,x".
      for (size_t c = 0; c < used; ++c) {
        if (c > 0) line += delimiter;
        line += CsvField(book, row[c], delimiter);
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

void WriteWorkbookFile(const TWorkbook& book, const std::string& path, TSpreadsheetFormat format) {
  if (path.empty()) throw EOrvaError("No file name was given for the workbook");
  CheckWorkbookFits(book, format);
  // The XLSX writer keeps its own temporary file (it writes by name).
  if (format == sfXlsx) return WriteXlsxFile(book, path);
  TAtomicFile file(path);
  switch (format) {
    // Handled above with an early return; the case only completes the switch.
    case sfXlsx: break;
    case sfXls: file.Write(XlsFileBytes(book)); break;
    case sfOds: file.Write(OdsFileBytes(book)); break;
    case sfCsv:
    case sfText: {
      std::string text;
      for (const auto& line : WorkbookToCsvLines(book, format == sfCsv ? ',' : '\t')) text += line + '\n';
      file.Write(text);
      break;
    }
  }
  // Reached only when the whole content has been written; an exception from a writer skips it.
  file.Commit();
}

}  // namespace orva
