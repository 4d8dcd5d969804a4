// The one-pass PHYLIP scan beside the converter's line reader on the same text: a file the scan
// takes ends in the same records (names, lengths, residues, name lines, the places of the leading
// sequences' rows), the same question and the same warning; a file it leaves has shown nothing but
// perhaps the question, which the line reader then puts at the same place. The converter reading a
// mapped file (the scan first) ends as the converter reading the lines: the same records, messages,
// data type hint and converted text.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/MPhylipRows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;

// Keeps just the text of each shown dialog, in the order shown, so that the question and the
// warning can be compared between readers as plain strings.
std::vector<std::string> Texts(const FakeUserDialogs& dialogs) {
  std::vector<std::string> texts;
  for (const auto& shown : dialogs.Shown) texts.push_back(shown.Text);
  return texts;
}

// The bits of SeenChars for the characters of S.
std::uint64_t BitsOf(std::string_view s) {
  // Works from the bit to the character: all 56 positions are tried through PhylipSeenChar. A
  // residue that occurs many times sets the same bit again, and a character no position stands for
  // adds nothing.
  std::uint64_t bits = 0;
  for (const char c : s)
    for (int b = 0; b < 56; ++b)
      if (PhylipSeenChar(b) == c) bits |= std::uint64_t{1} << b;
  return bits;
}

// Repeat("ACGT", 10) gives 40 residues; a count of zero gives an empty string.
std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) r += s;
  return r;
}

// Each case goes through three readings: the converter on split lines, the converter on a mapped
// file, and ScanPhylipText called directly. The line reader's result is the reference for the
// other two, so the table holds no expected records, only whether the scan takes the text.
TEST(PhylipRowScan, TakesTheUsualLayoutsAsTheLineReaderReadsThem) {
  struct TCase {
    const char* Label;
    std::string Text;
    bool Interleaved;  // the answer to the question, when it is put
    // What ScanPhylipText must return. False does not mean that the file is bad: the line reader
    // may still read it, and the checks below only ask that the mapped converter ends as it does.
    bool Taken;
  };
  // Two blocks of 40 residues make up the 80 sites of the long interleaved case. There Chimp's
  // second row is ACGN ten times, so its N first turns up in the second block and SeenChars has to
  // gather characters over all blocks of a sequence.
  const std::string longA = Repeat("ACGT", 10), longB = Repeat("ACGA", 10);
  // The header gives taxa and sites, and the usual rows start with a name field of ten characters.
  // In the "3 16" case the first block gives Human 8 residues and "ACGT TTTT" gives 8 more once
  // its blank is dropped, which makes the 16 that the header asks for.
  const TCase cases[] = {
      {"sequential, one row each", "3 12\nHuman     ACGTACGTACGT\nChimp     ACGTAC.TACGA\nGorilla   ACGTACGTAC-?\n", false, true},
      {"interleaved, CR LF, blank lines between blocks",
       "3 16\r\nHuman     ACGTACGT\r\nChimp     ACGTACGA\r\nGorilla   ACGTACGG\r\n  \r\n\r\nACGT TTTT\r\nACGTTTTA\r\nACGTTTTG",
       true, true},
      {"interleaved, names repeated as words", "2 10\nHuman     ACGTA\nChimp     ACGTT\n\nhuman     CGTAC\nChimp\tCG.AC\n",
       true, true},
      {"interleaved, names with blanks repeated as the field",
       "2 8\nSquir MonkACGT\nHuman     ACGT\n\nSquir MonkACGT\nHuman     TTTT\n", true, true},
      {"interleaved, names touching the residues", "2 16\nalpha00000ACGTACGT\nbeta000000ACGTTTTT\n\nACGTACGT\nACGTACGT\n",
       true, true},
      {"groups of ten, blanks and tabs, blanks at the ends",
       "2 20\n  alpha     ACGTACGTAC GTACGTACGT  \nbeta      ACGTACGTAC\tGTACGTACGA\t\n", false, true},
      {"sequential over lines", "2 12\nHuman     ACGTAC\nGTACGT\nChimp     ACGTAC\n\nGTA CGA\n", false, true},
      {"protein, lower case", "2 6\nAlpha     MKVLA*\nBeta      mrv-a?\n", false, true},
      {"long rows, a character new to its sequence in a later block",
       "2 80\nHuman     " + longA + "\nChimp     " + longB + "\n\n" + longA + "\n" + Repeat("ACGN", 10) + "\n", true, true},
      {"long rows grouped by ten", "2 40\nHuman     " + longA.substr(0, 10) + " " + longA.substr(10, 10) + " " +
                                       longA.substr(20, 10) + " " + longA.substr(20, 10) + "\nChimp     " + longB + "\n",
       false, true},
      {"rows past the count", "2 4\na         ACGT\nb         ACGA\n\nc         ACGG\n", false, true},
      {"no break at the end, CR at the end", "2 4\na         ACGT\nb         ACGA\r", false, true},
      // left to the line reader
      {"names on lines of their own", "2 8\nHuman\nACGTACGT\nChimp\nACGTACGA\n", false, false},
      {"relaxed names", "3 8\nHomo_sapiens ACGTACGA\nPan_troglodytes  ACGTACGG\n'Gor gor' ACGAACGA\n", false, false},
      {"a digit among the residues", "2 8\nHuman     ACGT1CGT\nChimp     ACGTACGA\n", false, false},
      {"a lone CR", "2 8\nHuman     ACGTACGT\rChimp     ACGTACGA\n", false, false},
      {"a lone CR in a blank line", "2 8\nHuman     ACGTACGT\n \r \nChimp     ACGTACGA\n", false, false},
      {"LF CR", "2 8\n\rHuman     ACGTACGT\n\rChimp     ACGTACGA\n\r", false, false},
      {"wrong counts", "3\nHuman     ACGTACGT\n", false, false},
      {"short row", "2 10\nHuman     ACGTACGTAC\nChimp     ACGTACG\n", false, false},
      {"too few taxa, the question not put", "3 40\nHuman     ACGT\n", false, false},
      {"too few sites after the header", "2 400\nHuman     ACGT\nChimp     ACGT\n", true, false},
      {"more sites than the file holds", "1 100000000\na         ACGTACGT\n", false, false},
      {"an invalid name in a later block", "2 8\nalpha     ACGT\nbeta      ACGT\n\nACG1\nACGT\n", true, false},
      {"interleaved, answered no", "2 8\nalpha     ACGT\nbeta      ACGT\n\nACGT\nACGT\n", false, false},
      {"sequential, the next row taken as the rest", "2 8\nalpha     ACGTACGT\nbeta      ACGT\nalpha     ACGT\n", false, false},
      {"too many residues", "2 8\nalpha     ACGT\nbeta      ACGT\n\nACGTA\nACGT\n", true, false},
  };
  testing::ScratchFolder scratch;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Every reading of the case starts from a copy of this one answer, so a difference between the
    // results cannot come from a different choice.
    const std::deque<TModalResult> answers = {c.Interleaved ? mrYes : mrNo};
    // The line reader on the lines of the text.
    FakeUserDialogs lineDialogs;
    lineDialogs.Answers = answers;
    TFormatConvertToOrva conv(SplitLines(c.Text), gm_PHYLIP);
    const TPhylipRecords* byLines = conv.ReadPhylipRecords();
    const std::vector<std::string> lineShown = Texts(lineDialogs);

    {
      // The converter on the mapped file beside one on the lines, and both converted.
      FakeUserDialogs mappedDialogs;
      mappedDialogs.Answers = answers;
      TFormatConvertToOrva lineConv(SplitLines(c.Text), gm_PHYLIP);
      lineConv.FileName = "case.phy";
      const TPhylipRecords* lineRead = lineConv.ReadPhylipRecords();
      // The line reading above ran under the same fake, so its dialogs are dropped and its answer
      // is put back. Otherwise the comparison with lineShown would count both readings.
      mappedDialogs.Shown.clear();
      mappedDialogs.Answers = answers;
      TFormatConvertToOrva mapped(scratch.Write("case.phy", c.Text));
      ASSERT_TRUE(mapped.MapInput());
      const TPhylipRecords* read = mapped.ReadPhylipRecords();
      // Both converters must accept the text or both refuse it. The records are compared only when
      // there are some.
      ASSERT_EQ(read == nullptr, lineRead == nullptr);
      if (read != nullptr) {
        EXPECT_EQ(read->Names, lineRead->Names);
        EXPECT_EQ(read->Lengths, lineRead->Lengths);
        EXPECT_EQ(mapped.LeadingResidues(500), lineConv.LeadingResidues(500));
        const TStringList* text = mapped.ConvertRecords();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(*text, *lineConv.ConvertRecords());
        EXPECT_EQ(mapped.SourceLines, lineConv.SourceLines);
        EXPECT_EQ(mapped.SequencesByName().Entries(), lineConv.SequencesByName().Entries());
      }
      EXPECT_EQ(Texts(mappedDialogs), lineShown);
    }

    FakeUserDialogs scanDialogs;
    scanDialogs.Answers = answers;
    std::optional<bool> answer;
    // Remembers the answer, so the dialog is shown once however often the scan asks, and not at
    // all when it never asks. The wording has to equal the line reader's, since the shown texts
    // are compared.
    auto ask = [&] {
      if (!answer) answer = AskYesNo("Is this file interleaved?");
      return *answer;
    };
    TPhylipRecords scanned;
    // Starts at a value no case expects: a scan that took the text without setting it would add a
    // warning below that the line reader did not show.
    size_t unread = 99;
    const bool taken = ScanPhylipText(c.Text, scanned, ask, [](size_t) {}, unread);
    EXPECT_EQ(taken, c.Taken);
    std::vector<std::string> scanShown = Texts(scanDialogs);
    if (!taken) {
      // A scan that gives up must hand back empty records, even if it had already read some rows
      // before it met the one it could not take.
      EXPECT_TRUE(scanned.Names.empty() && !scanned.Block);
      // Has to come before the next check, which would otherwise step past the end of lineShown
      // when it builds the prefix.
      ASSERT_LE(scanShown.size(), lineShown.size());
      EXPECT_EQ(scanShown, std::vector<std::string>(lineShown.begin(), lineShown.begin() + static_cast<std::ptrdiff_t>(scanShown.size())));
      // The prefix check alone would also accept a warning that both readers had shown; this one
      // leaves room for nothing but the question.
      EXPECT_TRUE(scanShown.empty() || scanShown == std::vector<std::string>{"Is this file interleaved?"});
      continue;
    }
    ASSERT_NE(byLines, nullptr);
    // The scan only reports the number of rows it left, so the warning is put together here from
    // that number. SlotSize is one more than the sites, for the closing zero checked below: with a
    // "2 4" header the first two arguments are 2 and 4.
    if (unread > 0) scanShown.push_back(PhylipRowsNotReadWarning(static_cast<int>(scanned.Lengths.size()),
                                                                 static_cast<int>(scanned.SlotSize - 1), unread));
    EXPECT_EQ(scanShown, lineShown);
    std::vector<std::string> names;
    // The scan keeps the blanks of a name while the line reader's records hold underscores, so
    // "Squir Monk" is compared as "Squir_Monk".
    for (const std::string& name : scanned.Names) names.push_back(SpacesToUnderscores(name));
    EXPECT_EQ(names, byLines->Names);
    EXPECT_EQ(scanned.Lengths, byLines->Lengths);
    EXPECT_EQ(scanned.NameLines, byLines->NameLines);
    EXPECT_EQ(scanned.SlotSize, byLines->SlotSize);
    EXPECT_FALSE(scanned.PiecesKept);
    // Stops here on a wrong size, as the loop indexes SeenChars by sequence.
    ASSERT_EQ(scanned.SeenChars.size(), scanned.Lengths.size());
    for (size_t k = 0; k < scanned.Lengths.size(); ++k) {
      EXPECT_EQ(scanned.SequenceView(k), byLines->SequenceView(k)) << "sequence " << k + 1;
      EXPECT_EQ(scanned.Sequence(k)[scanned.SlotSize - 1], '\0');
      // The expected bits are worked out afresh from the stored residues, so a character missed in
      // any block or counted without being stored shows up.
      EXPECT_EQ(scanned.SeenChars[k], BitsOf(scanned.SequenceView(k))) << "sequence " << k + 1;
      // Row places are compared only for sequences whose first residue lies below the limit,
      // counted over all sequences in a row. With 12 sites, the third sequence (k = 2) starts at
      // 24.
      if (k * (scanned.SlotSize - 1) < kPhylipLeadingPieces) {
        EXPECT_EQ(scanned.Pieces[k], byLines->Pieces[k]) << "sequence " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace orva
