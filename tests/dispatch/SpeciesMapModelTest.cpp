// The taxa-to-species map without its window, and the token filters of the species-name
// cleaning with their checks of the window's values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MStringCleaner.h"
#include "dispatch/MSpeciesMapModel.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

// A new map has a blank species for each taxon. SetSpeciesAt counts rows from 1, since row 0 is
// the header, while Species() is indexed from 0.
TSpeciesMapModel Model(const TStringList& taxa) {
  TSpeciesMapModel m;
  m.SetTaxaNames(taxa);
  return m;
}

// Keys are cleaned before matching: "_" reads as a blank, case is ignored and the leading "#" of
// "#MUS MUSCULUS" is dropped. "rattus" comes twice and the later line wins, so its row ends as
// "second". Danio has no line and keeps its old value.
TEST(SpeciesMapModel, ImportCleansKeysAndTrimsValues) {
  TSpeciesMapModel m = Model({"Homo sapiens", "Mus musculus", "Rattus", "Danio"});
  m.SetSpeciesAt(4, "kept");
  const TStringList missing =
      m.ImportText("homo_sapiens=  Human \r\n#MUS MUSCULUS=mouse\n\nrattus=first\nRattus=second\nnobody=x\n");
  EXPECT_EQ(m.Species(), (TStringList{"Human", "mouse", "second", "kept"}));
  EXPECT_EQ(missing, (TStringList{"nobody"}));
  EXPECT_EQ(TSpeciesMapModel::MissingKeysMessage(missing),
            "Some imported names were not found in the active data: \r\n   nobody\r\n");
  EXPECT_THROW(m.ImportText(" \n\r\n"), EOrvaError);
  // Latin-1 bytes come in as UTF-8.
  TSpeciesMapModel l = Model({"Caf\xC3\xA9"});
  // A lone E9 byte is not valid UTF-8. The key has to be converted as well as the value, or the
  // taxon would be reported as missing.
  EXPECT_TRUE(l.ImportText("Caf\xE9=Th\xE9").empty());
  EXPECT_EQ(l.Species()[0], "Th\xC3\xA9");
}

// Five and six unknown names lie on either side of the message's limit: x0 to x4 fit in both runs,
// while x5 is left out and brings the note about the first 5.
TEST(SpeciesMapModel, EveryNameUnknownChangesNothingAndListsFive) {
  for (int unknown : {5, 6}) {
    TSpeciesMapModel m = Model({"a", "b"});
    std::string text;
    for (int i = 0; i < unknown; ++i) text += "x" + std::to_string(i) + "=s\n";
    const TStringList missing = m.ImportText(text);
    EXPECT_EQ(m.Species(), (TStringList{"", ""}));
    const std::string msg = TSpeciesMapModel::MissingKeysMessage(missing);
    EXPECT_NE(msg.find("   x4\r\n"), std::string::npos);
    EXPECT_EQ(msg.find("x5"), std::string::npos);
    EXPECT_EQ(msg.find("Only the first 5 anomolies are shown") != std::string::npos, unknown == 6);
  }
}

// A taxon without a species still gets its line, "t 2=". Read back, that line counts as a known
// key with an empty value, so nothing is reported missing.
TEST(SpeciesMapModel, ExportWritesEveryTaxonAndComesBackUnchanged) {
  TSpeciesMapModel m = Model({"t1", "t 2", "t3"});
  m.SetSpeciesAt(1, "Homo sapiens");
  m.SetSpeciesAt(3, "Mus");
  EXPECT_EQ(m.ExportText(), "t1=Homo sapiens\nt 2=\nt3=Mus\n");
  const auto path = (testing::ProgramScratchFolder() / "orva_spmap_roundtrip.txt").string();
  m.ExportFile(path);
  TSpeciesMapModel back = Model(m.Taxa());
  EXPECT_TRUE(back.ImportFile(path).empty());
  EXPECT_EQ(back.Species(), m.Species());
  EXPECT_EQ(back.ExportText(), m.ExportText());
}

TEST(SpeciesMapModel, CopyAndPaste) {
  TSpeciesMapModel m = Model({"a", "b", "c"});
  m.SetSpeciesAt(1, "A");
  m.SetSpeciesAt(3, "C");
  // The arguments are left column, top row, right column and bottom row, with row 0 the header.
  // Row 2 has no species and comes out as "b" without a tab, and the last row has no line end.
  EXPECT_EQ(m.CopyText(0, 0, 1, 3), "Taxon\tSpecies\r\na\tA\r\nb\r\nc\tC");
  EXPECT_EQ(m.CopyText(-1, 0, 1, 3), "");
  // Only the species column takes a paste. One value fills the selected rows, and rows 0 to 2 skip
  // the header and set rows 1 and 2. Several lines run past the selection: two lines at row 2
  // write rows 2 and 3. With Top 0 the four-line text starts at row 1, breaks at CR, CRLF and LF
  // alike, and loses "s" because there are three taxa.
  struct TCase {
    std::string Text;
    int Left, Top, Bottom;
    TSpeciesMapModel::TPasteResult Result;
    TStringList Species;
  } cases[] = {
      {"x", 0, 1, 2, TSpeciesMapModel::TPasteResult::TaxaColumn, {"A", "", "C"}},
      {"x", 1, 0, 2, TSpeciesMapModel::TPasteResult::Pasted, {"x", "x", "C"}},
      {"p\nq", 1, 2, 2, TSpeciesMapModel::TPasteResult::Pasted, {"A", "p", "q"}},
      {"p\rq\r\nr\ns", 1, 0, 0, TSpeciesMapModel::TPasteResult::Pasted, {"p", "q", "r"}},
      {"  ", 1, 1, 3, TSpeciesMapModel::TPasteResult::Nothing, {"A", "", "C"}},
  };
  for (const TCase& c : cases) {
    TSpeciesMapModel p = m;
    EXPECT_EQ(p.Paste(c.Text, c.Left, c.Top, c.Bottom), c.Result) << c.Text;
    EXPECT_EQ(p.Species(), c.Species) << c.Text;
  }
}

TEST(SpeciesMapModel, FillBlankCheckAndSearch) {
  TSpeciesMapModel m = Model({"Alpha", "beta", "gamma"});
  m.SetSpeciesAt(3, "ALPHA-like");
  EXPECT_EQ(m.CountNonBlankSpecies(), 1);
  EXPECT_EQ(m.CountNonBlankSpecies(1, 2), 0);
  EXPECT_EQ(m.FirstBlankSpeciesRow(), 1);
  m.FillSelectedFromTaxa(0, 1);
  EXPECT_EQ(m.Species(), (TStringList{"Alpha", "", "ALPHA-like"}));
  m.SetSpeciesAt(2, "  ");
  EXPECT_EQ(m.FirstBlankSpeciesRow(), 2);
  // Search: case-insensitive, taxa before species, wrapping both ways.
  int col = -1, row = -1;
  using O = TSpeciesMapModel::TSearchOutcome;
  EXPECT_EQ(m.Search(" ALPHA ", true, col, row), O::Found);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(0, 1));
  // The call above already took {0, 1}, so the hits go on from there and wrap back to it. "alpha"
  // continues the search for " ALPHA " because the terms agree once trimmed and compared without
  // case.
  const std::pair<int, int> hits[] = {{1, 1}, {1, 3}, {0, 1}};  // taxon 1, species 1 (filled), species 3
  for (const auto& h : hits) {
    EXPECT_EQ(m.Search("alpha", true, col, row), O::Found);
    EXPECT_EQ(std::make_pair(col, row), h);
  }
  EXPECT_EQ(m.Search("alpha", false, col, row), O::Found);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(1, 3));
  TSpeciesMapModel fresh = Model({"Alpha", "beta"});
  EXPECT_EQ(fresh.Search("beta", false, col, row), O::Found);  // up after a new search: the last hit
  EXPECT_EQ(row, 2);
  EXPECT_EQ(fresh.Search("zeta", true, col, row), O::NotFound);
  EXPECT_EQ(TSpeciesMapModel::NotFoundMessage(" zeta "), "The search term 'zeta' was not found");
  // A term already reported as not found stays silent when repeated, so the user is told once.
  EXPECT_EQ(fresh.Search("zeta", true, col, row), O::Silent);
  EXPECT_EQ(fresh.Search("   ", true, col, row), O::Silent);
}

TEST(StringCleaner, TokenFilters) {
  // The counts differ in kind: KeepFirstTokens gives 1 for "a b c d" though two tokens go, while
  // RemoveMatchingTokens counts tokens, 3 for "1 2 3". A pattern is tried on each token by itself,
  // so "^x" removes both "xa" and "x". Collapsed blanks are not counted.
  struct TCase {
    const char* What;
    std::string Line;
    int Max;              // > 0: KeepFirstTokens
    std::string Pattern;  // else RemoveMatchingTokens
    std::string Want;
    int Count;
  } cases[] = {
      {"past the first 2 on four tokens", "a b c d", 2, "", "a b", 1},
      {"past the first 2 on two tokens", "a  b", 2, "", "a b", 0},
      {"numbers remove the token whole", "ab12 cd", 0, "\\d", "cd", 1},
      {"non-word characters", "E.coli K_12 x-y", 0, "\\W", "K_12", 2},
      {"non-ASCII bytes are non-word", "caf\xC3\xA9 bar", 0, "\\W", "bar", 1},
      {"text sp. literally", "sp. spp sp.x Sp.", 0, "sp\\.", "spp Sp.", 2},
      {"regex ^x", "xa ax x", 0, "^x", "ax", 2},
      {"only matching tokens", "1 2 3", 0, "\\d", "", 3},
      {"tabs and double blanks collapse", "\t a \t b  c ", 0, "zzz", "a b c", 0},
  };
  for (const TCase& c : cases) {
    TStringCleaner cleaner;
    // The double blank in row 0 would collapse if a filter touched a row outside the index list
    // {1}.
    TStringList lines = {"untouched  one", c.Line};
    const int n = c.Max > 0 ? cleaner.KeepFirstTokens(lines, c.Max, {1}) : cleaner.RemoveMatchingTokens(lines, c.Pattern, {1});
    EXPECT_EQ(lines[1], c.Want) << c.What;
    EXPECT_EQ(n, c.Count) << c.What;
    EXPECT_EQ(lines[0], "untouched  one") << c.What;
  }
}

TEST(StringCleaner, BadPatternShowsTheLibrarysMessageAndChangesNothing) {
  testing::FakeUserDialogs dialogs;
  TStringCleaner cleaner;
  TStringList lines = {"a  1", "b 2"};
  EXPECT_EQ(cleaner.RemoveMatchingTokens(lines, "(a", {0, 1}), 0);
  EXPECT_EQ(lines, (TStringList{"a  1", "b 2"}));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text.rfind("Oh no! An error occurred: missing closing parenthesis", 0), 0u) << dialogs.Shown[0].Text;
  TStringList empty;
  EXPECT_EQ(cleaner.RemoveMatchingTokens(empty, "(a", {0}), 0);
}

TEST(SpeciesMapModel, CleaningAppliesInOrderAndReverts) {
  TSpeciesMapModel m = Model({"a", "b", "c"});
  m.Species() = {"E.coli K-12 str 7", "Homo  sapiens", "x1 yy"};
  TStringCleaner cleaner;
  // The names held at this point are the ones RevertSpeciesNames brings back below.
  m.BeginCleaning();
  TSpeciesCleanFilters none;
  EXPECT_FALSE(m.ApplyCleanFilters(none, {0, 1, 2}, cleaner).Any());
  EXPECT_FALSE(m.Modified());
  EXPECT_EQ(m.Species()[1], "Homo  sapiens");
  TSpeciesCleanFilters f;
  f.MaxTokensChecked = true;
  f.MaxTokens = 3;
  f.StripNumericTokens = true;
  f.StripNonAlphaNumeric = true;
  // Grid rows 2 to 3 become indexes 1 and 2, so the first name keeps its numbers. Both chosen
  // names have two tokens, within the limit of 3, hence a MaxTokens count of 0.
  const TSpeciesCleanCounts c = m.ApplyCleanFilters(f, TSpeciesMapModel::RowsOfSelection(2, 3, 3), cleaner);
  EXPECT_EQ(m.Species(), (TStringList{"E.coli K-12 str 7", "Homo sapiens", "yy"}));
  EXPECT_EQ(c.MaxTokens, 0);
  EXPECT_EQ(c.Numeric, 1);
  EXPECT_TRUE(m.Modified());
  m.RevertSpeciesNames();
  EXPECT_FALSE(m.Modified());
  EXPECT_EQ(m.Species()[2], "x1 yy");
  EXPECT_TRUE(TSpeciesMapModel::RowsOfSelection(0, 0, 3).empty());
  EXPECT_EQ(TSpeciesMapModel::RowsOfSelection(0, 2, 3), (std::vector<int>{0, 1}));
}

TEST(SpeciesMapModel, CleaningWindowValues) {
  // Field tells the first bad value in the order text, regex, max, or 0 for none. A value whose
  // option is off is not checked, so "x" passes when Max is false.
  struct TCase {
    bool Text;
    std::string TextValue;
    bool Regex;
    std::string RegexValue;
    bool Max;
    std::string MaxValue;
    int Field;
  } cases[] = {
      {false, "", false, "", false, "x", 0},
      {true, "  ", true, "", true, "0", 1},
      {false, "", true, " ", true, "0", 2},
      {false, "", false, "", true, "0", 3},
      {false, "", false, "", true, "x", 3},
      {false, "", false, "", true, "", 3},
      {false, "", false, "", true, " 2 ", 0},
  };
  for (const TCase& c : cases) {
    int field = -1;
    const std::string msg = CleanFilterInputError(c.Text, c.TextValue, c.Regex, c.RegexValue, c.Max, c.MaxValue, field);
    EXPECT_EQ(field, c.Field) << c.MaxValue;
    EXPECT_EQ(msg.empty(), c.Field == 0);
  }
  int field = 0;
  EXPECT_EQ(CleanFilterInputError(false, "", false, "", true, "x", field),
            "To use the max tokens option, please provide a positive integer value");
}

}  // namespace
}  // namespace orva
