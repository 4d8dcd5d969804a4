#pragma once
// The base of the exporters of result matrices of tests (clock tests, model tests, pattern tests,
// Tajima's tests) and of the browser window's spreadsheet exports: a caption and a spreadsheet
// writer filled by the subclass, saved in the export type the user chose.

#include <memory>
#include <string>
#include <vector>

namespace orva {

class TExcelWrite;

class TMatrixExport {
 public:
  TMatrixExport();
  virtual ~TMatrixExport();
  TMatrixExport(const TMatrixExport&) = delete;
  TMatrixExport& operator=(const TMatrixExport&) = delete;

  // Saves the workbook in the output format of ExportType (an empty FileName is chosen first;
  // a cancelled choice saves nothing). A shown workbook opens in its application; without output
  // the workbook also goes as CSV beside it, under the same name with ".csv".
  virtual void SaveExport(int ExportType, std::string& FileName);
  // Copies the text and a copy of the other's caption lines.
  virtual void Assign(const TMatrixExport& Other);
  // Fills the writer (OutputEnabled: its output switched on).
  virtual void BuildWorkbook(bool OutputEnabled) = 0;
  // The base name of the result file ("tajima_clock_test", ...).
  virtual std::string GetDefaultFileName() const = 0;

  void SetCaptionLines(const std::vector<std::string>& Lines);
  const std::vector<std::string>* CaptionLines() const { return FCaptionLines.get(); }
  TExcelWrite* Writer() const { return FWriter.get(); }

  std::string Text;

 protected:
  std::unique_ptr<std::vector<std::string>> FCaptionLines;
  std::unique_ptr<TExcelWrite> FWriter;
};

}  // namespace orva
