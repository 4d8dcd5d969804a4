#pragma once
// Writing a workbook to a file in one of the spreadsheet formats, and as CSV text. Every file is
// written under a temporary name in the target folder and renamed when complete, so a failed
// write never leaves a half-written file under the user's name.

#include <memory>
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
// The same for one sheet, looking at the texts of its rows from FIRSTROW on (the rows before were
// checked when they were written out).
void CheckWorksheetFits(const TWorksheet& sheet, TSpreadsheetFormat format, size_t firstRow = 0);

// One line per row, sheets one after another with an empty line between them. Numbers show as
// their number format shows them (FormatCellNumber); fields holding the delimiter, a quote or a line break are
// quoted with doubled quotes.
std::vector<std::string> WorkbookToCsvLines(const TWorkbook& book, char delimiter);

// Writes BOOK to PATH (replacing an existing file); raises EOrvaError on failure.
void WriteWorkbookFile(const TWorkbook& book, const std::string& path, TSpreadsheetFormat format);

// The single writers, each replacing PATH as a whole (through a temporary file beside it).
void WriteXlsxFile(const TWorkbook& book, const std::string& path);
void WriteOdsFile(const TWorkbook& book, const std::string& path);
void WriteXlsFile(const TWorkbook& book, const std::string& path);
// The bytes of the Excel 97-2003 and the OpenDocument file of BOOK, for a writer of their own.
std::string XlsFileBytes(const TWorkbook& book);
std::string OdsFileBytes(const TWorkbook& book);

// An XLSX file written while its workbook is being filled: the rows of a sheet go out in order,
// each with its height and the merged ranges that start on it, so the library holds one row per
// sheet and the caller may let go of the rows written (constant memory). Merged ranges must then
// lie within one row. The file is made under a temporary name and takes PATH at Finish; a stream
// destroyed unfinished leaves nothing behind.
class TXlsxStream {
 public:
  TXlsxStream(const TWorkbook& book, const std::string& path);
  ~TXlsxStream();
  TXlsxStream(const TXlsxStream&) = delete;
  TXlsxStream& operator=(const TXlsxStream&) = delete;

  const std::string& Path() const;
  // Writes the rows of SHEET before END that are not written yet (adding the sheets up to it).
  void WriteRows(int sheet, int end);
  // The first row of SHEET not written yet.
  int WrittenRows(int sheet) const;
  // Writes every row left, the column widths, and gives the file its name.
  void Finish();

 private:
  friend void WriteXlsxFile(const TWorkbook& book, const std::string& path);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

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
