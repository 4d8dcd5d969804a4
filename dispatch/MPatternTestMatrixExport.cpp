/*
 * Collects a rate matrix row by row and writes it as a spreadsheet. SetRow must have filled the
 * rows, and with them the data type's name in Text, before the first BuildWorkbook: that call
 * reads both and keeps the finished workbook, and later calls change only its output setting.
 * DoExport goes through the same build and then saves.
 */
#include "dispatch/MPatternTestMatrixExport.h"

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

void TPatternTestMatrixExport::SetRow(const std::array<double, 20>& Values, const std::string& Title, int Row) {
  if (Row < 0 || Row >= 20) throw EOrvaError("A pattern matrix has rows 0 to 19, not " + std::to_string(Row) + ".");
  Text = Title;
  FMatrix[static_cast<std::size_t>(Row)] = Values;
}

void TPatternTestMatrixExport::BuildWorkbook(bool OutputEnabled) {
  if (!FWriter) {
    FWriter = std::make_unique<TExcelWrite>("Data Matrix");
    FWriter->SetOutputEnabled(true);
    const std::string states = Text == "DNA" ? "ATCG" : "ARNDCQEGHILKMFPSTWYV";
    const int n = static_cast<int>(states.size());
    TExcelWrite& w = *FWriter;
    w.Add("From\\To");
    for (char c : states) w.Add(c);
    w.WriteRow(0);
    // Row and column i both stand for letter i of states, so for "DNA" FMatrix[0][1] is A to T. A
    // rate of 0.05123456 is written as 5.1235.
    for (int i = 0; i < n; ++i) {
      w.Add(states[static_cast<std::size_t>(i)]);
      for (int j = 0; j < n; ++j) {
        if (i == j) w.Add("-");
        else w.Add(RoundToDecimals(100 * FMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 4));
      }
      w.WriteRow(0, "A", "0.0000");
    }
    w.AlignCells(TRect{0, 0, n, n}, 1, 5, 0);
    w.AddBorders(TRect{0, 0, n, 0}, 0, 3, 0);
    w.AddBorders(TRect{0, 0, 0, n}, 0, 1, 0);
    if (FCaptionLines && !FCaptionLines->empty()) w.AddTextSheet(*FCaptionLines, "Caption");
  }
  FWriter->SetOutputEnabled(OutputEnabled);
}

void TPatternTestMatrixExport::DoExport(int ExportType, std::string& FileName) {
  BuildWorkbook(true);
  SaveExport(ExportType, FileName);
}

}  // namespace orva
