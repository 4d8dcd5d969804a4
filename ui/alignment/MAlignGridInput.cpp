/*
 * Turns key presses, typed characters and mouse events into cursor, selection, scroll and edit
 * calls on a TAlignGrid, and judges names typed for sequences and groups. Nothing is kept here
 * between events: cursor, selection, anchor and scroll position live in the grid and are read anew
 * each time. AlignKeyDown offers a key to CtrlKey or PlainKey first, and their false result passes
 * it on to InheritedKey, the ordinary cursor move. Selections are in grid coordinates, with data
 * starting at column FixedCols and row 1, so site and sequence numbers are converted on the way.
 * The name checks only return a verdict and change nothing in the grid.
 */
#include "ui/alignment/MAlignGridInput.h"

#include <algorithm>
#include <cctype>

#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

int FirstDataCol(const TAlignGrid& g) { return g.FixedCols(); }
// Never less than the first data column, even in a grid without sites, because std::clamp in
// MoveCursor needs its lower bound not to exceed the upper one. LastRow does the same for rows.
int LastCol(const TAlignGrid& g) { return std::max(g.ColCount() - 1, g.FixedCols()); }
int LastRow(const TAlignGrid& g) { return std::max(g.RowCount() - 1, 1); }

// Scrolls just far enough to show the cursor: with 50 visible columns and the cursor on column
// 120, the left column becomes 71, so that 71 to 120 are shown. A view with no visible columns or
// rows is not scrolled in that direction.
void KeepCursorVisible(TAlignGrid& g) {
  if (g.VisibleColCount() > 0) {
    if (g.Col() >= g.FixedCols() && g.Col() < g.LeftCol()) g.SetLeftCol(g.Col());
    if (g.Col() >= g.LeftCol() + g.VisibleColCount()) g.SetLeftCol(g.Col() - g.VisibleColCount() + 1);
  }
  if (g.VisibleRowCount() > 0) {
    if (g.Row() < g.TopRow()) g.SetTopRow(g.Row());
    if (g.Row() >= g.TopRow() + g.VisibleRowCount()) g.SetTopRow(g.Row() - g.VisibleRowCount() + 1);
  }
}

// The grid's own cursor move: a plain move collapses the selection onto the cursor, Shift extends
// it from the anchor.
void MoveCursor(TAlignGrid& g, int col, int row, bool extend) {
  col = std::clamp(col, FirstDataCol(g), LastCol(g));
  row = std::clamp(row, 1, LastRow(g));
  g.SetCol(col);
  g.SetRow(row);
  if (extend) {
    const TGridCoord a = g.SelAnchor();
    // The anchor may lie in the name columns or the header row. It is pulled into the data area,
    // so that extending never selects fixed cells.
    const int ax = std::max(a.X, g.FixedCols()), ay = std::max(a.Y, 1);
    // The anchor itself is not moved, so the next Shift move extends from the same cell: anchor
    // column 10 and cursor column 7 select 7 to 10.
    g.SetSelection({std::min(ax, col), std::min(ay, row), std::max(ax, col), std::max(ay, row)});
  } else {
    g.SetSelection({col, row, col, row});
    g.SetSelAnchor({col, row});
  }
  KeepCursorVisible(g);
}

// The target may overshoot the grid, as MoveCursor clamps it. Returns false only for keys that do
// not move the cursor.
bool InheritedKey(TAlignGrid& g, int key, unsigned shift) {
  const bool extend = (shift & asShift) != 0;
  const int pageRows = std::max(g.VisibleRowCount(), 1);
  int c = g.Col(), r = g.Row();
  switch (key) {
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Home: c = FirstDataCol(g); if (shift & asCtrl) r = 1; break;
    case Qt::Key_End: c = LastCol(g); if (shift & asCtrl) r = LastRow(g); break;
    case Qt::Key_PageUp: r -= pageRows; break;
    case Qt::Key_PageDown: r += pageRows; break;
    default: return false;
  }
  MoveCursor(g, c, r, extend);
  return true;
}

// After a Ctrl key: page the view until the selection is shown.
void PageAfterCtrl(TAlignGrid& g, int key) {
  const TGridRect s = g.Selection();
  if ((key == Qt::Key_Left || key == Qt::Key_Right) && AreSitesSelected(g) && g.VisibleColCount() > 0) {
    const int page = g.VisibleColCount(), maxSites = g.MaxNoOfSites();
    int left = g.LeftCol();
    while (s.Left < left && left > g.FixedCols()) left = std::max(left - page, g.FixedCols());
    while (s.Left >= left + page) left += page;
    // When less than a full further page follows, the view is set flush with the last site. With 2
    // fixed columns, 120 sites and a page of 50, left 52 becomes 72 and shows columns 72 to 121.
    if (left + 2 * page > maxSites + g.FixedCols()) left = std::max(maxSites + g.FixedCols() - page, g.FixedCols());
    // The flush position may have passed the selection: a selection at column 60 brings left back
    // from 72 to 60.
    if (s.Left < left) left = s.Left;
    g.SetLeftCol(left);
  } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && g.IsSeqSelected() && g.VisibleRowCount() > 0) {
    const int page = g.VisibleRowCount(), n = g.NoOfSeqs();
    int top = g.TopRow();
    while (s.Top < top && top > 1) top = std::max(top - page, 1);
    while (s.Top >= top + page) top += page;
    // The same end rule for rows, which run from 1 to n: with 100 sequences and a page of 30, top
    // 61 becomes 71.
    if (top + 2 * page > n + 1) top = std::max(n - page + 1, 1);
    if (s.Top < top) top = s.Top;
    g.SetTopRow(top);
  }
}

// Moves a selection of whole sites or sequences by one page and shrinks it to a single column or
// row. False, as at the first or last one, lets AlignKeyDown try InheritedKey.
bool CtrlKey(TAlignGrid& g, int key) {
  const TGridRect s = g.Selection();
  const int fc = g.FixedCols();
  switch (key) {
    case Qt::Key_Left:
      // Column minus fixed columns plus one is the one-based site number, so this asks for at
      // least one site to the left.
      if (AreSitesSelected(g) && s.Left - fc + 1 >= 2) {
        const int c = std::max(s.Left - g.VisibleColCount(), fc);
        g.SetSelection({c, s.Top, c, s.Bottom});
        g.SetCol(c);
        return true;
      }
      return false;
    case Qt::Key_Right:
      if (AreSitesSelected(g) && s.Right - fc + 1 < g.MaxNoOfSites()) {
        const int c = std::min(s.Left + g.VisibleColCount(), g.MaxNoOfSites() + fc - 1);
        g.SetSelection({c, s.Top, c, s.Bottom});
        g.SetCol(c);
        return true;
      }
      return false;
    case Qt::Key_Up:
      if (g.IsSeqSelected() && s.Top >= 2) {
        const int r = std::max(s.Top - g.VisibleRowCount(), 1);
        g.SetSelection({s.Left, r, s.Right, r});
        g.SetRow(r);
        return true;
      }
      return false;
    case Qt::Key_Down:
      if (g.IsSeqSelected() && s.Bottom < g.NoOfSeqs()) {
        const int r = std::min(s.Top + g.VisibleRowCount(), g.NoOfSeqs());
        g.SetSelection({s.Left, r, s.Right, r});
        g.SetRow(r);
        return true;
      }
      return false;
    case Qt::Key_Delete:
      g.DeleteGapsInSelection();
      return true;
    default:
      return false;
  }
}

bool Backspace(TAlignGrid& g) {
  if (g.IsBlockSelected() || g.Col() <= g.FixedCols()) return false;
  // The cursor's zero-based site index is also the one-based position of the base to its left:
  // with 2 fixed columns and the cursor on column 7, site is 5 and the base tested is t[4].
  const int seq = g.Row() - TAlignGrid::FixedRows, site = g.Col() - g.FixedCols();
  if (seq < 0 || seq >= g.NoOfSeqs()) return false;
  const std::string& t = g.Sequence(seq)->UntranslatedSeqData;
  const bool gapLeft = site >= 1 && site <= static_cast<int>(t.size()) && t[static_cast<size_t>(site - 1)] == '-';
  // With gap editing alone, only a gap may be removed.
  if (!(g.EditEnabled() || (g.GapEditing() && gapLeft))) return false;
  // A cursor further right than the column just after the last base has no base to its left.
  if (site > static_cast<int>(t.size())) return false;
  g.DeleteBases(seq, site, 1);
  g.SetCol(g.Col() - 1);
  g.UpdateColCount();
  return true;
}

// True consumes the key. False passes it to InheritedKey, which would collapse the selection on an
// arrow key.
bool PlainKey(TAlignGrid& g, int key, bool nameEditorVisible) {
  const TGridRect s = g.Selection();
  const bool sites = AreSitesSelected(g), seqs = g.IsSeqSelected();
  switch (key) {
    case Qt::Key_Backspace:
      return Backspace(g);
    case Qt::Key_Escape:
      if (seqs || g.IsBlockSelected()) g.CollapseSelection();
      return true;
    case Qt::Key_Left:
      if (sites) {
        if (s.Left - g.FixedCols() + 1 >= 2) {
          g.SetSelection({s.Left - 1, s.Top, s.Right - 1, s.Bottom});
          if (s.Left - 1 < g.LeftCol()) g.SetLeftCol(s.Left - 1);
        }
        // Consumed even at the first site, where nothing moves, so that the site selection
        // survives.
        return true;
      }
      if (seqs) {
        // With whole sequences selected the cursor enters the visible columns from the far side:
        // with left column 30 and 50 visible, Left goes to column 79, while Right goes to column
        // 30.
        g.SetCol(g.LeftCol() + g.VisibleColCount() - 1);
        return true;
      }
      return false;
    case Qt::Key_Right:
      if (sites) {
        if (s.Right - g.FixedCols() + 1 < g.MaxNoOfSites()) {
          g.SetSelection({s.Left + 1, s.Top, s.Right + 1, s.Bottom});
          // Scrolls so that the new right edge of the selection becomes the last visible column.
          if (s.Right + 1 >= g.LeftCol() + g.VisibleColCount()) g.SetLeftCol(s.Right + 1 - g.VisibleColCount());
        }
        return true;
      }
      if (seqs) {
        g.SetCol(g.LeftCol());
        return true;
      }
      return false;
    case Qt::Key_Up:
      if (seqs) {
        if (s.Top >= 2) {
          g.SetSelection({s.Left, s.Top - 1, s.Right, s.Bottom - 1});
          if (s.Top - 1 < g.TopRow()) g.SetTopRow(s.Top - 1);
        }
        return true;
      }
      if (sites) {
        g.SetRow(g.TopRow() + g.VisibleRowCount() - 1);
        return true;
      }
      return false;
    case Qt::Key_Down:
      if (seqs) {
        if (s.Bottom < g.NoOfSeqs()) {
          g.SetSelection({s.Left, s.Top + 1, s.Right, s.Bottom + 1});
          if (s.Bottom + 1 >= g.TopRow() + g.VisibleRowCount()) g.SetTopRow(s.Bottom + 1 - g.VisibleRowCount());
        }
        return true;
      }
      if (sites) {
        g.SetRow(g.TopRow());
        return true;
      }
      return false;
    case Qt::Key_Delete:
      if (seqs) {
        if (g.EditEnabled()) g.DeleteSelection();
        return true;
      }
      // InheritedKey does not take Delete either, so the key is reported as unhandled while a name
      // is being edited.
      if (nameEditorVisible) return false;
      if (g.EditEnabled()) {
        g.DeleteSelection();
        return true;
      }
      if (g.GapEditing()) {
        g.DeleteGapsInSelection();
        return true;
      }
      return false;
    default:
      return false;
  }
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// p is one-based and SelStart zero-based: p = 3 marks the character at index 2. A p outside the
// text shows a blank in the message.
void RefuseAt(TNameCommit& r, const std::string& text, int p) {
  const char c = p >= 1 && p <= static_cast<int>(text.size()) ? text[static_cast<size_t>(p - 1)] : ' ';
  if (p == 1)
    r.Message = std::string("'") + c + "' is forbidden for the first character in the ORVA format.";
  else
    r.Message = std::string("A forbidden character '") + c + "' is found.";
  r.SelStart = p - 1;
  r.SelLength = 1;
}

}  // namespace

// Sites count as selected when the selection covers every sequence row. With a single sequence any
// one cell would do that, hence the demand for more than one.
bool AreSitesSelected(const TAlignGrid& g) {
  if (g.IsEmpty()) return false;
  const TGridRect& s = g.Selection();
  return s.Top <= 1 && s.Bottom >= g.RowCount() - 1 && s.Left >= g.FixedCols() && !g.IsSeqSelected() &&
         g.NoOfSeqs() > 1;
}

bool AlignKeyDown(TAlignGrid& g, int key, unsigned shift, bool nameEditorVisible) {
  if (g.IsEmpty()) return false;
  // An exact comparison: Alt together with another modifier does not move blocks or sequences but
  // goes on to the tests below.
  if (shift == asAlt) {
    switch (key) {
      case Qt::Key_Left: g.MoveBlockLeft(); return true;
      case Qt::Key_Right: g.MoveBlockRight(); return true;
      case Qt::Key_Up: g.MoveSeqUp(); return true;
      case Qt::Key_Down: g.MoveSeqDown(); return true;
      default: return false;
    }
  }
  // Tested as a bit and before Ctrl, so Ctrl+Shift extends the selection through InheritedKey and
  // never reaches CtrlKey.
  if (shift & asShift) return InheritedKey(g, key, shift);
  if (shift == asCtrl) {
    const bool done = CtrlKey(g, key) || InheritedKey(g, key, shift);
    // Runs after the move because it reads the new selection to decide how far to page.
    PageAfterCtrl(g, key);
    return done;
  }
  if (shift == 0) return PlainKey(g, key, nameEditorVisible) || InheritedKey(g, key, shift);
  return InheritedKey(g, key, shift);
}

void AlignKeyPress(TAlignGrid& g, char c) {
  if (g.IsEmpty()) return;
  const int seq = g.Row() - TAlignGrid::FixedRows;
  if (seq < 0 || seq >= g.NoOfSeqs() || g.Col() < g.FixedCols()) return;
  if (c == '-' || c == ' ') {
    if (g.GapEditing()) g.InsertGap();
    return;
  }
  if (!g.EditEnabled()) return;
  const bool ok = g.IsDNA() ? g.IsNucleotideChar(c) : g.IsAminoAcidChar(c);
  if (!ok) return;
  // The character goes in front of the base under the cursor. The position is one-based, hence the
  // plus one.
  g.InsertBases(seq, g.Col() - g.FixedCols() + 1, std::string(1, c));
  g.UpdateColCount();
  const int len = g.SeqLength(seq);
  // The length is read after the insertion, so the cursor may stop one column past the new last
  // base: with 2 fixed columns and 11 bases now, that is column 13.
  g.SetCol(std::min(g.Col() + 1, len + g.FixedCols()));
  g.SetSelection({g.Col(), g.Row(), g.Col(), g.Row()});
  g.SetSelAnchor({g.Col(), g.Row()});
  KeepCursorVisible(g);
}

TAlignPressResult AlignMouseDown(TAlignGrid& g, TAlignMouseButton button, unsigned shift, bool dbl, int c, int r) {
  TAlignPressResult res;
  if (g.IsEmpty()) return res;
  const int nameCols = g.NameColumns().GetVisibleCount();
  // A negative column or row means the press hit no cell.
  const bool inherited = c >= 0 && r >= 0;
  auto press = [&] {
    if (inherited && c >= g.FixedCols() && r >= 1) MoveCursor(g, c, r, false);
  };
  if (button == abLeft && shift == asCtrl) {
    // ToggleMarkSite is given no column, so a press on a base moves the cursor there first.
    press();
    if (c > 0) g.ToggleMarkSite();
    return res;
  }
  if (button == abLeft && shift == asShift) {
    const TGridCoord a = g.SelAnchor();
    if (c >= 0 && c < nameCols && r >= 1 && r <= g.NoOfSeqs()) {
      // An existing sequence selection is stretched between the anchor row and the clicked row.
      // Otherwise the clicked sequence starts a new one.
      if (g.IsSeqSelected() && (g.Options() & goRangeSelect) && a.Y >= 1) {
        const TGridRect s = g.Selection();
        g.SetSelection({s.Left, std::min(r, a.Y), s.Right, std::max(r, a.Y)});
      } else {
        g.SelectSequence(r - 1);
      }
    } else if (r == 0 && c > 0 && a.X >= 1) {
      if (AreSitesSelected(g)) {
        const TGridRect s = g.Selection();
        g.SetSelection({std::min(c, a.X), s.Top, std::max(c, a.X), s.Bottom});
      } else {
        g.SelectSite(c);
      }
    } else if (inherited && c >= g.FixedCols() && r >= 1) {
      MoveCursor(g, c, r, true);
    }
    return res;
  }
  if (button == abLeft && dbl) {
    if (r >= 1 && r <= g.NoOfSeqs() && g.EditEnabled() && (c == 0 || c == 1) && c < nameCols) {
      // A zero-based sequence index, whereas grid rows start at 1.
      res.EditName = r - 1;
      res.EditGroup = c == 1;
    }
    return res;
  }
  if (button == abLeft && shift == 0) {
    if (r == 0 && c >= nameCols && (c <= g.MaxNoOfSites() || c == g.MaxNoOfSites() + 1)) {
      g.SelectSite(c);
      g.SetCol(c);
      return res;
    }
    if (c >= 0 && c < nameCols && r >= 1) {
      const TGridRect s = g.Selection();
      // A press inside the selected sequences drops that selection for a single cell in the
      // clicked row. Only a press on another sequence selects it and may start a row drag.
      if (g.IsSeqSelected() && r >= s.Top && r <= s.Bottom) {
        g.SetSelection({g.LeftCol(), r, g.LeftCol(), r});
        g.SetSelAnchor({g.LeftCol(), r});
        g.SetRow(r);
        g.SetCol(g.LeftCol());
      } else if (r <= g.NoOfSeqs()) {
        g.SelectSequence(r - 1);
        g.SetRow(r);
        res.RowDrag = (g.Options() & goRowMoving) != 0;
      }
      return res;
    }
    press();
    return res;
  }
  // A right press leaves cursor and selection as they are.
  if (inherited && button != abRight) press();
  return res;
}

// Extends a selection of whole sites during a drag; any other selection is left alone. Each call
// scrolls by one column at most.
void AlignMouseMove(TAlignGrid& g, int c, bool overNameArea, bool pastRight) {
  if (!(g.Options() & goRangeSelect) || !AreSitesSelected(g)) return;
  if (overNameArea && g.LeftCol() > g.NameColumns().GetCount()) {
    g.SetLeftCol(g.LeftCol() - 1);
    // The pointer is over the names, so the column just scrolled into view stands in for the one
    // passed.
    c = g.LeftCol();
  } else if (pastRight && g.MaxNoOfSites() >= g.LeftCol() + g.VisibleColCount() - 1) {
    g.SetLeftCol(g.LeftCol() + 1);
  }
  const int site0 = c - g.FixedCols();
  if (site0 < 0 || site0 > g.MaxNoOfSites() - 1) return;
  const TGridRect s = g.Selection();
  const int a = g.SelAnchor().X;
  // The anchor stays put, so a drag may cross it: anchor 20 and column 15 select 15 to 20.
  g.SetSelection({std::min(c, a), s.Top, std::max(c, a), s.Bottom});
}

TNameCommit CheckSequenceName(const TAlignGrid& g, int seq, const std::string& text) {
  TNameCommit r;
  r.Name = Trim(text);
  const TSequence* s = g.Sequence(seq);
  // The unchanged name must be accepted before the duplicate search, which would otherwise find
  // this very sequence. Accepted without Changed means there is nothing to store.
  if (!s || r.Name == s->SeqName || r.Name.empty()) {
    // An emptied editor keeps the name: an empty name is never stored.
    r.Accepted = true;
    return r;
  }
  // A positive result is the one-based position of the refused character.
  const int p = TAlignGrid::CheckName(r.Name);
  if (p > 0) {
    RefuseAt(r, r.Name, p);
    return r;
  }
  if (g.IndexOfName(r.Name) >= 0) {
    r.Message = "The sequence name already exists. An unique name is required.";
    r.SelStart = 0;
    // Marks the whole text as typed, including blanks that Trim removed from the name.
    r.SelLength = static_cast<int>(text.size());
    return r;
  }
  r.Accepted = r.Changed = true;
  return r;
}

TNameCommit CheckGroupName(const TAlignGrid& g, int seq, const std::string& text) {
  TNameCommit r;
  r.Name = Trim(text);
  const TSequence* s = g.Sequence(seq);
  // Unlike a sequence name, an emptied group name is not taken as unchanged but goes on to
  // CheckName. There is no duplicate search, so several sequences can share a group.
  if (!s || r.Name == s->GroupName) {
    r.Accepted = true;
    return r;
  }
  const int p = TAlignGrid::CheckName(r.Name);
  if (p > 0) {
    RefuseAt(r, r.Name, p);
    return r;
  }
  r.Accepted = r.Changed = true;
  return r;
}

}  // namespace orva
