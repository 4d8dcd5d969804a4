/*
 * Copies caption lines and saves the writer's workbook in the chosen format, after which the
 * workbook is either opened or copied as CSV.
 */
#include "dispatch/MMatrixExport.h"

#include <filesystem>

#include "core/MEnumNames.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

// Both are defined here because the header only forward-declares TExcelWrite, and unique_ptr needs
// the complete type to delete it.
TMatrixExport::TMatrixExport() = default;
TMatrixExport::~TMatrixExport() = default;

void TMatrixExport::SetCaptionLines(const std::vector<std::string>& Lines) {
  FCaptionLines = std::make_unique<std::vector<std::string>>(Lines);
}

void TMatrixExport::Assign(const TMatrixExport& Other) {
  Text = Other.Text;
  if (Other.FCaptionLines) SetCaptionLines(*Other.FCaptionLines);
}

void TMatrixExport::SaveExport(int ExportType, std::string& FileName) {
  if (FileName.empty()) ChooseResultFileName(ExportType, FileName);
  if (FileName.empty() || !FWriter) return;
  FWriter->SaveFile(FileName, ExportTypeToOutputFormat(ExportType), true);
  if (FWriter->OutputEnabled()) {
    if (HasAssociatedApplication(".xls")) OpenFileWithAssociatedApp(FileName);
    return;
  }
  // The CSV copy goes beside the workbook, never over it.
  std::filesystem::path csv(FileName);
  // With result.xls the copy is result.csv; a FileName already ending in .csv gets no second file.
  if (csv.extension() == ".csv") return;
  csv.replace_extension(".csv");
  FWriter->SaveFile(csv.string(), ofCsv, true);
}

}  // namespace orva
