/*
 * Checks how a search motif is compared with sequence characters, first on bare strings through
 * MatchMotif and MotifBaseMatches, then through sequence data built by a fixture. The data-level
 * tests go from MatchMotifAtSite to the recorded results, their sorting, their moves and their
 * export. A result names a taxon slot rather than a display row, so tests that change the row list
 * or the taxon order also check that link. The fixture installs a shared display state that the
 * sequence data depend on for which rows are shown.
 */
#include "data/MMotifSearch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/EOrvaError.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "tests/core/ExpectError.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

// Each row fixes a start site and asks for a match there, not for a scan along the sequence. A
// failed match gives a null result, so its last three columns stay unused.
TEST(MotifSearch, MatchesAtOneSite) {
  struct Case {
    const char* sequence;
    const char* motif;
    int mismatches;
    int start;
    bool protein;
    bool matches;
    const char* searched;
    const char* raw;
    int end;
  };
  // Gaps in the sequence are stepped over without using up a motif letter: ACG on A-CG matches,
  // keeps the gap in Raw and ends at 4. A tolerated mismatch appears as '?' in Match: ACT on ACGGT
  // with one mismatch gives AC?.
  const Case cases[] = {
      {"ACGGT", "ACT", 0, 0, false, false, "", "", 0},
      {"ACGGT", "ACT", 1, 0, false, true, "AC?", "ACG", 3},
      {"A-CG", "ACG", 0, 0, false, true, "ACG", "A-CG", 4},
      {"-ACG", "ACG", 0, 0, false, true, "ACG", "-ACG", 4},
      {"NNN", "TGA", 0, 0, false, true, "TGA", "NNN", 3},
      {"A", "R", 0, 0, false, false, "", "", 0},
      {"R", "A", 0, 0, false, true, "A", "R", 1},  // ambiguity lives in the sequence: R accepts A, G, R
      {"R", "R", 0, 0, false, true, "R", "R", 1},
      {"acgt", "ACGU", 0, 0, false, true, "ACGU", "acgt", 4},
      {"GAYT", "ACT", 0, 1, false, true, "ACT", "AYT", 4},
      {"GAYT", "AAT", 0, 1, false, false, "", "", 0},
      {"ACGTAC", "TACG", 0, 3, false, false, "", "", 0},  // the motif's tail runs past the last site
      {"AC--GT", "ACGT", 0, 0, false, true, "ACGT", "AC--GT", 6},
      {"AXG", "ACG", 1, 0, false, true, "A?G", "AXG", 3},  // an unknown character accepts nothing
      {"MKVLB", "KVLD", 1, 1, true, true, "KVL?", "KVLB", 5},
      {"MKVLB", "KVLD", 0, 1, true, false, "", "", 0},
  };
  for (const Case& c : cases) {
    const TMotifQuery q{c.motif, c.mismatches, c.protein};
    // The callback accepts every site, so only characters and sequence length decide here; unused
    // sites are tested with the fixture below.
    auto r = MatchMotif(q, c.sequence, static_cast<int>(std::strlen(c.sequence)), c.start, [](int) { return true; });
    ASSERT_EQ(r != nullptr, c.matches) << c.sequence << " / " << c.motif;
    if (!r) continue;
    EXPECT_EQ(r->Match, c.searched) << c.sequence;
    EXPECT_EQ(r->Raw, c.raw) << c.sequence;
    EXPECT_EQ(r->Site, c.start) << c.sequence;
    // EndSite is one past the last site read, gaps included: GAYT from site 1 reads AYT and ends
    // at 4.
    EXPECT_EQ(r->EndSite, c.end) << c.sequence;
    EXPECT_EQ(r->Query, c.motif);
  }
  // The ambiguity sets of the sequence characters.
  const std::pair<char, const char*> accepts[] = {{'B', "BTUCGYKS"}, {'D', "DATUGRKW"}, {'H', "HATUCYMW"},
                                                  {'V', "VACGRMS"},  {'K', "KTGU"},     {'M', "MAC"},
                                                  {'S', "SCG"},      {'W', "WATU"},     {'Y', "YTCU"}};
  // A sequence code accepts a motif code only if all bases of the motif code are among its own. B
  // (C, G, T) therefore takes Y, K and S but not V, which includes A. The full letter list also
  // proves the refusals, such as N and the gap.
  for (const auto& [seq, motifs] : accepts)
    for (char m : std::string("ABCDGHKMNRSTUVWY-"))
      EXPECT_EQ(MotifBaseMatches(seq, m, false), std::string(motifs).find(m) != std::string::npos) << seq << m;
}

class MotifDataTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSeqDisplayState(&State); }
  // The global pointer refers to a member of this fixture, so it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetSeqDisplayState(nullptr); }
  TPlainSeqDisplayState State;
};

TEST_F(MotifDataTest, UnusedSitesAndTaxaMatchNothingAndResultsRecordTheTaxon) {
  auto d = testing::MakeSeqData({{"t0", "ACGTACGT", ""}, {"t1", "ACGTACGT", ""}, {"t2", "TACGTTTT", ""}}, true,
                                {{"off", 4, 7, false, true, false}});
  EXPECT_TRUE(d->MatchMotifAtSite("ACG", 0, false, 0, 0));
  EXPECT_FALSE(d->MatchMotifAtSite("ACG", 0, false, 0, 4));  // inside the unused gene
  // GTAC starts at site 2, which is usable, but its A falls on site 4 where the unused gene
  // begins. Every site of the match must be usable, not just the first.
  EXPECT_FALSE(d->MatchMotifAtSite("GTAC", 0, false, 0, 2));  // runs into it
  d->OtuInfos->Otu(0)->IsUsed = false;
  EXPECT_FALSE(d->MatchMotifAtSite("ACG", 0, false, 0, 0));
  // The successful match above passed false as third argument, so it answered without recording a
  // result.
  EXPECT_EQ(d->GetNoOfSearchResults(), 0);

  // With only used taxa shown, row 1 shows taxon slot 2; the result names the taxon.
  State.OnlySelected = true;
  // The row list must be rebuilt after the flag changes. With t0 unused, row 0 becomes t1 and row
  // 1 becomes t2.
  d->UpdateDispTaxaList();
  ASSERT_TRUE(d->MatchMotifAtSite("ACG", 1, true, 0, 1));
  ASSERT_TRUE(d->MatchMotifAtSite("ACG", 0, true, 0, 0));
  EXPECT_EQ(d->GetSearchResult(0)->Sequence, 2);
  EXPECT_TRUE(testing::RaisesMessage([&] { d->GetSearchResult(2); },
                                     "Out of Bounds error, accessing invalid index of FSearchResults"));
  // The matches were recorded for taxon 2 first and taxon 1 second; the sorted list returns them
  // as 1, 2.
  const auto sorted = d->GetSortedSearchResults();
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0]->Sequence, 1);
  EXPECT_EQ(sorted[1]->Sequence, 2);
}

// Results hold taxon slots, so reordering taxa would leave them naming the wrong ones.
// MoveSearchResults gets the same row move as the taxa: after 1 to 3 the order is b c a d, and the
// result of taxon a must now name slot 2.
TEST_F(MotifDataTest, ResultsFollowTheirTaxonWhenARowMoves) {
  auto d = testing::MakeSeqData({{"a", "ACGT", ""}, {"b", "ACGT", ""}, {"c", "ACGT", ""}, {"d", "ACGT", ""}}, true);
  for (int row = 0; row < 4; ++row) ASSERT_TRUE(d->MatchMotifAtSite("CG", row, true, 0, 1));
  auto nameOf = [&](int i) { return d->OtuInfos->Otu(d->GetSearchResult(i)->Sequence)->Name; };
  // The explorer drags row 1 (taxon a) to row 3, then row 4 (taxon d) to row 1.
  struct Move {
    int from, to;
  };
  for (const Move m : {Move{1, 3}, Move{4, 1}}) {
    d->MoveSearchResults(m.from, m.to);
    // The move is given in 1-based rows while positions in DispTaxaList count from 0, hence the -
    // 1.
    d->OtuInfos->Move(d->DispTaxaList->Items(m.from - 1), d->DispTaxaList->Items(m.to - 1));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nameOf(i), std::string(1, static_cast<char>('a' + i))) << m.from;
  }
}

TEST_F(MotifDataTest, ExportAsTextAndWorkbook) {
  auto d = testing::MakeSeqData({{"long_name", "ACGTAC", ""}, {"b", "AC-GTA", ""}}, true);
  ASSERT_TRUE(d->MatchMotifAtSite("CGT", 1, true, 1, 1));
  ASSERT_TRUE(d->MatchMotifAtSite("ACGTAC", 0, true, 0, 0));
  std::vector<std::string> lines;
  d->ExportSearchResults(lines, 2, nullptr, "");
  // Rows follow the taxa although b was matched first. Start Location counts from 1, so site 1 is
  // written as 2, and Curr Seq keeps the gap of C-GT.
  const std::vector<std::string> expected = {
      "Search Results:",
      "Sequence Name  User Motif  K (ambig)  Searched Motif    Curr Seq  Start Location",
      "long_name    , ACGTAC    , 0        , ACGTAC          , ACGTAC  , 1",
      "b            , CGT       , 0        , CGT             , C-GT    , 2",
  };
  EXPECT_EQ(lines, expected);

  testing::ScratchFolder scratch;
  const std::string csv = scratch.File("r.csv");
  lines.clear();
  d->ExportSearchResults(lines, 5, nullptr, csv);
  EXPECT_EQ(lines.size(), 4u);
  const std::string text = testing::ScratchFolder::Read(csv);
  EXPECT_NE(text.find("Sequence Name,User Motif,K (ambig),Searched Motif,Curr Seq,Start Location"), std::string::npos)
      << text;
  EXPECT_NE(text.find("b,CGT,0,CGT,C-GT,2"), std::string::npos) << text;
  const std::string xlsx = scratch.File("r.xlsx");
  d->ExportSearchResults(lines, 9, nullptr, xlsx);
  // A workbook is a compressed package, so its text can't be searched like the CSV; the size only
  // shows that something substantial was written.
  EXPECT_GT(testing::ScratchFolder::Read(xlsx).size(), 100u);
}

}  // namespace
}  // namespace orva
