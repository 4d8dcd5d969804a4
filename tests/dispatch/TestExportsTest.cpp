// The spreadsheets of the tests and likelihood pages: the sheet layouts (titles, merges, bold and
// italic cells, numbers against texts), the model lines split into numbers and texts, the text
// type that saves nothing, the workbook kept for a second export, and the rules of the site-rate
// table's output choice.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MPromptUserForOutput.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MModelTestMatrixExport.h"
#include "dispatch/MPatternTestMatrixExport.h"
#include "dispatch/MResultPages.h"
#include "dispatch/MTajimaTestExport.h"
#include "engines/likelihood/MModelInfo.h"
#include "tests/core/FakeResultWindows.h"

namespace orva {
namespace {

// Index counts the workbook's sheets from zero: the exporters tested here put the results at 0,
// and the Tajima ones add a caption sheet at 1. The reference belongs to the exporter's workbook,
// so use it only while that exporter lives.
const TWorksheet& Sheet(const TMatrixExport& E, int Index = 0) { return E.Writer()->Workbook().Worksheet(Index); }

// A cell that was not written comes back as a shared default cell, so a check on it becomes a
// failed comparison and not a null dereference. The default is static because it is returned by
// reference.
const TCell& At(const TWorksheet& S, int Row, int Col) {
  static const TCell none;
  const TCell* c = S.FindCell(Row, Col);
  return c ? *c : none;
}

TEST(TajimaExports, NeutralitySheet) {
  // Both turns use the same D of -0.25 and differ only in the standard error, so the text n/c in
  // the D column can come from nothing but the tiny SE.
  for (const bool withD : {true, false}) {
    TTajimaNeutralityStats st;
    st.n = 5;
    st.S = 3;
    st.pS = 0.3;
    st.Theta = 0.14;
    st.pi = 0.12;
    // 1e-12 is not zero, yet D must then be shown as not computed: the exporter has to treat a
    // very small standard error as none instead of comparing with exactly 0.
    st.SE = withD ? 0.5 : 1e-12;
    st.D = -0.25;
    TTajimaNeutralityTestExport e;
    e.WriteResults(st, {"Caption line"});
    const TWorksheet& s = Sheet(e);
    const TWorkbook& wb = e.Writer()->Workbook();
    EXPECT_EQ(s.Name(), "Tajima Neutrality Test");
    EXPECT_EQ(At(s, 0, 0).Text, "Results From Tajima's Neutrality Test");
    ASSERT_EQ(s.Merges().size(), 1u);
    // The title is merged over columns 0 to 5, the width of the statistics below it, whose last
    // column holds D.
    EXPECT_EQ(s.Merges()[0], (TCellRange{0, 0, 0, 5}));
    EXPECT_TRUE(wb.StyleOf(At(s, 0, 0)).Bold);
    EXPECT_TRUE(wb.StyleOf(At(s, 1, 3)).Bold && wb.StyleOf(At(s, 1, 3)).Italic);
    // The headings are compared as UTF-8 bytes, so the check does not depend on the encoding
    // assumed for this source.
    EXPECT_EQ(At(s, 1, 3).Text, "\xCE\x98");
    EXPECT_EQ(At(s, 1, 4).Text, "\xCF\x80");
    EXPECT_EQ(At(s, 2, 0).Kind, ckNumber);
    EXPECT_EQ(At(s, 2, 1).Number, 3);
    if (withD) {
      EXPECT_EQ(At(s, 2, 5).Kind, ckNumber);
    } else {
      EXPECT_EQ(At(s, 2, 5).Kind, ckText);
      EXPECT_EQ(At(s, 2, 5).Text, "n/c");
    }
    EXPECT_EQ(wb.Worksheet(1).Name(), "Caption");
    EXPECT_EQ(e.GetDefaultFileName(), "tajima_neutrality_test");
  }
}

TEST(TajimaExports, RelativeRateRowsFollowTheComponent) {
  TTajimaClockCounts k;
  k.m_iii = 900;
  // The counts agree with each other: 5 transitions and 2 transversions make the 7 differences.
  k.m_ijj = 7;
  k.ts_ijj = 5;
  k.tv_ijj = 2;
  struct TCase {
    TDistType Component;
    std::vector<std::string> Rows;  // rows 5 on
  };
  const TCase cases[] = {
      {gdAll, {"Unique differences in Sequence A", "Unique differences in Sequence B", "Unique differences in Sequence C"}},
      {gdNucSeparateTsTv,
       {"Unique transitions in Sequence A", "Unique transitions in Sequence B", "Unique transitions in Sequence C",
        "Unique transversions in Sequence A", "Unique transversions in Sequence B", "Unique transversions in Sequence C"}},
      {gdNucTvOnly,
       {"Unique transversions in Sequence A", "Unique transversions in Sequence B", "Unique transversions in Sequence C"}},
  };
  for (const TCase& c : cases) {
    TTajimaClockTestExport e;
    e.WriteResults(k, c.Component, false, {"note"});
    const TWorksheet& s = Sheet(e);
    EXPECT_EQ(At(s, 0, 0).Text, "Results from the Tajima's Test for 3 Sequences");
    EXPECT_EQ(At(s, 2, 0).Text, "Identical sites in all three sequences");
    EXPECT_EQ(At(s, 2, 1).Kind, ckText) << "counts are written as text";
    EXPECT_EQ(At(s, 2, 1).Text, "900");
    // Four rows stand above the component's own, so three names give 7 rows and six give 10. The
    // exact count also catches rows of another component that were written by mistake.
    ASSERT_EQ(static_cast<int>(s.Rows().size()), 4 + static_cast<int>(c.Rows.size()));
    for (std::size_t r = 0; r < c.Rows.size(); ++r) EXPECT_EQ(At(s, 4 + static_cast<int>(r), 0).Text, c.Rows[r]);
    EXPECT_EQ(e.Writer()->Workbook().Worksheet(1).Name(), "Note");
  }
}

TEST(PatternExport, ProteinMatrixHasTwentyDashes) {
  TPatternTestMatrixExport e;
  std::array<double, 20> row{};
  for (int i = 0; i < 20; ++i) {
    // The small term tests the rounding: for j = 1 the rate is 0.0025001, which becomes 0.25001 as
    // a percentage and must be stored as 0.2500.
    for (int j = 0; j < 20; ++j) row[static_cast<std::size_t>(j)] = i == j ? -0.95 : 0.0025 + 1e-7 * j;
    e.SetRow(row, "Protein", i);
  }
  e.BuildWorkbook(true);
  const TWorksheet& s = Sheet(e);
  EXPECT_EQ(s.Name(), "Data Matrix");
  // One header row and one header column surround the 20 by 20 rates, so the data start at row 1
  // and column 1.
  EXPECT_EQ(s.Rows().size(), 21u);
  EXPECT_EQ(s.ColumnCount(), 21);
  EXPECT_EQ(At(s, 0, 0).Text, "From\\To");
  int dashes = 0;
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 20; ++c) dashes += At(s, r, c).Text == "-";
  EXPECT_EQ(dashes, 20);
  EXPECT_DOUBLE_EQ(At(s, 1, 2).Number, 0.2500);
  // The stored number is already rounded; the format is what keeps the trailing zeros, showing
  // 0.2500 and not 0.25.
  EXPECT_EQ(e.Writer()->Workbook().StyleOf(At(s, 1, 2)).NumberFormat, "0.0000");
  // A second export keeps the workbook of the first.
  const TExcelWrite* first = e.Writer();
  e.BuildWorkbook(true);
  EXPECT_EQ(e.Writer(), first);
}

TEST(ModelTestExport, LinesSplitIntoNumbersAndTexts) {
  testing::FakeResultWindows windows;
  TModelTestMatrixExport e;
  // The line is cut at its commas and the blanks are dropped. Fields that read as numbers, 10 and
  // 1234.5, become number cells; the others stay text.
  e.SetModelLines({"GTR+G, 10, 1234.5, yes"});
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orva_model_export_test";
  std::filesystem::create_directories(dir);
  std::string name = (dir / "models.xlsx").string();
  // 9 is the type that ExportTypeOfSave gives for an .xlsx name, as a later test in this file
  // checks.
  e.DoExport(9, name);
  const TWorksheet& s = Sheet(e);
  EXPECT_EQ(s.Name(), "Tab1");
  EXPECT_EQ(At(s, 0, 0).Kind, ckText);
  EXPECT_EQ(At(s, 0, 0).Text, "GTR+G");
  EXPECT_EQ(At(s, 0, 1).Kind, ckNumber);
  EXPECT_EQ(At(s, 0, 1).Number, 10);
  EXPECT_EQ(At(s, 0, 2).Number, 1234.5);
  EXPECT_EQ(At(s, 0, 3).Text, "yes");
  EXPECT_TRUE(std::filesystem::exists(dir / "models.xlsx"));
  // Again through the same exporter: the same workbook.
  const TExcelWrite* first = e.Writer();
  name = (dir / "again.xlsx").string();
  e.DoExport(9, name);
  EXPECT_EQ(e.Writer(), first);
  // Text shown: nothing saved, the lines in the editor.
  TModelTestMatrixExport text;
  text.SetModelLines({"a,1", "b,2"});
  std::string none = (dir / "never.txt").string();
  text.DoExport(2, none);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
  // A single page also shows that the two workbook exports before it opened no editor. The lines
  // arrive whole, not split at their commas.
  ASSERT_EQ(windows.EditorPages.size(), 1u);
  EXPECT_EQ(windows.EditorPages[0].first, "*Model Selection Data");
  EXPECT_EQ(windows.EditorPages[0].second, (std::vector<std::string>{"a,1", "b,2"}));
  std::filesystem::remove_all(dir);
}

TEST(SiteRatesTable, XlsChoicesAndTheirRemoval) {
  TAnalysisInfo info;
  info.NoOfSeqs = 10;
  // 32760 sites is the last size allowed and 32761 the first refused. The limit on sequences
  // counts separately: 251 are refused even with only 100 sites.
  info.NoOfSites = 32760;
  EXPECT_TRUE(SiteRatesXlsAllowed(info));
  info.NoOfSites = 32761;
  EXPECT_FALSE(SiteRatesXlsAllowed(info));
  info.NoOfSites = 100;
  info.NoOfSeqs = 251;
  EXPECT_FALSE(SiteRatesXlsAllowed(info));
  // Without a dialog that can leave types out, a removed answer counts as none.
  TPromptUserForOutputFunc previous = SetPromptUserForOutput([](std::string&, bool, int) { return 7; });
  std::string name;
  // The scripted prompt answers 7 whatever it is asked. With 6 and 7 removed that answer is
  // dropped and 1 comes back; with nothing removed the 7 passes through.
  EXPECT_EQ(PromptUserForOutputExcluding(name, true, 1, {6, 7}), 1);
  EXPECT_EQ(PromptUserForOutputExcluding(name, true, 1, {}), 7);
  // The prompt function is shared by the whole process, so the previous one goes back before other
  // tests run.
  SetPromptUserForOutput(previous);
  EXPECT_EQ(ExportTypeOfSave("Excel", "a.xls"), 7);
  EXPECT_EQ(ExportTypeOfSave("Excel", "a.xlsx"), 9);
  // The chosen kind wins over the extension: CSV gives 5 even for an .xlsx name. Under Excel the
  // extension decides between 7, 9 and 12.
  EXPECT_EQ(ExportTypeOfSave("CSV", "a.xlsx"), 5);
  EXPECT_EQ(ExportTypeOfSave("Excel", "a.ods"), 12);
}

TEST(ModelOrder, CompareByBIC) {
  TModelInfo a, b;
  a.BIC = 10;
  b.BIC = 12;
  // -1 means that the first model has the smaller BIC, so an ascending sort puts the best model
  // first.
  EXPECT_EQ(CompareModelsByBIC(a, b), -1);
  EXPECT_EQ(CompareModelsByBIC(b, a), 1);
  b.BIC = 10;
  EXPECT_EQ(CompareModelsByBIC(a, b), 0);
  // NaN is neither smaller nor larger than 10, so neither comparison holds and the result is 0, as
  // for a tie.
  b.BIC = std::nan("");
  EXPECT_EQ(CompareModelsByBIC(a, b), 0);
}

}  // namespace
}  // namespace orva
