#include "data/MSeqStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

using TLines = std::vector<std::string>;

class SeqStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSeqDisplayState(&State); }
  void TearDown() override { SetSeqDisplayState(nullptr); }

  static TLines Report(const TD_InputSeqData& d, TSeqStatKind kind, bool directional = false,
                       TExcelWrite* book = nullptr) {
    TLines lines;
    BuildSeqStatisticsReport(d, kind, directional, lines, book);
    return lines;
  }
  // The first line that begins with Prefix.
  static std::string LineStarting(const TLines& lines, const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return l;
    return "<no line " + prefix + ">";
  }
  static bool Has(const TLines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  TPlainSeqDisplayState State;
};

// Twenty percentages in the order ACDEFGHIKLMNPQRSTVWY and the total, as a report row.
std::string AminoRow(const std::string& name, const std::map<char, double>& pct, const std::string& total) {
  std::string row = name + std::string(7 - name.size(), ' ');
  for (char a : std::string("ACDEFGHIKLMNPQRSTVWY")) row += FormatFixed(pct.contains(a) ? pct.at(a) : 0.0, 2, 5) + " ";
  return row + total;
}

TEST_F(SeqStatisticsTest, AminoAcidComposition) {
  auto d = testing::MakeRefreshedSeqData({{"a", "MKM-"}, {"gaps", "----"}, {"c", "AKMX"}}, false);
  const TLines lines = Report(*d, skAminoAcid);
  EXPECT_EQ(lines[2], "Amino acid Frequencies");
  EXPECT_EQ(lines[3], "Sites Used: All selected");
  EXPECT_EQ(lines[4], "All frequencies are given in percent.");
  EXPECT_TRUE(Has(lines, "Independent Sites"));
  EXPECT_TRUE(Has(lines, AminoRow("a", {{'K', 100.0 / 3}, {'M', 200.0 / 3}}, "3")));
  EXPECT_TRUE(Has(lines, AminoRow("gaps", {}, "0")));  // all gaps: 0 percent, total 0
  EXPECT_TRUE(Has(lines, AminoRow("c", {{'A', 100.0 / 3}, {'K', 100.0 / 3}, {'M', 100.0 / 3}}, "3")));
  EXPECT_TRUE(Has(lines, AminoRow("Avg", {{'A', 100.0 / 9}, {'K', 200.0 / 9}, {'M', 100.0 / 3}}, "2")));
  EXPECT_FALSE(Has(lines, "All"));  // one section only

  // Statistics on highlighted (here: variable) sites only.
  State.Highlighting = State.StatsHighlightedOnly = true;
  State.MarkAttr = saUsedVar;
  State.HighlightName = "Variable sites";
  const TLines variable = Report(*d, skAminoAcid);
  EXPECT_EQ(variable[3], "Sites Used: Variable sites");
  EXPECT_TRUE(Has(variable, AminoRow("c", {{'A', 100.0}}, "1")));  // only site 0 varies
}

TEST_F(SeqStatisticsTest, NucleotideCompositionOfCodingData) {
  auto d = testing::MakeRefreshedSeqData({{"t1", "ATGCCATT"}, {"t2", "ATGCC-GA"}}, true, {{"g", 0, 5, true}});
  const TLines lines = Report(*d, skNucleotide);
  EXPECT_EQ(lines[2], "Nucleotide Frequencies");
  EXPECT_TRUE(Has(lines, "Domain: g"));
  EXPECT_TRUE(Has(lines, "        T(U)   C     A     G    Total  T-1   C-1   A-1   G-1  Pos #1  T-2   C-2   A-2   G-2  "
                         "Pos #2  T-3   C-3   A-3   G-3  Pos #3"));
  // t1: all T1 C2 A2 G1; 1st A C; 2nd T C; 3rd G A.
  EXPECT_EQ(LineStarting(lines, "t1 "),
            "t1      16.7  33.3  33.3  16.7      6   0.0  50.0  50.0   0.0      2  50.0  50.0   0.0   0.0      2   0.0"
            "   0.0  50.0  50.0      2");
  // The sites without a gene: one block, and the combined section.
  EXPECT_TRUE(Has(lines, "Independent Sites"));
  EXPECT_TRUE(Has(lines, "        T(U)   C     A     G    Total"));
  EXPECT_TRUE(Has(lines, "All"));
  // t2 has a gap at a third position: that class counts one site.
  EXPECT_EQ(LineStarting(lines, "Avg."), "Avg.    18.3  36.7  26.7  18.3    5.5   0.0  50.0  50.0   0.0      2  50.0  "
                                         "50.0   0.0   0.0      2   0.0   0.0  25.0  75.0    1.5");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "Avg.    25.9  26.8  26.8  20.5    7.5");  // all sections, mean over taxa
}

TEST_F(SeqStatisticsTest, PairFrequencies) {
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}, {"c", "GCGT"}});
  // Pairs (taxon, earlier taxon): AA CC GG AT, GA CC GG TT, GA CC GG TA; 3 pairs of taxa.
  const TLines undirected = Report(*d, skNucPairs);
  EXPECT_EQ(undirected[2], "Nucleotide Pair Frequencies");
  EXPECT_TRUE(Has(undirected, "No. of sequences used: 3"));
  EXPECT_TRUE(Has(undirected, "si = Transitionsal Pairs"));
  EXPECT_EQ(LineStarting(undirected, "Domain"),
            "Domain        ii    si    sv    R     TT    CC    AA    GG    TC    TA    TG    CA    CG    AG Total  Domain Info");
  EXPECT_EQ(LineStarting(undirected, ". Avg"), ". Avg          3     1     1   1.0     0     1     0     1     0     1     0     0"
                                               "     0     1     4  Sites with no domain definition");
  const TLines directed = Report(*d, skNucPairs, true);
  const std::string row = LineStarting(directed, ". Avg");
  std::istringstream words(row.substr(10));
  std::vector<std::string> values{std::istream_iterator<std::string>(words), {}};
  ASSERT_GE(values.size(), 4u + 16 + 1);
  EXPECT_EQ(values[4 + 16], "4");  // 16 pair columns before the total
  EXPECT_EQ(values[4 + 4 * 2 + 0], "0");  // AT: 1/3 rounds to 0

  auto one = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA", "", false}});
  try {
    Report(*one, skNucPairs);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "You need to select at least two sequences.");
  }
}

TEST_F(SeqStatisticsTest, CodonUsageAndRscu) {
  auto d = testing::MakeRefreshedSeqData({{"a", "ATGAAAAAG"}, {"b", "ATG-AAAAA"}}, true, {{"g", 0, 8, true}});
  const TSeqStatCounts counts = CountSeqStatistics(*d, skCodonUsage);
  ASSERT_EQ(counts.Sections.size(), 1u);
  const auto& b = counts.Sections[0].Taxa[1].Freqs;
  EXPECT_EQ(b[35], 1);  // ATG
  EXPECT_EQ(b[42], 1);  // AAA; the codon with a gap is not counted for b
  EXPECT_EQ(std::count(b.begin(), b.end(), 0.0), 62);
  const TLines lines = Report(*d, skCodonUsage);
  EXPECT_TRUE(Has(lines, "Code Table: Standard"));
  EXPECT_TRUE(Has(lines, "All frequencies are averages over all taxa."));
  EXPECT_TRUE(Has(lines, "Domain: g"));
  // First-base A block, third base G line: AUG, ACG, AAG, AGG.
  EXPECT_TRUE(Has(lines, "AUG(M)      1.0(1.00) | ACG(T)      0.0(0.00) | AAG(K)      0.5(0.67) | AGG(R)      0.0(0.00)"));
  EXPECT_EQ(LineStarting(lines, "AUA(I)"), "AUA(I)      0.0(0.00) | ACA(T)      0.0(0.00) | AAA(K)      1.0(1.33) | "
                                           "AGA(R)      0.0(0.00)");
  EXPECT_TRUE(Has(lines, "Average# codons=   2.5"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 1 + 4 + 1);  // after the header, each block, the section

  std::vector<double> freq(64, 0.0);
  EXPECT_DOUBLE_EQ(ComputeRscu(freq, GetStandardCodeTable())[35], 0.0);  // AUG absent
  freq[35] = 3;
  freq[0] = 1;  // UUU against UUC
  freq[10] = 4;  // UAA; the stop codons (UAA UAG UGA) form one set
  const std::vector<double> rscu = ComputeRscu(freq, GetStandardCodeTable());
  EXPECT_DOUBLE_EQ(rscu[35], 1.0);
  EXPECT_DOUBLE_EQ(rscu[0], 2.0);
  EXPECT_DOUBLE_EQ(rscu[10], 3.0);
  EXPECT_DOUBLE_EQ(rscu[14], 0.0);
}

// The data model only computes and saves: the wait window and the editor page are the window
// layer's (tests/ui/core/MSeqStatisticsReportTest.cpp).
TEST_F(SeqStatisticsTest, ReportIsSavedAsWorkbookButNotShown) {
  testing::FakeResultWindows windows;
  testing::FakeWaitWindows waits;
  testing::ScratchFolder scratch;
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}});
  TLines lines;
  d->ComputeNucleotideComposition(lines, scratch.File("n.xlsx"));
  EXPECT_TRUE(Has(lines, "Nucleotide Frequencies"));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));

  State.StatsFormat = ofCsv;
  TExcelWrite book("Nucleotide Composition");
  book.SetOutputEnabled(true);
  BuildSeqStatisticsReport(*d, skNucleotide, false, lines, &book);
  const std::vector<std::string> csv = book.GetCsvLines();
  EXPECT_NE(std::find(csv.begin(), csv.end(), "a,25.0,25.0,25.0,25.0,4"), csv.end());
  EXPECT_NE(std::find(csv.begin(), csv.end(), "Avg.,12.5,25.0,37.5,25.0,4"), csv.end());
  EXPECT_EQ(book.Workbook().Worksheet(1).Name(), "Info");
  d->ComputeNucleotideComposition(lines, scratch.File("n.csv"));
  EXPECT_TRUE(std::filesystem::exists(scratch.File("n.csv")));
  EXPECT_TRUE(windows.EditorPages.empty());
  // The site refresh and the workbook writer show their own wait windows; the report shows none.
  for (const char* text : {"text:Computing base frequencies...", "text:Preparing to display results",
                                  "text:Editor starting up..."})
    EXPECT_EQ(std::count(waits.Log.begin(), waits.Log.end(), text), 0) << text;
}

}  // namespace
}  // namespace orva
