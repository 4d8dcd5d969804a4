// Undo as an invariant: seeded random scripts of editing commands with random selections. After
// each command one Undo gives back the sequences, names, groups, order, marks, cursor and
// selection exactly; the command then runs again (and must do the same), and undoing everything
// gives back the start with Modified off. Commands that only move gaps leave every residue.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/IClipboard.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/alignment/AlignGridFixture.h"

namespace orva {
namespace {

using testing::StateOf;
using testing::TGridState;
using testing::TRows;

// Feeds rows, read from FASTA files or simulated from a seed, to RunUndoScript, which drives one
// grid through a TUndoScript. Each step draws a selection, takes snapshots of the grid, the
// ungapped residues, the undo count and the generator, and then runs a command. Putting the
// generator back after the Undo makes the second run draw the same command with the same
// arguments, so the copy has to be taken after RandomSelection and before RandomCommand. A file
// that cannot be opened gives no rows, which the tests take as a reason to skip.
TRows ReadFastaRows(const std::string& path) {
  std::ifstream in(path);
  TRows rows;
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF line in place, and it would otherwise end up as
    // a residue.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      rows.emplace_back(line.substr(1), "");
    } else if (!rows.empty()) {
      for (char c : line) rows.back().second += c == '.' ? '-' : c;  // the files' gaps are '.'
    }
  }
  return rows;
}

// The rows are noisy copies of one random root. Taking the raw mt19937 output with % instead of a
// library distribution gives the same rows for a seed on every platform. Rows 3, 10, 17 and so on
// lose 0 to 39 sites at the end, so sites must be at least 39.
TRows SimulatedRows(int n, int sites, unsigned seed) {
  std::mt19937 rng(seed);
  std::string root(static_cast<size_t>(sites), 'A');
  for (char& c : root) c = "ACGT"[rng() % 4];
  TRows rows;
  for (int i = 0; i < n; ++i) {
    std::string s = root;
    for (char& c : s) {
      // Of 100 values, 0 to 7 redraw the base, which may give the same letter again, and 8 to 11
      // make it a gap.
      const unsigned r = rng() % 100;
      if (r < 8) c = "ACGT"[rng() % 4];
      else if (r < 12) c = '-';
    }
    // ragged ends on some rows
    if (i % 7 == 3) s.resize(s.size() - rng() % 40);
    rows.emplace_back("seq" + std::to_string(i), s);
  }
  return rows;
}

std::string Ungapped(const TAlignGrid& grid) {
  std::string r;
  for (int i = 0; i < grid.NoOfSeqs(); ++i) {
    for (char c : grid.Sequence(i)->UntranslatedSeqData)
      if (c != '-') r += c;
    // The separator shows a residue that crosses into another row: "AC|G|" and "A|CG|" differ
    // although their letters are the same.
    r += '|';
  }
  return r;
}

// Every random choice comes from Rng, so the same generator state on the same grid state repeats a
// command exactly. A new command must take its randomness from Below as well.
class TUndoScript {
 public:
  TUndoScript(TAlignGrid& grid, unsigned seed) : G(grid), Rng(seed) {}

  // Gives 0 to n - 1. When n is zero or negative it gives 0 and draws nothing from the generator.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Rng() % static_cast<unsigned>(n)); }

  void RandomSelection() {
    const int n = G.NoOfSeqs(), m = std::max(G.MaxNoOfSites(), 1);
    // Up to three more rows, cut at the last one: with n = 10, r1 = 8 and a draw of 3, r2 is
    // min(9, 11) = 9.
    const int r1 = Below(n), r2 = std::min(n - 1, r1 + Below(4));
    // The end may lie one past the longest row: with m = 100, s1 = 95 and a draw of 11, s2 is
    // min(101, 106) = 101.
    const int s1 = 1 + Below(m), s2 = std::min(m + 1, s1 + Below(12));
    switch (Below(6)) {
      case 0:  // a cell, maybe beyond a row's end
        G.SetCol(G.SiteToCol(s1));
        G.SetRow(r1 + TAlignGrid::FixedRows);
        G.CollapseSelection();
        break;
      case 1: {
        G.SelectSequence(r1);
        TGridRect r = G.Selection();
        r.Bottom = r2 + TAlignGrid::FixedRows;
        G.SetSelection(r);
        break;
      }
      case 2: {
        G.SelectSite(G.SiteToCol(s1));
        TGridRect r = G.Selection();
        r.Right = G.SiteToCol(s2);
        G.SetSelection(r);
        break;
      }
      // Draws 3, 4 and 5 all land here, so half of the selections are blocks.
      default:
        G.SetCol(G.SiteToCol(s1));
        G.SetRow(r1 + TAlignGrid::FixedRows);
        G.SetDataSelection(s1, r1, r2, s2);
        break;
    }
  }

  // One random editing command; Name says which, GapsOnly whether it may only move gaps.
  void RandomCommand(std::string& name, bool& gapsOnly) {
    // The caller passes an uninitialised flag, so it must be set before any case is chosen.
    gapsOnly = false;
    // keep a few sequences, so that the script goes on
    const bool keepRows = G.IsSeqSelected() && G.NoOfSeqs() - G.GetSelectedSeqCount() < 3;
    // The lower-case bases give the "upper" command something to change.
    const std::string residues = G.IsDNA() ? "ACGTacgtN" : "ACDEFGHIKLMNPQRSTVWY";
    switch (Below(24)) {
      case 0: {
        name = "type";
        const int seq = G.Row() - TAlignGrid::FixedRows;
        G.InsertBases(seq, G.Col() - G.FixedCols() + 1, std::string(1, residues[static_cast<size_t>(Below(static_cast<int>(residues.size())))]));
        G.UpdateColCount();
        break;
      }
      case 1: name = "gap"; gapsOnly = true; G.InsertGap(); break;
      case 2:
        name = "delete";
        // When whole sequences are selected and fewer than three would remain, the command does
        // nothing: 5 rows with 3 selected would leave 2. The step then counts as unrecorded.
        if (!keepRows) G.DeleteSelection();
        break;
      case 3: name = "delgaps"; gapsOnly = true; G.DeleteGapsInSelection(); break;
      case 4: name = "delgaponly"; gapsOnly = true; G.DeleteGapOnlySites(); break;
      case 5:
        name = "upper";
        if (G.IsBlockSelected() || G.IsSeqSelected()) G.ToUpperCase();
        break;
      case 6: name = "left"; gapsOnly = true; G.MoveBlockLeft(); break;
      case 7: name = "right"; gapsOnly = true; G.MoveBlockRight(); break;
      case 8: name = "up"; G.MoveSeqUp(); break;
      case 9: name = "down"; G.MoveSeqDown(); break;
      case 10:
        name = "cut";
        if (!keepRows) G.CutToClipboard();
        break;
      case 11: {
        name = "paste block";
        std::string text;
        // One to three lines of 0 to 5 residues, so the pasted block can be ragged and can hold
        // empty lines.
        for (int k = 0, lines = 1 + Below(3); k < lines; ++k) {
          for (int j = 0, len = Below(6); j < len; ++j) text += residues[static_cast<size_t>(Below(static_cast<int>(residues.size())))];
          text += "\r\n";
        }
        Clipboard().SetText(text);
        G.PasteFromClipboard();
        break;
      }
      case 12: {
        name = "copy and paste";  // sequence records when whole sequences are selected
        G.CopyToClipboard();
        G.PasteFromClipboard();
        break;
      }
      case 13:
        name = "paste fasta";
        // With only five possible names, repeated pastes soon bring in a name the grid already
        // has.
        Clipboard().SetText(">pasted " + std::to_string(Below(5)) + "\n" + residues.substr(0, 5) + "\n");
        G.PasteFromClipboard();
        break;
      case 14: name = "revcomp"; G.ReverseComplementSequences(); break;
      case 15: name = "reverse"; G.ReverseBlock(); break;
      case 16: name = "complement"; G.ComplementBlock(); break;
      case 17: name = "mark"; G.ToggleMarkSite(); break;
      case 18: name = "alignmarks"; gapsOnly = true; G.AlignMarkedSites(); break;
      case 19: name = "unmark"; G.UnmarkAllSites(); break;
      case 20: name = "insertblank"; G.InsertBlankSequence(); break;
      case 21:
        name = "deleteseqs";
        if (!keepRows) G.DeleteSelectedSequences();
        break;
      case 22: name = "sort"; G.SortByName(1 + Below(2)); break;
      case 23:
        name = "rename";
        // Half of the draws rename a sequence and half set a group; one group name in three is
        // empty.
        if (Below(2))
          G.SetSequenceName(Below(G.NoOfSeqs()), "renamed" + std::to_string(Below(1000)));
        else
          G.SetGroupName(Below(G.NoOfSeqs()), Below(3) ? "group" + std::to_string(Below(3)) : std::string());
        break;
    }
  }

  TAlignGrid& G;
  // RunUndoScript copies and restores this directly to replay a command.
  std::mt19937 Rng;
};

void RunUndoScript(const TRows& rows, bool isDNA, unsigned seed, int commands) {
  testing::FakeUserDialogs dialogs;  // every question answered by its default
  TAlignGrid grid;
  testing::FillGrid(grid, rows, isDNA);
  const TGridState start = StateOf(grid);
  TUndoScript script(grid, seed);
  int recorded = 0;
  for (int step = 0; step < commands; ++step) {
    script.RandomSelection();
    if (grid.IsEmpty()) break;
    const TGridState before = StateOf(grid);
    const std::string ungappedBefore = Ungapped(grid);
    // The undo count is how the loop tells whether a command recorded anything.
    const int records = grid.UndoList().Count();
    const std::mt19937 rngBefore = script.Rng;
    std::string name;
    bool gapsOnly;
    script.RandomCommand(name, gapsOnly);
    if (gapsOnly) {
      ASSERT_EQ(Ungapped(grid), ungappedBefore) << "step " << step << " " << name << " changed residues";
    }
    if (grid.UndoList().Count() == records) {
      // nothing recorded: nothing but the view may have changed
      ASSERT_EQ(StateOf(grid).Rows, before.Rows) << "step " << step << " " << name << " changed data unrecorded";
      continue;
    }
    ++recorded;
    const TGridState after = StateOf(grid);
    grid.Undo();
    // A command must be a single undo step; one that pushed two records would still show one too
    // many here.
    ASSERT_EQ(grid.UndoList().Count(), records) << "step " << step << " " << name;
    ASSERT_EQ(StateOf(grid), before) << "step " << step << " " << name << "\nbefore:\n"
                                     << testing::Describe(before) << "after undo:\n"
                                     << testing::Describe(StateOf(grid));
    // the same command again from the same state does the same
    script.Rng = rngBefore;
    // The script goes on from this second run, whose record stays on the list for the final
    // unwinding.
    script.RandomCommand(name, gapsOnly);
    ASSERT_EQ(StateOf(grid), after) << "step " << step << " " << name << " again";
  }
  // Keeps the test from passing on commands that did nothing: of 500, at least 126 must have
  // recorded a change.
  EXPECT_GT(recorded, commands / 4);
  while (grid.CanUndo()) grid.Undo();
  // Undoing the first record gives the state after the first random selection, not before it, so
  // only the rows are compared with the start.
  EXPECT_EQ(StateOf(grid).Rows, start.Rows);
  EXPECT_FALSE(grid.Modified());
}

const char* const kEmbossData = "/usr/share/EMBOSS/test/data/";

TEST(AlignGridUndo, RandomScriptsOnGlobins) {
  const TRows rows = ReadFastaRows(std::string(kEmbossData) + "globins.fasta");
  if (rows.empty()) GTEST_SKIP() << "EMBOSS test data not installed";
  // A failing ASSERT leaves only RunUndoScript, so the other seeds still run, each on a new grid.
  for (unsigned seed : {1u, 2u, 3u}) RunUndoScript(rows, false, seed, 500);
}

TEST(AlignGridUndo, RandomScriptsOnEcoli6s) {
  const TRows rows = ReadFastaRows(std::string(kEmbossData) + "ecoli6s.fasta");
  if (rows.empty()) GTEST_SKIP() << "EMBOSS test data not installed";
  for (unsigned seed : {4u, 5u, 6u}) RunUndoScript(rows, true, seed, 500);
}

TEST(AlignGridUndo, RandomScriptsOnSimulatedAlignment) {
  // Seed 7 makes the rows and seed 8 the script.
  RunUndoScript(SimulatedRows(50, 2000, 7), true, 8, 500);
}

}  // namespace
}  // namespace orva
