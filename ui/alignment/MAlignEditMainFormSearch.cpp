// The alignment explorer's motif search across rows, the site number box and the mouse handling
// of its grids: widening name columns, sorting by a name column and choosing the context menu.
#include <QCursor>
#include <QFontMetrics>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <cctype>

#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignCellLook.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridInput.h"
#include "ui/alignment/TAlignGridView.h"

namespace orva {
namespace {

constexpr const char* kMotifPrompt =
    "Enter the sequence to search. \r\nExtended IUPAC codes such as R (for A or G) and Y (for T or C) can be used.";

void Inform(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// Row R at its first site column, as the search moves from row to row.
void GoToRowStart(TAlignGrid& g, int row) {
  g.SetRow(row);
  g.SetCol(g.FixedCols());
  g.SetSelection({g.FixedCols(), row, g.FixedCols(), row});
}

// Undoes the moves of a failed search, which would otherwise leave the cursor in the last row
// tried.
void RestoreCursor(TAlignGrid& g, int col, int row) {
  g.SetRow(row);
  g.SetCol(col);
  g.SetSelection({col, row, col, row});
}

}  // namespace

// On cancel the grid keeps its motif, which is returned with answered false. An accepted motif is
// stored in upper case, even when it is empty, so callers have to test for that themselves.
std::string TAlignEditMainForm::PromptMotif(TAlignGrid& g, const std::string& preset, bool& answered) {
  std::string value = preset;
  answered = InputQuery("Find Motif", kMotifPrompt, value);
  if (!answered) return g.Motif();
  // The cast to unsigned char is needed because std::toupper is undefined for negative values.
  for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  g.SetMotif(value);
  return value;
}

// Searches from the cursor to the end of its row, then the rows below, then wraps round to the
// top. A hit leaves the cursor where FindMotif put it; a miss restores the starting place.
void TAlignEditMainForm::ActionFindExecute() {
  TAlignGrid& g = CurrentGrid();
  std::string preset = g.Motif();
  if (g.IsBlockSelected()) {
    TSequenceList sel;
    g.GetSelectedSequences(sel);
    // With a block selected, the text of its first row is offered as the motif.
    if (sel.Count() > 0) preset = sel.Items(0)->UntranslatedSeqData;
  }
  bool answered = false;
  const std::string motif = PromptMotif(g, preset, answered);
  if (!answered) return;
  if (motif.empty()) {
    Repaint();
    return;
  }
  // Row 0 is the header, so sequence rows run from 1 to NoOfSeqs, and last is itself a valid row.
  const int c0 = g.Col(), r0 = g.Row(), last = g.NoOfSeqs();
  bool found = g.FindMotif();
  for (int r = r0 + 1; !found && r <= last; ++r) {
    GoToRowStart(g, r);
    found = g.FindMotif();
  }
  // The wrap ends with the starting row, searched again from its first site to catch a hit before
  // the cursor. Starting in row 3 of 5, the order is 3, 4, 5, 1, 2, 3.
  if (!found) {
    GoToRowStart(g, 1);
    found = g.FindMotif();
    for (int r = 2; !found && r0 >= 2 && r <= r0; ++r) {
      GoToRowStart(g, r);
      found = g.FindMotif();
    }
  }
  if (!found) {
    RestoreCursor(g, c0, r0);
    Inform("The query sequence is not found in the data.");
  }
  Repaint();
}

void TAlignEditMainForm::ActionFindNextExecute() { FindFromCursor(1); }

// Cancelling the prompt of Find Previous stops, as Find Next does.
void TAlignEditMainForm::ActionFindPreviousExecute() { FindFromCursor(-1); }

// Step is 1 for the rows below and -1 for those above. Unlike ActionFindExecute this does not
// wrap: it stops at the first or last row. Without a stored motif it asks for one first.
void TAlignEditMainForm::FindFromCursor(int step) {
  TAlignGrid& g = CurrentGrid();
  if (g.Motif().empty()) {
    bool answered = false;
    PromptMotif(g, "", answered);
    if (!answered) return;
    if (g.Motif().empty()) {
      Repaint();
      return;
    }
  }
  const int c0 = g.Col(), r0 = g.Row();
  // The starting row is searched relative to the cursor, so that the occurrence under it is not
  // found again.
  bool found = step > 0 ? g.FindNextMotif() : g.FindPreviousMotif();
  // Another row is searched from its first site: a "next" search from the first column would
  // pass over an occurrence that starts there.
  for (int r = r0 + step; !found && r >= 1 && r <= g.NoOfSeqs(); r += step) {
    GoToRowStart(g, r);
    found = g.FindMotif();
  }
  if (!found) {
    RestoreCursor(g, c0, r0);
    Inform("The query sequence is not found in the rest of the data.");
  }
  Repaint();
}

void TAlignEditMainForm::ActionFindMarkExecute() {
  if (!CurrentGrid().GoToMarkedSite()) Inform("No site has been marked.");
  Repaint();
}

int TAlignEditMainForm::SiteIndexOfCursor() const { return CurrentGrid().GetSiteIndex(WGapRBtn->isChecked()); }

void TAlignEditMainForm::SiteIndexNSEditChange() {
  TAlignGrid& g = CurrentGrid();
  // Values set by the program arrive while the box has no focus and are ignored; otherwise showing
  // the cursor's site would itself move the cursor.
  if (g.IsEmpty() || !SiteIndexNSEdit->hasFocus()) return;
  g.GoToSite(SiteIndexNSEdit->value(), WGapRBtn->isChecked());
  // GoToSite leaves its target in the selection, and the cursor column is taken from there.
  const TGridRect s = g.Selection();
  g.SetCol(s.Left);
  Repaint();
}

void TAlignEditMainForm::SiteIndexNSEditExit() {
  // Signals are blocked so that writing the value back does not run SiteIndexNSEditChange. The
  // value is at least 1, even where the cursor has no site.
  const QSignalBlocker block(SiteIndexNSEdit);
  SiteIndexNSEdit->setValue(std::max(SiteIndexOfCursor(), 1));
}

void TAlignEditMainForm::WGapRBtnClick() {
  // The focus goes back to the grid, but only on a visible form.
  if (isVisible()) CurrentView()->setFocus();
  ActionList1Update(true);
}

void TAlignEditMainForm::WOGapRBtnClick() {
  if (isVisible()) CurrentView()->setFocus();
  ActionList1Update(true);
}

// While a name column is being dragged this sets its width; otherwise it decides whether the
// pointer is near a column's right edge. The cursor shape set here is what GridMouseDown tests to
// start a drag.
void TAlignEditMainForm::GridMouseMove(TAlignGridView* view, Qt::MouseButtons, const QPoint& p) {
  TAlignGrid& g = view->Grid();
  if (FResizingNameColumn) {
    const int width = p.x() - view->ColumnLeft(FResizeColumn);
    // A pull to less than 16 pixels is ignored and the last width stays, so a column cannot be
    // dragged out of sight.
    if (width >= 16) {
      const QFontMetrics fm(view->GridFont());
      // Room is left for one letter, the scroll bar and 4 pixels, the same reserve
      // AdjustNameColWidth keeps.
      const int limit = FDnaView->width() - fm.horizontalAdvance(QLatin1Char('W')) -
                        view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
      g.SetColWidth(FResizeColumn, std::min(width, limit));
      if (FResizeColumn == 0) g.KeepNameColWidth();  // the user's width outlives window resizes
      view->Refresh();
    }
  }
  int c1 = -1, r1 = -1, c2 = -1, r2 = -1;
  const bool in1 = view->MouseToCell(p, c1, r1);
  // A second probe 5 pixels to the right finds the edge. If a name column ends at pixel 99, a
  // pointer at 96 probes 101 and lands in the next column, so it is near; at 90 both probes hit
  // the same column.
  const bool in2 = view->MouseToCell(p + QPoint(5, 0), c2, r2);
  const bool nearEdge = in1 && c1 < g.NameColumns().GetVisibleCount() && (!in2 || c1 != c2);
  view->viewport()->setCursor(nearEdge || FResizingNameColumn ? Qt::SplitHCursor : Qt::ArrowCursor);
  // Row moving is off near an edge, where a drag means resizing, and off throughout on the protein
  // page.
  view->SetRowMoving(!nearEdge && view != FProteinView);
}

// Handles three things in turn: the start of a column resize, the press of a name header, which
// GridMouseUp turns into a sort, and the context menu of the right button.
void TAlignEditMainForm::GridMouseDown(TAlignGridView* view, Qt::MouseButton button, const QPoint& p) {
  try {
    TAlignGrid& g = view->Grid();
    if (view->viewport()->cursor().shape() == Qt::SplitHCursor && button == Qt::LeftButton) {
      FResizingNameColumn = true;
      int c = 0, r = 0;
      // Probing 5 pixels to the left keeps to the column whose right edge is held.
      view->MouseToCell(p - QPoint(5, 0), c, r);
      FResizeColumn = std::max(c, 0);
      g.CollapseSelection();
      return;
    }
    int col = -1, row = -1;
    if (!view->MouseToCell(p, col, row)) return;
    if (row == 0) {
      if (button == Qt::RightButton && col < g.FixedCols()) return;
      if (button == Qt::LeftButton && col < g.FixedCols()) {
        g.NameColumns().GetVisibleItem(col)->Pressed = true;
        view->viewport()->update();
      }
    }
    if (g.IsEmpty()) return;
    FClickCol = col;
    FClickRow = row;
    // The top left corner and the area below the last sequence have no menu.
    if ((FClickCol == 0 && FClickRow == 0) || FClickRow > g.NoOfSeqs()) return;
    if (button != Qt::RightButton) return;
    HideSelfDrawnMenus();
    // A name cell counts as selected when its row is: the selection never holds the name area.
    if (!g.IsCellSelected(std::max(FClickCol, g.FixedCols()), FClickRow)) g.CollapseSelection();
    const QPoint global = view->viewport()->mapToGlobal(p);
    // The index handed to OpenPopup: 0 for a single site, 1 for a block, 2 for whole sites, 3 for
    // selected sequences, 4 for the one sequence clicked, 5 for the header row.
    int menu = -1;
    if (FClickRow == 0) {
      menu = 5;
    } else if (FClickCol < g.FixedCols()) {
      // A right click inside a selection of several sequences keeps it; otherwise the clicked row
      // becomes the one selected sequence.
      if (g.IsSeqSelected() && g.IsCellSelected(g.FixedCols(), FClickRow) && g.GetSelectedSeqCount() > 1) {
        menu = 3;
      } else {
        g.SetRow(FClickRow);
        g.SetCol(g.LeftCol());
        g.SetSelection({g.LeftCol(), FClickRow, g.LeftCol(), FClickRow});
        g.SelectSequences();
        menu = 4;
      }
    } else if (g.IsSeqSelected()) {
      menu = 3;
    } else if (AreSitesSelected(g)) {
      menu = 2;
    } else if (g.IsBlockSelected()) {
      menu = 1;
    } else {
      // Columns become sites by taking off the name columns: with 2 of them, column 5 is site 4. A
      // click beyond the end of the sequence opens no menu.
      const int site = FClickCol - g.FixedCols() + 1;
      if (site > g.SeqLength(FClickRow - 1)) return;
      g.SetCol(FClickCol);
      g.SetRow(FClickRow);
      g.CollapseSelection();
      menu = 0;
    }
    view->viewport()->update();
    OpenPopup(menu, view, global);
  } catch (const std::exception&) {
    // A press never reports a failure.
  }
}

void TAlignEditMainForm::GridMouseUp(TAlignGridView* view, Qt::MouseButton, const QPoint& p) {
  FResizingNameColumn = false;
  TAlignGrid& dna = DnaGrid();
  int col = -1, row = -1;
  const bool in = FDnaView->MouseToCell(p, col, row);
  if (in && row == 0 && col < dna.FixedCols()) {
    // Sorting needs the press to have started on this header, which Pressed records. An order of 1
    // turns into 2, and anything else into 1.
    TCol* c = dna.NameColumns().GetVisibleItem(col);
    if (c && c->Pressed) {
      dna.SortByName(c->SortOrder == 1 ? 2 : 1);
      c->Pressed = false;
      FDnaView->Refresh();
    }
  }
  TAlignGrid& g = view->Grid();
  int vc = -1, vr = -1;
  if (view->MouseToCell(p, vc, vr) && vc >= g.FixedCols() && IsCellVisible(g, vc, vr)) {
    const QSignalBlocker block(SiteIndexNSEdit);
    // The maximum is raised before the value is set, because a spin box cuts a value down to its
    // range.
    SiteIndexNSEdit->setMaximum(std::max(g.MaxNoOfSites(), vc - g.FixedCols() + 1));
    SiteIndexNSEdit->setValue(vc - g.FixedCols() + 1);
  }
}

}  // namespace orva
