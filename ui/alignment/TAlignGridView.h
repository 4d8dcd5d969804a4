#pragma once
// The widget that shows one alignment grid: paints only the visible cells from the look the
// cell rules give, scrolls by whole cells, and hands keys and mouse events to the grid's rules in
// cell coordinates. It owns the grid model and the in-place name editor.

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <functional>
#include <memory>

#include "core/MEnumNames.h"
#include "ui/alignment/MAlignCellLook.h"
#include "ui/alignment/MAlignGrid.h"

class QLineEdit;

namespace orva {

inline QColor AlignQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

class TAlignGridView : public QAbstractScrollArea, private IAlignGridMetrics, private IAlignNameEditor {
  Q_OBJECT
 public:
  explicit TAlignGridView(QWidget* parent = nullptr);
  ~TAlignGridView() override;

  TAlignGrid& Grid() { return *FGrid; }
  const TAlignGrid& Grid() const { return *FGrid; }

  // "Open Sans", 8 points, black.
  void SetDefaultFont();
  void SetGridFont(const QFont& font);
  const QFont& GridFont() const { return FFont; }
  // Cell under a viewport point: false outside the grid's cells.
  bool MouseToCell(const QPoint& p, int& col, int& row) const;
  // Where column Col starts in the viewport (-1 when it is not shown) and its width.
  int ColumnLeft(int col) const;
  int ColumnWidth(int col) const;
  QRect CellRect(int col, int row) const;
  // The grid's data changed: counts, scroll ranges and a repaint.
  void Refresh();

  // The in-place editor of names.
  void EditSequenceName(int index);
  void EditGroupName(int index);
  // Commits a shown editor; false when the name was refused (the editor stays).
  bool CommitNameEditor();
  QLineEdit* NameEditor() const { return FEditor; }
  bool NameEditorVisible() const;

  // Row moving by dragging a name cell (the window switches it off near a column edge).
  void SetRowMoving(bool on) { FRowMoving = on; }
  bool RowMoving() const { return FRowMoving; }

  // The window's handlers, run after the grid's own rules, as the design's grid events.
  std::function<void()> OnMouseDownNotify;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint& p)> OnGridMouseDown;
  std::function<void(Qt::MouseButtons buttons, const QPoint& p)> OnGridMouseMove;
  std::function<void(Qt::MouseButton button, const QPoint& p)> OnGridMouseUp;
  // After every key, click or edit that may change what the window shows.
  std::function<void()> OnStateChanged;

  // Paint statistics of the last frame (the benchmark reads them).
  int LastPaintedCells() const { return FLastPaintedCells; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // IAlignGridMetrics
  int TextWidth(std::string_view text) const override;
  int TextHeight(std::string_view text) const override;
  int VerticalScrollBarWidth() const override;
  // IAlignNameEditor
  bool HasFocus() const override;
  void Undo() override;
  void CopyToClipboard() override;
  void CutToClipboard() override;
  void PasteFromClipboard() override;

  void OnGridChange(unsigned changes);
  void UpdateVisibleCounts();
  void UpdateScrollBars();
  int NameAreaWidth() const;
  void OpenEditor(int index, bool group);
  void PaintCell(QPainter& p, int col, int row, const QRect& r, const TAlignCellEnv& env);
  const QPixmap& Glyph(char ch, TColor color, TColor fill);
  void Changed();
  void MousePress(QMouseEvent* event, bool dbl);

  std::unique_ptr<TAlignGrid> FGrid;
  QFont FFont;
  int FCharWidth = 8, FCharHeight = 14;
  QHash<quint64, QPixmap> FGlyphs;
  QLineEdit* FEditor = nullptr;
  int FEditIndex = -1;
  bool FEditGroup = false;
  bool FCommitting = false;
  bool FRowMoving = true;
  int FDragRow = -1;  // the row whose name cell was pressed, while it may be dragged
  bool FSyncingBars = false;
  int FLastPaintedCells = 0;
};

}  // namespace orva
