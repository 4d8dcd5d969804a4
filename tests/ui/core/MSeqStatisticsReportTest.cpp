/*
 * Checks where a sequence statistics report ends up and which wait texts appear on the way.
 * ShowSeqStatisticsReport goes by the StatsFormat of the registered display state, so the test
 * changes that field between its blocks. The fakes record what would have been shown. State,
 * result windows and scratch folder are shared by the three blocks, so the count of editor pages
 * carries over from one to the next.
 */
#include "ui/core/MSeqStatisticsReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/ScratchFolder.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

using TLog = std::vector<std::string>;

// The wait window around the counting, then the editor page for a text report, the workbook
// alone for a spreadsheet, and the window hidden after a refused report.
TEST(SeqStatisticsReport, WaitWindowThenEditorOrWorkbook) {
  TPlainSeqDisplayState state;
  SetSeqDisplayState(&state);
  testing::FakeResultWindows windows;
  testing::ScratchFolder scratch;
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}});
  std::vector<std::string> lines;
  {
    testing::FakeWaitWindows waits;
    ShowSeqStatisticsReport(*d, skNucleotide, false, lines, scratch.File("n.xlsx"));
    EXPECT_EQ(waits.Log, (TLog{"text:Computing base frequencies...", "show", "text:Preparing to display results",
                               "text:Editor starting up...", "hide"}));
    ASSERT_EQ(windows.EditorPages.size(), 1u);
    EXPECT_EQ(windows.EditorPages[0].first, "Nucleotide Composition");
    EXPECT_EQ(windows.EditorPages[0].second, lines);
    // A file path was passed, but a report for the editor writes nothing to it.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
  }
  {
    state.StatsFormat = ofCsv;
    auto protein = testing::MakeRefreshedSeqData({{"a", "MKV"}, {"b", "MKL"}}, false);
    testing::FakeWaitWindows waits;
    ShowSeqStatisticsReport(*protein, skAminoAcid, false, lines, scratch.File("c.csv"));
    // The workbook writer shows its own wait windows in between.
    ASSERT_GE(waits.Log.size(), 4u);
    EXPECT_EQ(TLog(waits.Log.begin(), waits.Log.begin() + 2), (TLog{"text:Computing amino acid frequencies...", "show"}));
    EXPECT_EQ(TLog(waits.Log.end() - 2, waits.Log.end()), (TLog{"text:Preparing to display results", "hide"}));
    EXPECT_EQ(std::count(waits.Log.begin(), waits.Log.end(), "text:Editor starting up..."), 0);
    // Still the page from the first block; the workbook adds none.
    EXPECT_EQ(windows.EditorPages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(scratch.File("c.csv")));
  }
  {
    state.StatsFormat = ofText;
    auto one = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA", "", false}});
    testing::FakeWaitWindows waits;
    EXPECT_THROW(ShowSeqStatisticsReport(*one, skNucPairs, true, lines, scratch.File("p.txt")), EOrvaError);
    // The wait window is hidden even though the call leaves by an exception, and the text about
    // preparing results is not reached.
    EXPECT_EQ(waits.Log, (TLog{"text:Computing nucleotide pair frequencies...", "show", "hide"}));
    EXPECT_EQ(windows.EditorPages.size(), 1u);
  }
  // The registered state is a local, so it is taken out before it is destroyed.
  SetSeqDisplayState(nullptr);
}

}  // namespace
}  // namespace orva
