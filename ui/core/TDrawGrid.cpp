/*
 * Draws and drives a scrolling grid with one row height and individually sized columns. Fixed
 * columns and rows stay in place, while FLeftCol and FTopRow name the first scrolling column and
 * row shown; the scroll bars hold the same position counted from the fixed ones. Mouse and key
 * selection goes through MoveCurrent, which asks OnSelectCell, closes the editor, moves the
 * current cell and scrolls to it. Cell contents and edit text come from callbacks: the grid itself
 * keeps only geometry, selection and editor state. A change of size or width must be followed by
 * UpdateScrollBars, since the bar ranges depend on it.
 */
#include "ui/core/TDrawGrid.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QHash>
#include <QStaticText>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace orva {

namespace {

const QColor kGridLineColor(192, 192, 192);
const QColor kFixedLineColor(128, 128, 128);

}  // namespace

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // The bars count columns and rows, not pixels, so one step is one cell.
  horizontalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setSingleStep(1);
  SetOptions(FOptions);
}

TDrawGrid::~TDrawGrid() = default;

// The lower bound is applied last, so a grid without scrolling columns yields FFixedCols. With 2
// columns, both fixed, the result is 2, which is no valid column; MoveCurrent tests for that.
int TDrawGrid::ClampCol(int col) const { return std::max(FFixedCols, std::min(col, FColCount - 1)); }
int TDrawGrid::ClampRow(int row) const { return std::max(FFixedRows, std::min(row, FRowCount - 1)); }

void TDrawGrid::SetColCount(int n) {
  // Closed while the old count still holds, so an OnSetEditText call made from here sees the grid
  // the text was typed into.
  HideEditor();
  FColCount = std::max(0, n);
  // GridWidth subtracts the number of stored widths from the column count, so there must not be
  // more of them than columns.
  if (FColWidths.size() > static_cast<size_t>(FColCount)) FColWidths.resize(static_cast<size_t>(FColCount));
  // The fixed count is lowered first because ClampCol uses it as its lower bound.
  FFixedCols = std::min(FFixedCols, FColCount);
  FCol = ClampCol(FCol);
  FAnchorCol = ClampCol(FAnchorCol);
  UpdateScrollBars();
  // Passing the present value only brings it back into range: with fewer columns the last valid
  // left column may lie further left.
  SetLeftCol(FLeftCol);
  viewport()->update();
}

void TDrawGrid::SetRowCount(int n) {
  HideEditor();
  FRowCount = std::max(0, n);
  FFixedRows = std::min(FFixedRows, FRowCount);
  FRow = ClampRow(FRow);
  FAnchorRow = ClampRow(FAnchorRow);
  UpdateScrollBars();
  SetTopRow(FTopRow);
  viewport()->update();
}

void TDrawGrid::SetFixedCols(int n) {
  // As on a new grid: the first non-fixed column shown and current.
  FFixedCols = std::max(0, std::min(n, FColCount));
  // Assigned directly, so neither OnSelectCell nor CurrentChanged is called for this move.
  FLeftCol = FCol = FAnchorCol = FFixedCols;
  UpdateScrollBars();
  SetLeftCol(FLeftCol);
  viewport()->update();
}

void TDrawGrid::SetFixedRows(int n) {
  FFixedRows = std::max(0, std::min(n, FRowCount));
  FTopRow = FRow = FAnchorRow = FFixedRows;
  UpdateScrollBars();
  SetTopRow(FTopRow);
  viewport()->update();
}

void TDrawGrid::SetDefaultColWidth(int w) {
  FDefaultColWidth = std::max(0, w);
  // Widths set for single columns are dropped, so every column takes the new default.
  FColWidths.clear();
  UpdateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int h) {
  // At least 1, so that the row step, by which several methods divide, is never zero.
  FDefaultRowHeight = std::max(1, h);
  UpdateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetColWidth(int col, int w) {
  if (col < 0 || col >= FColCount) return;
  w = std::max(0, w);
  // Widths are kept up to the last column set apart, so a few wide name columns before many
  // sites cost a few entries.
  if (static_cast<size_t>(col) >= FColWidths.size()) {
    // A column past the stored widths already has the default. Otherwise the gap is filled with
    // it: setting column 3 when nothing is stored makes four entries.
    if (w == FDefaultColWidth) return;
    FColWidths.resize(static_cast<size_t>(col) + 1, FDefaultColWidth);
  }
  FColWidths[static_cast<size_t>(col)] = w;
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

int TDrawGrid::ColWidth(int col) const {
  if (col < 0 || static_cast<size_t>(col) >= FColWidths.size() || col >= FColCount) return FDefaultColWidth;
  return FColWidths[static_cast<size_t>(col)];
}

void TDrawGrid::SetGridLineWidth(int w) {
  FGridLineWidth = std::max(0, w);
  UpdateScrollBars();
  viewport()->update();
}

void TDrawGrid::SetOptions(TGridOptions options) {
  FOptions = options;
  // Without goThumbTracking the grid scrolls when the dragged thumb is released, not during the
  // drag.
  horizontalScrollBar()->setTracking(HasOption(goThumbTracking));
  verticalScrollBar()->setTracking(HasOption(goThumbTracking));
  if (HasOption(goRowSelect)) FAnchorCol = FCol;
  viewport()->update();
}

int TDrawGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < FFixedCols; ++c) w += ColWidth(c) + FGridLineWidth;
  return w;
}

int TDrawGrid::FixedHeight() const { return FFixedRows * (FDefaultRowHeight + FGridLineWidth); }

int TDrawGrid::GridWidth() const {
  // Columns without a stored width count at the default. With 10 columns, default 20, lines of 1
  // and stored widths 100 and 50, this gives 8 * 20 + 10 = 170, and the loop brings it to 320.
  int w = (FColCount - static_cast<int>(FColWidths.size())) * FDefaultColWidth + FColCount * FGridLineWidth;
  for (const int width : FColWidths) w += width;
  return w;
}

// The last columns that fit the view beside the fixed ones: walks back from the end, so the cost
// is that of one screen whatever the number of columns.
int TDrawGrid::MaxLeftCol() const {
  const int available = viewport()->width() - FixedWidth();
  int used = 0, c = FColCount - 1;
  while (c >= FFixedCols) {
    const int w = ColWidth(c) + FGridLineWidth;
    if (used + w > available) break;
    used += w;
    --c;
  }
  // c stopped on the first column that no longer fits, so the answer is the one after it. With 10
  // columns of 29 plus a line of 1 and 100 pixels available, columns 9, 8 and 7 fit, c is 6 and
  // the result 7. If not even the last column fits, the cap makes it the left one.
  return std::max(FFixedCols, std::min(c + 1, FColCount - 1));
}

int TDrawGrid::MaxTopRow() const {
  const int available = viewport()->height() - FixedHeight();
  // Whole rows only: 205 pixels at a step of 20 give 10, so a grid of 100 rows scrolls down to row
  // 90 at most.
  const int fit = std::max(0, available / (FDefaultRowHeight + FGridLineWidth));
  return std::max(FFixedRows, std::min(FRowCount - fit, FRowCount - 1));
}

int TDrawGrid::VisibleColCount() const {
  const int width = viewport()->width();
  int x = FixedWidth(), n = 0;
  for (int c = FLeftCol; c < FColCount && x < width; ++c) {
    x += ColWidth(c) + FGridLineWidth;
    // The line to the right of the last column need not fit for the column to count as wholly
    // shown.
    if (x - FGridLineWidth <= width) ++n;
    else break;
  }
  // A column wider than the free space still counts as one, so that paging and scrolling have
  // something to move by.
  return n == 0 && FLeftCol < FColCount && FixedWidth() < width ? 1 : n;
}

int TDrawGrid::VisibleRowCount() const {
  const int available = viewport()->height() - FixedHeight();
  const int step = FDefaultRowHeight + FGridLineWidth;
  // n rows need n steps less the last line. With a step of 20 and a line of 1, 99 pixels hold five
  // rows: (99 + 1) / 20.
  int n = std::max(0, (available + FGridLineWidth) / step);
  n = std::min(n, FRowCount - FTopRow);
  if (n == 0 && available > 0 && FTopRow < FRowCount) n = 1;
  return std::max(0, n);
}

void TDrawGrid::UpdateScrollBars() {
  // Changing a bar's range or value can call scrollContentsBy, which would copy a half-updated bar
  // position into FLeftCol and FTopRow. The flag makes it return at once.
  FSyncingBars = true;
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, MaxLeftCol() - FFixedCols));
  h->setPageStep(std::max(1, VisibleColCount()));
  // Bar value 0 stands for the first scrolling column: with 2 fixed columns and FLeftCol 5 the
  // value is 3.
  h->setValue(FLeftCol - FFixedCols);
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, MaxTopRow() - FFixedRows));
  v->setPageStep(std::max(1, VisibleRowCount()));
  v->setValue(FTopRow - FFixedRows);
  FSyncingBars = false;
}

void TDrawGrid::SetLeftCol(int col) {
  col = std::max(FFixedCols, std::min(col, MaxLeftCol()));
  // Nothing is redrawn or signalled when the position stays, so callers may pass FLeftCol itself
  // just to have it checked against the new limits.
  if (col == FLeftCol) return;
  FLeftCol = col;
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
  emit TopLeftChanged();
}

void TDrawGrid::SetTopRow(int row) {
  row = std::max(FFixedRows, std::min(row, MaxTopRow()));
  if (row == FTopRow) return;
  FTopRow = row;
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
  emit TopLeftChanged();
}

// Called by the scroll area when the user moves a bar. The pixel distances are ignored: the new
// position is read from the bars in whole cells and the viewport is repainted.
void TDrawGrid::scrollContentsBy(int, int) {
  if (FSyncingBars) return;
  const int left = FFixedCols + horizontalScrollBar()->value();
  const int top = FFixedRows + verticalScrollBar()->value();
  if (left == FLeftCol && top == FTopRow) return;
  FLeftCol = left;
  FTopRow = top;
  PlaceEditor();
  viewport()->update();
  emit TopLeftChanged();
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  // A larger viewport lowers the last valid left column and top row, so the present ones may have
  // to move back.
  SetLeftCol(FLeftCol);
  SetTopRow(FTopRow);
  PlaceEditor();
}

// Gives the x of the column's left edge, or -1 when it does not exist, is scrolled off to the left
// or starts beyond the right edge. A column cut off by the right edge still has a position. The
// walk starts at FLeftCol and stops at the edge, so its cost is that of one screen.
int TDrawGrid::ColLeft(int col) const {
  if (col < 0 || col >= FColCount) return -1;
  int x = 0;
  if (col < FFixedCols) {
    for (int c = 0; c < col; ++c) x += ColWidth(c) + FGridLineWidth;
    return x;
  }
  if (col < FLeftCol) return -1;
  x = FixedWidth();
  const int width = viewport()->width();
  for (int c = FLeftCol; c < col; ++c) {
    x += ColWidth(c) + FGridLineWidth;
    if (x >= width) return -1;
  }
  return x < width ? x : -1;
}

int TDrawGrid::RowTop(int row) const {
  if (row < 0 || row >= FRowCount) return -1;
  const int step = FDefaultRowHeight + FGridLineWidth;
  if (row < FFixedRows) return row * step;
  if (row < FTopRow) return -1;
  // Computed in 64 bits, since the distance to a row far below the view can exceed an int; past
  // the viewport's height the result is -1.
  const long long y = FixedHeight() + static_cast<long long>(row - FTopRow) * step;
  return y < viewport()->height() ? static_cast<int>(y) : -1;
}

QRect TDrawGrid::CellRect(int col, int row) const {
  const int x = ColLeft(col), y = RowTop(row);
  // An empty rectangle means that the cell is not on screen; the callers test for it.
  if (x < 0 || y < 0) return QRect();
  return QRect(x, y, ColWidth(col), FDefaultRowHeight);
}

// Finds the cell under a viewport position; when there is none, both outputs are -1. Each cell
// owns the grid line to its right and below it. Fixed columns are tried first, and x carries on
// from their end into the scrolling ones: with two fixed columns of 50 and lines of 1, the column
// FLeftCol starts at 102.
bool TDrawGrid::MouseToCell(const QPoint& pos, int& col, int& row) const {
  col = row = -1;
  if (pos.x() < 0 || pos.y() < 0) return false;
  const int step = FDefaultRowHeight + FGridLineWidth;
  if (pos.y() < FixedHeight()) row = pos.y() / step;
  else row = FTopRow + (pos.y() - FixedHeight()) / step;
  if (row >= FRowCount) {
    row = -1;
    return false;
  }
  int x = 0;
  for (int c = 0; c < FFixedCols; ++c) {
    x += ColWidth(c) + FGridLineWidth;
    if (pos.x() < x) {
      col = c;
      return true;
    }
  }
  for (int c = FLeftCol; c < FColCount && x <= pos.x(); ++c) {
    x += ColWidth(c) + FGridLineWidth;
    if (pos.x() < x) {
      col = c;
      return true;
    }
  }
  row = -1;
  return false;
}

// The rectangle counts cells, not pixels, and includes both ends: anchor column 5 and current
// column 2 give columns 2 to 5. With goRowSelect it is widened to all scrolling columns, whatever
// the anchor column is.
QRect TDrawGrid::Selection() const {
  QRect r(QPoint(std::min(FAnchorCol, FCol), std::min(FAnchorRow, FRow)),
          QPoint(std::max(FAnchorCol, FCol), std::max(FAnchorRow, FRow)));
  if (HasOption(goRowSelect)) {
    r.setLeft(FFixedCols);
    r.setRight(FColCount - 1);
  }
  return r;
}

void TDrawGrid::SetSelection(const QRect& cells) {
  // Set before the move so that, with goRangeSelect, a CurrentChanged handler sees the new range.
  FAnchorCol = ClampCol(cells.left());
  FAnchorRow = ClampRow(cells.top());
  MoveCurrent(cells.right(), cells.bottom(), true);
  // Set again because, without goRangeSelect, MoveCurrent puts the anchor on the current cell.
  FAnchorCol = ClampCol(cells.left());
  FAnchorRow = ClampRow(cells.top());
  viewport()->update();
}

bool TDrawGrid::IsCellSelected(int col, int row) const {
  if (col < FFixedCols || row < FFixedRows || col >= FColCount || row >= FRowCount) return false;
  return Selection().contains(col, row);
}

bool TDrawGrid::SetCurrent(int col, int row) {
  MoveCurrent(col, row, false);
  // False when OnSelectCell refused the move. A position outside the grid is compared after
  // clamping, so it can still give true.
  return FCol == ClampCol(col) && FRow == ClampRow(row);
}

// The common path for moving the current cell. Positions are clamped, so callers may pass FCol - 1
// or FRow + a page without checking. With extend and goRangeSelect the anchor stays and the
// selection grows from it; otherwise it shrinks to the new cell.
void TDrawGrid::MoveCurrent(int col, int row, bool extend) {
  col = ClampCol(col);
  row = ClampRow(row);
  // Clamping leaves a position outside the grid only when there is no scrolling column or row, and
  // then there is no cell to make current.
  if (col >= FColCount || row >= FRowCount) return;
  const bool moved = col != FCol || row != FRow;
  // Asked before any state changes, so a refusal leaves the editor, the selection and the scroll
  // position as they were.
  if (moved && OnSelectCell && !OnSelectCell(col, row)) return;
  if (moved) HideEditor();
  FCol = col;
  FRow = row;
  if (!extend || !HasOption(goRangeSelect)) {
    FAnchorCol = col;
    FAnchorRow = row;
  }
  ScrollIntoView(col, row);
  viewport()->update();
  // Sent after scrolling, so a handler that asks for CellRect gets the new position.
  if (moved) emit CurrentChanged(col, row);
  if (HasOption(goAlwaysShowEditor) && CanEditCell(col, row)) ShowEditor();
}

void TDrawGrid::ScrollIntoView(int col, int row) {
  if (col < FLeftCol) SetLeftCol(col);
  else {
    // At least 1, so that the column that is already leftmost does not count as out of view.
    const int visible = std::max(1, VisibleColCount());
    if (col >= FLeftCol + visible) {
      // The column becomes the last one wholly shown.
      const int available = viewport()->width() - FixedWidth();
      int used = 0, left = col;
      // Columns differ in width, so the new left column is found by walking back from the target
      // while whole columns fit. If the target alone is too wide, the loop takes nothing and
      // min(col, left + 1) gives the target itself.
      while (left >= FFixedCols && used + ColWidth(left) + FGridLineWidth <= available) {
        used += ColWidth(left) + FGridLineWidth;
        --left;
      }
      SetLeftCol(std::min(col, left + 1));
    }
  }
  if (row < FTopRow) SetTopRow(row);
  else {
    const int visible = std::max(1, VisibleRowCount());
    // With top row 10, five rows visible and row 17 wanted, the new top row is 13, which shows
    // rows 13 to 17.
    if (row >= FTopRow + visible) SetTopRow(row - visible + 1);
  }
}

void TDrawGrid::InvalidateCell(int col, int row) {
  const QRect r = CellRect(col, row);
  if (!r.isEmpty()) viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void TDrawGrid::InvalidateRow(int row) {
  const int y = RowTop(row);
  if (y >= 0) viewport()->update(QRect(0, y, viewport()->width(), FDefaultRowHeight + FGridLineWidth));
}

void TDrawGrid::InvalidateGrid() { viewport()->update(); }

// Draws text in the middle of rect. Nothing is clipped, so a text larger than the cell spills over
// equally on both sides.
void TDrawGrid::DrawCentredText(QPainter& p, const QRect& rect, const QString& text) {
  // Laid out once per font and text; a grid shows few distinct texts (residues, labels).
  struct TLayouts {
    QString FontKey;
    QHash<QString, QStaticText> Texts;
  };
  static TLayouts layouts;
  const QString key = p.font().key();
  // The layouts are shared by all grids and belong to one font at a time: another font empties
  // them. The limit keeps a grid with many distinct texts from growing the table without end.
  if (key != layouts.FontKey || layouts.Texts.size() > 4096) {
    layouts.FontKey = key;
    layouts.Texts.clear();
  }
  auto it = layouts.Texts.find(text);
  if (it == layouts.Texts.end()) {
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), p.font());
    it = layouts.Texts.insert(text, st);
  }
  const QSizeF size = it->size();
  p.drawStaticText(QPointF(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2),
                   *it);
}

// Paints in three layers: the background by cell state, then OnDrawCell, then the focus frame, so
// the handler cannot cover the frame. With default drawing the pen is already set to the matching
// text colour when the handler runs; without it the handler draws the whole cell.
void TDrawGrid::PaintCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state) {
  if (FDefaultDrawing) {
    const QPalette& pal = palette();
    if (state.Fixed) {
      p.fillRect(rect, pal.button());
      p.setPen(pal.buttonText().color());
    } else if (state.Selected) {
      p.fillRect(rect, pal.highlight());
      p.setPen(pal.highlightedText().color());
    } else {
      p.fillRect(rect, pal.base());
      p.setPen(pal.text().color());
    }
  }
  // No clip or saved state per cell: that doubled the cost of a screen of cells.
  if (OnDrawCell) OnDrawCell(p, col, row, rect, state);
  if (FDefaultDrawing && state.Focused && hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect.adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect dirty = event->rect();
  const int width = viewport()->width(), height = viewport()->height();
  p.fillRect(dirty, palette().window());
  const int step = FDefaultRowHeight + FGridLineWidth;
  const QRect current(FCol, FRow, 1, 1);
  // Worked out once per repaint, not once per cell.
  const QRect selection = Selection();
  // Rows: the fixed ones, then from TopRow down to the viewport's bottom; columns likewise.
  const auto paintRow = [&](int row, int y) {
    // Rows outside the area to repaint are skipped, which keeps InvalidateCell and InvalidateRow
    // cheap.
    if (y + step <= dirty.top() || y > dirty.bottom()) return;
    int x = 0;
    const auto paintCol = [&](int col) {
      const int w = ColWidth(col);
      const QRect cell(x, y, w, FDefaultRowHeight);
      if (x + w + FGridLineWidth > dirty.left() && x <= dirty.right()) {
        TGridDrawState state;
        state.Fixed = col < FFixedCols || row < FFixedRows;
        if (!state.Fixed) {
          state.Selected = selection.contains(col, row);
          state.Focused = current.contains(col, row);
        }
        PaintCell(p, col, row, cell, state);
        // Each cell draws the line to its right and the one below it, including the corner where
        // they meet. Fixed cells follow goFixedLines and the others goLines.
        if (FGridLineWidth > 0 && HasOption(state.Fixed ? goFixedLines : goLines)) {
          p.fillRect(QRect(x + w, y, FGridLineWidth, step), state.Fixed ? kFixedLineColor : kGridLineColor);
          p.fillRect(QRect(x, y + FDefaultRowHeight, w + FGridLineWidth, FGridLineWidth),
                     state.Fixed ? kFixedLineColor : kGridLineColor);
        }
      }
      // Advanced for skipped cells too, since the next column's position depends on it.
      x += w + FGridLineWidth;
    };
    for (int c = 0; c < FFixedCols; ++c) paintCol(c);
    for (int c = FLeftCol; c < FColCount && x < width; ++c) paintCol(c);
  };
  int y = 0;
  for (int r = 0; r < FFixedRows; ++r, y += step) paintRow(r, y);
  // Runs until y passes the bottom edge, so a last row that is only partly visible is painted as
  // well.
  for (int r = FTopRow; r < FRowCount && y < height; ++r, y += step) paintRow(r, y);
}

// Gives the column whose right edge lies within FSizingMargin of the position, or -1. In the fixed
// rows any shown column can match; below them only the fixed columns can, and only with
// goFixedColSizingAnyRow.
int TDrawGrid::ColumnBorderAt(const QPoint& pos) const {
  const bool inFixedRows = pos.y() < FixedHeight();
  if (!inFixedRows && !HasOption(goFixedColSizingAnyRow)) return -1;
  int x = 0;
  // Each call moves x on to the right edge of column c, so the columns must be tried in screen
  // order without gaps. With two columns of 50, lines of 1 and a margin of 3, the edges are at 51
  // and 102, and position 100 matches the second.
  const auto near = [&](int c) {
    x += ColWidth(c) + FGridLineWidth;
    return std::abs(pos.x() - x) <= FSizingMargin;
  };
  for (int c = 0; c < FFixedCols; ++c)
    if (near(c)) return c;
  if (!inFixedRows) return -1;
  for (int c = FLeftCol; c < FColCount && x <= pos.x() + FSizingMargin; ++c)
    if (near(c)) return c;
  return -1;
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  FDrag = TDrag::None;
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  // Tested before the cell, because the pixels near an edge also belong to a cell and would
  // otherwise select it.
  if (HasOption(goColSizing)) {
    const int border = ColumnBorderAt(pos);
    if (border >= 0) {
      FDrag = TDrag::Size;
      FDragIndex = border;
      FDragStartX = pos.x();
      FDragStartWidth = ColWidth(border);
      return;
    }
  }
  int col = -1, row = -1;
  if (!MouseToCell(pos, col, row)) return;
  if (col < FFixedCols || row < FFixedRows) {
    // A press in a fixed column can start moving its row; other presses on fixed cells start
    // nothing and leave the selection alone.
    if (HasOption(goRowMoving) && col < FFixedCols && row >= FFixedRows) {
      FDrag = TDrag::Move;
      FDragIndex = row;
    }
    return;
  }
  MoveCurrent(col, row, (event->modifiers() & Qt::ShiftModifier) != 0);
  FDrag = TDrag::Select;
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (FDrag == TDrag::None) {
    const bool onBorder = HasOption(goColSizing) && ColumnBorderAt(pos) >= 0;
    viewport()->setCursor(onBorder ? Qt::SplitHCursor : Qt::ArrowCursor);
    return;
  }
  if (FDrag == TDrag::Size) {
    // Computed from the width and position at the press, not from the last event, so passing the
    // minimum and coming back does not shift the edge away from the mouse. A width of 60 pressed
    // at x 100 and dragged to 130 becomes 90.
    SetColWidth(FDragIndex, std::max(FMinDragColWidth, FDragStartWidth + pos.x() - FDragStartX));
    return;
  }
  if (FDrag == TDrag::Select && HasOption(goRangeSelect)) {
    int col = -1, row = -1;
    // Over fixed cells or outside the cells the selection stays as it was last.
    if (MouseToCell(pos, col, row) && col >= FFixedCols && row >= FFixedRows) MoveCurrent(col, row, true);
  }
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const TDrag drag = FDrag;
  // Cleared before any signal goes out, so a handler that opens a window does not leave the grid
  // in the middle of a drag.
  FDrag = TDrag::None;
  if (drag == TDrag::Size) {
    emit ColumnResized(FDragIndex, ColWidth(FDragIndex));
    return;
  }
  int col = -1, row = -1;
  const bool onCell = MouseToCell(pos, col, row);
  if (drag == TDrag::Move) {
    // A drop off the cells counts as the first scrolling row when it is above them and as the last
    // row otherwise; ClampRow also turns a drop on a fixed row into the first scrolling one.
    int to = onCell ? row : (pos.y() < FixedHeight() ? FFixedRows : FRowCount - 1);
    to = ClampRow(to);
    if (to != FDragIndex) {
      // Only reported: the grid holds no row contents, so reordering them is up to the receiver.
      emit RowMoved(FDragIndex, to);
      viewport()->update();
    }
    return;
  }
  if (!onCell) return;
  const QRect cell = CellRect(col, row);
  // Sent for fixed cells and for any mouse button, with the position relative to the cell's
  // corner. CellClicked follows only when the left button went down on a scrolling cell.
  emit CellMouseUp(col, row, pos - cell.topLeft(), event->button());
  if (drag == TDrag::Select) emit CellClicked(col, row);
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  int col = -1, row = -1;
  if (!MouseToCell(event->position().toPoint(), col, row)) return;
  emit CellDoubleClicked(col, row);
  // Editing starts only on the current cell, so a cell that OnSelectCell refused does not open.
  if (col == FCol && row == FRow && HasOption(goEditing) && CanEditCell(col, row)) ShowEditor();
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
  // The handler sees each key first; returning true uses it up.
  if (OnKeyPress && OnKeyPress(*event)) return;
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Left: MoveCurrent(FCol - 1, FRow, extend); return;
    case Qt::Key_Right: MoveCurrent(FCol + 1, FRow, extend); return;
    case Qt::Key_Up: MoveCurrent(FCol, FRow - 1, extend); return;
    case Qt::Key_Down: MoveCurrent(FCol, FRow + 1, extend); return;
    case Qt::Key_PageUp: MoveCurrent(FCol, FRow - std::max(1, VisibleRowCount()), extend); return;
    case Qt::Key_PageDown: MoveCurrent(FCol, FRow + std::max(1, VisibleRowCount()), extend); return;
    case Qt::Key_Home: MoveCurrent(FFixedCols, ctrl ? FFixedRows : FRow, extend); return;
    case Qt::Key_End: MoveCurrent(FColCount - 1, ctrl ? FRowCount - 1 : FRow, extend); return;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (HasOption(goEditing) && CanEditCell(FCol, FRow)) {
        ShowEditor();
        return;
      }
      break;
    default: break;
  }
  const QString text = event->text();
  if (HasOption(goEditing) && !ctrl && !text.isEmpty() && text.at(0).isPrint() && CanEditCell(FCol, FRow)) {
    // ShowEditor loads and selects the cell's present text; the typed character then replaces it.
    ShowEditor();
    FEditor->setText(text);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TDrawGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // PaintCell draws the focus frame only while the grid has the focus, so the current cell is
  // repainted on gain and on loss.
  InvalidateCell(FCol, FRow);
}

void TDrawGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  InvalidateCell(FCol, FRow);
}

// Fixed cells are never edited. Others need goEditing or goAlwaysShowEditor, and OnCanEdit may
// still refuse; without that callback every scrolling cell is allowed.
bool TDrawGrid::CanEditCell(int col, int row) const {
  if (col < FFixedCols || row < FFixedRows || col >= FColCount || row >= FRowCount) return false;
  return (HasOption(goEditing) || HasOption(goAlwaysShowEditor)) && (!OnCanEdit || OnCanEdit(col, row));
}

void TDrawGrid::ShowEditor() {
  if (!CanEditCell(FCol, FRow)) return;
  if (FEditor == nullptr) {
    // A child of the viewport, so that CellRect's coordinates can be used as its geometry. It is
    // made on first use and then reused for each cell.
    FEditor = new QLineEdit(viewport());
    FEditor->setFrame(false);
    FEditor->installEventFilter(this);
  }
  // Already open on this cell: loading the text again would discard what has been typed.
  if (EditorShown() && FEditCol == FCol && FEditRow == FRow) return;
  FEditCol = FCol;
  FEditRow = FRow;
  FEditor->setText(OnGetEditText ? OnGetEditText(FCol, FRow) : QString());
  FEditor->selectAll();
  PlaceEditor();
  FEditor->show();
  FEditor->setFocus();
}

void TDrawGrid::HideEditor(bool store) {
  if (!EditorShown()) return;
  const int col = FEditCol, row = FEditRow;
  // Cleared before hide(), because hiding a focused editor sends FocusOut, and eventFilter would
  // answer that with HideEditor(true). With EditorShown() already false, the text is not stored
  // twice, nor stored at all after Escape.
  FEditCol = FEditRow = -1;
  // Read before hide(), which takes the focus away from the editor.
  const bool hadFocus = FEditor->hasFocus();
  FEditor->hide();
  // Uses the saved position, since the fields are already reset; the callback may therefore change
  // the grid without closing the editor a second time.
  if (store && OnSetEditText) OnSetEditText(col, row, FEditor->text());
  if (hadFocus) setFocus();
  InvalidateCell(col, row);
}

bool TDrawGrid::EditorShown() const { return FEditor != nullptr && FEditCol >= 0 && FEditor->isVisible(); }

void TDrawGrid::PlaceEditor() {
  if (FEditor == nullptr || FEditCol < 0) return;
  const QRect r = CellRect(FEditCol, FEditRow);
  if (r.isEmpty()) {
    FEditor->setGeometry(-1000, -1000, 1, 1);  // scrolled out, kept open
    return;
  }
  FEditor->setGeometry(r);
}

bool TDrawGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEditor) {
    // Sees the editor's keys before the line edit does; returning true keeps them from it. Enter
    // stores the text and Escape drops it.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: HideEditor(true); return true;
        case Qt::Key_Escape: HideEditor(false); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
          // Stored first, so the text goes to the row being left. At the first or last row the
          // move is clamped and the editor just closes, unless goAlwaysShowEditor opens it again.
          HideEditor(true);
          MoveCurrent(FCol, FRow + (key->key() == Qt::Key_Up ? -1 : 1), false);
          return true;
        default: break;
      }
    } else if (event->type() == QEvent::FocusOut && EditorShown()) {
      // Leaving the editor, for example by clicking another widget, keeps the typed text.
      HideEditor(true);
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace orva
