#pragma once
// The one owner-drawn grid of every grid window: fixed rows and columns, cells drawn by the
// owner's callback, column sizing, row moving and an in-place text editor. The grid stores
// nothing per cell (only per-column widths that differ from the default) and paints only the
// visible cells, so its cost does not grow with the number of rows and columns. It scrolls by
// whole cells: LeftCol and TopRow are the first non-fixed column and row shown.

#include <QAbstractScrollArea>
#include <QRect>
#include <functional>
#include <vector>

class QLineEdit;
class QPainter;

namespace orva {

// How a cell is drawn: inside the selection, the current cell while the grid has the focus, or
// one of the fixed cells.
struct TGridDrawState {
  bool Selected = false;
  bool Focused = false;
  bool Fixed = false;
};

enum TGridOption : unsigned {
  goFixedLines = 1u << 0,      // lines between fixed cells
  goLines = 1u << 1,           // lines between normal cells
  goRangeSelect = 1u << 2,     // Shift and dragging extend the selection
  goRowSelect = 1u << 3,       // the selection is always whole rows
  goColSizing = 1u << 4,       // column borders in the fixed rows can be dragged
  goRowMoving = 1u << 5,       // rows are dragged by their fixed cell
  goEditing = 1u << 6,         // F2, Enter, a typed character or a double click opens the editor
  goAlwaysShowEditor = 1u << 7,  // the editor stays open on the current cell while it is editable
  goThumbTracking = 1u << 8,   // the view follows the scroll thumb while it is dragged
  goFixedColSizingAnyRow = 1u << 9,  // with goColSizing: fixed columns' right edges size on any row
};
using TGridOptions = unsigned;

class TDrawGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TDrawGrid(QWidget* parent = nullptr);
  ~TDrawGrid() override;

  // Draws one cell into Rect (grid lines excluded). With DefaultDrawing the grid has filled the
  // background already (fixed, selected or plain) and set the pen to the matching text colour.
  // The painter is not clipped to the cell: draw inside Rect (text drawn into a rectangle is
  // clipped to it) and leave the font as found; pen and brush are each cell's own to set.
  using TDrawCell = std::function<void(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)>;
  TDrawCell OnDrawCell;
  // May refuse a cell becoming current (false keeps the current one).
  std::function<bool(int col, int row)> OnSelectCell;
  // The in-place editor: whether a cell can be edited, its text, and the text to store.
  std::function<bool(int col, int row)> OnCanEdit;
  std::function<QString(int col, int row)> OnGetEditText;
  std::function<void(int col, int row, const QString& text)> OnSetEditText;
  // Sees a key before the grid does; true consumes it.
  std::function<bool(QKeyEvent& event)> OnKeyPress;

  void SetColCount(int n);
  int ColCount() const { return FColCount; }
  void SetRowCount(int n);
  int RowCount() const { return FRowCount; }
  void SetFixedCols(int n);
  int FixedCols() const { return FFixedCols; }
  void SetFixedRows(int n);
  int FixedRows() const { return FFixedRows; }
  // Columns without a width of their own take the default; rows all have the default height.
  void SetDefaultColWidth(int w);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultRowHeight(int h);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetColWidth(int col, int w);
  int ColWidth(int col) const;
  void SetGridLineWidth(int w);
  int GridLineWidth() const { return FGridLineWidth; }
  void SetOptions(TGridOptions options);
  TGridOptions Options() const { return FOptions; }
  bool HasOption(TGridOption o) const { return (FOptions & o) != 0; }
  void SetDefaultDrawing(bool on) { FDefaultDrawing = on; }
  // How near a border the pointer sizes it (pixels either side), and the narrowest a column
  // can be dragged to.
  void SetSizingMargin(int px) { FSizingMargin = px; }
  void SetMinDragColWidth(int w) { FMinDragColWidth = w; }

  // The first non-fixed column and row shown; clamped so that the view stays filled.
  void SetLeftCol(int col);
  int LeftCol() const { return FLeftCol; }
  void SetTopRow(int row);
  int TopRow() const { return FTopRow; }
  // Non-fixed columns and rows wholly visible (at least 1 when any is partly visible).
  int VisibleColCount() const;
  int VisibleRowCount() const;

  // The current cell; setting it asks OnSelectCell and scrolls it into view.
  bool SetCurrent(int col, int row);
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  void SetCol(int col) { SetCurrent(col, FRow); }
  void SetRow(int row) { SetCurrent(FCol, row); }
  // The selection (left, top, right, bottom as columns and rows).
  QRect Selection() const;
  void SetSelection(const QRect& cells);
  bool IsCellSelected(int col, int row) const;

  // The cell at a viewport point: false outside every cell.
  bool MouseToCell(const QPoint& pos, int& col, int& row) const;
  // Where a cell is drawn in the viewport (empty when it is not shown).
  QRect CellRect(int col, int row) const;
  void InvalidateCell(int col, int row);
  void InvalidateRow(int row);
  void InvalidateGrid();

  // The in-place editor.
  void ShowEditor();
  void HideEditor(bool store = true);
  bool EditorShown() const;
  QLineEdit* Editor() const { return FEditor; }

  // Total width of the columns (lines included).
  int GridWidth() const;

  // Draws a short text (a residue, a label) centred in a cell with the painter's font and pen;
  // the texts' layouts are kept, so a screen of cells costs little more than its fills.
  static void DrawCentredText(QPainter& p, const QRect& rect, const QString& text);

 signals:
  void TopLeftChanged();
  void CurrentChanged(int col, int row);
  void CellClicked(int col, int row);
  // Any button released over a cell; Offset is the point relative to the cell's top-left corner.
  void CellMouseUp(int col, int row, const QPoint& offset, Qt::MouseButton button);
  void CellDoubleClicked(int col, int row);
  // A row dragged by its fixed cell from one position to another; the owner moves its data.
  void RowMoved(int from, int to);
  void ColumnResized(int col, int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int ColLeft(int col) const;  // viewport x of a shown column's left edge, -1 when not shown
  int RowTop(int row) const;
  int FixedWidth() const;
  int FixedHeight() const;
  int MaxLeftCol() const;
  int MaxTopRow() const;
  void UpdateScrollBars();
  void MoveCurrent(int col, int row, bool extend);
  void ScrollIntoView(int col, int row);
  void PaintCell(QPainter& p, int col, int row, const QRect& rect, TGridDrawState state);
  int ColumnBorderAt(const QPoint& pos) const;
  bool CanEditCell(int col, int row) const;
  void PlaceEditor();
  int ClampCol(int col) const;
  int ClampRow(int row) const;

  int FColCount = 5, FRowCount = 5;
  int FFixedCols = 1, FFixedRows = 1;
  int FDefaultColWidth = 64, FDefaultRowHeight = 24;
  int FGridLineWidth = 1;
  std::vector<int> FColWidths;  // the first columns' widths; those past its end have the default
  TGridOptions FOptions = goFixedLines | goLines;
  bool FDefaultDrawing = true;
  int FLeftCol = 1, FTopRow = 1;
  int FCol = 1, FRow = 1;
  int FAnchorCol = 1, FAnchorRow = 1;
  bool FSyncingBars = false;
  // Mouse gestures.
  enum class TDrag { None, Select, Size, Move } FDrag = TDrag::None;
  int FDragIndex = -1;
  int FDragStartX = 0, FDragStartWidth = 0;
  int FSizingMargin = 3, FMinDragColWidth = 1;
  QLineEdit* FEditor = nullptr;
  int FEditCol = -1, FEditRow = -1;
};

}  // namespace orva
