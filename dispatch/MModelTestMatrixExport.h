#pragma once
// The model-selection table as a spreadsheet. The model test's display gives it a workbook of its
// own (a sheet "Info" with every model, "Caption", and a sheet per model with its rate matrix) and
// the table as comma-separated lines; without a workbook the first export writes the lines to a
// sheet "Tab1", each piece as a number where it reads as one. The text type shows the lines in the
// text editor instead of saving anything.

#include <memory>
#include <string>
#include <vector>

#include "dispatch/MTestPages.h"

namespace orva {

class TModelTestMatrixExport final : public TTestMatrixExport {
 public:
  void SetWorkbook(std::unique_ptr<TExcelWrite> Writer);
  void SetModelLines(std::vector<std::string> Lines) { FModelLines = std::move(Lines); }
  const std::vector<std::string>& ModelLines() const { return FModelLines; }
  void DoExport(int ExportType, std::string& FileName) override;
  void SaveExport(int ExportType, std::string& FileName) override;
  void BuildWorkbook(bool OutputEnabled) override;
  std::string GetDefaultFileName() const override { return "model_selection"; }

  std::vector<std::string> SecondList;

 private:
  void WriteLinesToTab1();
  std::vector<std::string> FModelLines;
};

}  // namespace orva
