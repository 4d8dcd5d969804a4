#include "fileio/MAlignedFastaReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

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


// The block's records as strings, for comparing one reading with another.
std::vector<std::string> BlockSequences(const TAlignedFastaRecords& r) {
  std::vector<std::string> seqs;
  for (size_t start : r.Starts) seqs.emplace_back(r.Block->data() + start);
  return seqs;
}

// Forty records of twelve sites in lines of LINE characters (LINE ends as given), every
// residue varied from the first record (some as identical symbols).
std::string ManyRecords(int line, const std::string& end) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += ">taxon " + std::to_string(i + 1) + end;
    for (int k = 0; k < 12; ++k) {
      text += i > 0 && (i + k) % 5 == 0 ? '.' : "ACGTacgtRYN-?"[(i * 7 + k) % 13];
      if ((k + 1) % line == 0 || k == 11) text += end;
    }
  }
  return text;
}

// The scan on several threads gives what one thread gives: the records, or the fault, its line
// and what stays read; however the pieces fall (a thread may get a single record).
TEST(ReadAlignedFasta, ThreadsReadAsOneThreadDoes) {
  std::string badLate = ManyRecords(5, "\n");
  badLate.replace(badLate.find(">taxon 31\n") + 12, 1, "E");  // a bad residue far into the file
  std::string shortLate = ManyRecords(4, "\n");
  shortLate.erase(shortLate.find(">taxon 35\n") + 10, 2);
  std::string longLast = ManyRecords(12, "\n") + "A\n";
  std::string emptyLate = ManyRecords(6, "\r\n");
  emptyLate.insert(emptyLate.find(">taxon 20\r\n"), ">empty\r\n");
  std::string namelessLate = ManyRecords(3, "\n");
  namelessLate.insert(namelessLate.find(">taxon 28\n"), ">  \nACGTACGTACGT\n");
  std::string identicalLate = ManyRecords(12, "\n");
  identicalLate.insert(identicalLate.find(">taxon 2\n"), ">same\n............\n");
  std::string loneCr = ManyRecords(5, "\n");
  loneCr.replace(loneCr.find(">taxon 33\n") + 9, 1, "\r");
  std::string inLine = ManyRecords(12, "\n");
  inLine.replace(inLine.find(">taxon 25\n"), 1, "x>");  // the record starts inside a line
  const std::string texts[] = {
      ManyRecords(5, "\n"),
      ManyRecords(4, "\r\n"),
      ManyRecords(12, "\n") + "\n\n  \n",
      ManyRecords(1, "\n") + ">taxon 1\nACGTACGTACGT",  // a duplicate name, no line end at the end
      ">a>b\nACGT AC GTACGT\n>a>b\nAC  GTACGTA\nCGT\n\n>c\r\n............\n" + ManyRecords(5, "\n"),
      badLate, shortLate, longLast, emptyLate, namelessLate, identicalLate, loneCr, inLine,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TAlignedFastaSettings serial;
    serial.InBlock = true;
    serial.FileName = "in.fas";
    TAlignedFastaRecords one;
    std::string fault;
    int line = 0;
    try {
      ReadAlignedFasta(text, serial, one);
    } catch (const EOrvaError& e) {
      fault = e.Message();
      line = e.Line();
    }
    for (const int threads : {2, 3, 7}) {
      SCOPED_TRACE(threads);
      TAlignedFastaSettings settings = serial;
      settings.Threads = threads;
      settings.PieceBytes = 16;
      std::mutex mutex;
      std::vector<std::pair<size_t, size_t>> passed;
      settings.Passed = [&](size_t from, size_t to) {
        std::lock_guard<std::mutex> lock(mutex);
        passed.emplace_back(from, to);
      };
      ASSERT_TRUE(ScansInPieces(text, settings));
      TAlignedFastaRecords many;
      int calls = 0;
      try {
        ReadAlignedFasta(text, settings, many, [&] { ++calls; });
        EXPECT_EQ(fault, "") << "read on threads only";
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), fault);
        EXPECT_EQ(e.Line(), line);
      }
      EXPECT_EQ(many.Names, one.Names);
      EXPECT_EQ(many.SiteCount, one.SiteCount);
      if (fault.empty()) {
        EXPECT_EQ(BlockSequences(many), BlockSequences(one));
        EXPECT_EQ(calls, static_cast<int>(one.Names.size()));
        // The threads passed every byte after the first record, each once.
        std::sort(passed.begin(), passed.end());
        ASSERT_FALSE(passed.empty());
        EXPECT_EQ(passed.back().second, text.size());
        for (size_t k = 1; k < passed.size(); ++k) EXPECT_EQ(passed[k].first, passed[k - 1].second);
        EXPECT_EQ(text[passed.front().first], '>');
      }
    }
  }
}

}  // namespace
}  // namespace orva
