#pragma once
// Writing a workbook to a file in one of the spreadsheet formats, and as CSV text. Every file is
// written under a temporary name in the target folder and renamed when complete, so a failed
// write never leaves a half-written file under the user's name.

#include <string>
#include <unordered_set>
#include <vector>

#include "core/spreadsheet/MWorkbook.h"

namespace orva {

enum TSpreadsheetFormat { sfXlsx, sfXls, sfOds, sfCsv, sfText };

// The size limits of a file format; a workbook that does not fit is refused, never truncated.
struct TSheetLimits {
  int MaxRows;
  int MaxColumns;
  const char* FormatName;
};
TSheetLimits LimitsOf(TSpreadsheetFormat format);
// Raises EOrvaError naming the sheet and the limit when a sheet does not fit FORMAT.
void CheckWorkbookFits(const TWorkbook& book, TSpreadsheetFormat format);

// One line per row, sheets one after another with an empty line between them. Numbers show as
// their number format shows them (FormatCellNumber); fields holding the delimiter, a quote or a line break are
// quoted with doubled quotes.
std::vector<std::string> WorkbookToCsvLines(const TWorkbook& book, char delimiter);

// Writes BOOK to PATH (replacing an existing file); raises EOrvaError on failure.
void WriteWorkbookFile(const TWorkbook& book, const std::string& path, TSpreadsheetFormat format);

// The single writers, each writing straight to PATH (WriteWorkbookFile wraps them).
void WriteXlsxFile(const TWorkbook& book, const std::string& path);
void WriteOdsFile(const TWorkbook& book, const std::string& path);
void WriteXlsFile(const TWorkbook& book, const std::string& path);

// Shared by the writers: $00BBGGRR to 0xRRGGBB, and row heights in points per text line.
inline uint32_t ToRgb(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }
inline constexpr double kPointsPerLine = 15.0;
// The cells of a sheet hidden under merged ranges (all but each range's top-left cell); the
// writers leave their values out, as a spreadsheet program does when it merges.
class TCoveredCells {
 public:
  explicit TCoveredCells(const TWorksheet& sheet);
  bool Contains(int row, int col) const {
    return !FCells.empty() && FCells.count(static_cast<uint64_t>(row) << 32 | static_cast<uint32_t>(col)) > 0;
  }

 private:
  std::unordered_set<uint64_t> FCells;
};

// The sheet names as the Excel formats take them: at most 31 characters, unique without regard
// to letter case (a name cut short that clashes gets "~" and a number).
std::vector<std::string> ExcelSheetNames(const TWorkbook& book);

// Excel's limit on the characters of one cell.
inline constexpr size_t kMaxCellTextUtf16 = 32767;

}  // namespace orva
