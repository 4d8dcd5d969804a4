/*
 * Shows a TAlignGrid as a scrolling Qt widget, painting its cells and turning mouse, key and
 * scroll bar events into calls on it. The grid owns the scroll position, counts and selection; the
 * bars and the picture are derived from them, and grid changes come back through OnChange to
 * OnGridChange. Header row 0 and the fixed name columns stay in place while the other cells scroll
 * in whole rows and columns. One line editor serves both sequence and group names: OpenEditor
 * places it over a cell and CommitNameEditor checks the text, keeping the editor open if it is
 * refused.
 */
#include "ui/alignment/TAlignGridView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignGridInput.h"
#include "ui/core/MOrvaLook.h"
#include "ui/core/MQtStrings.h"

namespace orva {
namespace {

TColor ToTColor(const QColor& c) { return RGBToColor(c.red(), c.green(), c.blue()); }

unsigned ShiftOf(Qt::KeyboardModifiers m) {
  unsigned s = 0;
  if (m & Qt::ShiftModifier) s |= asShift;
  if (m & Qt::AltModifier) s |= asAlt;
  if (m & Qt::ControlModifier) s |= asCtrl;
  return s;
}

// Buttons other than right and middle, extra side buttons included, count as left.
TAlignMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? abRight : b == Qt::MiddleButton ? abMiddle : abLeft;
}

}  // namespace

TAlignGridView::TAlignGridView(QWidget* parent) : QAbstractScrollArea(parent), FGrid(std::make_unique<TAlignGrid>()) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends moves only while a button is held, and OnGridMouseMove would miss
  // plain hovering.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the viewport before a paint, so paintEvent has to cover every pixel
  // itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor = new QLineEdit(viewport());
  FEditor->setMaxLength(NameMaxLength);
  FEditor->hide();
  FEditor->installEventFilter(this);
  FGrid->SetMetrics(this);
  FGrid->SetNameEditor(this);
  FGrid->SetOptions(FGrid->Options() | goRangeSelect | goRowMoving);
  FGrid->OnChange = [this](unsigned changes) { OnGridChange(changes); };
  // Comes last because SetGridFont uses both FEditor and the connected grid.
  SetDefaultFont();
}

// The grid holds plain pointers to this view and a callback that captures it. They are cut here
// because members are destroyed after this body, when a call back into the view would reach a
// half-destroyed object.
TAlignGridView::~TAlignGridView() {
  FGrid->OnChange = nullptr;
  FGrid->SetMetrics(nullptr);
  FGrid->SetNameEditor(nullptr);
}

void TAlignGridView::SetDefaultFont() {
  QFont f("Open Sans");
  f.setPointSize(8);
  SetGridFont(f);
}

void TAlignGridView::SetGridFont(const QFont& font) {
  FFont = font;
  QFontMetrics fm(FFont);
  FCharWidth = fm.horizontalAdvance(QLatin1Char('W'));
  FCharHeight = fm.height();
  // The cache key does not include the font, so pictures drawn in the old font would otherwise be
  // found again.
  FGlyphs.clear();
  FEditor->setFont(FFont);
  FGrid->AdjustSize();
  Refresh();
}

int TAlignGridView::TextWidth(std::string_view text) const {
  return QFontMetrics(FFont).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
int TAlignGridView::TextHeight(std::string_view) const { return FCharHeight; }
int TAlignGridView::VerticalScrollBarWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

bool TAlignGridView::HasFocus() const { return FEditor->isVisible() && FEditor->hasFocus(); }
// Stays true for an open editor while the whole window is hidden, because visibility is judged
// relative to the viewport. HasFocus asks for real visibility on the screen.
bool TAlignGridView::NameEditorVisible() const { return FEditor->isVisibleTo(viewport()) && !FEditor->isHidden(); }
// This and the three clipboard calls below act on the text in the name editor, not on the
// alignment.
void TAlignGridView::Undo() { FEditor->undo(); }
void TAlignGridView::CopyToClipboard() { FEditor->copy(); }
void TAlignGridView::CutToClipboard() { FEditor->cut(); }
void TAlignGridView::PasteFromClipboard() { FEditor->paste(); }

int TAlignGridView::NameAreaWidth() const {
  int w = 0;
  for (int c = 0; c < FGrid->FixedCols(); ++c) w += FGrid->ColWidth(c);
  return w;
}

// Only the fixed columns have widths of their own. The rest share one width, which lets ColumnLeft
// and MouseToCell multiply and divide instead of adding up columns.
int TAlignGridView::ColumnWidth(int col) const {
  return col < FGrid->FixedCols() ? FGrid->ColWidth(col) : FGrid->DefaultColWidth();
}

// Gives -1 for a scrolling column left of LeftCol or starting at or beyond the right edge. With a
// name area of 120, LeftCol 5 and width 10, column 8 starts at 120 + 3 * 10 = 150.
int TAlignGridView::ColumnLeft(int col) const {
  const TAlignGrid& g = *FGrid;
  if (col < g.FixedCols()) {
    int x = 0;
    for (int c = 0; c < col; ++c) x += g.ColWidth(c);
    return x;
  }
  if (col < g.LeftCol()) return -1;
  const int x = NameAreaWidth() + (col - g.LeftCol()) * g.DefaultColWidth();
  return x < viewport()->width() ? x : -1;
}

// Empty for a cell that is off the screen; a partly visible cell keeps its full size. Row TopRow
// lies directly under the header: with height 16 and TopRow 4, row 6 starts at 16 * (1 + 2) = 48.
QRect TAlignGridView::CellRect(int col, int row) const {
  const int x = ColumnLeft(col);
  const int h = FGrid->DefaultRowHeight();
  int y;
  if (row == 0)
    y = 0;
  else if (row < FGrid->TopRow())
    return {};
  else
    y = h * (1 + row - FGrid->TopRow());
  if (x < 0 || y >= viewport()->height()) return {};
  return {x, y, ColumnWidth(col), h};
}

// The inverse of CellRect: with height 16 and TopRow 4, y = 50 gives 4 + 34 / 16 = row 6. When the
// point lies past the last column or row the result is false but col and row are already written,
// so callers must test the result first.
bool TAlignGridView::MouseToCell(const QPoint& p, int& col, int& row) const {
  const TAlignGrid& g = *FGrid;
  if (p.x() < 0 || p.y() < 0) return false;
  const int h = g.DefaultRowHeight();
  row = p.y() < h ? 0 : g.TopRow() + (p.y() - h) / h;
  const int nameW = NameAreaWidth();
  if (p.x() < nameW) {
    int x = 0;
    for (col = 0; col < g.FixedCols(); ++col) {
      x += g.ColWidth(col);
      if (p.x() < x) break;
    }
  } else {
    col = g.LeftCol() + (p.x() - nameW) / std::max(g.DefaultColWidth(), 1);
  }
  return col < g.ColCount() && row < g.RowCount();
}

// Counts whole cells only, and at least one even in a tiny window. A viewport of 425 with a name
// area of 120 and width 10 gives 305 / 10 = 30 columns; paintEvent also draws the cut-off one
// after them.
void TAlignGridView::UpdateVisibleCounts() {
  const int w = std::max(viewport()->width() - NameAreaWidth(), 0);
  const int h = std::max(viewport()->height() - FGrid->DefaultRowHeight(), 0);
  FGrid->SetVisibleCounts(std::max(w / std::max(FGrid->DefaultColWidth(), 1), 1),
                          std::max(h / std::max(FGrid->DefaultRowHeight(), 1), 1));
  FGrid->SetClientWidth(viewport()->width());
}

void TAlignGridView::UpdateScrollBars() {
  const TAlignGrid& g = *FGrid;
  // setRange can clamp the old value and so fire scrollContentsBy before the new value is set. The
  // flag keeps that intermediate position from being written back to the grid.
  FSyncingBars = true;
  const int dataCols = std::max(g.ColCount() - g.FixedCols(), 0);
  // Bar positions count from 0 at the first scrolling column, hence the FixedCols offset here and
  // in scrollContentsBy. With 1000 data columns and 30 visible the range is 0 to 970.
  horizontalScrollBar()->setRange(0, std::max(dataCols - g.VisibleColCount(), 0));
  horizontalScrollBar()->setPageStep(std::max(g.VisibleColCount(), 1));
  horizontalScrollBar()->setValue(g.LeftCol() - g.FixedCols());
  const int dataRows = std::max(g.RowCount() - 1, 0);
  verticalScrollBar()->setRange(0, std::max(dataRows - g.VisibleRowCount(), 0));
  verticalScrollBar()->setPageStep(std::max(g.VisibleRowCount(), 1));
  verticalScrollBar()->setValue(g.TopRow() - 1);
  FSyncingBars = false;
}

// The order matters: the bar ranges are computed from the visible counts.
void TAlignGridView::Refresh() {
  UpdateVisibleCounts();
  UpdateScrollBars();
  viewport()->update();
}

// A pure scroll leaves the visible counts alone and only moves the bars; the picture is repainted
// for every kind of change.
void TAlignGridView::OnGridChange(unsigned changes) {
  if (changes & (gcCounts | gcRows)) UpdateVisibleCounts();
  if (changes & (gcCounts | gcRows | gcScroll)) UpdateScrollBars();
  viewport()->update();
}

// The pixel distances are ignored, since the bars count cells and the new position is read from
// them directly.
void TAlignGridView::scrollContentsBy(int, int) {
  if (FSyncingBars) return;
  TAlignGrid& g = *FGrid;
  g.SetLeftCol(horizontalScrollBar()->value() + g.FixedCols());
  g.SetTopRow(verticalScrollBar()->value() + 1);
  // The editor sits at a fixed place in the viewport and would end up over another row after
  // scrolling.
  if (NameEditorVisible()) CommitNameEditor();
  viewport()->update();
}

void TAlignGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Refresh();
  // The name column is refitted on a resize only until the grid reports its width as settled.
  if (!FGrid->NameColWidthSettled()) FGrid->AdjustNameColWidth();
}

// The cache key packs the letter into bits 0 to 7, the text colour into 8 to 31 and the fill into
// 32 to 55. The returned reference points into the cache, so use it before the cache changes.
const QPixmap& TAlignGridView::Glyph(char ch, TColor color, TColor fill) {
  // A residue cell is one picture of its letter on its fill: one blit per cell.
  const quint64 key = static_cast<quint64>(static_cast<unsigned char>(ch)) | (static_cast<quint64>(color & 0xFFFFFF) << 8) |
                      (static_cast<quint64>(fill & 0xFFFFFF) << 32);
  auto it = FGlyphs.find(key);
  if (it != FGlyphs.end()) return *it;
  const TAlignGrid& g = *FGrid;
  const qreal dpr = devicePixelRatioF();
  // The pixmap is sized in device pixels but drawn in logical ones, which keeps letters sharp on
  // scaled displays: at ratio 2 a 10 by 16 cell gets 20 by 32 pixels.
  QPixmap pm(QSize(g.DefaultColWidth(), g.DefaultRowHeight()) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(AlignQColor(fill));
  QPainter p(&pm);
  p.setFont(FFont);
  p.setPen(AlignQColor(color));
  QFontMetrics fm(FFont);
  const QString s{QLatin1Char(ch)};
  // Centred in the default cell size, as the grid's rounding gives it.
  const int x = RoundHalf(g.DefaultColWidth() - fm.horizontalAdvance(s));
  const int y = RoundHalf(g.DefaultRowHeight() - fm.height());
  p.drawText(x, y + fm.ascent(), s);
  p.end();
  return *FGlyphs.insert(key, pm);
}

void TAlignGridView::PaintCell(QPainter& p, int col, int row, const QRect& r, const TAlignCellEnv& env) {
  TAlignCellEnv cellEnv = env;
  // A header cell takes its selected look from the cell in row 1 below it, and only while
  // AreSitesSelected holds.
  if (row == 0 && col >= FGrid->FixedCols()) cellEnv.HeaderSelected = FGrid->IsCellSelected(col, 1) && AreSitesSelected(*FGrid);
  const TAlignCellLook look = AlignCellLook(*FGrid, col, row, cellEnv);
  if (!look.Painted) return;
  ++FLastPaintedCells;
  // Cached pictures have the default cell size, so only single-letter residue cells of exactly
  // that width can use them.
  const bool glyph = look.Kind == ckResidue && look.Text.size() == 1 && r.width() == FGrid->DefaultColWidth();
  if (glyph)
    p.drawPixmap(r.topLeft(), Glyph(look.Text[0], look.TextColor, look.Fill));
  else
    p.fillRect(r, AlignQColor(look.Fill));
  if (!look.Text.empty() && !glyph) {
    p.setPen(AlignQColor(look.TextColor));
    const QString text = ToQString(look.Text);
    QFontMetrics fm(FFont);
    int x = r.left() + look.TextX;
    if (look.CentreText) x = r.left() + RoundHalf(r.width()) - RoundHalf(fm.horizontalAdvance(text));
    // Without the clip a long name would run into the neighbouring cells.
    p.save();
    p.setClipRect(r);
    p.drawText(x, r.top() + look.TextY + fm.ascent(), text);
    p.restore();
  }
  if (look.SortTriangle) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    QPolygon tri;
    // QRect::right() is the last pixel inside, so one is added to get the edge. In a cell from 0
    // with width 120 the triangle spans x 106 to 114 with its tip at 110; value 1 points up, other
    // non-zero values point down.
    const int right = r.right() + 1, bottom = r.bottom() + 1;
    if (look.SortTriangle == 1)
      tri << QPoint(right - 14, bottom - 6) << QPoint(right - 6, bottom - 6) << QPoint(right - 10, r.top() + 6);
    else
      tri << QPoint(right - 14, r.top() + 6) << QPoint(right - 6, r.top() + 6) << QPoint(right - 10, bottom - 6);
    p.drawPolygon(tri);
    p.setBrush(Qt::NoBrush);
  }
  // A raised header has white top and left edges and silver bottom and right ones; a pressed one
  // has only the top and left edges, in silver.
  if (look.HeaderEdge) {
    const QColor edge = look.Pressed ? AlignQColor(clAlignSilver) : QColor(Qt::white);
    p.setPen(QPen(edge, 2));
    p.drawLine(r.left() + 1, r.top(), r.right(), r.top());
    p.setPen(QPen(edge, 1));
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() + 1);
    if (!look.Pressed) {
      p.setPen(QPen(AlignQColor(clAlignSilver), 2));
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
  }
  // Only the bottom and right sides are drawn, so adjoining cells do not double their lines.
  if (look.Edges) {
    p.setPen(QPen(AlignQColor(env.ActiveBorder), 1));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.bottom(), r.right(), r.top());
  }
  if (look.FocusFrame) {
    p.setPen(QPen(AlignQColor(clAlignBlue), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle each way, so it is
    // shrunk to stay inside the cell.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void TAlignGridView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(FFont);
  const TAlignGrid& g = *FGrid;
  const QPalette pal = OrvaPalette();
  TAlignCellEnv env;
  env.FixedColor = ToTColor(pal.color(QPalette::Button));
  env.FixedHotColor = ToTColor(pal.color(QPalette::Light));
  env.ActiveBorder = ToTColor(pal.color(QPalette::Highlight));
  env.Enabled = isEnabled();
  env.NameEditorVisible = NameEditorVisible();
  FLastPaintedCells = 0;

  const int w = viewport()->width(), h = viewport()->height();
  const int rh = std::max(g.DefaultRowHeight(), 1), cw = std::max(g.DefaultColWidth(), 1);
  const int nameW = NameAreaWidth();
  // The last column and row include those cut off by the edge: with height 200 and row height 16,
  // lastRow is TopRow + 184 / 16 = TopRow + 11, unless the grid ends sooner.
  const int lastCol = std::min(g.ColCount() - 1, g.LeftCol() + (w - nameW) / cw);
  const int lastRow = std::min(g.RowCount() - 1, g.TopRow() + (h - rh) / rh);
  // Conserved residues: the counters of the visible sites only, so a frame costs the same on any
  // length of alignment.
  TResidueCounts counts;
  if (g.ShowConserved() && !g.IsEmpty()) {
    // Sites count from 1, so the first scrolling column, at index FixedCols, is site 1. The
    // counters are local, and env.Counts is valid only during this paint.
    counts.CountResidues(g, g.LeftCol() - g.FixedCols() + 1, lastCol - g.FixedCols() + 1);
    env.Counts = &counts;
  }
  // Covers the area beyond the last column and row, which no cell paints.
  p.fillRect(QRect(0, 0, w, h), Qt::white);
  // Row 0 is painted first, then the loop jumps to TopRow, skipping the rows scrolled away under
  // the header.
  for (int row = 0; row <= lastRow; row = row == 0 ? g.TopRow() : row + 1) {
    const int y = row == 0 ? 0 : rh * (1 + row - g.TopRow());
    int x = 0;
    for (int c = 0; c < g.FixedCols(); ++c) {
      PaintCell(p, c, row, QRect(x, y, g.ColWidth(c), rh), env);
      x += g.ColWidth(c);
    }
    for (int c = g.LeftCol(); c <= lastCol; ++c, x += cw) PaintCell(p, c, row, QRect(x, y, cw, rh), env);
  }
}

// Used after user input. Unlike OnGridChange it also tells the owner through OnStateChanged.
void TAlignGridView::Changed() {
  viewport()->update();
  if (OnStateChanged) OnStateChanged();
}

// Refusing the focus change makes Qt deliver Tab to keyPressEvent like other keys.
bool TAlignGridView::focusNextPrevChild(bool) { return false; }

void TAlignGridView::keyPressEvent(QKeyEvent* event) {
  TAlignGrid& g = *FGrid;
  const unsigned shift = ShiftOf(event->modifiers() & ~Qt::KeypadModifier);
  const bool hadData = !g.IsEmpty();
  // Command keys get the first chance. Only what they leave over is taken as typing, and then only
  // printable ASCII without Ctrl or Alt; the rest goes to the base class.
  if (AlignKeyDown(g, event->key(), shift, NameEditorVisible())) {
    Changed();
    return;
  }
  const QString text = event->text();
  if (hadData && text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127 && !(shift & (asCtrl | asAlt))) {
    AlignKeyPress(g, static_cast<char>(text[0].unicode()));
    Changed();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TAlignGridView::MousePress(QMouseEvent* event, bool dbl) {
  TAlignGrid& g = *FGrid;
  if (OnMouseDownNotify) OnMouseDownNotify();
  const QPoint pos = event->position().toPoint();
  if (!g.IsEmpty()) {
    // A refused name ends the press here, so the selection stays as it was and the editor remains
    // open for correction.
    if (NameEditorVisible() && !CommitNameEditor()) return;
    int col = -1, row = -1;
    if (MouseToCell(pos, col, row)) {
      // The split cursor marks a press on a column edge. A left press there gets an empty result
      // and leaves the cells alone.
      const bool nearEdge = viewport()->cursor().shape() == Qt::SplitHCursor;
      const TAlignPressResult res = nearEdge && event->button() == Qt::LeftButton
                                        ? TAlignPressResult{}
                                        : AlignMouseDown(g, ButtonOf(event->button()), ShiftOf(event->modifiers()), dbl, col, row);
      // Remembers the grabbed row until the button is released; -1 means no row is being dragged.
      FDragRow = res.RowDrag && FRowMoving ? row : -1;
      if (res.EditName >= 0) OpenEditor(res.EditName, res.EditGroup);
    }
  }
  setFocus();
  // A double click is not reported here, though OnMouseDownNotify has already fired for it.
  if (!dbl && OnGridMouseDown) OnGridMouseDown(event->button(), event->modifiers(), pos);
  Changed();
}

void TAlignGridView::mousePressEvent(QMouseEvent* event) { MousePress(event, false); }
void TAlignGridView::mouseDoubleClickEvent(QMouseEvent* event) { MousePress(event, true); }

void TAlignGridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (OnGridMouseMove) OnGridMouseMove(event->buttons(), pos);
  TAlignGrid& g = *FGrid;
  // The comparison is exact, so a drag with a second button held is ignored, as is one that moves
  // a row.
  if (event->buttons() == Qt::LeftButton && FDragRow < 0 && !g.IsEmpty()) {
    // Dragging never changes the selection, except widening a column selection in the header.
    int col = -1, row = -1;
    const bool pastRight = pos.x() >= viewport()->width();
    if (pastRight) {
      // Past the right edge the first column after the fully visible ones is taken: LeftCol 5 with
      // 30 visible gives 35.
      col = g.LeftCol() + g.VisibleColCount();
    } else if (!MouseToCell(QPoint(std::max(pos.x(), 0), std::max(pos.y(), 0)), col, row)) {
      return;
    }
    const TGridRect before = g.Selection();
    AlignMouseMove(g, col, pos.x() < NameAreaWidth(), pastRight);
    // Moves arrive for tiny pointer steps, so the owner is told only when the selection really
    // differs.
    if (!(before == g.Selection())) Changed();
  }
}

void TAlignGridView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  TAlignGrid& g = *FGrid;
  if (FDragRow >= 0 && event->button() == Qt::LeftButton) {
    int col = -1, row = -1;
    // A drop counts only on another sequence row; the header and the space below the last sequence
    // are refused.
    if (MouseToCell(pos, col, row) && row >= 1 && row <= g.NoOfSeqs() && row != FDragRow) {
      g.ColRowMoved(false, FDragRow, row);
      // Row r shows sequence r - 1, so a drop on row 2 selects sequence 1. The selection follows
      // the moved sequence to its new place.
      g.SelectSequence(row - 1);
      g.SetRow(row);
    }
  }
  // Cleared for any button and also after a refused drop, so the next move is not taken for a row
  // drag.
  FDragRow = -1;
  if (OnGridMouseUp) OnGridMouseUp(event->button(), pos);
  Changed();
}

void TAlignGridView::EditSequenceName(int index) { OpenEditor(index, false); }
void TAlignGridView::EditGroupName(int index) { OpenEditor(index, true); }

void TAlignGridView::OpenEditor(int index, bool group) {
  TAlignGrid& g = *FGrid;
  if (!g.EditEnabled() || index < 0 || index >= g.NoOfSeqs()) return;
  const int col = group ? 1 : 0;
  // Group names need a second fixed column; without it there is no cell to place the editor over.
  if (col >= g.FixedCols()) return;
  g.CollapseSelection();
  const int row = index + TAlignGrid::FixedRows;
  // Scrolls the row into view first, because CellRect gives an empty rectangle for a row off the
  // screen.
  if (row < g.TopRow() || row >= g.TopRow() + g.VisibleRowCount()) g.SetTopRow(row);
  const QRect r = CellRect(col, row);
  // CommitNameEditor reads these two to know which name the text belongs to.
  FEditIndex = index;
  FEditGroup = group;
  FEditor->setGeometry(r.left(), r.top(), r.width(), g.DefaultRowHeight() + 6);
  FEditor->setText(ToQString(group ? g.Sequence(index)->GroupName : g.Sequence(index)->SeqName));
  FEditor->show();
  FEditor->setFocus();
  viewport()->update();
}

// True means no editor is open any more, whether the name was taken or none was being edited.
// False means the name was refused or a commit is already running.
bool TAlignGridView::CommitNameEditor() {
  if (FEditor->isHidden() || FCommitting) return FEditor->isHidden();
  TAlignGrid& g = *FGrid;
  // Hiding the editor, moving the focus and showing the message all cause focus events that come
  // back through eventFilter; the flag stops them from starting a second commit.
  FCommitting = true;
  const std::string text = ToStdString(FEditor->text());
  const TNameCommit c = FEditGroup ? CheckGroupName(g, FEditIndex, text) : CheckSequenceName(g, FEditIndex, text);
  if (c.Accepted) {
    // An unchanged name closes the editor without writing to the grid.
    if (c.Changed) {
      if (FEditGroup)
        g.SetGroupName(FEditIndex, c.Name);
      else
        g.SetSequenceName(FEditIndex, c.Name);
    }
    FEditor->hide();
    // The current column moves to the first visible scrolling column.
    g.SetCol(g.LeftCol());
    setFocus();
    FCommitting = false;
    Changed();
    return true;
  }
  MessageDlg(c.Message, mtError, {mbOK});
  FEditor->show();
  FEditor->setEnabled(true);
  // Selects the part of the text that the check reported, ready to be retyped. FEditIndex and
  // FEditGroup are kept for the next attempt.
  FEditor->setSelection(c.SelStart, c.SelLength);
  FEditor->setFocus();
  FCommitting = false;
  return false;
}

bool TAlignGridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEditor) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        CommitNameEditor();
        // Enter is swallowed, so the line editor does not handle it as well; other keys pass
        // through to it.
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !FCommitting && !FEditor->isHidden()) {
      // A message box taking the focus is the refusal itself, not a reason to commit again.
      if (!QApplication::activeModalWidget()) CommitNameEditor();
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace orva
