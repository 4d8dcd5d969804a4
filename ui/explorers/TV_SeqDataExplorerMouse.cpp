// The mouse and keyboard of the Sequence Data Explorer: tick boxes, header sorting, row
// selection, name-column resizing, hints, row moving and the summary strip.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {

// Receives mouse events of the grid's and the summary strip's viewports before the widgets do, and
// decides which of them the widgets still see. Presses only arm something, such as a header, the
// select-all box, a column resize or the strip's bracket; the action follows on the move or
// release. FState carries the armed state, the selection and the resize between events, and
// FLastClickedRow tells the editing commands which row was meant. While this window's data is not
// the active data, these events are swallowed. Returning true keeps an event from the widget.
bool TV_SeqDataExplorer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove)
    return QMainWindow::eventFilter(watched, event);
  if (D_InputSeqData() != &FData) return true;
  auto* m = static_cast<QMouseEvent*>(event);
  const QPoint pos = m->position().toPoint();
  if (watched == FBird->viewport()) {
    if (t != QEvent::MouseButtonRelease) StripMouse(pos, t == QEvent::MouseButtonPress, m->buttons());
    else FStripGrabbed = false;
    // Presses, releases and drags stay with the strip's own handling. A move without the left
    // button is passed on after its tooltip has been set.
    return t != QEvent::MouseMove || (m->buttons() & Qt::LeftButton);
  }
  if (watched != FGrid->viewport()) return QMainWindow::eventFilter(watched, event);
  int col = -1, row = -1;
  const bool inCell = FGrid->MouseToCell(pos, col, row);
  const QRect cell = inCell ? FGrid->CellRect(col, row) : QRect();
  const QPoint offset = inCell ? pos - cell.topLeft() : QPoint();
  if (t == QEvent::MouseMove) {
    GridMouseMove(col, row, pos, m->buttons());
    // Read after GridMouseMove, which can itself end the resize.
    return FState.ResizingColumn;
  }
  if (t == QEvent::MouseButtonPress) {
    // Near the right edge of a name column: a resize starts (of the column on the left when the
    // press lies just right of a column's left edge).
    if (inCell && col < NameColumns() && m->button() == Qt::LeftButton) {
      // The right edge is tried first. In a column whose right edge is at 119, a press at 114 or
      // beyond resizes that column; a press 3 pixels inside column 2 resizes column 1. Column 0
      // has no left neighbour to resize.
      int target = -1;
      if (pos.x() >= cell.right() - 5) target = col;
      else if (col > 0 && offset.x() < 15 && pos.x() - cell.left() <= 5) target = col - 1;
      if (target >= 0) {
        FState.ResizingColumn = true;
        FState.ResizeColumn = target;
        return true;
      }
    }
    if (inCell) GridMouseDown(col, row, offset, m->button(), m->modifiers());
    // Name-column clicks select rows by the explorer's own rule, not the grid's.
    return inCell && col < NameColumns() && row >= 1 && m->button() == Qt::LeftButton &&
           (m->modifiers() & Qt::ShiftModifier);
  }
  // A release that ends a resize stops here, so it does not also sort, tick or select.
  if (FState.ResizingColumn) {
    FState.ResizingColumn = false;
    FGrid->InvalidateGrid();
    return true;
  }
  if (inCell) GridMouseUp(col, row, offset, m->button(), m->modifiers(), m->globalPosition().toPoint());
  return false;
}

// Only marks what was pressed in the header row. GridMouseUp acts on it, so a press alone sorts
// nothing. The first 15 pixels of the first list column are the select-all box.
void TV_SeqDataExplorer::GridMouseDown(int col, int row, const QPoint& offset, Qt::MouseButton button,
                                       Qt::KeyboardModifiers) {
  if (button != Qt::LeftButton || row != 0 || col >= NameColumns()) return;
  const int listCol = ListColumnAt(col);
  if (listCol == 0 && offset.x() < 15) FState.SelectAllPressed = true;
  else if (listCol >= 0) FColList.GetItem(listCol).Pressed = true;
  FGrid->InvalidateRow(0);
}

// Acts on a release by testing the places in order: select-all box, column header, tick box of a
// row, site cells, name cells. Each case returns, so one click has one effect.
void TV_SeqDataExplorer::GridMouseUp(int col, int row, const QPoint& offset, Qt::MouseButton button,
                                     Qt::KeyboardModifiers mods, const QPoint& globalPos) {
  try {
    const int names = NameColumns();
    const int listCol = ListColumnAt(col);
    TAllOtuInfo& otus = *FData.OtuInfos;
    if (row == 0 && listCol == 0 && offset.x() < 15 && FState.SelectAllPressed) {
      FState.SelectAllPressed = false;
      if (FState.OnlySelected) {
        MessageDlg("The \"Select All\" option is not available when \"Show Only Selected Sequences\" is turned on.",
                   mtInformation, {mbOK});
        FGrid->InvalidateRow(0);
        return;
      }
      // When everything is ticked the click unticks all, otherwise it ticks all: 7 of 10 becomes
      // 10, and 10 of 10 becomes just the first shown row, since at least one sequence must stay
      // in use.
      const bool all = otus.NoOfUsedOtus() == otus.NoOfOtus();
      for (int i = 0; i < otus.NoOfOtus(); ++i) otus.Otu(i)->IsUsed = !all;
      if (all && FData.DispTaxaList->Count() > 0) otus.Otu(FData.DispTaxaList->Items(0))->IsUsed = true;
      otus.IsModified = true;
      ApplyOtuAndDomainChanges();
      FGrid->InvalidateGrid();
      return;
    }
    // Reached when the button came up elsewhere, so the armed select-all box is let go without
    // effect.
    FState.SelectAllPressed = false;
    if (row == 0 && listCol >= 0 && FColList.GetItem(listCol).Pressed) {
      for (int i = 0; i < FColList.GetCount(); ++i) FColList.GetItem(i).Pressed = false;
      if (listCol > 3) MessageDlg("Column does not have a sort action", mtInformation, {mbOK});
      else SortTaxaBy(listCol);
      FGrid->InvalidateGrid();
      return;
    }
    // The tick box is FTickWidth wide after a margin of one pixel: a width of 13 takes offsets 1
    // to 14. Clicks to the right of it go on to row selection.
    if (row >= 1 && listCol == 0 && offset.x() >= 1 && offset.x() <= 1 + FTickWidth && button == Qt::LeftButton) {
      TOtuInfo* o = otus.Otu(FData.DispTaxaList->Items(row - 1));
      // The last ticked sequence cannot be unticked, the same rule that select-all keeps.
      if (o->IsUsed && otus.NoOfUsedOtus() <= 1) {
        MessageDlg("Sorry, you cannot unselect all sequences", mtInformation, {mbOK});
        return;
      }
      o->IsUsed = !o->IsUsed;
      otus.IsModified = true;
      ApplyOtuAndDomainChanges();
      FGrid->InvalidateGrid();
      return;
    }
    if (row >= 1 && col >= names && button == Qt::RightButton) {
      PrepareGeneDomainPopup(SiteOfColumn(col));
      Popup("AddEditGeneDomains")->popup(globalPos);
      return;
    }
    if (row >= 1 && col < names && button == Qt::LeftButton) {
      SelectRowsByClick(row, mods & Qt::ShiftModifier);
      FLastClickedRow = row;
      return;
    }
    if (row >= 1 && col < names && button == Qt::RightButton) {
      // Set before the menu opens, because ChangeLabel changes this row for species and
      // populations.
      FLastClickedRow = row;
      // A right click inside the selection keeps it, so a group can be given to all its rows; a
      // click outside moves the selection to that row.
      if (!FState.IsRowSelected(row)) FState.SelectedFirst = FState.SelectedLast = row;
      FGrid->InvalidateGrid();
      if (listCol >= 1) {
        static const char* const kPopups[] = {"", "EditGroup", "EditSpecies", "EditPopulation"};
        QMenu* m = Popup(kPopups[listCol]);
        // The menu is rebuilt on each click, as the labels in use may have changed since.
        m->clear();
        std::vector<std::string> labels;
        // Collects each nonblank label once from all sequences, including those not shown at the
        // moment.
        for (int i = 0; i < otus.NoOfOtus(); ++i) {
          const TOtuInfo* o = otus.Otu(i);
          const std::string& l = listCol == 1 ? o->GroupName : listCol == 2 ? o->SpeciesName : o->PopulationName;
          if (!Trim(l).empty() && std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
        }
        std::sort(labels.begin(), labels.end());
        const std::string current = listCol == 1 ? FData.GetGroupName(row - 1) : listCol == 2 ? FData.GetSpeciesName(row - 1)
                                                                                              : FData.GetPopulationName(row - 1);
        for (const std::string& l : labels) {
          QAction* a = m->addAction(ToQString(l));
          a->setCheckable(true);
          a->setChecked(l == current);
          // The label is captured by value: popup returns at once, and the local list is gone by
          // the time the user picks an entry.
          connect(a, &QAction::triggered, this, [this, listCol, l] { ChangeLabel(listCol, l); });
        }
        m->addSeparator();
        m->addAction(Action(listCol == 1 ? "ActionAddGroup" : listCol == 2 ? "ActionAddSpecies" : "ActionAddPopulation"));
        m->popup(globalPos);
      }
      return;
    }
    if (row == 0) FGrid->InvalidateRow(0);
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

// A plain click selects one row, or clears the selection if that row is its first. With Shift the
// range runs from the selection's first row: from row 3, row 7 gives 3 to 7 and row 2 gives 2 to
// 3. With nothing selected it starts at row 1.
void TV_SeqDataExplorer::SelectRowsByClick(int row, bool shift) {
  if (!shift) {
    if (FState.SelectedFirst == row) FState.SelectedFirst = FState.SelectedLast = -1;
    else FState.SelectedFirst = FState.SelectedLast = row;
  } else {
    const int start = std::max(1, FState.SelectedFirst);
    if (row >= start) {
      FState.SelectedFirst = start;
      FState.SelectedLast = row;
    } else {
      FState.SelectedFirst = row;
      FState.SelectedLast = start;
    }
  }
  FGrid->InvalidateGrid();
}

// While a resize is armed the move sets the column's width; otherwise it keeps the cursor, row
// moving and the hint up to date.
void TV_SeqDataExplorer::GridMouseMove(int col, int row, const QPoint& viewportPos, Qt::MouseButtons buttons) {
  if (FState.ResizingColumn && (buttons & Qt::LeftButton)) {
    const int target = FState.ResizeColumn;
    // The new width is the pointer's distance from the column's left edge. With a first column of
    // 100, resizing the second at x = 150 gives 50, while x = 110 gives 10 and counts as wanting
    // to hide it.
    int before = 0;
    for (int c = 0; c < target; ++c) before += FGrid->ColWidth(c);
    const int w = viewportPos.x() - before;
    if (w < 16) {
      // The resize ends before the question is shown, since the dialog may take the release that
      // would have ended it.
      FState.ResizingColumn = false;
      const int listCol = ListColumnAt(target);
      if (listCol >= 0 && AskYesNo(HideColumnQuestion(listCol))) {
        static const char* const kActions[] = {"ActionDispTaxaNames", "ActionDispGroupNames", "ActionDispSpeciesNames",
                                               "ActionDispPopulationNames"};
        if (listCol == 0) {
          FState.DispTaxaNames = false;
          Action(kActions[0])->setChecked(false);
          LayoutColumns();
        } else {
          Action(kActions[listCol])->setChecked(false);
          ToggleDisplay(kActions[listCol]);
        }
      }
      FGrid->InvalidateGrid();
      return;
    }
    FGrid->SetColWidth(target, w);
    const int listCol = ListColumnAt(target);
    // The width is stored in the column list as well as in the grid, so the two agree.
    if (listCol >= 0) FColList.GetItem(listCol).SetWidth(w);
    return;
  }
  // The cursor and row moving follow the name columns' right edges.
  bool nearEdge = false;
  if (col >= 0 && col < NameColumns()) nearEdge = viewportPos.x() >= FGrid->CellRect(col, std::max(row, 0)).right() - 5;
  FGrid->viewport()->setCursor(nearEdge ? Qt::SplitHCursor : Qt::ArrowCursor);
  // Row moving is switched off near an edge, otherwise the grid could take a drag there as moving
  // the row.
  FGrid->SetOptions(nearEdge ? FGrid->Options() & ~goRowMoving : FGrid->Options() | goRowMoving);
  if (row >= 1 && col >= 1) {
    FState.SelectAllPressed = false;
    FHintText.clear();
    const int site = SiteOfColumn(col);
    const int slot = FData.DispTaxaList->Items(row - 1);
    // EndSite is exclusive: a match with Site 10 and EndSite 13 covers 10, 11 and 12. Where
    // matches overlap, the first in the list gives the hint.
    for (const auto& r : FData.SearchResults)
      if (r->Sequence == slot && site >= r->Site && site < r->EndSite) {
        FHintText = r->Query;
        break;
      }
    // The timer restarts only when the pointer reaches another row. Moving along a row changes the
    // text but does not delay the hint.
    if (row != FHintRow) {
      FHintRow = row;
      FHintRelease.stop();
      FHintTimer.start();
    }
  }
}

// Carries a row move in the grid over to the data. Grid rows count from 1 and the taxa list from
// 0.
void TV_SeqDataExplorer::RowMoved(int from, int to) {
  FData.MoveSearchResults(from, to);
  // The rows are turned into sequence slots through the list in its old order, so the list is
  // rebuilt only afterwards.
  FData.OtuInfos->Move(FData.DispTaxaList->Items(from - 1), FData.DispTaxaList->Items(to - 1));
  FData.UpdateDispTaxaList();
  // Another sequence may now be on top, so the first sequence is fetched again.
  FData.FirstSeq = FData.DispTaxaList->Count() > 0 ? FData.GetSequence(0) : nullptr;
  FGrid->InvalidateGrid();
}

// Without a button the strip only shows a tooltip: the gene in row 0, the domain in the other row.
// A press or drag scrolls the grid to the matching place.
void TV_SeqDataExplorer::StripMouse(const QPoint& pos, bool press, Qt::MouseButtons buttons) {
  const int stripWidth = FBird->viewport()->width();
  const int colCount = FGrid->ColCount();
  const int visible = FGrid->VisibleColCount();
  if (!press && !(buttons & Qt::LeftButton)) {
    int col = 0, row = 0;
    if (FBird->MouseToCell(pos, col, row) && col < static_cast<int>(FStripColumns.size())) {
      const TDomainInfo* d = FStripColumns[static_cast<size_t>(col)];
      const std::string gene = GeneNameOf(*d);
      const std::string tip = row == 0 ? (gene.empty() ? "" : "Gene: " + gene) : (d->IsGene || d->Name.empty() ? "" : "Domain: " + d->Name);
      FBird->setToolTip(ToQString(tip));
    }
    return;
  }
  try {
    const TStripBracket b = StripBracket(FGrid->LeftCol() - NameColumns(), visible, FData.NoOfSites, stripWidth);
    if (press) {
      FStripGrabbed = pos.x() >= b.Left && pos.x() <= b.Left + b.Width;
      // Remembers how far from the bracket's centre it was grabbed, so it does not jump. For a
      // bracket at 40 with width 20, a press at 45 stores -5, and 45 - (-5) = 50 is the centre
      // again. A press outside the bracket uses the pointer's position itself.
      FStripGrabOffset = pos.x() - (b.Left + b.Width / 2);
    }
    const int x = FStripGrabbed ? pos.x() - FStripGrabOffset : pos.x();
    const int previous = FGrid->Col();
    const int left = StripLeftColumn(x, stripWidth, colCount, visible, NameColumns());
    FGrid->SetLeftCol(left);
    // The current cell follows the pointer, on row 1 or below so that it never enters the header.
    // If the grid refuses the cell, the previous column is restored.
    if (!FGrid->SetCurrent(StripColumnAt(x, stripWidth, colCount, NameColumns()), std::max(1, FGrid->Row())))
      FGrid->SetCol(previous);
    // Set a second time because choosing a cell may scroll the grid away from the wanted left
    // column.
    FGrid->SetLeftCol(left);
    FBird->viewport()->update();
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

}  // namespace orva
