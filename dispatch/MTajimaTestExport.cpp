/*
 * Lays out the results of the two Tajima tests as worksheets. Each constructor makes a workbook,
 * WriteResults fills it row by row and adds the caption as a second sheet, and DoExport saves it.
 * WriteResults therefore has to run before DoExport, and once per object, because it writes from
 * the top row down and formats fixed cells.
 */
#include "dispatch/MTajimaTestExport.h"

#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

namespace {

constexpr const char* kTheta = "\xCE\x98";  // Greek capital theta
constexpr const char* kPi = "\xCF\x80";     // Greek small pi

// Indexes start at 0 and both ends are included: Cells(0, 1, 5, 1) is the second row across the
// six columns.
TRect Cells(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }

std::unique_ptr<TExcelWrite> NewTestWorkbook(const std::string& Sheet) {
  auto w = std::make_unique<TExcelWrite>(Sheet);
  w->SetOutputEnabled(true);
  // The tables fit their columns themselves.
  w->AutoFitOnSave = false;
  return w;
}

}  // namespace

// ---- neutrality ----

TTajimaNeutralityTestExport::TTajimaNeutralityTestExport() { FWriter = NewTestWorkbook("Tajima Neutrality Test"); }

void TTajimaNeutralityTestExport::BuildWorkbook(bool OutputEnabled) { FWriter->SetOutputEnabled(OutputEnabled); }

// Output may have been switched off through BuildWorkbook, so it is switched on again before
// saving.
void TTajimaNeutralityTestExport::DoExport(int ExportType, std::string& FileName) {
  FWriter->SetOutputEnabled(true);
  SaveExport(ExportType, FileName);
}

void TTajimaNeutralityTestExport::WriteResults(const TTajimaNeutralityStats& St, const std::vector<std::string>& Caption) {
  TExcelWrite& w = *FWriter;
  w.Add("Results From Tajima's Neutrality Test");
  w.WriteRow(0);
  w.MergeCells(Cells(0, 0, 5, 0), 1, 5);
  w.BoldCells(Cells(0, 0, 5, 0));
  w.AddBorders(Cells(0, 0, 5, 0), 0, 3, 0);
  // The six headings fix the column order, and the values added below must follow it. The title is
  // merged over the same columns 0 to 5, so a new column means changing these ranges too.
  for (const char* h : {"m", "S", "Ps", kTheta, kPi, "D"}) w.Add(h);
  w.WriteRow(0);
  w.BoldItalicCells(Cells(0, 1, 5, 1));
  w.AlignCells(Cells(0, 1, 5, 1), 1, 5, 0);
  w.Add(St.n);
  w.Add(St.S);
  w.Add(St.pS);
  w.Add(St.Theta);
  w.Add(St.pi);
  // Without a usable standard error D holds just a placeholder 0, which would read as a real
  // result; the cell gets a text instead.
  if (St.HasD()) w.Add(St.D);
  else w.Add("n/c");
  w.WriteRow(0);
  if (!Caption.empty()) {
    SetCaptionLines(Caption);
    w.AddTextSheet(Caption, "Caption");
  }
  w.AutoFitColumns();
}

// ---- relative rate ----

std::vector<std::pair<std::string, std::int64_t>> TajimaClockUniqueRows(const TTajimaClockCounts& c, TDistType Component,
                                                                         bool Amino) {
  // The letters in a field name stand for A, B and C in turn, equal letters for equal states. In
  // ijj, B and C agree and A differs, so the change is unique to A.
  const std::vector<std::pair<std::string, std::int64_t>> ts = {{"Unique transitions in Sequence A", c.ts_ijj},
                                                                {"Unique transitions in Sequence B", c.ts_iji},
                                                                {"Unique transitions in Sequence C", c.ts_iij}};
  const std::vector<std::pair<std::string, std::int64_t>> tv = {{"Unique transversions in Sequence A", c.tv_ijj},
                                                                {"Unique transversions in Sequence B", c.tv_iji},
                                                                {"Unique transversions in Sequence C", c.tv_iij}};
  // Amino-acid data skip the component choice and get the whole differences, as does a component
  // not listed here. The separate case returns six rows, transitions first.
  if (!Amino) {
    if (Component == gdNucTsOnly) return ts;
    if (Component == gdNucTvOnly) return tv;
    if (Component == gdNucSeparateTsTv) {
      auto both = ts;
      both.insert(both.end(), tv.begin(), tv.end());
      return both;
    }
  }
  return {{"Unique differences in Sequence A", c.m_ijj},
          {"Unique differences in Sequence B", c.m_iji},
          {"Unique differences in Sequence C", c.m_iij}};
}

TTajimaClockTestExport::TTajimaClockTestExport() { FWriter = NewTestWorkbook("Tajima Relative Rate Test"); }

void TTajimaClockTestExport::BuildWorkbook(bool OutputEnabled) { FWriter->SetOutputEnabled(OutputEnabled); }

void TTajimaClockTestExport::DoExport(int ExportType, std::string& FileName) {
  FWriter->SetOutputEnabled(true);
  SaveExport(ExportType, FileName);
}

void TTajimaClockTestExport::WriteResults(const TTajimaClockCounts& c, TDistType Component, bool Amino,
                                          const std::vector<std::string>& Caption) {
  TExcelWrite& w = *FWriter;
  // Counts go in as text, as the table has always shown them.
  auto row = [&w](const std::string& label, std::int64_t count) {
    w.Add(label);
    w.Add(std::to_string(count));
    w.WriteRow(0);
  };
  w.Add("Results from the Tajima's Test for 3 Sequences");
  w.WriteRow(0);
  w.Add("Configuration");
  w.Add("Count");
  w.WriteRow(0);
  row("Identical sites in all three sequences", c.m_iii);
  row("Divergent sites in all three sequences", c.m_ijk);
  for (const auto& [label, count] : TajimaClockUniqueRows(c, Component, Amino)) row(label, count);
  // Rows 0 and 1 are the title and the column headings, whatever number of count rows follows.
  w.BoldCells(Cells(0, 0, 1, 1));
  w.AlignCells(Cells(0, 0, 1, 1), 1, 5, 0);
  w.AddBorders(Cells(0, 0, 1, 0), 0, 3, 0);
  w.MergeCells(Cells(0, 0, 1, 0), 1, 5);
  if (!Caption.empty()) {
    SetCaptionLines(Caption);
    w.AddTextSheet(Caption, "Note");
  }
  w.AutoFitColumns();
}

}  // namespace orva
