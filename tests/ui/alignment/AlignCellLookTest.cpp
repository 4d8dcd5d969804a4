// The cell rules of the alignment grid's drawing, as a table: fills, texts and frames of residue,
// name, group and header cells under the display switches.
#include <gtest/gtest.h>

#include "core/MResidueCodes.h"
#include "tests/ui/alignment/AlignGridFixture.h"
#include "ui/alignment/MAlignCellLook.h"

namespace orva {
namespace {

using testing::FillGrid;

TColor Back(char c) {
  const TResidueColor r = GetNucleotideBackColor(c);
  return RGBToColor(r.R, r.G, r.B);
}
TColor Font(char c) {
  const TResidueColor r = GetNucleotideFontColor(c);
  return RGBToColor(r.R, r.G, r.B);
}

// Four rows: site 1 all A (identical), site 2 three A and one C, site 3 mixed; row 3 short.
class AlignCellLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    FillGrid(G, {{"s1", "AAGT"}, {"s2", "aAGT"}, {"s3", "AAC"}, {"s4", "ACTT"}});
    G.SetVisibleCounts(20, 10);
    G.SetCol(G.FixedCols() + 3);
    G.SetRow(4);
    G.SetSelection({G.Col(), 4, G.Col(), 4});
  }
  TAlignCellLook At(int site, int seq) {
    Counts.CountResidues(G, 1, G.MaxNoOfSites());
    Env.Counts = &Counts;
    return AlignCellLook(G, G.FixedCols() + site - 1, seq + 1, Env);
  }
  TAlignGrid G;
  TResidueCounts Counts;
  TAlignCellEnv Env;
};

TEST_F(AlignCellLooks, ResidueColoursUnderTheSwitches) {
  struct TCase {
    const char* What;
    bool UseColor, ShowBG, Conserved;
    int Level, Site, Seq;
    TColor Fill, Text;
  };
  const TCase cases[] = {
      {"colours and backgrounds: residue background, black text", true, true, false, 100, 2, 3, Back('C'), clAlignBlack},
      {"backgrounds off: coloured letter on white", true, false, false, 100, 2, 3, clAlignWhite, Font('C')},
      {"conserved at 100, backgrounds off: identical column coloured", true, false, true, 100, 1, 0, Back('A'),
       clAlignBlack},
      {"conserved at 100, backgrounds off: other column on white", true, false, true, 100, 2, 0, clAlignWhite, Font('A')},
      {"3 of 4 A at level 70: A highlighted", true, false, true, 70, 2, 1, Back('A'), clAlignBlack},
      {"3 of 4 A at level 70: the C is not", true, false, true, 70, 2, 3, clAlignWhite, Font('C')},
      {"3 of 4 A at level 80: 75% does not reach it", true, false, true, 80, 2, 1, clAlignWhite, Font('A')},
      {"lower case counts as its letter", true, false, true, 100, 1, 1, Back('a'), clAlignBlack},
      {"colours off, highlighted: white on black", false, false, true, 100, 1, 0, clAlignBlack, clAlignWhite},
      {"colours off, plain: black on white", false, false, true, 100, 2, 3, clAlignWhite, clAlignBlack},
      {"colours off, backgrounds on: black background", false, true, false, 100, 2, 3, clAlignBlack, clAlignWhite},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    G.SetUseColor(c.UseColor);
    G.SetShowBGColor(c.ShowBG);
    G.SetShowConserved(c.Conserved);
    G.SetConservedLevel(c.Level);
    const TAlignCellLook look = At(c.Site, c.Seq);
    EXPECT_EQ(look.Kind, ckResidue);
    EXPECT_EQ(look.Fill, c.Fill);
    EXPECT_EQ(look.TextColor, c.Text);
  }
}

TEST_F(AlignCellLooks, SelectionMarksMotifsAndFillEnd) {
  G.SetUseColor(true);
  G.SetShowBGColor(true);
  // A block: red text on pale yellow.
  G.SetSelection({G.FixedCols(), 1, G.FixedCols() + 1, 2});
  TAlignCellLook look = At(1, 0);
  EXPECT_EQ(look.Fill, clAlignPaleYellow);
  EXPECT_EQ(look.TextColor, clAlignRed);
  // A marked site: aqua outside the selection, aqua text on yellow inside it.
  G.SetMarkedSite(2, 1);
  look = At(1, 2);
  EXPECT_EQ(look.Fill, clAlignAqua);
  G.SetSelection({G.FixedCols(), 3, G.FixedCols(), 3});
  look = At(1, 2);
  EXPECT_EQ(look.Fill, clAlignYellow);
  EXPECT_EQ(look.TextColor, clAlignAqua);
  // The motif: yellow where it occurs, only while highlighted.
  G.SetSelection({G.FixedCols() + 3, 4, G.FixedCols() + 3, 4});
  G.SetMotif("GT");
  G.SetHighlightMotif(true);
  EXPECT_EQ(At(3, 0).Fill, clAlignYellow);
  EXPECT_EQ(At(4, 0).Fill, clAlignYellow);
  EXPECT_NE(At(2, 0).Fill, clAlignYellow);
  G.SetHighlightMotif(false);
  EXPECT_EQ(At(3, 0).Fill, Back('G'));
  // With the name editor open the selection is not shown.
  Env.NameEditorVisible = true;
  G.SetSelection({G.FixedCols(), 1, G.FixedCols(), 1});
  EXPECT_EQ(At(1, 0).Fill, Back('A'));
  Env.NameEditorVisible = false;
  // Past the end of the short row: a medium-gray '-' with fill ends on, blank without.
  look = At(4, 2);
  EXPECT_EQ(look.Text, "-");
  EXPECT_EQ(look.TextColor, clAlignMedGray);
  EXPECT_EQ(look.Fill, clAlignWhite);
  G.SetFillEnd(false);
  look = At(4, 2);
  EXPECT_TRUE(look.Text.empty());
  // A disabled grid shows gray letters on yellow.
  Env.Enabled = false;
  look = At(2, 3);
  EXPECT_EQ(look.TextColor, clAlignGray);
  EXPECT_EQ(look.Fill, clAlignYellow);
}

TEST_F(AlignCellLooks, HeaderNamesAndCursor) {
  // "*" only over identical columns (case ignored), never beyond the shortest sequence.
  EXPECT_EQ(GetHeaderText(G, G.FixedCols()), "*");
  EXPECT_EQ(GetHeaderText(G, G.FixedCols() + 1), "");
  EXPECT_EQ(GetHeaderText(G, G.FixedCols() + 3), "");  // all T, but row 3 is shorter
  TAlignGrid one;
  FillGrid(one, {{"x", "AAA"}});
  EXPECT_EQ(GetHeaderText(one, one.FixedCols()), "");
  TAlignGrid gaps;
  FillGrid(gaps, {{"x", "-A"}, {"y", "-C"}});
  EXPECT_EQ(GetHeaderText(gaps, gaps.FixedCols()), "*");

  // Name cells: number, ". " and name; navy on the hot colour when the whole row is selected.
  TAlignCellLook name = AlignCellLook(G, 0, 3, Env);
  EXPECT_EQ(name.Kind, ckName);
  EXPECT_EQ(name.Text, "3. s3");
  EXPECT_EQ(name.TextColor, clAlignBlack);
  EXPECT_EQ(name.Fill, Env.FixedColor);
  G.SelectSequence(1);
  G.SetSelection({G.FixedCols(), 2, G.ColCount() - 1, 4});
  for (int row = 2; row <= 4; ++row) EXPECT_EQ(AlignCellLook(G, 0, row, Env).TextColor, clAlignNavy) << row;
  EXPECT_EQ(AlignCellLook(G, 0, 1, Env).TextColor, clAlignBlack);
  EXPECT_EQ(AlignCellLook(G, 0, 2, Env).Fill, Env.FixedHotColor);

  // The group column, once shown, is column 1 with its own text place.
  G.Sequence(0)->GroupName = "g1";
  G.NameColumns().GetItem(1).SetVisible(true);
  ASSERT_EQ(G.FixedCols(), 2);
  TAlignCellLook group = AlignCellLook(G, 1, 1, Env);
  EXPECT_EQ(group.Kind, ckGroup);
  EXPECT_EQ(group.Text, "g1");
  EXPECT_EQ(group.TextY, 4);
  TAlignCellLook header = AlignCellLook(G, 1, 0, Env);
  EXPECT_EQ(header.Text, "Group Name");
  EXPECT_TRUE(header.HeaderEdge);
  // Sort triangles follow the column's sort state.
  G.NameColumns().GetItem(0).SortOrder = 2;
  EXPECT_EQ(AlignCellLook(G, 0, 0, Env).SortTriangle, 2);

  // The cursor cell alone gets the focus frame.
  G.SetSelection({G.FixedCols(), 1, G.FixedCols(), 1});
  G.SetCol(G.FixedCols() + 1);
  G.SetRow(2);
  EXPECT_TRUE(AlignCellLook(G, G.FixedCols() + 1, 2, Env).FocusFrame);
  EXPECT_FALSE(AlignCellLook(G, G.FixedCols(), 2, Env).FocusFrame);
}

TEST(AlignCellLookEmpty, OneRowOfCreamCellsWithFrames) {
  TAlignGrid g;
  testing::SetUpMainGrid(g, true);
  g.SetVisibleCounts(10, 5);
  TAlignCellEnv env;
  for (int c = g.FixedCols(); c < g.ColCount(); ++c) {
    const TAlignCellLook look = AlignCellLook(g, c, 1, env);
    EXPECT_EQ(look.Fill, g.IsCellSelected(c, 1) ? clAlignRed : clAlignCream);
    EXPECT_TRUE(look.FocusFrame);
  }
}

TEST(AlignCellLookRounding, HalvesGoToEven) {
  EXPECT_EQ(RoundHalf(5), 2);
  EXPECT_EQ(RoundHalf(7), 4);
  EXPECT_EQ(RoundHalf(9), 4);
  EXPECT_EQ(RoundHalf(10), 5);
}

TEST(AlignResidueCounts, ShareIsOverAllSequencesRoundedToEven) {
  TAlignGrid g;
  // Site 1: 1 of 8 A is 12.5% -> 12; site 2: 5 of 8 is 62.5% -> 62; the short rows count too.
  FillGrid(g, {{"a", "AA"}, {"b", "CA"}, {"c", "CA"}, {"d", "CA"}, {"e", "CA"}, {"f", "CC"}, {"g", "C"}, {"h", "C"}});
  TResidueCounts counts;
  counts.CountResidues(g, 1, 2);
  EXPECT_TRUE(counts.IsConservedResidue('A', 1, 12));
  EXPECT_FALSE(counts.IsConservedResidue('A', 1, 13));
  EXPECT_TRUE(counts.IsConservedResidue('a', 2, 62));
  EXPECT_FALSE(counts.IsConservedResidue('A', 2, 63));
  EXPECT_FALSE(counts.IsConservedResidue('N', 2, 1));  // ambiguity codes have no counter
  TAlignGrid p;
  FillGrid(p, {{"a", "W*"}, {"b", "W*"}}, false);
  counts.CountResidues(p, 1, 2);
  EXPECT_TRUE(counts.IsConservedResidue('W', 1, 100));
  EXPECT_FALSE(counts.IsConservedResidue('*', 2, 1));
}

}  // namespace
}  // namespace orva
