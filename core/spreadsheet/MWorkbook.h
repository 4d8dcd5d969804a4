#pragma once
// The in-memory workbook behind the spreadsheet writer: sheets of cells holding a number or a
// text, with shared cell styles, merged ranges, column widths and row heights. The file writers
// (XLSX, XLS, ODS, CSV) read it; nothing here knows a file format.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orva {

// Colours are $00BBGGRR; this value means "no colour".
inline constexpr uint32_t clNoColour = 0xFFFFFF;

enum THorzAlign : uint8_t { haDefault, haLeft, haCentre, haRight };
enum TVertAlign : uint8_t { vaDefault, vaTop, vaCentre, vaBottom };
enum TTextRotation : uint8_t { trNone, trCounterClockwise90, trClockwise90, trStacked };

// Border sides as bits of TCellStyle::Borders.
enum TBorderSide : uint8_t { bsLeft = 1, bsRight = 2, bsTop = 4, bsBottom = 8 };

struct TCellStyle {
  uint32_t Background = clNoColour;
  uint32_t FontColour = clNoColour;
  bool Bold = false;
  bool Italic = false;
  double FontSize = 0;  // points; 0 is the workbook's default size
  THorzAlign HorzAlign = haDefault;
  TVertAlign VertAlign = vaDefault;
  TTextRotation Rotation = trNone;
  bool WordWrap = false;
  uint8_t Borders = 0;  // TBorderSide bits; every border is a medium line
  uint32_t BorderColour[4] = {0, 0, 0, 0};  // left, right, top, bottom
  // Format code for numbers ("0.00"); empty is the general format.
  std::string NumberFormat;

  bool operator==(const TCellStyle&) const = default;
};

enum TCellKind : uint8_t { ckEmpty, ckNumber, ckText };

struct TCell {
  TCellKind Kind = ckEmpty;
  uint32_t Style = 0;  // index into TWorkbook::Styles(); 0 is the default style
  double Number = 0;
  std::string Text;
};

// A rectangle of cells, 0-based and inclusive at both ends.
struct TCellRange {
  int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
  bool operator==(const TCellRange&) const = default;
};

class TWorksheet {
 public:
  explicit TWorksheet(std::string name) : FName(std::move(name)) {}

  const std::string& Name() const { return FName; }

  void WriteNumber(int row, int col, double value);
  void WriteText(int row, int col, std::string text);
  // Empties the cell's value but keeps its style.
  void WriteBlank(int row, int col);
  // The cell, created when missing.
  TCell& CellAt(int row, int col);
  // The cell, or nullptr when it was never written or formatted.
  const TCell* FindCell(int row, int col) const;

  void Merge(const TCellRange& range);
  void SetColumnWidth(int col, double chars) { FColumnWidths[col] = chars; }
  void SetRowHeightLines(int row, double lines) { FRowHeights[row] = lines; }

  // Rows in order; a row holds its cells from column 0 up to its last used column.
  const std::vector<std::vector<TCell>>& Rows() const { return FRows; }
  const std::vector<TCellRange>& Merges() const { return FMerges; }
  const std::map<int, double>& ColumnWidths() const { return FColumnWidths; }
  const std::map<int, double>& RowHeights() const { return FRowHeights; }
  // The number of columns of the widest row.
  int ColumnCount() const { return FColumnCount; }
  // Frees the cells of the rows before ROW (written to a file already); the rows stay, empty.
  void ReleaseRowsBefore(int row);

 private:
  std::string FName;
  std::vector<std::vector<TCell>> FRows;
  std::vector<TCellRange> FMerges;
  std::map<int, double> FColumnWidths;  // characters
  std::map<int, double> FRowHeights;    // text lines
  int FColumnCount = 0;
  size_t FReleased = 0;  // rows before this one are released
};

class TWorkbook {
 public:
  TWorkbook();
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  // Adds a sheet. A name that is empty or holds any of [ ] : * ? / \ raises EOrvaError; a name
  // already used (letter case ignored) gets the smallest number appended that makes it unique.
  TWorksheet& AddWorksheet(const std::string& name);
  int WorksheetCount() const { return static_cast<int>(FSheets.size()); }
  TWorksheet& Worksheet(int index);
  const TWorksheet& Worksheet(int index) const;

  const std::vector<TCellStyle>& Styles() const { return FStyles; }
  const TCellStyle& StyleOf(const TCell& cell) const { return FStyles[cell.Style]; }
  // The index of a style equal to STYLE, added when new.
  uint32_t InternStyle(const TCellStyle& style);
  // Changes the style of one cell through EDIT (a callable taking TCellStyle&).
  template <class F>
  void EditStyle(TWorksheet& sheet, int row, int col, F&& edit) {
    TCell& cell = sheet.CellAt(row, col);
    TCellStyle s = FStyles[cell.Style];
    edit(s);
    cell.Style = InternStyle(s);
  }

 private:
  std::vector<std::unique_ptr<TWorksheet>> FSheets;
  std::vector<TCellStyle> FStyles;
  std::unordered_map<std::string, uint32_t> FStyleIndex;
};

// S with the letters A-Z turned to a-z (names, extensions and keys are compared this way).
std::string LowerCaseAscii(std::string s);

// True when NAME can name a worksheet (not empty, none of [ ] : * ? / \).
bool IsValidWorksheetName(const std::string& name);

// Number formats as the writers understand them: "0", "0." and "0.00..." (a count of decimals). Returns the
// count of decimals, or -1 when the code is not of that simple kind.
int DecimalsOfNumberFormat(const std::string& code);
// The text a number shows with a format code (general: up to 15 significant digits).
std::string FormatCellNumber(double value, const std::string& code);

}  // namespace orva
