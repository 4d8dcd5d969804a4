#pragma once
// TExcelWrite, the one table writer of the system: every exporter gathers a row of cells, writes
// it into a worksheet of a workbook held in memory, formats cells and ranges, and finally saves
// the workbook as XLSX, XLS, ODS, CSV or text, or takes it back as CSV text. With it, the free
// routines that choose the file of a result and open it in the desktop's application.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/OrvaConsts.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "core/spreadsheet/MWorkbook.h"

namespace orva {
class TXlsxStream;
}

namespace orva {

// A cell value as callers hand it over: nothing, an integer, a floating-point number, a text or
// a Boolean (written as the text "True" or "False").
class TCellValue {
 public:
  enum TKind : uint8_t { vkEmpty, vkInteger, vkFloat, vkText, vkBoolean };

  TCellValue() = default;
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TCellValue(T v) : FKind(vkInteger), FInt(static_cast<int64_t>(v)) {}
  template <std::floating_point T>
  TCellValue(T v) : FKind(vkFloat), FFloat(static_cast<double>(v)) {}
  TCellValue(bool v) : FKind(vkBoolean), FInt(v) {}
  TCellValue(char c) : FKind(vkText), FText(1, c) {}
  TCellValue(const char* s) : FKind(vkText), FText(s ? s : "") {}
  TCellValue(std::string s) : FKind(vkText), FText(std::move(s)) {}
  TCellValue(std::string_view s) : FKind(vkText), FText(s) {}

  TKind Kind() const { return FKind; }
  bool IsNumeric() const { return FKind == vkInteger || FKind == vkFloat; }
  int64_t AsInteger() const { return FInt; }
  double AsFloat() const { return FKind == vkInteger ? static_cast<double>(FInt) : FFloat; }
  // The value's text: integers in decimal digits, floating-point numbers in their shortest exact
  // decimal form, texts as they are, "True"/"False", and "" for nothing.
  std::string AsString() const;

 private:
  TKind FKind = vkEmpty;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
};

// Cell rectangles are the shared TRect: Left and Right are 0-based columns, Top and Bottom 0-based
// rows, both ends included.

// Output formats of results (shared with the export options).
enum TOutputFormat { ofXlsx = 0, ofXls = 1, ofOds = 2, ofCsv = 3, ofText = 4, ofOwnData = 5, ofFasta = 6, ofNone = 8 };

class TExcelWrite {
 public:
  // The largest sheet index (the next-row counters cover sheets 0..200).
  static constexpr int kMaxSheetIndex = 200;

  // A workbook with one worksheet named SHEETTITLE; raises EOrvaError for an invalid name.
  explicit TExcelWrite(const std::string& sheetTitle);
  ~TExcelWrite();
  TExcelWrite(const TExcelWrite&) = delete;
  TExcelWrite& operator=(const TExcelWrite&) = delete;

  // While output is off, every write, format, sheet and merge operation returns at once.
  void SetOutputEnabled(bool enabled) { FOutputEnabled = enabled; }
  void DisableOutput() { FOutputEnabled = false; }
  bool OutputEnabled() const { return FOutputEnabled; }
  // Cleared by callers that set their own column widths.
  bool AutoFitOnSave = true;

  // The pending row. The row takes as many cells as the caller adds; the file formats with a
  // column limit refuse a sheet that does not fit when it is saved. An empty text adds no cell.
  bool Add(const TCellValue& value, uint32_t backColour = clNoColour, uint32_t fontColour = clNoColour,
           uint8_t rotation = 0);
  bool AddFloat(const TCellValue& value, int decimals, uint32_t backColour = clNoColour,
                uint32_t fontColour = clNoColour);
  bool AddBlank(uint32_t backColour = clNoColour);
  void ResetRow() { FPending.clear(); }
  int PendingCount() const { return static_cast<int>(FPending.size()); }

  void WriteRow(int sheet, const std::string& startColumn = "A", const std::string& numberFormat = "",
                bool merge = false);
  void WriteNameValueRow(const TCellValue& name, const TCellValue& value, int sheet,
                         const std::string& startColumn = "A");
  void WriteCell(const TCellValue& value, int sheet, const std::string& numberFormat = "",
                 uint32_t backColour = clNoColour);
  void SkipRow(int sheet);
  // The sheet's next row, 1-based.
  int GetNextRow(int sheet) const;
  TRect GetLastCellRect(int sheet) const;

  // Returns the new sheet's index (-1 while output is off).
  int AddWorksheet(const std::string& name);
  void AddTextSheet(const std::vector<std::string>& lines, const std::string& name);
  // One line per row in column A from the sheet's next row, with word wrap, taller rows for long
  // lines and "Disclaimer:" lines small and grey; column A is recorded 150 characters wide.
  void WriteLinesToSheet(const std::vector<std::string>& lines, int sheet);

  // Formatting. Alignment codes: horizontal 1 centre, 3 left, 4 right, 5 default; vertical 0 top,
  // 1 centre, 2 bottom, 5 default; other codes leave the alignment as it is. Border kinds: 0 left,
  // 1 right, 2 top, 3 bottom, 4 all four, others none.
  void BoldCells(const TRect& r);
  void BoldItalicCells(const TRect& r);
  void AlignCells(const TRect& r, int horzAlign, int vertAlign, int sheet);
  void MergeCells(const TRect& r, int horzAlign, int vertAlign);
  void AddBorders(const TRect& r, uint32_t colour, int borderKind, int sheet);
  // Adds the borders of SIDES (TBorderSide bits) and keeps those the cells have.
  void AddBorderSides(const TRect& r, uint32_t colour, uint8_t sides, int sheet);
  void SetColumnWidths(const TRect& r, int width, int sheet);
  void SetRowWordWrap(int sheet, int row, int count);
  void SetRowHeightLines(int sheet, int row, int lines);
  void SetCellFontSize(int sheet, int col, int row, double size);
  void SetCellFontColour(int sheet, int col, int row, uint32_t colour);
  // Leaves the cells' formats as they are.
  void SetRangeNumberFormat(const std::string& /*format*/, const std::string& /*cellRange*/, int /*sheet*/) {}
  void AutoFitColumns();

  // Sends the rows of every sheet to the XLSX file FILENAME (its extension made .xlsx) as soon as
  // the next row of their sheet is begun, so an export that writes its rows in order holds one row
  // per sheet however large the table. The last row written stays open to formatting; formatting
  // an earlier one, or merging cells over several rows, raises EOrvaError. SaveFile with the same
  // name and ofXlsx completes the file; until then the file keeps its old content.
  void StreamXlsxTo(const std::string& fileName);
  bool Streaming() const { return FStream != nullptr; }

  // Saves in an output format (0 XLSX, 1 XLS, 2 ODS, 3 CSV, 4 tab-delimited text). An empty file
  // name writes nothing and gives True. A failure raises "Unable to write Excel file. ..." when
  // SHOWPROGRESS is set, and gives False otherwise.
  bool SaveFile(const std::string& fileName, int outputFormat, bool showProgress);
  void SetSaveFormat(int outputFormat);
  std::vector<std::string> GetCsvLines() const;
  void GetCsvText(std::string& text) const;
  std::vector<std::string> GetTabDelimitedLines() const;
  void ShowProgress(const std::string& text);

  const TWorkbook& Workbook() const { return *FWorkbook; }
  // The column widths recorded for a sheet from the texts written (-1 where none).
  const std::vector<int>& RecordedColumnWidths(int sheet) const { return FColWidths.at(sheet); }

 private:
  struct TPendingCell {
    TCellValue Value;
    uint32_t Back = clNoColour;
    uint32_t Font = clNoColour;
    uint8_t Rotation = 0;
    int Decimals = -1;  // from AddFloat
  };

  void CheckSheetIndex(int sheet) const;
  // Called when a sheet's next row moves on: a stream takes the rows before the last one written.
  void RowDone(int sheet);
  // Raises EOrvaError when rows FROM..TO of SHEET are in the stream's file already.
  void CheckRowsOpen(int sheet, int from, int to) const;
  TWorksheet& EnsureSheet(int sheet);
  void RaiseWidest(int col, int width);
  void ApplyWidths(int sheet);
  void Align(TWorksheet& ws, int row, int col, int horzAlign, int vertAlign);
  template <class F>
  void EditRect(int sheet, const TRect& r, F&& edit);

  int FSaveFormat = ofXlsx;
  std::unique_ptr<TWorkbook> FWorkbook;
  bool FOutputEnabled = false;
  std::vector<TPendingCell> FPending;
  std::vector<int> FWidest;                 // per column from A, 0-based
  std::vector<std::vector<int>> FColWidths;  // per sheet, per column; -1 unset
  std::vector<int> FNextRow;                 // per sheet index 0..200, 1-based
  std::unique_ptr<IWaitWindow> FWait;
  std::unique_ptr<TXlsxStream> FStream;
  bool FStreamFailed = false;  // its rows are lost: the workbook is not saved
};

// Free routines.

// Chooses the file of a result of EXPORTTYPE: a temporary file when an application is registered
// for its extension, else the save dialog (empty when cancelled).
void ChooseResultFileName(int exportType, std::string& fileName);
void ChooseResultFileNameForFormat(int outputFormat, std::string& fileName);
int ExtensionToOutputFormat(const std::string& extension);
std::string ChangeExtensionForFormat(const std::string& fileName, int outputFormat);
std::string GetAssociatedApplication(const std::string& extension);
bool HasAssociatedApplication(const std::string& extension);
void OpenFileWithAssociatedApp(const std::string& fileName);

}  // namespace orva
