#include "fileio/MAlignedFastaReader.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"

namespace orva {
namespace {

TAlignedFastaSettings Nucleotides() { return {}; }
TAlignedFastaSettings Proteins() {
  TAlignedFastaSettings s;
  s.DataType = snProtein;
  return s;
}

TEST(ReadAlignedFasta, NamesCleanedIdenticalResolvedAndLineEndsOfEveryKind) {
  // LF, CR LF and a lone CR; blanks inside sequences are skipped; "_" of a name becomes a blank.
  const std::string text =
      ">Homo_sapiens  first\r\nACGT ACGT\r\nAC\n>Pan.troglodytes\n.....-..?A\n>'Mus' musculus\rac.tRyn.NN";
  TAlignedFastaRecords r;
  ReadAlignedFasta(text, Nucleotides(), r);
  EXPECT_EQ(r.Names, (std::vector<std::string>{"Homo sapiens first", "Pan.troglodytes", "Mus musculus"}));
  EXPECT_EQ(r.Sequences, (std::vector<std::string>{"ACGTACGTAC", "ACGTA-GT?A", "acGtRynTNN"}));
  EXPECT_EQ(r.SiteCount, 10);
}

TEST(ReadAlignedFasta, ProteinAlphabet) {
  TAlignedFastaRecords r;
  ReadAlignedFasta(">a\nMKV*X-\n>b\nmkl.?-\n", Proteins(), r);
  EXPECT_EQ(r.Sequences[1], "mkl*?-");
}

TEST(ReadAlignedFasta, FaultsNameTheirLine) {
  struct TCase {
    const char* Text;
    TAlignedFastaSettings Settings;
    const char* Message;  // without " On line: N"
    int Line;             // as the message counts it, from 1
  };
  const TCase cases[] = {
      {"\n>a\nACGT\n", Nucleotides(),
       "Fasta parse error.  Expected '>', but found \n.  Make sure your file is aligned before analysis, all sequences "
       "must be the same length.",
       1},
      {"", Nucleotides(),
       "Fasta parse error.  Expected '>', but found the end of the file.  Make sure your file is aligned before "
       "analysis, all sequences must be the same length.",
       1},
      {">a\nAC\tGT\n", Nucleotides(), "Invalid base found.  Expecting a nucleotide base, but found '\t' ", 2},
      {">a\nACGT\n>b\nACGT\nA\n>c\nACGT\n", Nucleotides(),
       "Fasta parse error.  Expected '>', but found A.  Sequences are different lengths, check that they have been "
       "aligned BEFORE analysis.",
       5},
      {">a\nACGT\n>b\nAC\n\n>c\nACGT\n", Nucleotides(),
       "Fasta parse error.  Expected sequence character, but found '>'.  Sequences are different lengths.", 6},
      // A last record cut short is refused too, instead of being padded.
      {">a\nACGT\n>b\nAC\n", Nucleotides(),
       "Fasta parse error.  Expected sequence character, but found the end of the file.  Sequences are different "
       "lengths.",
       5},
      {">a\nACGT\n>b", Nucleotides(), "FastA data parsing error.  Expected a sequence, but none found.", 4},
      {">  __ \nACGT\n", Nucleotides(), "Fasta parse error.  Expected a name to follow '>', but none found", 2},
      {">a\nAC.T\n", Nucleotides(), "Fasta parse error.  An identical symbol was found in the first sequence.", 2},
      {">a\nMKJ\n", Proteins(), "Invalid Amino found.  Expecting an amino acid, but found 'J' ", 2},
      {">a\nACGE\n", Nucleotides(), "Invalid base found.  Expecting a nucleotide base, but found 'E' ", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TAlignedFastaRecords r;
    TAlignedFastaSettings settings = c.Settings;
    settings.FileName = "in.fas";
    try {
      ReadAlignedFasta(c.Text, settings, r);
      ADD_FAILURE() << "no error";
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), std::string(c.Message) + " On line: " + std::to_string(c.Line));
      EXPECT_EQ(e.BareMessage(), c.Message);
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_EQ(e.FileName(), "in.fas");
      EXPECT_TRUE(r.Names.empty());
    }
  }
}

}  // namespace
}  // namespace orva
