// The grid's key, typing, press and drag rules, and the checks of edited names.
#include <gtest/gtest.h>

#include "tests/ui/alignment/AlignGridFixture.h"
#include "ui/alignment/MAlignGridInput.h"

namespace orva {
namespace {

using testing::FillGrid;
using testing::TRows;
using testing::Texts;
using testing::TRows;

void Cursor(TAlignGrid& g, int site, int seq) {
  const int c = g.FixedCols() + site - 1, r = seq + 1;
  g.SetCol(c);
  g.SetRow(r);
  g.SetSelection({c, r, c, r});
  g.SetSelAnchor({c, r});
}

TEST(AlignGridInput, TypingFollowsTheDataType) {
  struct TCase {
    bool Dna;
    char Key;
    const char* After;
    int CursorSite;
  };
  const TCase cases[] = {
      {true, 'a', "ACaGT", 4},   // inserted before the cursor's residue, case kept, cursor right
      {true, 'J', "ACGT", 3},    // not a base: nothing
      {false, 'J', "ACGT", 3},   // not an amino acid either
      {false, '*', "AC*GT", 4},  // a stop is a protein residue
      {false, 'X', "ACXGT", 4},
      {true, '-', "AC-GT", 4},   // a gap through gap editing
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.Key) + (c.Dna ? " into DNA" : " into protein"));
    TAlignGrid g;
    FillGrid(g, {{"a", "ACGT"}, {"b", "ACGT"}}, c.Dna);
    Cursor(g, 3, 0);
    AlignKeyPress(g, c.Key);
    EXPECT_EQ(Texts(g)[0], c.After);
    EXPECT_EQ(g.Col() - g.FixedCols() + 1, c.CursorSite);
  }
  // Typing past the end appends, and the cursor stops just after the last residue.
  TAlignGrid g;
  FillGrid(g, {{"a", "AC"}, {"b", "ACGTT"}});
  Cursor(g, 5, 0);
  AlignKeyPress(g, 'g');
  EXPECT_EQ(Texts(g)[0], "ACg");
  EXPECT_EQ(g.Col() - g.FixedCols() + 1, 4);
}

TEST(AlignGridInput, BackspaceRemovesOnlyWhatTheSwitchesAllow) {
  TAlignGrid g;
  FillGrid(g, {{"a", "AC-GT"}, {"b", "ACGGT"}});
  g.SetEditEnabled(false);
  g.SetGapEditing(true);
  Cursor(g, 4, 0);  // a gap to the left
  EXPECT_TRUE(AlignKeyDown(g, Qt::Key_Backspace, 0, false));
  EXPECT_EQ(Texts(g)[0], "ACGT");
  EXPECT_EQ(g.Col() - g.FixedCols() + 1, 3);
  Cursor(g, 3, 0);  // a base to the left: kept
  AlignKeyDown(g, Qt::Key_Backspace, 0, false);
  EXPECT_EQ(Texts(g)[0], "ACGT");
  // With base editing on the base goes too; in the first site column nothing happens.
  g.SetEditEnabled(true);
  AlignKeyDown(g, Qt::Key_Backspace, 0, false);
  EXPECT_EQ(Texts(g)[0], "AGT");
  Cursor(g, 1, 1);
  EXPECT_FALSE(AlignKeyDown(g, Qt::Key_Backspace, 0, false));
  EXPECT_EQ(Texts(g)[1], "ACGGT");
}

TEST(AlignGridInput, KeyTable) {
  TAlignGrid g;
  TRows rows;
  for (int i = 0; i < 30; ++i) rows.push_back({"s" + std::to_string(i), "AC--GTACGT"});
  FillGrid(g, rows);
  g.SetVisibleCounts(5, 10);

  // Ctrl+Up with whole sequences selected pages the row selection up.
  g.SelectSequence(24);
  ASSERT_TRUE(g.IsSeqSelected());
  EXPECT_TRUE(AlignKeyDown(g, Qt::Key_Up, asCtrl, false));
  EXPECT_EQ(g.Selection().Top, 15);
  EXPECT_EQ(g.Selection().Bottom, 15);
  EXPECT_LE(g.TopRow(), 15);
  // Ctrl+Down back, not past the last sequence.
  g.SelectSequence(27);
  AlignKeyDown(g, Qt::Key_Down, asCtrl, false);
  EXPECT_EQ(g.Selection().Top, 30);

  // Up and Down move a row selection by one; Escape collapses it.
  g.SelectSequence(4);
  AlignKeyDown(g, Qt::Key_Up, 0, false);
  EXPECT_EQ(g.Selection().Top, 4);
  EXPECT_TRUE(g.IsSeqSelected());
  AlignKeyDown(g, Qt::Key_Escape, 0, false);
  EXPECT_FALSE(g.IsSeqSelected());

  // Alt+Down moves the selected sequence down.
  g.SelectSequence(0);
  AlignKeyDown(g, Qt::Key_Down, asAlt, false);
  EXPECT_EQ(g.Sequence(1)->SeqName, "s0");

  // Plain arrows move the cursor and keep it in view; Shift extends from the anchor.
  Cursor(g, 1, 0);
  AlignKeyDown(g, Qt::Key_Right, 0, false);
  AlignKeyDown(g, Qt::Key_Right, asShift, false);
  AlignKeyDown(g, Qt::Key_Down, asShift, false);
  EXPECT_EQ(g.Selection(), (TGridRect{g.FixedCols() + 1, 1, g.FixedCols() + 2, 2}));
  EXPECT_TRUE(g.IsBlockSelected());
  for (int k = 0; k < 7; ++k) AlignKeyDown(g, Qt::Key_Right, 0, false);
  EXPECT_GE(g.LeftCol() + g.VisibleColCount(), g.Col() + 1);

  // Delete with gap editing only removes the gaps of the block.
  g.SetEditEnabled(false);
  g.SelectBlock(g.FixedCols(), 0, 0, g.FixedCols() + 4);
  AlignKeyDown(g, Qt::Key_Delete, 0, false);
  EXPECT_EQ(Texts(g)[0], "ACGTACGT");
  // Delete with whole sequences selected and editing off does nothing.
  g.SelectSequence(2);
  AlignKeyDown(g, Qt::Key_Delete, 0, false);
  EXPECT_EQ(g.NoOfSeqs(), 30);
  g.SetEditEnabled(true);
  AlignKeyDown(g, Qt::Key_Delete, 0, false);
  EXPECT_EQ(g.NoOfSeqs(), 29);
}

TEST(AlignGridInput, PressesAndDrags) {
  TAlignGrid g;
  FillGrid(g, {{"a", "ACGTAC"}, {"b", "ACGTAC"}, {"c", "ACGTAC"}, {"d", "ACGTAC"}});
  g.SetOptions(g.Options() | goRangeSelect | goRowMoving);
  g.SetVisibleCounts(10, 10);
  // A click on a name selects the row; Shift+click on another extends to it.
  AlignMouseDown(g, abLeft, 0, false, 0, 2);
  EXPECT_TRUE(g.IsSeqSelected());
  AlignMouseDown(g, abLeft, asShift, false, 0, 4);
  EXPECT_EQ(g.Selection().Top, 2);
  EXPECT_EQ(g.Selection().Bottom, 4);
  // A plain click on a name inside the row selection collapses it to one cell of that row.
  AlignMouseDown(g, abLeft, 0, false, 0, 3);
  EXPECT_FALSE(g.IsSeqSelected());
  EXPECT_EQ(g.Selection(), (TGridRect{g.LeftCol(), 3, g.LeftCol(), 3}));
  // A double click on a name asks for the name editor.
  const TAlignPressResult edit = AlignMouseDown(g, abLeft, 0, true, 0, 2);
  EXPECT_EQ(edit.EditName, 1);
  EXPECT_FALSE(edit.EditGroup);

  // Dragging over residues moves no selection.
  Cursor(g, 2, 1);
  const TGridRect before = g.Selection();
  AlignMouseMove(g, g.FixedCols() + 4, false, false);
  EXPECT_EQ(g.Selection(), before);
  // In the header after a site column was selected, the column selection grows.
  AlignMouseDown(g, abLeft, 0, false, g.FixedCols() + 1, 0);
  ASSERT_TRUE(AreSitesSelected(g));
  AlignMouseMove(g, g.FixedCols() + 3, false, false);
  EXPECT_EQ(g.Selection().Left, g.FixedCols() + 1);
  EXPECT_EQ(g.Selection().Right, g.FixedCols() + 3);
  // Ctrl+click marks the site.
  AlignMouseDown(g, abLeft, asCtrl, false, g.FixedCols() + 2, 2);
  EXPECT_EQ(g.Sequence(1)->MarkedSite, 3);
}

TEST(AlignGridInput, EditedNamesAreChecked) {
  TAlignGrid g;
  FillGrid(g, {{"alpha", "AC"}, {"beta", "AC"}});
  struct TCase {
    const char* Text;
    bool Accepted, Changed;
    const char* Message;
    int SelStart;
  };
  const TCase cases[] = {
      {"ab#c", false, false, "A forbidden character '#' is found.", 2},
      {"_x", false, false, "'_' is forbidden for the first character in the ORVA format.", 0},
      {"beta", false, false, "The sequence name already exists. An unique name is required.", 0},
      {"", true, false, "", 0},
      {"  alpha ", true, false, "", 0},
      {" gamma 1 ", true, true, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TNameCommit r = CheckSequenceName(g, 0, c.Text);
    EXPECT_EQ(r.Accepted, c.Accepted);
    EXPECT_EQ(r.Changed, c.Changed);
    EXPECT_EQ(r.Message, c.Message);
    if (!c.Accepted && r.SelLength == 1) {
      EXPECT_EQ(r.SelStart, c.SelStart);
    }
    if (c.Changed) {
      EXPECT_EQ(r.Name, "gamma 1");
    }
  }
  // Groups need not be unique, and an emptied group is stored.
  g.Sequence(1)->GroupName = "g";
  EXPECT_TRUE(CheckGroupName(g, 0, "g").Changed);
  g.Sequence(0)->GroupName = "g";
  const TNameCommit cleared = CheckGroupName(g, 0, "");
  EXPECT_TRUE(cleared.Accepted && cleared.Changed);
  EXPECT_EQ(CheckGroupName(g, 0, "g#").Message, "A forbidden character '#' is found.");
}

}  // namespace
}  // namespace orva
