// Every message a reader of the own format can give, each reached by a fixture file, with the line
// it reports.
#include <gtest/gtest.h>

#include "../core/FakeUserDialogs.h"
#include "core/MErrorMessages.h"
#include "fileio/MLexDist.h"
#include "fileio/MLexSeq.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

using testing::ReadFixture;

// One row of the table. The rows are filled by position, so the field order here has to match the
// order of the values in kCases.
struct TMessageCase {
  const char* File;
  // Chooses the reader: true reads the fixture with TLexDist, false with TLexSeq. The same text
  // can come from both, as "Invalid Property" does, so the flag is needed to tell the rows apart.
  bool Distance;
  // The text without the " (in line N)" ending. The test adds that ending itself from Line, so a
  // row that already carried it would not match.
  std::string Message;
  int Line;  // zero-based; -1 for a plain error without the line
};

// Texts are compared exactly, so spelling, double spaces and the blank at the start or end of some
// rows belong to the expected value. A change of wording in a reader needs the same change here.
// Rows do not depend on each other, because each is read by a new reader, and their order is free.
const TMessageCase kCases[] = {
    // header and statements
    {"hdr_symbol_expected.orv", false, "Symbol Expected", 0},
    {"hdr_no_title.orv", false, "The data file must contain a Title command following the #orva", 1},
    {"hdr_duplicate_title.orv", false, "Duplicate Title found", 2},
    {"hdr_duplicate_description.orv", false, "Duplicate Descripton found", 3},
    {"hdr_duplicate_format.orv", false, "Duplicate Format command found", 3},
    {"hdr_reserved_in_title.orv", false, "Do not use # or ! in the Description because they are reserved characters.", 2},
    {"hdr_unterminated_title.orv", false, "Unable to find the command terminator ';'", 2},
    {"hdr_unterminated_comment.orv", false, "Unable to find the command terminator ']'", 4},
    {"hdr_unterminated_quote.orv", false, "Unable to find the command terminator '\"'", 4},
    {"fmt_hash_inside.orv", false, "Unexpected end of Format statement or invalid # sign.", 3},
    {"fmt_unterminated.orv", false, "Unable to find the command terminator ';'", 3},
    {"fmt_no_word.orv", false, "Symbol Expected", 3},
    {"fmt_unknown_key.orv", false, "foo is not a valid variable. ", 3},
    {"fmt_no_equal.orv", false, "Equal sign expected", 2},
    {"fmt_bad_int.orv", false, "1.5 is not a valid option for nseqs.", 3},
    {"fmt_hash_value.orv", false, "Symbol Expected", 2},
    {"fmt_bad_datatype.orv", false, "Invalid Property", 2},
    {"fmt_residue_as_missing.orv", false, "Invalid Property", 3},
    // the order of the items does not let a residue letter stand for missing data
    {"fmt_residue_as_missing_late_type.orv", false, "Invalid Property", 3},
    {"fmt_unhandled_key.orv", false, "Invalid statement in the Format command.", 2},
    {"fmt_same_symbols.orv", false, "Gap, missing, and Identical site symbols must be different.", 3},
    // sequence data
    {"seq_unexpected_symbol.orv", false, "Unexpected symbol : }", 4},
    {"seq_duplicate_name.orv", false,
     "ORVA has detected two sequences with the same name, but the data does not appear to be in proper interleaved "
     "format.  Check for duplicate names.", 6},
    {"seq_out_of_order.orv", false, "Expecting Sequence b, but found c.", 8},
    {"seq_new_name_after_command.orv", false, "Expecting Sequence a, but found c.", 6},
    {"seq_conflicting_group.orv", false, "Conflicting Group designations [apes,monkeys for Sequence a.", 5},
    {"seq_invalid_base.orv", false, "Invalid base found: J", 4},
    {"seq_identical_first.orv", false, "Cannot use identical symbol in the first sequence", 3},
    {"seq_unequal_lengths.orv", false, "Aligned sequences must be equal lengths.", 5},
    {"seq_bad_command.orv", false,
     "All command statements in sequence data files must begin with gene, domain or mark keywords.", 5},
    {"seq_command_no_semicolon.orv", false, " all command statements should end with a semicolon.", 4},
    {"seq_command_incomplete_block.orv", false, "Previous block did not contain enough sequences.", 6},
    {"seq_no_domain_name.orv", false, "No Gene/Domain name given.", 3},
    {"seq_label_no_block.orv", false, "No sequence data in the current block, so Mark statement is invalid.", 6},
    {"seq_label_no_semicolon.orv", false, "All mark statements must end with a semicolon", 6},
    {"seq_too_many_labels.orv", false, "Mark statements contains too many labels", 6},
    {"seq_invalid_label.orv", false, "Invalid site mark found.", 5},
    {"seq_short_last_block.orv", false, "Expecting : 2, but found only : 1 sequences in the last block.", 6},
    {"seq_no_sequences.orv", false, "No sequences found", 3},
    {"seq_zero_length.orv", false, "All Sequences are of length zero", 5},
    {"seq_declared_sites.orv", false,
     "The specified number of sites in the format statement (100) does not match the number of sites found by ORVA "
     "(90).", 5},
    {"seq_declared_taxa.orv", false,
     "The specified number of sequences in the format statement (3) does not match the number of sequences found by "
     "ORVA (2).", 5},
    {"seq_incomplete_group.orv", false, "Incomplete group Definition", 3},
    // distance data
    {"dist_command.orv", true, "Command statements are not allowed in the distance data files.", 5},
    {"dist_two_commands.orv", true, "Two consecutive Command statements are not allowed", 4},
    {"dist_duplicate.orv", true, "ORVA has detected duplicate taxa labels.", 5},
    {"dist_end_in_names.orv", true, "Unexpected end of file while reading taxa names.", 6},
    {"dist_declared_taxa.orv", true,
     "Number of declared taxa (in !Format section) doens't match the number ORVA read.  Check for invalid characters "
     "in taxa names; Taxa which are missing or added but not declared in the !Format section.", 6},
    {"dist_two_taxa.orv", true, "Pairwise distance for at least 3 taxa should be included in the file.", -1},
    {"dist_exponent.orv", true, "Expecting a distance value, but found :1e-3", 7},
    {"dist_end_in_row.orv", true, "End of file seen prematurely while reading the distance pair 4,2", 10},
    {"dist_end_between_rows.orv", true, "End of file seen prematurely at the distance pair 4,3", 9},
    {"dist_unhandled_key.orv", true, "Invalid statement in format", 2},
    {"dist_bad_datatype.orv", true, "Invalid Property", 2},
    {"dist_bad_layout.orv", true, "Invalid Property", 2},
    {"dist_column.orv", true, "The column layout of distance data is not supported.", 2},
};

// Runs each row through its reader and compares the outcome. The checks are EXPECT, not ASSERT, so
// one failing row does not hide the rows after it, and the file name added to each check tells
// which row failed.
TEST(OwnFormatReaders, EveryMessageWithItsLine) {
  for (const TMessageCase& c : kCases) {
    // Made anew for each row, so that answers and shown dialogs cannot carry over from one fixture
    // to the next. It is not passed to the reader or to ReadFixture, so keep it declared ahead of
    // the read and in the same scope.
    testing::FakeUserDialogs dialogs;
    dialogs.Answers = {mrNo};  // refuse the declared-count questions
    // Declared outside the branches because each reader lives only within its own branch, while
    // the outcome is checked after both.
    testing::TReadOutcome o;
    if (c.Distance) {
      TLexDist reader;
      o = ReadFixture(reader, c.File);
    } else {
      TLexSeq reader;
      o = ReadFixture(reader, c.File);
    }
    // A negative Line marks an error that is not tied to a place in the file, as for
    // dist_two_taxa.orv. The message must then come without the line ending, and the help context
    // must stay below 1 instead of naming the parser's topic.
    if (c.Line < 0) {
      EXPECT_EQ(o.Message, c.Message) << c.File;
      EXPECT_LT(o.HelpContext, 1) << c.File;
    } else {
      EXPECT_EQ(o.Message, c.Message + " (in line " + std::to_string(c.Line) + ")") << c.File;
      // The outcome carries the line as a number besides the text, and both have to agree with the
      // row.
      EXPECT_EQ(o.Line, c.Line) << c.File;
      EXPECT_EQ(o.HelpContext, HC_Data_File_Parser_Error) << c.File;
    }
  }
}

// The counterpart of the mrNo rows above: the same fixture is accepted once the user agrees to
// ignore the difference.
TEST(OwnFormatReaders, DeclaredCountsAreAskedAbout) {
  testing::FakeUserDialogs dialogs;
  dialogs.Answers = {mrYes};
  TLexSeq reader;
  // An empty message stands for a read that ended without an error.
  EXPECT_EQ(ReadFixture(reader, "seq_declared_sites.orv").Message, "");
  // The reader has to keep the 90 sites it found, not the 100 the format statement declares.
  EXPECT_EQ(reader.NoOfSites(), 90);
  // ASSERT stops the test here if nothing was shown, since the lines below index the first entry.
  // It also proves that the user is asked exactly once.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Type, mtConfirmation);
  // The question repeats the table's message for this fixture and adds a sentence, but has no line
  // ending.
  EXPECT_EQ(dialogs.Shown[0].Text,
            "The specified number of sites in the format statement (100) does not match the number of sites found "
            "by ORVA (90).  Ignore the difference and proceed with what ORVA read?");
}

}  // namespace
}  // namespace orva
