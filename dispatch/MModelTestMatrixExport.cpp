/*
 * Exports the model-selection table either from a workbook handed in or from one built out of the
 * comma-separated lines. DoExport makes sure a writer exists before it calls SaveExport, which
 * shows the lines for type 2 and otherwise saves the writer and may open the file.
 */
#include "dispatch/MModelTestMatrixExport.h"

#include "core/IResultWindows.h"
#include "core/MEnumNames.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

void TModelTestMatrixExport::SetWorkbook(std::unique_ptr<TExcelWrite> Writer) { FWriter = std::move(Writer); }

void TModelTestMatrixExport::WriteLinesToTab1() {
  TExcelWrite& w = *FWriter;
  for (const std::string& line : FModelLines) {
    for (const std::string& raw : SplitStrOnChar(line, ',', false)) {
      const std::string piece = Trim(raw);
      double f = 0;
      std::int64_t i = 0;
      // The first kind that accepts the piece wins: float, 64-bit integer, blank, then text. An
      // empty piece still adds a blank cell, so the pieces after it keep their column.
      if (TryStrToFloat(piece, f)) w.Add(f);
      else if (TryStrToInt64(piece, i)) w.Add(i);
      else if (piece.empty()) w.AddBlank();
      else w.Add(piece);
    }
    w.WriteRow(0);
  }
}

void TModelTestMatrixExport::BuildWorkbook(bool OutputEnabled) {
  // An existing writer keeps its content, so a second call adds no rows twice and only sets the
  // output switch.
  if (!FWriter) {
    FWriter = std::make_unique<TExcelWrite>("Tab1");
    FWriter->SetOutputEnabled(true);
    WriteLinesToTab1();
  }
  FWriter->SetOutputEnabled(OutputEnabled);
}

void TModelTestMatrixExport::DoExport(int ExportType, std::string& FileName) {
  if (!FWriter) {
    FWriter = std::make_unique<TExcelWrite>("Tab1");
    FWriter->SetOutputEnabled(true);
    if (ExportType != 2) WriteLinesToTab1();
  }
  SaveExport(ExportType, FileName);
}

void TModelTestMatrixExport::SaveExport(int ExportType, std::string& FileName) {
  // Shown as text: nothing is saved.
  if (ExportType == 2) {
    ResultWindows().ShowStringsInEditor(FModelLines, "*Model Selection Data", true);
    return;
  }
  if (FileName.empty()) ChooseResultFileName(ExportType, FileName);
  if (FileName.empty() || !FWriter) return;
  const int format = ExportTypeToOutputFormat(ExportType);
  FWriter->SaveFile(FileName, format, true);
  // Only these types open the saved file. When output is off or no application is associated, type
  // 4 falls back to the text editor and the others end with the save.
  const bool shown = ExportType == 4 || ExportType == 6 || ExportType == 8 || ExportType == 11;
  if (FWriter->OutputEnabled() && shown && HasAssociatedApplication(".xls"))
    OpenFileWithAssociatedApp(ChangeExtensionForFormat(FileName, format));
  else if (ExportType == 4)
    ResultWindows().OpenFileInEditorAt(FileName, 0, 0);
}

}  // namespace orva
