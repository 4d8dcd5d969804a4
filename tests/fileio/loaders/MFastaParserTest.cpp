/*
 * Checks the FASTA parser by writing each text to a scratch file, parsing it as a given data type
 * and collecting the sequences together with the error, if one was raised. Tables of accepted
 * texts compare names and residues, and tables of refused texts compare the complete message. Rows
 * count from 0, both in the messages and in the error's line.
 */
#include "fileio/loaders/MFastaParser.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tests/core/ExpectError.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

// The file name kept in the info is not the one parsed in ParseText; the parser gets that path as
// an argument of its own.
TDataFileInfo Info(TSnTokenCode type, const std::string& file = "x.fas") {
  TDataFileInfo info(file);
  info.DataType = type;
  info.GapSym = '-';
  info.MissingSym = '?';
  info.IdenticalSym = '.';
  return info;
}

// Error and Seqs can both be filled, since a failed parse keeps the sequences it had begun.
struct TFastaOutcome {
  std::string Error;  // empty when Parse succeeded
  std::vector<std::pair<std::string, std::string>> Seqs;
  int Line = -1;  // the fault's row, from 0
};

// Turns a raised error into plain data so that good and bad texts go through the same call. The
// sequences are collected after the try block, hence also after a failure.
TFastaOutcome ParseText(const std::string& text, TSnTokenCode type) {
  ScratchFolder dir;
  const TDataFileInfo info = Info(type);
  TFastaParser p(dir.Write("in.fas", text), info);
  TFastaOutcome o;
  try {
    EXPECT_TRUE(p.Parse());
  } catch (const EOrvaError& e) {
    o.Error = e.Message();
    o.Line = e.Line();
    // The error must name the file being parsed, whatever the case under test.
    EXPECT_EQ(e.FileName(), p.FileName());
  }
  for (int i = 0; i < p.SequenceCount(); ++i) o.Seqs.emplace_back(p.Sequences(i).SeqName, p.Sequences(i).SeqData());
  return o;
}

// In the first case the underscore of the name becomes a blank, the rest of the name line is kept,
// and the two lines ACGT and AC-? join to 8 residues. In ..Y.X the dots take M, K and V from
// MKWV*, which gives MKYVX; a copied residue keeps its case, so AC.t after acgt becomes ACgt.
TEST(FastaParser, ReadsAlignedRecordsWithCleanedNamesAndResolvedIdenticals) {
  struct TCase {
    const char* Text;
    TSnTokenCode Type;
    std::vector<std::pair<std::string, std::string>> Want;
  } cases[] = {
      {">seq_one desc\nACGT\nAC-?\n>two\nACGTACGA\n", snNucleotide, {{"seq one desc", "ACGTAC-?"}, {"two", "ACGTACGA"}}},
      // CR LF line ends, blanks inside sequences, lower case kept
      {">a\r\nac gt\r\n>b\r\nAC.t\r\n", snNucleotide, {{"a", "acgt"}, {"b", "ACgt"}}},
      // a lone CR ends a name line without eating the sequence's first residue
      {">a\rACGT\r>b\rTTTT\r", snNucleotide, {{"a", "ACGT"}, {"b", "TTTT"}}},
      // protein: '*' and every letter but J, O, U; the identical symbol copies the first sequence
      {">p1\nMKWV*\n>p2\n..Y.X\n", snProtein, {{"p1", "MKWV*"}, {"p2", "MKYVX"}}},
      // coding data are bases (U and the ambiguity codes, as for nucleotide data)
      {">c1\nAUGNNR\n", snCoding, {{"c1", "AUGNNR"}}},
  };
  for (const TCase& c : cases) {
    const TFastaOutcome o = ParseText(c.Text, c.Type);
    EXPECT_EQ(o.Error, "") << c.Text;
    EXPECT_EQ(o.Seqs, c.Want) << c.Text;
  }
}

// The first sequence fixes the length. One that is too long is caught at its first extra residue
// (ACGTT, row 3), one that is too short only at the next > or at the end of the file, hence row 4
// for ACG in row 3.
TEST(FastaParser, RefusesBadInputNamingTheLine) {
  struct TCase {
    const char* Text;
    TSnTokenCode Type;
    const char* Message;
  } cases[] = {
      {"\n>a\nACGT\n", snNucleotide, "Fasta parse error.  Expected '>', but found \n. On line: 0"},
      {"", snNucleotide, "Fasta parse error.  Expected '>', but found the end of the file. On line: 0"},
      {">a\nACGT\n>b\nACGTT\n", snNucleotide,
       "Fasta parse error.  Expected '>', but found T.  Sequences are different lengths, check that they have been "
       "aligned BEFORE analysis. On line: 3"},
      {">a\nACGT\n>b\nACG\n>c\nACGT\n", snNucleotide,
       "Fasta parse error.  Expected sequence character, but found '>'.  Sequences are different lengths. On line: 4"},
      // the last sequence cut short by the end of the file is refused as well
      {">a\nACGT\n>b\nAC\n", snNucleotide,
       "Fasta parse error.  Expected sequence character, but found the end of the file.  Sequences are different "
       "lengths. On line: 4"},
      {">a\nA.GT\n", snNucleotide, "Fasta parse error.  An identical symbol was found in the first sequence. On line: 1"},
      {">a\nACEG\n", snNucleotide, "Invalid base found.  Expecting a nucleotide base, but found 'E'  On line: 1"},
      {">a\nMKJ\n", snProtein, "Invalid Amino found.  Expecting an amino acid, but found 'J'  On line: 1"},
      {">a\nAC\tGT\n", snNucleotide, "Invalid base found.  Expecting a nucleotide base, but found '\t'  On line: 1"},
      {">a\nACGT\n>b", snNucleotide, "FastA data parsing error.  Expected a sequence, but none found. On line: 3"},
      {">  \nACGT\n", snNucleotide, "Fasta parse error.  Expected a name to follow '>', but none found On line: 1"},
  };
  // A text that is wrongly accepted leaves Error empty and fails here too.
  for (const TCase& c : cases) EXPECT_EQ(ParseText(c.Text, c.Type).Error, c.Message) << c.Text;
}

TEST(FastaParser, ReportsTheRowOfTheFaultAndKeepsWhatWasRead) {
  // The X is in the sixth line, so row 5. Three sequences are expected because the record being
  // read at the fault is in the list already.
  const TFastaOutcome o = ParseText(">a\nACGT\n>b\nACGT\n>c\nAXGT\n", snNucleotide);
  EXPECT_EQ(o.Error, "Invalid base found.  Expecting a nucleotide base, but found 'X'  On line: 5");
  EXPECT_EQ(o.Line, 5);
  ASSERT_EQ(o.Seqs.size(), 3u);
  EXPECT_EQ(o.Seqs[1].second, "ACGT");

  const TFastaOutcome early = ParseText(">a\nAEGT\n", snNucleotide);
  EXPECT_EQ(early.Line, 1);
}

TEST(FastaParser, MissingFileAndIndexOutsideTheList) {
  const TDataFileInfo info = Info(snNucleotide);
  // Creating the parser for a file that does not exist raises nothing; the error comes from Parse.
  TFastaParser p("no-such-dir/none.fas", info);
  EXPECT_TRUE(testing::RaisesMessage([&] { p.Parse(); }, "Input data file not found: no-such-dir/none.fas"));
  // Nothing was read, so the list is empty and even index 0 is out of range.
  EXPECT_TRUE(testing::RaisesMessage([&] { p.Sequences(0); }, "index out of bounds for TSequenceList"));
}

}  // namespace
}  // namespace orva
