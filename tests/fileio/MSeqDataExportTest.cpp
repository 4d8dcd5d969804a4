/*
 * Exports small data sets built in memory and checks the result by reading it again: the own
 * format through TLexSeq, FASTA as exact text and the workbook as CSV lines. One test calls
 * ExportData directly. The others run TExportSeqDataThread, which is started, waited for and only
 * then asked for its success and messages. The fixture sets the shared display state before each
 * test and clears it afterwards.
 */
#include "fileio/MSeqDataExport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MSeqExportOptions.h"
#include "fileio/MLexSeq.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {


class SeqDataExportTest : public ::testing::Test {
 protected:
  // The setter gets a pointer to a member of the fixture, so TearDown has to reset it before State
  // is destroyed.
  void SetUp() override { SetSeqDisplayState(&State); }
  void TearDown() override { SetSeqDisplayState(nullptr); }
  TPlainSeqDisplayState State;
  testing::ScratchFolder Scratch;
};

// The own format written by the export reads back with the same taxa, residues, genes, domains,
// codon frames and site labels, interleaved or not.
TEST_F(SeqDataExportTest, OwnFormatReadsBack) {
  // The 25 sites hold a gap, a missing base and a name with a blank. Domain bounds count from 0
  // and include both ends: exon1 covers 0 to 11, which is four codons, and exon2 covers 15 to 21,
  // seven sites, so it ends inside a codon.
  const std::vector<testing::TTaxonSpec> taxa = {
      {"Homo sapiens", "ATGGCTAAACCCGGGTTTAGA-TTA"}, {"Pan", "ATGGCCAAACC?GGGTTTAAA-TTG"}, {"Mus", "ATGGCTAAGCCCGGATTCAGAATTA"}};
  auto d = testing::MakeRefreshedSeqData(taxa, true, {{"exon1", 0, 11, true, false, true, 0, "g"}, {"intron", 12, 14, false, false, true, 0, "g"}, {"exon2", 15, 21, true, false, true, 0, "g"}});  // sites 22-24 without a gene
  d->DomainMarks->SetSiteLabel(3, 'a');
  d->DomainMarks->SetSiteLabel(20, 'b');
  for (bool interleaved : {true, false}) {
    TSeqExportOptions o;
    o.CodonWise = true;
    o.Interleaved = interleaved;
    o.SitesPerLine = 7;  // six sites a line once rounded to codons
    o.Title = "round trip";
    const std::string file = Scratch.File("out.orv");
    std::vector<std::string> lines;
    ASSERT_TRUE(d->ExportData(o, file, lines, nullptr));
    TLexSeq r;
    r.UseBuiltInKeywords();
    r.SetFileName(file);
    // The error is caught here so that the failure can print the written file beside the message.
    try {
      r.ReadHeader();
      r.ReadData();
    } catch (const EOrvaError& e) {
      FAIL() << e.Message() << "\n" << testing::ScratchFolder::Read(file);
    }
    EXPECT_EQ(r.Title(), "round trip");
    ASSERT_EQ(r.NoOfOtus(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.GetOtuName(i), taxa[i].Name);
      EXPECT_EQ(r.GetSequence(i), taxa[i].Residues);
    }
    // Sites 22 to 24 belong to no gene and must not come back as a fourth domain.
    ASSERT_EQ(r.DomainCount(), 3) << testing::ScratchFolder::Read(file);
    for (int k = 0; k < 3; ++k) {
      const TDomainInfo* got = r.Domains().Items(k);
      const TDomainInfo* want = d->AllDomainInfo->Items(k);
      EXPECT_EQ(got->Name, want->Name);
      EXPECT_EQ(got->GeneName, "g");
      EXPECT_EQ(got->FromSite, want->FromSite);
      EXPECT_EQ(got->ToSite, want->ToSite);
      EXPECT_EQ(got->IsCoding, want->IsCoding);
      EXPECT_EQ(got->CodonStart, want->CodonStart);
    }
    // Labels are indexed in site order, not by site: index 0 is the one at site 3 and index 1 the
    // one at site 20.
    ASSERT_EQ(r.MarkCount(), 2);
    EXPECT_EQ(r.MarkSite(0), 3);
    EXPECT_EQ(r.MarkChar(1), 'b');
    EXPECT_EQ(r.MarkSite(1), 20);
  }
}

TEST_F(SeqDataExportTest, ThreadRunsTheExport) {
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}});
  std::vector<std::string> lines;
  auto fasta = std::make_unique<TSeqExportOptions>();
  fasta->SetExportFormat(efFasta);
  const std::string file = Scratch.File("t.fas");
  {
    TExportSeqDataThread t(*d, std::move(fasta), file, lines);
    EXPECT_EQ(t.Workbook(), nullptr);
    std::vector<int> seen;
    // Returning false lets the export go on; the next test returns true to stop it. The list is
    // read only after WaitFor, when the thread no longer adds to it.
    t.ProgressCallback = [&](int percent) {
      seen.push_back(percent);
      return false;
    };
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(t.IsSuccess());
    EXPECT_TRUE(t.Messages().empty());
    // Two taxa, and so two reports: 50 after the first and 100 after the second.
    EXPECT_EQ(seen, (std::vector<int>{50, 100}));
  }
  // The thread object is gone by now, so a callback left in the data would outlive the export it
  // reported to.
  EXPECT_FALSE(d->OnProgress);
  EXPECT_EQ(testing::ScratchFolder::Read(file), ">a\nACGT\n>b\nACGA\n");

  auto xlsx = std::make_unique<TSeqExportOptions>();
  xlsx->SetExportFormat(efXlsx);
  TExportSeqDataThread book(*d, std::move(xlsx), Scratch.File("t.xlsx"), lines);
  // The workbook exists as soon as the thread object is built for this format, before Start; for
  // FASTA it was null.
  ASSERT_NE(book.Workbook(), nullptr);
  EXPECT_EQ(book.Workbook()->Workbook().Worksheet(0).Name(), "Sequence Data");
  book.Start();
  book.WaitFor();
  EXPECT_TRUE(book.IsSuccess());
  EXPECT_FALSE(book.Options().SaveWorkbook);
  EXPECT_FALSE(std::filesystem::exists(Scratch.File("t.xlsx")));  // the completion handler saves it
  // Ownership passes to the test, which can then look at the cells without any file.
  std::unique_ptr<TExcelWrite> filled = book.TakeWorkbook();
  const TStringList csv = filled->GetCsvLines();
  EXPECT_NE(std::find(csv.begin(), csv.end(), "b,A,C,G,A"), csv.end());
}

// A stop is told apart from an error: success is false in both, but a stop leaves no message. The
// empty folder shows that no partly written file stays behind.
TEST_F(SeqDataExportTest, StopFromTheProgressCallbackEndsWithoutFile) {
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}, {"c", "ACGA"}});
  std::vector<std::string> lines;
  auto o = std::make_unique<TSeqExportOptions>();
  o->SetExportFormat(efPhylip);
  TExportSeqDataThread t(*d, std::move(o), Scratch.File("s.phy"), lines);
  t.ProgressCallback = [](int) { return true; };
  t.Start();
  t.WaitFor();
  EXPECT_FALSE(t.IsSuccess());
  EXPECT_TRUE(t.Messages().empty());
  EXPECT_TRUE(std::filesystem::is_empty(Scratch.Path()));

  // An error of the writer is kept as a message.
  auto bad = std::make_unique<TSeqExportOptions>();
  bad->SetExportFormat(efFasta);
  // Site 1 has a gap in a and site 2 a gap in b, so leaving out gap sites removes both and nothing
  // remains to write.
  bad->ExcludeGapSites = true;
  auto gaps = testing::MakeRefreshedSeqData({{"a", "-C"}, {"b", "A-"}});
  TExportSeqDataThread f(*gaps, std::move(bad), Scratch.File("g.fas"), lines);
  f.Start();
  f.WaitFor();
  EXPECT_FALSE(f.IsSuccess());
  ASSERT_EQ(f.Messages().size(), 1u);
  EXPECT_NE(f.Messages()[0].find("There are 0 selected sites"), std::string::npos);
}

}  // namespace
}  // namespace orva
