/*
 * Checks that the export options keep one format number in step with a set of per-format booleans,
 * that a format can be chosen by its name, and that text is escaped for XML. One options object
 * goes through several format changes in a row, so a flag left over from an earlier choice would
 * show.
 */
#include <gtest/gtest.h>

#include "data/MSeqExportOptions.h"
#include "tests/core/ExpectError.h"

namespace orva {
namespace {

// Adds the booleans as integers, so 1 means that a single flag is set, whichever it is.
int SetFlags(const TSeqExportOptions& o) {
  return o.IsNexusPaup4 + o.IsNexusPaup3 + o.IsOwnFormat + o.IsPhylip + o.IsXls + o.IsXlsx + o.IsOds + o.IsCsv +
         o.IsFasta;
}

TEST(SeqExportOptions, DefaultsAndFormatFlags) {
  TSeqExportOptions o;
  EXPECT_EQ(o.ExportFormat, efOwnFormat);
  EXPECT_TRUE(o.IsOwnFormat);
  EXPECT_EQ(SetFlags(o), 1);
  EXPECT_EQ(o.SitesPerLine, 80);
  EXPECT_TRUE(o.Interleaved && o.IncludeHighlightedSites && o.IncludeUnhighlightedSites && o.SaveWorkbook);
  EXPECT_FALSE(o.ExcludeGapSites || o.ExcludeMissingSites || o.ChooseCodonPositions || o.CodonWise);

  o.SetExportFormat(efOds);
  o.SetExportFormat(efFasta);
  EXPECT_TRUE(o.IsFasta);
  EXPECT_EQ(SetFlags(o), 1);
  // The text format has no flag in the sum, so choosing it must leave 0.
  o.SetExportFormat(efText);
  EXPECT_EQ(SetFlags(o), 0);

  for (int f = 0; f < kNoOfSeqExportFormats; ++f) {
    o.SetExportFormat(static_cast<std::uint8_t>(f));
    EXPECT_EQ(o.IsSpreadsheetFormat(), f >= 5 && f <= 8) << f;
  }
}

TEST(SeqExportOptions, FormatByName) {
  TSeqExportOptions o;
  o.SetFormatByName("fasta");
  EXPECT_EQ(o.ExportFormat, efFasta);
  o.SetFormatByName("Nexus (PAUP 4.0)");
  EXPECT_EQ(o.ExportFormat, efNexusPaup4);
  // Each listed name must lead back to its own number, so no two formats may share a name.
  for (int f = 0; f < kNoOfSeqExportFormats; ++f) {
    o.SetFormatByName(SeqExportFormatName(f));
    EXPECT_EQ(o.ExportFormat, f);
  }
  EXPECT_TRUE(testing::RaisesMessage([&] { o.SetFormatByName("Clustal"); }, "Invalid export format: Clustal"));
}

TEST(SeqExportOptions, EscapeXmlCharsEscapesEachCharacterOnce) {
  EXPECT_EQ(EscapeXmlChars("a&b<c>\"d"), "a&amp;b&lt;c&gt;&quot;d");
  EXPECT_EQ(EscapeXmlChars("&lt;"), "&amp;lt;");
  EXPECT_EQ(EscapeXmlChars("plain"), "plain");
  // The literal is split after \x01 because a hex escape would swallow the b that follows. Control
  // characters become U+FFFD (EF BF BD), but tab, line feed, carriage return and 7F stay.
  EXPECT_EQ(EscapeXmlChars(std::string("a\x01""b\x1F""c\td\ne\rf\x7F", 12)), "a\xEF\xBF\xBD""b\xEF\xBF\xBD""c\td\ne\rf\x7F");
  EXPECT_EQ(EscapeXmlChars(std::string("\0x", 2)), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace orva
