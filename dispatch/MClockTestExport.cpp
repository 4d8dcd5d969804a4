/*
 * Lays out the result of a likelihood test of the molecular clock as a small spreadsheet and saves
 * it. WriteClockTestTable puts down a title row, a header row and one row for each of the two
 * models, then adds the caption as a note when there is one. DoExport saves what FWriter holds at
 * that moment, so the table has to be written before it. The cells of a row are queued with Add
 * and put down together by WriteRow.
 */
#include "dispatch/MClockTestExport.h"

#include "analysis/options/MAnalysisInfo.h"
#include "core/MNumberFormat.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

int ClockModelParams(const TAnalysisInfo& Info, int Params) {
  // With no tree list, or an empty one, taxa is 0 and the result is Params + 2. With 10 taxa and a
  // count of 21 it is 21 - 10 + 2 = 13.
  const int taxa = Info.MyOriTreeList && Info.MyOriTreeList->Count() > 0 ? Info.MyOriTreeList->Items(0)->NoOfOTUs() : 0;
  return Params - taxa + 2;
}

TClockTestExport::TClockTestExport() {
  FWriter = std::make_unique<TExcelWrite>("Molecular Clock Test");
  FWriter->SetOutputEnabled(true);
  FWriter->AutoFitOnSave = false;
}

void TClockTestExport::BuildWorkbook(bool OutputEnabled) { FWriter->SetOutputEnabled(OutputEnabled); }

void TClockTestExport::DoExport(int ExportType, std::string& FileName) {
  FWriter->SetOutputEnabled(true);
  SaveExport(ExportType, FileName);
}

void TClockTestExport::WriteClockTestTable(const TAnalysisInfo& Info, const TModelInfoList& Models,
                                           const std::vector<std::string>& Caption) {
  TExcelWrite& w = *FWriter;
  const bool gamma = Info.MyDistPack && Info.MyDistPack->ComputeGammaParameter();
  const bool invar = Info.MyDistPack && Info.MyDistPack->ComputeInvarParameter();
  auto number = [](const std::string& text) { return StrToFloatWithDefault(text, 0.0); };
  // A rate parameter the run did not estimate shows as n/a; one that does not parse as a number is
  // kept as its text.
  auto orNa = [](bool has, const std::string& text) {
    double v = 0;
    if (!has) return TCellValue("n/a");
    return TryStrToFloat(text, v) ? TCellValue(v) : TCellValue(text);
  };
  w.Add("Results from a test of molecular clocks using the Maximum Likelihood method");
  w.WriteRow(0);
  w.MergeCells(TRect{0, 0, 4, 0}, 1, 5);
  w.BoldCells(TRect{0, 0, 4, 0});
  w.AddBorders(TRect{0, 0, 4, 0}, 0, 3, 0);
  w.AddBlank();
  for (const char* h : {"lnL", "Parameters", "(+G)", "(+I)"}) w.Add(h);
  w.WriteRow(0);
  w.BoldCells(TRect{1, 1, 4, 1});
  // Item 1 is read only when the list holds at least two models; otherwise the count shown is 0.
  const int withParams = Models.Count() > 1 ? ClockModelParams(Info, Models.GetItems(1)->NoOfParams) : 0;
  const int withoutParams = Models.Count() > 0 ? Models.GetItems(0)->NoOfParams : 0;
  auto row = [&](const char* label, const std::string& lnL, int params, const std::string& g, const std::string& i) {
    w.Add(label);
    w.AddFloat(number(lnL), 3);
    w.Add(params);
    w.Add(orNa(gamma, g));
    w.Add(orNa(invar, i));
    w.WriteRow(0);
  };
  row("With Clock", Info.LogLikelihoodWithClock, withParams, Info.GammaWithClock, Info.InvarWithClock);
  row("Without Clock", Info.LogLikelihoodWithoutClock, withoutParams, Info.GammaWithoutClock, Info.InvarWithoutClock);
  w.BoldCells(TRect{0, 2, 0, 3});
  if (!Caption.empty()) {
    SetCaptionLines(Caption);
    w.AddTextSheet(Caption, "Note");
  }
  w.AutoFitColumns();
  w.SetColumnWidths(TRect{0, 0, 4, 0}, 15, 0);
}

}  // namespace orva
