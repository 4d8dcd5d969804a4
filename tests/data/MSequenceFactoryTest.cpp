// FASTA and GenBank records of fetched or pasted text.
#include <gtest/gtest.h>

#include "data/MSequenceFactory.h"

namespace orva {
namespace {

TEST(SequenceFactory, FastaHeaders) {
  struct TCase {
    const char* Header;
    const char* Name;
    const char* DbName;
    const char* DbId;
  };
  // The first two fields give the database and the id, and the last one the name. A closing bar
  // leaves no name behind it, so ">gb|AB1|" uses AB1 again; ">sp|" has no id either and keeps all
  // the text after the > sign. A missing database or id reads "undefined".
  const TCase cases[] = {
      {">gi|12345|gb|AB000001.1|Adh gene", "Adh gene", "gi", "12345"},
      {">sp|P12345|ADH_HUMAN", "ADH_HUMAN", "sp", "P12345"},
      {">my_sequence", "my_sequence", "undefined", "undefined"},
      {">gb|AB1|", "AB1", "gb", "AB1"},
      {">sp|", "sp|", "sp", "undefined"},
  };
  TSequenceFactory f;
  for (const TCase& c : cases) {
    const auto s = f.CreateFromFasta(c.Header, "  ACGT \n");
    EXPECT_EQ(s->SeqName, c.Name) << c.Header;
    EXPECT_EQ(s->DbName, c.DbName) << c.Header;
    EXPECT_EQ(s->DbId, c.DbId) << c.Header;
    EXPECT_EQ(s->SeqData(), "ACGT");
  }
}

TEST(SequenceFactory, RecognisesFastaAndGenBank) {
  TSequenceFactory f;
  // The list is a named variable because the check edits it: one of the five lines is gone
  // afterwards.
  TStringList withLink = {">a", "ACGT-*", "", "  External link  ", "mkv"};
  EXPECT_TRUE(f.IsFastaText(withLink));
  EXPECT_EQ(withLink.size(), 4u);
  // One digit, or the letter J, among the residues is enough to reject the text.
  TStringList digit = {">a", "ACG1"};
  TStringList j = {">a", "ACGJ"};
  EXPECT_FALSE(f.IsFastaText(digit));
  EXPECT_FALSE(f.IsFastaText(j));
  // The three marks must come in this order: LOCUS, ORIGIN, then the closing slashes.
  EXPECT_TRUE(f.IsGenBankText({"LOCUS x", "ORIGIN", "//"}));
  EXPECT_FALSE(f.IsGenBankText({"LOCUS x", "//", "ORIGIN"}));
  EXPECT_FALSE(f.IsGenBankText({"ORIGIN", "//"}));
}

TEST(SequenceFactory, GenBankRecord) {
  const TStringList lines = {
      "LOCUS       AB000001  20 bp  DNA",
      "DEFINITION  Escherichia coli thr operon",
      "leader peptide.",
      "ACCESSION   AB000001",
      "VERSION     AB000001.1  GI:556503",
      "FEATURES             Location/Qualifiers",
      "source          1..20",
      "/organism=\"Escherichia coli\"",
      "/strain=\"K12\"",
      "/isolate=\"X\"",
      "/host=\"none",
      "gene            1..20",
      "/locus_tag=\"b0001\"",
      "/product=\"thr leader\"",
      "/allele=\"a1\"",
      "ORIGIN",
      "1 gatcctccat atacaacggt",
      "//",
  };
  // The wrapped definition is joined with one space, and the GI number is taken from the VERSION
  // line.
  const auto s = TSequenceFactory().CreateFromGenBank(lines);
  EXPECT_EQ(s->SeqName, "Escherichia coli thr operon leader peptide.");
  EXPECT_EQ(s->Accession, "AB000001");
  EXPECT_EQ(s->GI, "556503");
  EXPECT_EQ(s->Organism, "Escherichia coli");
  // The record has both a strain (K12) and a later isolate (X); the isolate wins.
  EXPECT_EQ(s->Strain, "X");
  EXPECT_EQ(s->Host, "none");
  // There is no /gene qualifier here, so the locus tag supplies the gene name.
  EXPECT_EQ(s->Gene, "b0001");
  EXPECT_EQ(s->Allele, "a1");
  // The position number and the blanks between the blocks of ten are dropped, and the letters are
  // put in upper case.
  EXPECT_EQ(s->SeqData(), "GATCCTCCATATACAACGGT");
}

// Quotes inside a value are written twice, and long values wrap onto further lines.
TEST(SequenceFactory, QuotedAndWrappedQualifierValues) {
  // A doubled quote inside a value is read as one quote. The serotype never closes its quote, so
  // its value has to end where the next feature, gene, begins.
  const TStringList lines = {
      "LOCUS       X1  8 bp DNA", "DEFINITION  Mus musculus.", "ACCESSION   X1", "FEATURES             Location/Qualifiers",
      "source          1..8", "/organism=\"Mus musculus\"", "/strain=\"Lab \"\"A\"\" line\"",
      "/host=\"a long host name that", "wraps onto the next line\"", "/serotype=\"open", "gene            1..8",
      "/gene=\"cytb\"", "ORIGIN", "1 acgtacgt", "//"};
  const auto s = TSequenceFactory().CreateFromGenBank(lines);
  EXPECT_EQ(s->Strain, "Lab \"A\" line");
  EXPECT_EQ(s->Host, "a long host name that wraps onto the next line");
  EXPECT_EQ(s->Serotype, "open");
  EXPECT_EQ(s->Gene, "cytb");
}

TEST(SequenceFactory, DataTypeGuessLooksAtTheFirst500Characters) {
  // Gives 500 characters, of which the stated number are nucleotides, and 100 more L beyond them.
  // If the tail were counted, 450 would be 75 percent of 600 instead of 90 percent of 500.
  auto text = [](int nucleotides) { return std::string(nucleotides, 'a') + std::string(500 - nucleotides, 'L') + std::string(100, 'L'); };
  TSequenceFactory f;
  EXPECT_EQ(f.GuessDataType(text(460)), snNucleotide);
  // The limit is inclusive: 450 of 500 is exactly 90 percent and still counts as nucleotide, while
  // 449 does not.
  EXPECT_EQ(f.GuessDataType(text(450)), snNucleotide);
  EXPECT_EQ(f.GuessDataType(text(449)), snProtein);
  EXPECT_EQ(f.GuessDataType(text(440)), snProtein);
  // Short text is judged by its own length without the blanks around it; with them only 4 of 8
  // characters would be nucleotides.
  EXPECT_EQ(f.GuessDataType("  ACGU  "), snNucleotide);
  EXPECT_EQ(f.GuessDataType("MKVL"), snProtein);
}

}  // namespace
}  // namespace orva
