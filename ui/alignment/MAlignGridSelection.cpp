// Selection and cursor of the alignment grid: between grid cells and sites and sequence indexes.

#include <algorithm>

#include "ui/alignment/MAlignGrid.h"

namespace orva {

// Converts between the selection rectangle FSelection, held in grid columns and rows, and
// alignment coordinates, where sites count from 1 and sequences from 0. The readers only compute
// from FSelection and the cursor, clamping to the data where an edge lies beyond it. The setters
// go the other way: they build a rectangle, hand it to SetSelection and then notify the view of
// changed cells, some also moving FSelAnchor, the fixed corner for later extension. GoToSite
// leaves scrolling and notification to ScrollToSelection.
void TAlignGrid::GetSelectedSites(int& s1, int& s2) const {
  const TGridRect& r = FSelection;
  s1 = r.Left == 0 ? 1 : r.Left - FFixedCols + 1;
  s2 = r.Right - FFixedCols + 1;
  if (r.Right >= 2 && r.Right >= MaxNoOfSites() + FFixedCols) s2 = MaxNoOfSites();
  if (s2 == 0) s1 = 0;
}

void TAlignGrid::GetSelectedSeqs(int& r1, int& r2) const {
  const TGridRect& r = FSelection;
  r1 = r.Top == 0 ? 0 : r.Top - FixedRows;
  r2 = r.Bottom - FixedRows;
  // A selection reaching below the last sequence is cut to it; with no sequences the cut is
  // skipped, since it would give -1.
  if (!IsEmpty() && r.Bottom >= NoOfSeqs() + FixedRows) r2 = NoOfSeqs() - 1;
  if (r2 == 0) r1 = 0;
}

// Whole rows stand for all sites and whole columns for all sequences, whatever the rectangle's
// edges; otherwise the edges are converted directly.
void TAlignGrid::GetDataSelection(int& firstSite, int& firstSeq, int& lastSeq, int& lastSite) const {
  if (IsSeqSelected()) {
    firstSite = 1;
    lastSite = MaxNoOfSites();
  } else {
    firstSite = FSelection.Left - FFixedCols + 1;
    lastSite = FSelection.Right - FFixedCols + 1;
  }
  if (IsSiteSelected()) {
    firstSeq = 0;
    lastSeq = NoOfSeqs() - 1;
  } else {
    firstSeq = FSelection.Top - 1;
    lastSeq = FSelection.Bottom - 1;
  }
}

int TAlignGrid::GetSelectedSiteCount() const {
  const TGridRect& r = FSelection;
  if (r.Left > FFixedCols - 1) return r.Right - r.Left + 1;
  // The selection starts in the name area, so the name columns must not count: with Left 0, Right
  // 6 and two visible name columns this gives 6 - 0 - 1 = 5.
  return r.Right - r.Left - (FNameColumns.GetVisibleCount() - 1);
}

int TAlignGrid::GetSelectedSeqCount() const {
  const TGridRect& r = FSelection;
  // Row 0 is the header and is left out: rows 0 to 4 and rows 1 to 4 both give 4.
  return r.Top == 0 ? r.Bottom - r.Top : r.Bottom - r.Top + 1;
}

bool TAlignGrid::IsBlockSelected() const {
  const TGridRect& r = FSelection;
  return (FOptions & goRangeSelect) && r.Left > FFixedCols - 1 && (r.Right > r.Left || r.Bottom > r.Top);
}

bool TAlignGrid::IsCellSelected(int col, int row) const {
  const TGridRect& r = FSelection;
  return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

bool TAlignGrid::IsSeqSelected() const {
  const TGridRect& r = FSelection;
  return !IsEmpty() && r.Top >= 1 && r.Bottom <= NoOfSeqs() && r.Left == FFixedCols && r.Right == FColCount - 1;
}

bool TAlignGrid::IsSiteSelected() const {
  const TGridRect& r = FSelection;
  return !IsEmpty() && r.Top == 0 && r.Left >= SiteToCol(1) && r.Right <= SiteToCol(MaxNoOfSites());
}

int TAlignGrid::GetSiteIndex(bool withGaps) const {
  const TSequence* s = CursorSequence();
  if (IsEmpty() || !s) return 0;
  const std::string& t = s->UntranslatedSeqData;
  // A cursor beyond the end of the row counts as being on its last character.
  int n = std::min(FCol - FFixedCols + 1, static_cast<int>(t.size()));
  if (n <= 0) return 0;
  // Gaps up to and including the cursor are taken off: in "A--CG" the cursor at site 4 gives 2,
  // and on the gap at site 3 it gives 1.
  if (!withGaps) n -= static_cast<int>(std::count(t.begin(), t.begin() + n, '-'));
  return std::max(n, 0);
}

void TAlignGrid::SelectSequence(int index) {
  SetSelection({0, index + FixedRows, FColCount - 1, index + FixedRows});
  FSelAnchor = {FFixedCols, index + FixedRows};
  Notify(gcCells);
}

void TAlignGrid::SelectSite(int col) {
  if (!(FOptions & goRangeSelect)) return;
  if (!(col <= MaxNoOfSites() || col == MaxNoOfSites() + 1)) return;
  SetSelection({col, 0, col, FRowCount - 1});
  FSelAnchor = {col, 0};
  Notify(gcCells);
}

void TAlignGrid::SelectSequences() {
  // Keeps the selected row range but starts it below the header.
  const int top = FSelection.Top == 0 ? 1 : FSelection.Top;
  SetSelection({0, top, FColCount - 1, FSelection.Bottom});
  FSelAnchor = {0, top};
  Notify(gcCells);
}

void TAlignGrid::SelectSites() {
  const int left = FSelection.Left == 0 ? 1 : FSelection.Left;
  SetSelection({left, 0, FSelection.Right, FRowCount - 1});
  FSelAnchor = {left, 0};
  Notify(gcCells);
}

// Columns are grid columns but sequences are indexes from 0, hence the + 1 on the rows: sequences
// 2 to 4 become rows 3 to 5. A reversed range shrinks to its first column or row.
void TAlignGrid::SelectBlock(int leftCol, int firstSeq, int lastSeq, int rightCol) {
  if (leftCol < FFixedCols) leftCol = SiteToCol(1);
  firstSeq = std::max(firstSeq, 0);
  rightCol = std::max(std::min(rightCol, FColCount), leftCol);
  lastSeq = std::max(std::min(lastSeq, FRowCount), firstSeq);
  SetSelection({leftCol, firstSeq + 1, rightCol, lastSeq + 1});
  Notify(gcCells);
}

void TAlignGrid::SetDataSelection(int firstSite, int firstSeq, int lastSeq, int lastSite) {
  const int left = std::clamp(firstSite + FFixedCols - 1, FFixedCols, std::max(FColCount, FFixedCols));
  const int right = std::max(std::clamp(lastSite + FFixedCols - 1, FFixedCols, std::max(FColCount, FFixedCols)), left);
  const int top = std::clamp(firstSeq + 1, 1, FRowCount);
  const int bottom = std::max(std::clamp(lastSeq + 1, 1, FRowCount), top);
  if (FVisibleRowCount > 0) {
    // The bottom is handled before the top so that the top wins when the block is taller than the
    // view: with 10 visible rows from row 1 and a block of rows 5 to 30, the top row goes to 20
    // and then back to 5. Columns follow the same order.
    if (bottom >= FTopRow + FVisibleRowCount) SetTopRow(bottom - FVisibleRowCount);
    if (top < FTopRow) SetTopRow(top);
  }
  if (FVisibleColCount > 0) {
    if (right >= FLeftCol + FVisibleColCount) SetLeftCol(right - FVisibleColCount);
    if (left < FLeftCol) SetLeftCol(left);
  }
  SetSelection({left, top, right, bottom});
  Notify(gcCells);
}

void TAlignGrid::SelectAll() {
  const int right = SiteToCol(IsEmpty() ? 1 : MaxNoOfSites());
  const int bottom = IsEmpty() ? FixedRows : FRowCount - 1;
  SetSelection({FFixedCols, FixedRows, right, bottom});
  Notify(gcCells);
}

void TAlignGrid::CollapseSelection() {
  SetSelection({FCol, FRow, FCol, FRow});
  Notify(gcCells);
}

void TAlignGrid::GoToSite(int site, bool withGaps) {
  const TSequence* s = CursorSequence();
  if (!s || site < 1) return;
  const std::string& t = s->UntranslatedSeqData;
  if (site > static_cast<int>(t.size())) return;
  int col;
  if (withGaps) {
    col = FFixedCols + site - 1;
  } else {
    int seen = 0, at = 0;
    // Counts residues until the wanted one and stores its position from 1, so 0 can mean not
    // found: residue 2 of "A--CG" is at site 4. A row with too few residues leaves the selection
    // alone.
    for (size_t p = 0; p < t.size() && !at; ++p)
      if (t[p] != '-' && ++seen == site) at = static_cast<int>(p) + 1;
    if (!at) return;
    col = SiteToCol(at);
  }
  // Only the columns change; the selected rows stay.
  SetSelection({col, FSelection.Top, col, FSelection.Bottom});
  ScrollToSelection();
}

void TAlignGrid::ScrollToSelection() {
  if (FVisibleColCount > 0 &&
      !(FSelection.Left >= FLeftCol && FSelection.Right <= FLeftCol + FVisibleColCount - 1)) {
    // Centres the selection: column 100 in a view of 20 columns gives left column 90.
    int left = (FSelection.Left + FSelection.Right - FVisibleColCount) / 2;
    left = std::min(left, FColCount - FVisibleColCount + 1);
    // Comes after the upper limit, which drops below 1 when all columns fit: 15 columns in a view
    // of 20 give -4.
    if (left < 1) left = 1;
    SetLeftCol(left);
  }
  Notify(gcCells);
}

}  // namespace orva
