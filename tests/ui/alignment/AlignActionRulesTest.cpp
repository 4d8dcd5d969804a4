// The explorer's enabling rules as one table: each row a state of the window, with the expected
// enabled and checked state of the actions it touches.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/alignment/MAlignActionRules.h"

namespace orva {
namespace {

// A filled grid with one site of one sequence selected, neither as a block nor as whole sequences.
// Most rows start from this state and change only what they test, so a change here shifts what
// many of them mean.
TAlignActionInput WithData() {
  TAlignActionInput in;
  in.HasData = true;
  in.DnaGridIsProteinCoding = true;
  in.CanCopy = in.CanCut = true;
  in.SelectedSiteCount = 1;
  in.SelectedSeqCount = 1;
  return in;
}

// A row names only the actions of interest; the others are not looked at. The letters of a string
// are tested one by one, so "DU" asks for both.
struct TRow {
  const char* What;
  TAlignActionInput In;
  // action -> "E" enabled, "D" disabled, "C" checked, "U" unchecked, "EC", "EU", "DU", ...
  std::map<TAlignAction, std::string> Expect;
};

void Check(const TRow& row) {
  SCOPED_TRACE(row.What);
  const TAlignActionStates st = AlignActionRules(row.In);
  for (const auto& [action, want] : row.Expect) {
    SCOPED_TRACE(AlignActionName(action));
    // Enabled and Checked are read only for an action the rules have set, so this comes first. A
    // failure leaves the function and skips the rest of the row, but the loop over the rows goes
    // on.
    ASSERT_TRUE(st[action].Touched);
    for (char c : want) {
      if (c == 'E') {
        EXPECT_TRUE(st[action].Enabled);
      } else if (c == 'D') {
        EXPECT_FALSE(st[action].Enabled);
      } else if (c == 'C') {
        EXPECT_EQ(st[action].Checked, 1);
      } else if (c == 'U') {
        EXPECT_EQ(st[action].Checked, 0);
      }
    }
  }
}

TEST(AlignActionRules, TableOfWindowStates) {
  std::vector<TRow> rows;
  {
    // Opening and adding stay enabled, so a first alignment can come in. aaUseColor is expected
    // unchecked here but checked in the row with data, although neither row sets a colour field.
    TAlignActionInput in;  // no data, base editing on
    rows.push_back({"no data", in,
                    {{aaNewFile, "E"}, {aaOpenFile, "E"}, {aaOpenFileItem, "E"}, {aaOpenAlignmentSessionItem, "E"},
                     {aaImportFromFileItem, "E"}, {aaAddSeq, "E"}, {aaAddClipbrd, "E"}, {aaAddFromFile, "E"},
                     {aaSaveSession, "D"}, {aaClose, "D"}, {aaExportFASTA, "D"}, {aaExportORVA, "D"},
                     {aaExportPaup, "D"}, {aaSaveFileItem, "D"}, {aaSelectAll, "D"}, {aaCopy, "D"}, {aaCut, "D"},
                     {aaFind, "D"}, {aaClustalAlign, "D"}, {aaUndo, "D"}, {aaPaste, "D"}, {aaUseColor, "DU"},
                     {aaShowBgColor, "DU"}, {aaTranslate, "D"}, {aaAnalyze, "D"}, {aaMarkConserved, "DU"},
                     {aaMarkNone, "C"}, {aaSiteIndex, "D"}}});
  }
  {
    TAlignActionInput in;
    // Undo and paste follow their own flags and do not wait for data.
    in.CanUndo = in.CanPaste = true;
    rows.push_back({"no data, undo records and a clipboard", in, {{aaUndo, "E"}, {aaPaste, "E"}}});
  }
  // With a single cell selected, reversing and deleting sequences are off; the motif and unmark
  // actions are off because no motif is set and no site is marked.
  rows.push_back({"DNA page with data", WithData(),
                  {{aaNewFile, "E"}, {aaOpenFile, "E"}, {aaSaveSession, "E"}, {aaClose, "E"}, {aaExportORVA, "E"},
                   {aaCopy, "E"}, {aaCut, "E"}, {aaDelete, "E"}, {aaFind, "E"}, {aaFindNext, "E"}, {aaMarkSite, "E"},
                   {aaHighlightMotif, "D"}, {aaUnmarkSite, "D"}, {aaAlignMarkedSites, "D"}, {aaClustalAlign, "E"},
                   {aaMuscleAlign, "E"}, {aaFillEnd, "E"}, {aaEditEnabled, "EC"}, {aaEditSeqName, "E"},
                   {aaEditGrpName, "E"}, {aaDataType, "E"}, {aaDNAMenuItem, "EC"}, {aaProteinMenuItem, "EU"},
                   {aaGeneticCode, "E"}, {aaTranslate, "E"}, {aaUseColor, "EC"}, {aaShowBgColor, "EU"},
                   {aaDelSeq, "D"}, {aaRevComp, "D"}, {aaRev, "D"}, {aaAnalyze, "E"}, {aaSpeciesVisible, "C"},
                   {aaGroupNameVisible, "U"}}});
  {
    // CanCut is still true here from the base state, yet cut is off while copy stays on. Opening
    // files is off too, unlike in the row without any data.
    TAlignActionInput in = WithData();
    in.OnProteinPage = true;
    in.EditEnabled = false;
    in.CurrentIsNucleotide = false;
    rows.push_back({"protein page", in,
                    {{aaNewFile, "D"}, {aaOpenFile, "D"}, {aaOpenAlignmentSessionItem, "D"}, {aaImportFromFileItem, "D"},
                     {aaCut, "D"}, {aaDelete, "D"}, {aaCopy, "E"}, {aaEditSeqName, "D"}, {aaEditGrpName, "D"},
                     {aaFillEnd, "D"}, {aaEditEnabled, "D"}, {aaDataType, "D"}, {aaGeneticCode, "D"},
                     {aaTranslate, "E"}, {aaRev, "D"}, {aaSaveSession, "E"}}});
  }
  {
    // Reversing or complementing alone works on a block, but aaRevComp and aaDelSeq need whole
    // sequences, as the next row shows.
    TAlignActionInput in = WithData();
    in.BlockSelected = true;
    in.SelectedSiteCount = 3;
    in.SelectedSeqCount = 2;
    in.CanDeleteGaps = true;
    rows.push_back({"a block", in,
                    {{aaRev, "E"}, {aaComp, "E"}, {aaRevComp, "D"}, {aaDelSeq, "D"}, {aaDelGap, "E"},
                     {aaClustalAlign, "E"}}});
  }
  {
    TAlignActionInput in = WithData();
    in.SeqSelected = true;
    in.SelectedSiteCount = 40;
    in.SelectedSeqCount = 2;
    rows.push_back({"whole sequences", in, {{aaDelSeq, "E"}, {aaRevComp, "E"}, {aaRev, "E"}, {aaClustalAlign, "E"}}});
  }
  {
    // Neither selection flag is set, so this selection is known only by its counts: 2 sites of 4
    // sequences are enough to align.
    TAlignActionInput in = WithData();
    in.SelectedSiteCount = 2;
    in.SelectedSeqCount = 4;
    rows.push_back({"whole sites", in, {{aaDelSeq, "D"}, {aaRevComp, "D"}, {aaClustalAlign, "E"}, {aaMuscleAlign, "E"}}});
  }
  {
    // Several sites of one sequence leave nothing to align them with. A single cell, in the row
    // after, keeps alignment enabled.
    TAlignActionInput in = WithData();
    in.BlockSelected = true;
    in.SelectedSiteCount = 2;
    in.SelectedSeqCount = 1;
    rows.push_back({"two sites of one sequence", in, {{aaClustalAlign, "D"}, {aaMuscleAlign, "D"}}});
  }
  rows.push_back({"one site of one sequence", WithData(), {{aaClustalAlign, "E"}, {aaMuscleAlign, "E"}}});
  {
    // The switch itself stays enabled, so editing can be turned on again; on the protein page it
    // is disabled.
    TAlignActionInput in = WithData();
    in.EditEnabled = false;
    in.CanCut = false;
    rows.push_back({"base editing off", in,
                    {{aaEditEnabled, "EU"}, {aaAddSeq, "D"}, {aaAddClipbrd, "D"}, {aaAddFromFile, "D"},
                     {aaEditSeqName, "D"}, {aaCut, "D"}, {aaDelete, "D"}, {aaCopy, "E"}}});
  }
  {
    TAlignActionInput in = WithData();
    in.MotifSet = true;
    in.HighlightMotif = true;
    rows.push_back({"motif set", in, {{aaHighlightMotif, "EC"}}});
  }
  {
    TAlignActionInput in = WithData();
    in.HasMarkedSites = true;
    rows.push_back({"marks present", in, {{aaUnmarkSite, "E"}, {aaAlignMarkedSites, "E"}, {aaFindMark, "E"}}});
  }
  {
    // No level item stands for 75, so none is checked, but aaMarkNone is unchecked too because
    // conserved sites are shown.
    TAlignActionInput in = WithData();
    in.ShowConserved = true;
    in.ConservedLevel = 75;
    rows.push_back({"conserved at 75 (from a session)", in,
                    {{aaMarkConserved, "EC"}, {aaMarkNone, "U"}, {aaMark50, "U"}, {aaMark60, "U"}, {aaMark70, "U"},
                     {aaMark80, "U"}, {aaMark90, "U"}, {aaMark100, "U"}}});
    // The row above holds its own copy of the input, so changing the level here does not touch it.
    in.ConservedLevel = 70;
    rows.push_back({"conserved at 70", in, {{aaMark70, "C"}, {aaMark60, "U"}, {aaMark100, "U"}}});
  }
  {
    TAlignActionInput in = WithData();
    in.Analyzing = true;
    rows.push_back({"analysing", in, {{aaAnalyze, "D"}, {aaSaveSession, "E"}}});
  }
  {
    TAlignActionInput in = WithData();
    in.DnaGridIsNucleotide = false;
    in.DnaGridIsProteinCoding = false;
    in.CurrentIsNucleotide = false;
    // Selecting whole sequences enables reversing in an earlier row, so here it is the data type
    // that turns it off.
    in.SeqSelected = true;
    rows.push_back({"protein alignment on the main page", in,
                    {{aaDNAMenuItem, "EU"}, {aaProteinMenuItem, "EC"}, {aaTranslate, "D"}, {aaGeneticCode, "D"},
                     {aaRevComp, "D"}, {aaRev, "D"}}});
  }
  for (const TRow& r : rows) Check(r);
}

TEST(AlignActionRules, NamesAreTheDesignNames) {
  EXPECT_STREQ(AlignActionName(aaNewFile), "ActionNewFile");
  EXPECT_STREQ(AlignActionName(aaOpenAlignmentSessionItem), "OpenAlignmentSessionItem");
  EXPECT_STREQ(AlignActionName(aaMarkNone), "Mark_none1");
  EXPECT_STREQ(AlignActionName(aaMark100), "Mark100Level1");
  // Covers each value from 0 to aaCount - 1, so an action whose name is empty shows up here with
  // its number.
  for (int a = 0; a < aaCount; ++a) EXPECT_STRNE(AlignActionName(static_cast<TAlignAction>(a)), "") << a;
}

}  // namespace
}  // namespace orva
