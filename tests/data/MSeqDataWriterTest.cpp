/*
 * Tests the export of sequence data to FASTA, NEXUS, PHYLIP, the own format and workbooks. Each
 * test builds data, sets export options and compares the written lines, mostly through the Export
 * helper. What appears in the output depends on the options and also on the global display state,
 * which controls name parts and the identical symbol. Errors and stops are tested for their effect
 * on the disk too: a refused export leaves no file, and a stopped one leaves the old file as it
 * was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MSeqDataWriter.h"
#include "data/MSeqExportOptions.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {


class SeqDataWriterTest : public ::testing::Test {
 protected:
  // The state has to be in place before a test builds its data, and it must be removed before the
  // fixture that owns it is destroyed.
  void SetUp() override { SetSeqDisplayState(&State); }
  void TearDown() override { SetSeqDisplayState(nullptr); }

  // The file written for Options, as lines.
  TStringList Export(TD_InputSeqData& d, const TSeqExportOptions& o) {
    const std::string file = Scratch.File("out.txt");
    // The old entry shows that the list is emptied when the output goes to a file. The same file
    // name serves every call within a test, so a second export replaces the first.
    std::vector<std::string> lines{"caller's line"};
    EXPECT_TRUE(d.ExportData(o, file, lines, nullptr));
    EXPECT_TRUE(lines.empty());
    return SplitLines(testing::ScratchFolder::Read(file));
  }
  static TSeqExportOptions Format(std::uint8_t f) {
    TSeqExportOptions o;
    o.SetExportFormat(f);
    return o;
  }

  TPlainSeqDisplayState State;
  testing::ScratchFolder Scratch;
};

TEST_F(SeqDataWriterTest, GapSitesOfUsedTaxaOnlyAreLeftOut) {
  auto d = testing::MakeRefreshedSeqData({{"a", "AC-GT"}, {"b", "A-CGT"}, {"c", "ACCG-", "", false}});
  TSeqExportOptions o = Format(efFasta);
  o.ExcludeGapSites = true;
  // Taxon c is not used, so its gap at site 5 doesn't count and its sequence isn't written. Sites
  // 2 and 3 each have a gap in a used taxon and go.
  EXPECT_EQ(Export(*d, o), (TStringList{">a", "AGT", ">b", "AGT"}));
}

TEST_F(SeqDataWriterTest, IdenticalSymbolEverywhereButFasta) {
  State.IdenSymbol = true;
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}, {"c", "aTGT"}});
  EXPECT_EQ(Export(*d, Format(efFasta)), (TStringList{">a", "ACGT", ">b", "ACGA", ">c", "aTGT"}));
  // The first taxon is written in full as the reference for the dots. The comparison ignores case:
  // the lower-case a of taxon c also becomes a dot.
  const TStringList nexus = Export(*d, Format(efNexusPaup3));
  EXPECT_NE(std::find(nexus.begin(), nexus.end(), "a ACGT"), nexus.end());
  EXPECT_NE(std::find(nexus.begin(), nexus.end(), "b ...A"), nexus.end());
  EXPECT_NE(std::find(nexus.begin(), nexus.end(), "c .T.."), nexus.end());
}

TEST_F(SeqDataWriterTest, CodonWiseLinesHoldWholeCodons) {
  const std::string seq(200, 'A');
  auto d = testing::MakeRefreshedSeqData({{"a", seq}, {"b", seq}}, true, {{"g", 0, 199, true}});
  TSeqExportOptions o = Format(efNexusPaup4);
  o.CodonWise = true;
  const TStringList lines = Export(*d, o);
  int rows = 0;
  for (const std::string& l : lines)
    if (l.rfind("a ", 0) == 0) {
      // Two characters are the name and its blank. A full line holds 78 sites, which is 26 whole
      // codons; 200 sites give 78 + 78 + 44, and the 44 end with the incomplete codon of the gene.
      EXPECT_EQ(l.size(), rows < 2 ? 2u + 78 : 2u + 200 - 156) << l;
      ++rows;
    }
  EXPECT_EQ(rows, 3);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[!Domain=g property=Coding CodonStart=1;]"), lines.end());
}

TEST_F(SeqDataWriterTest, NamesAsWritten) {
  auto d = testing::MakeRefreshedSeqData({{"a(b)", "AC"}, {"x y", "AC"}});
  TSeqDataWriter paup4(*d, Format(efNexusPaup4));
  EXPECT_EQ(paup4.GetExportTaxonName(0), "a_b_");
  EXPECT_EQ(paup4.GetExportTaxonName(1), "x_y");
  // Each of the 19 special characters becomes one underscore, so the length of the name is kept.
  EXPECT_EQ(TSeqDataWriter::ReplaceNexusSpecialChars("(){}[]/\\,;:=*<>^\"'`ok"), std::string(19, '_') + "ok");
  TSeqDataWriter fasta(*d, Format(efFasta));
  EXPECT_EQ(fasta.GetExportTaxonName(0), "a(b)");
  d->OtuInfos->Otu(1)->GroupName = "g1";
  d->OtuInfos->Otu(1)->PopulationName = "p";
  // The writer was created before these flags changed, so it must consult the display state at
  // each call and not keep a copy.
  State.GroupNames = State.SpeciesNames = State.PopulationNames = true;
  // Parts that are empty are left out with their separator: the species is switched on but not
  // set. With no part at all, as for taxon 0, the braces go too.
  EXPECT_EQ(fasta.GetExportTaxonName(1), "x_y_{g1|p}");
  EXPECT_EQ(fasta.GetExportTaxonName(0), "a(b)");
  State.TaxaNames = false;
  EXPECT_EQ(fasta.GetExportTaxonName(0), "TX0");
}

// PHYLIP names are cut to 10 characters, so both "Homo sapiens" taxa end up as "Homo_sapie". By
// default that is an error naming the taxa involved.
TEST_F(SeqDataWriterTest, NamesThatCollideAfterCuttingAreRefusedOrMadeUnique) {
  auto d = testing::MakeRefreshedSeqData({{"Homo sapiens A", "ACGT"}, {"Homo sapiens B", "ACGT"}, {"Homo_sap_2", "ACGT"}});
  TSeqExportOptions o = Format(efPhylip);
  std::vector<std::string> lines;
  const std::string file = Scratch.File("p.phy");
  try {
    d->ExportData(o, file, lines, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("\"Homo sapiens A\", \"Homo sapiens B\" as \"Homo_sapie\""), std::string::npos)
        << e.Message();
    EXPECT_NE(e.Message().find("10 characters"), std::string::npos);
  }
  // Names are checked before anything reaches the target, so a refusal leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(file));

  // The first taxon keeps its cut name and later ones get a numbered suffix that must not meet any
  // existing name. The stem is shortened to make room: "Homo_sap" plus "_3" is again 10
  // characters.
  o.MakeNamesUnique = true;
  const TStringList out = Export(*d, o);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], "3 4");
  EXPECT_EQ(out[1], "Homo_sapieACGT");
  EXPECT_EQ(out[2], "Homo_sap_3ACGT");  // _2 is the third taxon's own name
  EXPECT_EQ(out[3], "Homo_sap_2ACGT");
  // NEXUS and the own format compare names without case.
  auto e = testing::MakeRefreshedSeqData({{"abc", "AC"}, {"ABC", "AC"}});
  EXPECT_THROW(e->ExportData(Format(efOwnFormat), file, lines, nullptr), EOrvaError);
  // FASTA names are compared with case, so abc and ABC are distinct here and export without an
  // error.
  EXPECT_EQ(Export(*e, Format(efFasta)), (TStringList{">abc", "AC", ">ABC", "AC"}));
}

// Every site has a gap in one of the taxa, so leaving out gap sites leaves none. This is an error,
// not an empty file.
TEST_F(SeqDataWriterTest, NoExportedSiteIsAnError) {
  auto d = testing::MakeRefreshedSeqData({{"a", "A-"}, {"b", "-C"}});
  TSeqExportOptions o = Format(efFasta);
  o.ExcludeGapSites = true;
  std::vector<std::string> lines;
  try {
    d->ExportData(o, Scratch.File("x.fas"), lines, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message().rfind("Error: There are 0 selected sites in the currently chosen data subset.\n", 0), 0u);
  }
}

TEST_F(SeqDataWriterTest, StoppedExportKeepsTheOldFile) {
  auto d = testing::MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGA"}, {"c", "ACGA"}});
  const std::string file = Scratch.Write("old.fas", "old contents");
  std::vector<int> percents;
  d->OnProgress = [&](int percent, const std::string& status) {
    EXPECT_EQ(status, "Exporting...");
    percents.push_back(percent);
    // Returning true asks for a stop, here at the second report.
    return percents.size() == 2;
  };
  std::vector<std::string> lines;
  EXPECT_FALSE(d->ExportData(Format(efFasta), file, lines, nullptr));
  // Progress is reported once per taxon, in whole percent rounded down: 1 of 3 is 33, 2 of 3 is
  // 66. The third report never comes.
  EXPECT_EQ(percents, (std::vector<int>{33, 66}));
  EXPECT_EQ(testing::ScratchFolder::Read(file), "old contents");
  // A single entry in the folder shows that the stopped export left no temporary file next to the
  // old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scratch.Path()), {}), 1);
}

TEST_F(SeqDataWriterTest, OwnFormatHeaderDomainsAndLabels) {
  auto d = testing::MakeRefreshedSeqData({{"a b", "ACGTAC"}, {"c", "ACGTTC"}}, true, {{"d1", 0, 2}, {"d2", 3, 5, false, false, true, 0, "G"}});
  // Site labels count from 0 over the whole data but are written per domain: site 4 is the second
  // site of d2, so its line reads _*_. Names are padded to a common width to keep the columns
  // aligned.
  d->DomainMarks->SetSiteLabel(1, '+');
  d->DomainMarks->SetSiteLabel(4, '*');
  TSeqExportOptions o = Format(efOwnFormat);
  o.Title = "T";
  o.Description = "D";
  const TStringList expected = {"#ORVA", "!Title T;", "!Description D;", "!Format", "   DataType=Nucleotide",
                                "   NSeqs=2 NSites=6", "   Identical=. Missing=? Indel=-;", "",
                                "!Domain=d1;", "#a_b ACG", "#c   ACG", "!Label _+_;", "",
                                "!Domain=d2 Gene=G;", "#a_b TAC", "#c   TTC", "!Label _*_;", ""};
  TStringList got = Export(*d, o);
  EXPECT_EQ(got, expected);
}

TEST_F(SeqDataWriterTest, PhylipBlocksAndTenResidueGroups) {
  auto d = testing::MakeRefreshedSeqData({{"alpha", std::string(12, 'A')}, {"beta", std::string(12, 'C')}});
  TSeqExportOptions o = Format(efPhylip);
  // Eleven sites per line show two rules at once: a blank after every ten residues, and a second
  // block whose lines have ten blanks in place of the name.
  o.SitesPerLine = 11;
  EXPECT_EQ(Export(*d, o), (TStringList{"2 12", "alpha     AAAAAAAAAA A", "beta      CCCCCCCCCC C", "",
                                        "          A", "          C", ""}));
  // Without interleaving, each taxon is written on one line and the limit of 11 sites has no
  // effect.
  o.Interleaved = false;
  EXPECT_EQ(Export(*d, o), (TStringList{"2 12", "alpha     AAAAAAAAAA AA", "beta      CCCCCCCCCC CC"}));
}

TEST_F(SeqDataWriterTest, WorkbookLeftToTheCaller) {
  State.ResidueColours = true;
  auto d = testing::MakeRefreshedSeqData({{"a", "AC"}, {"b", "AG"}});
  TSeqExportOptions o = Format(efXlsx);
  // The export then fills the caller's workbook and writes no file, although a file name is
  // passed; saving is left to the caller.
  o.SaveWorkbook = false;
  TExcelWrite book("Sequence Data");
  std::vector<std::string> lines;
  const std::string file = Scratch.File("w.xlsx");
  EXPECT_TRUE(d->ExportData(o, file, lines, &book));
  EXPECT_FALSE(std::filesystem::exists(file));
  const TStringList csv = book.GetCsvLines();
  EXPECT_NE(std::find(csv.begin(), csv.end(), "a,A,C"), csv.end());
  EXPECT_NE(std::find(csv.begin(), csv.end(), "b,A,G"), csv.end());
  EXPECT_NE(std::find(csv.begin(), csv.end(), "Number Sites,2"), csv.end());
  ASSERT_EQ(book.Workbook().WorksheetCount(), 2);
  // The sheet named by the constructor holds the sequences and comes first; the export adds the
  // Info sheet behind it.
  EXPECT_EQ(book.Workbook().Worksheet(0).Name(), "Sequence Data");
  EXPECT_EQ(book.Workbook().Worksheet(1).Name(), "Info");
}

TEST_F(SeqDataWriterTest, NexusForTheCodonUpload) {
  auto d = testing::MakeRefreshedSeqData({{"it's", "ACGTT"}, {"b", "ACGTA"}});
  std::vector<std::string> lines;
  // Names come from the data, the sequences from the argument, in the same taxon order. The last
  // argument is the number of sites written, so ACGTT is cut to ACGT, and a quote inside a quoted
  // name is doubled.
  d->WriteNexusDnaData(lines, {"ACGTT", "ACGTA"}, 4);
  const TStringList expected = {"#NEXUS", "", "BEGIN TAXA;", "        DIMENSIONS NTAX=2;", "        TAXLABELS",
                                "                'it''s' 'b' ", ";", "END;", "", "BEGIN CHARACTERS;",
                                "        DIMENSIONS NCHAR=4;", "        FORMAT", "                DATATYPE=DNA",
                                "                GAP=-", "                MISSING=?", "        ;", "", "MATRIX",
                                "      'it''s' ACGT", "      'b' ACGT", ";", "END;"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace orva
